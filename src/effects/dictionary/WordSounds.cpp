/*
 * Spells a word out as sounds from fixed letter tables, names the sound categories, and looks
 * words up in a fixed table of sound words. phonemize rebuilds the phoneme list for each word and
 * then mergeDigraphs folds letter pairs into single sounds, so the list always holds the last word
 * given. lookup tries an exact spelling across the whole static table first, and only then a
 * containment match over the same table.
 */
#include "effects/dictionary/WordSounds.h"

namespace
{
    // Each consonant's breathiness and manner; y and w are glides here, so y never gets vowel
    // formants.
    struct ConsonantSound
    {
        char letter;
        float noise;
        ReaderPhonemeKind kind;
    };

    using K = ReaderPhonemeKind;

    constexpr ConsonantSound consonants[] = {
        { 'b', 0.1f, K::plosive },   { 'c', 0.3f, K::plosive },   { 'd', 0.1f, K::plosive },
        { 'f', 0.8f, K::fricative }, { 'g', 0.1f, K::plosive },   { 'h', 0.9f, K::fricative },
        { 'j', 0.5f, K::fricative }, { 'k', 0.2f, K::plosive },   { 'l', 0.1f, K::liquid },
        { 'm', 0.0f, K::nasal },     { 'n', 0.0f, K::nasal },     { 'p', 0.2f, K::plosive },
        { 'q', 0.3f, K::plosive },   { 'r', 0.2f, K::liquid },    { 's', 0.9f, K::fricative },
        { 't', 0.3f, K::plosive },   { 'v', 0.6f, K::fricative }, { 'w', 0.1f, K::glide },
        { 'x', 0.7f, K::fricative }, { 'y', 0.1f, K::glide },     { 'z', 0.7f, K::fricative },
    };

    struct VowelSound
    {
        char letter;
        float f1, f2;
    };

    // First two formants of each plain vowel; every other sound keeps the struct's 500 and 1500
    // Hz.
    constexpr VowelSound vowels[] = {
        { 'a', 800.0f, 1200.0f }, { 'e', 400.0f, 2200.0f }, { 'i', 300.0f, 2300.0f },
        { 'o', 500.0f, 900.0f },  { 'u', 350.0f, 800.0f },
    };

    const char* const digraphs[] = { "ch", "sh", "th", "ph", "wh", "ng", "ck" };

    // Compares the character with lower-case ASCII letters only, vowels before consonants. The
    // symbol is always the character itself, so sounds can later be joined by their spelling.
    ReaderPhoneme soundOf (juce::juce_wchar c)
    {
        ReaderPhoneme p;
        p.symbol = juce::String::charToString (c);

        for (const auto& v : vowels)
            if (c == (juce::juce_wchar) v.letter)
            {
                p.kind = (std::int32_t) K::vowel;
                p.f1 = v.f1;
                p.f2 = v.f2;
                return p;
            }

        for (const auto& k : consonants)
            if (c == (juce::juce_wchar) k.letter)
            {
                p.kind = (std::int32_t) k.kind;
                p.noise = k.noise;
                return p;
            }

        // Digits, signs and letters beyond a to z (accented ones included) have no sound here.
        p.kind = (std::int32_t) K::other;
        return p;
    }
}

//==============================================================================
void ReaderPhoneticTable::phonemize (const juce::String& word)
{
    // Clearing first keeps the previous word's sounds out; lower-casing lets capitals match the
    // tables.
    phonemes.clear();
    const auto lower = word.toLowerCase();
    for (auto p = lower.getCharPointer(); ! p.isEmpty();)
        phonemes.push_back (soundOf (p.getAndAdvance()));

    mergeDigraphs();
}

void ReaderPhoneticTable::mergeDigraphs()
{
    // The bound is re-read on every pass because a merge shortens the list, and after a merge j
    // moves on past the joined sound: "church" becomes ch, u, r, ch and "thing" becomes th, i, ng.
    for (size_t j = 0; j + 1 < phonemes.size(); ++j)
    {
        // Compared by spelling, so only two single letters can form a digraph; the seven spellings
        // all differ, so their order does not matter.
        const auto joined = phonemes[j].symbol + phonemes[j + 1].symbol;
        for (auto* d : digraphs)
        {
            if (joined != d)
                continue;

            // Joined sounds are all breathy enough to count as fricatives here, ng and ck too.
            phonemes[j].symbol = joined;
            phonemes[j].kind = (std::int32_t) K::fricative;
            phonemes[j].noise = 0.7f;
            phonemes.erase (phonemes.begin() + (std::ptrdiff_t) j + 1);
            break;
        }
    }
}

//==============================================================================
juce::String soundCategoryName (std::int32_t category)
{
    // Any value outside the named ones, including none, 5 and out-of-range numbers, falls through
    // to the empty string.
    switch ((ReaderSoundCategory) category)
    {
        case ReaderSoundCategory::impact:    return "Impact";
        case ReaderSoundCategory::explosion: return "Explosion";
        case ReaderSoundCategory::water:     return "Water";
        case ReaderSoundCategory::air:       return "Air";
        case ReaderSoundCategory::voice:     return "Voice";
        case ReaderSoundCategory::machine:   return "Machine";
        case ReaderSoundCategory::music:     return "Music";
        case ReaderSoundCategory::none:
        case ReaderSoundCategory::unnamed:
        default:                             return {};
    }
}

// Built once, on the first call. The category numbers are ReaderSoundCategory values; 5, used by
// buzz, chirp, growl, howl and roar, has no name.
const std::array<ReaderSoundWordLexicon::Entry, ReaderSoundWordLexicon::size>& ReaderSoundWordLexicon::entries()
{
    // noisiness, brightness, intensity, category
    static const std::array<Entry, size> table { {
        { "bang",    { 0.7f,  0.3f,  0.9f,  1 } }, { "beep",    { 0.1f,  0.8f,  0.4f,  7 } },
        { "boom",    { 0.8f,  0.1f,  1.0f,  2 } }, { "bubble",  { 0.3f,  0.6f,  0.3f,  3 } },
        { "buzz",    { 0.7f,  0.6f,  0.4f,  5 } }, { "chime",   { 0.1f,  0.85f, 0.4f,  8 } },
        { "chirp",   { 0.2f,  0.9f,  0.4f,  5 } }, { "clank",   { 0.6f,  0.4f,  0.6f,  7 } },
        { "click",   { 0.3f,  0.7f,  0.3f,  7 } }, { "crack",   { 0.7f,  0.6f,  0.8f,  1 } },
        { "crash",   { 0.9f,  0.4f,  0.95f, 1 } }, { "ding",    { 0.1f,  0.9f,  0.5f,  8 } },
        { "drip",    { 0.2f,  0.7f,  0.3f,  3 } }, { "giggle",  { 0.2f,  0.8f,  0.5f,  6 } },
        { "groan",   { 0.25f, 0.2f,  0.5f,  6 } }, { "growl",   { 0.5f,  0.15f, 0.7f,  5 } },
        { "gurgle",  { 0.5f,  0.4f,  0.4f,  3 } }, { "hiss",    { 0.9f,  0.8f,  0.5f,  4 } },
        { "howl",    { 0.3f,  0.4f,  0.8f,  5 } }, { "hum",     { 0.1f,  0.5f,  0.3f,  8 } },
        { "knock",   { 0.3f,  0.5f,  0.5f,  1 } }, { "mumble",  { 0.4f,  0.3f,  0.3f,  6 } },
        { "murmur",  { 0.3f,  0.4f,  0.2f,  6 } }, { "puff",    { 0.6f,  0.5f,  0.3f,  4 } },
        { "ring",    { 0.1f,  0.8f,  0.5f,  8 } }, { "roar",    { 0.4f,  0.2f,  0.95f, 5 } },
        { "scream",  { 0.4f,  0.9f,  1.0f,  6 } }, { "shout",   { 0.3f,  0.7f,  0.85f, 6 } },
        { "sigh",    { 0.4f,  0.4f,  0.3f,  6 } }, { "slam",    { 0.6f,  0.3f,  0.85f, 1 } },
        { "slosh",   { 0.5f,  0.3f,  0.5f,  3 } }, { "smash",   { 0.85f, 0.5f,  0.9f,  1 } },
        { "splash",  { 0.6f,  0.5f,  0.7f,  3 } }, { "strum",   { 0.15f, 0.5f,  0.4f,  8 } },
        { "swoosh",  { 0.7f,  0.6f,  0.5f,  4 } }, { "tap",     { 0.2f,  0.7f,  0.3f,  1 } },
        { "thud",    { 0.5f,  0.2f,  0.7f,  1 } }, { "thump",   { 0.4f,  0.2f,  0.6f,  1 } },
        { "twang",   { 0.2f,  0.6f,  0.5f,  8 } }, { "vroom",   { 0.5f,  0.3f,  0.8f,  7 } },
        { "whir",    { 0.5f,  0.6f,  0.4f,  7 } }, { "whisper", { 0.85f, 0.7f,  0.2f,  6 } },
        { "whoosh",  { 0.8f,  0.5f,  0.6f,  4 } }, { "zoom",    { 0.4f,  0.5f,  0.7f,  7 } },
    } };
    return table;
}

ReaderSoundWordMatch ReaderSoundWordLexicon::lookup (const juce::String& word) const
{
    const auto w = word.toLowerCase();
    // Copies the category, brightness and noisiness unchanged and scales only the intensity.
    const auto match = [] (const ReaderSoundWordEntry& e, float intensityScale)
    {
        return ReaderSoundWordMatch { true, e.category, e.intensity * intensityScale, e.brightness, e.noisiness };
    };

    // The whole table is tried for an exact spelling before any containment, so an exact word is
    // never shadowed by an earlier entry it only overlaps.
    for (const auto& e : entries())
        if (w == e.word)
            return match (e.values, 1.0f);

    // A sound word inside a longer word, or a fragment of one, still sounds, but less.
    for (const auto& e : entries())
    {
        const juce::String entryWord (e.word);
        // Containment counts either way round, and table order decides: "crashing" gives crash at
        // 0.95 × 0.7 = 0.665, and a one-letter word like "a" gives bang at 0.63.
        if (w.contains (entryWord) || entryWord.contains (w))
            return match (e.values, 0.7f);
    }

    // Not found: category 0, intensity 0, brightness and noisiness at 0.5.
    return {};
}
