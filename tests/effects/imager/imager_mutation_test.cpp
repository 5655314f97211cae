/*
 * Tests the panel's FRAZZLE and MUTATE actions by replaying its random draws with a second
 * generator seeded alike, then comparing features, status text and button colours. frazzleDraws
 * mirrors FRAZZLE's draw order, and seedWhere searches for a seed whose draws produce a wanted
 * case. Panel.useSeed makes the panel's randomSource hand out a generator with that seed. MUTATE
 * is driven by calling stepMutation directly in 1/60 s steps instead of waiting on timers. The
 * glow test swaps in its own clock through glowClockMs, so timer jitter cannot change the result.
 */
#include <gtest/gtest.h>

#include "effects/imager/MultiEffectImagerPro.h"
#include "support/MessagePump.h"

namespace imager_mutation_test
{

// FRAZZLE and MUTATE with seeded generators: which draws they take, in which order, and what
// they do with the ten features.

namespace
{
    // The enum below is used as an index into ImagerFeatures::feature, so its order must match
    // that accessor's numbering.
    constexpr int numFeatures = ImagerFeatures::numFeatures;
    enum { panX, panAmount, rateFactor, brightness, contrast, saturation, edgeDensity, complexity, depth, warmth };

    // One FRAZZLE round: delta stays 0 when the gate is closed.
    struct Round { bool applied = false; float delta = 0.0f; };

    /** The five rounds a FRAZZLE draws from `random`: gate, then amount and sign when open. */
    std::array<Round, 5> frazzleDraws (juce::Random& random)
    {
        // Each round takes one nextBool for the gate. An open round takes a nextFloat for the
        // amount and a nextBool for the sign, so a closed round costs one draw and an open one
        // three.
        std::array<Round, 5> rounds;
        for (auto& r : rounds)
        {
            if (! (r.applied = random.nextBool()))
                continue;
            // Amount lies in [0.15, 0.30): for example, nextFloat 0.5 gives 0.225.
            const float amount = random.nextFloat() * 0.15f + 0.15f;
            r.delta = random.nextBool() ? amount : -amount;
        }
        return rounds;
    }

    /** The first seed from `from` whose draws satisfy the condition. */
    juce::int64 seedWhere (const std::function<bool (const std::array<Round, 5>&)>& condition, juce::int64 from = 1)
    {
        // The search has no upper bound: it returns only once some seed satisfies the condition.
        for (auto seed = from;; ++seed)
        {
            // A fresh generator per candidate judges each seed from its first draw, as the panel's
            // generator from useSeed will be.
            juce::Random r (seed);
            if (condition (frazzleDraws (r)))
                return seed;
        }
    }

    struct Panel
    {
        Panel()
        {
            // Sizing runs the layout, and pumping flushes any asynchronous setup before the test
            // reads anything.
            panel.setSize (600, 231);
            EXPECT_TRUE (test_support::runPendingMessages());
        }

        // Every call returns a new generator with the same seed, so each no-argument applyFrazzle
        // or startMutation draws the sequence frazzleDraws replays.
        void useSeed (juce::int64 seed) { panel.randomSource = [seed] { return juce::Random (seed); }; }

        // Built with no heads-up display, unlike the panel tests.
        MultiEffectImagerPro panel { nullptr };
    };

    // Round i moves these two features; the test expects the second to move by the same delta,
    // except rateFactor, which moves by 1.5 times it.
    constexpr int pairs[5][2] = { { panX, panAmount }, { contrast, edgeDensity }, { depth, brightness },
                                  { complexity, rateFactor }, { saturation, warmth } };
}

TEST (ImagerFrazzle, EachOpenRoundMovesItsPairByOneSignedAmount)
{
    for (juce::int64 seed = 1; seed <= 40; ++seed)
    {
        SCOPED_TRACE (seed);
        Panel p;
        auto& f = p.panel.features;
        // Starting values chosen so that a delta of up to 0.30 (0.45 for rateFactor) stays inside
        // each range, and no clamping hides the delta.
        f.panX = 0.0f;
        f.panAmount = 0.5f;
        f.rateFactor = 1.0f;
        const auto before = f;

        juce::Random random (seed), replica (seed);
        p.panel.applyFrazzle (random);
        const auto rounds = frazzleDraws (replica);
        // Random's seed advances with each draw, so equal seeds mean the panel consumed exactly as
        // many draws as the replica.
        EXPECT_EQ (random.getSeed(), replica.getSeed()) << "one draw per closed round, three per open one";

        for (int i = 0; i < 5; ++i)
        {
            const int first = pairs[i][0], second = pairs[i][1];
            const float delta = rounds[(size_t) i].applied ? rounds[(size_t) i].delta : 0.0f;
            EXPECT_FLOAT_EQ (f.feature (first) - before.feature (first), delta) << "round " << i;
            // Example: an open round 3 with delta -0.2 lowers complexity by 0.2 and rateFactor by
            // 0.3.
            EXPECT_FLOAT_EQ (f.feature (second) - before.feature (second), second == rateFactor ? 1.5f * delta : delta);
            if (rounds[(size_t) i].applied)
            {
                EXPECT_GE (std::abs (delta), 0.15f);
                EXPECT_LT (std::abs (delta), 0.30f);
            }
        }
        EXPECT_EQ (p.panel.statusLabel.getText(), "FRAZZLE applied!");
        // FRAZZLE also publishes the changed features to the processor; brightness stands as the
        // sample.
        EXPECT_EQ (p.panel.getProcessor().parameters.features.acquire().brightness, f.brightness);
    }
}

TEST (ImagerFrazzle, ClosedGatesChangeNothingAndOpenOnesStayInRange)
{
    struct Case
    {
        const char* name;
        std::function<bool (const std::array<Round, 5>&)> draws;
        std::function<void (ImagerFeatures&)> start;
        std::function<void (const ImagerFeatures&, const ImagerFeatures&)> check;
    };

    // Each case picks the first seed giving the wanted round outcome, sets a start, and checks the
    // result after clamping.
    const Case cases[] = {
        { "all gates closed",
          [] (const auto& r) { return std::none_of (r.begin(), r.end(), [] (const Round& x) { return x.applied; }); },
          [] (ImagerFeatures&) {},
          [] (const ImagerFeatures& before, const ImagerFeatures& after)
          {
              for (int i = 0; i < numFeatures; ++i)
                  EXPECT_EQ (after.feature (i), before.feature (i)) << i;
          } },
        { "pan up from 0.9",
          [] (const auto& r) { return r[0].applied && r[0].delta > 0.0f; },
          [] (ImagerFeatures& f) { f.panX = 0.9f; f.panAmount = 0.9f; },
          [] (const ImagerFeatures&, const ImagerFeatures& after)
          {
              // 0.9 plus at least 0.15 passes 1.0, so both pan values clamp to 1.0.
              EXPECT_EQ (after.panX, 1.0f);
              EXPECT_EQ (after.panAmount, 1.0f);
          } },
        { "rate down from 0.6",
          [] (const auto& r) { return r[3].applied && r[3].delta < 0.0f; },
          [] (ImagerFeatures& f) { f.rateFactor = 0.6f; f.complexity = 0.1f; },
          [] (const ImagerFeatures&, const ImagerFeatures& after)
          {
              // rateFactor 0.6 minus at least 0.225 is below 0.5 and clamps there; complexity 0.1
              // minus at least 0.15 clamps to 0.
              EXPECT_EQ (after.rateFactor, 0.5f);
              EXPECT_EQ (after.complexity, 0.0f);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Panel p;
        p.useSeed (seedWhere (c.draws));
        c.start (p.panel.features);
        const auto before = p.panel.features;
        // With no argument, the panel takes its generator from randomSource, which useSeed has
        // fixed.
        p.panel.applyFrazzle();
        c.check (before, p.panel.features);
        EXPECT_EQ (p.panel.statusLabel.getText(), "FRAZZLE applied!");
    }
}

TEST (ImagerFrazzle, TheGlowEndsAfter200MsAndOutlivesNoPanel)
{
    {
        // The glow's time is read off a clock of the test's own, so however early or late the
        // framework's timer calls, the glow lasts 200 ms of it. Each look at the clock counts.
        Panel p;
        double now = 5000.0;
        int looks = 0;
        p.panel.glowClockMs = [&] { ++looks; return now; };
        // The click is delivered asynchronously, so the test pumps until the flash is on.
        p.panel.frazzleButton.triggerClick();
        ASSERT_TRUE (test_support::pumpUntil ([&] { return p.panel.frazzleFlash; }));
        ASSERT_GE (looks, 1);

        // 199 ms on: the timer looks, and looks again, and the glow stays.
        now += 199.0;
        const auto before = looks;
        // Waiting for two further reads proves the timer looked at 199 ms and did not end the
        // glow.
        ASSERT_TRUE (test_support::pumpUntil ([&] { return looks >= before + 2; }, 60000));
        EXPECT_TRUE (p.panel.frazzleFlash);

        // 200 ms on: the next look ends it.
        now += 1.0;
        ASSERT_TRUE (test_support::pumpUntil ([&] { return ! p.panel.frazzleFlash; }, 60000));
    }

    // The delayed reset finds the panel gone and does nothing. A delayed call made after it, and
    // due no earlier, runs after it: once that has run, so has the reset.
    auto panel = std::make_unique<MultiEffectImagerPro> (nullptr);
    // frazzleClicked sets the flash at once and schedules its reset; destroying the panel leaves
    // that reset pending.
    panel->frazzleClicked();
    EXPECT_TRUE (panel->frazzleFlash);
    panel.reset();
    auto after = std::make_shared<bool> (false);
    // Queued later with a delay no shorter than the reset's, this callback fires after it, so the
    // test passes only if the reset ran against the destroyed panel without harm.
    juce::Timer::callAfterDelay (MultiEffectImagerPro::glowMs + 50, [after] { *after = true; });
    EXPECT_TRUE (test_support::pumpUntil ([after] { return *after; }, 60000));
}

//==============================================================================
TEST (ImagerMutate, StartSavesDrawsTwentyAndIgnoresASecondClick)
{
    Panel p;
    p.panel.features.brightness = 0.8f;
    const auto saved = p.panel.features;

    juce::Random random (7), replica (7);
    // Draws ten rates, then ten directions, from the given generator.
    p.panel.startMutation (random);
    std::array<float, numFeatures> rates {};
    std::array<int, numFeatures> directions {};
    for (auto& r : rates) r = replica.nextFloat() * 0.09f + 0.01f;
    for (auto& d : directions) d = replica.nextBool() ? 1 : -1;

    // Equal seeds show startMutation took exactly these 20 draws.
    EXPECT_EQ (random.getSeed(), replica.getSeed());
    EXPECT_EQ (p.panel.mutationRate, rates);
    EXPECT_EQ (p.panel.mutationDirection, directions);
    for (int i = 0; i < numFeatures; ++i)
        EXPECT_EQ (p.panel.mutationSaved[(size_t) i], saved.feature (i));
    EXPECT_TRUE (p.panel.mutating);
    EXPECT_EQ (p.panel.statusLabel.getText(), "MUTATING...");
    EXPECT_EQ (p.panel.mutateButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xffff4444));
    EXPECT_EQ (p.panel.mutateButton.findColour (juce::TextButton::textColourOffId), juce::Colour (0xffffcc00));

    // While mutating, a second click is ignored: the saved snapshot keeps 0.8 though brightness is
    // now 0.1.
    p.panel.features.brightness = 0.1f;
    p.panel.mutateButton.triggerClick();
    EXPECT_TRUE (test_support::runPendingMessages());
    EXPECT_EQ (p.panel.mutationSaved[(size_t) brightness], 0.8f) << "the second click did nothing";
}

TEST (ImagerMutate, DriftsFiveClockSecondsThenReturnsToTheSavedValues)
{
    Panel p;
    int generators = 0;
    // Each generator is seeded by a counter, so the count shows how many the panel requested.
    p.panel.randomSource = [&generators] { ++generators; return juce::Random (generators); };
    p.panel.features.contrast = 0.3f;
    p.panel.startMutation();
    const auto saved = p.panel.mutationSaved;

    int ticks = 0;
    // The 1000-tick cap makes a mutation that never ends fail instead of hang.
    while (p.panel.mutating && ticks < 1000)
    {
        p.panel.stepMutation (1.0f / 60.0f);
        ++ticks;
        for (int i = 0; i < numFeatures; ++i)
        {
            EXPECT_GE (p.panel.features.feature (i), ImagerFeatures::minimum (i));
            EXPECT_LE (p.panel.features.feature (i), ImagerFeatures::maximum (i));
        }
    }
    // Five seconds of drift at 60 steps per second is 300 ticks; ±1 allows for the accumulated
    // float step.
    EXPECT_NEAR (ticks, 300, 1);
    EXPECT_EQ (generators, 1 + ticks) << "one generator to start, one per drift step";
    EXPECT_TRUE (p.panel.reverting);
    EXPECT_EQ (p.panel.statusLabel.getText(), "Reverting...");
    EXPECT_EQ (p.panel.mutateButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff886644));

    // Something else (an analysis) moves a feature meanwhile: the way back still aims at the
    // value saved when MUTATE was pressed, at 0.05 per clock second.
    p.panel.features.contrast = 0.8f;
    int back = 0;
    while (p.panel.reverting && back < 5000)
    {
        p.panel.stepMutation (1.0f / 60.0f);
        ++back;
    }
    // Contrast must travel from 0.8 back to 0.3, which is 0.5 at 0.05 per second, or 10 s: 600
    // ticks.
    EXPECT_NEAR (back, 600, 2);
    for (int i = 0; i < numFeatures; ++i)
        EXPECT_EQ (p.panel.features.feature (i), saved[(size_t) i]) << i;
    EXPECT_EQ (p.panel.statusLabel.getText(), "Mutation complete");
    EXPECT_EQ (p.panel.mutateButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xffcc3333));
    EXPECT_EQ (p.panel.mutateButton.findColour (juce::TextButton::textColourOffId), juce::Colour (0xff000000));
    // The finished revert publishes the restored values, so the processor sees 0.3, not the 0.8
    // written only to the panel.
    EXPECT_EQ (p.panel.getProcessor().parameters.features.acquire().contrast, 0.3f);
}

TEST (ImagerMutate, ResetMidMutationRestoresTheStartValues)
{
    Panel p;
    p.panel.features.depth = 0.9f;
    p.panel.startMutation();
    // 50 steps is about 0.83 s, still inside the five-second drift.
    for (int i = 0; i < 50; ++i)
        p.panel.stepMutation (1.0f / 60.0f);

    // Compared below with a default-constructed ImagerFeatures rather than with mutationSaved.
    p.panel.resetFeatures();

    const ImagerFeatures start;
    EXPECT_FALSE (p.panel.mutating);
    EXPECT_FALSE (p.panel.reverting);
    for (int i = 0; i < numFeatures; ++i)
        EXPECT_EQ (p.panel.features.feature (i), start.feature (i)) << i;
    EXPECT_EQ (p.panel.mutateButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xffcc3333));
    // With both flags cleared, a further step changes nothing.
    p.panel.stepMutation (1.0f / 60.0f);
    EXPECT_EQ (p.panel.features.depth, start.depth) << "no step after the reset";
}
}  // namespace imager_mutation_test
