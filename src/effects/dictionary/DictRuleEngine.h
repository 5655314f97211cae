#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

/** The reader's table of rules: each a named test on what a word is, with a weight and the
    engine parameters it pushes. Built once; evaluated on the message thread for every word
    application, drawing each fired rule's weight from the C runtime's generator. */
class DictRuleEngine
{
public:
    /** Everything the rules may test about one word application. */
    struct WordFeatures
    {
        std::int32_t length = 0;
        std::int32_t syllables = 0;
        bool startsWithVowel = false;
        bool endsWithVowel = false;
        bool hasDoubleLetter = false;
        bool hasHyphen = false;
        bool hasApostrophe = false;
        bool hasDigit = false;
        std::int32_t maxRepeat = 0;
        bool hasX = false, hasQ = false, hasZ = false, hasY = false, hasW = false, hasV = false;
        bool allCaps = false;
        bool titleCase = false;
        bool lowerCase = false;
        bool hasPrefix = false;
        bool hasSuffix = false;
        bool negationPrefix = false;
        bool intensifierPrefix = false;
        juce::String prefixKind;     // "negation", "time", "intensity", "space" or empty
        juce::String suffixKind;     // "noun", "adj", "verb", "adv" or empty
        juce::String partOfSpeech;   // "NOUN", "VERB", "ADJ", "ADV"

        float vowelRatio = 0.0f;
        float meanF1 = 500.0f;       // Hz, over the vowel sounds
        float meanF2 = 1500.0f;
        float noisiness = 0.0f;
        float plosiveCount = 0.0f;

        float valence = 0.0f;
        float intensity = 0.0f;
        float arousal = 0.0f;
        juce::String emotion;

        float coherence = 0.0f;
        float topicShift = 0.0f;
        float repetition = 0.0f;
        float lexicalDensity = 0.0f;

        bool isOnomatopoeia = false;
        float soundIntensity = 0.0f;
        float soundBrightness = 0.0f;
        float soundNoisiness = 0.0f;
        juce::String soundCategory;

        std::uint32_t hash = 0;
        std::int32_t hashBucket = 0;   // 0..15
        float surprisal = 0.0f;
        float entropy = 0.0f;
        std::int32_t wordIndex = 0;
        std::int32_t wordCount = 0;
        std::int32_t wordPhase = 0;    // 0..4, as it stood when the application began
        float documentPosition = 0.0f;
    };

    using Condition = std::function<bool (const WordFeatures&)>;

    struct Target
    {
        juce::String parameter;
        float amount = 0.0f;
        bool multiply = false;
        bool absolute = false;
    };

    /** A target as the builder writes it: name, amount, then the factor and absolute flags. */
    struct TargetSpec
    {
        TargetSpec (const char* const& parameterName, const float& amountToUse,
                    const bool& isFactor = false, const bool& isAbsolute = false)
            : absolute (isAbsolute), multiply (isFactor), amount (amountToUse), parameter (parameterName) {}

        bool absolute;
        bool multiply;
        float amount;
        juce::String parameter;
    };

    struct Rule
    {
        int id = 0;
        juce::String name;
        float weight = 1.0f;
        bool enabled = true;
        Condition condition;
        std::vector<Target> targets;
    };

    using Firing = std::pair<int, float>;

    DictRuleEngine() { buildRuleTable(); }

    /** Empties the table and builds the 155 rules, ids 0 to 154 in order. */
    void buildRuleTable();

    /** Appends a rule with its targets; a rule without a condition is never appended. */
    void addRule (int id, const juce::String& name, Condition condition,
                  std::initializer_list<TargetSpec> targets, float weight = 1.0f);

    /** The rules that fire for `features`, in table order, each with its weight scaled by a
        fresh draw in [0.8, 1.2]. Allocates only the result. */
    std::vector<Firing> evaluate (const WordFeatures& features) const;

    /** The first rule with that id, or null. */
    const Rule* findRule (int id) const noexcept;

    std::vector<Rule> rules;

private:
    void addRule (Rule rule);
    void appendMember (int& id, const juce::String& name, float weight, Condition condition, std::vector<Target> targets);
    void addShapeRules (int& id);
    void addCaseAndAffixRules (int& id);
    void addMeaningRules (int& id);
    void addSoundAndContextRules (int& id);
    void addPositionRules (int& id);
};
