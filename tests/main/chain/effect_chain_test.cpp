/*
 * Checks the effect chain against fake effects whose outputs are known by formula. Each routing
 * case is published to a fresh chain and one stretch of a block is processed. Every sample inside
 * the stretch is then compared with the expected expression, while the samples around it must come
 * back unchanged. Further tests pin down which buffer an effect is handed, how long blocks are cut
 * to the prepared size, when a published routing takes effect, and that rendering neither
 * allocates nor locks. The last two tests drive the scratch helper directly, including how it
 * treats cleared buffers.
 */
#include <gtest/gtest.h>

#include "main/chain/EffectChain.h"
#include "main/chain/FakeEffects.h"
#include "main/chain/RoutingStates.h"
#include "support/RealtimeTrap.h"

namespace effect_chain_test
{

using chain_test::FakeHost;
using chain_test::withGroups;

namespace
{
    // An 8-sample stereo block whose region [2, 6) is routed; the samples around it must survive.
    juce::AudioBuffer<float> makeBlock()
    {
        // Channel 0 holds 1 to 8 and channel 1 holds 0, -0.5 down to -3.5, so every sample differs
        // and a wrong or shifted write shows up.
        juce::AudioBuffer<float> b (2, 8);
        for (int i = 0; i < 8; ++i)
        {
            b.setSample (0, i, (float) (i + 1));
            b.setSample (1, i, -0.5f * (float) i);
        }
        return b;
    }

    RoutingState withMode (RoutingMode mode)
    {
        RoutingState s;
        s.mode = mode;
        return s;
    }

    // One table row: the routing to publish, the effect settings to put on the host by id, and the
    // expected output as a function of the dry input sample.
    struct RoutingCase
    {
        const char* name;
        RoutingState state;
        std::vector<std::pair<int, chain_test::FakeEffect>> effects;
        std::function<float (float)> expected;
    };
}

TEST (EffectChain, RoutingArithmetic)
{
    // By the expectations below, the fields act as on/off, gain, offset and a flag that silences
    // the output: gain2 turns x into 2x and plus1 turns x into x + 1.
    const chain_test::FakeEffect gain2 { true, 2.0f, 0.0f, false };
    const chain_test::FakeEffect plus1 { true, 1.0f, 1.0f, false };
    const chain_test::FakeEffect half  { true, 0.5f, 0.0f, false };
    const chain_test::FakeEffect mute  { true, 1.0f, 0.0f, true };

    // Default serial order with effect 3 moved to the top, so plus1 runs before gain2: x = 1 gives
    // (1 + 1) * 2 = 4 instead of 3.
    auto offsetFirst = withMode (RoutingMode::Serial);
    offsetFirst.moveToTop (3);

    // Parallel averages over all active effects, so a silenced effect still halves the sum: with x
    // = 3, mute and gain2 give (0 + 6) / 2 = 3. In the group-order case with x = 2, group {5}
    // halves it to 1, then {1, 3} averages 2 and 2 to 2.
    const std::vector<RoutingCase> cases = {
        { "parallel, nothing active: dry", withMode (RoutingMode::Parallel), {}, [] (float x) { return x; } },
        { "parallel, one active: replaces dry", withMode (RoutingMode::Parallel), { { 1, gain2 } }, [] (float x) { return 2 * x; } },
        { "parallel, two active: their mean", withMode (RoutingMode::Parallel), { { 1, gain2 }, { 3, plus1 } },
          [] (float x) { return (2 * x + (x + 1)) * 0.5f; } },
        { "parallel, a silencing effect counts", withMode (RoutingMode::Parallel), { { 0, mute }, { 1, gain2 } },
          [] (float x) { return 2 * x * 0.5f; } },
        { "parallel ignores order and groups", [] { auto s = withGroups ({ { 5 } }); s.mode = RoutingMode::Parallel; return s; }(),
          { { 1, gain2 }, { 3, plus1 } }, [] (float x) { return (2 * x + (x + 1)) * 0.5f; } },
        { "serial, only the finalizer", withMode (RoutingMode::Serial), { { 8, half } }, [] (float x) { return 0.5f * x; } },
        { "serial, default order", withMode (RoutingMode::Serial), { { 1, gain2 }, { 3, plus1 } }, [] (float x) { return 2 * x + 1; } },
        { "serial, edited order", offsetFirst, { { 1, gain2 }, { 3, plus1 } }, [] (float x) { return (x + 1) * 2; } },
        { "custom: parallel within, serial between", withGroups ({ { 1, 3 }, { 5 } }), { { 1, gain2 }, { 3, plus1 }, { 5, half } },
          [] (float x) { return (2 * x + (x + 1)) * 0.5f * 0.5f; } },
        { "custom: group order matters", withGroups ({ { 5 }, { 1, 3 } }), { { 1, gain2 }, { 3, plus1 }, { 5, half } },
          [] (float x) { return (2 * (0.5f * x) + (0.5f * x + 1)) * 0.5f; } },
        { "custom: one active member runs alone", withGroups ({ { 1, 3 } }), { { 3, plus1 } }, [] (float x) { return x + 1; } },
        { "custom: empty group skipped", withGroups ({ {}, { 1 }, {} }), { { 1, gain2 } }, [] (float x) { return 2 * x; } },
        { "custom: effects outside every group do not run", withGroups ({ { 1 } }), { { 1, gain2 }, { 3, plus1 } },
          [] (float x) { return 2 * x; } },
        { "unknown mode runs nothing", [] { RoutingState s; s.mode = (RoutingMode) 7; return s; }(), { { 1, gain2 } },
          [] (float x) { return x; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // A fresh host and chain for each row, so no effect setting or published routing carries
        // over between cases.
        FakeHost host;
        for (auto& [id, fx] : c.effects)
            host[id] = fx;

        EffectChain chain;
        chain.prepare (2, 16);
        chain.publishRouting (c.state);

        auto block = makeBlock();
        const auto dry = makeBlock();
        // Only samples 2 to 5 are handed to the chain; the loop below checks both that they were
        // routed and that samples 0 to 1 and 6 to 7 were left alone.
        chain.process (host, block, 2, 4);

        // The first block after publishing must already run with the published state.
        EXPECT_TRUE (chain.routingInUse() == c.state);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 8; ++i)
            {
                const float x = dry.getSample (ch, i);
                // Example: channel 0, sample 3 holds 4, so the serial default-order row wants 2 *
                // 4 + 1 = 9, while sample 6 must stay 7.
                const float want = (i >= 2 && i < 6) ? c.expected (x) : x;
                EXPECT_EQ (block.getSample (ch, i), want) << "channel " << ch << " sample " << i;
            }
    }
}

TEST (EffectChain, SingleActiveMemberOfAGroupRunsInPlace)
{
    FakeHost host;
    host[3] = { true, 1.0f, 1.0f, false };

    EffectChain chain;
    chain.prepare (2, 16);
    chain.publishRouting (withGroups ({ { 1, 3 } }));

    auto block = makeBlock();
    chain.process (host, block, 2, 4);

    // Exactly one call, on the caller's own block at the caller's offset: a lone active member of
    // a group runs straight on the block without an intermediate copy.
    ASSERT_EQ (host.numCalls, 1);
    EXPECT_EQ (host.calls[0].buffer, &block);
    EXPECT_EQ (host.calls[0].startSample, 2);
}

TEST (EffectChain, MonoBlockAndBlocksLongerThanPrepared)
{
    FakeHost host;
    host[1] = { true, 2.0f, 0.0f, false };
    host[3] = { true, 1.0f, 1.0f, false };

    EffectChain chain;
    // Prepared for 64 samples but handed 150, so the chain must cut the block into pieces of at
    // most 64.
    chain.prepare (2, 64);

    // Both modes route {1, 3} in parallel: CustomPro as one group, and Parallel because it ignores
    // groups.
    for (auto mode : { RoutingMode::Parallel, RoutingMode::CustomPro })
    {
        SCOPED_TRACE ((int) mode);
        auto state = withGroups ({ { 1, 3 } });
        state.mode = mode;
        chain.publishRouting (state);

        // 150 samples through 64-sample work buffers: the arithmetic must not depend on the pieces.
        juce::AudioBuffer<float> mono (1, 150);
        for (int i = 0; i < 150; ++i)
            mono.setSample (0, i, (float) i);

        // Reset so the call records checked below belong to this mode only.
        host.numCalls = 0;
        chain.process (host, mono, 0, 150);

        // Every sample must equal the mean of 2x and x + 1, whatever piece it fell in; for
        // example, i = 10 gives (20 + 11) / 2 = 15.5.
        for (int i = 0; i < 150; ++i)
            ASSERT_EQ (mono.getSample (0, i), (2.0f * (float) i + ((float) i + 1.0f)) * 0.5f) << i;

        // Each effect call must see one channel, at most 64 samples and a start at 0, meaning a
        // work buffer rather than the 150-sample block. At most the first 64 recorded calls are
        // checked.
        for (int k = 0; k < juce::jmin (host.numCalls, 64); ++k)
        {
            EXPECT_EQ (host.calls[(size_t) k].numChannels, 1);
            EXPECT_LE (host.calls[(size_t) k].numSamples, 64);
            EXPECT_EQ (host.calls[(size_t) k].startSample, 0);
        }
    }
}

TEST (EffectChain, RoutingChangesApplyFromTheNextBlock)
{
    FakeHost host;
    host[1] = { true, 2.0f, 0.0f, false };
    host[3] = { true, 1.0f, 1.0f, false };

    EffectChain chain;
    chain.prepare (2, 16);

    auto block = makeBlock();
    // Nothing has been published yet, so this block runs with the chain's initial routing.
    chain.process (host, block, 0, 8);
    EXPECT_EQ (block.getSample (0, 0), 3.0f);                     // serial by default: 1 * 2 + 1

    chain.publishRouting (withMode (RoutingMode::Parallel));
    block = makeBlock();
    chain.process (host, block, 0, 8);
    EXPECT_EQ (block.getSample (0, 0), 2.0f);                     // mean of 2 and 2
}

TEST (EffectChain, NoAllocationOrLockWhileRendering)
{
    // Without the trap the scope below could not observe allocations, so the test is skipped
    // rather than passed.
    if (! testing_rt::trapAvailable())
        GTEST_SKIP() << "allocation trap not in this build";

    FakeHost host;
    host[0] = { true, 0.5f, 0.0f, false };
    host[4] = { true, 2.0f, 0.0f, false };
    host[8] = { true, 1.0f, 0.25f, false };

    EffectChain chain;
    chain.prepare (2, 512);

    juce::Random random (7);
    RoutingState state;
    state.makeRandomGroups (random);

    // 1100 samples is more than the 512 prepared, so the scoped calls also cover a block that must
    // be split.
    juce::AudioBuffer<float> block (2, 1100);
    block.clear();

    for (auto mode : { RoutingMode::Serial, RoutingMode::Parallel, RoutingMode::CustomPro })
    {
        state.mode = mode;
        chain.publishRouting (state);
        chain.process (host, block, 0, 64);      // warm-up block takes the new routing

        // Only the blocks inside this scope are watched; publishing and the warm-up block above
        // fall outside it.
        testing_rt::RealtimeScope scope;
        for (int n : { 64, 512, 1100 })
            chain.process (host, block, 0, n);
        EXPECT_TRUE (scope.counts().clean()) << "mode " << (int) mode;
    }
}

//==============================================================================
TEST (EffectScratch, BufferEffectsSeeAStretchStartingAtZero)
{
    EffectScratch scratch;
    scratch.prepare (2, 512);

    // A 256-sample stretch after preparing for 512: the effect gets exactly 256, from sample 0.
    juce::AudioBuffer<float> block (2, 600);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 600; ++i)
            block.setSample (c, i, (float) (c * 1000 + i));

    int seenSamples = -1, seenChannels = -1;
    float seenFirst = -1.0f;
    // Stretch [100, 356): the effect's buffer starts at block sample 100, so its channel 1 sample
    // 0 is 1000 + 100 = 1100.
    scratch.run (block, 100, 256, [&] (juce::AudioBuffer<float>& b)
    {
        seenSamples = b.getNumSamples();
        seenChannels = b.getNumChannels();
        seenFirst = b.getSample (1, 0);
        b.applyGain (2.0f);
    });

    EXPECT_EQ (seenSamples, 256);
    EXPECT_EQ (seenChannels, 2);
    EXPECT_EQ (seenFirst, 1100.0f);
    // Sample 99 lies just before the stretch and sample 356 just after; both must keep their
    // values, while 100 and 355 come back doubled.
    EXPECT_EQ (block.getSample (0, 99), 99.0f);
    EXPECT_EQ (block.getSample (0, 100), 200.0f);
    EXPECT_EQ (block.getSample (1, 355), 2.0f * 1355.0f);
    EXPECT_EQ (block.getSample (1, 356), 1356.0f);

    // One channel in, one channel to the effect.
    juce::AudioBuffer<float> mono (1, 32);
    mono.clear();
    scratch.run (mono, 0, 32, [&] (juce::AudioBuffer<float>& b) { seenChannels = b.getNumChannels(); });
    EXPECT_EQ (seenChannels, 1);
}

TEST (EffectScratch, SilenceFlagsTravelBothWays)
{
    EffectScratch scratch;
    scratch.prepare (2, 64);

    // The scratch still holds the previous stretch; a block flagged as cleared must reach the
    // effect as zeros, not as those leftovers.
    juce::AudioBuffer<float> block (2, 64);
    for (int i = 0; i < 64; ++i)
        block.setSample (0, i, 3.0f);
    // Leaves the scratch holding the 3.0 samples of channel 0.
    scratch.run (block, 0, 64, [] (juce::AudioBuffer<float>&) {});

    // clear() marks the buffer as cleared, so the next run must pass zeros rather than the 3.0
    // values still sitting in the scratch.
    block.clear();
    float seen = -1.0f;
    scratch.run (block, 0, 64, [&] (juce::AudioBuffer<float>& b) { seen = b.getMagnitude (0, 64); });
    EXPECT_EQ (seen, 0.0f);

    // An effect that clears its buffer silences the stretch it was given, and only that.
    for (int i = 0; i < 64; ++i)
        block.setSample (0, i, 1.0f);
    // Writing 1.0 above made the block non-silent again. The effect then clears only its 32-sample
    // copy starting at 16, so samples 16 to 47 become 0 while 15 and 48 keep 1.
    scratch.run (block, 16, 32, [] (juce::AudioBuffer<float>& b) { b.clear(); });
    EXPECT_EQ (block.getMagnitude (0, 16, 32), 0.0f);
    EXPECT_EQ (block.getSample (0, 15), 1.0f);
    EXPECT_EQ (block.getSample (0, 48), 1.0f);
}
}  // namespace effect_chain_test
