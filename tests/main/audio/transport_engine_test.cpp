#include <gtest/gtest.h>

#include "main/audio/TransportEngine.h"
#include "support/AudioFixtures.h"
#include "support/RealtimeTrap.h"

#include <vector>

namespace transport_engine_test
{

using Stage = TransportEngine::Stage;
using EndNotice = TransportEngine::EndNotice;

namespace
{
    struct Engine
    {
        explicit Engine (std::unique_ptr<DecodedAudio> audio, double deviceRate = 44100.0, int block = 512)
            : buffer (2, block)
        {
            engine.prepareToPlay (block, deviceRate);
            engine.setSource (std::move (audio));
        }

        Stage render (int n = -1)
        {
            const int count = n < 0 ? buffer.getNumSamples() : n;
            buffer.clear();
            return engine.renderBlock (juce::AudioSourceChannelInfo (&buffer, 0, count));
        }

        TransportEngine engine;
        juce::AudioBuffer<float> buffer;
    };

    std::unique_ptr<DecodedAudio> rampFile (int frames, int channels = 1, double rate = 44100.0)
    {
        return audiofixtures::decoded (channels, frames, rate, audiofixtures::ramp (1.0f, 0.0f));
    }
}

TEST (TransportEngine, ModePrecedenceFollowsReadinessOfTheCopies)
{
    struct Case { bool playRev, reverse; float rate; Stage expected; };
    const Case cases[] = {
        { false, false, 1.0f,    Stage::transport },
        { false, false, 1.0005f, Stage::transport },   // within 0.001 of unity is normal speed
        { false, false, 0.5f,    Stage::varispeed },
        { false, true,  0.5f,    Stage::reverse },
        { true,  true,  0.5f,    Stage::playRev },
        { true,  false, 1.0f,    Stage::playRev },
    };

    for (const auto& c : cases)
    {
        Engine e (rampFile (1000));
        e.engine.setPitchPlaybackRate (c.rate);
        e.engine.setReverseMode (c.reverse);
        e.engine.setPlayRevMode (c.playRev);
        e.engine.start();
        EXPECT_EQ (e.render (64), c.expected) << c.playRev << c.reverse << c.rate;
    }

    // Without a file every mode renders silence through the transport path.
    TransportEngine empty;
    empty.setReverseMode (true);
    empty.setPlayRevMode (true);
    juce::AudioBuffer<float> block (2, 32);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (block.getWritePointer (ch), 1.0f, 32);
    EXPECT_EQ (empty.renderBlock (juce::AudioSourceChannelInfo (&block, 0, 32)), Stage::transport);
    EXPECT_EQ (block.getMagnitude (0, 32), 0.0f);
    EXPECT_FALSE (empty.hasSourceForAudio());
}

TEST (TransportEngine, FileRateDifferentFromDeviceRatePlaysAtThePitchItWasRecorded)
{
    // 1 kHz recorded at 48 kHz, device at 44.1 kHz: the transport and the memory players must
    // step 48000/44100 frames per output sample, or the tone comes out 8.8 % flat.
    const auto tone = audiofixtures::sine (1000.0, 48000.0);

    struct Case { float rate; bool reverse; double expectedHz; };
    const Case cases[] = { { 1.0f, false, 1000.0 }, { 2.0f, false, 2000.0 }, { 0.5f, false, 500.0 }, { 1.0f, true, 1000.0 } };

    for (const auto& c : cases)
    {
        Engine e (audiofixtures::decoded (1, 96000, 48000.0, tone), 44100.0, 8192);
        e.engine.setPitchPlaybackRate (c.rate);
        e.engine.setReverseMode (c.reverse);
        e.engine.start();
        e.render();
        EXPECT_NEAR (audiofixtures::measureFrequency (e.buffer.getReadPointer (0), 8192, 44100.0), c.expectedHz,
                     c.expectedHz * 1.0e-3)
            << c.rate << " " << c.reverse;
    }
}

TEST (TransportEngine, MonoFilePlaysOnBothOutputsInEveryMode)
{
    struct Case { bool playRev, reverse; float rate; };
    const Case cases[] = { { false, false, 1.0f }, { false, false, 1.5f }, { false, true, 1.0f }, { true, false, 1.0f } };

    for (const auto& c : cases)
    {
        Engine e (audiofixtures::decoded (1, 5000, 44100.0, audiofixtures::sine (300.0, 44100.0)));
        e.engine.setPitchPlaybackRate (c.rate);
        e.engine.setReverseMode (c.reverse);
        e.engine.setPlayRevMode (c.playRev);
        e.engine.start();
        e.render();

        EXPECT_GT (e.buffer.getMagnitude (0, 0, 512), 0.1f);

        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (e.buffer.getSample (0, i), e.buffer.getSample (1, i)) << i;
    }
}

TEST (TransportEngine, NormalPlaybackIsSampleExactAndReachesTheEndOfALongFile)
{
    Engine e (rampFile (20000));
    e.engine.start();
    e.render (256);   // PLAY fades in
    e.render (100);

    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (e.buffer.getSample (0, i), (float) (256 + i));

    // Frames past the memory copies' cap are the transport's: it plays the whole file.
    e.engine.setPosition (19600.0 / 44100.0);
    e.render (300);   // the jump cross-fades
    e.render (200);
    EXPECT_NEAR (e.buffer.getSample (0, 0), 19900.0f, 1.0e-2f);
    EXPECT_NEAR (e.buffer.getSample (1, 99), 19999.0f, 1.0e-2f);
    EXPECT_EQ (e.buffer.getSample (0, 150), 0.0f);
    EXPECT_TRUE (e.engine.hasStreamFinished());
    EXPECT_FALSE (e.engine.isPlaying());
}

TEST (TransportEngine, EndOfFileWithLoopGoesOnWithTheFirstFrameInTheSameBlock)
{
    Engine e (rampFile (1000));
    e.engine.setLoopEnabled (true);
    e.engine.start();
    e.render (256);   // PLAY fades in
    e.engine.setPosition (600.0 / 44100.0);
    e.render (300);   // the jump cross-fades

    e.render (256);   // frames 900..999, then 0..155
    EXPECT_EQ (e.buffer.getSample (0, 99), 999.0f);
    EXPECT_EQ (e.buffer.getSample (0, 100), 0.0f);
    EXPECT_EQ (e.buffer.getSample (0, 255), 155.0f);
    e.engine.handleLoopAndEnd();

    EXPECT_TRUE (e.engine.isPlaying());
    EXPECT_NEAR (e.engine.getCurrentPosition() * 44100.0, 156.0, 1.0e-6);
    e.render (4);
    EXPECT_EQ (e.buffer.getSample (0, 0), 156.0f);

    // LOOP off: the transport stops by itself and stays at the end.
    e.engine.setLoopEnabled (false);
    e.engine.setPosition (690.0 / 44100.0);
    e.render (300);
    e.render (64);
    e.engine.handleLoopAndEnd();
    EXPECT_FALSE (e.engine.isPlaying());
    EXPECT_EQ (e.buffer.getMagnitude (0, 10, 54), 0.0f);

    // LOOP switched on once the file has ended starts nothing by itself; PLAY then starts it
    // again from the top.
    e.engine.setLoopEnabled (true);

    for (int i = 0; i < 4; ++i)
    {
        e.engine.hasSourceForAudio();
        e.render (64);
        e.engine.handleLoopAndEnd();
        EXPECT_FALSE (e.engine.isPlaying());
        EXPECT_EQ (e.buffer.getMagnitude (0, 64), 0.0f);
    }

    EXPECT_TRUE (e.engine.togglePlayPause());
    e.render (300);   // PLAY fades in
    e.render (2);
    EXPECT_EQ (e.buffer.getSample (0, 1), 301.0f);

    // A file whose last frame falls on a block's last sample goes on at the next block's first.
    Engine exact (rampFile (512));
    exact.engine.setLoopEnabled (true);
    exact.engine.start();

    for (int block = 0; block < 4; ++block)
    {
        exact.render();
        exact.engine.handleLoopAndEnd();
        EXPECT_TRUE (exact.engine.isPlaying()) << block;
        EXPECT_EQ (exact.buffer.getSample (0, 511), 511.0f);
    }
}

TEST (TransportEngine, LoopRangeWrapsInsideTheBlockOnlyWhileTheSelectionIsShown)
{
    Engine e (rampFile (44100));
    e.engine.setLoopRange (true, 0.1, 0.2);
    e.engine.setLoopSelectionShown (true);
    e.engine.start();
    e.render (256);   // PLAY fades in
    e.engine.setPosition (8475.0 / 44100.0);
    e.render (300);   // the jump cross-fades

    e.render (100);               // 8775..8819, the range's last frame, then 4410 on
    EXPECT_EQ (e.buffer.getSample (0, 44), 8819.0f);
    EXPECT_EQ (e.buffer.getSample (0, 45), 4410.0f);
    EXPECT_EQ (e.buffer.getSample (0, 99), 4464.0f);
    e.engine.handleLoopAndEnd();
    e.render (1);
    EXPECT_EQ (e.buffer.getSample (0, 0), 4465.0f);

    // A position past the range's end (a click behind it) starts the range at once.
    e.engine.setPosition (0.5);
    e.render (300);
    EXPECT_EQ (e.buffer.getSample (0, 299), 4709.0f);

    e.engine.setLoopSelectionShown (false);
    e.engine.setPosition (8775.0 / 44100.0);
    e.render (300);
    e.engine.handleLoopAndEnd();
    e.render (1);
    EXPECT_NEAR (e.buffer.getSample (0, 0), 9075.0f, 1.0e-2f);   // straight on
}

TEST (TransportEngine, MemoryPassEndStopsOnceAndLeavesOneNotice)
{
    // Varispeed 0.5 from frame 300 of a 400-frame copy ends 200 samples in, its last frame
    // held for its two samples; LOOP is off.
    Engine e (rampFile (400));
    e.engine.setPitchPlaybackRate (0.5f);
    e.engine.seek (185.0 / 44100.0);
    e.engine.start();
    e.render (230);   // PLAY fades in, up to frame 300

    EXPECT_EQ (e.render (256), Stage::varispeed);
    EXPECT_EQ (e.buffer.getSample (0, 197), 398.5f);
    EXPECT_EQ (e.buffer.getSample (0, 198), 399.0f);
    EXPECT_EQ (e.buffer.getSample (0, 199), 399.0f);
    EXPECT_EQ (e.buffer.getMagnitude (0, 200, 56), 0.0f);
    EXPECT_FALSE (e.engine.isPlaying());

    for (int i = 0; i < 5; ++i)
        e.render (256);

    EXPECT_EQ (e.engine.takeEndNotice(), EndNotice::memoryPlayback);
    EXPECT_EQ (e.engine.takeEndNotice(), EndNotice::none);

    // PlayRev reports its own kind of end, and the next pass starts with its first half.
    e.engine.setPitchPlaybackRate (1.0f);
    e.engine.setPlayRevMode (true);
    e.engine.togglePlayPause();
    e.render();
    e.render();
    EXPECT_EQ (e.engine.takeEndNotice(), EndNotice::playRev);
    EXPECT_TRUE (e.engine.isInSecondHalf());
    e.engine.finishPlayRevPass();
    EXPECT_FALSE (e.engine.isInSecondHalf());
}

TEST (TransportEngine, PlayPauseAndStopRewindAsTheButtonsDo)
{
    Engine e (rampFile (44100));

    // Normal playback resumes where it paused.
    e.engine.togglePlayPause();
    e.render (300);
    EXPECT_FALSE (e.engine.togglePlayPause());
    EXPECT_TRUE (e.engine.togglePlayPause());
    e.render (1);
    EXPECT_EQ (e.buffer.getSample (0, 0), 300.0f);

    // At the end, or within 0.01 s of it, PLAY starts again from the top.
    e.engine.togglePlayPause();
    e.engine.setPosition (1.0 - 0.005);
    e.engine.togglePlayPause();
    e.render (300);
    EXPECT_EQ (e.buffer.getSample (0, 299), 299.0f);

    // STOP then PLAY starts at 0 (past the fade from where it was).
    e.render (500);
    e.engine.stopAndRewind();
    e.engine.togglePlayPause();
    e.render (300);
    EXPECT_EQ (e.buffer.getSample (0, 299), 299.0f);

    // A memory pass that ran to its end starts again from the top of the file.
    e.engine.setPitchPlaybackRate (2.0f);
    e.engine.seek (0.99);
    while (e.engine.isPlaying())
        e.render (512);
    EXPECT_TRUE (e.engine.togglePlayPause());
    e.render (1);
    EXPECT_EQ (e.buffer.getSample (0, 0), 0.0f);
}

// PAUSE pauses in every mode and at every speed: PLAY goes on from the frame where it paused,
// as if nothing had come between. A second engine plays the same file straight through.
TEST (TransportEngine, PlayAfterPauseGoesOnFromThePausedFrameInEveryModeAndSpeed)
{
    struct Case { const char* name; bool playRev, reverse; int order; float rate; double fileRate; int blocksBefore; };
    const Case cases[] = {
        { "normal",                   false, false, 1, 1.0f,  44100.0, 7 },
        { "normal, 48 kHz file",      false, false, 1, 1.0f,  48000.0, 7 },
        { "2x",                       false, false, 1, 2.0f,  44100.0, 7 },
        { "0.5x",                     false, false, 1, 0.5f,  44100.0, 7 },
        { "1.32x, 48 kHz file",       false, false, 1, 1.32f, 48000.0, 7 },
        { "REV",                      false, true,  1, 1.0f,  44100.0, 7 },
        { "REV at 0.5x",              false, true,  1, 0.5f,  44100.0, 7 },
        { "REV at 2x",                false, true,  1, 2.0f,  44100.0, 7 },
        { "PLAYREV, first half",      true,  false, 1, 1.0f,  44100.0, 7 },
        { "PLAYREV, second half, 1.5x", true, false, 1, 1.5f, 44100.0, 30 },
        { "REVPLAY",                  true,  false, 2, 1.0f,  44100.0, 7 },
        { "REVPLAY, second half, 2x", true,  false, 2, 2.0f,  44100.0, 25 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Engine straight (rampFile (20000, 1, c.fileRate)), paused (rampFile (20000, 1, c.fileRate));

        for (auto* e : { &straight, &paused })
        {
            e->engine.setPitchPlaybackRate (c.rate);
            e->engine.setReverseMode (c.reverse);
            e->engine.setPlayRevMode (c.playRev);
            e->engine.choosePlayRevOrder (c.order);
            ASSERT_TRUE (e->engine.togglePlayPause());

            for (int b = 0; b < c.blocksBefore; ++b)
                e->render();
        }

        ASSERT_FALSE (paused.engine.togglePlayPause());

        for (int b = 0; b < 3; ++b)
            paused.render();

        EXPECT_EQ (paused.buffer.getMagnitude (0, 512), 0.0f) << "paused";
        ASSERT_TRUE (paused.engine.togglePlayPause());

        // Past the few milliseconds PLAY fades in over, the two play the same frames.
        for (int b = 0; b < 3; ++b)
        {
            straight.render();
            paused.render();
            const int from = b == 0 ? 384 : 0;

            for (int i = from; i < 512; ++i)
                ASSERT_EQ (paused.buffer.getSample (0, i), straight.buffer.getSample (0, i)) << "block " << b << " sample " << i;
        }

        EXPECT_EQ (paused.engine.isInSecondHalf(), straight.engine.isInSecondHalf());
    }
}

// A change of speed goes on from where the sound is, playing or paused, to another speed and back
// to 1x: the varispeed player and the normal transport hand their place over.
TEST (TransportEngine, ASpeedChangeGoesOnFromWhereTheSoundIs)
{
    constexpr int frames = 400000;
    const auto frameOf = [] (float value) { return (double) value * frames; };

    for (const bool pausedForTheChange : { false, true })
    {
        SCOPED_TRACE (pausedForTheChange ? "changed while paused" : "changed while playing");
        Engine e (audiofixtures::decoded (1, frames, 44100.0, [] (int, int i) { return (float) i / (float) frames; }));
        ASSERT_TRUE (e.engine.togglePlayPause());

        double expected = 0.0;
        const auto playAt = [&] (float rate, int blocks)
        {
            if (pausedForTheChange)
            {
                ASSERT_FALSE (e.engine.togglePlayPause());
            }

            e.engine.setPitchPlaybackRate (rate);

            if (pausedForTheChange)
            {
                ASSERT_TRUE (e.engine.togglePlayPause());
            }

            e.render();
            // Past the fade-in a resume has, the block's last sample is where the place went on.
            EXPECT_NEAR (frameOf (e.buffer.getSample (0, 511)), expected + 511.0 * rate, 2.0 + rate) << rate << "x";
            expected += 512.0 * rate;

            for (int b = 1; b < blocks; ++b)
                e.render();

            expected += 512.0 * rate * (blocks - 1);
        };

        playAt (1.0f, 40);
        playAt (2.0f, 40);
        playAt (0.5f, 40);
        playAt (1.0f, 40);
        playAt (1.32f, 10);
    }
}

// A click lands on a whole frame of the file, so at 1x on a file of the device's rate the output
// is the file's own frames, bit for bit, after any click, loop wrap or resume.
TEST (TransportEngine, AfterAClickOneXPlaysTheFilesOwnFrames)
{
    constexpr int frames = 30000;
    const auto noise = [] (int, int i) { return (float) ((std::uint32_t) i * 2654435761u >> 8) / 16777216.0f - 0.5f; };

    for (const bool reverse : { false, true })
    {
        SCOPED_TRACE (reverse ? "REV" : "normal");
        Engine e (audiofixtures::decoded (1, frames, 44100.0, noise));
        e.engine.setReverseMode (reverse);
        e.engine.setLoopEnabled (true);
        e.engine.start();
        e.render();   // PLAY fades in

        // Clicks between frames, on a frame, near the start and near the end (the next blocks
        // wrap); then a pause and PLAY.
        const double clicks[] = { 0.1234567, 2000.5 / 44100.0, 2000.0 / 44100.0, 0.3 / 44100.0, (frames - 700.4) / 44100.0 };

        for (const auto seconds : clicks)
        {
            SCOPED_TRACE (seconds);
            e.engine.seek (seconds);
            const auto landed = std::llround (seconds * 44100.0);
            std::int64_t k = 0;

            for (int block = 0; block < 4; ++block)
            {
                if (block == 2)
                {
                    e.engine.togglePlayPause();
                    e.render();
                    e.engine.togglePlayPause();
                }

                e.render();

                // (past the few milliseconds a click and PLAY fade over)
                for (int i = block == 2 ? 384 : block == 0 ? 256 : 0; i < 512; ++i)
                {
                    // Forward plays the frame the click names; REV the one before it.
                    const auto step = k + i;
                    const auto frame = reverse ? landed - 1 - step : landed + step;
                    const auto wrapped = (int) (((frame % frames) + frames) % frames);
                    ASSERT_EQ (e.buffer.getSample (0, i), noise (0, wrapped)) << "block " << block << " sample " << i;
                }

                k += 512;
            }
        }
    }
}

// PAUSE, STOP and PLAY from inside the file fade over a few milliseconds in every mode instead
// of cutting into the wave: on a steady level no two output samples differ by more than the
// fade's own step, and the level is reached and left whole. (PLAY from the file's start has no
// wave to cut into: the test after this one.)
TEST (TransportEngine, PausePlayAndStopFadeInEveryModeWithNoStepOverTheFadesOwn)
{
    struct Case { const char* name; bool playRev, reverse; int order; float rate; int block; };
    const Case cases[] = {
        { "normal",                false, false, 1, 1.0f, 512 },
        { "normal, 64-sample blocks", false, false, 1, 1.0f, 64 },
        { "2x",                    false, false, 1, 2.0f, 512 },
        { "0.5x, 64-sample blocks", false, false, 1, 0.5f, 64 },
        { "REV",                   false, true,  1, 1.0f, 512 },
        { "REV at 1.32x",          false, true,  1, 1.32f, 256 },
        { "PLAYREV",               true,  false, 1, 1.0f, 512 },
        { "REVPLAY at 2x",         true,  false, 2, 2.0f, 128 },
    };

    constexpr float level = 0.5f;
    // 5 ms at 44.1 kHz: about 220 samples from silence to the level.
    constexpr float bound = level / 200.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Engine e (audiofixtures::decoded (2, 44100, 44100.0, [] (int, int) { return level; }), 44100.0, c.block);
        e.engine.setPitchPlaybackRate (c.rate);
        e.engine.setReverseMode (c.reverse);
        e.engine.setPlayRevMode (c.playRev);
        e.engine.choosePlayRevOrder (c.order);

        float previous = 0.0f, largestStep = 0.0f, loudest = 0.0f;
        const auto play = [&] (int samples)
        {
            for (int done = 0; done < samples; done += c.block)
            {
                e.render();

                for (int i = 0; i < c.block; ++i)
                {
                    const float v = e.buffer.getSample (0, i);
                    largestStep = juce::jmax (largestStep, std::abs (v - previous));
                    loudest = juce::jmax (loudest, v);
                    previous = v;
                }
            }
        };

        // From the start the level comes at once; from there on every change fades.
        ASSERT_TRUE (e.engine.togglePlayPause());
        e.render();
        EXPECT_EQ (e.buffer.getSample (0, 0), level) << "the start plays whole";
        previous = e.buffer.getSample (0, c.block - 1);
        play (1024);
        EXPECT_EQ (previous, level) << "the level is reached";
        EXPECT_FALSE (e.engine.togglePlayPause());
        play (1024);
        EXPECT_EQ (previous, 0.0f) << "paused";
        EXPECT_TRUE (e.engine.togglePlayPause());
        play (1024);
        e.engine.stopAndRewind();
        play (1024);
        EXPECT_EQ (previous, 0.0f) << "stopped";
        e.engine.seek (0.25);
        EXPECT_TRUE (e.engine.togglePlayPause());
        play (64);
        EXPECT_FALSE (e.engine.togglePlayPause()) << "a pause while it fades in turns the fade round";
        play (1024);

        EXPECT_EQ (loudest, level);
        EXPECT_LE (largestStep, bound);
    }
}

// PLAY from the file's start (its end in REV, PlayRev's first half) plays the first frame as
// the file holds it: a click or a single cycle at the start is the sound itself, and a fade
// there took a 1-frame click down by 47 dB. PLAY from anywhere else still fades in.
TEST (TransportEngine, PlayFromTheStartPlaysTheFirstFramesWholeAndFromInsideFadesIn)
{
    struct Case { const char* name; int frames; bool reverse, playRev; int order; float rate; };
    const Case cases[] = {
        { "1 frame",               1, false, false, 1, 1.0f },
        { "64 frames",            64, false, false, 1, 1.0f },
        { "64 frames at 2x",      64, false, false, 1, 2.0f },
        { "64 frames REV",        64, true,  false, 1, 1.0f },
        { "64 frames PLAYREV",    64, false, true,  1, 1.0f },
        { "64 frames REVPLAY",    64, false, true,  2, 1.0f },
    };

    // A click: full level on the file's first frame (its last one for the cases that read
    // backwards first), a quarter of it elsewhere.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const bool backwardsFirst = c.reverse || (c.playRev && c.order == 2);
        const int clickFrame = backwardsFirst ? c.frames - 1 : 0;
        Engine e (audiofixtures::decoded (2, c.frames, 44100.0, [&] (int, int i) { return i == clickFrame ? 0.9f : 0.225f; }),
                  44100.0, 512);
        e.engine.setPitchPlaybackRate (c.rate);
        e.engine.setReverseMode (c.reverse);
        e.engine.setPlayRevMode (c.playRev);
        e.engine.choosePlayRevOrder (c.order);

        for (const char* how : { "after the load", "after STOP" })
        {
            SCOPED_TRACE (how);
            ASSERT_TRUE (e.engine.togglePlayPause());
            e.render();
            EXPECT_EQ (e.buffer.getSample (0, 0), 0.9f);
            EXPECT_EQ (e.buffer.getSample (1, 0), 0.9f);
            EXPECT_EQ (e.buffer.getMagnitude (0, 512), 0.9f);

            // As the window does once a PlayRev pass has ended by itself.
            e.engine.stopAndRewind();
            e.engine.finishPlayRevPass();
            for (int block = 0; block < 4; ++block)
                e.render();
        }
    }

    // From inside the file, and from the start while the sound it left still fades out, PLAY
    // fades in.
    Engine e (audiofixtures::decoded (1, 44100, 44100.0, [] (int, int) { return 0.5f; }));
    e.engine.seek (0.5);
    ASSERT_TRUE (e.engine.togglePlayPause());
    e.render();
    EXPECT_LT (e.buffer.getSample (0, 0), 0.01f);
    EXPECT_EQ (e.buffer.getSample (0, 511), 0.5f);

    e.engine.stopAndRewind();
    e.render (16);
    ASSERT_TRUE (e.engine.togglePlayPause());
    e.render();
    EXPECT_LT (e.buffer.getSample (0, 0), 0.5f);
    EXPECT_EQ (e.buffer.getSample (0, 511), 0.5f);
}

// PLAY at the file's start comes in whole only where its first frame is where the sound begins
// and nothing else sounds: while the loaded file's predecessor or a STOP still fades out, it
// fades in beside it, and a STOP or a click taken with PLAY before the block begins is not a
// start at the first frame. (Decided at PLAY itself, the new file at full gain summed with the
// old one's fade-out passed the file's own level, and a click right after PLAY started mid-wave.)
TEST (TransportEngine, PlayFromTheStartFadesInWhileAnotherSoundFadesOutOrTheBlockBeginsElsewhere)
{
    constexpr float level = 0.5f;
    const auto steady = [] { return audiofixtures::decoded (1, 44100, 44100.0, [] (int, int) { return level; }); };

    enum class Before { silence, load, stop };   // a block ahead of PLAY, what sounded playing
    enum class With { nothing, stop, click };    // taken in the same block as PLAY

    struct Case { const char* name; Before before; With with; };
    const Case cases[] = {
        { "a load while playing, then PLAY",                      Before::load,    With::nothing },
        { "a load while playing, then PLAY and STOP",             Before::load,    With::stop },
        { "a load while playing, then PLAY and a click",          Before::load,    With::click },
        { "STOP, then PLAY while its fade sounds",                Before::stop,    With::nothing },
        { "from silence, PLAY and a click into the file",         Before::silence, With::click },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Engine e (steady(), 44100.0, 64);
        e.render();   // from here on commands wait for the next block, as with a device

        if (c.before != Before::silence)
        {
            ASSERT_TRUE (e.engine.togglePlayPause());
            for (int block = 0; block < 8; ++block)
                e.render();

            // One block of the 5-ms fade-out passes before PLAY.
            if (c.before == Before::load)
                e.engine.setSource (steady());
            else
                e.engine.stopAndRewind();

            e.render();
        }

        EXPECT_TRUE (e.engine.togglePlayPause());

        if (c.with == With::stop)
            e.engine.stopAndRewind();
        else if (c.with == With::click)
            e.engine.seek (0.25);

        e.render();
        const float first = e.buffer.getSample (0, 0);
        float loudest = 0.0f;

        for (int block = 0; block < 16; ++block, e.render())
            loudest = juce::jmax (loudest, e.buffer.getMagnitude (0, 0, 64), e.buffer.getMagnitude (1, 0, 64));

        EXPECT_LE (loudest, level + 1.0e-4f);

        if (c.before == Before::silence)
        {
            EXPECT_LT (first, 0.01f) << "mid-wave, it fades in";
        }
    }
}

TEST (TransportEngine, IsPlayingNeedsTheTransportInEveryMode)
{
    struct Case { bool playRev, reverse; float rate; };
    const Case cases[] = { { false, false, 1.0f }, { false, true, 1.0f }, { true, false, 1.0f }, { false, false, 0.5f } };

    for (const auto& c : cases)
    {
        Engine e (rampFile (4000));
        e.engine.setReverseMode (c.reverse);
        e.engine.setPlayRevMode (c.playRev);
        e.engine.setPitchPlaybackRate (c.rate);

        EXPECT_FALSE (e.engine.isPlaying());
        e.render (64);
        EXPECT_EQ (e.buffer.getMagnitude (0, 64), 0.0f);

        e.engine.togglePlayPause();
        EXPECT_TRUE (e.engine.isPlaying());
    }
}

TEST (TransportEngine, ReverseStartsAtTheLastFrameOfTheCopyAndPositionsReportThePass)
{
    Engine e (rampFile (1000), 44100.0);
    e.engine.setReverseMode (true);
    e.engine.togglePlayPause();
    e.render (300);   // the first samples fade in

    EXPECT_EQ (e.buffer.getSample (0, 299), 700.0f);
    EXPECT_DOUBLE_EQ (e.engine.getPlaybackPosition(), 300.0 / 1000.0 * (1000.0 / 44100.0));
    EXPECT_DOUBLE_EQ (e.engine.getDisplayPosition(), (1.0 - 300.0 / 1000.0) * (1000.0 / 44100.0));

    // Switching REV off rewinds the transport and keeps it playing (past the fade between them).
    e.engine.setReverseMode (false);
    EXPECT_TRUE (e.engine.isPlaying());
    e.render (300);
    EXPECT_EQ (e.buffer.getSample (0, 299), 299.0f);
}

// REV reads a file from its last frame to its first, and the first is heard too: a 1-frame
// file in REV played nothing, longer ones lost their first frame (and a PlayRev pass its last).
TEST (TransportEngine, EveryModePlaysEveryFrameOfAShortFileBitExact)
{
    struct Mode { const char* name; bool reverse, playRev; int order; };
    const Mode modes[] = { { "PLAY", false, false, 1 }, { "REV", true, false, 1 },
                           { "PLAYREV", false, true, 1 }, { "REVPLAY", false, true, 2 } };

    for (const int frames : { 1, 2, 3, 4, 64 })
        for (const auto& m : modes)
        {
            SCOPED_TRACE (juce::String (frames) + " frames " + m.name);
            const auto value = [] (int channel, int i) { return 0.01f * (float) (i + 1) + 0.3f * (float) channel; };
            Engine e (audiofixtures::decoded (2, frames, 44100.0, value), 44100.0, 512);
            e.engine.setReverseMode (m.reverse);
            e.engine.setPlayRevMode (m.playRev);
            e.engine.choosePlayRevOrder (m.order);

            // The frames in the order the mode reads them; a PlayRev pass turns on its end
            // frame once.
            std::vector<int> order;
            const bool backwardsFirst = m.reverse || (m.playRev && m.order == 2);
            for (int i = 0; i < frames; ++i)
                order.push_back (backwardsFirst ? frames - 1 - i : i);
            if (m.playRev)
                for (int i = frames - 2; i >= 0; --i)
                    order.push_back (backwardsFirst ? frames - 1 - i : i);

            ASSERT_TRUE (e.engine.togglePlayPause());
            e.render();
            const int n = (int) order.size();

            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (e.buffer.getSample (ch, i), value (ch, order[(size_t) i])) << "sample " << i;

                EXPECT_EQ (e.buffer.getMagnitude (ch, n, 512 - n), 0.0f) << "nothing after the pass";
            }

            e.render();
            EXPECT_FALSE (e.engine.isPlaying()) << "the pass ended";
            EXPECT_EQ (e.buffer.getMagnitude (0, 512), 0.0f);
        }
}

TEST (TransportEngine, UnloadingLeavesNoCopyBehind)
{
    Engine e (rampFile (1000));
    e.engine.setReverseMode (true);
    EXPECT_TRUE (e.engine.isReversedReady());

    e.engine.setSource (nullptr);
    EXPECT_FALSE (e.engine.isForwardReady());
    EXPECT_FALSE (e.engine.isReversedReady());
    EXPECT_FALSE (e.engine.togglePlayPause());

    for (auto rate : { 1.0f, 0.5f })
    {
        e.engine.setPitchPlaybackRate (rate);
        e.render (64);
        EXPECT_EQ (e.buffer.getMagnitude (0, 64), 0.0f);
    }
}

TEST (TransportEngine, RenderingAllocatesAndLocksNothing)
{
    if (! testing_rt::trapAvailable())
        GTEST_SKIP() << "sanitizer build";

    struct Case { bool playRev, reverse; float rate; bool loop; int order; };
    const Case cases[] = {
        { false, false, 1.0f, false, 0 }, { false, false, 1.0f, true, 0 }, { false, false, 0.7f, true, 0 },
        { false, false, 0.7f, false, 0 }, { false, true, 1.3f, true, 0 }, { false, true, 1.0f, false, 0 },
        { true, false, 1.0f, true, 0 },  { true, false, 2.0f, false, 1 },
    };

    for (const auto& c : cases)
    {
        for (int block : { 64, 512 })
        {
            Engine e (audiofixtures::decoded (2, 3000, 48000.0, audiofixtures::sine (50.0, 48000.0)), 44100.0, block);
            e.engine.setReverseMode (c.reverse);
            e.engine.setPlayRevMode (c.playRev);
            e.engine.choosePlayRevOrder (c.order + 1);
            e.engine.setPitchPlaybackRate (c.rate);
            e.engine.setLoopEnabled (c.loop);
            e.engine.start();
            e.render();

            bool finite = true;
            testing_rt::RealtimeScope scope;

            // Long enough to pass every end, wrap and stop.
            for (int i = 0; i < 100; ++i)
            {
                e.render();
                e.engine.handleLoopAndEnd();
                finite = finite && audiofixtures::allFinite (e.buffer);
            }

            const auto counts = scope.counts();
            EXPECT_TRUE (finite);
            EXPECT_TRUE (counts.clean()) << c.playRev << c.reverse << c.rate << c.loop << " block " << block;
        }
    }
}
}  // namespace transport_engine_test
