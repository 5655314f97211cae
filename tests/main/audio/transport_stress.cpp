#include <gtest/gtest.h>

#include "main/audio/TransportEngine.h"
#include "support/AudioFixtures.h"
#include "support/StressDeadline.h"

#include <atomic>
#include <thread>

namespace transport_stress
{

// Loads, mode switches and transport commands on this thread while another renders blocks, as
// the message thread and the audio thread do. The renderer must never read a copy while it is
// replaced (the sanitizer builds watch for that) and every sample it produces must be finite
// and within the files' own range.
TEST (TransportEngineStress, LoadsAndModeSwitchesWhileRendering)
{
    TransportEngine engine;
    engine.prepareToPlay (512, 44100.0);
    engine.setSource (audiofixtures::decoded (2, 3000, 48000.0, audiofixtures::sine (220.0, 48000.0)));
    engine.setLoopEnabled (true);
    engine.start();

    std::atomic<bool> controlDone { false };
    std::atomic<int> blocksRendered { 0 };
    std::atomic<bool> outOfRange { false };
    const stress::Deadline deadline;
    bool stalled = false;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::ScopedNoDenormals noDenormals;

        // Keep going until the controls are done, and at least long enough to overlap them.
        for (int block = 0; ! controlDone.load() || block < 20000; ++block)
        {
            const int n = (block % 3 == 0) ? 64 : 512;
            engine.renderBlock (juce::AudioSourceChannelInfo (&buffer, 0, n));
            engine.handleLoopAndEnd();

            if (! audiofixtures::finiteWithin (buffer, n, 0.5001f))
                outOfRange = true;

            blocksRendered.fetch_add (1);
        }
    });

    stalled |= ! deadline.waitFor (blocksRendered, 1);

    for (int round = 0; round < 200; ++round)
    {
        const int frames = 500 + (round * 37) % 4000;
        const double rate = (round % 2 == 0) ? 44100.0 : 96000.0;
        const int channels = 1 + round % 2;
        engine.setSource (audiofixtures::decoded (channels, frames, rate, audiofixtures::sine (110.0 + round, rate)));

        engine.setReverseMode (round % 3 == 0);
        engine.setPlayRevMode (round % 4 == 1);
        engine.choosePlayRevOrder (1 + round % 2);
        engine.setPitchPlaybackRate (round % 5 == 0 ? 1.0f : 0.5f + 0.1f * (float) (round % 7));
        engine.setLoopEnabled (round % 6 != 0);
        engine.setLoopRange (round % 8 == 0, 0.001, 0.01);
        engine.setLoopSelectionShown (round % 2 == 0);

        engine.togglePlayPause();
        engine.seek (0.002 * (round % 5));

        if (round % 10 == 9)
            engine.stopAndRewind();
        else if (! engine.isPlaying())
            engine.togglePlayPause();

        engine.takeEndNotice();
        engine.finishPlayRevPass();
        juce::ignoreUnused (engine.getPlaybackPosition(), engine.getDisplayPosition());

        // Spread the rounds over the whole render run.
        stalled |= ! deadline.waitFor (blocksRendered, round * 100);
    }

    controlDone = true;
    audio.join();

    EXPECT_FALSE (stalled) << "the renderer stopped making progress";
    EXPECT_FALSE (outOfRange.load());
    EXPECT_GE (blocksRendered.load(), 20000);
}

// Every action that leaves the file playing (seeks, positions, speed and direction switches,
// LOOP and the loop range, PLAY while playing) reaches the renderer without costing it a block:
// no block of a file that never falls silent may come out silent, whatever the message thread
// is doing at the moment the block starts.
TEST (TransportEngineStress, ActionsThatKeepPlayingNeverSilenceABlock)
{
    TransportEngine engine;
    engine.prepareToPlay (256, 44100.0);
    engine.setSource (audiofixtures::decoded (2, 44100, 44100.0, [] (int, int) { return 0.25f; }));
    engine.setLoopEnabled (true);
    engine.start();

    std::atomic<bool> controlDone { false };
    std::atomic<int> blocksRendered { 0 }, silentBlocks { 0 };
    const stress::Deadline deadline;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::ScopedNoDenormals noDenormals;

        for (int block = 0; ! controlDone.load() || block < 20000; ++block)
        {
            engine.hasSourceForAudio();
            engine.renderBlock (juce::AudioSourceChannelInfo (&buffer, 0, 256));
            engine.handleLoopAndEnd();

            // A wrap at the file's end may silence the rest of one block, never all of it.
            if (buffer.getMagnitude (0, 0, 256) == 0.0f)
                silentBlocks.fetch_add (1);

            blocksRendered.fetch_add (1);
        }
    });

    bool stalled = ! deadline.waitFor (blocksRendered, 1);

    for (int round = 0; round < 20000 && ! deadline.passed(); ++round)
    {
        switch (round % 8)
        {
            case 0: engine.seek (0.9 * (round % 97) / 97.0); break;
            case 1: engine.setPosition (0.9 * (round % 89) / 89.0); break;
            case 2: engine.setPitchPlaybackRate (round % 3 == 0 ? 1.0f : 0.7f); break;
            case 3: engine.setReverseMode (round % 5 == 0); break;
            case 4: engine.setLoopRange (round % 7 == 0, 0.2, 0.6); break;
            case 5: engine.setLoopSelectionShown (round % 3 == 0); break;
            case 6: engine.start(); break;
            default: juce::ignoreUnused (engine.isPlaying(), engine.getPlaybackPosition()); break;
        }

        if (round % 64 == 0)
            std::this_thread::yield();
    }

    controlDone = true;
    audio.join();

    EXPECT_FALSE (stalled);
    EXPECT_EQ (silentBlocks.load(), 0);
    EXPECT_GE (blocksRendered.load(), 20000);
}
}  // namespace transport_stress
