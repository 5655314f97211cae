#include <gtest/gtest.h>

#include "main/MainComponentChainAccess.h"
#include "main/midi/MainComponentMidiAccess.h"
#include "support/AudioFixtures.h"
#include "support/ScopedHome.h"
#include "support/StressDeadline.h"

#include <atomic>
#include <thread>

namespace main_component_midi_stress
{

// Controllers and notes from a MIDI thread while a device thread renders blocks through the
// window and the message thread learns, clears and reloads the mappings and delivers what the
// MIDI thread posted. The MIDI thread reads only the published table and the atomic learn
// state, so the sanitizer build must stay quiet; every note-on must start exactly one voice,
// every sample must stay finite, and the maps must end one-to-one.
TEST (MainComponentMidiStress, ControllersNotesAndLearningWhileTheDeviceRenders)
{
    test_support::ScopedHome home;
    audiofixtures::ScratchFolder scratch;
    const auto file = scratch.file ("keys.wav");
    ASSERT_TRUE (audiofixtures::writeWav (file, 48000.0, 1, 24000, audiofixtures::sine (220.0, 48000.0), 16));

    MainComponent mc;
    mc.shutdownAudio();
    mc.prepareToPlay (512, 48000.0);
    MainComponentChainAccess (mc).keepChainOut();
    MainComponentMidiAccess a (mc);
    a.load (file);
    a.setKeys (true);
    ASSERT_GT (a.sampler().getLength(), 0);

    constexpr int messages = 10000;
    // The started count runs ahead of the queue: a block counts each note as it starts it and
    // frees the slots only when it has taken them all. A device thread paused mid-drain can so
    // leave a full allowance of notes (each with its note-off) still queued while the sender
    // queues another allowance: 4 x 100 + 4 events stay below the sampler's 511, and none is dropped.
    constexpr int notesInFlight = 100;

    std::atomic<bool> midiDone { false }, renderDone { false }, notFinite { false };
    std::atomic<int> blocks { 0 }, noteOnsSent { 0 };
    const stress::Deadline deadline;

    std::thread device ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);

        while (! renderDone.load())
        {
            const int n = blocks.load() % 3 == 0 ? 64 : 512;
            buffer.clear();
            mc.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, n));

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        notFinite = true;

            blocks.fetch_add (1);
        }
    });

    std::thread midi ([&]
    {
        for (int i = 0; i < messages && ! deadline.passed(); ++i)
        {
            if (i % 2 == 0)
            {
                a.midi (juce::MidiMessage::controllerEvent (1 + i % 16, (i / 2) % 24, i % 128));
                continue;
            }

            while (noteOnsSent.load() - a.sampler().getStartedNotes() > notesInFlight && ! deadline.passed())
                std::this_thread::yield();

            const int note = 36 + (i * 7) % 48;
            a.midi (juce::MidiMessage::noteOn (1, note, (juce::uint8) (1 + i % 127)));
            noteOnsSent.fetch_add (1);
            a.midi (juce::MidiMessage::noteOn (1, note - 3, (juce::uint8) 0));
        }

        midiDone = true;
    });

    for (int round = 0; ! midiDone.load() && ! deadline.passed(); ++round)
    {
        switch (round % 5)
        {
            case 0: a.learnMenu (100 + round % 6); break;
            case 1: a.learnMenu (1); break;                 // clear, learning goes on
            case 2: a.loadMappings(); break;
            case 3: a.learnMenu (100 + (round / 5) % 6); break;
            default: a.learnMenu (2); break;                // cancel
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    midi.join();

    while (a.sampler().getStartedNotes() < noteOnsSent.load() && ! deadline.passed())
        std::this_thread::yield();

    renderDone = true;
    device.join();

    // Deliver what is still posted before the window goes.
    a.learnMenu (2);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_FALSE (deadline.passed());
    EXPECT_EQ (noteOnsSent.load(), messages / 2);
    EXPECT_EQ (a.sampler().getStartedNotes(), noteOnsSent.load());
    EXPECT_EQ (a.sampler().getDroppedNotes(), 0);
    EXPECT_FALSE (notFinite.load());

    for (const auto& [cc, knob] : a.maps().ccToKnob)
        EXPECT_EQ (a.maps().knobToCc.at (knob), cc);

    EXPECT_EQ (a.maps().ccToKnob.size(), a.maps().knobToCc.size());
}
}  // namespace main_component_midi_stress
