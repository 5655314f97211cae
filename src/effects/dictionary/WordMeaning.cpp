/*
 * Scores a word's mood from the stems it contains and the words just before it, measures a word
 * against a short history of recent words, and keeps a transition chain that learns from
 * reinforced steps. score reads only the lexicon and its arguments. ReaderWordHistory expects push
 * of a word before measure of the same word, because measure leaves out the newest entry when it
 * equals the word. The history's list and count map are kept in step: each push adds to both, and
 * trimming the oldest entry takes it out of both.
 */
#include "effects/dictionary/WordMeaning.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace
{
    bool containsStem (const juce::String& lowerText, const juce::String& stem)
    {
        // Matches the stem anywhere in the already lower-cased text; an empty stem matches any
        // text.
        return stem.isEmpty() || lowerText.contains (stem);
    }
}

ReaderSentimentLexicon::ReaderSentimentLexicon()
    : positive { { "love", 0.9f }, { "happy", 0.85f }, { "joy", 0.9f }, { "great", 0.75f }, { "good", 0.6f },
                 { "excell", 0.8f }, { "wonder", 0.85f }, { "beauti", 0.8f }, { "amaz", 0.85f },
                 { "fantast", 0.85f }, { "delight", 0.8f }, { "pleas", 0.7f }, { "peace", 0.75f },
                 { "bright", 0.65f }, { "warm", 0.6f }, { "success", 0.75f }, { "triumph", 0.8f },
                 { "victor", 0.8f }, { "celebr", 0.75f }, { "bless", 0.7f }, { "inspir", 0.75f },
                 { "hope", 0.7f }, { "faith", 0.65f }, { "trust", 0.6f }, { "friend", 0.65f }, { "kind", 0.7f },
                 { "gentle", 0.6f }, { "soft", 0.5f }, { "sweet", 0.65f }, { "calm", 0.55f },
                 { "serene", 0.7f }, { "tranquil", 0.65f }, { "harmon", 0.7f }, { "grace", 0.7f },
                 { "elegant", 0.65f } },
      negative { { "hate", 0.9f }, { "sad", 0.75f }, { "angry", 0.8f }, { "fear", 0.8f }, { "bad", 0.6f },
                 { "terr", 0.85f }, { "horr", 0.85f }, { "awful", 0.8f }, { "disgust", 0.8f },
                 { "despair", 0.85f }, { "pain", 0.75f }, { "suffer", 0.8f }, { "agony", 0.85f },
                 { "misery", 0.85f }, { "sorrow", 0.8f }, { "grief", 0.8f }, { "doom", 0.8f },
                 { "death", 0.75f }, { "kill", 0.85f }, { "destroy", 0.8f }, { "fail", 0.7f }, { "lose", 0.65f },
                 { "lost", 0.65f }, { "broken", 0.7f }, { "damage", 0.7f }, { "dark", 0.5f }, { "cold", 0.45f },
                 { "harsh", 0.6f }, { "cruel", 0.8f }, { "violent", 0.85f }, { "danger", 0.75f },
                 { "threat", 0.7f }, { "warn", 0.55f }, { "alarm", 0.65f }, { "panic", 0.8f } },
      intensifiers { { "very", 1.5f }, { "extremely", 2.0f }, { "incredibly", 1.8f }, { "absolutely", 1.9f },
                     { "totally", 1.6f }, { "completely", 1.7f }, { "utterly", 1.8f }, { "deeply", 1.5f },
                     { "highly", 1.4f }, { "really", 1.3f }, { "truly", 1.4f }, { "super", 1.5f },
                     { "mega", 1.6f }, { "ultra", 1.7f }, { "hyper", 1.6f } },
      negators { "not", "no", "never", "neither", "nobody", "nothing", "nowhere", "hardly", "barely",
                 "scarcely", "seldom", "without" },
      arousalWords { "excit", "thrill", "rush", "burst", "explode", "scream", "shout", "run", "jump", "fight",
                     "race", "urgent", "intense", "wild" }
{
}

ReaderSentimentResult ReaderSentimentLexicon::score (const juce::String& word,
                                                     const std::vector<juce::String>& context) const
{
    const auto w = word.toLowerCase();

    float pos = 0.0f, neg = 0.0f;
    // Each stem the word contains adds its weight, so stems stack and one word can score on both
    // sides: "hopeless" gets pos 0.7 from "hope".
    for (const auto& [stem, weight] : positive)
        if (containsStem (w, stem))
            pos += weight;
    for (const auto& [stem, weight] : negative)
        if (containsStem (w, stem))
            neg += weight;

    // Containment, not equality: "every" strengthens like "very" does.
    float mult = 1.0f;
    bool negated = false;
    // Across the context the largest intensifier found wins, rather than a product of them. One
    // exact negator is enough, and a second one does not cancel the first.
    for (const auto& c : context)
    {
        const auto lower = c.toLowerCase();
        for (const auto& [stem, multiplier] : intensifiers)
            if (containsStem (lower, stem))
                mult = std::max (mult, multiplier);
        // Exact equality, unlike the intensifiers: "not" negates, but a context word such as
        // "knot" does not.
        negated = negated || std::find (negators.begin(), negators.end(), lower) != negators.end();
    }

    ReaderSentimentResult r;
    const float p = (pos + 0.1f) * positiveWeight;
    // The 0.1 floors keep both sides above zero, and the 0.01 keeps the denominator positive; a
    // word with no stems gets p = 0.05 and v = 0.05 / 0.11 ≈ 0.455, a valence of about -0.09.
    float v = p / ((neg + 0.1f) * negativeWeight + p + 0.01f);
    // Mirrors v around 0.5, which flips the sign of the valence; intensity and arousal come from
    // the stem weights and do not change.
    if (negated)
        v = 1.0f - v;

    // Example, "love" with no context: pos 0.9, p 0.5, v = 0.5 / 0.56 ≈ 0.893, valence ≈ 0.786,
    // intensity 0.45, arousal 0.5 + 0.135 = 0.635, so "joy"; with "not" before it, v ≈ 0.107 and
    // valence ≈ -0.786 with the same arousal give "anger".
    r.valence = juce::jlimit (-1.0f, 1.0f, (v - 0.5f) * 2.0f * mult);
    r.intensity = juce::jlimit (0.0f, 1.0f, (pos + neg) * mult * 0.5f);

    float arousal = 0.5f;
    for (const auto& stem : arousalWords)
        if (containsStem (w, stem))
            arousal += 0.15f;
    r.arousal = juce::jlimit (0.0f, 1.0f, arousal + 0.3f * r.intensity);

    float dominance = 0.5f;
    if (w.length() > 8)
        dominance += 0.1f;
    if (pos > neg)
        dominance += 0.1f;
    r.dominance = juce::jlimit (0.0f, 1.0f, dominance);

    if (r.intensity < 0.2f)
        r.emotion = "neutral";
    else if (r.valence > 0.3f)
        r.emotion = r.arousal > 0.6f ? "joy" : "contentment";
    else if (r.valence < -0.3f)
        r.emotion = r.arousal > 0.6f ? "anger" : "sadness";
    else
        r.emotion = "neutral";

    return r;
}

//==============================================================================
void ReaderWordHistory::push (const juce::String& word)
{
    // Lower-cased so the counts ignore case. A repeated word is appended again and its count
    // rises, and each push trims at most one entry, which keeps the list at capacity.
    const auto w = word.toLowerCase();
    recent.push_back (w);
    ++counts[w];

    if ((std::int32_t) recent.size() > capacity)
    {
        const auto oldest = recent.front();
        recent.erase (recent.begin());
        auto it = counts.find (oldest);
        // A word whose count reaches zero leaves the map, so the map holds only words still in the
        // list.
        if (it != counts.end() && --it->second <= 0)
            counts.erase (it);
    }
}

ReaderContextResult ReaderWordHistory::measure (const juce::String& word) const
{
    ReaderContextResult r;
    if (recent.empty())
        return r;

    const auto w = word.toLowerCase();
    const int wordLength = w.length();

    // The newest entry is the word itself: it is not a repetition of itself.
    const auto it = counts.find (w);
    // Example: with recent a, b, a, measuring "a" finds count 2 less the newest entry, so seen is
    // 1 and repetition is 0.1 at the default capacity of ten.
    const int seen = it == counts.end() ? 0 : it->second - (recent.back() == w ? 1 : 0);
    r.repetition = juce::jlimit (0.0f, 1.0f, (float) seen / (float) capacity);

    int content = 0;
    float lengthSum = 0.0f;
    for (const auto& e : recent)
    {
        const int length = e.length();
        content += length > 3 ? 1 : 0;
        lengthSum += (float) length;
    }
    const auto n = (float) recent.size();
    r.contentRatio = (float) content / n;
    // Distance of this word's length from the mean length of the list, newest included, in tens of
    // characters: 8 letters against a mean of 4 gives 0.4.
    r.lengthDeviation = juce::jlimit (0.0f, 1.0f, std::abs ((float) wordLength - lengthSum / n) / 10.0f);

    // With only one word in the history there is no word before it, and coherence keeps its
    // default of 0.5.
    if (recent.size() >= 2)
    {
        // One pass over each word, so a token of a megabyte costs no more than reading it.
        std::unordered_set<juce::juce_wchar> lettersOfWord;
        for (auto p = w.getCharPointer(); ! p.isEmpty();)
            lettersOfWord.insert (p.getAndAdvance());

        const auto& before = recent[recent.size() - 2];
        int shared = 0, j = 0;
        for (auto p = before.getCharPointer(); ! p.isEmpty() && j < wordLength; ++j)
            shared += lettersOfWord.count (p.getAndAdvance()) > 0 ? 1 : 0;
        // Counts how many of the previous word's first wordLength characters occur anywhere in
        // this word, divided by this word's length, so the share stays in 0..1: "cat" after "act"
        // gives 1, "dog" after "act" gives 0.
        r.coherence = (float) shared / (float) std::max (1, wordLength);
    }

    return r;
}

void ReaderWordHistory::clear()
{
    recent.clear();
    counts.clear();
}

//==============================================================================
ReaderTransitionMatrix::ReaderTransitionMatrix()
{
    for (auto& row : entries)
        row.fill (1.0f / (float) states);
}

void ReaderTransitionMatrix::reinforce (std::int32_t from, std::int32_t to)
{
    // Out-of-range states are clamped, so reinforce never indexes outside the table.
    auto& row = entries[(size_t) juce::jlimit (0, states - 1, (int) from)];
    row[(size_t) juce::jlimit (0, states - 1, (int) to)] *= 1.1f;

    float sum = 0.0f;
    for (float e : row)
        sum += e;
    // Scaling keeps each row summing to 1: from a uniform row the reinforced entry becomes
    // 0.034375 and the sum 1.003125, then about 0.0343 against 0.0312 for each other entry.
    for (float& e : row)
        e /= sum;
}
