#include <gtest/gtest.h>

#include "main/MacroKnobIndex.h"
#include "main/automation/KnobAutomation.h"
#include "support/RealtimeTrap.h"

#include <array>
#include <vector>

namespace knob_automation_test
{

// The automation model on its own: what the block step records from the knobs' mirrors and
// what it replays, through the two queues, with the test as both the audio and the message
// thread.

namespace
{
    struct Rig
    {
        Rig()
        {
            KnobAutomation::KnobMirrors m;
            for (int k = 0; k < KnobAutomation::numKnobs; ++k)
                m.sliders[(size_t) k] = &sliders[(size_t) k];
            m.masterProLevel = &level;
            automation.connectKnobs (m);
        }

        void set (int knob, float value)
        {
            if (knob == MasterPro)
                level = (int) value;
            else
                sliders[(size_t) knob] = value;
        }

        std::array<float, 6> current() const
        {
            std::array<float, 6> v {};
            for (int k = 0; k < 6; ++k)
                v[(size_t) k] = k == MasterPro ? (float) level.load() : sliders[(size_t) k].load();
            return v;
        }

        void startRecording() { automation.startRecording (current()); }

        void blocks (int count, int size = 512)
        {
            for (int i = 0; i < count; ++i)
                automation.process (size);
        }

        std::vector<AutomationEvent> collected()
        {
            automation.collectRecorded();
            return automation.getEvents();
        }

        /** The replayed values since the last call, as (knob, value 0..100). */
        std::vector<std::pair<int, float>> replayed()
        {
            std::vector<std::pair<int, float>> out;
            automation.takeReplayed ([&] (int knob, float v) { out.push_back ({ knob, v * 100.0f }); });
            return out;
        }

        std::array<std::atomic<float>, 6> sliders {};
        std::atomic<int> level { 0 };
        KnobAutomation automation;
    };

    using Replayed = std::vector<std::pair<int, float>>;
}

TEST (KnobAutomation, RecordsOnlyMovesLargerThanATenth)
{
    struct Case { int knob; float from, to; bool recorded; };
    const Case cases[] = {
        { ToneMax,     0.0f,  0.1f,    false },   // exactly 0.1
        { ToneMax,     0.0f,  0.2f,    true },
        { SpatialMax,  10.0f, 10.0625f, false },
        { TexturePro,  40.0f, 39.875f, true },    // downward counts too
        { MetaControl, 99.0f, 100.0f,  true },
        { MathControl, 5.0f,  5.0f,    false },
        { MasterPro,   5.0f,  6.0f,    true },    // one level step always counts
        { MasterPro,   19.0f, 18.0f,   true },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.set (c.knob, c.from);
        rig.startRecording();
        rig.blocks (3);
        EXPECT_TRUE (rig.collected().empty()) << "starting records no current value, knob " << c.knob;

        rig.set (c.knob, c.to);
        rig.blocks (1);
        const auto events = rig.collected();

        if (c.recorded)
        {
            ASSERT_EQ (events.size(), 1u) << c.knob << " " << c.from << " -> " << c.to;
            EXPECT_EQ (events[0].knob, c.knob);
            EXPECT_EQ (events[0].value, c.to);
            EXPECT_EQ (events[0].samplePosition, 4 * 512);
        }
        else
        {
            EXPECT_TRUE (events.empty()) << c.knob << " " << c.from << " -> " << c.to;
        }
    }
}

TEST (KnobAutomation, MovesCompareWithTheLastRecordedValueAndShareTheirBlock)
{
    Rig rig;
    rig.startRecording();

    // Creeping up by 0.06 a block: every second step passes 0.1 from the last recorded value.
    for (int i = 1; i <= 4; ++i)
    {
        rig.set (ToneMax, 0.0625f * (float) i);
        rig.blocks (1, 100);
    }

    rig.set (MathControl, 80.0f);
    rig.set (SpatialMax, 20.0f);
    rig.set (MasterPro, 3.0f);
    rig.blocks (1, 100);

    const std::vector<AutomationEvent> expected {
        { 200, ToneMax, 0.125f }, { 400, ToneMax, 0.25f },
        { 500, SpatialMax, 20.0f }, { 500, MasterPro, 3.0f }, { 500, MathControl, 80.0f },
    };
    EXPECT_EQ (rig.collected(), expected);

    // Stopped: nothing more; started again on a kept list: appended, positions go on.
    rig.automation.stopRecording();
    rig.set (ToneMax, 50.0f);
    rig.blocks (2, 100);
    EXPECT_EQ (rig.collected().size(), expected.size());

    rig.startRecording();
    rig.set (ToneMax, 60.0f);
    rig.blocks (1, 100);
    const auto events = rig.collected();
    ASSERT_EQ (events.size(), expected.size() + 1);
    EXPECT_EQ (events.back(), (AutomationEvent { 800, ToneMax, 60.0f }));
}

TEST (KnobAutomation, ReplaysEachEventInTheBlockThatReachesItAndLoops)
{
    Rig rig;
    rig.automation.replaceEvents ({ { 1000, SpatialMax, 20.0f }, { 0, ToneMax, 10.0f } });   // unsorted on purpose
    rig.automation.setPlaying (true);

    const Replayed first { { ToneMax, 10.0f } }, second { { SpatialMax, 20.0f } };
    const Replayed expected[] = { first, second, first, second, first };

    for (int b = 0; b < 5; ++b)
    {
        rig.blocks (1, 512);
        EXPECT_EQ (rig.replayed(), expected[b]) << "block " << b + 1;
    }

    // Off: nothing; on again: from the first event, whatever the loop had reached.
    rig.automation.setPlaying (false);
    rig.blocks (2);
    EXPECT_TRUE (rig.replayed().empty());

    rig.automation.setPlaying (true);
    rig.blocks (1);
    EXPECT_EQ (rig.replayed(), first);

    // An empty list replays nothing, and playback may stay on while it is empty.
    rig.automation.clear();
    EXPECT_FALSE (rig.automation.playing.load());
    rig.automation.setPlaying (true);
    rig.blocks (3);
    EXPECT_TRUE (rig.replayed().empty());
}

TEST (KnobAutomation, PositionsCountFromRecordingIntoAnEmptyList)
{
    constexpr int rate = 48000, block = 480;
    Rig rig;

    rig.blocks (10 * rate / block, block);   // ten seconds after the device started
    rig.startRecording();
    rig.blocks (rate / block, block);         // one second later the knob moves
    rig.set (TexturePro, 70.0f);
    rig.blocks (1, block);

    const auto events = rig.collected();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_GE (events[0].samplePosition, rate);
    EXPECT_LE (events[0].samplePosition, rate + block);

    // Replayed one second after AUTO, within a block.
    rig.automation.stopRecording();
    rig.automation.setPlaying (true);
    int blocksUntilReplay = 0;
    while (rig.replayed().empty() && blocksUntilReplay < 1000)
    {
        rig.blocks (1, block);
        ++blocksUntilReplay;
    }
    EXPECT_NEAR (blocksUntilReplay * block, rate, block);

    // After a clear the next recording starts counting again.
    rig.automation.clear();
    rig.blocks (50, block);
    rig.startRecording();
    rig.set (TexturePro, 10.0f);
    rig.blocks (1, block);
    ASSERT_EQ (rig.collected().size(), 1u);
    EXPECT_EQ (rig.collected()[0].samplePosition, block);
}

TEST (KnobAutomation, FullQueuesDropTheNewestAndCountIt)
{
    Rig rig;
    rig.startRecording();

    const int moves = KnobAutomation::queueCapacity + 100;
    for (int i = 0; i < moves; ++i)
    {
        rig.set (ToneMax, (float) (i % 2) * 50.0f + 1.0f);
        rig.blocks (1, 64);
    }

    const auto events = rig.collected();
    ASSERT_EQ ((int) events.size(), KnobAutomation::queueCapacity);
    EXPECT_EQ (events.back().samplePosition, (std::int64_t) KnobAutomation::queueCapacity * 64);
    EXPECT_EQ (rig.automation.getDroppedRecords(), 100);

    // Replays nobody collects: the queue keeps the oldest.
    rig.automation.stopRecording();
    rig.automation.replaceEvents (std::vector<AutomationEvent> (KnobAutomation::queueCapacity + 5, { 0, ToneMax, 1.0f }));
    rig.automation.setPlaying (true);
    rig.blocks (1);
    EXPECT_EQ ((int) rig.replayed().size(), KnobAutomation::queueCapacity);
    EXPECT_EQ (rig.automation.getDroppedReplays(), 5);
}

TEST (KnobAutomation, MovesQueuedForAListThatWasClearedOrReplacedAreNotCollected)
{
    for (bool replace : { false, true })
    {
        Rig rig;
        rig.startRecording();
        rig.set (ToneMax, 30.0f);
        rig.blocks (1);

        if (replace)
        {
            rig.automation.replaceEvents ({ { 7, MasterPro, 4.0f } });
            EXPECT_EQ (rig.collected(), (std::vector<AutomationEvent> { { 7, MasterPro, 4.0f } }));
            EXPECT_TRUE (rig.automation.recording.load()) << "loading keeps the switches";
        }
        else
        {
            rig.automation.clear();
            EXPECT_TRUE (rig.collected().empty());
            EXPECT_FALSE (rig.automation.recording.load());
        }
    }
}

TEST (KnobAutomation, TheBlockStepNeitherAllocatesNorLocks)
{
    if (! testing_rt::trapAvailable())
        GTEST_SKIP() << "the allocation trap is compiled out of sanitizer builds";

    Rig rig;
    rig.automation.replaceEvents ({ { 0, ToneMax, 5.0f }, { 300, MasterPro, 2.0f } });
    rig.automation.setPlaying (true);
    rig.startRecording();
    rig.blocks (1);

    testing_rt::RealtimeScope scope;
    for (int i = 0; i < 64; ++i)
    {
        rig.set (MetaControl, (float) (i + 1));
        rig.automation.process (i % 2 == 0 ? 64 : 512);
    }
    const auto counts = scope.counts();

    EXPECT_TRUE (counts.clean()) << counts.allocations << " allocations, " << counts.locks << " locks";
    EXPECT_FALSE (rig.replayed().empty());
    EXPECT_EQ (rig.collected().size(), 2u + 64u);   // the loaded two and one move a block
}
}  // namespace knob_automation_test
