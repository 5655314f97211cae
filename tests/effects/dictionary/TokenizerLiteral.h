/*
 * Redoes the word split and analysis directly, as a reference that WordTokenizer's output is
 * compared against. tokenize removes line breaks and tabs, splits the text, lowercases each token
 * and strips punctuation into normalized, and has analyzeWord fill the word's fields. analyzeWord
 * works on the code points of normalized, takes case from the raw text, and picks prefix and
 * suffix from the tokenizer's lists. The statistics are computed once all words are collected.
 */
#pragma once

#include "effects/dictionary/WordTokenizer.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

// The split written the plain way: line breaks removed from a copy of the text, every token a
// string of its own, every word a record of its strings made at once, the analysis over a
// vector of the word's code points. The tokenizer must give the same words and statistics.
namespace tokenizer_literal
{
    struct Result
    {
        std::vector<ReaderWord> words;
        ReaderTextStatistics statistics;
    };

    inline bool isOneOf (const juce::String& s, std::initializer_list<const char*> list)
    {
        return std::any_of (list.begin(), list.end(), [&s] (const char* e) { return s == e; });
    }

    inline bool contains (const std::vector<juce::String>& list, const juce::String& s)
    {
        return std::find (list.begin(), list.end(), s) != list.end();
    }

    inline bool isSyllableVowel (juce::juce_wchar c)
    {
        return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
    }

    // Mixed case counts as title only when the first character is upper: "Hello" is title, "hELLO"
    // is other. All-upper needs at least two characters, so "A" is other. Text with no cased
    // letters is other.
    inline ReaderWordCase caseOf (const juce::String& text)
    {
        bool anyUpper = false, anyLower = false;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            anyUpper = anyUpper || juce::CharacterFunctions::isUpperCase (c);
            anyLower = anyLower || juce::CharacterFunctions::isLowerCase (c);
        }

        if (anyUpper && anyLower)
            return juce::CharacterFunctions::isUpperCase (text[0]) ? ReaderWordCase::title : ReaderWordCase::other;
        if (anyUpper)
            return text.length() >= 2 ? ReaderWordCase::upper : ReaderWordCase::other;
        return anyLower ? ReaderWordCase::lower : ReaderWordCase::other;
    }

    inline void analyzeWord (const WordTokenizer& lists, ReaderWord& word)
    {
        std::vector<juce::juce_wchar> chars;
        for (auto p = word.normalized.getCharPointer(); ! p.isEmpty();)
            chars.push_back (p.getAndAdvance());

        const int length = (int) chars.size();
        const auto vowelOfEitherCase = [] (juce::juce_wchar c) { return c != 0 && juce::String ("aeiouAEIOU").containsChar (c); };
        word.length = length;
        word.startsWithVowel = length > 0 && vowelOfEitherCase (chars.front());
        word.endsWithVowel = length > 0 && vowelOfEitherCase (chars.back());

        const auto wordCase = caseOf (word.text);
        word.caseClass = (std::int32_t) wordCase;
        word.allCaps = wordCase == ReaderWordCase::upper;
        word.hasHyphen = word.text.containsChar ('-');
        word.hasApostrophe = word.text.containsChar ('\'');

        for (auto c : chars)
        {
            word.hasDigit = word.hasDigit || juce::CharacterFunctions::isDigit (c);
            word.hasX = word.hasX || c == 'x';
            word.hasQ = word.hasQ || c == 'q';
            word.hasZ = word.hasZ || c == 'z';
            word.hasY = word.hasY || c == 'y';
            word.hasW = word.hasW || c == 'w';
            word.hasV = word.hasV || c == 'v';
        }

        // run counts equal neighbouring code points: in "bookkeeper" the runs of o, k and e each
        // reach 2, so maxRepeat is 2. A word of one letter never enters the loop and keeps the
        // initial maxRepeat.
        for (int p = 1, run = 1; p < length; ++p)
        {
            run = chars[(size_t) p] == chars[(size_t) p - 1] ? run + 1 : 1;
            word.hasDoubleLetter = word.hasDoubleLetter || run > 1;
            word.maxRepeat = std::max (word.maxRepeat, run);
        }

        // Counts groups of adjacent vowels, with y counted as a vowel, then drops a final e when
        // there is more than one group. The result is at least 1. "believable" has the groups e,
        // ie, a and e, so 4, and the final e makes it 3.
        int syllables = 0;
        for (size_t i = 0; i < chars.size(); ++i)
            if (isSyllableVowel (chars[i]) && (i == 0 || ! isSyllableVowel (chars[i - 1])))
                ++syllables;
        if (! chars.empty() && chars.back() == 'e' && syllables > 1)
            --syllables;
        word.syllables = std::max (1, syllables);

        // The first listed affix that leaves more than two other code points wins, so list order
        // decides between overlapping ones. A two-letter prefix needs a word of five or more.
        for (const auto& p : lists.prefixes)
            if (p.length() + 2 < length && word.normalized.startsWith (p)) { word.prefix = p; break; }
        for (const auto& s : lists.suffixes)
            if (s.length() + 2 < length && word.normalized.endsWith (s)) { word.suffix = s; break; }

        // root is the span between the prefix and the suffix: with length 12, "un" and "able",
        // that is substring (2, 8). If the prefix and suffix meet or overlap, root is the whole
        // normalized word.
        const int a = word.prefix.length(), b = word.suffix.length();
        word.root = a < length - b ? word.normalized.substring (a, length - b) : word.normalized;

        // Later checks overwrite earlier ones. A prefix found in both lists sets both flags but
        // gets the intensity class, and the time and space names override either.
        auto prefixClass = ReaderPrefixClass::none;
        if (word.prefix.isNotEmpty())
        {
            if (contains (lists.negationPrefixes, word.prefix))    { prefixClass = ReaderPrefixClass::negation;  word.negationPrefix = true; }
            if (contains (lists.intensifierPrefixes, word.prefix)) { prefixClass = ReaderPrefixClass::intensity; word.intensifierPrefix = true; }
            if (isOneOf (word.prefix, { "re", "pre", "post" }))                prefixClass = ReaderPrefixClass::time;
            if (isOneOf (word.prefix, { "trans", "meta", "para", "extra" }))   prefixClass = ReaderPrefixClass::space;
        }
        word.prefixClass = (std::int32_t) prefixClass;

        auto suffixClass = ReaderSuffixClass::none;
        const auto& s = word.suffix;
        if (isOneOf (s, { "tion", "sion", "ment", "ness", "ity" }))   suffixClass = ReaderSuffixClass::noun;
        if (isOneOf (s, { "ful", "less", "ous", "ive", "al" }))       suffixClass = ReaderSuffixClass::adj;
        if (isOneOf (s, { "ize", "ify", "ate", "en" }))               suffixClass = ReaderSuffixClass::verb;
        if (isOneOf (s, { "er", "or", "ist", "ant" }))                suffixClass = ReaderSuffixClass::agent;
        if (s == "ly")                                                suffixClass = ReaderSuffixClass::adv;
        word.suffixClass = (std::int32_t) suffixClass;

        // The part of speech uses its own table, not suffixClass. "ing" and "ed" give VERB and
        // "able" gives ADJ although none of them has a suffix class. Verb and agent suffixes, and
        // an empty suffix, fall through to NOUN.
        word.partOfSpeech = s == "ly" ? "ADV"
                          : isOneOf (s, { "tion", "sion", "ment", "ness", "ity" }) ? "NOUN"
                          : isOneOf (s, { "ing", "ed" }) ? "VERB"
                          : isOneOf (s, { "ful", "less", "ous", "ive", "al", "able" }) ? "ADJ"
                          : "NOUN";

        // 32-bit FNV-1a over the code points. hashNibble keeps the low 4 bits, and hashBytes
        // scales each byte, least significant first, to 0..1.
        std::uint32_t hash = 0x811c9dc5u;
        for (auto c : chars)
            hash = (hash ^ (std::uint32_t) c) * 16777619u;
        word.hash = hash;
        word.hashNibble = (std::int32_t) (hash & 15u);
        for (int k = 0; k < 4; ++k)
            word.hashBytes[(size_t) k] = (float) ((hash >> (8 * k)) & 255u) / 255.0f;
    }

    inline Result tokenize (const WordTokenizer& lists, const juce::String& text)
    {
        Result result;
        // No quote characters are given. The separators include the apostrophe and the hyphen, so
        // "don't" yields "don" and "t". Line breaks are removed rather than spaced, so "a\nb"
        // becomes the single token "ab".
        auto tokens = juce::StringArray::fromTokens (text.removeCharacters ("\r\n\t"), " ,.;:!?\"'()-[]{}/*\\", "");

        int negations = 0, intensifiers = 0;
        double complexitySum = 0.0;
        for (const auto& token : tokens)
        {
            if (token.trim().isEmpty())
                continue;

            ReaderWord word;
            word.text = token;
            word.normalized = token.toLowerCase().removeCharacters (".,;:!?\"'()-");
            analyzeWord (lists, word);
            negations += word.negationPrefix ? 1 : 0;
            intensifiers += word.intensifierPrefix ? 1 : 0;
            // Each word adds 1, plus 1 for a prefix and 1 for a suffix, so its complexity is 1 to
            // 3.
            complexitySum += 1.0 + (word.prefix.isNotEmpty() ? 1.0 : 0.0) + (word.suffix.isNotEmpty() ? 1.0 : 0.0);
            result.words.push_back (word);
        }

        const auto n = (double) result.words.size();
        // With no words the statistics keep their default values. Otherwise each is clamped to
        // 0..1. One negation in five words gives 5 × 1 / 5 = 1.0. The last value is the variance
        // of word lengths over 25, so lengths spread by a standard deviation of five letters reach
        // 1.
        if (n > 0.0)
        {
            double mean = 0.0, squares = 0.0;
            for (const auto& w : result.words)
                mean += w.length;
            mean /= n;
            for (const auto& w : result.words)
                squares += (w.length - mean) * (w.length - mean);

            const auto unit = [] (double v) { return (float) juce::jlimit (0.0, 1.0, v); };
            result.statistics = { unit (5.0 * negations / n), unit (5.0 * intensifiers / n),
                                  unit (complexitySum / n / 3.0), unit (squares / n / 25.0) };
        }

        return result;
    }
}
