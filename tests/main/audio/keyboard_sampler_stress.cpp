/*
 * Stresses one KeyboardSampler and its SpectralProcessor across three threads. A render thread
 * loops drainNotes, render and, when asked, the shifter's process. A MIDI thread queues notes on
 * the midi producer. This thread queues notes on the message producer while flipping keysOn and
 * preserveLength and publishing new copies. A shared Deadline bounds every wait. `stalled` records
 * a wait that ran out, and `outOfRange` records a block whose samples were not finite within 16.
 */
#include <gtest/gtest.h>

#include "main/audio/KeyboardSampler.h"
#include "support/AudioFixtures.h"
#include "support/StressDeadline.h"

#include <atomic>
#include <thread>

namespace keyboard_sampler_stress
{

// Notes from a MIDI thread and from this (message) thread, KEYS and its mode toggled and new
// copies swapped in, while a third thread renders blocks through the sampler and its spectral
// processor as the audio thread does. The sanitizer build watches the hand-overs; every sample
// must stay finite and within what sixteen voices of the copies can add.
TEST (KeyboardSamplerStress, NotesTogglesAndLoadsWhileVoicesRender)
{
    SpectralProcessor shifter;
    shifter.prepare (48000.0, 512);
    shifter.setMix (100.0f);
    KeyboardSampler sampler { shifter };
    sampler.prepare (48000.0);
    sampler.keysOn = true;
    // The copy is sampled at 44100 Hz while the sampler runs at 48000 Hz, so voices read it at
    // another rate from the start.
    sampler.publishCopy (KeyboardSampler::makeCopy (audiofixtures::decoded (2, 4000, 44100.0, audiofixtures::sine (220.0, 44100.0))));

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 }, midiNotes { 0 };
    std::atomic<bool> outOfRange { false };
    const stress::Deadline deadline;
    bool stalled = false;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::ScopedNoDenormals noDenormals;

        // The loop runs until `done` is set and also until at least 2000 blocks are rendered, so
        // rendering outlasts the other threads if they finish early.
        for (int block = 0; ! done.load() || block < 2000; ++block)
        {
            // Every third block is 64 samples and the others are 512, never more than the buffer
            // and the shifter were prepared for.
            const int n = block % 3 == 0 ? 64 : 512;
            buffer.clear();
            const bool reverse = block % 7 == 0;
            sampler.drainNotes (reverse);
            // The playback rate cycles through 1.0, 1.25 and 1.5.
            sampler.render (buffer, 0, n, 1.0f + 0.25f * (float) (block % 3), reverse);

            if (sampler.preserveLength.load() && shifter.enabled.load())
                shifter.process (buffer, 0, n);

            if (! audiofixtures::finiteWithin (buffer, n, 16.0f))
                outOfRange = true;

            blocks.fetch_add (1);
        }
    });

    std::thread midi ([&]
    {
        for (int i = 0; i < 10000 && ! deadline.passed(); ++i)
        {
            const int note = 36 + (i * 7) % 60;

            // When the queue refuses either call, the thread yields so the render thread can drain
            // notes.
            if (! sampler.noteOn (KeyboardSampler::Producer::midi, note, 0.8f) || ! sampler.noteOff (KeyboardSampler::Producer::midi, note - 5))
                std::this_thread::yield();

            midiNotes.fetch_add (1);
        }
    });

    // Waits for the first rendered block before the message-thread rounds begin.
    stalled |= ! deadline.waitFor (blocks, 1);

    for (int round = 0; round < 300; ++round)
    {
        sampler.noteOn (KeyboardSampler::Producer::message, 48 + round % 30, 1.0f);
        sampler.keysOn = round % 5 != 0;
        sampler.preserveLength = round % 3 == 0;

        if (round % 4 == 0)
        {
            // New copy lengths range from 200 to 5199 frames, alternating mono at 48000 Hz with
            // stereo at 22050 Hz.
            const int frames = 200 + (round * 53) % 5000;
            sampler.publishCopy (KeyboardSampler::makeCopy (
                audiofixtures::decoded (1 + round % 2, frames, round % 2 == 0 ? 48000.0 : 22050.0,
                                        audiofixtures::sine (110.0 + round, 48000.0))));
        }

        if (round % 10 == 0)
            sampler.takeMarkerEvents ([] (const KeyboardSampler::MarkerEvent&) {});

        for (int v = 0; v < KeyboardSampler::numVoices; ++v)
            juce::ignoreUnused (sampler.readVoice (v));

        sampler.noteOff (KeyboardSampler::Producer::message, 48 + round % 30);
        // By round r the render thread must have made at least r × 5 blocks.
        stalled |= ! deadline.waitFor (blocks, round * 5);
    }

    // The MIDI thread is joined before `done` is set, so rendering keeps draining notes until the
    // last MIDI note is queued.
    midi.join();
    done = true;
    audio.join();

    EXPECT_FALSE (stalled) << "the renderer stopped making progress";
    EXPECT_FALSE (outOfRange.load());
    // Every iteration counts whether or not its notes were accepted, so fewer than 10000 means the
    // deadline cut the MIDI loop short.
    EXPECT_EQ (midiNotes.load(), 10000);
}
}  // namespace keyboard_sampler_stress
