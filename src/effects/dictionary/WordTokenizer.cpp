/*
 * Splits a text into words at fixed break characters and analyses each word's spelling: length,
 * syllables, letter flags, case, prefix, suffix, root and a hash. tokenize keeps each word as a
 * byte offset into its own copy of the text, and stores whole records only for tokens longer than
 * keptRecordBytes. ReaderWordList::operator[] rebuilds any other word on demand through the shared
 * tokenizer's makeWord. For short tokens, tokenize takes the affix facts from a code-point copy
 * built by measureToken and findAffix, which apply the same rules as makeWord, findPrefix and
 * findSuffix, so the statistics agree with the records built later.
 */
#include "effects/dictionary/WordTokenizer.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <limits>

namespace
{
    // A token is cut at these; nothing quotes them.
    constexpr const char* breakCharacters = " ,.;:!?\"'()-[]{}/*\\";

    // Taken out of a token's normalized spelling (all of them also cut tokens, but a caller
    // may hand analyzeWord a record of its own).
    constexpr const char* strippedCharacters = ".,;:!?\"'()-";

    /** Membership of ASCII characters in a set, looked up rather than searched. */
    struct AsciiSet
    {
        // Filled at compile time. contains checks the range first, so a code point of 128 or above
        // never indexes the table and is never a member.
        constexpr explicit AsciiSet (const char* members) : in {}
        {
            for (; *members != 0; ++members)
                in[(unsigned char) *members] = true;
        }

        constexpr bool contains (juce::juce_wchar c) const noexcept { return c >= 0 && c < 128 && in[(size_t) c]; }

        bool in[128];
    };

    constexpr AsciiSet breaks (breakCharacters);
    constexpr AsciiSet stripped (strippedCharacters);

    bool isOneOf (const juce::String& s, std::initializer_list<const char*> list)
    {
        for (auto* entry : list)
            if (s == entry)
                return true;
        return false;
    }

    bool contains (const std::vector<juce::String>& list, const juce::String& s)
    {
        return std::find (list.begin(), list.end(), s) != list.end();
    }

    bool isAsciiVowelOfEitherCase (juce::juce_wchar c)
    {
        switch (c)
        {
            case 'a': case 'e': case 'i': case 'o': case 'u':
            case 'A': case 'E': case 'I': case 'O': case 'U':
                return true;
            default:
                return false;
        }
    }

    // Lower-case only, and it counts y, unlike the phoneme tables, so "rhythm" has one syllable.
    bool isSyllableVowel (juce::juce_wchar c)
    {
        return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
    }

    std::vector<juce::juce_wchar> codePointsOf (const juce::String& s)
    {
        std::vector<juce::juce_wchar> points;
        for (auto p = s.getCharPointer(); ! p.isEmpty();)
            points.push_back (p.getAndAdvance());
        return points;
    }

    ReaderWordCase caseOf (const juce::String& text)
    {
        bool anyUpper = false, anyLower = false;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            anyUpper = anyUpper || juce::CharacterFunctions::isUpperCase (c);
            anyLower = anyLower || juce::CharacterFunctions::isLowerCase (c);
        }

        // Title needs both cases and an upper-case first character, so "HeLLo" is title and
        // "hELLO" is other. All upper needs two characters, so "I" is other, and text with no
        // cased characters, such as "42", is other too.
        if (anyUpper && anyLower)
            return juce::CharacterFunctions::isUpperCase (text[0]) ? ReaderWordCase::title : ReaderWordCase::other;
        if (anyUpper)
            return text.length() >= 2 ? ReaderWordCase::upper : ReaderWordCase::other;
        return anyLower ? ReaderWordCase::lower : ReaderWordCase::other;
    }

    // An empty suffix and any unlisted one, such as er or est, read as NOUN.
    juce::String partOfSpeechFor (const juce::String& suffix)
    {
        if (suffix == "ly")
            return "ADV";
        if (isOneOf (suffix, { "tion", "sion", "ment", "ness", "ity" }))
            return "NOUN";
        if (isOneOf (suffix, { "ing", "ed" }))
            return "VERB";
        if (isOneOf (suffix, { "ful", "less", "ous", "ive", "al", "able" }))
            return "ADJ";
        return "NOUN";
    }

    ReaderSuffixClass suffixClassFor (const juce::String& suffix)
    {
        // Later lists win; several of these endings are not searched for and never occur, the
        // lists say what a suffix would mean.
        auto result = ReaderSuffixClass::none;
        if (isOneOf (suffix, { "tion", "sion", "ment", "ness", "ity" }))   result = ReaderSuffixClass::noun;
        if (isOneOf (suffix, { "ful", "less", "ous", "ive", "al" }))       result = ReaderSuffixClass::adj;
        if (isOneOf (suffix, { "ize", "ify", "ate", "en" }))               result = ReaderSuffixClass::verb;
        if (isOneOf (suffix, { "er", "or", "ist", "ant" }))                result = ReaderSuffixClass::agent;
        if (suffix == "ly")                                                result = ReaderSuffixClass::adv;
        return result;
    }
}

//==============================================================================
ReaderWord ReaderWordList::operator[] (size_t index) const
{
    jassert (index < starts.size());

    // keptIndices is ascending because tokenize appends indices in order, which this binary search
    // needs; a hit returns the stored record whole.
    const auto kept = std::lower_bound (keptIndices.begin(), keptIndices.end(), (std::uint32_t) index);
    if (kept != keptIndices.end() && *kept == index)
        return keptRecords[(size_t) (kept - keptIndices.begin())];

    // The word runs from its start to the next break character, as it did when it was split.
    const juce::CharPointer_UTF8 start (text.toRawUTF8() + starts[index]);
    auto end = start;
    // Uses the same break set as measureToken, so the rebuilt token spans exactly the bytes that
    // were counted.
    while (! end.isEmpty() && ! breaks.contains (*end))
        ++end;

    // Every tokenizer is built with the same lists, so the shared one analyses the word as the
    // splitting one did.
    return WordTokenizer::shared().makeWord (juce::String (start, end));
}

//==============================================================================
/** What the split needs to know of one token, measured without making its strings. */
struct WordTokenizer::TokenShape
{
    const char* end = nullptr;   // the break character or the text's end after the token
    bool blank = true;           // nothing but white space, or nothing at all
};

WordTokenizer::WordTokenizer()
    : prefixes { "un", "re", "pre", "dis", "mis", "non", "anti", "trans", "inter", "hyper", "sub", "super",
                 "ultra", "mega", "over", "under", "out", "up", "down", "de", "in", "im", "ir", "il", "en",
                 "em", "ex", "bio", "auto", "tele", "semi", "mono", "bi", "tri", "multi", "poly", "neo",
                 "pseudo", "proto", "micro", "macro" },
      suffixes { "tion", "sion", "ment", "ness", "ly", "able", "ible", "ism", "ist", "ize", "ify", "ful",
                 "less", "ing", "ed", "er", "est", "ous", "ive", "al", "ial", "ical", "ure", "ence", "ance",
                 "ity", "ty", "dom", "ship", "hood", "ward", "wise", "like", "ling", "let", "ette" },
      negationPrefixes { "un", "in", "im", "ir", "il", "non", "dis", "mis" },
      intensifierPrefixes { "hyper", "super", "ultra", "mega", "over" }
{
    // The flags are index-aligned with prefixPoints, so the index that findAffix returns reads
    // them directly.
    for (const auto& p : prefixes)
    {
        prefixPoints.push_back (codePointsOf (p));
        prefixNegates.push_back (contains (negationPrefixes, p));
        prefixIntensifies.push_back (contains (intensifierPrefixes, p));
    }

    for (const auto& s : suffixes)
        suffixPoints.push_back (codePointsOf (s));
}

const WordTokenizer& WordTokenizer::shared()
{
    // Constructed once, on first use.
    static const WordTokenizer tokenizer;
    return tokenizer;
}

juce::String WordTokenizer::findPrefix (const juce::String& normalizedWord) const
{
    const int length = normalizedWord.length();
    // The first prefix in list order that leaves at least three characters wins: "understand" gets
    // un rather than under, "international" gets inter because it comes before in, and "unit" gets
    // none.
    for (const auto& p : prefixes)
        if (p.length() + 2 < length && normalizedWord.startsWith (p))
            return p;
    return {};
}

juce::String WordTokenizer::findSuffix (const juce::String& normalizedWord, int length) const
{
    // Same rule from the end, tested against the code-point length that analyzeWord counted:
    // "happiness" gets ness, and "magical" gets al, which comes before ical.
    for (const auto& s : suffixes)
        if (s.length() + 2 < length && normalizedWord.endsWith (s))
            return s;
    return {};
}

void WordTokenizer::analyzeWord (ReaderWord& word) const
{
    // One pass over the normalized spelling, which may be a whole text without spaces.
    int length = 0, syllables = 0, run = 1;
    juce::juce_wchar first = 0, previous = 0;
    bool previousIsVowel = false;
    // 32-bit FNV-1a over whole code points of the normalized spelling, so "Word." and "word" get
    // the same hash.
    std::uint32_t hash = 0x811c9dc5u;

    word.hasDigit = word.hasX = word.hasQ = word.hasZ = word.hasY = word.hasW = word.hasV = false;
    word.hasDoubleLetter = false;
    word.maxRepeat = 1;

    for (auto p = word.normalized.getCharPointer(); ! p.isEmpty(); ++length)
    {
        const auto c = p.getAndAdvance();

        if (length == 0)
        {
            first = c;
        }
        else if (c == previous)
        {
            // A run counts equal neighbours: "bookkeeper" has maxRepeat 2 and "zzz" has 3; a word
            // with no repeats keeps 1.
            ++run;
            word.hasDoubleLetter = true;
            word.maxRepeat = std::max (word.maxRepeat, run);
        }
        else
        {
            run = 1;
        }

        word.hasDigit = word.hasDigit || juce::CharacterFunctions::isDigit (c);
        word.hasX = word.hasX || c == 'x';
        word.hasQ = word.hasQ || c == 'q';
        word.hasZ = word.hasZ || c == 'z';
        word.hasY = word.hasY || c == 'y';
        word.hasW = word.hasW || c == 'w';
        word.hasV = word.hasV || c == 'v';

        // A syllable starts at every vowel that does not follow another.
        const bool isVowel = isSyllableVowel (c);
        // Vowel groups: "beautiful" counts e, i and u for 3, and "queue" counts once.
        if (isVowel && ! previousIsVowel)
            ++syllables;

        hash ^= (std::uint32_t) c;
        hash *= 16777619u;

        previous = c;
        previousIsVowel = isVowel;
    }

    word.length = length;
    word.startsWithVowel = length > 0 && isAsciiVowelOfEitherCase (first);
    word.endsWithVowel = length > 0 && isAsciiVowelOfEitherCase (previous);

    // A silent final e ("make") adds no syllable, unless it is the only vowel ("the").
    if (length > 0 && previous == 'e' && syllables > 1)
        --syllables;
    // At least one syllable, even for "tsk" or an empty spelling.
    word.syllables = std::max (1, syllables);

    // Case is read from the original text, because the normalized spelling is lower-cased.
    const auto wordCase = caseOf (word.text);
    word.caseClass = (std::int32_t) wordCase;
    word.allCaps = wordCase == ReaderWordCase::upper;

    // Hyphen and apostrophe are break characters, so words from tokenize never contain them; only
    // a record a caller builds itself can set these.
    word.hasHyphen = word.text.containsChar ('-');
    word.hasApostrophe = word.text.containsChar ('\'');

    word.prefix = findPrefix (word.normalized);
    word.suffix = findSuffix (word.normalized, length);

    const int a = word.prefix.length(), b = word.suffix.length();
    // The root drops both affixes, so "unkindness" gives kind. When the affixes would meet or
    // overlap, the root is the whole normalized spelling.
    word.root = a < length - b ? word.normalized.substring (a, length - b) : word.normalized;

    auto prefixClass = ReaderPrefixClass::none;
    word.negationPrefix = word.intensifierPrefix = false;
    // Each test can replace the class that an earlier one set; the two flags are set independently
    // of the class.
    if (word.prefix.isNotEmpty())
    {
        if (contains (negationPrefixes, word.prefix))
        {
            prefixClass = ReaderPrefixClass::negation;
            word.negationPrefix = true;
        }
        if (contains (intensifierPrefixes, word.prefix))
        {
            prefixClass = ReaderPrefixClass::intensity;
            word.intensifierPrefix = true;
        }
        if (isOneOf (word.prefix, { "re", "pre", "post" }))
            prefixClass = ReaderPrefixClass::time;
        if (isOneOf (word.prefix, { "trans", "meta", "para", "extra" }))
            prefixClass = ReaderPrefixClass::space;
    }
    word.prefixClass = (std::int32_t) prefixClass;

    word.suffixClass = (std::int32_t) suffixClassFor (word.suffix);
    word.partOfSpeech = partOfSpeechFor (word.suffix);

    word.hash = hash;
    // The low four bits give hashNibble, 0..15. In hashBytes, byte k of the hash, lowest first, is
    // scaled to 0..1.
    word.hashNibble = (std::int32_t) (hash & 15u);
    for (int k = 0; k < 4; ++k)
        word.hashBytes[(size_t) k] = (float) ((hash >> (8 * k)) & 255u) / 255.0f;
}

ReaderWord WordTokenizer::makeWord (const juce::String& token) const
{
    ReaderWord word;
    word.text = token;
    // Lower-cases before stripping; measureToken follows the same order, so its code points match
    // this spelling.
    word.normalized = token.toLowerCase().removeCharacters (strippedCharacters);
    analyzeWord (word);
    return word;
}

void WordTokenizer::measureToken (juce::CharPointer_UTF8 start, TokenShape& shape, std::vector<juce::juce_wchar>& scratch) const
{
    // The normalized spelling, character by character as makeWord would have it (lower-cased,
    // then the stripped characters dropped), up to the length whose records are kept whole.
    scratch.clear();
    shape.blank = true;

    // Stops at the first break character or the terminator. shape.end points at that byte, and
    // tokenize reads it to know whether the text has ended.
    for (auto p = start;;)
    {
        const auto here = p;
        const auto c = p.getAndAdvance();
        if (c == 0 || breaks.contains (c))
        {
            shape.end = here.getAddress();
            return;
        }

        // A token made only of white space that is not a break character counts as blank, and
        // tokenize skips it.
        shape.blank = shape.blank && juce::CharacterFunctions::isWhitespace (c);

        // A token of at most keptRecordBytes bytes has no more characters than that, so the cap
        // never drops any of them; longer tokens are made whole, and scratch is not used for them.
        if (scratch.size() <= (size_t) ReaderWordList::keptRecordBytes)
        {
            const auto lower = juce::CharacterFunctions::toLowerCase (c);
            if (! stripped.contains (lower))
                scratch.push_back (lower);
        }
    }
}

int WordTokenizer::findAffix (const std::vector<std::vector<juce::juce_wchar>>& affixes,
                              const std::vector<juce::juce_wchar>& word, bool atEnd) const
{
    // The same test as findPrefix and findSuffix: the first affix that leaves three characters.
    for (size_t i = 0; i < affixes.size(); ++i)
    {
        const auto& affix = affixes[i];
        // Same test in size terms: skips any affix that would leave fewer than three code points.
        if (affix.size() + 2 >= word.size())
            continue;

        // For a suffix, compares the last affix.size() code points; the size test above keeps this
        // inside the word.
        const auto from = atEnd ? word.end() - (std::ptrdiff_t) affix.size() : word.begin();
        if (std::equal (affix.begin(), affix.end(), from))
            return (int) i;
    }
    return -1;
}

WordTokenizer::Result WordTokenizer::tokenize (const juce::String& text, const std::function<bool()>& shouldStop) const
{
    Result result;
    auto& list = result.words;

    // The words point into this copy, the only one kept.
    list.text = text.removeCharacters ("\r\n\t");
    // Removing CR, LF and tab joins the characters on either side, so a line break with no break
    // character next to it merges two words into one token. Offsets are bytes into this copy.
    const char* const base = list.text.toRawUTF8();
    const auto textBytes = list.text.getNumBytesAsUTF8();

    int negations = 0, intensifiers = 0;
    double complexitySum = 0.0;
    std::vector<std::int32_t> lengths;   // for the variance, which needs the mean first
    std::vector<juce::juce_wchar> scratch;
    TokenShape shape;
    int sinceCheck = 0;

    // Offsets are held in 32 bits: a text past 4 GiB (far beyond any paste or document the
    // reader takes) is read up to there.
    const auto lastStart = (size_t) std::numeric_limits<std::uint32_t>::max();

    for (auto start = juce::CharPointer_UTF8 (base);;)
    {
        // Polled once every 1024 passes, blank and empty tokens included. A stop returns an empty
        // result with default statistics.
        if (shouldStop && ++sinceCheck >= 1024)
        {
            sinceCheck = 0;
            if (shouldStop())
                return {};
        }

        const auto offset = (size_t) (start.getAddress() - base);
        // Empty text has zero bytes and yields no words.
        if (offset > lastStart || offset >= textBytes)
            break;

        measureToken (start, shape, scratch);
        const auto bytes = (size_t) (shape.end - start.getAddress());
        const bool last = *shape.end == 0;

        // Empty tokens between adjacent breaks, as in ", ", and blank tokens get no index, but the
        // loop still steps past them.
        if (bytes > 0 && ! shape.blank)
        {
            const auto index = (std::uint32_t) list.starts.size();
            list.starts.push_back ((std::uint32_t) offset);

            int length = 0;
            bool negation = false, intensifier = false, hasPrefix = false, hasSuffix = false;

            // A long token is analysed in full and stored, so operator[] returns it without
            // rescanning; its index joins keptIndices in ascending order.
            if (bytes > (size_t) ReaderWordList::keptRecordBytes)
            {
                auto word = makeWord (juce::String (start, juce::CharPointer_UTF8 (shape.end)));
                length = word.length;
                negation = word.negationPrefix;
                intensifier = word.intensifierPrefix;
                hasPrefix = word.prefix.isNotEmpty();
                hasSuffix = word.suffix.isNotEmpty();
                list.keptIndices.push_back (index);
                list.keptRecords.push_back (std::move (word));
            }
            else
            {
                // Here scratch holds the whole normalized spelling, so its size is the length
                // makeWord would give.
                length = (int) scratch.size();
                const int prefix = findAffix (prefixPoints, scratch, false);
                hasPrefix = prefix >= 0;
                hasSuffix = findAffix (suffixPoints, scratch, true) >= 0;
                negation = hasPrefix && prefixNegates[(size_t) prefix];
                intensifier = hasPrefix && prefixIntensifies[(size_t) prefix];
            }

            lengths.push_back (length);
            negations += negation ? 1 : 0;
            intensifiers += intensifier ? 1 : 0;
            complexitySum += 1.0 + (hasPrefix ? 1.0 : 0.0) + (hasSuffix ? 1.0 : 0.0);
        }

        if (last)
            break;

        // Every break character is one ASCII byte, so the byte after shape.end starts the next
        // token.
        start = juce::CharPointer_UTF8 (shape.end + 1);
    }

    const auto n = (double) lengths.size();
    // With no words the statistics keep their defaults.
    if (n > 0.0)
    {
        double meanLength = 0.0;
        for (auto length : lengths)
            meanLength += length;
        meanLength /= n;

        double squares = 0.0;
        for (auto length : lengths)
            squares += (length - meanLength) * (length - meanLength);

        const auto unit = [] (double v) { return (float) juce::jlimit (0.0, 1.0, v); };
        auto& s = result.statistics;
        // Scaled by five and clamped: 10 negation prefixes in 100 words give 0.5, and 20 or more
        // give 1.
        s.negationDensity = unit (5.0 * negations / n);
        s.intensifierDensity = unit (5.0 * intensifiers / n);
        // Each word scores 1 to 3, so a text with no affixes gives 1/3, and one where every word
        // has both gives 1.
        s.morphologicalComplexity = unit (complexitySum / n / 3.0);
        // Population variance divided by 25: lengths 2 and 8 have mean 5 and variance 9, giving
        // 0.36; a standard deviation of 5 characters or more gives 1.
        s.lengthVariance = unit (squares / n / 25.0);
    }

    return result;
}
