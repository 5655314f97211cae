/*
 * Tests the reader's word analysis: phonemes from ReaderPhoneticTable, sound-word lookup,
 * sentiment scoring, a ten-word history, a 32-state transition matrix, and the ReaderWordAnalysis
 * record that joins them with a Lorenz system and a Markov chain. Most tests build a word with
 * wordOf, which runs the real tokenizer. They then pass it to analyse with an index, count and
 * phase triple. Tests that consume random draws seed the CRT generator first, so their state
 * sequence repeats on each run. The last tests drive a DictionaryReader through tokenize and
 * timerCallback to check that rule firing and history clearing follow the same path.
 */
#include <gtest/gtest.h>

#include "effects/dictionary/DictionaryReader.h"
#include "effects/dictionary/WordAnalysis.h"
#include "platform/CrtRand.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace word_analysis_test
{

namespace
{
    using Kind = ReaderPhonemeKind;

    // Returns a default ReaderWord when the tokenizer yields nothing, for example for empty text,
    // so callers never read from an empty vector.
    ReaderWord wordOf (const juce::String& text)
    {
        WordTokenizer tokenizer;
        auto result = tokenizer.tokenize (text);
        return result.words.empty() ? ReaderWord {} : result.words.front();
    }
}

// Digraphs such as ch, ng, th and sh each become one phoneme, while the doubled s in chess gives
// two separate s entries. Digits and the two-byte UTF-8 é get kind other, upper-case Y is read as
// the glide y, and the empty word gives no phonemes at all.
TEST (ReaderWordSounds, PhonemesCarryKindFormantsAndNoiseAndDigraphsJoinOnce)
{
    struct Sound { const char* symbol; Kind kind; float f1, f2, noise; };
    struct Case { const char* word; std::vector<Sound> sounds; };

    const Case cases[] = {
        { "chess", { { "ch", Kind::fricative, 500, 1500, 0.7f }, { "e", Kind::vowel, 400, 2200, 0.0f },
                     { "s", Kind::fricative, 500, 1500, 0.9f }, { "s", Kind::fricative, 500, 1500, 0.9f } } },
        { "length", { { "l", Kind::liquid, 500, 1500, 0.1f }, { "e", Kind::vowel, 400, 2200, 0.0f },
                      { "ng", Kind::fricative, 500, 1500, 0.7f }, { "th", Kind::fricative, 500, 1500, 0.7f } } },
        { "shh", { { "sh", Kind::fricative, 500, 1500, 0.7f }, { "h", Kind::fricative, 500, 1500, 0.9f } } },
        { "2024", { { "2", Kind::other, 500, 1500, 0 }, { "0", Kind::other, 500, 1500, 0 },
                    { "2", Kind::other, 500, 1500, 0 }, { "4", Kind::other, 500, 1500, 0 } } },
        { "Yak", { { "y", Kind::glide, 500, 1500, 0.1f }, { "a", Kind::vowel, 800, 1200, 0 },
                   { "k", Kind::plosive, 500, 1500, 0.2f } } },
        { "\xc3\xa9m", { { "\xc3\xa9", Kind::other, 500, 1500, 0 }, { "m", Kind::nasal, 500, 1500, 0 } } },
        { "", {} },
    };

    // One table serves every case, so phonemize must replace the previous word's phonemes rather
    // than append; otherwise every size check after the first case would fail.
    ReaderPhoneticTable table;
    for (const auto& c : cases)
    {
        table.phonemize (juce::String::fromUTF8 (c.word));
        // ASSERT rather than EXPECT, so the loop below never indexes past a phonemes vector
        // shorter than the expected one.
        ASSERT_EQ (table.phonemes.size(), c.sounds.size()) << c.word;
        for (size_t k = 0; k < c.sounds.size(); ++k)
        {
            const auto& got = table.phonemes[k];
            const auto& want = c.sounds[k];
            EXPECT_EQ (got.symbol, juce::String::fromUTF8 (want.symbol)) << c.word << " #" << k;
            // The stored kind is a std::int32_t, so the enum is cast before comparing.
            EXPECT_EQ (got.kind, (std::int32_t) want.kind) << c.word << " #" << k;
            EXPECT_EQ (got.f1, want.f1) << c.word << " #" << k;
            EXPECT_EQ (got.f2, want.f2) << c.word << " #" << k;
            EXPECT_FLOAT_EQ (got.noise, want.noise) << c.word << " #" << k;
        }
    }
}

// A match counts when either word contains the other ("booming" holds boom, "a" sits inside bang),
// and the first entry in table order wins, so the empty string matches the first entry. Case is
// ignored, and a containment match lowers the entry's intensity, boom's 1.0 becoming 0.7. A miss
// gives category 0, intensity 0 and neutral 0.5 brightness and noisiness.
TEST (ReaderWordSounds, SoundWordsMatchExactlyOrInsideOtherWords)
{
    struct Case { const char* word; bool found; int category; float intensity, brightness, noisiness; };
    const Case cases[] = {
        { "boom",     true,  2, 1.0f,  0.1f, 0.8f },
        { "BOOM",     true,  2, 1.0f,  0.1f, 0.8f },
        { "booming",  true,  2, 0.7f,  0.1f, 0.8f },
        { "thumping", true,  8, 0.21f, 0.5f, 0.1f },   // "hum" comes before "thump"
        { "thump",    true,  1, 0.6f,  0.2f, 0.4f },
        { "a",        true,  1, 0.63f, 0.3f, 0.7f },   // inside "bang"
        { "i",        true,  8, 0.28f, 0.85f, 0.1f },  // inside "chime"
        { "buzz",     true,  5, 0.4f,  0.6f, 0.7f },   // the category without a name
        { "",         true,  1, 0.63f, 0.3f, 0.7f },   // in every word: the first
        { "2024",     false, 0, 0.0f,  0.5f, 0.5f },
        { "table",    false, 0, 0.0f,  0.5f, 0.5f },
    };

    DictionaryReader reader (nullptr);
    for (const auto& c : cases)
    {
        const auto m = reader.lookupSoundWord (c.word);
        EXPECT_EQ (m.found, c.found) << c.word;
        EXPECT_EQ (m.category, c.category) << c.word;
        EXPECT_FLOAT_EQ (m.intensity, c.intensity) << c.word;
        EXPECT_FLOAT_EQ (m.brightness, c.brightness) << c.word;
        EXPECT_FLOAT_EQ (m.noisiness, c.noisiness) << c.word;
    }

    // The table is in code-point order, so the first match in order is well defined.
    const auto& entries = ReaderSoundWordLexicon::entries();
    // A strictly increasing compare over each neighbouring pair also proves that no word appears
    // twice.
    for (size_t k = 1; k < entries.size(); ++k)
        EXPECT_LT (juce::String (entries[k - 1].word).compare (entries[k].word), 0) << entries[k].word;

    // Category 5 has an empty name, which is why buzz is checked by number above rather than by
    // name.
    EXPECT_EQ (soundCategoryName (5), "");
    EXPECT_EQ (soundCategoryName (8), "Music");
}

// A negator in the context flips the valence sign, and negators must match a context word whole.
// An intensifier may sit inside a context word ("every" holds "very"); it multiplies intensity by
// 1.5, 0.45 becoming 0.675, and valence is then held at 1.0. Even an unknown word's small negative
// valence flips under "never".
TEST (ReaderWordMeaning, SentimentFollowsStemsNegatorsAndIntensifiers)
{
    struct Case
    {
        const char* word;
        std::vector<juce::String> context;
        float valence, intensity, arousal, dominance;
        const char* emotion;
    };

    // Where no arousal stem applies, arousal is 0.5 + 0.3 × intensity: love gives 0.5 + 0.3 × 0.45
    // = 0.635, and "very love" gives 0.5 + 0.3 × 0.675 = 0.7025. Scream's 0.65 comes from an
    // arousal stem alone, with intensity 0.
    const Case cases[] = {
        { "love",  {},                 0.7857f, 0.45f,  0.635f,  0.6f, "joy" },
        { "love",  { "we", "not" },   -0.7857f, 0.45f,  0.635f,  0.6f, "anger" },
        { "love",  { "very" },         1.0f,    0.675f, 0.7025f, 0.6f, "joy" },
        { "love",  { "every" },        1.0f,    0.675f, 0.7025f, 0.6f, "joy" },   // contains "very"
        { "LOVE",  { "NOT" },         -0.7857f, 0.45f,  0.635f,  0.6f, "anger" },
        { "love",  { "nothings" },     0.7857f, 0.45f,  0.635f,  0.6f, "joy" },  // negators must match whole
        { "calm",  {},                 0.6883f, 0.275f, 0.5825f, 0.6f, "contentment" },
        { "sad",   {},                -0.7938f, 0.375f, 0.6125f, 0.5f, "anger" },
        { "dark",  {},                -0.7222f, 0.25f,  0.575f,  0.5f, "sadness" },
        { "table", {},                -0.0909f, 0.0f,   0.5f,    0.5f, "neutral" },
        { "chairbacks", {},           -0.0909f, 0.0f,   0.5f,    0.6f, "neutral" },   // more than 8 characters
        { "",      {},                -0.0909f, 0.0f,   0.5f,    0.5f, "neutral" },
        { "",      { "never" },        0.0909f, 0.0f,   0.5f,    0.5f, "neutral" },
        { "swarm", {},                 0.7073f, 0.3f,   0.59f,   0.6f, "contentment" },  // "warm" inside
        { "hopeless", {},              0.7391f, 0.35f,  0.605f,  0.6f, "joy" },          // "hope" inside
        { "scream", {},               -0.0909f, 0.0f,   0.65f,   0.5f, "neutral" },      // arousal stem only
    };

    const ReaderSentimentLexicon lexicon;
    for (const auto& c : cases)
    {
        const auto r = lexicon.score (c.word, c.context);
        // Valence is checked only to 1e-4 because the expected values are written rounded to four
        // decimals.
        EXPECT_NEAR (r.valence, c.valence, 1e-4f) << c.word;
        EXPECT_NEAR (r.intensity, c.intensity, 1e-5f) << c.word;
        EXPECT_NEAR (r.arousal, c.arousal, 1e-5f) << c.word;
        EXPECT_NEAR (r.dominance, c.dominance, 1e-6f) << c.word;
        EXPECT_EQ (r.emotion, c.emotion) << c.word;
    }

    // These counts pin the size of each word list, so adding or removing a stem fails here as well
    // as in the cases above.
    EXPECT_EQ (lexicon.positive.size(), 35u);
    EXPECT_EQ (lexicon.negative.size(), 35u);
    EXPECT_EQ (lexicon.intensifiers.size(), 15u);
    EXPECT_EQ (lexicon.negators.size(), 12u);
    EXPECT_EQ (lexicon.arousalWords.size(), 14u);
}

TEST (ReaderWordMeaning, HistoryKeepsTenWordsAndMeasuresAgainstTheWordBefore)
{
    ReaderWordHistory history;
    // Before any push, measure returns the neutral values rather than dividing by an empty
    // history.
    EXPECT_EQ (history.measure ("any").coherence, 0.5f);   // nothing heard yet: the neutral values
    EXPECT_EQ (history.measure ("any").contentRatio, 0.5f);

    struct Step { const char* word; float coherence, repetition, contentRatio, lengthDeviation; };
    // Repetition is 0.1 for each earlier occurrence of the word ignoring case: "Red" follows one
    // red and gets 0.1, the last red follows two and gets 0.2. lengthDeviation is the distance
    // from the mean length of the held words, over ten. For blue the mean is (3 + 3 + 4) / 3,
    // giving |4 − 10/3| / 10 ≈ 0.067.
    const Step steps[] = {
        { "red",  0.5f,  0.0f, 0.0f,        0.0f },   // one entry: no word before to compare
        { "Red",  1.0f,  0.1f, 0.0f,        0.0f },   // every letter of the word before
        { "blue", 0.25f, 0.0f, 1.0f / 3.0f, (4.0f - 10.0f / 3.0f) / 10.0f },   // only the e
        { "red",  0.0f,  0.2f, 0.25f,       (3.0f - 13.0f / 4.0f) / -10.0f },
    };
    for (const auto& s : steps)
    {
        history.push (s.word);
        const auto r = history.measure (s.word);
        EXPECT_FLOAT_EQ (r.coherence, s.coherence) << s.word;
        EXPECT_FLOAT_EQ (r.repetition, s.repetition) << s.word;
        EXPECT_FLOAT_EQ (r.contentRatio, s.contentRatio) << s.word;
        // The last step's expected value is written with a negative sign, so the absolute value is
        // compared.
        EXPECT_NEAR (r.lengthDeviation, std::abs (s.lengthDeviation), 1e-6f) << s.word;
    }
    // The count of three covers "red", "Red" and "red", so counts are kept by a case-folded key.
    EXPECT_EQ (history.counts["red"], 3);

    // The eleventh word pushes the oldest out, and its count with it.
    ReaderWordHistory ten;
    ten.push ("first");
    for (int k = 0; k < 10; ++k)
        ten.push ("w" + juce::String (k));
    EXPECT_EQ (ten.recent.size(), 10u);
    EXPECT_EQ (ten.recent.front(), "w0");
    EXPECT_EQ (ten.counts.count ("first"), 0u);
    // Ten entries, not eleven, shows that the evicted word's count entry is erased rather than
    // left at zero.
    EXPECT_EQ (ten.counts.size(), 10u);

    ten.clear();
    EXPECT_TRUE (ten.recent.empty());
    EXPECT_TRUE (ten.counts.empty());
}

TEST (ReaderWordMeaning, TransitionRowsStaySummingToOneForAnyStates)
{
    // The matrix is 32 by 32 and starts uniform, each entry 1/32 = 0.03125.
    ReaderTransitionMatrix m;
    EXPECT_EQ (m.entries[5][7], 0.03125f);

    m.reinforce (-3, 40);   // taken as 0 -> 31
    EXPECT_GT (m.entries[0][31], m.entries[0][0]);
    // Reinforcing a transition makes it 1.1 times each other entry of its row after the row is
    // renormalised; the untouched entries stay equal to one another.
    EXPECT_NEAR (m.entries[0][31] / m.entries[0][0], 1.1f, 1e-6f);

    // Seeded so the 5000 random transitions are the same on every run; modulo 40 minus 4 gives
    // states from −4 to 35, both outside the 0 to 31 range.
    platform::crtSrand (11);
    for (int k = 0; k < 5000; ++k)
        m.reinforce (platform::crtRand() % 40 - 4, platform::crtRand() % 40 - 4);

    for (const auto& row : m.entries)
    {
        // Sums are taken in double so that 32 float additions do not add their own rounding error
        // to the 1e-5 tolerance.
        EXPECT_NEAR (std::accumulate (row.begin(), row.end(), 0.0), 1.0, 1e-5);
        for (float e : row)
            EXPECT_TRUE (std::isfinite (e) && e > 0.0f);
    }
}

TEST (ReaderWordFeatures, RecordTakesTheWordItsSoundsAndItsPlaceInTheText)
{
    struct Case
    {
        const char* text;
        float vowelRatio, meanF1, meanF2, noisiness, plosives;
        bool onomatopoeia;
        const char* category;
    };

    // Mean formants come from vowels only: table's a and e give (800 + 400) / 2 = 600 and (1200 +
    // 2200) / 2 = 1700. Words without vowels fall back to 500 and 1500. Noisiness is the summed
    // phoneme noise over the phoneme count, and table's t and b count as two plosives.
    const Case cases[] = {
        { "rhythm", 0.0f, 500.0f, 1500.0f, (0.2f + 0.9f + 0.1f + 0.7f + 0.0f) / 5.0f, 0.0f, false, "" },   // r, h, y, th, m
        { "2024",   0.0f, 500.0f, 1500.0f, 0.0f, 0.0f, false, "" },
        { "table",  0.4f, 600.0f, 1700.0f, (0.3f + 0.1f + 0.1f) / 5.0f, 2.0f, false, "" },
        { "Splash", 0.2f, 800.0f, 1200.0f, (0.9f + 0.2f + 0.1f + 0.7f) / 5.0f, 1.0f, true, "Water" },   // s, p, l, a, sh
    };

    for (const auto& c : cases)
    {
        ReaderWordAnalysis a;
        const auto word = wordOf (c.text);
        // The triple is the word's index, the word count and the phase; documentPosition is 2 / 8
        // = 0.25.
        const auto f = a.analyse (word, { 2, 8, 3 });

        EXPECT_EQ (f.length, word.length) << c.text;
        EXPECT_EQ (f.titleCase, word.caseClass == (int) ReaderWordCase::title) << c.text;
        EXPECT_NEAR (f.vowelRatio, c.vowelRatio, 1e-6f) << c.text;
        EXPECT_EQ (f.meanF1, c.meanF1) << c.text;
        EXPECT_EQ (f.meanF2, c.meanF2) << c.text;
        EXPECT_NEAR (f.noisiness, c.noisiness, 1e-6f) << c.text;
        EXPECT_EQ (f.plosiveCount, c.plosives) << c.text;
        EXPECT_EQ (f.isOnomatopoeia, c.onomatopoeia) << c.text;
        EXPECT_EQ (f.soundCategory, c.category) << c.text;

        // The first application of a fresh reading: one text heard once.
        EXPECT_EQ (a.wordCountTotal, 1) << c.text;
        // One word heard once has probability 1, so both surprisal and entropy come out as 0.
        EXPECT_EQ (f.surprisal, 0.0f) << c.text;
        EXPECT_EQ (f.entropy, 0.0f) << c.text;
        EXPECT_EQ (f.wordIndex, 2);
        EXPECT_EQ (f.wordCount, 8);
        EXPECT_EQ (f.wordPhase, 3);
        EXPECT_EQ (f.documentPosition, 0.25f);
        EXPECT_EQ (f.hash, word.hash);
        // The bucket mixes the Markov chain's current state with the word's hash nibble and wraps
        // at 16.
        EXPECT_EQ (f.hashBucket, (a.markovState + word.hashNibble) % 16);
    }
}

TEST (ReaderWordFeatures, CountsGiveSurprisalAndEntropyAndDriveLorenzAndMarkov)
{
    ReaderWordAnalysis a;
    // Seeded because each analyse call draws from the CRT generator for both the Lorenz system and
    // the Markov chain.
    platform::crtSrand (5);

    const auto cat = wordOf ("cat"), dog = wordOf ("dog");
    a.analyse (cat, { 0, 2, 0 });
    a.analyse (cat, { 0, 2, 0 });
    const auto f = a.analyse (dog, { 1, 2, 0 });

    // Dog is one of three words heard, so its surprisal is −log2(1/3) = log2 3.
    EXPECT_FLOAT_EQ (f.surprisal, std::log2 (3.0f));                   // one of three
    const float h = -(2.0f / 3.0f) * std::log2 (2.0f / 3.0f) - (1.0f / 3.0f) * std::log2 (1.0f / 3.0f);
    EXPECT_FLOAT_EQ (f.entropy, h);                                   // log2 2 = 1
    EXPECT_EQ (a.wordCounts.at ("cat"), 2);

    // Three draws for the Lorenz system and one for the chain per application; the chain's
    // step grows the chosen transition, the system stays within its bounds.
    EXPECT_GE (a.markovState, 0);
    EXPECT_LT (a.markovState, 32);
    for (int k = 0; k < 3000; ++k)
        a.analyse (k % 2 ? cat : dog, { 0, 2, 0 });
    const auto& s = a.lorenzState;
    // After 3000 driven steps the Lorenz state must stay within radius 60, and the pattern derived
    // from it within −15 to 15.
    EXPECT_LE (std::sqrt (s.x * s.x + s.y * s.y + s.z * s.z), 60.0f);
    EXPECT_GE (a.lorenzPattern, -15);
    EXPECT_LE (a.lorenzPattern, 15);
    for (const auto& row : a.transitions.entries)
        EXPECT_NEAR (std::accumulate (row.begin(), row.end(), 0.0), 1.0, 1e-5);

    // forgetHeardWords must clear the counts, the total and the history together, so that
    // surprisal starts afresh.
    a.forgetHeardWords();
    EXPECT_TRUE (a.wordCounts.empty());
    EXPECT_EQ (a.wordCountTotal, 0);
    EXPECT_TRUE (a.history.recent.empty());
}

TEST (ReaderWordFeatures, AHugeTokenIsHeardByItsBeginning)
{
    // A document without spaces is one word, applied 30 times a second.
    ReaderWordAnalysis a;
    // 250000 copies of the eight-letter "boomlove" give two million letters with no space, hence
    // one token.
    const auto huge = wordOf (juce::String::repeatedString ("boomlove", 250000));   // two million letters
    ASSERT_EQ (huge.length, 2000000);

    // A second of ticks of the huge word against the same of its first 256 letters alone: what
    // the analysis reads past the beginning is what sets them apart. Each is the quickest of three
    // tries, so that what a busy machine takes from the thread counts in neither.
    const auto secondOfTicks = [&a] (const ReaderWord& word)
    {
        // Start high so the first attempt always becomes the quickest.
        double quickest = 1.0e9;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            for (int tick = 0; tick < 30; ++tick)
                a.analyse (word, { 0, 1, 0 });
            quickest = std::min (quickest, juce::Time::getMillisecondCounterHiRes() - start);
        }
        return quickest;
    };
    // 32 copies of "boomlove" are exactly the 256 letters that the analysis reads from the huge
    // word.
    const auto beginningMs = secondOfTicks (wordOf (juce::String::repeatedString ("boomlove", 32)));
    const auto hugeMs = secondOfTicks (huge);
    // RecordProperty attaches both timings to the test's XML report, so a slow run can be
    // inspected.
    RecordProperty ("huge_word_ms", juce::String (hugeMs, 2).toStdString());
    RecordProperty ("its_beginning_ms", juce::String (beginningMs, 2).toStdString());
    // The 2 ms added term keeps the bound from failing when the short word's time is close to
    // zero.
    EXPECT_LT (hugeMs, 20.0 * beginningMs + 2.0);

    const auto f = a.analyse (huge, { 0, 1, 0 });

    EXPECT_EQ (f.length, 2000000);                          // the word's own measure
    // Phonemes and history hold only the first 256 letters, while length keeps the full count.
    // Boom in those letters gives the Explosion category, and love gives joy.
    EXPECT_EQ (a.phonetics.phonemes.size(), 256u);           // its first 256 letters sound
    EXPECT_EQ (a.history.recent.back().length(), 256);
    EXPECT_TRUE (f.isOnomatopoeia);
    EXPECT_EQ (f.soundCategory, "Explosion");
    EXPECT_EQ (a.lastSentiment.emotion, "joy");
}

TEST (ReaderWordFeatures, CoherenceRulesFollowTheWordBefore)
{
    // "red red blue": the second red agrees with the first, blue shares only its e.
    DictionaryReader reader (nullptr);
    // Tokenizing fills reader.words, which the lambda indexes directly.
    reader.tokenize ("red red blue");

    const auto fired = [&reader] (int index)
    {
        const auto f = reader.analysis.analyse (reader.words[(size_t) index], { index, 3, 0 });
        juce::StringArray names;
        for (const auto& firing : reader.ruleEngine.evaluate (f))
            names.add (reader.ruleEngine.rules[(size_t) firing.first].name);
        return names;
    };

    // The first word has no word before it, so coherence stays at the neutral 0.5, which fires
    // neither coherence rule.
    auto names = fired (0);   // nothing before it: 0.5
    EXPECT_FALSE (names.contains ("HighCoherence") || names.contains ("LowCoherence"));
    EXPECT_EQ (reader.lastContext.repetition, 0.0f);

    names = fired (1);
    EXPECT_TRUE (names.contains ("HighCoherence"));
    EXPECT_EQ (reader.lastContext.coherence, 1.0f);
    EXPECT_FLOAT_EQ (reader.lastContext.repetition, 0.1f);   // heard once before

    names = fired (2);
    EXPECT_TRUE (names.contains ("LowCoherence"));
    EXPECT_EQ (reader.lastContext.coherence, 0.25f);
    EXPECT_EQ (reader.lastContext.repetition, 0.0f);
}

TEST (ReaderWordFeatures, DevicePrepareEmptiesTheHistoryBeforeTheNextWord)
{
    // Each timerCallback below with reading switched on adds one word to the history, which the
    // assertion after the loop checks.
    DictionaryReader r (nullptr);
    r.tokenize ("alpha beta gamma");
    // Sent synchronously, so whatever the reader does on the toggle has finished before the first
    // tick.
    r.readButton.setToggleState (true, juce::sendNotificationSync);
    for (int t = 0; t < 3; ++t)
        r.timerCallback();
    ASSERT_EQ (r.wordHistory.recent.size(), 3u);

    // prepare only records a request; the history is cleared on the next tick, before that tick's
    // word is pushed.
    r.prepare (48000.0);
    EXPECT_EQ (r.wordHistory.recent.size(), 3u);   // the device thread only asks
    r.timerCallback();
    EXPECT_EQ (r.wordHistory.recent.size(), 1u);   // cleared, then this tick's word
    EXPECT_EQ (r.wordCountTotal, 1);
    EXPECT_EQ (r.lastContext.repetition, 0.0f);
}
}  // namespace word_analysis_test
