/*
 * Checks the fixed rule table that DictRuleEngine builds and how evaluate picks rules from it. The
 * table must hold 155 rules whose ids equal their positions, with unique names, a condition and at
 * least one target each; sampled rules must carry exact names, weights and targets. The helpers
 * filter evaluate's firings by name, so each test builds WordFeatures, evaluates, and counts which
 * members of a family fired: counted families fire every member up to a value, window families
 * fire at most one. Weights are drawn from the seeded platform generator, so crtSrand must come
 * before evaluate for the draws to replay.
 */
#include <gtest/gtest.h>

#include "effects/dictionary/DictRuleEngine.h"
#include "platform/CrtRand.h"

#include <set>

namespace rule_table_test
{

namespace
{
    using Features = DictRuleEngine::WordFeatures;

    /** The members of a family (names starting with `prefix`) that fire for `f`. */
    std::vector<juce::String> fired (const DictRuleEngine& engine, const Features& f, const juce::String& prefix = {})
    {
        // Names are kept in the order evaluate returns its firings, and the tests compare against
        // ordered lists, so that order matters.
        std::vector<juce::String> names;
        for (const auto& firing : engine.evaluate (f))
        {
            // firing.first is used directly as an index into rules, so evaluate must report
            // positions; the first test pins id to position, making these the same.
            const auto& name = engine.rules[(size_t) firing.first].name;
            if (name.startsWith (prefix))
                names.push_back (name);
        }
        return names;
    }

    // An exact match, unlike the prefix filter: "Length_2" does not match "Length_20".
    bool fires (const DictRuleEngine& engine, const Features& f, const juce::String& name)
    {
        for (const auto& n : fired (engine, f))
            if (n == name)
                return true;
        return false;
    }
}

TEST (ReaderRuleTable, HoldsTheRulesInIdOrderEachWithACondition)
{
    const DictRuleEngine engine;
    // Ids equal to positions let findRule and plain indexing agree.
    ASSERT_EQ (engine.rules.size(), 155u);

    std::set<juce::String> names;
    for (size_t k = 0; k < engine.rules.size(); ++k)
    {
        const auto& r = engine.rules[k];
        EXPECT_EQ (r.id, (int) k);
        EXPECT_TRUE (r.enabled);
        EXPECT_TRUE (r.condition != nullptr) << r.name;
        EXPECT_FALSE (r.targets.empty()) << r.name;
        names.insert (r.name);
    }
    // The set drops duplicates, so a size of 155 means every name is distinct.
    EXPECT_EQ (names.size(), 155u);
    // Id 154 is the last rule; 155, one past the end, must give nullptr rather than a neighbour.
    EXPECT_EQ (engine.findRule (154), &engine.rules.back());
    EXPECT_EQ (engine.findRule (155), nullptr);

    // Building again gives the same table, not a second copy.
    DictRuleEngine again;
    // Building on a table that is already full must replace it, not append: the size stays 155.
    again.buildRuleTable();
    EXPECT_EQ (again.rules.size(), 155u);
}

TEST (ReaderRuleTable, RulesCarryTheirNamesWeightsAndTargets)
{
    // Each target adds, multiplies or sets its parameter; multiply and absolute are checked
    // separately for every target.
    struct T { const char* parameter; float amount; bool multiply, absolute; };
    struct Case { int id; const char* name; float weight; std::vector<T> targets; };

    const Case cases[] = {
        { 0,   "Length_1",  1.0f, { { "mpDelay", 0.2f, false, true }, { "grDensity", 0.15f, false, false } } },
        { 8,   "Length_9",  1.0f, { { "grPitch", 0.18f, false, false }, { "mpDetune", 0.09f, false, false } } },
        { 19,  "Length_20", 1.5f, { { "htTime", 0.6f, false, false }, { "grSize", 0.2f, false, false }, { "globalMix", 0.1f, false, false } } },
        { 20,  "ShortWord", 1.0f, { { "mpMix", 0.15f, false, false }, { "grRate", 0.2f, false, false } } },
        { 28,  "Syllables_5", 1.75f, { { "htTime", 0.4f, false, false }, { "grDensity", 0.25f, false, false },
                                       { "mpWidth", 0.2f, false, false }, { "globalMix", 0.15f, false, false } } },
        { 32,  "StartsWithVowel", 1.2f, { { "mpWidth", 1.08f, true, false }, { "grMotion", -0.05f, false, false } } },
        { 43,  "VowelRatio_80", 1.3f, { { "formantF1", 640.0f, false, true }, { "formantF2", 1600.0f, false, true } } },
        { 57,  "CharRepeat_5", 2.5f, { { "grPitch", -0.5f, false, true }, { "htTime", 0.5f, false, false } } },
        { 58,  "AllCaps", 2.0f, { { "globalMix", 0.15f, false, false }, { "mpWidth", 0.95f, false, true }, { "intensity", 1.5f, true, false } } },
        { 73,  "Sentiment_-1.00", 1.5f, { { "reverbDark", 0.3f, false, false }, { "grPitch", -0.2f, false, false } } },
        { 77,  "Sentiment_0.00", 1.0f, { { "mpWidth", 0.1f, false, false } } },
        { 78,  "Sentiment_0.25", 1.125f, { { "mpWidth", 0.1f, false, false } } },
        { 96,  "FormantF1_900", 1.0f, { { "filterF1", 900.0f, false, true } } },
        { 114, "SoundIntensity_0.2", 1.2f, { { "globalMix", 0.06f, false, false }, { "intensity", 1.1f, true, false } } },
        { 118, "SoundIntensity_1.0", 2.0f, { { "globalMix", 0.3f, false, false }, { "intensity", 1.5f, true, false } } },
        { 119, "HashBucket_0", 1.0f, { { "globalMix", 0.3f, false, true }, { "mpDetune", -0.2f, false, false } } },
        { 134, "HashBucket_15", 1.0f, { { "globalMix", 0.65f, false, true }, { "grPitch", 0.12f, false, false } } },
        { 143, "ReadSecond_4", 1.0f, { { "mpCharacter", 1.15f, true, false }, { "grMotion", 1.15f, true, false } } },
        { 154, "ConsonantHeavyNegative", 1.6f, { { "noise", 0.3f, false, false }, { "grMotion", 0.25f, false, false },
                                                { "harshness", 0.3f, false, false } } },
    };

    const DictRuleEngine engine;
    for (const auto& c : cases)
    {
        // Indexing by id relies on the id-equals-position rule checked above.
        const auto& r = engine.rules[(size_t) c.id];
        EXPECT_EQ (r.name, c.name) << c.id;
        EXPECT_FLOAT_EQ (r.weight, c.weight) << c.name;
        ASSERT_EQ (r.targets.size(), c.targets.size()) << c.name;
        for (size_t k = 0; k < c.targets.size(); ++k)
        {
            EXPECT_EQ (r.targets[k].parameter, c.targets[k].parameter) << c.name;
            // A tolerance, since amounts such as 0.15 have no exact float form.
            EXPECT_NEAR (r.targets[k].amount, c.targets[k].amount, 1e-5f) << c.name << " " << c.targets[k].parameter;
            EXPECT_EQ (r.targets[k].multiply, c.targets[k].multiply) << c.name << " " << c.targets[k].parameter;
            EXPECT_EQ (r.targets[k].absolute, c.targets[k].absolute) << c.name << " " << c.targets[k].parameter;
        }
    }
}

TEST (ReaderRuleTable, CountedFamiliesFireTheirMembers)
{
    const DictRuleEngine engine;
    using Names = std::vector<juce::String>;

    Features f;
    // CharRepeat_ members are cumulative: a run of 4 fires those for 2, 3 and 4, and a run of 1
    // fires none.
    f.maxRepeat = 4;
    EXPECT_EQ (fired (engine, f, "CharRepeat_"), (Names { "CharRepeat_2", "CharRepeat_3", "CharRepeat_4" }));
    f.maxRepeat = 1;
    EXPECT_TRUE (fired (engine, f, "CharRepeat_").empty());

    // Length_ members stop at 20, so 21 fires none, while the four size rules cover every length
    // and exactly one fires each time.
    struct LengthCase { int length; Names members; const char* sizeRule; };
    const LengthCase lengths[] = {
        { 3,  { "Length_3" },  "ShortWord" },
        { 7,  { "Length_7" },  "MediumWord" },
        { 12, { "Length_12" }, "LongWord" },
        { 20, { "Length_20" }, "VeryLongWord" },
        { 21, {},              "VeryLongWord" },
    };
    for (const auto& c : lengths)
    {
        f.length = c.length;
        EXPECT_EQ (fired (engine, f, "Length_"), c.members) << c.length;
        EXPECT_TRUE (fires (engine, f, c.sizeRule)) << c.length;
        const auto sizes = fired (engine, f, "ShortWord").size() + fired (engine, f, "MediumWord").size()
                         + fired (engine, f, "LongWord").size() + fired (engine, f, "VeryLongWord").size();
        EXPECT_EQ (sizes, 1u) << c.length;
    }

    // Syllable counts 0 and 9 to 12 fall outside the family; 1 to 8 fire one member each.
    for (int s = 0; s <= 12; ++s)
    {
        f.syllables = s;
        const auto members = fired (engine, f, "Syllables_");
        EXPECT_EQ (members.size(), s >= 1 && s <= 8 ? 1u : 0u) << s;
    }

    // All 16 buckets, 0 to 15, fire exactly their own member.
    for (int bucket = 0; bucket < 16; ++bucket)
    {
        f.hashBucket = bucket;
        EXPECT_EQ (fired (engine, f, "HashBucket_"), Names { "HashBucket_" + juce::String (bucket) });
    }

    // Word phases 0 to 4 each fire one ReadSecond_ member.
    for (int phase = 0; phase <= 4; ++phase)
    {
        f.wordPhase = phase;
        EXPECT_EQ (fired (engine, f, "ReadSecond_"), Names { "ReadSecond_" + juce::String (phase) });
    }
}

TEST (ReaderRuleTable, WindowFamiliesFireAtMostOneMember)
{
    // Every value a word can give, and the edges of every window: a value fires one member
    // inside the windows and none outside. 7/20 lies exactly where two windows meet.
    const DictRuleEngine engine;

    // Every fraction v/n with n up to 40, plus every thousandth, covers both real word ratios and
    // the window edges; the family spans [0.05, 0.85).
    std::vector<float> ratios;
    for (int n = 1; n <= 40; ++n)
        for (int v = 0; v <= n; ++v)
            ratios.push_back ((float) v / (float) n);
    for (int k = 0; k <= 1000; ++k)
        ratios.push_back ((float) k / 1000.0f);

    for (float r : ratios)
    {
        Features f;
        f.vowelRatio = r;
        const bool inside = r >= 0.05f && r < 0.85f;
        EXPECT_EQ (fired (engine, f, "VowelRatio_").size(), inside ? 1u : 0u) << r;
    }

    Features f;
    // At 0.35 the upper window takes the value, so windows include their lower edge and exclude
    // their upper one.
    f.vowelRatio = 7.0f / 20.0f;
    EXPECT_EQ (fired (engine, f, "VowelRatio_"), std::vector<juce::String> { "VowelRatio_40" });

    // One sweep drives three features: k = -1200 gives valence -1.2, meanF1 200 and intensity 0; k
    // = 1200 gives 1.2, 1400 and 1.2, so every window edge is passed.
    for (int k = -1200; k <= 1200; ++k)
    {
        Features g;
        g.valence = (float) k / 1000.0f;
        g.meanF1 = 200.0f + (float) (k + 1200) * 0.5f;
        g.isOnomatopoeia = true;
        g.soundIntensity = (float) (k + 1200) / 2000.0f;

        const bool valenceInside = g.valence >= -1.125f && g.valence < 1.125f;
        const bool f1Inside = g.meanF1 >= 250.0f && g.meanF1 < 950.0f;
        const bool intensityInside = g.soundIntensity >= 0.1f && g.soundIntensity < 1.1f;
        // The Sentiment_ prefix also matches names continuing with J, S or A; those are subtracted
        // so only the valence windows are counted.
        ASSERT_EQ (fired (engine, g, "Sentiment_").size() - fired (engine, g, "Sentiment_J").size()
                       - fired (engine, g, "Sentiment_S").size() - fired (engine, g, "Sentiment_A").size(),
                   valenceInside ? 1u : 0u) << g.valence;
        ASSERT_EQ (fired (engine, g, "FormantF1_").size(), f1Inside ? 1u : 0u) << g.meanF1;
        ASSERT_EQ (fired (engine, g, "SoundIntensity_").size(), intensityInside ? 1u : 0u) << g.soundIntensity;

        // Same intensity without the onomatopoeia flag: no SoundIntensity_ member may fire.
        g.isOnomatopoeia = false;   // the sound windows need a sound word
        ASSERT_TRUE (fired (engine, g, "SoundIntensity_").empty());
    }
}

TEST (ReaderRuleTable, ComplementaryAndExclusiveRules)
{
    const DictRuleEngine engine;
    // The vowel pair is complementary (exactly one fires); the case pair is exclusive, with title
    // case winning when both flags are set.
    struct Case { bool startsWithVowel, titleCase, lowerCase; const char* vowelRule; bool title, lower; };
    const Case cases[] = {
        { true,  false, true,  "StartsWithVowel", false, true },
        { false, false, true,  "NoVowelStart",    false, true },
        { false, true,  false, "NoVowelStart",    true,  false },
        { true,  true,  true,  "StartsWithVowel", true,  false },   // never both case rules
        { false, false, false, "NoVowelStart",    false, false },
    };
    for (const auto& c : cases)
    {
        Features f;
        f.startsWithVowel = c.startsWithVowel;
        f.titleCase = c.titleCase;
        f.lowerCase = c.lowerCase;
        EXPECT_TRUE (fires (engine, f, c.vowelRule));
        EXPECT_EQ (fires (engine, f, "StartsWithVowel") + fires (engine, f, "NoVowelStart"), 1);
        EXPECT_EQ (fires (engine, f, "TitleCase"), c.title);
        EXPECT_EQ (fires (engine, f, "LowerCase"), c.lower);
    }

    // A sound word of the category without a name: only the category-free sound rules fire.
    Features buzz;
    // soundCategory is left at its default, so no Sound_ member should fire until a category is
    // set below.
    buzz.isOnomatopoeia = true;
    buzz.soundIntensity = 0.4f;
    buzz.length = 4;
    EXPECT_TRUE (fires (engine, buzz, "IsOnomatopoeia"));
    EXPECT_TRUE (fires (engine, buzz, "SoundIntensity_0.4"));
    EXPECT_TRUE (fires (engine, buzz, "ShortOnomatopoeia"));
    EXPECT_TRUE (fired (engine, buzz, "Sound_").empty());

    buzz.soundCategory = "Water";
    EXPECT_EQ (fired (engine, buzz, "Sound_"), std::vector<juce::String> { "Sound_Water" });
}

TEST (ReaderRuleTable, EvaluationDrawsEachWeightFromTheRuntimeGenerator)
{
    const DictRuleEngine engine;
    Features f;
    f.length = 5;
    f.syllables = 2;
    f.emotion = "joy";
    f.valence = 0.8f;
    f.arousal = 0.7f;
    f.hashBucket = 9;

    // Both evaluations run after one seed, so the second consumes later draws than the first.
    platform::crtSrand (7);
    const auto first = engine.evaluate (f);
    const auto second = engine.evaluate (f);
    ASSERT_FALSE (first.empty());
    ASSERT_EQ (first.size(), second.size());

    // Replaying the generator gives the first weights exactly: one draw per fired rule, in order.
    platform::crtSrand (7);
    bool anyDiffers = false;
    for (size_t k = 0; k < first.size(); ++k)
    {
        EXPECT_EQ (first[k].first, second[k].first);
        if (k > 0)
        {
            // Firings come in strictly rising rule order, which is the order the draws are
            // replayed in.
            EXPECT_LT (first[k - 1].first, first[k].first);
        }

        const float base = engine.rules[(size_t) first[k].first].weight;
        // Scale = rand / 32767 * 0.4 + 0.8, from 0.8 to 1.2; e.g. a draw of 16383 gives about
        // 0.99999, so a weight of 1.5 becomes about 1.49999.
        const float expected = base * ((float) platform::crtRand() / 32767.0f * 0.4f + 0.8f);
        // Exact equality holds only if evaluate computes the scale with the same float steps and
        // one draw per fired rule.
        EXPECT_EQ (first[k].second, expected);
        EXPECT_GE (first[k].second, base * 0.8f - 1e-6f);
        EXPECT_LE (first[k].second, base * 1.2f + 1e-6f);
        anyDiffers = anyDiffers || first[k].second != second[k].second;
    }
    // The second evaluation used later draws, so at least one weight should differ.
    EXPECT_TRUE (anyDiffers);

    // Rules that never fire, or are switched off, give an empty result; an untestable rule is
    // never added.
    DictRuleEngine quiet;
    // The built table is cleared so only the rules added here are evaluated.
    quiet.rules.clear();
    quiet.addRule (0, "Never", [] (const Features&) { return false; }, { { "mpMix", 1.0f } });
    quiet.addRule (1, "Always", [] (const Features&) { return true; }, { { "mpMix", 1.0f } });
    // A rule without a condition is refused by addRule, leaving two rules.
    quiet.addRule (2, "Untestable", nullptr, { { "mpMix", 1.0f } });
    ASSERT_EQ (quiet.rules.size(), 2u);
    // With the only always-true rule disabled and the other never true, nothing can fire.
    quiet.rules[1].enabled = false;
    EXPECT_TRUE (quiet.evaluate (f).empty());
}
}  // namespace rule_table_test
