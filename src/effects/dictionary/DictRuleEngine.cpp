/*
 * Builds and evaluates a fixed table of 155 word rules. Each rule pairs a test on `WordFeatures`
 * with a weight and a list of parameter targets. `buildRuleTable` clears the table and calls five
 * family builders in a fixed order; they share one running id counter, so a rule's id is its
 * position in the table. Families of numbered members come from loops through `appendMember`, and
 * the one-off rules come through the public `addRule`. Both paths end in the private `addRule`,
 * which keeps out rules without a condition. `evaluate` walks the table in order and scales each
 * fired rule's weight by a random factor.
 */
#include "effects/dictionary/DictRuleEngine.h"

#include "platform/CrtRand.h"

#include <cmath>
#include <cstdio>

namespace
{
    using F = DictRuleEngine::WordFeatures;

    // Formats with exactly `decimals` digits after the point, so member names stay fixed-width:
    // -0.75 with 2 gives "-0.75" and 0.2 with 1 gives "0.2".
    juce::String withDecimals (float v, int decimals)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.*f", decimals, (double) v);
        return text;
    }

    /** Half-open windows [centre - half, centre + half) around each centre. Each window ends
        where the next one begins, computed once, so no value can fall into two of them: the
        sums in single precision do not always meet (0.3 + 0.05 lies above 0.4 - 0.05). */
    std::vector<std::pair<float, float>> touchingWindows (const std::vector<float>& centres, float half)
    {
        // One window per centre, in the same order as `centres`, so callers can index windows and
        // centres together.
        std::vector<std::pair<float, float>> windows;
        for (size_t k = 0; k < centres.size(); ++k)
        {
            const float low = centres[k] - half;
            // Only the last window is symmetric; every other window's top is taken from the next
            // centre's bottom. For centres 0.1, 0.2, 0.3 with half 0.05 this gives [0.05, 0.15),
            // [0.15, 0.25), [0.25, 0.35).
            const float high = k + 1 < centres.size() ? centres[k + 1] - half : centres[k] + half;
            windows.emplace_back (low, high);
        }
        return windows;
    }
}

//==============================================================================
void DictRuleEngine::addRule (Rule rule)
{
    // A rule that cannot be tested would throw at the first evaluation; it never joins.
    if (rule.condition != nullptr)
        rules.push_back (std::move (rule));
}

// Converts each `TargetSpec` into a `Target` with the same name, amount and flags, and marks the
// rule enabled. It then goes through the private overload, so a null condition is dropped here as
// well.
void DictRuleEngine::addRule (int id, const juce::String& name, Condition condition,
                              std::initializer_list<TargetSpec> targets, float weight)
{
    Rule rule;
    rule.id = id;
    rule.name = name;
    rule.weight = weight;
    rule.enabled = true;
    rule.condition = std::move (condition);
    for (const auto& t : targets)
        rule.targets.push_back ({ t.parameter, t.amount, t.multiply, t.absolute });
    addRule (std::move (rule));
}

// Linear search in table order. The returned pointer points into `rules`, so it is invalidated
// when the vector reallocates or `buildRuleTable` clears it.
const DictRuleEngine::Rule* DictRuleEngine::findRule (int id) const noexcept
{
    for (const auto& r : rules)
        if (r.id == id)
            return &r;
    return nullptr;
}

// Every condition is called with the same features, and no rule sees another's result. Firings
// come back in table order as (id, scaled weight) pairs.
std::vector<DictRuleEngine::Firing> DictRuleEngine::evaluate (const WordFeatures& features) const
{
    std::vector<Firing> fired;
    for (const auto& rule : rules)
    {
        // A disabled rule is skipped before its condition runs, so it costs no random draw.
        if (! rule.enabled || ! rule.condition (features))
            continue;

        // One draw is taken per fired rule, so the number of draws in a call equals the number of
        // firings.
        const int r = platform::crtRand();
        // Maps r in [0, crtRandMax] to a factor in [0.8, 1.2]: a draw at half of crtRandMax gives
        // about 1.0, so a rule weighted 1.5 fires at about 1.5.
        fired.emplace_back (rule.id, rule.weight * ((float) r / (float) platform::crtRandMax * 0.4f + 0.8f));
    }
    return fired;
}

//==============================================================================
void DictRuleEngine::appendMember (int& id, const juce::String& name, float weight, Condition condition,
                                   std::vector<Target> targets)
{
    // Takes the current id and then advances the caller's counter, so consecutive family members
    // get consecutive ids.
    Rule rule;
    rule.id = id++;
    rule.name = name;
    rule.weight = weight;
    rule.condition = std::move (condition);
    rule.targets = std::move (targets);
    addRule (std::move (rule));
}

void DictRuleEngine::buildRuleTable()
{
    // Rebuilding throws away any rule added since the last build, including disabled ones.
    rules.clear();
    // Reserving the final size keeps the vector from reallocating while the table is built.
    rules.reserve (155);

    // The call order fixes the ids: shape rules take ids 0 to 57, case and affix 58 to 72, meaning
    // 73 to 100, sound and context 101 to 134, and position 135 to 154. Reordering these calls
    // renumbers every later rule.
    int id = 0;
    addShapeRules (id);
    addCaseAndAffixRules (id);
    addMeaningRules (id);
    addSoundAndContextRules (id);
    addPositionRules (id);
    // Checks, in debug builds only, that the counter and the table agree. A rule dropped for a
    // null condition would still have consumed an id.
    jassert (id == 155 && rules.size() == 155);
}

// The tables below list each rule's targets as name, amount, then M for a factor and A for an
// absolute value; a family's members are made in a loop over their number.
namespace { constexpr bool M = true, A = true, no = false; }

// Families here overlap on purpose: a three-letter word fires both Length_3 and ShortWord.
void DictRuleEngine::addShapeRules (int& id)
{
    // Twenty exact-length members, from 1 to 20. A word longer than 20 fires none of them, though
    // it still fires VeryLongWord.
    for (int N = 1; N <= 20; ++N)
    {
        const auto n = (float) N;
        std::vector<Target> t;
        // The amounts rise with the length in the two upper bands: Length_8 pushes grPitch by 0.16
        // and mpDetune by 0.08.
        if (N <= 3)       t = { { "mpDelay", 0.2f, no, A }, { "grDensity", 0.15f } };
        else if (N <= 6)  t = { { "mpWidth", 0.1f }, { "htTime", 0.05f } };
        else if (N <= 10) t = { { "grPitch", 0.02f * n }, { "mpDetune", 0.01f * n } };
        else              t = { { "htTime", 0.03f * n }, { "grSize", 0.2f }, { "globalMix", 0.1f } };
        // Lengths 11 to 20 carry weight 1.5 and shorter lengths carry 1.0.
        appendMember (id, "Length_" + juce::String (N), N <= 10 ? 1.0f : 1.5f,
                      [N] (const F& f) { return f.length == N; }, std::move (t));
    }

    addRule (id++, "ShortWord", [] (const F& f) { return f.length <= 3; }, { { "mpMix", 0.15f }, { "grRate", 0.2f } });
    addRule (id++, "MediumWord", [] (const F& f) { return f.length >= 4 && f.length <= 7; },
             { { "htMix", 0.1f }, { "mpWidth", 0.12f } });
    addRule (id++, "LongWord", [] (const F& f) { return f.length >= 8 && f.length <= 12; },
             { { "grMix", 0.08f }, { "htTime", 0.15f } });
    addRule (id++, "VeryLongWord", [] (const F& f) { return f.length >= 13; },
             { { "globalMix", 0.2f }, { "htTime", 0.25f }, { "grSize", 0.3f } });

    // Exact syllable counts from 1 to 8. Each member keeps its lower-band targets and adds more as
    // N grows: mpWidth from 3 syllables on, and a fixed globalMix push from 5 on.
    for (int N = 1; N <= 8; ++N)
    {
        const auto n = (float) N;
        std::vector<Target> t { { "htTime", 0.08f * n }, { "grDensity", 0.05f * n } };
        if (N >= 3) t.push_back ({ "mpWidth", 0.04f * n });
        if (N >= 5) t.push_back ({ "globalMix", 0.15f });
        // The weight grows with the count: Syllables_4 weighs 1.6 and Syllables_8 weighs 2.2.
        appendMember (id, "Syllables_" + juce::String (N), 1.0f + 0.15f * n,
                      [N] (const F& f) { return f.syllables == N; }, std::move (t));
    }

    // `M` in the third slot makes the amount a factor, so mpWidth is scaled by 1.08 rather than
    // raised.
    addRule (id++, "StartsWithVowel", [] (const F& f) { return f.startsWithVowel; },
             { { "mpWidth", 1.08f, M }, { "grMotion", -0.05f } }, 1.2f);
    addRule (id++, "EndsWithVowel", [] (const F& f) { return f.endsWithVowel; },
             { { "mpDetune", -0.3f, no, A }, { "globalMix", 1.1f, M } }, 1.1f);
    addRule (id++, "StartsAndEndsVowel", [] (const F& f) { return f.startsWithVowel && f.endsWithVowel; },
             { { "mpMix", 0.2f }, { "htMix", 0.15f } }, 1.5f);
    // NoVowelStart is exactly the complement of StartsWithVowel, so every word fires one of the
    // two.
    addRule (id++, "NoVowelStart", [] (const F& f) { return ! f.startsWithVowel; },
             { { "htCharacter", 1.15f, M }, { "grDensity", 0.08f } });

    std::vector<float> centres;
    // The centres come from integer tenths divided by 100, which gives 0.1 to 0.8.
    for (int N = 10; N <= 80; N += 10)
        centres.push_back ((float) N / 100.0f);
    const auto windows = touchingWindows (centres, 0.05f);
    for (size_t k = 0; k < centres.size(); ++k)
    {
        const float x = centres[k], lo = windows[k].first, hi = windows[k].second;
        // The weight is 1.3 only for centres above 0.4: the 0.4 centre equals the 0.4f literal, so
        // VowelRatio_40 keeps 1.0 and VowelRatio_50 to VowelRatio_80 get 1.3. The name comes from
        // the integer k, so it never shows a rounded float.
        appendMember (id, "VowelRatio_" + juce::String ((int) (k + 1) * 10), x > 0.4f ? 1.3f : 1.0f,
                      [lo, hi] (const F& f) { return lo <= f.vowelRatio && f.vowelRatio < hi; },
                      { { "formantF1", 800.0f * x, no, A }, { "formantF2", 2000.0f * x, no, A } });
    }

    addRule (id++, "HasHyphen", [] (const F& f) { return f.hasHyphen; }, { { "grFreeze", 1.0f, no, A }, { "mpMix", 0.1f } }, 1.3f);
    addRule (id++, "HasApostrophe", [] (const F& f) { return f.hasApostrophe; },
             { { "mpCharacter", 0.1f }, { "grPitch", 0.05f } }, 1.2f);
    addRule (id++, "HasDigit", [] (const F& f) { return f.hasDigit; }, { { "globalGain", -0.5f, no, A }, { "grRate", 0.3f } }, 1.4f);
    addRule (id++, "HasDouble", [] (const F& f) { return f.hasDoubleLetter; },
             { { "mpDelay", 0.15f }, { "grDensity", 0.4f, no, A } }, 1.1f);
    addRule (id++, "HasX", [] (const F& f) { return f.hasX; }, { { "grMotion", 0.9f, no, A }, { "mpWidth", 0.2f } }, 1.5f);
    addRule (id++, "HasQ", [] (const F& f) { return f.hasQ; }, { { "mpDelay", 0.35f, no, A }, { "htTime", 0.2f } }, 1.6f);
    addRule (id++, "HasZ", [] (const F& f) { return f.hasZ; }, { { "grPitch", 0.2f }, { "noise", 0.3f } }, 1.5f);
    addRule (id++, "HasY", [] (const F& f) { return f.hasY; }, { { "mpDetune", 0.15f }, { "formantF2", 200.0f } }, 1.2f);
    addRule (id++, "HasW", [] (const F& f) { return f.hasW; }, { { "formantF1", -100.0f }, { "htSmooth", 0.1f } }, 1.2f);
    addRule (id++, "HasV", [] (const F& f) { return f.hasV; }, { { "noise", 0.15f }, { "grMotion", 0.1f } }, 1.1f);

    // The test is "at least N", so the members nest: a word with maxRepeat 4 fires CharRepeat_2,
    // _3 and _4.
    for (int N = 2; N <= 5; ++N)
    {
        const auto n = (float) N;
        // The weight is 1 + 0.3N, which gives 1.6 for two repeats up to 2.5 for five. The grPitch
        // target is absolute and falls by 0.1 per repeat.
        appendMember (id, "CharRepeat_" + juce::String (N), 1.0f + 0.3f * n, [N] (const F& f) { return f.maxRepeat >= N; },
                      { { "grPitch", -0.1f * n, no, A }, { "htTime", 0.1f * n } });
    }
}

// The suffix and part-of-speech rules compare exact strings, so any other spelling or case fires
// none of them.
void DictRuleEngine::addCaseAndAffixRules (int& id)
{
    // AllCaps sets mpWidth to an absolute 0.95 and multiplies intensity by 1.5, with weight 2.0.
    addRule (id++, "AllCaps", [] (const F& f) { return f.allCaps; },
             { { "globalMix", 0.15f }, { "mpWidth", 0.95f, no, A }, { "intensity", 1.5f, M } }, 2.0f);
    addRule (id++, "TitleCase", [] (const F& f) { return f.titleCase; }, { { "mpDetune", 0.25f }, { "globalGain", 0.1f } }, 1.3f);
    // LowerCase excludes title case, so a word flagged both lower and title fires only TitleCase.
    addRule (id++, "LowerCase", [] (const F& f) { return f.lowerCase && ! f.titleCase; },
             { { "grMotion", -0.08f }, { "htSmooth", 0.05f } });
    addRule (id++, "HasPrefix", [] (const F& f) { return f.hasPrefix; }, { { "mpWidth", 0.1f }, { "complexity", 0.2f } }, 1.2f);
    addRule (id++, "NegationPrefix", [] (const F& f) { return f.negationPrefix; },
             { { "htTapeMode", 1.0f, no, A }, { "grPitch", -0.1f }, { "globalMix", -0.08f } }, 1.5f);
    addRule (id++, "IntensifierPrefix", [] (const F& f) { return f.intensifierPrefix; },
             { { "grDensity", 0.8f, no, A }, { "mpWidth", 0.15f }, { "intensity", 1.4f, M } }, 1.6f);
    addRule (id++, "HasSuffix", [] (const F& f) { return f.hasSuffix; }, { { "grSize", 0.08f }, { "htTime", 0.05f } }, 1.1f);
    addRule (id++, "NounSuffix", [] (const F& f) { return f.suffixKind == "noun"; },
             { { "grSize", 0.1f }, { "mpWidth", 0.08f } }, 1.2f);
    addRule (id++, "VerbSuffix", [] (const F& f) { return f.suffixKind == "verb"; },
             { { "grDensity", 0.12f }, { "mpDelay", 0.1f } }, 1.3f);
    addRule (id++, "AdjSuffix", [] (const F& f) { return f.suffixKind == "adj"; },
             { { "mpDetune", 0.35f, no, A }, { "grPitch", 0.2f, no, A } }, 1.2f);
    addRule (id++, "AdvSuffix", [] (const F& f) { return f.suffixKind == "adv"; },
             { { "grMotion", 1.2f, M }, { "mpCharacter", 0.1f } }, 1.2f);
    addRule (id++, "POS_Noun", [] (const F& f) { return f.partOfSpeech == "NOUN"; }, { { "grSize", 0.06f }, { "mpWidth", 0.08f } });
    addRule (id++, "POS_Verb", [] (const F& f) { return f.partOfSpeech == "VERB"; },
             { { "grDensity", 0.12f }, { "mpDelay", 0.15f }, { "verbPulse", 0.2f } }, 1.3f);
    addRule (id++, "POS_Adj", [] (const F& f) { return f.partOfSpeech == "ADJ"; },
             { { "mpDetune", 0.3f, no, A }, { "grPitch", 0.22f, no, A } }, 1.2f);
    addRule (id++, "POS_Adv", [] (const F& f) { return f.partOfSpeech == "ADV"; },
             { { "grMotion", 1.18f, M }, { "mpCharacter", 0.09f } }, 1.1f);
}

// Valence, intensity, arousal, emotion, formant, noise and plosive families, 28 rules in all.
void DictRuleEngine::addMeaningRules (int& id)
{
    std::vector<float> centres;
    // Nine centres from -1.0 to 1.0 in steps of 0.25. With half-width 0.125 the windows tile
    // [-1.125, 1.125) with no gaps.
    for (int k = 0; k <= 8; ++k)
        centres.push_back (-1.0f + 0.25f * (float) k);
    const auto windows = touchingWindows (centres, 0.125f);
    for (size_t k = 0; k < centres.size(); ++k)
    {
        const float v = centres[k], lo = windows[k].first, hi = windows[k].second;
        std::vector<Target> t;
        // The bands follow the centre, not the word's own valence: centres -1 and -0.75 darken,
        // -0.5 and -0.25 lengthen htTime, 0 and 0.25 widen, and 0.5 to 1 brighten.
        if (v < -0.5f)      t = { { "reverbDark", 0.3f }, { "grPitch", -0.2f } };
        else if (v < 0.0f)  t = { { "htTime", 0.15f } };
        else if (v < 0.5f)  t = { { "mpWidth", 0.1f } };
        else                t = { { "reverbBright", 0.25f }, { "grPitch", 0.15f } };
        // The weight grows with distance from neutral: -0.75 gives 1.375 and 0 gives 1.0. Names
        // carry two decimals, such as Sentiment_-0.75.
        appendMember (id, "Sentiment_" + withDecimals (v, 2), 1.0f + 0.5f * std::abs (v),
                      [lo, hi] (const F& f) { return lo <= f.valence && f.valence < hi; }, std::move (t));
    }

    // Intensity below 0.3, from 0.3 up to 0.7, and from 0.7 up split every value into exactly one
    // of the three rules.
    addRule (id++, "LowIntensity", [] (const F& f) { return f.intensity < 0.3f; }, { { "globalMix", -0.1f }, { "htSmooth", 0.15f } });
    addRule (id++, "MedIntensity", [] (const F& f) { return f.intensity >= 0.3f && f.intensity < 0.7f; },
             { { "mpMix", 0.1f }, { "grMix", 0.08f } }, 1.1f);
    addRule (id++, "HighIntensity", [] (const F& f) { return f.intensity >= 0.7f; },
             { { "globalMix", 0.2f }, { "intensity", 1.3f, M } }, 1.5f);
    // Arousal in [0.4, 0.6) fires neither arousal rule.
    addRule (id++, "LowArousal", [] (const F& f) { return f.arousal < 0.4f; }, { { "htTime", 0.2f }, { "grDensity", -0.1f } });
    addRule (id++, "HighArousal", [] (const F& f) { return f.arousal >= 0.6f; },
             { { "grDensity", 0.2f }, { "mpMix", 0.15f }, { "tempo", 1.2f, M } }, 1.4f);
    addRule (id++, "Sentiment_Joy", [] (const F& f) { return f.emotion == "joy"; },
             { { "reverbBright", 0.3f }, { "mpWidth", 0.2f }, { "grPitch", 0.1f } }, 1.5f);
    addRule (id++, "Sentiment_Sadness", [] (const F& f) { return f.emotion == "sadness"; },
             { { "reverbDark", 0.35f }, { "htTime", 0.25f }, { "grPitch", -0.15f } }, 1.5f);
    addRule (id++, "Sentiment_Anger", [] (const F& f) { return f.emotion == "anger"; },
             { { "distortion", 0.3f }, { "grDensity", 0.3f }, { "intensity", 1.5f, M } }, 1.6f);

    // Seven F1 members from 300 to 900 Hz. Their windows [F1-50, F1+50) are built from integers,
    // so they touch exactly without `touchingWindows`.
    for (int F1 = 300; F1 <= 900; F1 += 100)
    {
        // With the default meanF1 of 500, FormantF1_500 fires. Below 250 or from 950 up, no member
        // fires.
        const auto lo = (float) (F1 - 50), hi = (float) (F1 + 50);
        // The single target sets filterF1 to the centre frequency as an absolute value.
        appendMember (id, "FormantF1_" + juce::String (F1), 1.0f, [lo, hi] (const F& f) { return lo <= f.meanF1 && f.meanF1 < hi; },
                      { { "filterF1", (float) F1, no, A } });
    }

    addRule (id++, "LowNoise", [] (const F& f) { return f.noisiness < 0.3f; },
             { { "filterResonance", 0.8f, no, A }, { "clarity", 0.2f } });
    addRule (id++, "HighNoise", [] (const F& f) { return f.noisiness >= 0.6f; }, { { "noise", 0.3f }, { "grMotion", 0.2f } }, 1.3f);
    // The two plosive rules nest: three or more plosives fire both HasPlosives and ManyPlosives.
    addRule (id++, "HasPlosives", [] (const F& f) { return f.plosiveCount >= 1.0f; },
             { { "transient", 0.2f }, { "attack", -0.1f } }, 1.2f);
    addRule (id++, "ManyPlosives", [] (const F& f) { return f.plosiveCount >= 3.0f; }, { { "gate", 0.3f }, { "grRate", 0.25f } }, 1.5f);
}

// Context, onomatopoeia, sound-category, sound-intensity and hash-bucket rules, 34 in all.
void DictRuleEngine::addSoundAndContextRules (int& id)
{
    addRule (id++, "HighCoherence", [] (const F& f) { return f.coherence >= 0.6f; }, { { "blend", 0.2f }, { "htSmooth", 0.1f } });
    addRule (id++, "LowCoherence", [] (const F& f) { return f.coherence < 0.3f; },
             { { "grMotion", 0.15f }, { "surprise", 0.2f } }, 1.2f);
    addRule (id++, "TopicShift", [] (const F& f) { return f.topicShift >= 0.5f; },
             { { "globalMix", 0.15f }, { "htTime", 0.1f }, { "newSection", 1.0f, no, A } }, 1.4f);
    addRule (id++, "Repetition", [] (const F& f) { return f.repetition >= 0.3f; },
             { { "grFreeze", 0.5f, no, A }, { "htTime", -0.1f } }, 1.3f);
    addRule (id++, "HighLexDensity", [] (const F& f) { return f.lexicalDensity >= 0.7f; },
             { { "complexity", 0.2f }, { "mpWidth", 0.1f } }, 1.1f);
    addRule (id++, "IsOnomatopoeia", [] (const F& f) { return f.isOnomatopoeia; },
             { { "globalMix", 0.25f }, { "intensity", 1.4f, M } }, 2.0f);
    // Sound categories are matched as exact strings with a capital first letter, and carry the
    // table's heaviest weights, from 1.5 to 3.0.
    addRule (id++, "Sound_Impact", [] (const F& f) { return f.soundCategory == "Impact"; },
             { { "distortion", 0.4f }, { "gate", 0.5f }, { "attack", -0.3f } }, 2.5f);
    addRule (id++, "Sound_Explosion", [] (const F& f) { return f.soundCategory == "Explosion"; },
             { { "distortion", 0.6f }, { "reverbSize", 0.8f, no, A }, { "lowBoost", 0.4f } }, 3.0f);
    addRule (id++, "Sound_Water", [] (const F& f) { return f.soundCategory == "Water"; },
             { { "reverbWet", 0.5f }, { "filterLP", 2000.0f, no, A }, { "modRate", 0.3f } }, 2.0f);
    addRule (id++, "Sound_Air", [] (const F& f) { return f.soundCategory == "Air"; },
             { { "noise", 0.4f }, { "filterHP", 500.0f, no, A } }, 1.8f);
    addRule (id++, "Sound_Voice", [] (const F& f) { return f.soundCategory == "Voice"; },
             { { "formantMix", 0.5f }, { "delayTime", 0.2f } }, 2.0f);
    addRule (id++, "Sound_Machine", [] (const F& f) { return f.soundCategory == "Machine"; },
             { { "bitcrush", 0.3f }, { "tremolo", 0.4f } }, 1.8f);
    addRule (id++, "Sound_Music", [] (const F& f) { return f.soundCategory == "Music"; },
             { { "chorus", 0.4f }, { "reverbBright", 0.3f } }, 1.5f);

    std::vector<float> centres;
    // Centres 0.2 to 1.0 with half-width 0.1, giving windows [0.1, 0.3) up to [0.9, 1.1).
    for (int N = 1; N <= 5; ++N)
        centres.push_back (0.2f * (float) N);
    const auto windows = touchingWindows (centres, 0.1f);
    for (size_t k = 0; k < centres.size(); ++k)
    {
        const float v = centres[k], lo = windows[k].first, hi = windows[k].second;
        // These members also need isOnomatopoeia, so a plain word's soundIntensity never fires
        // them. Weight, mix and intensity factor all grow with the centre: at 0.6 the weight is
        // 1.6, globalMix rises by 0.18 and intensity is scaled by 1.3.
        appendMember (id, "SoundIntensity_" + withDecimals (v, 1), 1.0f + v,
                      [lo, hi] (const F& f) { return f.isOnomatopoeia && lo <= f.soundIntensity && f.soundIntensity < hi; },
                      { { "globalMix", 0.3f * v }, { "intensity", 1.0f + 0.5f * v, M } });
    }

    // One member per bucket from 0 to 15; a hashBucket outside that range fires none.
    for (int N = 0; N <= 15; ++N)
    {
        // globalMix is set absolutely and cycles every eight buckets: buckets 1 and 9 both give
        // 0.35.
        std::vector<Target> t { { "globalMix", 0.3f + 0.05f * (float) (N % 8), no, A } };
        // Buckets 0 to 7 nudge mpDetune from -0.2 up to 0.15, and buckets 8 to 15 nudge grPitch
        // from -0.16 up to 0.12, crossing zero at buckets 4 and 12.
        t.push_back (N <= 7 ? Target { "mpDetune", 0.05f * (float) (N - 4) } : Target { "grPitch", 0.04f * (float) (N - 12) });
        appendMember (id, "HashBucket_" + juce::String (N), 1.0f, [N] (const F& f) { return f.hashBucket == N; }, std::move (t));
    }
}

// Surprisal, entropy, word-phase and document-position rules, then eight rules that combine two or
// three features.
void DictRuleEngine::addPositionRules (int& id)
{
    addRule (id++, "LowSurprisal", [] (const F& f) { return f.surprisal < 3.0f; }, { { "predictable", 0.3f }, { "htSmooth", 0.1f } });
    addRule (id++, "HighSurprisal", [] (const F& f) { return f.surprisal >= 6.0f; },
             { { "surprise", 0.4f }, { "globalMix", 0.2f }, { "grMotion", 0.25f } }, 1.5f);
    addRule (id++, "LowEntropy", [] (const F& f) { return f.entropy < 0.4f; }, { { "repetitive", 0.3f }, { "grSize", -0.1f } });
    addRule (id++, "HighEntropy", [] (const F& f) { return f.entropy >= 0.7f; },
             { { "variety", 0.3f }, { "grSize", 0.15f }, { "mpCharacter", 1.2f, M } }, 1.3f);

    for (int N = 0; N <= 4; ++N)
    {
        // The table is built once, on the first pass through the loop. Each member then receives
        // its own copy of its phase's vector.
        static const std::vector<Target> byPhase[5] = {
            { { "mpMix", 0.08f }, { "grMix", 0.08f }, { "htMix", 0.08f } },
            { { "mpDelay", 0.12f }, { "grSize", -0.05f } },
            { { "mpDetune", 0.2f }, { "grPitch", 0.1f } },
            { { "mpWidth", 0.1f }, { "grDensity", 0.1f } },
            { { "mpCharacter", 1.15f, M }, { "grMotion", 1.15f, M } },
        };
        // Phase 4 is the only phase that scales by factors. The others add amounts.
        appendMember (id, "ReadSecond_" + juce::String (N), 1.0f, [N] (const F& f) { return f.wordPhase == N; }, byPhase[N]);
    }

    // The document-position bands leave gaps: positions in [0.1, 0.4) and [0.6, 0.9) fire none of
    // the three.
    addRule (id++, "DocStart", [] (const F& f) { return f.documentPosition < 0.1f; }, { { "intro", 0.3f }, { "globalMix", -0.1f } }, 1.2f);
    addRule (id++, "DocMiddle", [] (const F& f) { return f.documentPosition >= 0.4f && f.documentPosition < 0.6f; },
             { { "peak", 0.2f }, { "globalMix", 0.1f } }, 1.1f);
    addRule (id++, "DocEnd", [] (const F& f) { return f.documentPosition >= 0.9f; }, { { "outro", 0.3f }, { "htTime", 0.2f } }, 1.2f);
    // The strongest rule in the table, weight 3.0, needs a long word, all capitals and intensity
    // of at least 0.5 together. It then doubles intensity.
    addRule (id++, "LongAllCapsIntense", [] (const F& f) { return f.length >= 8 && f.allCaps && f.intensity >= 0.5f; },
             { { "globalMix", 0.35f }, { "distortion", 0.3f }, { "intensity", 2.0f, M } }, 3.0f);
    addRule (id++, "ShortOnomatopoeia", [] (const F& f) { return f.length <= 4 && f.isOnomatopoeia; },
             { { "gate", 0.6f }, { "attack", -0.4f }, { "globalMix", 0.3f } }, 2.5f);
    addRule (id++, "NegativeHighArousal", [] (const F& f) { return f.valence < -0.3f && f.arousal >= 0.6f; },
             { { "distortion", 0.25f }, { "grPitch", -0.2f }, { "reverbDark", 0.3f } }, 2.0f);
    addRule (id++, "PositiveLongWord", [] (const F& f) { return f.valence > 0.3f && f.length >= 10; },
             { { "reverbBright", 0.35f }, { "mpWidth", 0.25f }, { "htTime", 0.15f } }, 1.8f);
    addRule (id++, "HighEntropyTopicShift", [] (const F& f) { return f.entropy >= 0.6f && f.topicShift >= 0.4f; },
             { { "surprise", 0.5f }, { "grMotion", 0.3f }, { "globalMix", 0.2f } }, 2.0f);
    addRule (id++, "RepetitiveLowArousal", [] (const F& f) { return f.repetition >= 0.4f && f.arousal < 0.4f; },
             { { "htTime", 0.3f }, { "grFreeze", 0.7f, no, A }, { "drone", 0.3f } }, 1.5f);
    addRule (id++, "VowelHeavyPositive", [] (const F& f) { return f.vowelRatio >= 0.5f && f.valence > 0.2f; },
             { { "formantMix", 0.4f }, { "mpWidth", 0.2f }, { "warmth", 0.3f } }, 1.6f);
    addRule (id++, "ConsonantHeavyNegative", [] (const F& f) { return f.vowelRatio < 0.3f && f.valence < -0.2f; },
             { { "noise", 0.3f }, { "grMotion", 0.25f }, { "harshness", 0.3f } }, 1.6f);
}
