#pragma once

#include "effects/dictionary/DictRuleEngine.h"
#include "effects/dictionary/DictionaryReaderProcessor.h"
#include "effects/dictionary/WordTokenizer.h"

#include <array>
#include <vector>

/** Moves one engine target for a while: a rise over `attack`, `hold` at full level, a fall
    over `release`, then it stops. The move adds to the value, scales it, or replaces it. */
struct ReaderParamEnvelope
{
    enum class Move { add, scale, replace };

    float amount = 0.0f;
    float hold = 0.0f, release = 0.0f, attack = 0.0f;   // seconds
    float elapsed = 0.0f;
    float minValue = 0.0f, maxValue = 1.0f;
    bool absolute = false;
    bool multiply = false;
    bool active = false;

    /** Starts again from the beginning; the range stays. */
    void arm (float amountToUse, float holdSeconds, float releaseSeconds, float attackSeconds, Move move = Move::add) noexcept;

    /** The moved value of `base` after another `dt` seconds, within the range; `base` itself
        once the envelope has finished or was never armed. */
    float step (float dt, float base) noexcept;
};

/** The reader's moods, as the word application scales by them. */
struct ReaderMoodFactors
{
    float modeScale = 1.0f;   // CALM 0.6, NEUTRAL 1, AGGRO 1.8
    float moodHold = 5.0f;    // seconds: CALM 7, NEUTRAL 5, AGGRO 3

    static ReaderMoodFactors forMood (int mood) noexcept;
};

/** What one word application needs to know besides the analysed word. */
struct ReaderApplicationContext
{
    int mood = 1;                   // 0 CALM, 1 NEUTRAL, 2 AGGRO (anything else counts as AGGRO)
    bool conditional = false;       // the CONDITIONAL button
    int currentIndex = 0;
    float wordElapsed = 0.0f;
    float negationDensity = 0.0f;   // of the whole text
    int lorenzPattern = 0;
};

/** The sums of the fired rules' targets, by the engine value they move. */
struct ReaderRuleSums
{
    float mp = 0.0f, gr = 0.0f, ht = 0.0f, detune = 0.0f, pitch = 0.0f, time = 0.0f;
    float intensityProduct = 1.0f;
};

/** Turns an analysed word and the rules it fired into moves of the six engine targets and of
    the grain-rate drive: envelopes armed from the rules, then either the plain mapping (mix
    values from the word's hash and mood) or, with CONDITIONAL, moves chosen by the word's
    shape and the stepped envelopes. Message thread only; runs at every reading-clock tick. */
class ReaderWordApplication
{
public:
    void apply (const ReaderWord& word, const DictRuleEngine::WordFeatures& features,
                const DictRuleEngine& rules, const std::vector<DictRuleEngine::Firing>& fired,
                const ReaderApplicationContext& context, ReaderEngineParams& targets,
                float& verbDrive, int& wordPhase);

    /** Sums the fired rules' targets, scaled by the mood; names that move nothing are skipped. */
    static ReaderRuleSums sumTargets (const DictRuleEngine& rules, const std::vector<DictRuleEngine::Firing>& fired,
                                      float modeScale);

    /** Every envelope back to rest, its range 0..1 again (a new text). */
    void restEnvelopes() noexcept;

    ReaderParamEnvelope mpMixEnvelope, grMixEnvelope, htMixEnvelope, mpDetuneEnvelope, grPitchEnvelope, htTimeEnvelope;

    /** Where the word wants the formant bank's four centres, Hz. Nothing sounds through it. */
    std::array<float, 4> formantTargets { { 500.0f, 1500.0f, 2500.0f, 3500.0f } };

    /** The sums of the last application, after the intensity scaling. */
    ReaderRuleSums lastSums;

private:
    void armFromSums (const ReaderRuleSums& s) noexcept;
    void setFormantTargets (const DictRuleEngine::WordFeatures& f) noexcept;
    static void plainMapping (const ReaderWord& word, const DictRuleEngine::WordFeatures& f, ReaderRuleSums s,
                              const ReaderApplicationContext& context, ReaderEngineParams& targets) noexcept;
    void conditionalMapping (const ReaderWord& word, const ReaderApplicationContext& context,
                             const ReaderMoodFactors& mood, ReaderEngineParams& targets,
                             float& verbDrive, int& wordPhase) noexcept;
    void featureMoves (const ReaderWord& word, const ReaderApplicationContext& context,
                       const ReaderMoodFactors& mood, float& verbDrive, int wordPhase) noexcept;
    void stepEnvelopes (ReaderEngineParams& targets) noexcept;

    std::array<ReaderParamEnvelope*, 6> envelopes() noexcept;
};
