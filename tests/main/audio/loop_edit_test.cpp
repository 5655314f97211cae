#include <gtest/gtest.h>

#include "main/audio/TransportEngine.h"
#include "support/AudioFixtures.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace loop_edit_test
{

// A loop a player works on while it plays: its markers dragged before, at and after its wrap,
// and the modes switched inside it. Every file frame holds its number plus one, so the output
// names the frame it played: a silent frame reads 0, a repeated one reads its neighbour's value.

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    enum class Mode { forward, reverse, playRev };

    /** A long file on disk whose frames in the stretches `gated` cannot be read until `open` is
        set: the loop's new start stays unread for as long as a test says. */
    class GatedCounterReader : public audiofixtures::FunctionReader
    {
    public:
        struct Gate
        {
            std::atomic<bool> open { true };
            std::vector<std::pair<std::int64_t, std::int64_t>> gated;
        };

        GatedCounterReader (std::int64_t frames, std::shared_ptr<Gate> g)
            : FunctionReader (frames, rate, [] (int, int i) { return (float) i + 1.0f; }), gate (std::move (g))
        {
        }

        bool readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int count) override
        {
            const auto touchesGate = [&]
            {
                for (const auto& [from, to] : gate->gated)
                    if (start < to && start + count > from)
                        return true;
                return false;
            };

            // A stalled read, not a lost one: it waits (at most a few seconds, so a test that
            // fails still ends).
            for (int waited = 0; ! gate->open.load() && touchesGate() && waited < 5000; ++waited)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            return FunctionReader::readSamples (dest, numDest, destOffset, start, count);
        }

    private:
        std::shared_ptr<Gate> gate;
    };

    struct Player
    {
        Player (std::int64_t totalFrames, int memoryFrames, std::shared_ptr<GatedCounterReader::Gate> gate)
            : total (totalFrames), buffer (2, blockSize)
        {
            auto audio = audiofixtures::decoded (1, memoryFrames, rate, [] (int, int i) { return (float) (i + 1); });
            std::unique_ptr<juce::AudioFormatReader> rest;

            if (memoryFrames < totalFrames)
            {
                audio->fileFrames = totalFrames;
                rest = std::make_unique<GatedCounterReader> (totalFrames, std::move (gate));
            }

            engine.prepareToPlay (blockSize, rate);
            engine.setSource (std::move (audio), std::move (rest));
        }

        void setMode (Mode mode, float pitch)
        {
            engine.setPitchPlaybackRate (pitch);
            engine.setReverseMode (mode == Mode::reverse);
            engine.setPlayRevMode (mode == Mode::playRev);
        }

        void setLoop (std::int64_t in, std::int64_t out)
        {
            engine.setLoopMarkers ((double) in / rate, (double) out / rate);
        }

        /** One block as the road runs it; false when it waited for the stream in silence with
            every position held (the test runs faster than a device would). */
        bool render()
        {
            engine.hasSourceForAudio();
            const auto before = std::make_pair (engine.getDisplayPosition(), engine.getForwardPosition());
            engine.renderBlock (juce::AudioSourceChannelInfo (&buffer, 0, blockSize));
            engine.handleLoopAndEnd();
            const bool moved = std::make_pair (engine.getDisplayPosition(), engine.getForwardPosition()) != before;
            return moved || buffer.getMagnitude (0, blockSize) > 0.0f;
        }

        /** Renders until a block plays; its samples are appended to `out`. Returns how many
            blocks waited in silence first. */
        int play (std::vector<float>& out)
        {
            for (int tries = 0; tries < 20000; ++tries)
            {
                if (render())
                {
                    out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
                    return tries;
                }

                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }

            ADD_FAILURE() << "the stream never delivered";
            return 0;
        }

        std::int64_t total;
        TransportEngine engine;
        juce::AudioBuffer<float> buffer;
    };

    const char* nameOf (Mode mode)
    {
        switch (mode)
        {
            case Mode::forward: return "forward";
            case Mode::reverse: return "REV";
            case Mode::playRev: return "PLAYREV";
        }

        return "";
    }

    /** Samples that read 0 (silence) or the value of the one before (a repeated frame). */
    int silentOrRepeated (const std::vector<float>& out, size_t from)
    {
        int faults = 0;

        for (auto i = juce::jmax ((size_t) 1, from); i < out.size(); ++i)
            faults += (out[i] == 0.0f || out[i] == out[i - 1]) ? 1 : 0;

        return faults;
    }
}

// A marker dragged while a loop past the memory copy plays, before the loop's wrap, at it and
// after it: no silent or repeated frame, a head the loop left behind goes round, and the loop
// that plays at the end is the new one. The frames a new loop start needs are held back from
// the reader for a while, as a busy disk holds them.
TEST (LoopEdit, MarkersMovedWhileAStreamedLoopPlaysLeaveNoSilentOrRepeatedFrame)
{
    constexpr std::int64_t total = 3000000;
    constexpr int inMemory = 100000;
    constexpr std::int64_t loopIn = 1000000, loopOut = 1024000;

    // Far moves put the loop's start for the direction where the ring holds nothing.
    struct Move { const char* name; std::int64_t in, out; };
    const Move moves[] = {
        { "Loop In far earlier", 600000, loopOut },
        { "Loop Out far later", loopIn, 1450000 },
        { "Loop In later, inside the loop", 1012000, loopOut },
        { "Loop Out earlier, inside the loop", loopIn, 1012000 },
    };

    struct Speed { Mode mode; float pitch; };
    const Speed speeds[] = { { Mode::forward, 1.0f }, { Mode::forward, 2.0f }, { Mode::reverse, 1.0f },
                             { Mode::reverse, 2.0f }, { Mode::playRev, 1.0f } };

    // Blocks between the move and the wrap: before it, in the block that wraps, after it.
    const int whens[] = { -2, 0, 1 };

    for (const auto& speed : speeds)
        for (const auto& move : moves)
            for (const auto when : whens)
            {
                SCOPED_TRACE (juce::String (nameOf (speed.mode)) + " at " + juce::String (speed.pitch) + "x, " + move.name
                              + ", " + juce::String (when) + " blocks from the wrap");

                auto gate = std::make_shared<GatedCounterReader::Gate>();
                gate->gated = { { 550000, 700000 }, { 1400000, 1500000 } };
                Player p (total, inMemory, gate);
                const bool backwards = speed.mode == Mode::reverse;

                p.setMode (speed.mode, speed.pitch);
                p.engine.setLoopEnabled (true);
                p.setLoop (loopIn, loopOut);
                p.engine.seek ((double) (backwards ? loopOut : loopIn) / rate);
                p.engine.start();

                // Where the head is in its direction's own frames, and where the loop wraps.
                const auto along = [&]
                {
                    return backwards ? (double) total - p.engine.getReversePosition()
                                     : p.engine.getDisplayPosition() * rate;
                };
                const auto framesToWrap = [&] { return backwards ? along() - (double) loopIn : (double) loopOut - along(); };
                const double perBlock = (double) speed.pitch * blockSize;

                std::vector<float> out;
                bool moved = false, wrapped = false;
                int sinceMove = 0, heldSilent = 0;
                double last = along();

                // By the end the new loop plays, a head the move left behind its end brought round;
                // the old place plays on until the new one is read, as long as a busy machine takes.
                const auto inNewLoop = [&] (size_t samples)
                {
                    return out.size() >= samples
                           && std::all_of (out.end() - (std::ptrdiff_t) samples, out.end(),
                                           [&] (float v) { return v >= (float) (move.in + 1) && v <= (float) move.out; });
                };

                for (int b = 0; b < 2000 && (sinceMove < 60 || ! inNewLoop (5 * blockSize)); ++b)
                {
                    if (! moved)
                    {
                        const auto blocksLeft = (int) std::ceil (framesToWrap() / perBlock);
                        const bool due = when <= 0 ? (blocksLeft == 1 - when && ! wrapped) : wrapped;

                        // PlayRev turns at the loop's end: its "wrap" is the turn.
                        if (due)
                        {
                            gate->open = false;
                            p.setLoop (move.in, move.out);
                            moved = true;
                        }
                    }

                    // The reader runs far ahead of the old place: a block that waits while the
                    // new place is held back is a hole a device would play.
                    const bool held = ! gate->open.load();
                    heldSilent += held ? p.play (out) : (p.play (out), 0);

                    const auto now = along();
                    wrapped = wrapped || (backwards ? now > last + 1.0 : now < last - 1.0)
                              || (speed.mode == Mode::playRev && p.engine.isInSecondHalf());
                    last = now;

                    if (moved && ++sinceMove == 4)
                        gate->open = true;

                    // A device's pace, roughly: the reader keeps ahead of the old place.
                    std::this_thread::sleep_for (std::chrono::microseconds (300));
                }

                gate->open = true;
                ASSERT_TRUE (moved);
                EXPECT_EQ (silentOrRepeated (out, (size_t) blockSize), 0);
                EXPECT_EQ (heldSilent, 0);

                EXPECT_TRUE (inNewLoop (5 * blockSize)) << "last sample " << out.back();
            }
}

}

namespace loop_edit_test
{

// A mode switch with LOOP on and the head inside the loop starts where the loop starts for the
// new direction, Loop In forwards and Loop Out backwards, in memory and past the copy; with the
// head outside the loop, or without LOOP, it starts at the file's ends.
TEST (LoopEdit, ASwitchInsideTheLoopStartsAtTheLoopsStartForItsDirection)
{
    enum class Switch { revOn, revOff, playRevOn, playRevOff, revPlayOn, revPlayOff };

    struct File { const char* name; std::int64_t total; int inMemory; std::int64_t in, out; };
    const File files[] = {
        { "in memory", 480000, 480000, 180000, 240000 },
        { "past the copy", 3000000, 100000, 1000000, 1024000 },
    };

    struct Case { const char* name; Switch change; bool loop, headInside; bool backwardsAfter; };
    const Case cases[] = {
        { "REV on", Switch::revOn, true, true, true },
        { "REV off", Switch::revOff, true, true, false },
        { "PLAYREV on", Switch::playRevOn, true, true, false },
        { "PLAYREV off", Switch::playRevOff, true, true, false },
        { "RevPlay chosen in PLAYREV", Switch::revPlayOn, true, true, true },
        { "PlayRev chosen back in PLAYREV", Switch::revPlayOff, true, true, false },
        { "REV on, head before the loop", Switch::revOn, true, false, true },
        { "REV off, without LOOP", Switch::revOff, false, true, false },
        { "PLAYREV off, without LOOP", Switch::playRevOff, false, true, false },
    };

    for (const auto& f : files)
        for (const float pitch : { 1.0f, 2.0f })
            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String (f.name) + " at " + juce::String (pitch) + "x: " + c.name);
                Player p (f.total, f.inMemory, std::make_shared<GatedCounterReader::Gate>());

                // The mode before the switch.
                const bool fromRev = c.change == Switch::revOff;
                const bool fromPlayRev = c.change == Switch::playRevOff || c.change == Switch::revPlayOn
                                         || c.change == Switch::revPlayOff;
                p.engine.setPitchPlaybackRate (pitch);
                p.engine.choosePlayRevOrder (c.change == Switch::revPlayOff ? 2 : 1);
                p.engine.setReverseMode (fromRev);
                p.engine.setPlayRevMode (fromPlayRev);
                p.engine.setLoopEnabled (c.loop);
                p.setLoop (f.in, f.out);

                const auto at = c.headInside ? (f.in + f.out) / 2 : f.in - 20000;
                p.engine.seek ((double) at / rate);
                p.engine.start();

                std::vector<float> out;
                for (int b = 0; b < 4; ++b)
                    p.play (out);

                switch (c.change)
                {
                    case Switch::revOn:      p.engine.setReverseMode (true); break;
                    case Switch::revOff:     p.engine.setReverseMode (false); break;
                    case Switch::playRevOn:  p.engine.setPlayRevMode (true); break;
                    case Switch::playRevOff: p.engine.setPlayRevMode (false); break;
                    case Switch::revPlayOn:  p.engine.choosePlayRevOrder (2); break;
                    case Switch::revPlayOff: p.engine.choosePlayRevOrder (1); break;
                }

                // The head after the block that took the switch: at its start, or a block on.
                const bool inLoop = c.loop && c.headInside;
                const auto start = inLoop ? (c.backwardsAfter ? f.out : f.in) : (c.backwardsAfter ? f.total : 0);
                p.play (out);
                const double head = p.engine.getDisplayPosition() * rate;
                const double reach = (double) pitch * blockSize + 1.0;
                EXPECT_NEAR (head, (double) start + (c.backwardsAfter ? -reach : reach) / 2.0, reach / 2.0 + 1.0e-6);

                // Past the hand-over the new place sounds: with the loop, inside it. The old place
                // plays on until the new one is read, for as long as a busy machine takes.
                const auto lastBlockInLoop = [&]
                {
                    const auto [low, high] = std::minmax_element (out.end() - blockSize, out.end());
                    return *low >= (float) (f.in + 1) && *high <= (float) f.out;
                };

                for (int b = 0; b < 400 && (b < 30 || (inLoop && ! lastBlockInLoop())); ++b)
                {
                    p.play (out);
                    std::this_thread::sleep_for (std::chrono::microseconds (300));
                }

                if (inLoop)
                {
                    EXPECT_TRUE (lastBlockInLoop()) << out.back();
                }

                EXPECT_EQ (silentOrRepeated (out, (size_t) blockSize), 0);
            }
}

}
