#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

/** How a sound of a word is made. */
enum class ReaderPhonemeKind : std::int32_t
{
    vowel = 0, consonant = 1, fricative = 2, plosive = 3, nasal = 4, liquid = 5, glide = 6, other = 7
};

/** One sound of a written word: a letter, or two letters that sound as one. */
struct ReaderPhoneme
{
    juce::String symbol;
    std::int32_t kind = (std::int32_t) ReaderPhonemeKind::other;
    float f1 = 500.0f, f2 = 1500.0f;   // first two formants, Hz (vowels only; others keep these)
    float noise = 0.0f;                // 0..1, how much of the sound is breath or hiss
};

/** Spells a word out as sounds. Message thread; keeps the last word's sounds for the caller. */
class ReaderPhoneticTable
{
public:
    /** Replaces `phonemes` with the sounds of `word`, lower-cased, one per character, then
        joins the two-letter sounds. Letters outside a to z are sounds of kind other. */
    void phonemize (const juce::String& word);

    /** Joins neighbouring pairs that spell one sound (ch, sh, th, ph, wh, ng, ck); a joined
        sound is never joined again, so "shh" stays sh, h. */
    void mergeDigraphs();

    std::vector<ReaderPhoneme> phonemes;
};

/** The sound categories of the sound words; 5 has no name. */
enum class ReaderSoundCategory : std::int32_t
{
    none = 0, impact = 1, explosion = 2, water = 3, air = 4, unnamed = 5, voice = 6, machine = 7, music = 8
};

/** "Impact", "Explosion", "Water", "Air", "Voice", "Machine", "Music"; empty for any other. */
juce::String soundCategoryName (std::int32_t category);

struct ReaderSoundWordEntry
{
    float noisiness = 0.0f, brightness = 0.0f, intensity = 0.0f;
    std::int32_t category = 0;
};

struct ReaderSoundWordMatch
{
    bool found = false;
    std::int32_t category = 0;
    float intensity = 0.0f, brightness = 0.5f, noisiness = 0.5f;
};

/** The 44 sound words (onomatopoeia), in code-point order of their spelling. */
class ReaderSoundWordLexicon
{
public:
    struct Entry
    {
        const char* word;
        ReaderSoundWordEntry values;
    };

    static constexpr int size = 44;

    /** An exact match gives the entry; otherwise the first entry, in order, that the word
        contains or that contains the word, with its intensity at 0.7; else not found. */
    ReaderSoundWordMatch lookup (const juce::String& word) const;

    static const std::array<Entry, size>& entries();
};
