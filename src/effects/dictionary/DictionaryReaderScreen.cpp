#include "effects/dictionary/DictionaryReader.h"

#include "controls/HeadsUpDisplay.h"

#include <cmath>

// The reader's own drawing: a small dark screen hanging from the panel's top edge with the
// reading position, the word, its details, the rule activity and the word's progress; and the
// four texts of its gold display.

namespace
{
    // The screen's small texts are drawn bold and in light colours: on the dark face the thin,
    // smoothed strokes of 8- and 9-px letters reach only part of their colour, and darker
    // greens, greys and reds read at under 4.5:1 as drawn.
    const juce::Colour screenTextGreen (0xff80d8a0);
    const juce::Colour detailsGreen (0xff98d8b8);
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

    // Words run to 45 letters; a longer token (a run of characters with no space in it) shows
    // its beginning and an ellipsis, in letters the screen can still draw.
    juce::String shownWhole (const juce::String& s)
    {
        constexpr int longest = 48;
        return s.length() <= longest ? s : s.substring (0, longest - 1) + juce::String::charToString (0x2026);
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
    return currentWordText.isEmpty() ? juce::String ("---") : shownWhole (currentWordText);
}

juce::String DictionaryReader::screenEmotionText() const
{
    return lastSentiment.emotion.toUpperCase();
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
             shownWhole (parts),
             tags.isNotEmpty() ? tags : juce::String ("-") };
}

juce::Colour DictionaryReader::activityColour() const
{
    const float a = juce::jlimit (0.0f, 1.0f, (float) rulesFired / 30.0f);
    return juce::Colour (0xff8cc8f0).interpolatedWith (juce::Colour (0xffff9070), a);
}

juce::Colour DictionaryReader::emotionColour() const
{
    if (lastSentiment.valence > 0.2f)  return juce::Colour (0xff70f070);
    if (lastSentiment.valence < -0.2f) return juce::Colour (0xffff8c8c);
    return juce::Colour (0xffc8c8c8);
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
    g.setColour (juce::Colour (0xff1e1e1e));
    g.setFont (juce::Font ("Times New Roman", 9.0f, juce::Font::italic));
    text (g, documentName.isEmpty() ? juce::String ("No file") : documentName, 90, 29, 140, 14,
          juce::Justification::centredLeft);

    paintScreen (g, (W - 100.0f) * 0.5f - 25.0f, H - 78.0f);
}

juce::Font DictionaryReader::fittedScreenFont (juce::Font font, const juce::String& s, int width)
{
    // A hair of room, as the drawing cuts a text whose last glyph ends past the box.
    const auto room = (float) width - 0.5f;
    auto wide = font.getStringWidthFloat (s);

    if (wide <= room || wide <= 0.0f || room <= 0.0f)
        return font;

    font = font.withHorizontalScale (juce::jmax (0.6f, room / wide));

    // Glyph widths do not shrink exactly with the size: a few steps settle it.
    for (int step = 0; step < 8 && (wide = font.getStringWidthFloat (s)) > room; ++step)
        font = font.withHeight (font.getHeight() * juce::jmin (0.97f, room / wide));

    return font;
}

std::vector<DictionaryReader::ScreenText> DictionaryReader::screenTexts (float sx, float sh) const
{
    std::vector<ScreenText> texts;
    const auto add = [&] (const juce::String& s, juce::Font font, juce::Rectangle<int> box, juce::Justification j, juce::Colour colour)
    {
        texts.push_back ({ s, fittedScreenFont (font, s, box.getWidth()), box, j, colour });
    };

    const int x0 = (int) (sx + 4.0f);
    const juce::String courier ("Courier New");

    if (! words.empty())
        add (juce::String (currentIndex + 1) + "/" + juce::String ((int) words.size()), juce::Font (courier, 9.0f, juce::Font::bold),
             { x0, 4, 92, 10 }, juce::Justification::centred, screenTextGreen);

    add (screenWordText(), juce::Font ("Times New Roman", 16.0f, juce::Font::bold), { (int) (sx + 2.0f), 16, 96, 20 },
         juce::Justification::centred, wordGold);

    const auto details = detailLines();
    for (int k = 0; k < details.size(); ++k)
        add (details[k], juce::Font (courier, 8.0f, juce::Font::bold), { x0, 38 + 10 * k, 92, 10 },
             juce::Justification::centredLeft, detailsGreen);

    if (! reading.load (std::memory_order_relaxed))
        return texts;

    const auto small = juce::Font (courier, 8.0f, juce::Font::bold);
    add ("RULES:" + juce::String (rulesFired), small, { x0, (int) (sh - 24.0f), 92, 10 }, juce::Justification::centred,
         activityColour());
    add (screenEmotionText(), small, { x0, (int) (sh - 12.0f), 92, 10 }, juce::Justification::centred, emotionColour());

    if (lastSound.found)
        add ("SOUND!", juce::Font (courier, 7.0f, juce::Font::bold), { x0, 2, 40, 8 }, juce::Justification::centredLeft,
             juce::Colour (0xffffff00));

    return texts;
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

    for (const auto& t : screenTexts (sx, sh))
    {
        g.setColour (t.colour);
        g.setFont (t.font);
        text (g, t.text, t.box.getX(), t.box.getY(), t.box.getWidth(), t.box.getHeight(), t.justification);
    }

    if (! reading.load (std::memory_order_relaxed))
        return;

    const float a = juce::jlimit (0.0f, 1.0f, (float) rulesFired / 30.0f);
    const auto c = activityColour();

    // Four pulses a second of the word, larger and brighter the more rules fire.
    const float d = 4.0f * a + 4.0f + 2.0f * std::sin (8.0f * juce::MathConstants<float>::pi * wordElapsed);
    g.setColour (c.withMultipliedAlpha (0.5f * a + 0.5f));
    g.fillEllipse (sx + 92.0f - d * 0.5f, sh - 8.0f - d * 0.5f, d, d);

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
