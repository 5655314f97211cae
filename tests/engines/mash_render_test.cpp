/*
 * Checks MashEngine::renderBlock against mash_literal::State, a sample-by-sample rendering built
 * from the same engine. setScene fills the history with seeded noise, a loud burst and an
 * infinity, puts the write position near the end and loads four hand-made slots. makeSlot gives
 * each of those slots full fades and an equal-power pan. Each block is rendered by both; every
 * output sample, each slot's state, the write position and the last wet values must agree, and at
 * the end the recorded history must agree too. Several block sizes move where slices and passes
 * end relative to block edges.
 */
#include <gtest/gtest.h>

#include "dsp/FloatBits.h"
#include "MashLiteral.h"
#include "support/RealtimeTrap.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace mash_render_test
{

namespace
{
    MashEngine::Slot makeSlot (int type, int readStart, int length, double rate, int repeats)
    {
        MashEngine::Slot s;
        s.active = true;
        s.type = type;
        s.readStart = readStart;
        s.length = length;
        // rateTarget equals rate, so the rate holds steady unless a scene changes the target.
        s.rate = s.rateTarget = rate;
        s.repeats = repeats;
        s.level = 0.9f;
        s.fadeIn = 1.0f;
        s.fadeOut = 1.0f;
        // Equal-power pan: the angle runs from 0 to π/2 as pan goes from -1 to 1; pan 0 gives
        // about 0.707 on both sides.
        const float angle = (s.pan + 1.0f) * 0.25f * 3.14159f;
        s.panLeft = std::cos (angle);
        s.panRight = std::sin (angle);
        return s;
    }

    /** Four slots of every kind of event over a recording of noise with a loud burst and an
        infinite sample in it: slices behind the write position, across the recording's end,
        ahead of it (the frames each block records over), ones that end or repeat mid-block,
        and a slot whose length needs mending. */
    void setScene (MashEngine& e, int scene)
    {
        const int h = (int) e.historyLeft.size();
        std::uint32_t state = 77;
        for (int i = 0; i < h; ++i)
        {
            state = state * 1664525u + 1013904223u;
            e.historyLeft[(size_t) i] = 0.5f * ((float) (state >> 8) / 8388608.0f - 1.0f);
            e.historyRight[(size_t) i] = -0.7f * e.historyLeft[(size_t) i] + 0.1f;
        }
        // 700 frames short of the end, so slices starting at h - 600 or h - 680 lie in the frames
        // ahead of the write position.
        e.writePos = h - 700;
        for (int i = 1000; i < 1400; ++i)
            e.historyLeft[(size_t) i] = 40.0f;      // the mix's guard against a wild wet signal
        // Inside gate slot 2's slice in scene 0, frames 1800 to 2099.
        e.historyRight[2000] = std::numeric_limits<float>::infinity();
        e.lx = 0.37f;
        e.lz = 0.81f;
        e.lastWetLeft = 0.05f;
        e.lastWetRight = -0.02f;

        auto& s = e.slots;
        if (scene == 0)
        {
            // Ends at h - 2000, behind the write position.
            s[0] = makeSlot (MashEngine::stutter, h - 5000, 3000, 1.0, 3);
            // Reads frames 900 to 1799, which hold the 40.0 burst at 1000 to 1399.
            s[1] = makeSlot (MashEngine::glitch, 900, 900, 0.83, 6);
            s[1].reverse = true;
            s[1].lfoPhase = 2.1f;
            s[2] = makeSlot (MashEngine::gate, 1800, 300, 1.0, 9);
            s[2].lfoPhase = 0.9f;
            // Starts 900 frames before the end, so its 48000-frame slice crosses the recording's
            // end; a rateTarget of 0 makes it a tape stop.
            s[3] = makeSlot (MashEngine::tape, h - 900, 48000, 1.0, 2);
            s[3].rateTarget = 0.0;
        }
        else
        {
            s[0] = makeSlot (MashEngine::fade, h - 600, 2000, 1.0, 2);
            s[0].fadeDir = -1.0f;
            s[0].fadeIn = 0.4f;
            s[1] = makeSlot (MashEngine::chaos, h - 680, 400, 1.7, 12);
            s[1].reverse = true;
            s[2] = makeSlot (MashEngine::pitch, 100, 0, 0.5, 3);   // length mended to 64
            s[2].level = 2.5f;
            s[3] = makeSlot (MashEngine::fade, 20, 700, 2.0, 2);
            s[3].repeatCount = 1;
            s[3].position = 500.0;                                   // its last pass ends soon
        }
    }
}

TEST (MashRender, SlotsAndSoftClipByTheStretchSoundAsSampleBySample)
{
    struct Case { int scene, blockSize; };
    const Case cases[] = { { 0, 64 }, { 0, 300 }, { 0, 1000 }, { 1, 64 }, { 1, 512 }, { 1, 777 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scene);
        SCOPED_TRACE (c.blockSize);
        auto engine = std::make_unique<MashEngine>();
        engine->setClockSeed (1ull);
        engine->prepare (48000.0, c.blockSize);
        setScene (*engine, c.scene);
        // Built after setScene, so it starts from the same history, write position and slots.
        mash_literal::State literal (*engine);

        std::uint32_t state = 5;
        std::vector<float> ourL ((size_t) c.blockSize), ourR ((size_t) c.blockSize);
        bool clean = true;
        // Runs about one second: blocks continue while their first frame is under 48000.
        for (int block = 0; block * c.blockSize < 48000; ++block)
        {
            for (int i = 0; i < c.blockSize; ++i)
            {
                state = state * 1664525u + 1013904223u;
                ourL[(size_t) i] = 0.6f * ((float) (state >> 8) / 8388608.0f - 1.0f);
                ourR[(size_t) i] = 0.3f * ourL[(size_t) i];
            }
            // Copies the input so the literal renderer gets exactly what the engine sees.
            auto theirL = ourL, theirR = ourR;

            {
                testing_rt::RealtimeScope scope;
                engine->renderBlock (ourL.data(), ourR.data(), c.blockSize, 0.8f);
                // Stays true only while counts().clean() holds for every block.
                clean = clean && scope.counts().clean();
            }
            literal.renderBlock (theirL.data(), theirR.data(), c.blockSize, 0.8f);

            for (int i = 0; i < c.blockSize; ++i)
            {
                // floatbits::sameResult judges each sample pair, and the first mismatch stops the
                // case with its block and index.
                ASSERT_TRUE (floatbits::sameResult (ourL[(size_t) i], theirL[(size_t) i])) << block << ":" << i << " " << ourL[(size_t) i] << " vs " << theirL[(size_t) i];
                ASSERT_TRUE (floatbits::sameResult (ourR[(size_t) i], theirR[(size_t) i])) << block << ":" << i;
            }
            for (size_t k = 0; k < 4; ++k)
            {
                const auto& ours = engine->slots[k];
                const auto& theirs = literal.slots[k];
                ASSERT_EQ (ours.active, theirs.active) << block << " slot " << k;
                ASSERT_EQ (ours.position, theirs.position) << block << " slot " << k;
                ASSERT_EQ (ours.rate, theirs.rate) << block << " slot " << k;
                ASSERT_EQ (ours.repeatCount, theirs.repeatCount) << block << " slot " << k;
                ASSERT_TRUE (floatbits::sameResult (ours.age, theirs.age)) << block << " slot " << k;
                ASSERT_TRUE (floatbits::sameResult (ours.lfoPhase, theirs.lfoPhase)) << block << " slot " << k;
                ASSERT_TRUE (floatbits::sameResult (ours.gain, theirs.gain)) << block << " slot " << k;
                ASSERT_EQ (ours.length, theirs.length) << block << " slot " << k;
            }
            ASSERT_EQ (engine->writePos, literal.writePos);
            ASSERT_TRUE (floatbits::sameResult (engine->lastWetLeft, literal.lastWetLeft));
            ASSERT_TRUE (floatbits::sameResult (engine->lastWetRight, literal.lastWetRight));
        }

        // The realtime result is checked only where the trap can run.
        if (testing_rt::trapAvailable())
        {
            EXPECT_TRUE (clean);
        }
        // The recorded input must be identical after the whole run.
        EXPECT_EQ (engine->historyLeft, literal.historyLeft);
    }
}
}  // namespace mash_render_test
