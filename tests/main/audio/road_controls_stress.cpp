#include <gtest/gtest.h>

#include "controls/ParamSlider.h"
#include "main/audio/AudioEngineRig.h"
#include "main/device/DeviceThread.h"
#include "main/device/RoadDeviceCallback.h"
#include "platform/LoadedCode.h"
#include "support/AudioFixtures.h"
#include "support/RealtimeTrap.h"
#include "support/StressDeadline.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace road_controls_stress
{

// A user opens a panel while a file plays and turns its controls one by one: the first block
// that runs an effect just switched on, or a stage of it one of its knobs just reached, must
// touch no memory that nobody made resident. The rack starts as the window does (every effect
// at its start values, most of them silent) in fresh memory, and the road runs at a small
// period on its own thread under the measuring mode; every control of every panel goes to
// its top, its bottom and back, first with the effects as they start, then with all of them
// on, and every page fault inside a block is laid at the control that was moving.

namespace
{
    /** One control a user can move: its panel and name for the report, and the values it
        takes in turn (the last is where it started). */
    struct MovableControl
    {
        juce::String name;
        int steps = 0;
        std::function<void (int step)> move;
    };

    juce::String controlNameOf (const juce::Component& c, int index)
    {
        for (const auto& text : { c.getTitle(), c.getName(), c.getComponentID() })
            if (text.isNotEmpty())
                return text;
        return "#" + juce::String (index);
    }

    void gatherMovableControls (juce::Component& c, const juce::String& panel, std::vector<MovableControl>& out)
    {
        const auto name = panel + " / " + controlNameOf (c, (int) out.size());

        if (auto* s = dynamic_cast<juce::Slider*> (&c))
        {
            const double start = s->getValue();
            out.push_back ({ name, 3, [s, start] (int step)
            {
                const double to[] = { s->getMaximum(), s->getMinimum(), start };
                s->setValue (to[step], juce::sendNotificationSync);
            } });
        }
        else if (auto* b = dynamic_cast<juce::Button*> (&c); b != nullptr && b->getClickingTogglesState())
        {
            // Buttons that act (open a file, a menu, a window) are left alone; a toggle's click
            // runs its handler as the mouse's does.
            const bool start = b->getToggleState();
            out.push_back ({ name, 2, [b, start] (int step)
            {
                b->setToggleState (step == 0 ? ! start : start, juce::sendNotification);
            } });
        }
        else if (auto* box = dynamic_cast<juce::ComboBox*> (&c); box != nullptr && box->getNumItems() > 1)
        {
            const int start = box->getSelectedItemIndex();
            const int items = box->getNumItems();
            out.push_back ({ name, items + 1, [box, start, items] (int step)
            {
                box->setSelectedItemIndex (step < items ? step : start, juce::sendNotificationSync);
            } });
        }

        for (auto* child : c.getChildren())
            gatherMovableControls (*child, panel, out);
    }

    struct FaultWhileMoving
    {
        juce::String control;
        int step;
        long faults;
    };
}

class RoadControlsStress : public ::testing::TestWithParam<int> {};

TEST_P (RoadControlsStress, NoPageFaultInABlockWhileEveryPanelsControlsMoveFromTheirStart)
{
    const int blockSize = GetParam();
    constexpr double rate = 48000.0;

    // The window maps the program's code once its device is open, so that an effect switched
    // on for the first time maps nothing in its first block: the rig does as the window does.
    platform::mapLoadedCode();

    // Fresh memory, as the window's members are: a block is the first to touch whatever the
    // constructors and the preparation left untouched.
    auto rig = std::make_unique<AudioEngineRig>();
    auto& engine = rig->engine;
    rig->recordingWindow.showAlert = [] (juce::MessageBoxIconType, const juce::String&, const juce::String&) {};

    AudioEngineSource source (engine);
    RoadDeviceCallback device (source);
    device.prepare (rate, blockSize, 0, 2);
    rig->play (audiofixtures::decoded (2, 96000, rate, audiofixtures::sine (220.0, rate))->samples, rate);
    engine.probe.start();

    const std::pair<const char*, juce::Component*> panels[] = {
        { "distortion", &rig->distortion }, { "stereo utility", &rig->stereo }, { "delay", &rig->delay },
        { "atomizer", &rig->atomizer }, { "imager", &rig->imager }, { "timepro", &rig->timePro },
        { "reader", &rig->reader }, { "eq", &rig->eq }, { "finalizer", &rig->finalizer },
    };

    std::vector<MovableControl> controls;
    for (const auto& [name, panel] : panels)
        gatherMovableControls (*panel, name, controls);
    ASSERT_GT (controls.size(), 100u);

    // Blocks after each move: some 60 ms of sound at these periods, long enough for a
    // parameter's smoothing to reach where the control went.
    const int blocksPerMove = (int) (0.06 * rate) / blockSize;
    const int warmUpBlocks = (int) (0.5 * rate) / blockSize;

    std::atomic<bool> done { false };
    const stress::Deadline deadline (std::chrono::seconds (250));
    bool stalled = false;

    stress::DeviceThread audio (device, blockSize, [&] (int) { return ! done.load(); });
    auto& blocksRendered = audio.blocksRendered;

    stalled |= ! deadline.waitFor (blocksRendered, warmUpBlocks);
    const auto warmUp = engine.probe.readAll();

    std::vector<FaultWhileMoving> faults;
    long blocksMeasured = 0;

    const auto sweep = [&] (const char* pass)
    {
        for (const auto& control : controls)
        {
            for (int step = 0; step < control.steps && ! stalled; ++step)
            {
                control.move (step);
                stalled |= ! deadline.waitFor (blocksRendered, blocksRendered.load() + blocksPerMove);

                long count = 0;
                for (const auto& r : engine.probe.readAll())
                {
                    count += r.minorFaults + r.majorFaults;
                    ++blocksMeasured;
                }

                if (count > 0)
                    faults.push_back ({ juce::String (pass) + ": " + control.name, step, count });
            }
        }
    };

    sweep ("as they start");
    rig->everyEffectOn();
    sweep ("every effect on");

    done = true;
    audio.join();

    EXPECT_FALSE (stalled) << "the audio thread stopped making progress";
    EXPECT_FALSE (audio.notFinite.load());
    EXPECT_GE (warmUp.size(), (size_t) warmUpBlocks);
    EXPECT_EQ (engine.probe.totals().dropped, 0);
    EXPECT_GT (blocksMeasured, (long) controls.size() * blocksPerMove);

    if (! testing_rt::trapAvailable())
        GTEST_SKIP() << "fault counts belong to the sanitizer here";

    long total = 0;
    juce::String where;
    for (const auto& f : faults)
    {
        total += f.faults;
        where << f.control << " (move " << f.step << "): " << f.faults << "\n";
    }

    EXPECT_EQ (total, 0) << "page faults inside blocks, by the control that was moving:\n" << where;
}

INSTANTIATE_TEST_SUITE_P (Periods, RoadControlsStress, ::testing::Values (64, 128),
                          [] (const auto& info) { return std::to_string (info.param) + "Frames"; });
}  // namespace road_controls_stress
