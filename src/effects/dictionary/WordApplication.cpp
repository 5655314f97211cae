/*
 * Turns a word's features and the fired dictionary rules into targets for the mp, gr and ht
 * parameters, through six timed envelopes and two direct mappings. apply sums the fired rules'
 * targets, arms envelopes from those sums and sets formant targets, then picks one mapping:
 * plainMapping writes the three mixes from the hash bytes, while conditionalMapping arms more
 * envelopes from the word's shape, steps all six once and adds hash-driven offsets. Envelopes keep
 * their state across words and advance by a fixed tick per step; restEnvelopes returns them all to
 * rest.
 */
#include "effects/dictionary/WordApplication.h"

#include <cmath>

namespace
{
    // Every step advances an envelope by this fixed time.
    constexpr float wordTickSeconds = 1.0f / 30.0f;

    using Move = ReaderParamEnvelope::Move;
}

//==============================================================================
void ReaderParamEnvelope::arm (float amountToUse, float holdSeconds, float releaseSeconds, float attackSeconds,
                               Move move) noexcept
{
    // Restarts from zero elapsed time; minValue and maxValue are left as they were, so limits
    // widened for one arm carry into later ones until restEnvelopes.
    amount = amountToUse;
    hold = holdSeconds;
    release = releaseSeconds;
    attack = attackSeconds;
    elapsed = 0.0f;
    absolute = move == Move::replace;
    multiply = move == Move::scale;
    active = true;
}

float ReaderParamEnvelope::step (float dt, float base) noexcept
{
    if (! active)
        return base;

    // The time is added before the level is read, so the first step after arming is already one
    // tick in.
    elapsed += dt;

    float level;
    // Attack ramps 0 to 1, hold stays at 1, release falls to 0, then the envelope switches off and
    // returns base; a zero attack skips the ramp. With attack 0.1, hold 0.5 and release 1.5, a
    // step at 1.35 s gives level 0.5.
    if (attack > 0.0f && elapsed < attack)
        level = elapsed / attack;
    else if (elapsed < attack + hold)
        level = 1.0f;
    else if (elapsed < attack + hold + release)
        level = 1.0f - (elapsed - attack - hold) / release;
    else
    {
        active = false;
        return base;
    }

    const float m = level * amount;
    // Replace gives level times amount, add puts that on base, and scale multiplies base; at full
    // level a scale amount of 1.17 gives 1.17 times base.
    const float value = absolute ? m : (multiply ? ((m - 1.0f) * level + 1.0f) * base : base + m);

    // The result is clamped to the envelope's limits whichever move was used.
    if (value < minValue) return minValue;
    if (value > maxValue) return maxValue;
    return value;
}

// Mood 0 and mood 1 each have their own pair; every other value, negative ones included, gets the
// third.
ReaderMoodFactors ReaderMoodFactors::forMood (int mood) noexcept
{
    if (mood == 0) return { 0.6f, 7.0f };
    if (mood == 1) return { 1.0f, 5.0f };
    return { 1.8f, 3.0f };
}

//==============================================================================
std::array<ReaderParamEnvelope*, 6> ReaderWordApplication::envelopes() noexcept
{
    return { &mpMixEnvelope, &grMixEnvelope, &htMixEnvelope, &mpDetuneEnvelope, &grPitchEnvelope, &htTimeEnvelope };
}

void ReaderWordApplication::restEnvelopes() noexcept
{
    // Each envelope is replaced by a default one, which also restores its limits.
    for (auto* e : envelopes())
        *e = {};
}

ReaderRuleSums ReaderWordApplication::sumTargets (const DictRuleEngine& rules,
                                                  const std::vector<DictRuleEngine::Firing>& fired, float modeScale)
{
    ReaderRuleSums s;
    for (const auto& [id, weight] : fired)
    {
        const auto* rule = rules.findRule (id);
        // Rule ids the engine does not find are skipped.
        if (rule == nullptr)
            continue;

        for (const auto& t : rule->targets)
        {
            // Mood scale times firing weight times target amount: 1.8, 0.5 and 0.4 give 0.36.
            const float v = modeScale * weight * t.amount;
            const auto& p = t.parameter;

            // Many rules name effects the reader does not have; those names move nothing.
            if (p == "mpMix")             s.mp += v;
            else if (p == "grMix")        s.gr += v;
            else if (p == "htMix")        s.ht += v;
            else if (p == "mpDetune")     s.detune += v;
            else if (p == "grPitch")      s.pitch += v;
            else if (p == "htTime")       s.time += v;
            else if (p == "mpWidth")      s.mp += 0.5f * v;
            else if (p == "mpDelay")      s.detune += 5.0f * v;
            else if (p == "mpCharacter")  s.mp += 0.3f * v;
            else if (p == "grSize")       s.gr += 0.4f * v;
            else if (p == "grDensity")    s.gr += 0.3f * v;
            else if (p == "grMotion")     s.pitch += 3.0f * v;
            else if (p == "htSmooth")     s.time += 0.5f * v;
            else if (p == "htCharacter")  s.ht += 0.3f * v;
            else if (p == "globalMix")    { s.mp += 0.4f * v; s.gr += 0.3f * v; s.ht += 0.5f * v; }
            else if (p == "intensity" && t.multiply) s.intensityProduct *= v;
        }
    }
    return s;
}

void ReaderWordApplication::armFromSums (const ReaderRuleSums& s) noexcept
{
    // Sums below these thresholds arm nothing and leave any running envelope as it is.
    if (std::abs (s.mp) > 0.01f)     mpMixEnvelope.arm (s.mp, 0.5f, 1.5f, 0.1f);
    if (std::abs (s.gr) > 0.01f)     grMixEnvelope.arm (s.gr, 0.5f, 1.5f, 0.1f);
    if (std::abs (s.ht) > 0.01f)     htMixEnvelope.arm (s.ht, 0.6f, 1.8f, 0.1f);
    // stepEnvelopes carries detune and pitch through the envelope divided by 20 and 24, so the
    // sums are scaled the same way: a detune sum of 10 arms an amount of 0.5.
    if (std::abs (s.detune) > 0.5f)  mpDetuneEnvelope.arm (s.detune / 20.0f, 0.4f, 1.2f, 0.0f);
    if (std::abs (s.pitch) > 0.5f)   grPitchEnvelope.arm (s.pitch / 24.0f, 0.4f, 1.2f, 0.0f);
    if (std::abs (s.time) > 0.02f)   htTimeEnvelope.arm (s.time, 0.6f, 1.5f, 0.0f);
}

void ReaderWordApplication::setFormantTargets (const DictRuleEngine::WordFeatures& f) noexcept
{
    // A sound word takes its formants from brightness and noisiness instead of its vowels:
    // brightness 0.5 gives F1 600 and noisiness 0.25 gives F2 2300.
    float f1 = f.isOnomatopoeia ? f.soundBrightness * 600.0f + 300.0f : f.meanF1;
    float f2 = f.isOnomatopoeia ? (1.0f - f.soundNoisiness) * 2000.0f + 800.0f : f.meanF2;

    // Clearly positive words raise F2 by 200 and clearly negative ones F1 by 100; the third and
    // fourth formants are fixed.
    if (f.valence > 0.3f)
        f2 += 200.0f;
    else if (f.valence < -0.3f)
        f1 += 100.0f;

    formantTargets = { { f1, f2, 2500.0f, 3500.0f } };
}

void ReaderWordApplication::apply (const ReaderWord& word, const DictRuleEngine::WordFeatures& features,
                                   const DictRuleEngine& rules, const std::vector<DictRuleEngine::Firing>& fired,
                                   const ReaderApplicationContext& context, ReaderEngineParams& targets,
                                   float& verbDrive, int& wordPhase)
{
    const auto mood = ReaderMoodFactors::forMood (context.mood);

    auto sums = sumTargets (rules, fired, mood.modeScale);
    // The intensity product scales only the three mix sums, and lastSums keeps them after that
    // scaling.
    sums.mp *= sums.intensityProduct;
    sums.gr *= sums.intensityProduct;
    sums.ht *= sums.intensityProduct;
    lastSums = sums;

    // Armed before either mapping, so conditionalMapping's feature moves can replace these
    // envelopes.
    armFromSums (sums);
    setFormantTargets (features);

    // Only the conditional mapping steps the envelopes here; the plain mapping leaves them armed.
    if (context.conditional)
        conditionalMapping (word, context, mood, targets, verbDrive, wordPhase);
    else
        plainMapping (word, features, sums, context, targets);
}

//==============================================================================
void ReaderWordApplication::plainMapping (const ReaderWord& word, const DictRuleEngine::WordFeatures& f,
                                          ReaderRuleSums s, const ReaderApplicationContext& context,
                                          ReaderEngineParams& t) noexcept
{
    // The sums arrive by value, so these nudges do not reach lastSums.
    if (f.valence > 0.3f)
        s.mp += 0.1f;
    if (f.arousal > 0.6f)
    {
        s.gr += 0.1f;
        s.ht -= 0.1f;
    }

    const auto& h = word.hashBytes;
    // With h[0] 0.4 and an mp sum of 0.2 the mix is 0.1 + 0.35 + 0.1 = 0.55; grMix is held to 0.6
    // at most.
    t.mpMix = h[0] * 0.25f + 0.35f + s.mp * 0.5f;
    t.grMix = std::min (0.6f, h[1] * 0.2f + 0.2f + s.gr * 0.3f);
    t.htMix = h[2] * 0.3f + 0.4f + s.ht * 0.5f;

    // Only these three move here, and they are not limited again: the clock's glide and the
    // engines take what comes.
    switch ((context.currentIndex + context.lorenzPattern) % 6)
    {
        case 0: t.mpMix += 0.15f; break;
        case 1: t.grMix = std::min (0.6f, t.grMix + 0.1f); break;
        case 2: t.htMix += 0.2f; break;
        case 3: t.mpMix += 0.1f; t.htMix += 0.1f; break;
        case 4: t.mpMix += 0.08f; t.grMix += 0.08f; break;
        case 5: t.htMix += 0.15f; t.grMix += 0.05f; break;
        default: break;   // a negative remainder adds nothing
    }
}

void ReaderWordApplication::featureMoves (const ReaderWord& w, const ReaderApplicationContext& context,
                                          const ReaderMoodFactors& mood, float& verbDrive, int wordPhase) noexcept
{
    const float hold = mood.moodHold;
    const auto suffix = (ReaderSuffixClass) w.suffixClass;
    const auto prefix = (ReaderPrefixClass) w.prefixClass;

    // In this order: a later move on the same envelope replaces an earlier one.
    if (w.endsWithVowel)
    {
        // A vowel ending sets detune to -0.3 for the mood's hold with a 5 s release, and widens
        // the limits to plus or minus 1.
        mpDetuneEnvelope.arm (-0.3f, hold, 5.0f, 0.0f, Move::replace);
        mpDetuneEnvelope.minValue = -1.0f;
        mpDetuneEnvelope.maxValue = 1.0f;
    }
    if (w.hasHyphen)
        mpMixEnvelope.arm (0.07f, 1.0f, 2.0f, 0.5f);
    if (w.hasZ)
    {
        grPitchEnvelope.arm (0.17f, 0.8f, 1.6f, 0.0f);
        grPitchEnvelope.minValue = -1.0f;
        grPitchEnvelope.maxValue = 1.0f;
    }
    if (w.caseClass == (std::int32_t) ReaderWordCase::title) mpDetuneEnvelope.arm (0.25f, 0.4f, 1.2f, 0.0f);
    if (w.maxRepeat >= 3)                      grPitchEnvelope.arm (-0.46f, 0.8f, 1.6f, 0.0f, Move::replace);
    // Several tests can hold at once: a seven-letter, two-syllable word first sets pitch to 0.29,
    // then has it replaced by -0.125 below.
    if (w.length == 6 || w.length == 7)        grPitchEnvelope.arm (0.29f, 1.0f, 2.0f, 0.5f, Move::replace);
    if (w.length >= 11 && w.length <= 14)      mpDetuneEnvelope.arm (0.35f, 0.8f, 1.6f, 0.0f);
    if (w.length >= 15)                        htTimeEnvelope.arm (0.85f, hold, 5.0f, 0.0f, Move::replace);
    if (w.syllables == 2)                      grPitchEnvelope.arm (-0.125f, 0.4f, 1.2f, 0.0f, Move::replace);
    if (prefix == ReaderPrefixClass::negation) grPitchEnvelope.arm (-0.08f, 1.0f, 2.0f, 0.5f);
    if (prefix == ReaderPrefixClass::space)    htTimeEnvelope.arm (0.575f, 0.4f, 1.2f, 0.0f, Move::replace);
    if (suffix == ReaderSuffixClass::noun)     mpDetuneEnvelope.arm (0.2f, 1.0f, 2.0f, 0.5f);
    // Verb endings multiply the time by 1.17 at full level rather than adding to it.
    if (suffix == ReaderSuffixClass::verb)     htTimeEnvelope.arm (1.17f, 2.0f, 3.0f, 0.5f, Move::scale);
    if (suffix == ReaderSuffixClass::agent)
    {
        mpDetuneEnvelope.arm (0.45f, 0.4f, 1.2f, 0.0f, Move::replace);
        grPitchEnvelope.arm (0.5f, 2.0f, 3.0f, 1.0f, Move::replace);
    }
    if (w.partOfSpeech == "VERB")
        verbDrive = std::min (1.0f, verbDrive + 0.1f * mood.modeScale);
    if (w.partOfSpeech == "ADJ")
    {
        mpDetuneEnvelope.arm (0.3f, 0.4f, 1.2f, 0.0f, Move::replace);
        grPitchEnvelope.arm (0.21f, 2.0f, 3.0f, 1.0f, Move::replace);
    }
    // Phases 0 and 2 add their own small moves on top of what the word armed.
    if (wordPhase == 0)
    {
        mpMixEnvelope.arm (0.06f, 0.4f, 1.2f, 0.0f);
        grMixEnvelope.arm (0.06f, 0.4f, 1.2f, 0.0f);
        htMixEnvelope.arm (0.06f, 0.4f, 1.2f, 0.0f);
    }
    if (wordPhase == 2)
    {
        mpDetuneEnvelope.arm (0.2f, 1.0f, 2.0f, 0.5f);
        grPitchEnvelope.arm (0.08f, 1.0f, 2.0f, 0.5f);
    }
    if (context.negationDensity >= 0.5f)
        mpDetuneEnvelope.arm (-0.25f, 1.0f, 2.0f, 0.5f);
}

void ReaderWordApplication::stepEnvelopes (ReaderEngineParams& t) noexcept
{
    // Stepped by a tick whoever calls: SHOVE and scrubbing move the envelopes on as well.
    t.mpMix = mpMixEnvelope.step (wordTickSeconds, t.mpMix);
    t.grMix = grMixEnvelope.step (wordTickSeconds, t.grMix);
    t.htMix = htMixEnvelope.step (wordTickSeconds, t.htMix);
    // Detune, pitch and time go into the envelopes' units and back: detune over 20, pitch over 24,
    // and time from 0.5..4 onto 0..1, so an htTime of 2.25 enters as 0.5.
    t.mpDetune = 20.0f * mpDetuneEnvelope.step (wordTickSeconds, t.mpDetune / 20.0f);
    t.grPitch = 24.0f * grPitchEnvelope.step (wordTickSeconds, t.grPitch / 24.0f);
    t.htTime = 0.5f + 3.5f * htTimeEnvelope.step (wordTickSeconds, (t.htTime - 0.5f) / 3.5f);
}

void ReaderWordApplication::conditionalMapping (const ReaderWord& w, const ReaderApplicationContext& context,
                                                const ReaderMoodFactors& mood, ReaderEngineParams& t,
                                                float& verbDrive, int& wordPhase) noexcept
{
    // The phase is the whole seconds elapsed in the word, at most 4, and is written back for the
    // caller.
    wordPhase = std::min (4, (int) context.wordElapsed);
    featureMoves (w, context, mood, verbDrive, wordPhase);
    stepEnvelopes (t);

    static constexpr float offsets[16] = { 0.34f, 0.38f, 0.42f, 0.46f, 0.50f, 0.54f, 0.58f, 0.62f,
                                           0.66f, 0.70f, 0.30f, 0.26f, 0.22f, 0.18f, 0.14f, 0.10f };
    // Each hash nibble picks a shift between 0.12 down and 0.06 up: entry 15 at 0.10 gives -0.12,
    // entry 9 at 0.70 gives +0.06.
    const float o = (offsets[(size_t) (w.hashNibble & 15)] - 0.5f) * 0.3f;
    t.mpMix = juce::jlimit (0.0f, 1.0f, t.mpMix + o);
    t.grMix = juce::jlimit (0.0f, 1.0f, t.grMix + o);
    t.htMix = juce::jlimit (0.0f, 1.0f, t.htMix + o);

    if (w.partOfSpeech != "VERB")
        verbDrive = std::max (0.0f, verbDrive - 0.03f);

    const auto& h = w.hashBytes;
    // These hash additions come after the first clamp and are limited only by the final one.
    t.mpMix += mood.modeScale * h[0] * 0.2f;
    t.grMix += mood.modeScale * h[1] * 0.2f;
    t.htMix += mood.modeScale * h[2] * 0.2f;

    // Unsigned on purpose: a hash near 2^32 plus the index wraps before the remainder.
    const auto k = ((std::uint32_t) context.currentIndex + w.hash) % 6u;
    // For index 7 and hash 5, k is 12 % 6 = 0, so v is h[0] times 0.15 plus 0.1 and case 0 also
    // moves the detune.
    const float v = h[k % 4u] * 0.15f + 0.1f;
    switch (k)
    {
        case 0: t.mpMix += v; t.mpDetune += (h[0] - 0.5f) * 8.0f; break;
        case 1: t.grMix += 0.6f * v; t.grPitch += (h[1] - 0.5f) * 6.0f; break;
        case 2: t.htMix += 1.3f * v; t.htTime += (h[2] - 0.5f) * 0.6f; break;
        case 3: t.mpMix += 0.7f * v; t.htMix += 0.9f * v; break;
        case 4: t.grMix += 0.4f * v; t.mpMix += 0.6f * v; break;
        default: t.htMix += 1.1f * v; t.grMix += 0.3f * v; break;
    }

    if (w.length >= 5)
        t.htMix += 0.05f;
    if (w.syllables >= 3)
        t.htTime += 0.15f;

    // Final limits: grMix is held to 0.5 here though the first clamp allowed 1, and detune, pitch
    // and time go back into their ranges.
    t.mpMix = juce::jlimit (0.0f, 1.0f, t.mpMix);
    t.htMix = juce::jlimit (0.0f, 1.0f, t.htMix);
    t.grMix = juce::jlimit (0.0f, 0.5f, t.grMix);
    t.mpDetune = juce::jlimit (-20.0f, 20.0f, t.mpDetune);
    t.grPitch = juce::jlimit (-24.0f, 24.0f, t.grPitch);
    t.htTime = juce::jlimit (0.5f, 4.0f, t.htTime);
}
