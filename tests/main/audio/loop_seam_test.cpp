#include <gtest/gtest.h>

#include "main/audio/TransportEngine.h"
#include "support/AudioFixtures.h"
#include "support/RealtimeTrap.h"

#include <cmath>
#include <thread>
#include <tuple>

namespace loop_seam_test
{

// A loop sounds as one unbroken stream: the frame after the loop's last is its first, in the
// middle of a block. Every file here holds its frame number, so the output names the frame it
// played and a missing, repeated or silent frame at a seam is an exact mismatch.

namespace loopseam
{
    constexpr double deviceRate = 48000.0;
    constexpr int blockSize = 512;

    enum class Mode { transport, reverse, playRev, revPlay, varispeed };

    /** Frames past `first` come from here, as from a long file on disk: frame i reads i. */
    using CounterReader = audiofixtures::CounterReader;

    struct Case
    {
        const char* name;
        Mode mode;
        int frames;
        double fileRate = deviceRate;
        float pitch = 1.0f;
        int memoryFrames = 0;                      // 0: the whole file is in memory
        std::int64_t rangeStart = -1, rangeEnd = -1;   // a shown loop range, in frames
    };

    /** Where output sample k reads: k steps from the start, folded into what repeats. */
    double positionAt (const Case& c, std::int64_t k, double step)
    {
        const double p = (double) k * step;
        const bool range = c.rangeStart >= 0;
        const double start = range ? (double) c.rangeStart : 0.0;
        const double end = range ? (double) c.rangeEnd : (double) c.frames;
        return p < end ? p : start + std::fmod (p - end, end - start);
    }

    /** The value output sample k must have: frames interpolated linearly, the last frame of
        what repeats leading into its first. */
    float expectedAt (const Case& c, std::int64_t k)
    {
        const int len = c.frames;

        if (c.mode == Mode::playRev || c.mode == Mode::revPlay)
        {
            // One direction then the other; each turn plays its end frame once.
            const auto m = (int) (k % (2 * (len - 1)));
            const int up = m < len - 1 ? m : 2 * (len - 1) - m;
            return (float) (c.mode == Mode::playRev ? up : len - 1 - up);
        }

        const double step = c.mode == Mode::varispeed || c.mode == Mode::reverse
                                ? (double) c.pitch * c.fileRate / deviceRate
                                : c.fileRate / deviceRate;
        const bool range = c.rangeStart >= 0 && c.mode == Mode::transport;
        const auto first = range ? c.rangeStart : 0, last = (range ? c.rangeEnd : len) - 1;
        const double p = positionAt (range ? c : Case { c.name, c.mode, c.frames }, k, step);
        const auto j = (std::int64_t) p;
        const auto next = j == last ? first : j + 1;
        const auto frac = (float) (p - (double) j);

        // Reverse reads frame i of its pass from the file's frame len - 1 - i.
        const auto value = [&] (std::int64_t i) { return (float) (c.mode == Mode::reverse ? len - 1 - i : i); };
        const float a = value (j), b = value (next);
        return (b - a) * frac + a;
    }

    struct Player
    {
        explicit Player (const Case& c) : buffer (2, blockSize)
        {
            const int inMemory = c.memoryFrames > 0 ? c.memoryFrames : c.frames;
            auto audio = audiofixtures::decoded (1, inMemory, c.fileRate, audiofixtures::ramp());
            std::unique_ptr<juce::AudioFormatReader> rest;

            if (inMemory < c.frames)
            {
                audio->fileFrames = c.frames;
                rest = std::make_unique<CounterReader> (c.frames, c.fileRate);
            }

            engine.prepareToPlay (blockSize, deviceRate);
            engine.setSource (std::move (audio), std::move (rest));
            engine.setLoopEnabled (true);
            engine.setPitchPlaybackRate (c.pitch);
            engine.setReverseMode (c.mode == Mode::reverse);
            engine.setPlayRevMode (c.mode == Mode::playRev || c.mode == Mode::revPlay);

            if (c.mode == Mode::revPlay)
                engine.choosePlayRevOrder (2);

            if (c.rangeStart >= 0)
            {
                engine.setLoopRange (true, (double) c.rangeStart / c.fileRate, (double) c.rangeEnd / c.fileRate);
                engine.setLoopSelectionShown (true);
            }

            engine.start();
        }

        /** One block as the road runs it; false when it waited for the stream (silent, every
            position held). */
        bool render()
        {
            engine.hasSourceForAudio();
            const auto before = positions();
            engine.renderBlock (juce::AudioSourceChannelInfo (&buffer, 0, blockSize));
            engine.handleLoopAndEnd();
            return engine.isStreaming() ? positions() != before : true;
        }

        std::tuple<double, double, double, bool> positions() const
        {
            return { engine.getCurrentPosition(), engine.getForwardPosition(), engine.getReversePosition(),
                     engine.isInSecondHalf() };
        }

        TransportEngine engine;
        juce::AudioBuffer<float> buffer;
    };
}

TEST (LoopSeam, EveryModePlaysEachFrameOnceAcrossWrapsInsideTheBlock)
{
    using loopseam::Mode;

    // 96,300 frames leave 468 frames of a 512-sample block past the end; 300 frames wrap more
    // than once a block; ranges end inside a block too.
    const loopseam::Case cases[] = {
        { "transport",                      Mode::transport, 96300 },
        { "transport, shorter than a block", Mode::transport, 300 },
        { "transport, 24 kHz file",         Mode::transport, 96300, 24000.0 },
        { "reverse",                        Mode::reverse,   96300 },
        { "reverse, shorter than a block",  Mode::reverse,   300 },
        { "reverse at half speed",          Mode::reverse,   96300, loopseam::deviceRate, 0.5f },
        { "playrev",                        Mode::playRev,   96300 },
        { "revplay, shorter than a block",  Mode::revPlay,   300 },
        { "varispeed 0.5",                  Mode::varispeed, 96300, loopseam::deviceRate, 0.5f },
        { "varispeed 1.5",                  Mode::varispeed, 96300, loopseam::deviceRate, 1.5f },
        { "varispeed 1.5, short",           Mode::varispeed, 301,   loopseam::deviceRate, 1.5f },
        { "loop range",                     Mode::transport, 96300, loopseam::deviceRate, 1.0f, 0, 12345, 70001 },
        { "loop range shorter than a block", Mode::transport, 96300, loopseam::deviceRate, 1.0f, 0, 1000, 1299 },
        { "stream",                         Mode::transport, 96300, loopseam::deviceRate, 1.0f, 40000 },
        { "stream, range past the copy",    Mode::transport, 96300, loopseam::deviceRate, 1.0f, 40000, 50000, 90001 },
        { "stream, range across the copy's end", Mode::transport, 96300, loopseam::deviceRate, 1.0f, 40000, 30001, 60000 },
        { "stream, range longer than the ring keeps", Mode::transport, 700000, loopseam::deviceRate, 1.0f, 40000, 100000, 450001 },
        { "stream, reverse",                Mode::reverse,   96300, loopseam::deviceRate, 1.0f, 40000 },
        { "stream, reverse at 1.3x",        Mode::reverse,   96300, loopseam::deviceRate, 1.3f, 40000 },
        { "stream, playrev",                Mode::playRev,   96300, loopseam::deviceRate, 1.0f, 40000 },
        { "stream, revplay",                Mode::revPlay,   96300, loopseam::deviceRate, 1.0f, 40000 },
        { "stream, varispeed 0.5",          Mode::varispeed, 96300, loopseam::deviceRate, 0.5f, 40000 },
        { "stream, varispeed 1.5",          Mode::varispeed, 96300, loopseam::deviceRate, 1.5f, 40000 },
        { "stream, varispeed 2, 24 kHz file", Mode::varispeed, 96300, 24000.0, 2.0f, 40000 },
        { "stream longer than the ring, reverse", Mode::reverse, 1500000, loopseam::deviceRate, 2.0f, 40000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loopseam::Player player (c);

        // Six wraps of the file (or range), and never fewer than 40 blocks.
        const bool turns = c.mode == Mode::playRev || c.mode == Mode::revPlay;
        const auto span = (double) (c.rangeStart >= 0 ? c.rangeEnd - c.rangeStart : c.frames) * (turns ? 2 : 1);
        const double step = (c.mode == Mode::transport ? 1.0 : c.pitch) * c.fileRate / loopseam::deviceRate;
        const auto total = juce::jmax ((std::int64_t) 40 * loopseam::blockSize,
                                       (std::int64_t) (((double) juce::jmax ((std::int64_t) 0, c.rangeEnd) + 6.5 * span) / step));
        std::int64_t played = 0;
        int mismatches = 0, headMisses = 0, waits = 0;

        while (played < total && waits < 100000)
        {
            if (! player.render())
            {
                ++waits;
                EXPECT_EQ (player.buffer.getMagnitude (0, loopseam::blockSize), 0.0f);
                std::this_thread::sleep_for (std::chrono::microseconds (100));
                continue;
            }

            // The first block fades in from PLAY; the rest is compared exactly.
            for (int i = played == 0 ? loopseam::blockSize : 0; i < loopseam::blockSize; ++i)
            {
                for (int ch = 0; ch < 2; ++ch)
                {
                    if (player.buffer.getSample (ch, i) != loopseam::expectedAt (c, played + i) && ++mismatches <= 3)
                    {
                        ADD_FAILURE() << "output " << played + i << " channel " << ch << ": "
                                      << player.buffer.getSample (ch, i) << ", expected " << loopseam::expectedAt (c, played + i);
                    }
                }
            }

            played += loopseam::blockSize;

            // The play head follows the wrap: it names the frame the next block starts with.
            if (c.mode == Mode::transport
                && std::abs (player.engine.getCurrentPosition() * c.fileRate
                             - loopseam::positionAt (c, played, c.fileRate / loopseam::deviceRate)) > 1.0e-6)
                ++headMisses;
        }

        EXPECT_EQ (mismatches, 0);
        EXPECT_EQ (headMisses, 0);
        EXPECT_GE (played, total);
        EXPECT_TRUE (player.engine.isPlaying());
        EXPECT_EQ (player.engine.takeEndNotice(), TransportEngine::EndNotice::none);
    }
}

TEST (LoopSeam, WrappingAllocatesAndLocksNothing)
{
    if (! testing_rt::trapAvailable())
        GTEST_SKIP() << "sanitizer build";

    using loopseam::Mode;
    const loopseam::Case cases[] = {
        { "transport", Mode::transport, 300 },
        { "range", Mode::transport, 20000, loopseam::deviceRate, 1.0f, 0, 100, 433 },
        { "stream", Mode::transport, 3000, loopseam::deviceRate, 1.0f, 1000 },
        { "reverse", Mode::reverse, 301 },
        { "varispeed", Mode::varispeed, 777, loopseam::deviceRate, 0.7f },
        { "stream, reverse", Mode::reverse, 3000, loopseam::deviceRate, 1.3f, 1000 },
        { "stream, revplay", Mode::revPlay, 3000, loopseam::deviceRate, 1.0f, 1000 },
        { "stream, varispeed", Mode::varispeed, 3000, loopseam::deviceRate, 0.6f, 1000 },
    };

    for (const auto& c : cases)
    {
        loopseam::Player player (c);
        player.render();

        testing_rt::RealtimeScope scope;

        for (int i = 0; i < 200; ++i)
            player.render();

        EXPECT_TRUE (scope.counts().clean()) << c.name;
    }
}
}  // namespace loop_seam_test
