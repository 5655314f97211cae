#include <gtest/gtest.h>

#include "main/MacroKnobIndex.h"
#include "main/automation/AutomationFile.h"
#include "platform/SaveQueue.h"
#include "support/MessagePump.h"
#include "support/StressDeadline.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace knob_automation_stress
{

// Knob automation recording and replaying on a device thread while the message thread starts
// and stops both, collects, clears, loads and saves. Every list the message thread saves must
// read back as it was, and every event in it must be one the knobs really took or one the
// loaded file held.
TEST (KnobAutomationStress, RecordsAndReplaysWhileTheListIsClearedLoadedAndSaved)
{
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("automation-stress");
    scratch.createDirectory();
    const auto loadFile = scratch.getChildFile ("load.json");
    const auto saveFile = scratch.getChildFile ("save.json");

    // Saved as the window saves them, and waited for.
    platform::SaveQueue saves;
    const auto save = [&saves] (const juce::File& file, const std::vector<AutomationEvent>& events)
    {
        automationfile::save (saves, file, events);
        return test_support::pumpUntil ([&saves] { return ! saves.isBusy(); });
    };

    // Loaded events are told apart from recorded ones by their knob number.
    std::vector<AutomationEvent> loadedEvents;
    for (int i = 0; i < 40; ++i)
        loadedEvents.push_back ({ (std::int64_t) (i * 700) % 9000, 7, (float) i });
    ASSERT_TRUE (save (loadFile, loadedEvents));
    ASSERT_EQ (automationfile::readFile (loadFile), std::optional (loadedEvents));

    std::array<std::atomic<float>, 6> sliders {};
    std::atomic<int> level { 0 };
    KnobAutomation automation;
    {
        KnobAutomation::KnobMirrors m;
        for (int k = 0; k < 6; ++k)
            m.sliders[(size_t) k] = &sliders[(size_t) k];
        m.masterProLevel = &level;
        automation.connectKnobs (m);
    }

    constexpr int totalBlocks = 10000;
    std::atomic<int> blocksDone { 0 }, messageRounds { 0 };
    const stress::Deadline deadline;

    std::thread device ([&]
    {
        for (int b = 0; b < totalBlocks && ! deadline.passed(); ++b)
        {
            // Keeps pace with the message thread, so that its work falls between the blocks.
            deadline.waitFor (messageRounds, b / 8);

            // The knobs move the way a hand would, here from the block count.
            sliders[ToneMax] = (float) ((b / 3) % 7) * 10.0f;
            sliders[MathControl] = (float) (b % 100);
            level = (b / 5) % 20;
            automation.process (b % 3 == 0 ? 64 : 512);
            blocksDone.fetch_add (1);
        }
    });

    int saved = 0, replayed = 0;
    bool savedListReadBack = true, unknownEvent = false;

    const auto checkEvents = [&] (const std::vector<AutomationEvent>& events)
    {
        for (const auto& e : events)
        {
            const bool recorded = (e.knob == ToneMax && std::fmod (e.value, 10.0f) == 0.0f && e.value <= 60.0f)
                               || (e.knob == MathControl && e.value == std::floor (e.value) && e.value < 100.0f)
                               || (e.knob == MasterPro && e.value == std::floor (e.value) && e.value <= 19.0f);
            const bool loaded = e.knob == 7;
            if (! (recorded || loaded) || e.samplePosition < 0)
                unknownEvent = true;
        }
    };

    for (int i = 0; blocksDone.load() < totalBlocks && ! deadline.passed(); ++i)
    {
        automation.collectRecorded();
        automation.takeReplayed ([&replayed] (int, float) { ++replayed; });

        switch (i % 11)
        {
            case 0: automation.startRecording ({}); break;
            case 2: automation.setPlaying (! automation.playing.load()); break;
            case 4:
                if (auto loaded = automationfile::readFile (loadFile))
                    automation.replaceEvents (std::move (*loaded));
                break;
            case 6:
            {
                automation.collectRecorded();
                checkEvents (automation.getEvents());
                const bool written = save (saveFile, automation.getEvents());
                savedListReadBack = savedListReadBack && written
                                 && automationfile::readFile (saveFile) == std::optional (automation.getEvents());
                ++saved;
                break;
            }
            case 8: automation.stopRecording(); break;
            case 9: if (i % 33 == 9) automation.clear(); break;
            default: break;
        }

        messageRounds.fetch_add (1);
        std::this_thread::yield();
    }

    device.join();
    automation.collectRecorded();
    checkEvents (automation.getEvents());

    EXPECT_FALSE (deadline.passed()) << "the device thread stalled after " << blocksDone.load() << " blocks";
    EXPECT_GT (saved, 0);
    EXPECT_GT (replayed, 0);
    EXPECT_TRUE (savedListReadBack);
    EXPECT_FALSE (unknownEvent);
    EXPECT_LE (automation.getEvents().size(), KnobAutomation::maxEvents);
    scratch.deleteRecursively();
}
}  // namespace knob_automation_stress
