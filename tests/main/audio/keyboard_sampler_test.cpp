#include <gtest/gtest.h>

#include "main/audio/KeyboardSampler.h"
#include "support/AudioFixtures.h"
#include "support/RealtimeTrap.h"

#include <cmath>
#include <vector>

namespace keyboard_sampler_test
{

// The keyboard sampler driven as the road drives it: notes queued by a producer, drained at
// the start of a block, voices rendered on top of the block.

namespace
{
    constexpr double rate = 48000.0;

    struct Rig
    {
        explicit Rig (int frames = 48000, int channels = 1,
                      const audiofixtures::SampleFunction& sample = [] (int, int) { return 0.5f; })
        {
            sampler.prepare (rate);
            shifter.prepare (rate, 512);
            shifter.enabled = false;
            sampler.keysOn = true;
            sampler.publishCopy (KeyboardSampler::makeCopy (audiofixtures::decoded (channels, frames, rate, sample)));
        }

        /** One block of `n` samples on silence, as the road runs it. */
        juce::AudioBuffer<float> block (int n, bool reverse = false, float playbackRate = 1.0f)
        {
            juce::AudioBuffer<float> buffer (2, n);
            buffer.clear();
            sampler.drainNotes (reverse);
            sampler.render (buffer, 0, n, playbackRate, reverse);
            return buffer;
        }

        void on (int note, float velocity = 1.0f) { EXPECT_TRUE (sampler.noteOn (KeyboardSampler::Producer::message, note, velocity)); }
        void off (int note) { EXPECT_TRUE (sampler.noteOff (KeyboardSampler::Producer::midi, note)); }
        const KeyboardSampler::Voice& voice (int i) const { return sampler.getVoices()[(size_t) i]; }

        SpectralProcessor shifter;
        KeyboardSampler sampler { shifter };
    };
}

TEST (KeyboardSampler, NotesSetSpeedOrShiftAsTheModeAsks)
{
    struct Case { int note; bool preserve; double position; float shift; bool shifterOn; };
    const Case cases[] = {
        { 72, false, 200.0, 0.0f, false },   // an octave up reads twice as fast
        { 48, false, 50.0, 0.0f, false },    // an octave down at half speed
        { 60, false, 100.0, 0.0f, false },
        { 72, true, 100.0, 12.0f, true },    // preserve length: normal speed, the block shifted
        { 60, true, 100.0, 0.0f, false },    // middle C switches the shift off
        { 100, true, 100.0, 24.0f, true },   // clamped
        { 20, true, 100.0, -24.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.note) + (c.preserve ? " preserve" : " varispeed"));
        Rig rig;
        rig.sampler.preserveLength = c.preserve;
        rig.shifter.enabled = ! c.shifterOn;   // the note must set it either way
        rig.on (c.note);
        rig.block (100);

        EXPECT_TRUE (rig.voice (0).active);
        EXPECT_DOUBLE_EQ (rig.voice (0).position, c.position);
        EXPECT_DOUBLE_EQ (rig.voice (0).ratio, std::exp2 ((c.note - 60) / 12.0));

        if (c.preserve)
        {
            EXPECT_EQ (rig.shifter.getPitchShift(), c.shift);
            EXPECT_EQ (rig.shifter.enabled.load(), c.shifterOn);
        }
        else
        {
            EXPECT_EQ (rig.shifter.enabled.load(), true);   // varispeed leaves the shifter alone
        }
    }
}

TEST (KeyboardSampler, VoicesAddTheCopyScaledByVelocityAndMasterGain)
{
    // A mono copy feeds both outputs; a stereo copy keeps its sides.
    struct Case { int channels; float left, right; };
    for (const auto& c : { Case { 1, 0.2f, 0.2f }, Case { 2, 0.2f, -0.2f } })
    {
        Rig rig (4800, c.channels, [] (int ch, int) { return ch == 0 ? 0.5f : -0.5f; });
        rig.on (60, 0.5f);
        auto out = rig.block (64);
        EXPECT_FLOAT_EQ (out.getSample (0, 10), c.left);
        EXPECT_FLOAT_EQ (out.getSample (1, 10), c.right);

        // Added on top of what the block holds; nothing with KEYS off, and the voice ends there
        // rather than sounding on when KEYS comes back.
        juce::AudioBuffer<float> held (2, 64);
        held.clear();
        held.setSample (0, 5, 1.0f);
        rig.sampler.render (held, 0, 64, 1.0f, false);
        EXPECT_FLOAT_EQ (held.getSample (0, 5), 1.0f + c.left);

        rig.sampler.keysOn = false;
        out = rig.block (64);
        EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);
        EXPECT_FALSE (rig.voice (0).active);
        rig.sampler.keysOn = true;
        out = rig.block (64);
        EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);
    }
}

TEST (KeyboardSampler, SeventeenthNoteStealsTheFurthestPlayedVoice)
{
    for (bool reverse : { false, true })
    {
        SCOPED_TRACE (reverse ? "reverse" : "forward");
        Rig rig;

        // Sixteen notes, each started 10 samples after the one before: the first has played
        // furthest.
        for (int i = 0; i < 16; ++i)
        {
            rig.on (40 + i);
            rig.block (10, reverse);
        }

        rig.on (90);
        rig.block (1, reverse);
        EXPECT_EQ (rig.voice (0).note, 90);

        for (int i = 1; i < 16; ++i)
            EXPECT_EQ (rig.voice (i).note, 40 + i);
    }
}

TEST (KeyboardSampler, ReleaseFadesOverATenthOfASecondAndTheNextNoteTakesAFreeVoice)
{
    Rig rig (96000);
    rig.on (60);
    rig.block (64);
    rig.off (60);
    rig.block (2400);

    EXPECT_TRUE (rig.voice (0).releasing);
    EXPECT_NEAR (rig.voice (0).envelope, 0.5f, 1.0e-3f);

    // The same note again before the fade ends: the fading voice keeps fading.
    rig.on (60);
    rig.block (1);
    EXPECT_TRUE (rig.voice (0).releasing);
    EXPECT_TRUE (rig.voice (1).active);
    EXPECT_FALSE (rig.voice (1).releasing);

    rig.block (2410);
    EXPECT_FALSE (rig.voice (0).active);
    EXPECT_EQ (rig.voice (0).note, 60);
    EXPECT_EQ (rig.voice (0).position, 0.0);
    EXPECT_TRUE (rig.voice (1).active);
}

TEST (KeyboardSampler, ReverseStartsAtTheLastFrameAndVoicesEndAtTheCopysEdge)
{
    Rig rig (1000);
    rig.on (60);
    rig.block (100, true);
    EXPECT_DOUBLE_EQ (rig.voice (0).position, 999.0 - 100.0);

    rig.block (1000, true);
    EXPECT_FALSE (rig.voice (0).active);

    rig.on (72);
    rig.block (498);
    EXPECT_TRUE (rig.voice (0).active);
    rig.block (2);   // reads frames 996 and 998, the last with a frame after it
    EXPECT_TRUE (rig.voice (0).active);
    rig.block (1);   // at frame 1000 the voice ends
    EXPECT_FALSE (rig.voice (0).active);
}

TEST (KeyboardSampler, CopyKeepsTheFirstFramesAndAShorterCopyEndsVoicesBeyondIt)
{
    const auto longCopy = KeyboardSampler::makeCopy (audiofixtures::decoded (1, 2000000, 44100.0, [] (int, int) { return 0.0f; }));
    ASSERT_NE (longCopy, nullptr);
    EXPECT_EQ (longCopy->length, 1323000);
    EXPECT_EQ (KeyboardSampler::makeCopy (nullptr), nullptr);

    // Sounding voices keep their positions when the copy changes; one that now lies beyond the
    // copy ends instead of reading past it (in reverse it would count down from there).
    Rig rig (48000);
    rig.on (60);
    rig.block (4000, true);
    EXPECT_EQ (rig.sampler.getLength(), 48000);

    rig.sampler.publishCopy (KeyboardSampler::makeCopy (audiofixtures::decoded (1, 1000, rate, [] (int, int) { return 0.25f; })));
    EXPECT_EQ (rig.sampler.getLength(), 1000);
    const auto out = rig.block (64, true);
    EXPECT_FALSE (rig.voice (0).active);
    EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);
}

TEST (KeyboardSampler, MarkersQueuesAndTheRenderAllocateNothing)
{
    Rig rig;
    rig.on (61);
    rig.on (62);
    rig.off (61);
    rig.block (64);

    std::vector<std::pair<int, bool>> markers;
    rig.sampler.takeMarkerEvents ([&markers] (const KeyboardSampler::MarkerEvent& e) { markers.push_back ({ e.note, e.on }); });
    const std::vector<std::pair<int, bool>> expected { { 61, true }, { 62, true }, { 61, false } };
    EXPECT_EQ (markers, expected);

    const auto v = rig.sampler.readVoice (1);
    EXPECT_TRUE (v.active);
    EXPECT_EQ (v.note, 62);
    EXPECT_NEAR (v.position, 64.0 * std::exp2 (2.0 / 12.0), 1.0e-9);

    // A full queue drops the newest note and counts it.
    int accepted = 0;
    for (int i = 0; i < KeyboardSampler::queueSize + 10; ++i)
        accepted += rig.sampler.noteOn (KeyboardSampler::Producer::midi, 60, 1.0f) ? 1 : 0;
    EXPECT_EQ (accepted, KeyboardSampler::queueSize - 1);
    EXPECT_EQ (rig.sampler.getDroppedNotes(), 11);

    if (! testing_rt::trapAvailable())
        return;

    juce::AudioBuffer<float> buffer (2, 512);
    testing_rt::RealtimeScope scope;
    rig.sampler.drainNotes (false);
    for (int i = 0; i < 8; ++i)
    {
        rig.sampler.noteOn (KeyboardSampler::Producer::message, 50 + i, 1.0f);
        rig.sampler.drainNotes (i % 2 == 0);
        rig.sampler.render (buffer, 0, 512, 1.5f, i % 2 == 0);
    }
    EXPECT_TRUE (scope.counts().clean());
}

// The voices run four at a time, sample by sample; each output sample must still be the sum
// of the voices' values taken in the voices' order, exactly as when every voice ran through
// the whole block on its own. The reference here is that voice-by-voice form: sixteen voices
// at other speeds and velocities, some released and fading, some reaching the copy's end.
TEST (KeyboardSampler, SixteenVoicesGiveTheVoiceByVoiceSums)
{
    constexpr int frames = 3000, blockSize = 512, blocks = 4;
    const auto sample = [] (int c, int i) { return 0.6f * std::sin (0.013f * (float) (i + 1) * (float) (c + 2)) - 0.1f * (float) c; };
    Rig rig (frames, 2, sample);
    rig.sampler.releaseSeconds = 0.01f;

    struct Reference { double position = 0.0, step = 1.0; float envelope = 1.0f, velocity = 1.0f; bool releasing = false, sounding = true; };
    std::vector<Reference> voices;

    for (int v = 0; v < KeyboardSampler::numVoices; ++v)
    {
        const int note = 61 + v;
        const float velocity = 0.3f + 0.04f * (float) v;
        rig.on (note, velocity);
        Reference r;
        r.step = std::pow (2.0, (note - 60) / 12.0);
        r.velocity = velocity;
        voices.push_back (r);
    }

    const float releaseStep = (float) (1.0 / (rate * (double) 0.01f));
    const float gain = 0.8f;

    for (int b = 0; b < blocks; ++b)
    {
        if (b == 1)
            for (const int note : { 61, 64, 66, 70 })
            {
                rig.off (note);
                voices[(size_t) (note - 61)].releasing = true;
            }

        const auto out = rig.block (blockSize);
        std::vector<float> expected[2] = { std::vector<float> (blockSize, 0.0f), std::vector<float> (blockSize, 0.0f) };

        for (auto& v : voices)
            for (int i = 0; i < blockSize && v.sounding; ++i)
            {
                const int j = (int) v.position;
                const float frac = (float) (v.position - j);
                const bool ended = j >= frames - 1;
                if (! ended && v.releasing)
                    v.envelope -= releaseStep;
                if (ended || (v.releasing && v.envelope <= 0.0f))
                {
                    v.sounding = false;
                    break;
                }
                const float g = v.velocity * v.envelope * gain;
                for (int c = 0; c < 2; ++c)
                {
                    const float a = sample (c, j), bNext = sample (c, j + 1);
                    expected[c][(size_t) i] += ((bNext - a) * frac + a) * g;
                }
                v.position += v.step;
            }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (out.getSample (c, i), expected[c][(size_t) i]) << "block " << b << ", channel " << c << ", sample " << i;
    }

    // Some voices ended at the copy's end within these blocks, some by their release.
    EXPECT_FALSE (rig.voice (15).active);
    EXPECT_FALSE (rig.voice (0).active);
    EXPECT_TRUE (rig.voice (1).active);
}
}  // namespace keyboard_sampler_test
