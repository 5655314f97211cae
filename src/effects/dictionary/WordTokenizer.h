#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

/** How a written word is cased. */
enum class ReaderWordCase : std::int32_t { lower = 0, title = 1, upper = 2, other = 3 };

/** What a word's prefix says about its meaning. */
enum class ReaderPrefixClass : std::int32_t { none = 0, negation = 1, time = 2, intensity = 3, space = 4 };

/** What a word's suffix says about its role. */
enum class ReaderSuffixClass : std::int32_t { none = 0, noun = 1, adj = 2, verb = 3, agent = 4, adv = 5 };

/** One word of a text as the reader hears it: its spelling and what its shape suggests. */
struct ReaderWord
{
    juce::String text;          // as split from the text, in its written case
    juce::String normalized;    // lower case, punctuation removed
    juce::String prefix, root, suffix;
    juce::String partOfSpeech;  // "NOUN", "VERB", "ADJ" or "ADV"

    std::int32_t length = 0;    // characters of normalized
    std::int32_t syllables = 1;

    bool startsWithVowel = false, endsWithVowel = false, allCaps = false;
    bool negationPrefix = false, intensifierPrefix = false;
    bool hasDoubleLetter = false, hasDigit = false, hasHyphen = false, hasApostrophe = false;
    bool hasX = false, hasQ = false, hasZ = false, hasY = false, hasW = false, hasV = false;

    std::int32_t maxRepeat = 1;
    std::int32_t caseClass = (std::int32_t) ReaderWordCase::other;
    std::int32_t prefixClass = (std::int32_t) ReaderPrefixClass::none;
    std::int32_t suffixClass = (std::int32_t) ReaderSuffixClass::none;

    std::uint32_t hash = 0;     // FNV-1a over the code points of normalized
    std::int32_t hashNibble = 0;
    std::array<float, 4> hashBytes {};
};

/** Figures over a whole text that colour how every word of it is played; each 0 to 1. */
struct ReaderTextStatistics
{
    float negationDensity = 0.0f;
    float intensifierDensity = 0.0f;
    float morphologicalComplexity = 0.0f;
    float lengthVariance = 0.0f;
};

/** The words of a text in reading order, held compactly: one copy of the text and where each
    word starts in it. A word's record is made from its spelling when it is asked for (a few
    microseconds; the reader asks for one word at a time). The records of words longer than
    keptRecordBytes are made once, when the text is split, and kept, so a text without spaces
    costs its analysis once rather than on every read.

    A list is only read once it is made, from any thread. */
class ReaderWordList
{
public:
    /** A word of more bytes than this keeps its record. */
    static constexpr int keptRecordBytes = 4096;

    size_t size() const noexcept { return starts.size(); }
    bool empty() const noexcept  { return starts.empty(); }

    /** The record of word `index` (below size()). */
    ReaderWord operator[] (size_t index) const;
    ReaderWord front() const { return (*this)[0]; }

    /** Walks the words, making each record as it is reached. */
    class Iterator
    {
    public:
        Iterator (const ReaderWordList& listToWalk, size_t position) noexcept : list (&listToWalk), index (position) {}
        ReaderWord operator*() const { return (*list)[index]; }
        Iterator& operator++() noexcept { ++index; return *this; }
        bool operator!= (const Iterator& other) const noexcept { return index != other.index; }

    private:
        const ReaderWordList* list;
        size_t index;
    };

    Iterator begin() const noexcept { return { *this, 0 }; }
    Iterator end() const noexcept   { return { *this, size() }; }

private:
    friend class WordTokenizer;

    juce::String text;                       // the split text, line breaks and tabs removed
    std::vector<std::uint32_t> starts;       // byte offset of each word's first character
    std::vector<std::uint32_t> keptIndices;  // ascending indices of the words whose records are kept
    std::vector<ReaderWord> keptRecords;     // their records, in the same order
};

/** Splits a text into words and analyses each one. Stateless apart from its affix lists, which
    never change; any thread. Case tests and lower-casing follow the process's wide character
    classification (set to a Unicode-aware locale at start). */
class WordTokenizer
{
public:
    struct Result
    {
        ReaderWordList words;
        ReaderTextStatistics statistics;
    };

    /** The words of `text` in reading order and their statistics. Line breaks and tabs are
        dropped before splitting, so a word broken across two lines reads as one. The words
        keep a copy of the text without its line breaks, not one record per word.
        `shouldStop`, when given, is asked every thousand tokens or so; once it answers true the
        work ends and an empty result comes back (for a worker that may be told to quit). */
    Result tokenize (const juce::String& text, const std::function<bool()>& shouldStop = {}) const;

    /** Fills every field of `word` from its text and normalized spelling. */
    void analyzeWord (ReaderWord& word) const;

    /** The record of one token as split from a text: its spelling, normalized and analysed. */
    ReaderWord makeWord (const juce::String& token) const;

    /** The first listed prefix that leaves at least three characters of the word; else empty. */
    juce::String findPrefix (const juce::String& normalizedWord) const;

    /** Searched in order: the first match wins. */
    const std::vector<juce::String> prefixes, suffixes, negationPrefixes, intensifierPrefixes;

    WordTokenizer();

    /** One tokenizer for whoever needs the lists without owning them (a word list making its
        records). */
    static const WordTokenizer& shared();

private:
    struct TokenShape;

    juce::String findSuffix (const juce::String& normalizedWord, int length) const;
    void measureToken (juce::CharPointer_UTF8 start, TokenShape& shape, std::vector<juce::juce_wchar>& scratch) const;
    int findAffix (const std::vector<std::vector<juce::juce_wchar>>& affixes, const std::vector<juce::juce_wchar>& word, bool atEnd) const;

    // The affix lists as code points, for measuring a token without making its strings.
    std::vector<std::vector<juce::juce_wchar>> prefixPoints, suffixPoints;
    std::vector<bool> prefixNegates, prefixIntensifies;
};
