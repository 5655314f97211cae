/*
 * Tests for the heads-up display cards. Each variant in the factory table is built, sized to 210
 * by 100 and rendered to an image. Images are compared pixel by pixel against a render taken
 * before any text was set, so every difference count is relative to the bare card. The checks
 * cover the body gradient, where each text is drawn and where it is clipped, the Cyan status line,
 * the close button's hide-then-callback order, dragging, and how KnobInfoMap indexing differs from
 * find.
 */
#include <gtest/gtest.h>

#include "controls/HeadsUpDisplay.h"
#include "support/MessagePump.h"
#include "support/PixelProbe.h"

#include <memory>

namespace heads_up_display_test
{

namespace
{
    // One row per display type: a name for failure messages, a factory, and the colours expected
    // at the top and bottom of the card body gradient.
    struct Variant
    {
        const char* name;
        std::function<std::unique_ptr<ColourHeadsUpDisplay>()> make;
        juce::uint32 bodyTop, bodyBottom;
    };

    // The lambda captures nothing, so each call of the returned factory builds a fresh card and no
    // test shares an instance with another.
    template <typename Display>
    std::function<std::unique_ptr<ColourHeadsUpDisplay>()> maker()
    {
        return [] { return std::make_unique<Display>(); };
    }

    const Variant variants[] = {
        { "HeadsUpDisplay", maker<HeadsUpDisplay>(), 0xffe8e8e8, 0xffd0d0d0 },
        { "Purple", maker<PurpleHeadsUpDisplay>(), 0xfff0e0f0, 0xffd8c0d8 },
        { "Green", maker<GreenHeadsUpDisplay>(), 0xffe0f0e0, 0xffc0d8c0 },
        { "Orange", maker<OrangeHeadsUpDisplay>(), 0xfffff0d8, 0xffe8d0a0 },
        { "Magenta", maker<MagentaHeadsUpDisplay>(), 0xfff8e0f0, 0xffe0c0d8 },
        { "Gold", maker<GoldHeadsUpDisplay>(), 0xfff8f0d0, 0xffe8d8a0 },
        { "Cyan", maker<CyanHeadsUpDisplay>(), 0xffd8f8f8, 0xffa0e0e0 },
    };

    // Every rectangle the tests check is derived from these two values. For example, the close
    // button is expected at x = width - 18 = 192.
    constexpr int width = 210, height = 100;

    // Sets the bounds before returning, so each render and each rectangle check uses the same 210
    // by 100 layout.
    std::unique_ptr<ColourHeadsUpDisplay> makeSized (const Variant& v)
    {
        auto display = v.make();
        display->setBounds (0, 0, width, height);
        return display;
    }

    // Builds a left-button event whose press point is downAt. The last argument marks it as
    // dragged only when it has moved from the press point, so a press event passes position ==
    // downAt.
    juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::Point<float> downAt)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &component, &component, now, downAt, now, 1, position != downAt);
    }
}

TEST (HeadsUpDisplays, CardColoursAndNoTextWithoutTitle)
{
    for (const auto& v : variants)
    {
        auto display = makeSized (v);
        const auto blank = pixel_probe::render (*display);

        // The body gradient runs from top to bottom colour; half way down it is their mix.
        const auto expectedMiddle = juce::Colour (v.bodyTop).interpolatedWith (juce::Colour (v.bodyBottom), 0.5f);
        EXPECT_TRUE (pixel_probe::near (blank.getPixelAt (60, 50), expectedMiddle, 3)) << v.name;

        // With an empty title nothing is drawn: not one pixel differs, even though name, value and
        // description are set.
        display->setInfo ({}, "DRIVE", "12.0 dB", "How hard the signal is pushed");
        EXPECT_EQ (pixel_probe::differences (blank, pixel_probe::render (*display), blank.getBounds()), 0) << v.name;

        display->setInfo ("PANEL", "DRIVE", "12.0 dB", "How hard the signal is pushed");
        const auto withTexts = pixel_probe::render (*display);
        // The title band stops 30 pixels short of the right edge, leaving room for the close
        // button. The next two bands are the name/value row and the description area, and each
        // must change more than 20 pixels.
        EXPECT_GT (pixel_probe::differences (blank, withTexts, { 8, 8, width - 30, 18 }), 20) << v.name;
        EXPECT_GT (pixel_probe::differences (blank, withTexts, { 8, 28, width - 16, 16 }), 20) << v.name;
        EXPECT_GT (pixel_probe::differences (blank, withTexts, { 8, 44, width - 16, 50 }), 20) << v.name;
    }
}

TEST (HeadsUpDisplays, LongTextsStayInsideTheirRectangles)
{
    const juce::String longTitle ("AN EXTREMELY LONG PANEL TITLE THAT CANNOT FIT");
    // 80 repetitions of a five-character word give 400 characters, more lines than the 50-pixel
    // description area can hold.
    const juce::String longDescription = juce::String::repeatedString ("word ", 80);

    for (const auto& v : variants)
    {
        auto display = makeSized (v);
        const auto blank = pixel_probe::render (*display);

        // The value is empty, so only the title, the name and the long description are drawn.
        display->setInfo (longTitle, "KNOB", {}, longDescription);
        const auto image = pixel_probe::render (*display);

        // Between the title's right end and the close button nothing is drawn.
        EXPECT_EQ (pixel_probe::differences (blank, image, { width - 21, 0, 3, 28 }), 0) << v.name;
        // The description ends above the bottom line.
        EXPECT_EQ (pixel_probe::differences (blank, image, { 0, height - 4, width, 4 }), 0) << v.name;
    }
}

TEST (CyanHeadsUpDisplay, StatusLineJoinsNameAndValue)
{
    CyanHeadsUpDisplay joined, preJoined, nameOnly, blank;

    for (auto* d : { &joined, &preJoined, &nameOnly, &blank })
    {
        d->setBounds (0, 0, width, height);
        // All four cards get the same title, so any difference between their renders comes from
        // the status or detail text alone.
        d->setTitle ("MULTI EFFECT IMAGER PRO");
    }

    joined.setInfo ("MULTI EFFECT IMAGER PRO", "PAN", "50%", {});
    // setInfo must join name and value with ": " to match this render exactly, as checked on the
    // whole image below.
    preJoined.setText ("PAN: 50%");
    nameOnly.setText ("PAN");

    const auto joinedImage = pixel_probe::render (joined);
    EXPECT_EQ (pixel_probe::differences (joinedImage, pixel_probe::render (preJoined), joinedImage.getBounds()), 0);
    // Without the value, the status row must differ by more than 10 pixels.
    EXPECT_GT (pixel_probe::differences (joinedImage, pixel_probe::render (nameOnly), { 8, 28, width - 16, 14 }), 10);

    // An empty detail text leaves the lower area as the card drew it; a set one fills it.
    const auto blankImage = pixel_probe::render (blank);
    // blankImage was taken before this call, so it shows the card without detail text.
    blank.setDetailText ("photo.png | warm:40%");
    // nameOnly has no detail text, so its lower area matches the bare card exactly.
    EXPECT_EQ (pixel_probe::differences (blankImage, pixel_probe::render (nameOnly), { 0, 44, width, height - 44 }), 0);
    EXPECT_GT (pixel_probe::differences (blankImage, pixel_probe::render (blank), { 0, 44, width, height - 44 }), 10);
}

TEST (HeadsUpDisplays, CloseButtonHidesFlagsAndCallsBack)
{
    for (const auto& v : variants)
    {
        // Declared before the card, so the card is destroyed first and leaves the parent while the
        // parent still exists.
        juce::Component parent;
        auto display = makeSized (v);
        parent.addAndMakeVisible (*display);
        display->setInfo ("TITLE", "KNOB", "1.0", "text");

        int closes = 0;
        // The callback checks visibility itself, proving the card is already hidden when onClose
        // runs.
        display->onClose = [&] { ++closes; EXPECT_FALSE (display->isVisible()); };

        // The close button must be child 0. Otherwise the cast yields nullptr and the ASSERT ends
        // the test.
        auto* close = dynamic_cast<juce::TextButton*> (display->getChildComponent (0));
        ASSERT_NE (close, nullptr);
        EXPECT_EQ (close->getButtonText(), "-");
        // A 14 by 14 button placed 4 pixels in from the top and right edges: x = 210 - 18 = 192, y
        // = 4.
        EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (width - 18, 4, 14, 14));

        EXPECT_FALSE (display->closedByUser);
        close->triggerClick();
        // The click's effects are checked only after the pending messages have been run.
        EXPECT_TRUE (test_support::runPendingMessages());

        EXPECT_TRUE (display->closedByUser) << v.name;
        EXPECT_FALSE (display->isVisible()) << v.name;
        EXPECT_EQ (closes, 1) << v.name;
        // closedByUser and the hidden state change, but the title set by setInfo stays.
        EXPECT_EQ (display->title, "TITLE");   // closing keeps the texts for the next showing
    }

    // Without a callback closing still works.
    HeadsUpDisplay display;
    display.setBounds (0, 0, width, height);
    display.setVisible (true);
    // A reference dynamic_cast throws if child 0 is not a Button, which fails the test.
    dynamic_cast<juce::Button&> (*display.getChildComponent (0)).triggerClick();
    EXPECT_TRUE (test_support::runPendingMessages());
    EXPECT_FALSE (display.isVisible());
}

TEST (HeadsUpDisplays, DragMovesTheCardWithoutLimitButNotFromTheCloseButton)
{
    juce::Component parent;
    parent.setBounds (0, 0, 400, 300);
    GreenHeadsUpDisplay display;
    parent.addAndMakeVisible (display);
    display.setBounds (100, 100, width, height);

    // A press on the card and a drag far to the left: the card leaves the parent's area.
    display.mouseDown (mouseAt (display, { 50.0f, 50.0f }, { 50.0f, 50.0f }));
    display.mouseDrag (mouseAt (display, { -400.0f, 60.0f }, { 50.0f, 50.0f }));
    // The drag moves by (-450, +10) from the press point, so the card at (100, 100) ends at (-350,
    // 110); no clamping to the parent.
    EXPECT_EQ (display.getPosition(), juce::Point<int> (-350, 110));

    // A press inside the close button's bounds never starts a drag, wherever it then goes.
    display.setBounds (100, 100, width, height);
    // (200, 10) lies inside the close button's area of x 192..206 and y 4..18.
    const juce::Point<float> onClose ((float) width - 10.0f, 10.0f);
    display.mouseDown (mouseAt (display, onClose, onClose));
    display.mouseDrag (mouseAt (display, { 20.0f, 60.0f }, onClose));
    // The second drag ends just beside the press point, so neither a large nor a small move shifts
    // the card.
    display.mouseDrag (mouseAt (display, onClose + juce::Point<float> (1.0f, 1.0f), onClose));
    EXPECT_EQ (display.getPosition(), juce::Point<int> (100, 100));
}

TEST (KnobInfoMap, IndexingInsertsEmptyEntriesAndFindDoesNot)
{
    juce::Slider known, unknown;
    KnobInfoMap map;
    map[&known] = { "FEEDBACK", "%", "How much of the echo returns" };

    // find on an unknown slider returns end() and does not add an entry.
    EXPECT_EQ (map.find (&unknown), map.end());
    // Indexing an unknown slider inserts an entry with empty name, unit and description, which is
    // why the size becomes 2.
    const auto& inserted = map[&unknown];
    EXPECT_TRUE (inserted.name.isEmpty() && inserted.unit.isEmpty() && inserted.description.isEmpty());
    EXPECT_EQ (map.size(), 2u);
    EXPECT_EQ (map[&known].unit, "%");
}
}  // namespace heads_up_display_test
