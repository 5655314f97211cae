#pragma once

#include "effects/dictionary/DictRuleEngine.h"
#include "effects/dictionary/WordMeaning.h"
#include "effects/dictionary/WordSounds.h"
#include "effects/dictionary/WordTokenizer.h"

#include <map>

/** A small chaotic system that the document's reading pushes around; its position picks one
    of the plain mapping's patterns. */
struct ReaderLorenzState
{
    float x = 0.1f, y = 0.0f, z = 0.0f;
    float sigma = 10.0f, rho = 28.0f, beta = 8.0f / 3.0f, dt = 0.01f;
};

/** Where the word being applied stands in its text. */
struct ReaderWordPosition
{
    int index = 0;        // currentIndex
    int count = 1;        // number of words, at least 1
    int phase = 0;        // the reader's wordPhase when the application begins
};

/** Everything the reader learns about a word when it applies it: how it sounds, what it
    means next to the words before it, how often it has been heard, and the document's Lorenz
    system and Markov chain, which the words drive. Message thread only; it keeps what the
    next word is measured against and remembers the last results for the screen. */
class ReaderWordAnalysis
{
public:
    /** Characters of a word that are sounded, scored and remembered; its length and shape
        come from the whole word. No real word is longer. */
    static constexpr int maxHeardLength = 256;

    /** Fills the feature record for `word` and moves the history, counts, Lorenz system and
        Markov chain on by one application. */
    DictRuleEngine::WordFeatures analyse (const ReaderWord& word, const ReaderWordPosition& position);

    /** Forgets the words heard: the history and the counts (a device prepare asks for this). */
    void forgetHeardWords();

    /** The plain mapping's pattern picked by the last step of the Lorenz system, -15..15. */
    int lorenzPattern = 0;

    ReaderPhoneticTable phonetics;
    ReaderSentimentLexicon sentiment;
    ReaderWordHistory history { 10 };
    ReaderSoundWordLexicon soundWords;
    ReaderTransitionMatrix transitions;
    int markovState = 0;

    std::map<juce::String, int> wordCounts;
    int wordCountTotal = 0;
    ReaderLorenzState lorenzState;

    ReaderSentimentResult lastSentiment;
    ReaderContextResult lastContext;
    ReaderSoundWordMatch lastSound;

private:
    void copyWordFields (const ReaderWord& word, DictRuleEngine::WordFeatures& f) const;
    void measureSounds (const juce::String& text, DictRuleEngine::WordFeatures& f);
    void countWord (const juce::String& text, DictRuleEngine::WordFeatures& f);
    void stepLorenz (const DictRuleEngine::WordFeatures& f);
    void stepMarkov();
};
