/*
 * Tests how WordTokenizer splits text into ReaderWord records and computes statistics for the
 * whole text, then checks how DictionaryReader::tokenize resets its reading state. Table-driven
 * cases pin the morphology, case class, syllables and letter flags of single words, and a hash
 * test pins FNV-1a over code points. The split is then compared field by field with
 * tokenizer_literal::tokenize on fixed examples, seeded random texts and tokens around
 * ReaderWordList::keptRecordBytes. A last test counts heap allocations inside a RealtimeScope
 * while a large text is split.
 */
#include <gtest/gtest.h>

#include "effects/dictionary/DictionaryReader.h"
#include "effects/dictionary/WordTokenizer.h"
#include "support/RealtimeTrap.h"
#include "effects/dictionary/TokenizerLiteral.h"

#include <cstring>
#include <initializer_list>

namespace word_tokenizer_test
{

namespace
{
    // Keeps only each word's normalized spelling, so the split tests check word boundaries and
    // lower-casing without the other fields.
    std::vector<juce::String> normalizedWords (const juce::String& text)
    {
        std::vector<juce::String> out;
        for (const auto& w : WordTokenizer().tokenize (text).words)
            out.push_back (w.normalized);
        return out;
    }

    // Expects the text to make exactly one word. On any other count the check fails, and the first
    // word is returned, or a default ReaderWord when there is none, so the field checks that
    // follow report mismatches instead of reading from an empty vector.
    ReaderWord analysed (const juce::String& text)
    {
        const auto words = WordTokenizer().tokenize (text).words;
        EXPECT_EQ (words.size(), 1u) << text;
        return words.empty() ? ReaderWord {} : words.front();
    }

    using V = std::vector<juce::String>;
}

// Each row is checked against every derived field; allCaps, negationPrefix, intensifierPrefix and
// hasDoubleLetter are asserted to follow from the row's case class, prefix class and maxRepeat
// rather than listed as columns.
TEST (WordTokenizer, AnalysesEachWordsShape)
{
    struct Case
    {
        const char* text;
        const char* normalized;
        ReaderWordCase wordCase;
        const char* prefix;
        const char* suffix;
        const char* root;
        ReaderPrefixClass prefixClass;
        ReaderSuffixClass suffixClass;
        const char* partOfSpeech;
        int syllables, maxRepeat;
    };

    using C = ReaderWordCase;
    using P = ReaderPrefixClass;
    using S = ReaderSuffixClass;

    // maxRepeat is the longest run of one letter: the double s of "Unkindness" gives 2 and "zzzz"
    // gives 4. "McDonald" is still title case despite its inner capital, while "I", "iPhone" and
    // "2024" fall in other. "Ärger" has one syllable because Ä is not a plain vowel, which leaves
    // only the e as a vowel group.
    const Case cases[] = {
        { "Unkindness", "unkindness", C::title,  "un",    "ness", "kind",      P::negation,  S::noun,  "NOUN", 3, 2 },
        { "swimming",   "swimming",   C::lower,  "",      "ing",  "swimm",     P::none,      S::none,  "VERB", 2, 2 },
        { "softly",     "softly",     C::lower,  "",      "ly",   "soft",      P::none,      S::adv,   "ADV",  2, 1 },
        { "seed",       "seed",       C::lower,  "",      "",     "seed",      P::none,      S::none,  "NOUN", 1, 2 },   // "ed" needs 5 letters
        { "bed",        "bed",        C::lower,  "",      "",     "bed",       P::none,      S::none,  "NOUN", 1, 1 },
        { "interplay",  "interplay",  C::lower,  "inter", "",     "play",      P::none,      S::none,  "NOUN", 3, 1 },   // before "in"
        { "undo",       "undo",       C::lower,  "",      "",     "undo",      P::none,      S::none,  "NOUN", 2, 1 },   // "un" leaves too little
        { "overpaid",   "overpaid",   C::lower,  "over",  "",     "paid",      P::intensity, S::none,  "NOUN", 3, 1 },
        { "replay",     "replay",     C::lower,  "re",    "",     "play",      P::time,      S::none,  "NOUN", 2, 1 },
        { "transport",  "transport",  C::lower,  "trans", "",     "port",      P::space,     S::none,  "NOUN", 2, 1 },
        { "singer",     "singer",     C::lower,  "",      "er",   "sing",      P::none,      S::agent, "NOUN", 2, 1 },
        { "hopeful",    "hopeful",    C::lower,  "",      "ful",  "hope",      P::none,      S::adj,   "ADJ",  3, 1 },
        { "NASA",       "nasa",       C::upper,  "",      "",     "nasa",      P::none,      S::none,  "NOUN", 2, 1 },
        { "I",          "i",          C::other,  "",      "",     "i",         P::none,      S::none,  "NOUN", 1, 1 },
        { "iPhone",     "iphone",     C::other,  "",      "",     "iphone",    P::none,      S::none,  "NOUN", 2, 1 },
        { "McDonald",   "mcdonald",   C::title,  "",      "",     "mcdonald",  P::none,      S::none,  "NOUN", 2, 1 },
        { "2024",       "2024",       C::other,  "",      "",     "2024",      P::none,      S::none,  "NOUN", 1, 1 },
        { "the",        "the",        C::lower,  "",      "",     "the",       P::none,      S::none,  "NOUN", 1, 1 },   // final e, one vowel group
        { "make",       "make",       C::lower,  "",      "",     "make",      P::none,      S::none,  "NOUN", 1, 1 },
        { "happy",      "happy",      C::lower,  "",      "",     "happy",     P::none,      S::none,  "NOUN", 2, 2 },   // y is a vowel
        { "rhythm",     "rhythm",     C::lower,  "",      "",     "rhythm",    P::none,      S::none,  "NOUN", 1, 1 },
        { "psst",       "psst",       C::lower,  "",      "",     "psst",      P::none,      S::none,  "NOUN", 1, 2 },
        { "zzzz",       "zzzz",       C::lower,  "",      "",     "zzzz",      P::none,      S::none,  "NOUN", 1, 4 },
        { "Ärger",      "ärger",      C::title,  "",      "er",   "ärg",       P::none,      S::agent, "NOUN", 1, 1 },
    };

    for (const auto& c : cases)
    {
        const auto text = juce::String::fromUTF8 (c.text);
        const auto w = analysed (text);
        EXPECT_EQ (w.text, text) << c.text;
        EXPECT_EQ (w.normalized, juce::String::fromUTF8 (c.normalized)) << c.text;
        EXPECT_EQ (w.caseClass, (int) c.wordCase) << c.text;
        EXPECT_EQ (w.allCaps, c.wordCase == C::upper) << c.text;
        EXPECT_EQ (w.prefix, c.prefix) << c.text;
        EXPECT_EQ (w.suffix, c.suffix) << c.text;
        EXPECT_EQ (w.root, juce::String::fromUTF8 (c.root)) << c.text;
        EXPECT_EQ (w.prefixClass, (int) c.prefixClass) << c.text;
        EXPECT_EQ (w.negationPrefix, c.prefixClass == P::negation) << c.text;
        EXPECT_EQ (w.intensifierPrefix, c.prefixClass == P::intensity) << c.text;
        EXPECT_EQ (w.suffixClass, (int) c.suffixClass) << c.text;
        EXPECT_EQ (w.partOfSpeech, c.partOfSpeech) << c.text;
        EXPECT_EQ (w.syllables, c.syllables) << c.text;
        EXPECT_EQ (w.maxRepeat, c.maxRepeat) << c.text;
        EXPECT_EQ (w.hasDoubleLetter, c.maxRepeat > 1) << c.text;
        // length counts the characters of the normalized string, so ä adds one even though it
        // takes two bytes in UTF-8.
        EXPECT_EQ (w.length, w.normalized.length()) << c.text;
    }
}

TEST (WordTokenizer, FlagsLettersDigitsAndVowelEnds)
{
    const auto quickly = analysed ("Quickly");
    EXPECT_TRUE (quickly.hasQ);
    EXPECT_TRUE (quickly.hasY);
    EXPECT_FALSE (quickly.hasX || quickly.hasZ || quickly.hasW || quickly.hasV || quickly.hasDigit);
    EXPECT_FALSE (quickly.startsWithVowel);
    // "Quickly" ends in y yet endsWithVowel is false, so the vowel-end flag leaves out y even
    // though the syllable count in the table above treats y as a vowel.
    EXPECT_FALSE (quickly.endsWithVowel);

    // x, w, z, v and a digit each appear once; the leading capital O counts as a vowel once
    // normalized to lower case.
    const auto mixed = analysed ("Ovoxwz7a");
    EXPECT_TRUE (mixed.hasX && mixed.hasW && mixed.hasZ && mixed.hasV && mixed.hasDigit);
    EXPECT_TRUE (mixed.startsWithVowel);   // the normalized 'o'
    EXPECT_TRUE (mixed.endsWithVowel);

    EXPECT_FALSE (analysed (juce::String::fromUTF8 ("Ärger")).startsWithVowel);   // only the plain vowels count
}

// FNV-1a 32-bit starts at the offset basis 0x811c9dc5, then for each code point XORs it in and
// multiplies by the prime 16777619.
TEST (WordTokenizer, HashesTheCodePointsWithFnv1a)
{
    const auto a = analysed ("a");
    EXPECT_EQ (a.hash, 0xe40c292cu);
    // hashNibble is the low four bits of the hash, and hashBytes holds its four bytes scaled to
    // 0..1 with the low byte first: 0x2c at index 0 and 0xe4 at index 3.
    EXPECT_EQ (a.hashNibble, 0xc);
    EXPECT_FLOAT_EQ (a.hashBytes[0], 0x2c / 255.0f);
    EXPECT_FLOAT_EQ (a.hashBytes[3], 0xe4 / 255.0f);

    EXPECT_EQ (analysed ("Foobar").hash, 0xbf9cf968u);   // of the normalized spelling

    // Code points, not UTF-8 bytes: one step for "ä".
    const auto umlaut = analysed (juce::String::fromUTF8 ("ä"));
    // The expected value is one XOR-and-multiply round from the offset basis, built from the
    // formula rather than written as a literal.
    EXPECT_EQ (umlaut.hash, (0x811c9dc5u ^ 0xe4u) * 16777619u);
}

// A line break between letters joins them even when a tab follows the break, but a space before
// the break ends the word. The ASCII apostrophe and hyphen-minus split words, so "don't" gives
// two.
TEST (WordTokenizer, SplitsAtBreakCharactersAndJoinsBrokenLines)
{
    struct Case
    {
        const char* text;
        V expected;
    };

    // Texts made only of separators or white space give no words, not empty ones.
    const Case cases[] = {
        { "don't", { "don", "t" } },
        { "well-known", { "well", "known" } },
        { "good\nday", { "goodday" } },
        { "good\r\n\tday", { "goodday" } },
        { "good \nday", { "good", "day" } },
        { "\"Stop!\" (she said) [a/b] {c*d}\\e; f: g? h,i.j", { "stop", "she", "said", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j" } },
        { "Word word WORD", { "word", "word", "word" } },
        { "", {} },
        { " ,,, ... --- ", {} },
        { "   \t\n  ", {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (normalizedWords (juce::String::fromUTF8 (c.text)), c.expected) << c.text;

    // A curly apostrophe and a dash other than the hyphen-minus stay inside the word.
    EXPECT_EQ (normalizedWords (juce::String::fromUTF8 ("don\xe2\x80\x99t a\xe2\x80\x94" "b")),
               (V { juce::String::fromUTF8 ("don\xe2\x80\x99t"), juce::String::fromUTF8 ("a\xe2\x80\x94" "b") }));

    // Because the ASCII apostrophe and hyphen split the text, neither resulting piece has
    // hasHyphen or hasApostrophe set.
    for (const auto& w : WordTokenizer().tokenize ("don't well-known").words)
        EXPECT_FALSE (w.hasHyphen || w.hasApostrophe) << w.text;
}

TEST (WordTokenizer, StatisticsDescribeTheWholeText)
{
    // One negation and one intensifier prefix in ten words; lengths 6, 8 and eight of 3.
    const auto r = WordTokenizer().tokenize ("unkind overpaid cat dog emu fox pig rat yak bee");
    ASSERT_EQ (r.words.size(), 10u);
    // A density of 0.5 for one word in ten fits a share scaled by five, so two negations in two
    // words in the second text go past 1 and are clamped.
    EXPECT_FLOAT_EQ (r.statistics.negationDensity, 0.5f);
    EXPECT_FLOAT_EQ (r.statistics.intensifierDensity, 0.5f);
    EXPECT_FLOAT_EQ (r.statistics.morphologicalComplexity, 0.4f);
    // Worked: lengths 6, 8 and eight 3s have a mean of 3.8. The squared deviations are 4.84 +
    // 17.64 + 8 × 0.64 = 27.6, which over ten words gives 2.76, and the expected value is that
    // divided by 25.
    EXPECT_NEAR (r.statistics.lengthVariance, 2.76f / 25.0f, 1e-6f);

    // Clamped to 1.
    const auto dense = WordTokenizer().tokenize ("unkind unfair");
    EXPECT_EQ (dense.statistics.negationDensity, 1.0f);
    EXPECT_EQ (dense.statistics.intensifierDensity, 0.0f);
}

TEST (WordTokenizer, ReaderRestartsAtTheFirstWordAndKeepsItsWordOnAnEmptyText)
{
    // The reader is built with nullptr and its fields are then set directly, so that it stands
    // midway through a text before the second tokenize.
    DictionaryReader reader (nullptr);
    reader.tokenize ("alpha beta gamma");
    reader.currentIndex = 2;
    reader.wordElapsed = 1.0f;
    reader.wordPhase = 3;

    // A new text restarts reading: the index, elapsed time and phase go back to zero, and
    // currentWordText becomes the first normalized word.
    reader.tokenize ("Delta, epsilon");
    EXPECT_EQ (reader.words.size(), 2u);
    EXPECT_EQ (reader.wordCount.load(), 2);
    EXPECT_EQ (reader.currentIndex, 0);
    EXPECT_EQ (reader.wordElapsed, 0.0f);
    EXPECT_EQ (reader.wordPhase, 0);
    EXPECT_EQ (reader.currentWordText, "delta");

    reader.negationDensity = 0.7f;
    // A text with no words empties the list and zeroes the statistics. It keeps the last word text
    // and leaves the prefix and suffix tables at 41 and 36 entries.
    reader.tokenize (" ... ");
    EXPECT_TRUE (reader.words.empty());
    EXPECT_EQ (reader.wordCount.load(), 0);
    EXPECT_EQ (reader.currentWordText, "delta");
    EXPECT_EQ (reader.negationDensity, 0.0f);
    EXPECT_EQ (reader.prefixes.size(), 41u);
    EXPECT_EQ (reader.suffixes.size(), 36u);
}

//==============================================================================
namespace
{
    // Compares every field, including the hash bytes, and packs the fifteen boolean flags into one
    // vector so a mismatch prints all of them together.
    void expectSameWord (const ReaderWord& a, const ReaderWord& b, const juce::String& where)
    {
        const auto w = where.toStdString();
        EXPECT_EQ (a.text, b.text) << w;
        EXPECT_EQ (a.normalized, b.normalized) << w;
        EXPECT_EQ (a.prefix, b.prefix) << w;
        EXPECT_EQ (a.root, b.root) << w;
        EXPECT_EQ (a.suffix, b.suffix) << w;
        EXPECT_EQ (a.partOfSpeech, b.partOfSpeech) << w;
        EXPECT_EQ (a.length, b.length) << w;
        EXPECT_EQ (a.syllables, b.syllables) << w;
        EXPECT_EQ (a.maxRepeat, b.maxRepeat) << w;
        EXPECT_EQ (a.caseClass, b.caseClass) << w;
        EXPECT_EQ (a.prefixClass, b.prefixClass) << w;
        EXPECT_EQ (a.suffixClass, b.suffixClass) << w;
        EXPECT_EQ (a.hash, b.hash) << w;
        EXPECT_EQ (a.hashNibble, b.hashNibble) << w;
        EXPECT_EQ (a.hashBytes, b.hashBytes) << w;

        const auto flags = [] (const ReaderWord& x)
        {
            return std::vector<bool> { x.startsWithVowel, x.endsWithVowel, x.allCaps, x.negationPrefix, x.intensifierPrefix,
                                       x.hasDoubleLetter, x.hasDigit, x.hasHyphen, x.hasApostrophe,
                                       x.hasX, x.hasQ, x.hasZ, x.hasY, x.hasW, x.hasV };
        };
        EXPECT_EQ (flags (a), flags (b)) << w;
    }

    /** Splits `text` both ways and expects the same words, field by field, and statistics. */
    void expectSplitAsLiteral (const juce::String& text, const juce::String& what)
    {
        // One tokenizer instance feeds both paths. The statistics are compared with exact float
        // equality, since both forms must give identical values.
        const WordTokenizer tokenizer;
        const auto split = tokenizer.tokenize (text);
        const auto literal = tokenizer_literal::tokenize (tokenizer, text);

        // ASSERT leaves the helper on a count mismatch, so the indexed loop never reads past
        // literal.words.
        ASSERT_EQ (split.words.size(), literal.words.size()) << what;
        size_t i = 0;
        for (const auto& word : split.words)
        {
            expectSameWord (word, literal.words[i], what + " word " + juce::String ((int) i));
            ++i;
        }

        const auto& s = split.statistics;
        const auto& l = literal.statistics;
        EXPECT_EQ (s.negationDensity, l.negationDensity) << what;
        EXPECT_EQ (s.intensifierDensity, l.intensifierDensity) << what;
        EXPECT_EQ (s.morphologicalComplexity, l.morphologicalComplexity) << what;
        EXPECT_EQ (s.lengthVariance, l.lengthVariance) << what;
    }

    /** Words and separators drawn from pools that hold every break character, line ends, white
        space that is no break, affixes, capitals and non-ASCII letters. */
    juce::String drawnText (juce::Random& random, int pieces)
    {
        static const char* const words[] = {
            "Unhappiness", "unbelievable", "international", "overpaid", "hyperactive", "transport", "replay",
            "running", "quickly", "red", "reed", "undo", "NASA", "I", "iPhone", "McDonald", "2024", "zzzz",
            "rhythm", "psst", "the", "make", "happy", "x", "Qv", "W", "antidisestablishment", "nonsense",
            "\xc3\x84rger", "\xc3\xbc" "berall", "\xd0\x9c\xd0\xb8\xd1\x80", "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1",
            "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x98\x80", "don\xe2\x80\x99t", "a\xe2\x80\x94" "b", "\xc4\xb0stanbul",
            "caf\xc3\xa9", "\xc3\x9f", "\xef\xac\x81", "\xe2\x85\xa0", "\xd9\xa3",
        };
        // The empty separator lets two words run together, and the multi-character ones put
        // several breaks in a row.
        static const char* const separators[] = {
            " ", "  ", ",", ".", ";", ":", "!", "?", "\"", "'", "(", ")", "-", "[", "]", "{", "}", "/", "*", "\\",
            "\n", "\r\n", "\t", " \n", "\v", "\f", "\xc2\xa0", "\xe3\x80\x80", " \v ", "", "--", "...",
        };

        juce::MemoryOutputStream out;
        for (int i = 0; i < pieces; ++i)
        {
            // Each piece is one word followed by one separator; joins and splits mean the word
            // count can differ from the piece count.
            for (auto* piece : { words[random.nextInt ((int) std::size (words))], separators[random.nextInt ((int) std::size (separators))] })
                out.write (piece, std::strlen (piece));
        }
        return out.toUTF8();
    }
}

TEST (WordTokenizer, SplitsAsTheLiteralFormOnVariedText)
{
    const char* const examples[] = {
        "Unhappiness", "running red reed quickly", "international undo", "don't well-known",
        "the make happy rhythm psst", "NASA I iPhone McDonald 2024", "good\nday", "good \nday", "Word word WORD",
        "", " ... ", "   \t\n  ", "\v \f", "\xe3\x80\x80", "a\xe3\x80\x80" "b",
        "\xc3\x84rger \xc3\xbc" "berall STRA\xc3\x9f" "E \xd0\x9c\xd0\xb8\xd1\x80 \xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1",
        "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xf0\x9f\x98\x80\xf0\x9f\x98\x80 \xc4\xb0stanbul caf\xc3\xa9",
        "don\xe2\x80\x99t a\xe2\x80\x94" "b \xc2\xa0nbsp\xc2\xa0",
    };
    for (auto* example : examples)
        expectSplitAsLiteral (juce::String::fromUTF8 (example), juce::String::fromUTF8 (example).quoted());

    // Seed 11 makes the 40 drawn texts the same on every run, each with 1 to 300 pieces.
    juce::Random random (11);
    for (int round = 0; round < 40; ++round)
        expectSplitAsLiteral (drawnText (random, 1 + random.nextInt (300)), "drawn text " + juce::String (round));

    // Tokens on both sides of the length whose records are made once and kept, a kept one of
    // white space only (dropped), and a text that is one long token.
    const auto run = [] (const char* piece, int times)
    {
        juce::String s;
        for (int i = 0; i < times; ++i)
            s << juce::String::fromUTF8 (piece);
        return s;
    };
    const int edge = ReaderWordList::keptRecordBytes;
    // Worked with edge = keptRecordBytes: "un" plus edge − 6 a's plus "ness" is exactly edge
    // bytes, the b run is edge bytes, and the "Ab" run plus "ly" is 2·edge + 2.
    expectSplitAsLiteral ("un" + run ("a", edge - 6) + "ness x " + run ("b", edge) + " " + run ("Ab", edge) + "ly",
                          "tokens about the kept length");
    // edge / 2 two-byte letters take at most edge bytes and edge / 2 + 1 take more, while the
    // vertical-tab run is edge + 3 bytes of white space.
    expectSplitAsLiteral (run ("\xc3\xa4", edge / 2) + " " + run ("\xc3\xa4", edge / 2 + 1) + " " + run ("\v", edge + 3) + " z",
                          "two-byte letters and white space about the kept length");
    // 50000 × "over" is 200000 bytes and 20000 × "lyA" adds 60000. The newline between letters
    // joins them into one token.
    expectSplitAsLiteral (run ("over", 50000) + "\n" + run ("lyA", 20000), "one long token across a line break");
}

TEST (WordTokenizer, SplittingAllocatesForTheTextNotForEachWord)
{
    if (! testing_rt::trapAvailable())
        GTEST_SKIP() << "the allocation trap is compiled out under sanitizers";

    juce::Random random (5);
    const auto text = drawnText (random, 200000);
    const WordTokenizer tokenizer;

    testing_rt::Counts counts;
    size_t words = 0;
    {
        // The counts are copied before the block ends, so freeing result and closing the scope are
        // not part of the snapshot.
        testing_rt::RealtimeScope scope;
        const auto result = tokenizer.tokenize (text);
        counts = scope.counts();
        words = result.words.size();
    }

    // A record of strings per word would make hundreds of thousands; growing the list of word
    // starts and the copy of the text make a few dozen.
    EXPECT_GT (words, 100000u);
    // More than 100000 words from fewer than 200 allocations shows the cost grows with the text,
    // not with each word.
    EXPECT_LT (counts.allocations, 200u);
}
}  // namespace word_tokenizer_test
