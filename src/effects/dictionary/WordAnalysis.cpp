/*
 * Turns one applied word into the feature record the rule engine reads, and advances the state
 * each application leaves behind. analyse runs a fixed order: the word's own fields, its sounds, a
 * sentiment score against the recent history, the history push and context measures, the
 * sound-word lookup, the frequency counts, then one step each of the Lorenz system and the Markov
 * chain. The Lorenz step reads the surprisal and intensity set earlier in the same call, and the
 * hash bucket reads the Markov state just chosen, so the steps cannot be reordered freely.
 */
#include "effects/dictionary/WordAnalysis.h"

#include "platform/CrtRand.h"

#include <cmath>

namespace
{
    // A draw in 0..1 inclusive: platform::crtRand scaled by its maximum.
    float unitDraw() noexcept { return (float) platform::crtRand() / (float) platform::crtRandMax; }

    // Prefix classes outside the known four, none included, map to an empty kind.
    juce::String prefixKindOf (std::int32_t prefixClass)
    {
        switch ((ReaderPrefixClass) prefixClass)
        {
            case ReaderPrefixClass::negation:  return "negation";
            case ReaderPrefixClass::time:      return "time";
            case ReaderPrefixClass::intensity: return "intensity";
            case ReaderPrefixClass::space:     return "space";
            case ReaderPrefixClass::none:
            default:                           return {};
        }
    }

    juce::String suffixKindOf (std::int32_t suffixClass)
    {
        // An agent ending ("er", "ist") has no kind of its own among the rules.
        switch ((ReaderSuffixClass) suffixClass)
        {
            case ReaderSuffixClass::noun: return "noun";
            case ReaderSuffixClass::adj:  return "adj";
            case ReaderSuffixClass::verb: return "verb";
            case ReaderSuffixClass::adv:  return "adv";
            case ReaderSuffixClass::agent:
            case ReaderSuffixClass::none:
            default:                      return {};
        }
    }
}

DictRuleEngine::WordFeatures ReaderWordAnalysis::analyse (const ReaderWord& word, const ReaderWordPosition& position)
{
    // A token of a megabyte (a document without spaces) is heard by its beginning: the word is
    // applied 30 times a second and must not stall the window.
    const auto text = word.length > maxHeardLength ? word.normalized.substring (0, maxHeardLength) : word.normalized;

    DictRuleEngine::WordFeatures f;
    copyWordFields (word, f);
    measureSounds (text, f);

    // Scored against the words before it, then measured against them once it has joined them.
    lastSentiment = sentiment.score (text, history.recent);
    f.valence = lastSentiment.valence;
    f.intensity = lastSentiment.intensity;
    f.arousal = lastSentiment.arousal;
    f.emotion = lastSentiment.emotion;

    history.push (text);
    lastContext = history.measure (text);
    f.coherence = lastContext.coherence;
    f.topicShift = lastContext.lengthDeviation;
    f.repetition = lastContext.repetition;
    f.lexicalDensity = lastContext.contentRatio;

    lastSound = soundWords.lookup (text);
    f.isOnomatopoeia = lastSound.found;
    f.soundIntensity = lastSound.intensity;
    f.soundBrightness = lastSound.brightness;
    f.soundNoisiness = lastSound.noisiness;
    f.soundCategory = soundCategoryName (lastSound.category);

    countWord (text, f);

    // Held at least 1 so the position below never divides by zero; index 5 of 20 words gives 0.25.
    const int count = juce::jmax (1, position.count);
    f.hash = word.hash;
    f.wordIndex = position.index;
    f.wordCount = count;
    f.wordPhase = position.phase;
    f.documentPosition = (float) position.index / (float) count;

    stepLorenz (f);
    stepMarkov();
    // Markov state 3 and nibble 14 give bucket 17 % 16 = 1.
    f.hashBucket = (markovState + (int) word.hashNibble) % 16;
    return f;
}

void ReaderWordAnalysis::copyWordFields (const ReaderWord& word, DictRuleEngine::WordFeatures& f) const
{
    f.length = word.length;
    f.syllables = word.syllables;
    f.startsWithVowel = word.startsWithVowel;
    f.endsWithVowel = word.endsWithVowel;
    f.hasDoubleLetter = word.hasDoubleLetter;
    f.hasHyphen = word.hasHyphen;
    f.hasApostrophe = word.hasApostrophe;
    f.hasDigit = word.hasDigit;
    f.maxRepeat = word.maxRepeat;
    f.hasX = word.hasX;
    f.hasQ = word.hasQ;
    f.hasZ = word.hasZ;
    f.hasY = word.hasY;
    f.hasW = word.hasW;
    f.hasV = word.hasV;
    f.allCaps = word.allCaps;
    f.titleCase = word.caseClass == (std::int32_t) ReaderWordCase::title;
    f.lowerCase = word.caseClass == (std::int32_t) ReaderWordCase::lower;
    f.hasPrefix = word.prefix.isNotEmpty();
    f.hasSuffix = word.suffix.isNotEmpty();
    f.negationPrefix = word.negationPrefix;
    f.intensifierPrefix = word.intensifierPrefix;
    f.prefixKind = prefixKindOf (word.prefixClass);
    f.suffixKind = suffixKindOf (word.suffixClass);
    f.partOfSpeech = word.partOfSpeech;
}

void ReaderWordAnalysis::measureSounds (const juce::String& text, DictRuleEngine::WordFeatures& f)
{
    phonetics.phonemize (text);
    const auto& sounds = phonetics.phonemes;

    int vowels = 0, plosives = 0;
    float f1 = 0.0f, f2 = 0.0f, noise = 0.0f;
    for (const auto& p : sounds)
    {
        noise += p.noise;
        if (p.kind == (std::int32_t) ReaderPhonemeKind::vowel)
        {
            ++vowels;
            f1 += p.f1;
            f2 += p.f2;
        }
        plosives += p.kind == (std::int32_t) ReaderPhonemeKind::plosive ? 1 : 0;
    }

    const auto n = (float) sounds.size();
    // With 2 vowels among 5 phonemes the ratio is 0.4; a word without vowel phonemes gets the
    // fixed formants 500 and 1500.
    f.vowelRatio = sounds.empty() ? 0.0f : (float) vowels / n;
    f.meanF1 = vowels > 0 ? f1 / (float) vowels : 500.0f;
    f.meanF2 = vowels > 0 ? f2 / (float) vowels : 1500.0f;
    f.noisiness = sounds.empty() ? 0.0f : noise / n;
    f.plosiveCount = (float) plosives;
}

void ReaderWordAnalysis::countWord (const juce::String& text, DictRuleEngine::WordFeatures& f)
{
    // Counted per application, so these measure how long each text has sounded.
    const int count = ++wordCounts[text];
    ++wordCountTotal;

    const auto total = (float) wordCountTotal;
    // Surprisal in bits against everything counted so far: the very first word gives 0, and a word
    // heard 2 times out of 8 gives 2.
    f.surprisal = -std::log2 ((float) count / total);

    f.entropy = 0.0f;
    // Normalised by the log of the number of distinct words, so it runs 0..1 and reaches 1 when
    // all are equally common; a single distinct word would make the divisor zero, hence the guard.
    if (wordCounts.size() >= 2)
    {
        float sum = 0.0f;
        for (const auto& entry : wordCounts)
        {
            const float p = (float) entry.second / total;
            sum -= p * std::log2 (p);
        }
        f.entropy = sum / std::log2 ((float) wordCounts.size());
    }
}

void ReaderWordAnalysis::stepLorenz (const DictRuleEngine::WordFeatures& f)
{
    auto& s = lorenzState;
    // Noise from this word's surprisal and intensity kicks x, y and z by up to 2.5 times it either
    // way before one Euler step of size dt.
    const float noise = f.surprisal * 0.1f + f.intensity * 0.5f;

    s.x += (unitDraw() - 0.5f) * noise * 5.0f;
    s.y += (unitDraw() - 0.5f) * noise * 5.0f;
    const float z = s.z + (unitDraw() - 0.5f) * noise * 5.0f;

    const float x = s.x, y = s.y;
    s.x = x + s.sigma * (y - x) * s.dt;
    s.y = y + (x * (s.rho - z) - y) * s.dt;
    s.z = z + (x * y - s.beta * z) * s.dt;

    // Pulled back in to length 2 once it flies out past 50.
    const float length = std::sqrt (s.x * s.x + s.y * s.y + s.z * s.z);
    // A length of 100 divides the state by 50, leaving length 2.
    if (length > 50.0f)
    {
        const float half = length * 0.5f;
        s.x /= half;
        s.y /= half;
        s.z /= half;
    }

    // Each coordinate is mapped roughly onto 0..1, averaged and scaled to 15; x 0, y 0, z 25 gives
    // 7.5 and pattern 7. The cast truncates toward zero, so a negative blend gives a negative
    // pattern.
    const float blend = ((s.x + 25.0f) / 50.0f + (s.y + 30.0f) / 60.0f + s.z / 50.0f) / 3.0f * 15.0f;
    lorenzPattern = (int) blend % 16;
}

// Walks the current row's cumulative sum to the first state reaching r, reinforces that transition
// and moves to it; if the row totals less than r, the state stays and nothing is reinforced.
void ReaderWordAnalysis::stepMarkov()
{
    const float r = unitDraw();
    // The state is clamped before it indexes the row.
    const auto& row = transitions.entries[(size_t) juce::jlimit (0, ReaderTransitionMatrix::states - 1, markovState)];

    float sum = 0.0f;
    for (int j = 0; j < ReaderTransitionMatrix::states; ++j)
    {
        sum += row[(size_t) j];
        if (sum >= r)
        {
            transitions.reinforce (markovState, j);
            markovState = j;
            return;
        }
    }
}

// The Lorenz system, the Markov chain with its learned transitions, and the last results are kept.
void ReaderWordAnalysis::forgetHeardWords()
{
    history.clear();
    wordCounts.clear();
    wordCountTotal = 0;
}
