/*
 * Tests ReaderWordApplication, which turns a word's rule firings into parameter moves. sumTargets
 * adds each firing's targets into per-engine sums, scaled by mood and firing weight. apply then
 * sets mix values from hash bytes, sentiment and a pattern index, and arms ReaderParamEnvelope
 * instances that rise, hold and fall. apply also updates the verb drive and the phase. Helpers
 * build an engine with one always-firing rule and a word with chosen hash values, and the last
 * test runs the same path through DictionaryReader ticks, shove and tokenize.
 */
#include <gtest/gtest.h>

#include "effects/dictionary/DictionaryReader.h"
#include "effects/dictionary/WordApplication.h"
#include "platform/CrtRand.h"

#include <cmath>

namespace word_application_test
{

namespace
{
    using Features = DictRuleEngine::WordFeatures;
    using Move = ReaderParamEnvelope::Move;
    // One step of 1/30 s, the interval between applications at 30 ticks a second; envelope timing
    // is checked in these steps.
    constexpr float tick = 1.0f / 30.0f;

    /** A rule table of one always-firing rule with the given targets. */
    DictRuleEngine oneRule (std::vector<DictRuleEngine::Target> targets)
    {
        DictRuleEngine engine;
        // The default rules are removed so that Probe sits at index 0, which firings refer to.
        engine.rules.clear();
        DictRuleEngine::Rule rule;
        rule.name = "Probe";
        rule.condition = [] (const Features&) { return true; };
        rule.targets = std::move (targets);
        engine.rules.push_back (rule);
        return engine;
    }

    /** A word with no shape the CONDITIONAL mapping reacts to, and chosen hash values. */
    ReaderWord plainWord (std::uint32_t hash = 0, int nibble = 4, std::array<float, 4> bytes = {})
    {
        ReaderWord w;
        w.text = w.normalized = w.root = "xq";
        w.length = 2;
        w.syllables = 1;
        w.partOfSpeech = "NOUN";
        w.hash = hash;
        w.hashNibble = nibble;   // offset table entry 0.50: no offset
        w.hashBytes = bytes;
        return w;
    }
}

// Three steps of 1/30 s reach the 0.1 s attack peak, a zero hold goes straight to release, and the
// 0.1 s release returns to base by the sixth step. A hold of 0.02 s ends inside the first step, so
// that step is already in release. replace ignores the base, scale moves its factor from 1 toward
// the amount as the attack ramps, and results are held to 0..1.
TEST (ReaderWordApplication, EnvelopesRiseHoldFallAndStop)
{
    struct Case
    {
        const char* name;
        float amount, hold, release, attack;
        Move move;
        float base;
        std::vector<float> expected;   // after each step of 1/30 s
    };

    const float t = tick;
    const Case cases[] = {
        { "additive, attack 0.1", 0.3f, 0.0f, 0.1f, 0.1f, Move::add, 0.2f,
          { 0.2f + 0.3f * (t / 0.1f), 0.2f + 0.3f * (2 * t / 0.1f), 0.5f, 0.2f + 0.3f * (1 - (4 * t - 0.1f) / 0.1f),
            0.2f + 0.3f * (1 - (5 * t - 0.1f) / 0.1f), 0.2f } },
        { "hold shorter than a tick starts in the release", 0.5f, 0.02f, 0.1f, 0.0f, Move::add, 0.0f,
          { 0.5f * (1 - (t - 0.02f) / 0.1f) } },
        { "absolute ignores the base", 0.4f, 1.0f, 1.0f, 0.0f, Move::replace, 0.9f, { 0.4f, 0.4f } },
        { "multiplying, attack 0.5", 1.17f, 2.0f, 3.0f, 0.5f, Move::scale, 0.5f,
          { ((t / 0.5f * 1.17f - 1) * (t / 0.5f) + 1) * 0.5f } },
        { "limited to the range", 0.9f, 1.0f, 1.0f, 0.0f, Move::add, 0.5f, { 1.0f } },
        { "below the range", -0.9f, 1.0f, 1.0f, 0.0f, Move::add, 0.5f, { 0.0f } },
    };

    for (const auto& c : cases)
    {
        ReaderParamEnvelope e;
        // An envelope that was never armed returns the base unchanged.
        EXPECT_EQ (e.step (t, c.base), c.base) << c.name << ": at rest";
        e.arm (c.amount, c.hold, c.release, c.attack, c.move);
        for (size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_NEAR (e.step (t, c.base), c.expected[k], 1e-5f) << c.name << " step " << k + 1;
    }

    ReaderParamEnvelope done;
    // A release of 0.01 s is shorter than one tick, so the first step ends the envelope and
    // returns the base.
    done.arm (0.5f, 0.0f, 0.01f, 0.0f);
    EXPECT_EQ (done.step (t, 0.25f), 0.25f);
    EXPECT_FALSE (done.active);
}

// Each name adds to its own sums with fixed factors. mpDelay adds 5 × v to detune, grMotion adds 3
// × v to pitch, and globalMix splits 0.4, 0.3 and 0.5 across the three mixes. Only intensity with
// the multiply flag goes into intensityProduct; other intensity targets and unknown names add
// nothing. With scale 0.6, v = 0.6 × 1.1 × 2.0 = 1.32.
TEST (ReaderWordApplication, TargetsSumByNameScaledByMoodAndWeight)
{
    struct Case { const char* parameter; bool multiply; float mp, gr, ht, detune, pitch, time, product; };
    const Case cases[] = {
        { "mpMix",       false, 1, 0, 0, 0, 0, 0, 1 },
        { "grMix",       false, 0, 1, 0, 0, 0, 0, 1 },
        { "htMix",       false, 0, 0, 1, 0, 0, 0, 1 },
        { "mpDetune",    false, 0, 0, 0, 1, 0, 0, 1 },
        { "grPitch",     false, 0, 0, 0, 0, 1, 0, 1 },
        { "htTime",      true,  0, 0, 0, 0, 0, 1, 1 },   // flags do not matter on these names
        { "mpWidth",     false, 0.5f, 0, 0, 0, 0, 0, 1 },
        { "mpDelay",     false, 0, 0, 0, 5, 0, 0, 1 },
        { "mpCharacter", true,  0.3f, 0, 0, 0, 0, 0, 1 },
        { "grSize",      false, 0, 0.4f, 0, 0, 0, 0, 1 },
        { "grDensity",   false, 0, 0.3f, 0, 0, 0, 0, 1 },
        { "grMotion",    false, 0, 0, 0, 0, 3, 0, 1 },
        { "htSmooth",    false, 0, 0, 0, 0, 0, 0.5f, 1 },
        { "htCharacter", false, 0, 0, 0.3f, 0, 0, 0, 1 },
        { "globalMix",   false, 0.4f, 0.3f, 0.5f, 0, 0, 0, 1 },
        { "intensity",   true,  0, 0, 0, 0, 0, 0, 1 },   // a factor of v
        { "intensity",   false, 0, 0, 0, 0, 0, 0, 1 },
        { "reverbWet",   false, 0, 0, 0, 0, 0, 0, 1 },
        { "noise",       false, 0, 0, 0, 0, 0, 0, 1 },
        { "grRate",      false, 0, 0, 0, 0, 0, 0, 1 },
        { "formantF1",   false, 0, 0, 0, 0, 0, 0, 1 },
    };

    for (float scale : { 0.6f, 1.0f, 1.8f })
        for (const auto& c : cases)
        {
            const auto engine = oneRule ({ { c.parameter, 2.0f, c.multiply, false } });
            // Each firing is a rule index and a weight; index 7 has no rule and must be skipped
            // without adding anything.
            const std::vector<DictRuleEngine::Firing> fired { { 0, 1.1f }, { 7, 5.0f } };   // 7: no such rule
            const auto s = ReaderWordApplication::sumTargets (engine, fired, scale);
            const float v = scale * 1.1f * 2.0f;
            EXPECT_FLOAT_EQ (s.mp, c.mp * v) << c.parameter << " " << scale;
            EXPECT_FLOAT_EQ (s.gr, c.gr * v) << c.parameter;
            EXPECT_FLOAT_EQ (s.ht, c.ht * v) << c.parameter;
            EXPECT_FLOAT_EQ (s.detune, c.detune * v) << c.parameter;
            EXPECT_FLOAT_EQ (s.pitch, c.pitch * v) << c.parameter;
            EXPECT_FLOAT_EQ (s.time, c.time * v) << c.parameter;
            const bool factor = juce::String (c.parameter) == "intensity" && c.multiply;
            EXPECT_FLOAT_EQ (s.intensityProduct, factor ? v : 1.0f) << c.parameter;
        }
}

TEST (ReaderWordApplication, PlainMappingTakesHashBytesSentimentAndPattern)
{
    struct Case
    {
        const char* name;
        float valence, arousal;
        int index, lorenz;
        float mpMix, grMix, htMix;
    };

    // Hash bytes 0.4, 0.5, 0.6; no rule fires.
    const Case cases[] = {
        { "neutral, negative pattern index", 0.0f, 0.5f, 0, -1, 0.45f, 0.3f, 0.58f },
        { "positive", 0.5f, 0.5f, 0, -1, 0.5f, 0.3f, 0.58f },
        { "aroused", 0.0f, 0.7f, 0, -1, 0.45f, 0.33f, 0.53f },
        { "pattern 0", 0.0f, 0.5f, 6, 0, 0.6f, 0.3f, 0.58f },
        { "pattern 1", 0.0f, 0.5f, 0, 1, 0.45f, 0.4f, 0.58f },
        { "pattern 2", 0.0f, 0.5f, 3, -1, 0.45f, 0.3f, 0.78f },
        { "pattern 3", 0.0f, 0.5f, 10, -7, 0.55f, 0.3f, 0.68f },
        { "pattern 4", 0.0f, 0.5f, 4, 0, 0.53f, 0.38f, 0.58f },
        { "pattern 5", 0.0f, 0.5f, 2, 3, 0.45f, 0.35f, 0.73f },
    };

    const auto engine = oneRule ({});
    for (const auto& c : cases)
    {
        ReaderWordApplication app;
        Features f;
        f.valence = c.valence;
        f.arousal = c.arousal;
        ReaderEngineParams t;
        t.mpDetune = 3.0f;
        t.grPitch = -2.0f;
        t.htTime = 2.0f;
        float drive = 0.4f;
        int phase = 2;
        ReaderApplicationContext ctx;
        ctx.currentIndex = c.index;
        ctx.lorenzPattern = c.lorenz;

        app.apply (plainWord (0, 4, { 0.4f, 0.5f, 0.6f, 0.0f }), f, engine, {}, ctx, t, drive, phase);
        EXPECT_NEAR (t.mpMix, c.mpMix, 1e-5f) << c.name;
        EXPECT_NEAR (t.grMix, c.grMix, 1e-5f) << c.name;
        EXPECT_NEAR (t.htMix, c.htMix, 1e-5f) << c.name;

        // Nothing else moves, and no envelope was armed by a word that fired nothing.
        EXPECT_EQ (t.mpDetune, 3.0f) << c.name;
        EXPECT_EQ (t.grPitch, -2.0f) << c.name;
        EXPECT_EQ (t.htTime, 2.0f) << c.name;
        EXPECT_EQ (drive, 0.4f) << c.name;
        EXPECT_EQ (phase, 2) << c.name;
        EXPECT_FALSE (app.mpMixEnvelope.active || app.grMixEnvelope.active || app.htMixEnvelope.active
                      || app.mpDetuneEnvelope.active || app.grPitchEnvelope.active || app.htTimeEnvelope.active) << c.name;
    }

    // Large sums leave the mix values unlimited here; the 0.6 cap on grMix is not applied again
    // after pattern 4.
    const auto loud = oneRule ({ { "globalMix", 3.0f } });
    ReaderWordApplication app;
    ReaderEngineParams t;
    float drive = 0.0f;
    int phase = 0;
    ReaderApplicationContext ctx;
    ctx.currentIndex = 4;
    app.apply (plainWord (0, 4, { 1.0f, 1.0f, 1.0f, 1.0f }), {}, loud, { { 0, 1.0f } }, ctx, t, drive, phase);
    EXPECT_GT (t.mpMix, 1.0f);
    EXPECT_FLOAT_EQ (t.grMix, 0.68f);
    // A firing rule with non-zero mix sums arms all three mix envelopes.
    EXPECT_TRUE (app.mpMixEnvelope.active && app.grMixEnvelope.active && app.htMixEnvelope.active);
}

// Only the multiplying intensity target counts, so the product is 2.0 and the mp sum becomes 0.1 ×
// 2 = 0.2. Detune keeps its 1.0, and its envelope gets a twentieth of it with no attack.
TEST (ReaderWordApplication, IntensityFactorsScaleTheMixSumsOnly)
{
    const auto engine = oneRule ({ { "mpMix", 0.1f }, { "mpDetune", 1.0f }, { "intensity", 2.0f, true, false },
                                   { "intensity", 1.5f, false, false } });
    ReaderWordApplication app;
    ReaderEngineParams t;
    float drive = 0.0f;
    int phase = 0;
    app.apply (plainWord(), {}, engine, { { 0, 1.0f } }, {}, t, drive, phase);
    EXPECT_FLOAT_EQ (app.lastSums.intensityProduct, 2.0f);
    EXPECT_FLOAT_EQ (app.lastSums.mp, 0.2f);
    EXPECT_FLOAT_EQ (app.lastSums.detune, 1.0f);
    EXPECT_FLOAT_EQ (app.mpMixEnvelope.amount, 0.2f);
    EXPECT_FLOAT_EQ (app.mpDetuneEnvelope.amount, 0.05f);   // detune / 20
    EXPECT_EQ (app.mpDetuneEnvelope.attack, 0.0f);
}

TEST (ReaderWordApplication, MoodScalesRulesAndTheVerbDrive)
{
    struct Case { int mood; float scale, drivePerTick; };
    const Case cases[] = { { 0, 0.6f, 0.06f }, { 1, 1.0f, 0.1f }, { 2, 1.8f, 0.18f }, { 7, 1.8f, 0.18f } };

    const auto engine = oneRule ({ { "mpMix", 1.0f } });
    for (const auto& c : cases)
    {
        ReaderWordApplication app;
        ReaderEngineParams t;
        float drive = 0.0f;
        int phase = 0;
        auto verb = plainWord();
        verb.partOfSpeech = "VERB";
        ReaderApplicationContext ctx;
        ctx.mood = c.mood;
        ctx.conditional = true;

        for (int k = 1; k <= 3; ++k)
        {
            app.apply (verb, {}, engine, { { 0, 1.0f } }, ctx, t, drive, phase);
            EXPECT_NEAR (drive, std::min (1.0f, c.drivePerTick * (float) k), 1e-6f) << c.mood;
        }
        EXPECT_FLOAT_EQ (app.lastSums.mp, c.scale) << c.mood;

        // A word that is not a verb lets the drive fall by 0.03 a tick.
        app.apply (plainWord(), {}, engine, {}, ctx, t, drive, phase);
        EXPECT_NEAR (drive, c.drivePerTick * 3.0f - 0.03f, 1e-6f) << c.mood;
    }
}

// Phase is the whole seconds of wordElapsed, 2 for 2.5 s, and phase 2 moves detune and pitch. The
// wild loop checks that every target stays in its range across 200 applications. A vowel ending or
// a z lowers the detune and pitch envelopes' minimum to −1, until restEnvelopes puts them back at
// 0.
TEST (ReaderWordApplication, ConditionalMappingMovesStepsAndLimits)
{
    const auto engine = oneRule ({});

    // The pattern index wraps in 32 bits: 0xffffffff + 1 is 0, pattern 0 (detune moves), where
    // a wider sum would give 4 (granular and micro-pitch mixes only).
    ReaderWordApplication app;
    ReaderEngineParams t;
    float drive = 0.0f;
    int phase = 0;
    ReaderApplicationContext ctx;
    ctx.conditional = true;
    ctx.currentIndex = 1;
    ctx.wordElapsed = 2.5f;
    // A hash of 0xffffffff plus currentIndex 1 wraps to 0 in 32-bit arithmetic, which selects
    // pattern 0.
    app.apply (plainWord (0xffffffffu, 4, { 1.0f, 0.0f, 0.0f, 0.0f }), {}, engine, {}, ctx, t, drive, phase);
    EXPECT_EQ (phase, 2);                                    // whole seconds of the word
    EXPECT_TRUE (app.mpDetuneEnvelope.active);               // phase 2 moves detune and pitch
    EXPECT_NEAR (t.mpDetune, 20.0f * (0.3f + 0.2f * (tick / 0.5f)) + 4.0f, 1e-4f);
    EXPECT_NEAR (t.mpMix, 0.35f + 0.2f + 0.25f, 1e-5f);     // shimmer h0 0.2, pattern v 0.25

    // Every value ends inside its range whatever the word does.
    ReaderWord wild = plainWord (7u, 15, { 1.0f, 1.0f, 1.0f, 1.0f });
    wild.length = 16;
    wild.syllables = 5;
    wild.endsWithVowel = wild.hasZ = true;
    wild.suffixClass = (int) ReaderSuffixClass::verb;
    ReaderEngineParams w;
    w.htTime = 3.9f;
    for (int k = 0; k < 200; ++k)
    {
        // Large globalMix and grMotion targets at weight 1.2 push every sum as far as possible;
        // the ASSERT stops at the first tick that leaves a range.
        app.apply (wild, {}, oneRule ({ { "globalMix", 9.0f }, { "grMotion", 9.0f } }), { { 0, 1.2f } }, ctx, w, drive, phase);
        ASSERT_TRUE (w.mpMix >= 0.0f && w.mpMix <= 1.0f && w.htMix >= 0.0f && w.htMix <= 1.0f);
        ASSERT_TRUE (w.grMix >= 0.0f && w.grMix <= 0.5f);
        ASSERT_TRUE (w.mpDetune >= -20.0f && w.mpDetune <= 20.0f && w.grPitch >= -24.0f && w.grPitch <= 24.0f);
        ASSERT_TRUE (w.htTime >= 0.5f && w.htTime <= 4.0f);
    }
    EXPECT_EQ (app.mpDetuneEnvelope.minValue, -1.0f);   // a vowel ending widened the range...
    EXPECT_EQ (app.grPitchEnvelope.minValue, -1.0f);    // ...and so did a z
    app.restEnvelopes();
    EXPECT_EQ (app.mpDetuneEnvelope.minValue, 0.0f);     // until the next text
    EXPECT_FALSE (app.mpDetuneEnvelope.active);
}

// Each timerCallback applies the current word once, adding one to wordCountTotal and stepping the
// armed envelopes by one tick. shove applies and steps in the same way, and tokenizing a new text
// puts every envelope at rest.
TEST (ReaderWordApplication, ReaderAppliesEveryTickAndShoveStepsEnvelopesToo)
{
    DictionaryReader r (nullptr);
    r.tokenize ("Hello there friend");
    EXPECT_EQ (r.rulesFired, 0);

    // Set without a notification, since only its state is read while words are applied.
    r.conditionalButton.setToggleState (true, juce::dontSendNotification);
    r.readButton.setToggleState (true, juce::sendNotificationSync);
    r.timerCallback();
    EXPECT_GT (r.rulesFired, 0);
    EXPECT_EQ (r.wordCountTotal, 1);                         // first application of a fresh reading
    EXPECT_TRUE (r.wordApplication.mpDetuneEnvelope.active);  // "Hello": a title and a vowel ending
    EXPECT_FLOAT_EQ (r.wordApplication.mpDetuneEnvelope.elapsed, tick);
    r.timerCallback();
    EXPECT_EQ (r.wordCountTotal, 2);                         // the same word again, every tick

    r.shove();
    EXPECT_EQ (r.wordCountTotal, 3);
    EXPECT_TRUE (r.wordApplication.mpMixEnvelope.active);    // phase 0 arms the mixes...
    EXPECT_FLOAT_EQ (r.wordApplication.mpMixEnvelope.elapsed, tick);   // ...and SHOVE steps them

    // A new text puts every envelope at rest.
    r.tokenize ("again");
    EXPECT_FALSE (r.wordApplication.mpMixEnvelope.active);
    EXPECT_EQ (r.wordApplication.mpDetuneEnvelope.minValue, 0.0f);
}
}  // namespace word_application_test
