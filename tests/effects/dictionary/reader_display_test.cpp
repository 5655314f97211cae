#include <gtest/gtest.h>

#include "controls/HeadsUpDisplay.h"
#include "effects/dictionary/DictionaryReader.h"
#include "support/PixelProbe.h"
#include "support/TextContrast.h"
#include "support/TextSweep.h"

namespace reader_display_test
{

namespace
{
    using pixel_probe::nearRgb;

    /** A reader 1000 by 161, as in the main window, with the screen's values set directly. */
    struct ScreenFixture
    {
        ScreenFixture()
        {
            reader.setBounds (0, 0, 1000, 161);
            reader.tokenize ("Hello boom");
        }

        juce::Image render (bool reading, int rules, float valence, const char* emotion, float elapsed = 0.0f)
        {
            reader.reading.store (reading);
            reader.rulesFired = rules;
            reader.lastSentiment.valence = valence;
            reader.lastSentiment.emotion = emotion;
            reader.wordElapsed = elapsed;
            return pixel_probe::render (reader);
        }

        int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 50)
        {
            return pixel_probe::count (image, area, [&] (juce::Colour c) { return nearRgb (c, colour, tolerance); });
        }

        /** Mean brightness of a row of the screen's face, left of any text. */
        static double rowBrightness (const juce::Image& image, int y)
        {
            double sum = 0.0;
            for (int x = 430; x < 455; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                sum += c.getRed() + c.getGreen() + c.getBlue();
            }
            return sum / 25.0;
        }

        DictionaryReader reader { nullptr };
    };
}

TEST (ReaderDisplay, HudShowsTheWordItsRulesAndSentiment)
{
    GoldHeadsUpDisplay hud;
    DictionaryReader r (&hud);

    r.updateHudText();
    EXPECT_EQ (hud.title, "DICTIONARY READER PRO");
    EXPECT_EQ (hud.knobName, "No document");
    EXPECT_EQ (hud.valueText, "");
    EXPECT_EQ (hud.description, "Load a .txt/.doc/.pdf file | 155 rules available");

    struct Case { float valence; bool sound; const char* emotion; const char* description; };
    const Case cases[] = {
        { 0.7857f, false, "joy",     "un-believ-able [ADJ] | Rules:12 Sent:0.79" },
        { -0.25f,  true,  "neutral", "un-believ-able [ADJ] | Rules:12 Sent:-0.25 [SOUND]" },
        { 0.0f,    false, "neutral", "un-believ-able [ADJ] | Rules:12 Sent:0.00" },
    };

    r.tokenize ("cat unbelievable");
    r.currentIndex = 1;
    for (const auto& c : cases)
    {
        r.rulesFired = 12;
        r.lastSentiment.valence = c.valence;
        r.lastSentiment.emotion = c.emotion;
        r.lastSound.found = c.sound;
        r.updateHudText();
        EXPECT_EQ (hud.title, "DICTIONARY READER PRO");
        EXPECT_EQ (hud.knobName, "\"unbelievable\" (" + juce::String (c.emotion) + ")");
        EXPECT_EQ (hud.valueText, "2/2 | 12 rules");
        EXPECT_EQ (hud.description, c.description);
    }

    // A token of a million letters is shown by its first 256.
    r.tokenize (juce::String::repeatedString ("ab", 500000));
    r.updateHudText();
    EXPECT_EQ (hud.knobName, "\"" + juce::String::repeatedString ("ab", 128) + "\" (" + r.lastSentiment.emotion + ")");
    EXPECT_LT (hud.description.length(), 300);

    // Every tick rewrites the texts.
    r.readButton.setToggleState (true, juce::sendNotificationSync);
    r.timerCallback();
    EXPECT_TRUE (hud.valueText.endsWith (juce::String (r.rulesFired) + " rules"));
}

TEST (ReaderDisplay, WordLabelsDetailsAndColours)
{
    DictionaryReader r (nullptr);
    r.tokenize ("unbelievable cat abcdefghijklmnopqrst");
    EXPECT_EQ (DictionaryReader::wordLabel (r.words[0]), "un-believ-able [ADJ]");
    EXPECT_EQ (DictionaryReader::wordLabel (r.words[1]), "cat [NOUN]");

    EXPECT_TRUE (r.detailLines().isEmpty());   // DICTIONARY off
    r.dictionaryButton.setToggleState (true, juce::dontSendNotification);

    struct Case { int index; const char* pos; const char* parts; const char* tags; const char* screenWord; };
    const Case cases[] = {
        { 0, "POS: ADJ",  "un-believ-able", "V NEG", "unbelievable" },
        { 1, "POS: NOUN", "cat",            "-",     "cat" },
        { 2, "POS: NOUN", "abcdefghijklmnopqrst", "V", "abcdefghijklmnopqrst" },   // whole, not 14 or 12 letters
    };
    for (const auto& c : cases)
    {
        r.currentIndex = c.index;
        r.currentWordText = r.words[(size_t) c.index].normalized;
        const auto lines = r.detailLines();
        ASSERT_EQ (lines.size(), 3) << c.index;
        EXPECT_EQ (lines[0], c.pos);
        EXPECT_EQ (lines[1], c.parts);
        EXPECT_EQ (lines[2], c.tags);
        EXPECT_EQ (r.screenWordText(), c.screenWord);
    }

    r.currentWordText = {};
    EXPECT_EQ (r.screenWordText(), "---");
    EXPECT_TRUE (r.detailLines().isEmpty());

    struct Activity { int rules; juce::uint32 colour; };
    for (const auto& a : { Activity { 0, 0xff8cc8f0 }, Activity { 45, 0xffff9070 }, Activity { 30, 0xffff9070 } })
    {
        r.rulesFired = a.rules;
        EXPECT_EQ (r.activityColour(), juce::Colour (a.colour)) << a.rules;
    }

    struct Mood { float valence; const char* emotion; juce::uint32 colour; const char* label; };
    const Mood moods[] = {
        { 0.2f,   "neutral",     0xffc8c8c8, "NEUTRAL" },
        { 0.21f,  "joy",         0xff70f070, "JOY" },
        { 0.5f,   "contentment", 0xff70f070, "CONTENTMENT" },
        { -0.21f, "anger",       0xffff8c8c, "ANGER" },
        { -0.2f,  "sadness",     0xffc8c8c8, "SADNESS" },
    };
    for (const auto& m : moods)
    {
        r.lastSentiment.valence = m.valence;
        r.lastSentiment.emotion = m.emotion;
        EXPECT_EQ (r.emotionColour(), juce::Colour (m.colour)) << m.valence;
        EXPECT_EQ (r.screenEmotionText(), m.label);
    }
}

TEST (ReaderDisplay, EveryWordOnTheScreenShowsWhole)
{
    // The mood line read "NEUTRA" and long words lost their ends: every text is whole, in
    // letters narrowed or shrunk until it fits its box.
    ScreenFixture f;
    auto& r = f.reader;
    r.tokenize ("cat incomprehensibilities pneumonoultramicroscopicsilicovolcanoconiosis "
                + juce::String::repeatedString ("ab", 100000));
    r.dictionaryButton.setToggleState (true, juce::dontSendNotification);
    r.reading.store (true);
    r.rulesFired = 123;
    r.lastSound.found = true;
    const float sx = (1000.0f - 100.0f) * 0.5f - 25.0f, sh = 161.0f - 78.0f;

    for (int index = 0; index < (int) r.words.size(); ++index)
        for (const char* emotion : { "neutral", "contentment", "sadness", "joy", "anger" })
        {
            SCOPED_TRACE (juce::String (index) + " " + emotion);
            r.currentIndex = index;
            r.currentWordText = r.words[(size_t) index].normalized;
            r.lastSentiment.emotion = emotion;

            const auto texts = r.screenTexts (sx, sh);
            juce::StringArray shown;

            for (const auto& t : texts)
            {
                shown.add (t.text);
                EXPECT_LE (t.font.getStringWidthFloat (t.text), (float) t.box.getWidth()) << t.text;

                // Laid out as the drawing lays it: no letter given up for an ellipsis.
                juce::GlyphArrangement laid;
                laid.addCurtailedLineOfText (t.font, t.text, 0.0f, 0.0f, (float) t.box.getWidth(), true);
                EXPECT_EQ (laid.getNumGlyphs(), t.text.length()) << t.text;
                EXPECT_GE (t.font.getHeight() * t.font.getHorizontalScale(), 2.5f) << t.text;
            }

            EXPECT_TRUE (shown.contains (juce::String (emotion).toUpperCase()));
            const auto& word = r.currentWordText;
            EXPECT_TRUE (shown.contains (word.length() <= 48 ? word : word.substring (0, 47) + juce::String::charToString (0x2026)));
        }

    // Painted, no letter of the screen is cut at its edge.
    r.currentIndex = 2;
    r.currentWordText = r.words[2].normalized;
    for (const auto& finding : text_sweep::sweep (r))
        EXPECT_NE (finding.painter, &r) << finding.what;
}

TEST (ReaderDisplay, ScreenHangsInTheMiddleWithItsLinesAtTheirHeights)
{
    ScreenFixture f;
    const auto image = f.render (true, 45, 0.5f, "joy", 2.5f);   // NEUTRAL: halfway through 5 s

    // W = 1000: the face spans 425 to 525, its shadow 3 px beyond, the panel outside.
    const juce::Colour shadow (0xff181818);
    EXPECT_TRUE (nearRgb (image.getPixelAt (423, 40), shadow, 6));
    EXPECT_TRUE (nearRgb (image.getPixelAt (527, 40), shadow, 6));
    EXPECT_GT (image.getPixelAt (420, 40).getBrightness(), 0.6f);
    EXPECT_GT (image.getPixelAt (530, 40).getBrightness(), 0.6f);
    EXPECT_LT (image.getPixelAt (427, 50).getBrightness(), 0.15f);
    EXPECT_LT (image.getPixelAt (523, 50).getBrightness(), 0.15f);

    // Scan lines every 3 px down to y 80 (27 of them): rows 79 and 80 are lit, 81 and 82 not.
    EXPECT_GT (ScreenFixture::rowBrightness (image, 80), ScreenFixture::rowBrightness (image, 81) + 1.0);
    EXPECT_GT (ScreenFixture::rowBrightness (image, 77), ScreenFixture::rowBrightness (image, 78) + 1.0);

    // The word in gold; "RULES:45" at y 59 in the full activity colour; the joyful emotion at
    // y 71 in green; the dot at (517, 75).
    EXPECT_GT (f.countNear (image, { 427, 16, 96, 20 }, juce::Colour (0xfff0c040)), 10);
    const juce::Colour hot (0xffff9070), green (0xff70f070);
    EXPECT_GT (f.countNear (image, { 429, 59, 80, 10 }, hot), 5);
    EXPECT_EQ (f.countNear (image, { 429, 47, 92, 11 }, hot), 0);
    EXPECT_GT (f.countNear (image, { 429, 71, 80, 10 }, green), 5);
    EXPECT_EQ (f.countNear (image, { 429, 59, 80, 10 }, green), 0);
    EXPECT_TRUE (nearRgb (image.getPixelAt (517, 75), hot, 20));
    EXPECT_TRUE (nearRgb (image.getPixelAt (517, 72), hot, 40));   // d = 8 at full activity

    // The progress track at y 87, filled to half.
    EXPECT_TRUE (nearRgb (image.getPixelAt (440, 89), juce::Colour (0xffd0a030), 12));
    EXPECT_TRUE (nearRgb (image.getPixelAt (510, 89), juce::Colour (0xff404040), 12));
    EXPECT_FALSE (nearRgb (image.getPixelAt (440, 85), juce::Colour (0xffd0a030), 40));

    // Idle: a smaller, half-transparent dot in the quiet colour.
    const auto quiet = f.render (true, 0, 0.0f, "neutral");
    const auto face = juce::Colour (0xff070d09);
    EXPECT_TRUE (nearRgb (quiet.getPixelAt (517, 75), juce::Colour (0xff8cc8f0).interpolatedWith (face, 0.5f), 25));
    EXPECT_FALSE (nearRgb (quiet.getPixelAt (517, 72), juce::Colour (0xff8cc8f0), 60));
    EXPECT_EQ (f.countNear (quiet, { 429, 71, 80, 10 }, green), 0);
    EXPECT_GT (f.countNear (quiet, { 429, 71, 80, 10 }, juce::Colour (0xffc8c8c8), 40), 3);

    // A sound word says so at the top.
    f.reader.lastSound.found = true;
    const auto sound = f.render (true, 10, 0.0f, "neutral");
    EXPECT_GT (f.countNear (sound, { 429, 2, 40, 8 }, juce::Colour (0xffffff00), 60), 3);

    // Stopped: no rules, no emotion, no dot and no track.
    f.reader.lastSound.found = false;
    const auto stopped = f.render (false, 45, 0.5f, "joy", 2.5f);
    EXPECT_EQ (f.countNear (stopped, { 429, 59, 92, 25 }, hot), 0);
    EXPECT_EQ (f.countNear (stopped, { 429, 59, 92, 25 }, green), 0);
    EXPECT_FALSE (nearRgb (stopped.getPixelAt (440, 89), juce::Colour (0xffd0a030), 40));
}

// While it reads, every word on the small dark screen stands out at 4.5:1 as the renderer draws
// it: the position, the word, its details, the rule count from quiet to busy, the mood in each of
// its colours and the sound mark. Small thin letters on the dark face are smoothed to a part of
// their colour, so the colour alone is not enough.
TEST (ReaderDisplay, EveryWordOnTheScreenReadsWhileItReads)
{
    ScreenFixture f;
    auto& r = f.reader;
    r.tokenize ("cat unbelievable boom");
    r.dictionaryButton.setToggleState (true, juce::dontSendNotification);
    r.currentIndex = 1;
    r.currentWordText = r.words[1].normalized;
    r.reading.store (true);
    r.lastSound.found = true;

    struct Case { int rules; float valence; const char* emotion; };
    const Case cases[] = { { 0, 0.0f, "neutral" }, { 14, 0.0f, "neutral" }, { 14, 0.5f, "joy" },
                           { 30, -0.5f, "anger" }, { 45, 0.5f, "joy" } };

    for (const auto& c : cases)
    {
        r.rulesFired = c.rules;
        r.lastSentiment.valence = c.valence;
        r.lastSentiment.emotion = c.emotion;
        const auto rules = "RULES:" + juce::String (c.rules), mood = juce::String (c.emotion).toUpperCase();
        SCOPED_TRACE (rules + " " + mood);

        // The words are drawn, each on its own: a word the measure never saw would pass unread.
        // (A run's text has a space wherever its letters stand apart, as around a colon.)
        juce::StringArray drawn;
        for (const auto& run : text_contrast::Rendering (r).runs)
            drawn.add (run.text.removeCharacters (" "));
        for (const auto& word : { rules, mood, juce::String ("2/3"), juce::String ("POS:ADJ"), juce::String ("SOUND!") })
            EXPECT_TRUE (drawn.contains (word)) << word << " not among " << drawn.joinIntoString (" | ");

        // The screen is the panel's own drawing; its buttons are children of their own.
        for (const auto& finding : text_contrast::check (r))
            if (finding.painter == &r)
                ADD_FAILURE() << finding.what;
    }
}
}  // namespace reader_display_test
