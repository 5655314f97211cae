#include "effects/dictionary/DictionaryReader.h"

#include "controls/HeadsUpDisplay.h"

#include <cmath>

// The reader's own drawing: a small dark screen hanging from the panel's top edge with the
// reading position, the word, its details, the rule activity and the word's progress; and the
// four texts of its gold display.

namespace
{
    const juce::Colour screenTextGreen (0xff40a060);
    const juce::Colour detailsGreen (0xff60a080);
    const juce::Colour wordGold (0xfff0c040);
    const juce::Colour progressGold (0xffd0a030);

    juce::Rectangle<float> clippedRect (float x, float y, float w, float h)
    {
        return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
    }

    void text (juce::Graphics& g, const juce::String& s, int x, int y, int w, int h, juce::Justification j)
    {
        g.drawText (s, x, y, juce::jmax (0, w), juce::jmax (0, h), j, true);
    }
}

juce::String DictionaryReader::wordLabel (const Word& word)
{
    juce::String label;
    if (word.prefix.isNotEmpty())
        label << word.prefix << "-";
    label << word.root;
    if (word.suffix.isNotEmpty())
        label << "-" << word.suffix;
    return label << " [" << word.partOfSpeech << "]";
}

juce::String DictionaryReader::screenWordText() const
{
    return currentWordText.isEmpty() ? juce::String ("---") : currentWordText.substring (0, 12);
}

juce::String DictionaryReader::screenEmotionText() const
{
    return lastSentiment.emotion.substring (0, 6).toUpperCase();
}

juce::StringArray DictionaryReader::detailLines() const
{
    if (! dictionaryButton.getToggleState() || currentWordText.isEmpty()
        || currentIndex < 0 || currentIndex >= (int) words.size())
        return {};

    const auto w = words[(size_t) currentIndex];

    juce::String parts;
    if (w.prefix.isNotEmpty())
        parts << w.prefix << "-";
    parts << (w.root.isNotEmpty() ? w.root : w.normalized);
    if (w.suffix.isNotEmpty())
        parts << "-" << w.suffix;

    juce::String tags;
    if (w.startsWithVowel)   tags << "V ";
    if (w.negationPrefix)    tags << "NEG ";
    if (w.intensifierPrefix) tags << "INT ";
    if (w.allCaps)           tags << "CAP ";
    tags = tags.trim();

    return { "POS: " + (w.partOfSpeech.isNotEmpty() ? w.partOfSpeech : juce::String ("?")),
             parts.substring (0, 14),
             tags.isNotEmpty() ? tags : juce::String ("-") };
}

juce::Colour DictionaryReader::activityColour() const
{
    const float a = juce::jlimit (0.0f, 1.0f, (float) rulesFired / 30.0f);
    return juce::Colour (0xff4090c0).interpolatedWith (juce::Colour (0xffff6040), a);
}

juce::Colour DictionaryReader::emotionColour() const
{
    if (lastSentiment.valence > 0.2f)  return juce::Colour (0xff40c040);
    if (lastSentiment.valence < -0.2f) return juce::Colour (0xffc04040);
    return juce::Colour (0xff808080);
}

void DictionaryReader::paint (juce::Graphics& g)
{
    const auto W = (float) getWidth(), H = (float) getHeight();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe8e8e8), 0.0f, 0.0f, juce::Colour (0xffc0c0c0), 0.0f, H, false));
    g.fillRoundedRectangle (clippedRect (0.0f, 0.0f, W, H), 6.0f);
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.drawRoundedRectangle (clippedRect (1.0f, 1.0f, W - 2.0f, H - 2.0f), 6.0f, 1.0f);
    g.setColour (juce::Colour (0xff808080));
    g.drawRoundedRectangle (clippedRect (2.0f, 2.0f, W - 4.0f, H - 4.0f), 5.0f, 1.0f);

    g.setColour (juce::Colour (0xff303030));
    g.setFont (juce::Font ("Times New Roman", 11.0f, juce::Font::bold | juce::Font::italic));
    // Under the row of buttons, which would cover them in the top strip.
    text (g, "DICTIONARY", 8, 28, 80, 16, juce::Justification::centredLeft);
    g.setColour (juce::Colour (0xff505050));
    g.setFont (juce::Font ("Times New Roman", 9.0f, juce::Font::italic));
    text (g, documentName.isEmpty() ? juce::String ("No file") : documentName, 90, 29, 140, 14,
          juce::Justification::centredLeft);

    paintScreen (g, (W - 100.0f) * 0.5f - 25.0f, H - 78.0f);
}

void DictionaryReader::paintScreen (juce::Graphics& g, float sx, float sh)
{
    g.setColour (juce::Colour (0xff181818));
    g.fillRoundedRectangle (clippedRect (sx - 3.0f, -3.0f, 106.0f, sh + 6.0f), 6.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0a1a10), 0.0f, 0.0f, juce::Colour (0xff051008), 0.0f,
                                             juce::jmax (1.0f, sh), false));
    g.fillRoundedRectangle (clippedRect (sx, 0.0f, 100.0f, sh), 4.0f);
    g.setColour (juce::Colour (0xff303830));
    g.drawRoundedRectangle (clippedRect (sx, 0.0f, 100.0f, sh), 4.0f, 1.5f);

    g.setColour (juce::Colour (0x10ffffff));
    for (float y = 2.0f; y < sh; y += 3.0f)
        g.drawLine (sx + 2.0f, y, sx + 98.0f, y, 0.5f);

    const int x0 = (int) (sx + 4.0f);
    const juce::String courier ("Courier New");

    if (! words.empty())
    {
        g.setColour (screenTextGreen);
        g.setFont (juce::Font (courier, 9.0f, juce::Font::plain));
        text (g, juce::String (currentIndex + 1) + "/" + juce::String ((int) words.size()), x0, 4, 92, 10,
              juce::Justification::centred);
    }

    g.setColour (wordGold);
    g.setFont (juce::Font ("Times New Roman", 16.0f, juce::Font::bold));
    text (g, screenWordText(), (int) (sx + 2.0f), 16, 96, 20, juce::Justification::centred);

    const auto details = detailLines();
    g.setColour (detailsGreen);
    g.setFont (juce::Font (courier, 8.0f, juce::Font::plain));
    for (int k = 0; k < details.size(); ++k)
        text (g, details[k], x0, 38 + 10 * k, 92, 10, juce::Justification::centredLeft);

    if (! reading.load (std::memory_order_relaxed))
        return;

    const float a = juce::jlimit (0.0f, 1.0f, (float) rulesFired / 30.0f);
    const auto c = activityColour();
    g.setColour (c);
    g.setFont (juce::Font (courier, 8.0f, juce::Font::plain));
    text (g, "RULES:" + juce::String (rulesFired), x0, (int) (sh - 24.0f), 92, 10, juce::Justification::centred);

    g.setColour (emotionColour());
    text (g, screenEmotionText(), x0, (int) (sh - 12.0f), 92, 10,
          juce::Justification::centred);

    // Four pulses a second of the word, larger and brighter the more rules fire.
    const float d = 4.0f * a + 4.0f + 2.0f * std::sin (8.0f * juce::MathConstants<float>::pi * wordElapsed);
    g.setColour (c.withMultipliedAlpha (0.5f * a + 0.5f));
    g.fillEllipse (sx + 92.0f - d * 0.5f, sh - 8.0f - d * 0.5f, d, d);

    if (lastSound.found)
    {
        g.setColour (juce::Colour (0xffffff00));
        g.setFont (juce::Font (courier, 7.0f, juce::Font::bold));
        text (g, "SOUND!", x0, 2, 40, 8, juce::Justification::centredLeft);
    }

    if (! words.empty())
    {
        const float p = juce::jlimit (0.0f, 1.0f, wordElapsed / currentWordDuration());
        g.setColour (juce::Colour (0xff404040));
        g.fillRoundedRectangle (sx, sh + 4.0f, 100.0f, 4.0f, 2.0f);
        g.setColour (progressGold);
        g.fillRoundedRectangle (sx, sh + 4.0f, 100.0f * p, 4.0f, 2.0f);
    }
}

void DictionaryReader::updateHudText()
{
    if (hud == nullptr)
        return;

    const juce::String title ("DICTIONARY READER PRO");
    if (words.empty() || currentIndex < 0 || currentIndex >= (int) words.size())
    {
        hud->setInfo (title, "No document", {},
                      "Load a .txt/.doc/.pdf file | " + juce::String ((int) ruleEngine.rules.size()) + " rules available");
        return;
    }

    // The display lays its texts out on every paint: a huge token is shown by its beginning.
    auto w = words[(size_t) currentIndex];
    if (w.length > ReaderWordAnalysis::maxHeardLength)
        for (auto* s : { &w.normalized, &w.prefix, &w.root, &w.suffix })
            *s = s->substring (0, ReaderWordAnalysis::maxHeardLength);

    const auto r = juce::String (rulesFired);
    auto description = wordLabel (w) + " | Rules:" + r + " Sent:" + juce::String (lastSentiment.valence, 2);
    if (lastSound.found)
        description << " [SOUND]";

    hud->setInfo (title, "\"" + w.normalized + "\" (" + lastSentiment.emotion + ")",
                  juce::String (currentIndex + 1) + "/" + juce::String ((int) words.size()) + " | " + r + " rules",
                  description);
}
