#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

/** What a word says about mood, in the light of the words just before it. */
struct ReaderSentimentResult
{
    float valence = 0.0f;      // -1..1
    float intensity = 0.0f;    // 0..1
    float arousal = 0.5f;      // 0..1
    float dominance = 0.5f;    // 0..1
    juce::String emotion;      // "joy", "contentment", "anger", "sadness" or "neutral"
};

/** Scores words by the stems they contain. Stems count wherever they stand in the word, so
    "hopeless" counts "hope"; a context word steers the score when it contains an intensifier
    or is a negator. Lower-cases, then compares code points exactly. */
class ReaderSentimentLexicon
{
public:
    ReaderSentimentLexicon();

    ReaderSentimentResult score (const juce::String& word, const std::vector<juce::String>& context) const;

    const std::vector<std::pair<juce::String, float>> positive, negative, intensifiers;
    const std::vector<juce::String> negators, arousalWords;
    const float positiveWeight = 0.5f, negativeWeight = 0.5f;
};

/** How a word relates to the last words read. */
struct ReaderContextResult
{
    float coherence = 0.5f;
    float lengthDeviation = 0.0f;
    float repetition = 0.0f;
    float contentRatio = 0.5f;
};

/** The last ten words read, oldest first, and how often each of them occurs among them. */
class ReaderWordHistory
{
public:
    explicit ReaderWordHistory (int capacityToUse = 10) : capacity (capacityToUse) {}

    void push (const juce::String& word);

    /** Measures `word`, which the caller has just pushed, against the words before it: the
        letters it shares with the word before, and how often it occurred before. The newest
        entry still counts for the length and content shares. */
    ReaderContextResult measure (const juce::String& word) const;

    void clear();

    std::vector<juce::String> recent;
    std::map<juce::String, std::int32_t> counts;
    const std::int32_t capacity;
};

/** A 32-state chain that learns which state follows which: every reinforced step grows by a
    tenth and its row is scaled back to a sum of 1. Never reset. */
class ReaderTransitionMatrix
{
public:
    static constexpr int states = 32;

    ReaderTransitionMatrix();

    /** States outside 0..31 are taken as the nearest valid ones. */
    void reinforce (std::int32_t from, std::int32_t to);

    std::array<std::array<float, states>, states> entries;
};
