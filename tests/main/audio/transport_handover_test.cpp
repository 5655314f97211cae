#include <gtest/gtest.h>

#include "main/audio/TransportEngine.h"
#include "support/AudioFixtures.h"
#include "support/RealtimeTrap.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace transport_handover_test
{

// What a user hears when what plays changes: a jump, a mode or speed switch, a load, STOP and
// PLAY. The sound never drops out while the new place is read, never steps, and once the new
// place is in, it is the file's frames from exactly where the command said.
namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    enum class Mode { forward, reverse, playRev, revPlay };

    struct Player
    {
        Player (std::int64_t totalFrames, int memoryFrames) : buffer (2, blockSize)
        {
            auto audio = audiofixtures::decoded (1, memoryFrames, rate, [] (int, int i) { return (float) (i + 1); });
            std::unique_ptr<juce::AudioFormatReader> rest;

            if (memoryFrames < totalFrames)
            {
                audio->fileFrames = totalFrames;
                rest = std::make_unique<audiofixtures::CounterReader> (totalFrames, rate, 1.0f);   // never a silent frame
            }

            engine.prepareToPlay (blockSize, rate);
            engine.setSource (std::move (audio), std::move (rest));
        }

        void setMode (Mode mode, float pitch)
        {
            engine.setPitchPlaybackRate (pitch);
            engine.setReverseMode (mode == Mode::reverse);
            engine.setPlayRevMode (mode == Mode::playRev || mode == Mode::revPlay);
            engine.choosePlayRevOrder (mode == Mode::revPlay ? 2 : 1);
        }

        void render()
        {
            engine.hasSourceForAudio();
            engine.renderBlock (juce::AudioSourceChannelInfo (&buffer, 0, blockSize));
            engine.handleLoopAndEnd();
        }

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
            case Mode::revPlay: return "REVPLAY";
        }

        return "";
    }
}

// A click far past the memory copy (or REV switched on while the copy plays, which starts at the
// file's streamed end): the sound goes on where it was until the new place is read, then the
// new place fades in from exactly the frame the command named.
TEST (TransportHandOver, AJumpPastTheCopyLeavesNoSilentOrRepeatedFrame)
{
    constexpr std::int64_t total = 3000000;
    constexpr int inMemory = 100000;
    constexpr std::int64_t target = 2000000;
    const float pitches[] = { 1.0f, 2.0f, 0.5f, (float) std::pow (2.0, -1.0 / 12.0) };
    const Mode modes[] = { Mode::forward, Mode::reverse, Mode::playRev, Mode::revPlay };

    // The place a jump leaves may itself be one an earlier jump landed on, still played from
    // what was read for it: it plays on while the next place is read as well.
    struct Case { Mode mode; float pitch; bool intoRev; bool fromALanding; };
    std::vector<Case> cases;

    for (auto mode : modes)
        for (auto pitch : pitches)
            cases.push_back ({ mode, pitch, false, false });

    for (auto pitch : pitches)
        cases.push_back ({ Mode::forward, pitch, true, false });

    for (auto pitch : pitches)
        cases.push_back ({ Mode::forward, pitch, false, true });

    cases.push_back ({ Mode::reverse, 1.0f, false, true });
    cases.push_back ({ Mode::playRev, 1.0f, false, true });

    const auto devicePeriod = std::chrono::microseconds ((int) (1.0e6 * blockSize / rate));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.intoRev ? "into REV at the streamed end" : nameOf (c.mode)) + " at " + juce::String (c.pitch) + "x"
                      + (c.fromALanding ? ", from an earlier jump's landing" : ""));
        Player p (total, inMemory);
        p.setMode (c.mode, c.pitch);
        p.engine.seek (50000.0 / rate);   // within the copy, clear of its ends
        p.engine.start();

        if (c.fromALanding)
        {
            // Far past the copy and far from the target; played until its fade-in is over.
            constexpr std::int64_t first = 1000000;
            p.engine.seek ((double) first / rate);

            for (int b = 0, landed = 0; b < 400 && landed < 4; ++b)
            {
                p.render();
                const auto* block = p.buffer.getReadPointer (0);
                landed += std::all_of (block, block + blockSize, [] (float v) { return v > 900000.0f && v < 1100000.0f; }) ? 1 : 0;
                std::this_thread::sleep_for (landed == 0 && b >= 40 ? 2 * devicePeriod : devicePeriod);
            }
        }

        const double step = c.pitch == 1.0f ? 1.0 : (double) c.pitch;
        const bool oldBackwards = c.mode == Mode::reverse || c.mode == Mode::revPlay;
        const double oldDirection = oldBackwards ? -1.0 : 1.0;
        std::vector<float> out;

        for (int b = 0; b < 8; ++b)
        {
            p.render();
            out.insert (out.end(), p.buffer.getReadPointer (0), p.buffer.getReadPointer (0) + blockSize);
        }

        if (c.intoRev)
            p.engine.setReverseMode (true);
        else
            p.engine.seek ((double) target / rate);

        const auto commandAt = (std::int64_t) out.size();

        // The old place, had it gone on: the hand-over starts where the output leaves it.
        const double tolerance = step == 1.0 ? 0.0 : 0.5;
        const auto oldAt = [&] (std::int64_t i) { return (double) out[(size_t) commandAt - 1] + oldDirection * step * (double) (i - commandAt + 1); };
        const auto newPlaceIn = [&]
        {
            const auto last = (std::int64_t) out.size() - 1;
            return std::abs ((double) out[(size_t) last] - oldAt (last)) > tolerance;
        };

        // At a device's pace, until the new place has played a while: faster than that, the old
        // place at 2x leaves the memory copy for frames a reader on a busy machine has not yet
        // read, a hole no device would meet. A busy machine may keep the reading thread from its
        // turn for a long while: after the first 40 blocks the blocks come slower still, so it
        // gets seconds without the old place running out of what the ring holds.
        for (int b = 0, after = 0; b < 400 && after < 8; ++b)
        {
            p.render();
            out.insert (out.end(), p.buffer.getReadPointer (0), p.buffer.getReadPointer (0) + blockSize);
            after += (after > 0 || newPlaceIn()) ? 1 : 0;
            std::this_thread::sleep_for (after == 0 && b >= 40 ? 2 * devicePeriod : devicePeriod);
        }

        // Nothing silent from the end of PLAY's fade-in on.
        int silent = 0;

        for (auto i = (size_t) blockSize; i < out.size(); ++i)
            silent += out[i] == 0.0f ? 1 : 0;

        EXPECT_EQ (silent, 0);

        // The old place plays on, frame after frame, until the hand-over starts.
        auto switchAt = commandAt;

        while (switchAt < (std::int64_t) out.size() && std::abs ((double) out[(size_t) switchAt] - oldAt (switchAt)) <= tolerance)
            ++switchAt;

        ASSERT_LT (switchAt, (std::int64_t) out.size()) << "the new place never came in";

        // From there on the new place's frames, the first one the one the command named.
        const bool newBackwards = c.intoRev || oldBackwards;
        const double first = c.intoRev ? (double) total : newBackwards ? (double) target : (double) target + 1.0;
        const auto newAt = [&] (std::int64_t i) { return first + (newBackwards ? -1.0 : 1.0) * step * (double) (i - switchAt); };
        const auto fadeEnd = switchAt + 241;
        int mismatches = 0;

        for (auto i = fadeEnd; i < (std::int64_t) out.size(); ++i)
            if (std::abs ((double) out[(size_t) i] - newAt (i)) > tolerance && ++mismatches <= 3)
                ADD_FAILURE() << "sample " << i - switchAt << " after the hand-over: " << out[(size_t) i] << ", expected " << newAt (i);

        EXPECT_EQ (mismatches, 0);
        RecordProperty (("late_blocks_" + juce::String (c.intoRev ? "intorev" : nameOf (c.mode)) + "_" + juce::String (c.pitch, 2)).toStdString(),
                        (int) ((switchAt - commandAt) / blockSize));
    }
}

// Every change of what plays cross-fades over the few milliseconds PAUSE and PLAY fade over: on
// a slow sine, no output step is larger than the sine's own plus the fade's slope. The same
// changes on a file whose rest streams past its memory copy, where a jump may wait for its
// frames while the old place plays on.
TEST (TransportHandOver, SwitchesSpeedChangesLoadsAndStopPlayStepNoMoreThanTheFade)
{
    constexpr float level = 0.5f;
    constexpr double hz = 20.0;
    const auto sine = audiofixtures::sine (hz, rate, level);
    constexpr int fileFrames = 20 * (int) rate;

    struct Road { const char* name; int memoryFrames; };
    const Road roads[] = { { "in memory", fileFrames }, { "streamed past a 2-s copy", 2 * (int) rate } };

    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.name);
        Player p (0, 0);
        auto audio = audiofixtures::decoded (2, road.memoryFrames, rate, sine);
        std::unique_ptr<juce::AudioFormatReader> rest;

        if (road.memoryFrames < fileFrames)
        {
            audio->fileFrames = fileFrames;
            rest = std::make_unique<audiofixtures::FunctionReader> (fileFrames, rate, sine);
        }

        p.engine.setSource (std::move (audio), std::move (rest));

        const auto pace = road.memoryFrames < fileFrames ? std::chrono::microseconds ((int) (1.0e6 * blockSize / rate))
                                                         : std::chrono::microseconds (1500);
        float previous = 0.0f, largest = 0.0f;
        const auto play = [&] (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                p.render();

                for (int i = 0; i < blockSize; ++i)
                {
                    const float v = p.buffer.getSample (0, i);
                    largest = juce::jmax (largest, std::abs (v - previous));
                    previous = v;
                }

                // A streamed file at a device's pace: faster, the old place at 2x runs out of
                // what the ring holds before a reader slowed by a sanitizer has read the new
                // one, a hole no device would meet (every such run on a slow machine failed).
                std::this_thread::sleep_for (pace);
            }
        };

        // The pitch knob's wheel turns the speed a quarter octave at a time.
        const auto wheel = [&] (double octaves) { p.engine.setPitchPlaybackRate ((float) std::pow (2.0, octaves)); };

        // The tempo's portions and MIDI place the transport with setPosition: on a sine's crest,
        // in the copy and past it, so a landing without the hand-over would step.
        struct Event { const char* name; std::function<void()> command; };
        const Event events[] = {
            { "REV on",                      [&] { p.engine.setReverseMode (true); } },
            { "REV off",                     [&] { p.engine.setReverseMode (false); } },
            { "PLAYREV on",                  [&] { p.engine.setPlayRevMode (true); } },
            { "REVPLAY chosen",              [&] { p.engine.choosePlayRevOrder (2); } },
            { "PLAYREV off",                 [&] { p.engine.setPlayRevMode (false); } },
            { "2x",                          [&] { p.engine.setPitchPlaybackRate (2.0f); } },
            { "REV at 2x",                   [&] { p.engine.setReverseMode (true); } },
            { "0.5x",                        [&] { p.engine.setPitchPlaybackRate (0.5f); } },
            { "1x",                          [&] { p.engine.setPitchPlaybackRate (1.0f); } },
            { "REV off at 1x",               [&] { p.engine.setReverseMode (false); } },
            { "a portion's start",           [&] { p.engine.setPosition (1.0125); } },
            { "a portion's start further on", [&] { p.engine.setPosition (12.0125); } },
            { "the pitch wheel there",       [&] { wheel (0.25); } },
            { "half an octave up",           [&] { wheel (0.5); } },
            { "three quarters up",           [&] { wheel (0.75); } },
            { "an octave up",                [&] { wheel (1.0); } },
            { "back down to three quarters", [&] { wheel (0.75); } },
            { "back down to a half",         [&] { wheel (0.5); } },
            { "back down to a quarter",      [&] { wheel (0.25); } },
            { "back down to 1x",             [&] { wheel (0.0); } },
            { "a quarter octave down",       [&] { wheel (-0.25); } },
            { "half an octave down",         [&] { wheel (-0.5); } },
            { "back to 1x",                  [&] { wheel (0.0); } },
            { "MIDI Start",                  [&] { p.engine.setPosition (0.0125); p.engine.start(); } },
            { "a click",                     [&] { p.engine.seek (7.3); } },
            { "2x for the clicks",           [&] { p.engine.setPitchPlaybackRate (2.0f); } },
            { "a click at 2x",               [&] { p.engine.seek (9.1); } },
            { "another before it is read",   [&] { p.engine.seek (15.4); } },
            { "and another",                 [&] { p.engine.seek (11.7); } },
            { "and a last one",              [&] { p.engine.seek (18.2); } },
            { "1x after the clicks",         [&] { p.engine.setPitchPlaybackRate (1.0f); } },
            { "STOP then PLAY",              [&] { p.engine.stopAndRewind(); p.engine.togglePlayPause(); } },
            { "a load",                      [&] { p.engine.setSource (audiofixtures::decoded (2, 5 * (int) rate, rate, audiofixtures::sine (31.0, rate, level))); } },
            { "PLAY the new file",           [&] { p.engine.togglePlayPause(); } },
            { "a load at 2x, REV",           [&] { p.engine.setSource (audiofixtures::decoded (2, 5 * (int) rate, rate, sine)); } },
        };

        p.engine.start();
        play (10);
        p.engine.setPitchPlaybackRate (1.0f);

        // The sine's own largest step at 2x, and the largest a cross-fade between two such waves
        // adds: their difference (at most twice the level) over the fade's 240 samples.
        const float bound = (float) (level * 2.0 * juce::MathConstants<double>::pi * 2.0 * hz / rate) + 2.0f * level / 240.0f + 1.0e-5f;

        for (const auto& e : events)
        {
            SCOPED_TRACE (e.name);
            largest = 0.0f;
            e.command();
            play (12);
            EXPECT_LE (largest, bound);
        }
    }
}

// LOOP with the markers moved: the frame after Loop Out's last is Loop In's, and REV wraps the
// other way, in every mode and speed, in memory and past the copy. Each file frame reads its
// number, so the output names the frame it played.
// A STOP's fade-out that a switch hands to the tail, from every point of the fade: the tail
// falls to silence and stays there. Its length is worked out from the gain, which the fade's
// steps reach in floats, and at some gains a sample after the fade's end kept the old sound at
// its own level (a click, and over the file's level with a new sound fading in under it).
TEST (TransportHandOver, AFadeOutHandedToTheTailEndsInSilenceFromEveryPointOfTheFade)
{
    constexpr float level = 0.5f;
    const int fade = (int) std::round (0.005 * rate);
    std::vector<int> loudAfterTheEnd;

    for (int into = 1; into < fade; ++into)
    {
        TransportEngine engine;
        engine.prepareToPlay (blockSize, rate);
        engine.setSource (audiofixtures::decoded (1, 48000, rate, [] (int, int) { return level; }));
        juce::AudioBuffer<float> buffer (2, blockSize);
        const auto render = [&] (int n)
        {
            buffer.clear();
            engine.renderBlock (juce::AudioSourceChannelInfo (&buffer, 0, n));
        };

        render (blockSize);   // the audio side takes the commands from here on
        engine.togglePlayPause();
        render (blockSize);
        engine.stopAndRewind();
        render (into);
        float previous = buffer.getSample (0, into - 1);

        engine.setReverseMode (true);   // while the stop still fades: the fade goes on in the tail
        render (blockSize);
        bool falls = true;

        for (int i = 0; i < blockSize; ++i)
        {
            falls = falls && buffer.getSample (0, i) <= previous && buffer.getSample (1, i) <= previous;
            previous = buffer.getSample (0, i);
        }

        if (! falls || buffer.getMagnitude (0, blockSize) > level)
            loudAfterTheEnd.push_back (into);
    }

    EXPECT_TRUE (loudAfterTheEnd.empty()) << "from " << loudAfterTheEnd.size() << " points, the first "
                                          << (loudAfterTheEnd.empty() ? 0 : loudAfterTheEnd.front());
}

TEST (TransportHandOver, EveryModeAndSpeedLoopsExactlyBetweenTheMarkers)
{
    struct Range { const char* name; std::int64_t frames, in, out; int memory; };
    const Range ranges[] = {
        { "in memory",                             96300,  12345, 70001, 0 },
        { "past the copy",                         96300,  50000, 90001, 40000 },
        { "across the copy's end",                 96300,  30001, 60000, 40000 },
        { "past the copy, longer than the ring keeps", 700000, 100000, 450001, 40000 },
    };

    struct ModeCase { Mode mode; float pitch; };
    const ModeCase modes[] = {
        { Mode::forward, 1.0f }, { Mode::forward, 0.5f }, { Mode::forward, 1.5f }, { Mode::reverse, 1.0f },
        { Mode::reverse, 1.3f }, { Mode::playRev, 1.0f }, { Mode::revPlay, 1.0f },
    };

    for (const auto& r : ranges)
    {
        for (const auto& m : modes)
        {
            SCOPED_TRACE (juce::String (r.name) + ", " + nameOf (m.mode) + " at " + juce::String (m.pitch) + "x");
            const auto len = r.frames;
            Player p (len, r.memory > 0 ? r.memory : (int) len);
            p.setMode (m.mode, m.pitch);
            p.engine.setLoopEnabled (true);
            p.engine.setLoopMarkers ((double) r.in / rate, (double) r.out / rate);
            p.engine.start();

            // Where output sample k plays, in the reading's own frames, and what it reads.
            const bool back = m.mode == Mode::reverse;
            const auto start = back ? len - r.out : r.in, end = back ? len - r.in : r.out;
            const auto valueOf = [&] (std::int64_t index) { return (double) (back ? len - 1 - index : index) + 1.0; };
            const auto expectedAt = [&] (std::int64_t k) -> double
            {
                if (m.mode == Mode::playRev || m.mode == Mode::revPlay)
                {
                    // Down from the file's end (or up from its start) into the range, then
                    // between the markers, each turn playing its frame once.
                    const auto lo = r.in, hi = r.out - 1, period = 2 * (hi - lo);
                    const bool up = m.mode == Mode::playRev;
                    const auto firstTurn = up ? hi : len - 1 - lo;

                    if (k < firstTurn)
                        return (double) (up ? k : len - 1 - k) + 1.0;

                    const auto q = (k - firstTurn) % period;
                    const auto half = hi - lo;
                    return (double) (up ? (q <= half ? hi - q : lo + (q - half)) : (q <= half ? lo + q : hi - (q - half))) + 1.0;
                }

                const double pos = (double) k * m.pitch;
                const double p2 = pos < (double) end ? pos : (double) start + std::fmod (pos - (double) end, (double) (end - start));
                const auto j = (std::int64_t) p2;
                const auto next = j == end - 1 ? start : j + 1;
                const auto a = (float) valueOf (j), b = (float) valueOf (next);
                return (double) ((b - a) * (float) (p2 - (double) j) + a);
            };

            const bool turns = m.mode == Mode::playRev || m.mode == Mode::revPlay;
            const auto total = (std::int64_t) (((double) len + 6.5 * (double) (r.out - r.in) * (turns ? 2 : 1)) / m.pitch);
            std::int64_t played = 0;
            int mismatches = 0, waits = 0;

            while (played < total && waits < 100000)
            {
                const auto before = std::make_tuple (p.engine.getCurrentPosition(), p.engine.getForwardPosition(),
                                                     p.engine.getReversePosition(), p.engine.isInSecondHalf());
                p.render();

                if (r.memory > 0 && before == std::make_tuple (p.engine.getCurrentPosition(), p.engine.getForwardPosition(),
                                                               p.engine.getReversePosition(), p.engine.isInSecondHalf()))
                {
                    ++waits;
                    std::this_thread::sleep_for (std::chrono::microseconds (100));
                    continue;
                }

                for (int i = played == 0 ? blockSize : 0; i < blockSize; ++i)
                    if ((double) p.buffer.getSample (0, i) != expectedAt (played + i) && ++mismatches <= 3)
                        ADD_FAILURE() << "output " << played + i << ": " << p.buffer.getSample (0, i) << ", expected " << expectedAt (played + i);

                played += blockSize;
            }

            EXPECT_EQ (mismatches, 0);
            EXPECT_GE (played, total);
            EXPECT_TRUE (p.engine.isPlaying());
        }
    }
}

// From a place outside the markers playback goes on to the end it is heading for and wraps from
// there; a load puts the markers back at the file's ends.
TEST (TransportHandOver, APlaceOutsideTheMarkersPlaysOnToItsEndThenLoops)
{
    constexpr int len = 20000;
    struct Case { const char* name; Mode mode; std::int64_t click; std::int64_t firstAfterWrap; };
    const Case cases[] = {
        { "forward past Loop Out wraps at the file's end", Mode::forward, 19000, 5000 },
        { "REV before Loop In wraps at the file's start",  Mode::reverse, 1000,  8999 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Player p (len, len);
        p.setMode (c.mode, 1.0f);
        p.engine.setLoopEnabled (true);
        p.engine.setLoopMarkers (5000.0 / rate, 9000.0 / rate);
        p.engine.seek ((double) c.click / rate);
        p.engine.start();
        p.render();
        p.render();

        // 1,000 frames to the end, then the loop from its own end.
        const int wrapAt = 1000 - blockSize;
        EXPECT_EQ (p.buffer.getSample (0, wrapAt - 1), c.mode == Mode::forward ? (float) len : 1.0f);
        EXPECT_EQ (p.buffer.getSample (0, wrapAt), (float) (c.firstAfterWrap + 1));
    }

    Player p (len, len);
    p.engine.setLoopEnabled (true);
    p.engine.setLoopMarkers (0.01, 0.02);
    p.engine.setSource (audiofixtures::decoded (1, 1000, rate, [] (int, int i) { return (float) (i + 1); }));
    p.engine.start();
    p.render();   // PLAY fades in
    p.engine.setPosition (600.0 / rate);
    p.render();   // past the hand-over's fade by the wrap
    EXPECT_EQ (p.buffer.getSample (0, 399), 1000.0f);
    EXPECT_EQ (p.buffer.getSample (0, 400), 1.0f);
}

// Back at 1x after another speed, every mode plays the file's own frames, not values between them.
TEST (TransportHandOver, BackAtOneXEveryModePlaysWholeFrames)
{
    constexpr int frames = 200000;
    const auto noise = [] (int, int i) { return (float) ((std::uint32_t) i * 2654435761u >> 8) / 16777216.0f - 0.5f; };
    const Mode modes[] = { Mode::forward, Mode::reverse, Mode::playRev, Mode::revPlay };

    for (auto mode : modes)
    {
        SCOPED_TRACE (nameOf (mode));
        Player p (0, 0);
        p.engine.setSource (audiofixtures::decoded (1, frames, rate, noise));
        p.setMode (mode, 1.0f);
        p.engine.start();
        p.render();
        p.engine.setPitchPlaybackRate ((float) std::pow (2.0, -1.0 / 12.0));

        for (int b = 0; b < 9; ++b)
            p.render();

        p.engine.setPitchPlaybackRate (1.0f);
        p.render();
        p.render();

        const bool back = mode == Mode::reverse || mode == Mode::revPlay;
        const auto position = mode == Mode::forward ? p.engine.getCurrentPosition() * rate
                            : back ? p.engine.getReversePosition() : p.engine.getForwardPosition();
        ASSERT_EQ (position, std::floor (position));
        p.render();

        for (int i = 0; i < blockSize; ++i)
        {
            const auto index = (std::int64_t) position + i;
            ASSERT_EQ (p.buffer.getSample (0, i), noise (0, (int) (back ? frames - 1 - index : index))) << i;
        }
    }
}

// The hand-over, the landing and the marker loops on the audio thread: no allocation or lock.
TEST (TransportHandOver, JumpsSwitchesAndMarkerLoopsAllocateAndLockNothing)
{
    if (! testing_rt::trapAvailable())
        GTEST_SKIP() << "sanitizer build";

    Player p (2000000, 50000);
    p.engine.setLoopEnabled (true);
    p.engine.setLoopMarkers (60000.0 / rate, 70000.0 / rate);
    p.engine.start();
    p.render();

    const std::function<void()> commands[] = {
        [&] { p.engine.seek (30.0); },
        [&] { p.engine.setPosition (35.0); },
        [&] { p.engine.setReverseMode (true); },
        [&] { p.engine.setPitchPlaybackRate (1.5f); },
        [&] { p.engine.seek (1.3); },
        [&] { p.engine.setPlayRevMode (true); },
        [&] { p.engine.setLoopMarkers (1000.0 / rate, 1200000.0 / rate); },
        [&] { p.engine.stopAndRewind(); p.engine.togglePlayPause(); },
        [&] { p.engine.setSource (audiofixtures::decoded (2, 3000, rate, audiofixtures::sine (50.0, rate))); p.engine.start(); },
    };

    testing_rt::Counts counts;

    for (const auto& command : commands)
    {
        command();

        for (int b = 0; b < 60; ++b)
        {
            {
                testing_rt::RealtimeScope scope;
                p.render();
                const auto c = scope.counts();
                counts.allocations += c.allocations;
                counts.releases += c.releases;
                counts.locks += c.locks;
            }

            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }

        p.engine.releaseOldSources();
    }

    EXPECT_TRUE (counts.clean());
}
}  // namespace transport_handover_test
