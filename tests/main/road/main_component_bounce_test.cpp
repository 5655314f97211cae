#include <gtest/gtest.h>

#include "main/MainComponentChainAccess.h"
#include "main/road/MainComponentRoadAccess.h"
#include "platform/Folders.h"
#include "support/AudioFixtures.h"
#include "support/LoadWait.h"
#include "support/MessagePump.h"
#include "support/StandInReader.h"

#include <memory>
#include <vector>

namespace main_component_bounce_test
{

// The recording panel's bounce into the main window: the window never waits for the bounce's
// load, and the panel's box says how that load ended. A newer choice that takes the window
// first is no failure and deletes nothing; a window that closes meanwhile leaves no box. A
// choice counts from the moment it is made: a file chosen while the bounce is still being
// written is what stays loaded.

namespace
{
    struct Alert
    {
        juce::String title;
        juce::File loaded;   // the main window's file when the box came
    };

    struct BounceWindow
    {
        BounceWindow()
        {
            mc = std::make_unique<MainComponent>();
            mc->shutdownAudio();
            mc->prepareToPlay (512, 44100.0);
            MainComponentChainAccess (*mc).keepChainOut();

            auto& panel = access().recordingWindow();
            panel.showAlert = [this] (juce::MessageBoxIconType, const juce::String& title, const juce::String&)
            {
                alerts.push_back ({ title, access().loadedFile() });
            };

            // A short take, as the capture leaves it.
            std::vector<float> left (4410, 0.25f), right (4410, -0.25f);
            panel.capture.beginTake();
            panel.pushSamples (left.data(), right.data(), (int) left.size());
            panel.capture.endTake();
            panel.sampleRate = 44100;
            panel.hasTake = true;

            // Bounce files open as stand-ins held at the gate until it opens: the read of a
            // slow disk. Every other file opens as in the app.
            access().audioLoader().setOpener ([g = gate] (const juce::File& file, const platform::StopCheck& stop)
            {
                if (! file.getFileName().startsWith ("TavroFx_Bounce_"))
                    return audiofile::open (audiofixtures::formats(), file, stop);

                audiofile::OpenedFile opened;
                opened.file = file;
                opened.reader = std::make_unique<standin::Reader> (4410, 0.25f, 0, g);
                return opened;
            });
        }

        ~BounceWindow()
        {
            gate->open();
            mc.reset();
            for (const auto& f : bounces())
                f.deleteFile();
        }

        MainComponentRoadAccess access() { return MainComponentRoadAccess (*mc); }
        RecordingWindow& panel() { return access().recordingWindow(); }

        /** Bounces the take and runs the loop until its file is written and handed over. */
        juce::File bounce()
        {
            const auto before = bounces();
            panel().bounceToWaveDisplay();
            EXPECT_TRUE (test_support::pumpUntil ([&] { return ! panel().isExporting(); }));
            EXPECT_TRUE (test_support::runPendingMessages());

            for (const auto& f : bounces())
                if (! before.contains (f))
                    return f;
            return {};
        }

        static juce::Array<juce::File> bounces()
        {
            return platform::scratchFolder().findChildFiles (juce::File::findFiles, false, "TavroFx_Bounce_*");
        }

        std::unique_ptr<MainComponent> mc;
        std::shared_ptr<standin::Gate> gate = std::make_shared<standin::Gate>();
        std::vector<Alert> alerts;
        audiofixtures::ScratchFolder scratch;
    };
}

TEST (MainComponentBounce, TheWindowAnswersWhileTheBounceLoadsAndCanCloseWithoutABox)
{
    BounceWindow w;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto file = w.bounce();
    ASSERT_TRUE (file.existsAsFile());

    // Written and handed over, the load held: no box yet, and no loop of the panel's own
    // held the window (a wait for the load would run until its time ran out).
    EXPECT_TRUE (w.gate->waitForReader (10000));
    EXPECT_TRUE (w.mc->isAudioLoading());
    EXPECT_TRUE (w.alerts.empty());
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);

    // A quit now closes the window at once; the held read answers nobody.
    const auto closing = juce::Time::getMillisecondCounterHiRes();
    w.mc.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - closing, 2000.0);
    w.gate->open();
    test_support::pumpFor (100);
    EXPECT_TRUE (w.alerts.empty());
}

TEST (MainComponentBounce, ALoadChosenDuringTheBouncesLoadIsNoFailureAndKeepsTheFile)
{
    BounceWindow w;
    const auto bounced = w.bounce();
    ASSERT_TRUE (w.gate->waitForReader (10000));

    const auto chosen = w.scratch.file ("chosen.wav");
    ASSERT_TRUE (audiofixtures::writeWav (chosen, 44100.0, 2, 4410, [] (int, int) { return 0.5f; }));
    w.access().chooseWithoutWaiting (chosen);
    w.gate->open();
    ASSERT_TRUE (test_support::waitForAudioLoad (*w.mc));
    test_support::pumpFor (100);

    EXPECT_EQ (w.access().loadedFile(), chosen);
    EXPECT_TRUE (w.alerts.empty()) << w.alerts.front().title;
    EXPECT_TRUE (bounced.existsAsFile());
}

TEST (MainComponentBounce, ASecondBounceDuringTheFirstsLoadShowsOnlyItsOwnBox)
{
    BounceWindow w;
    const auto first = w.bounce();
    ASSERT_TRUE (w.gate->waitForReader (10000));

    // A second later the take is bounced again, under a name of its own.
    test_support::pumpUntil ([&] { return juce::Time::getCurrentTime().formatted ("%Y%m%d_%H%M%S")
                                          != first.getFileNameWithoutExtension().fromFirstOccurrenceOf ("Bounce_", false, false); },
                             3000);
    const auto second = w.bounce();
    ASSERT_NE (second, juce::File());
    ASSERT_NE (second, first);
    w.gate->open();
    ASSERT_TRUE (test_support::waitForAudioLoad (*w.mc));
    test_support::pumpFor (100);

    ASSERT_EQ (w.alerts.size(), 1u);
    EXPECT_EQ (w.alerts[0].title, "Bounce Complete");
    EXPECT_EQ (w.alerts[0].loaded, second) << "the box follows the load it reports";
    EXPECT_TRUE (second.existsAsFile());

    // A refused bounce is the one failure: its box, and its file goes.
    w.access().audioLoader().setOpener ([] (const juce::File& file, const platform::StopCheck&)
    {
        audiofile::OpenedFile opened;
        opened.file = file;
        opened.failure = audiofile::LoadFailure::noReader;
        return opened;
    });
    test_support::pumpUntil ([&] { return juce::Time::getCurrentTime().formatted ("%Y%m%d_%H%M%S")
                                          != second.getFileNameWithoutExtension().fromFirstOccurrenceOf ("Bounce_", false, false); },
                             3000);
    const auto refused = w.bounce();
    ASSERT_TRUE (test_support::waitForAudioLoad (*w.mc));
    test_support::runPendingMessages();
    ASSERT_EQ (w.alerts.size(), 2u);
    EXPECT_EQ (w.alerts[1].title, "Bounce Failed");
    // The panel removes its files on a thread of their own, which a stalled disk may hold.
    EXPECT_TRUE (test_support::pumpUntil ([&] { return ! refused.existsAsFile(); }));
}

TEST (MainComponentBounce, AFileChosenWhileTheBounceIsWrittenIsWhatStaysLoaded)
{
    BounceWindow w;
    auto disk = std::make_shared<standin::Gate>();
    w.panel().openExportStream = [disk] (const juce::File& file) -> std::unique_ptr<juce::OutputStream>
    {
        return std::make_unique<standin::StalledFileStream> (file, disk);
    };

    // "Bounce to WaveDisplay", its write held by the disk; then LOAD WAV, which loads.
    w.panel().bounceToWaveDisplay();
    ASSERT_TRUE (disk->waitForReader (10000));
    const auto chosen = w.scratch.file ("chosen.wav");
    ASSERT_TRUE (audiofixtures::writeWav (chosen, 44100.0, 2, 4410, [] (int, int) { return 0.5f; }));
    w.access().chooseWithoutWaiting (chosen);
    ASSERT_TRUE (test_support::waitForAudioLoad (*w.mc));
    ASSERT_EQ (w.access().loadedFile(), chosen);

    // The write ends after the choice: the bounce does not load, and its box says why.
    disk->open();
    ASSERT_TRUE (test_support::pumpUntil ([&] { return ! w.panel().isExporting(); }));
    ASSERT_TRUE (test_support::runPendingMessages());
    EXPECT_FALSE (w.mc->isAudioLoading());
    EXPECT_EQ (w.access().loadedFile(), chosen);
    ASSERT_EQ (w.alerts.size(), 1u);
    EXPECT_EQ (w.alerts[0].title, "Bounce Not Loaded");
    const auto passedOver = w.bounces();
    ASSERT_EQ (passedOver.size(), 1);

    // A bounce chosen after that file loads as any bounce does, and the passed-over file goes
    // once it is in use.
    w.panel().openExportStream = nullptr;
    const auto later = w.bounce();
    ASSERT_NE (later, juce::File());
    w.gate->open();
    ASSERT_TRUE (test_support::waitForAudioLoad (*w.mc));
    test_support::runPendingMessages();
    EXPECT_EQ (w.access().loadedFile(), later);
    ASSERT_EQ (w.alerts.size(), 2u);
    EXPECT_EQ (w.alerts[1].title, "Bounce Complete");
    EXPECT_TRUE (test_support::pumpUntil ([&] { return ! passedOver[0].exists(); }));
}
}  // namespace main_component_bounce_test
