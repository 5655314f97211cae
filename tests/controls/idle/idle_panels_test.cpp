/*
 * Lays out and renders the placeholder panels. TavroUIComponent places one borrowed and one owned
 * child against its right edge and also owns a separate object. EffectParametersComponent arranges
 * knobs in a grid beneath a two-line heading. Layout is checked after setSize, and drawing by
 * counting pixels that pass colour predicates within regions. The counted helper types record
 * their destructor calls, so the tests can tell which objects the engine panel deletes.
 */
#include <gtest/gtest.h>

#include "controls/idle/IdlePanels.h"
#include "support/PixelProbe.h"

#include <memory>

namespace idle_panels_test
{

// The placeholder engine and effect-parameter panels: where their children go, what their
// headings say and how they are drawn.

namespace
{
    using pixel_probe::near;

    // Grey text needs equal red and blue within a middle range, which excludes white text (above
    // 0xc0) and the dark fills.
    bool isWhiteText (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200; }
    bool isGreyText (juce::Colour c)  { return c.getRed() > 0x70 && c.getRed() < 0xc0 && c.getRed() == c.getBlue(); }

    /** Counts deletions, to check what the engine panel deletes and what it leaves alone. */
    struct CountedChild : juce::Component
    {
        // Holds a reference to a counter owned by the test, so the count outlives the deleted
        // child.
        explicit CountedChild (int& counter) : deletions (counter) {}
        ~CountedChild() override  { ++deletions; }
        int& deletions;
    };

    struct CountedObject : TavroUIComponent::OwnedObject
    {
        CountedObject (std::vector<int>& log, int id) : order (log), tag (id) {}
        // Appends its tag when destroyed, so the log shows which owned objects were destroyed and
        // in what order.
        ~CountedObject() override  { order.push_back (tag); }
        std::vector<int>& order;
        int tag;
    };
}

TEST (TavroUIComponent, PlacesItsTwoChildrenOnTheRightAndDeletesOnlyTheOwnedOnes)
{
    int deletions = 0;
    CountedChild first (deletions);
    std::vector<int> order;

    {
        TavroUIComponent panel;
        panel.setSize (400, 300);
        // first is passed as a raw pointer and stays owned by the test, while second's ownership
        // moves into the panel.
        panel.setFirstChild (&first);
        auto second = std::make_unique<CountedChild> (deletions);
        auto* secondView = second.get();
        panel.setSecondChild (std::move (second));
        panel.setOwnedObject (std::make_unique<CountedObject> (order, 1));

        // At 400 wide, the first child ends 10 pixels from the right edge (330 + 60 = 390) and the
        // second ends 10 pixels to its left (240 + 80 = 320). Shrinking to 200 moves both 200
        // pixels left and keeps their sizes and rows.
        EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (330, 40, 60, 200));
        EXPECT_EQ (secondView->getBounds(), juce::Rectangle<int> (240, 90, 80, 100));
        EXPECT_EQ (first.getParentComponent(), &panel);
        EXPECT_TRUE (secondView->isVisible());

        panel.setSize (200, 300);
        EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (130, 40, 60, 200));
        EXPECT_EQ (secondView->getBounds(), juce::Rectangle<int> (40, 90, 80, 100));
    }

    EXPECT_EQ (deletions, 1);                          // the second child only
    EXPECT_EQ (order, std::vector<int> { 1 });
    // Destroying the panel detaches the child it did not own, leaving that child with no parent.
    EXPECT_EQ (first.getParentComponent(), nullptr);

    TavroUIComponent bare;                              // no children: laying out is harmless
    bare.setSize (50, 50);
}

TEST (TavroUIComponent, DrawsItsTitleLeftInTheTopBandInsideATwoPixelFrame)
{
    TavroUIComponent panel;
    panel.setSize (400, 300);
    const auto image = pixel_probe::render (panel);

    const juce::Colour frame (0xff404040), background (0xff1a1a1a);
    // Columns 0 and 1 and the bottom row belong to the two-pixel frame; column 2 is already
    // background.
    for (auto p : { juce::Point<int> (0, 150), juce::Point<int> (1, 150), juce::Point<int> (399, 150), juce::Point<int> (200, 299) })
        EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), frame, 2)) << p.toString();
    EXPECT_TRUE (near (image.getPixelAt (2, 150), background, 2));
    EXPECT_TRUE (near (image.getPixelAt (200, 150), background, 2));

    // The title is white text within the top-left 100 × 30 band. None of it may appear below row
    // 30 or at the far right.
    EXPECT_GT (pixel_probe::count (image, { 0, 0, 100, 30 }, isWhiteText), 30);
    EXPECT_EQ (pixel_probe::count (image, { 0, 30, 400, 270 }, isWhiteText), 0);
    EXPECT_EQ (pixel_probe::count (image, { 300, 0, 100, 30 }, isWhiteText), 0);     // left-justified
}

TEST (EffectParametersComponent, LaysOutKnobsInACentredGridUnderTheHeading)
{
    // Knobs, panel size, then the bounds of the last knob and the number of columns.
    struct Case { int knobs, width, height; juce::Rectangle<int> last; int columns; };
    // Worked case, 5 knobs at 500 × 400: inside an 8-pixel margin and below y = 58 the area is 484
    // × 334. Three columns with 8-pixel gaps give cells (484 - 16) / 3 = 156 wide, and two rows
    // (334 - 8) / 2 = 163 high. Knob 4 is in row 1, column 1, at x = 8 + 164 = 172 and y = 58 +
    // 171 = 229. For 4 knobs at 200 × 120, the 80 × 100 minimum cells make a 344-wide grid,
    // centred on 184 pixels so that it starts at x = -72; knob 3 is at -72 + 3 × 88 = 192.
    const Case cases[] = {
        { 1, 300, 300, { 8, 58, 284, 234 },      1 },
        { 4, 200, 120, { 192, 58, 80, 100 },     4 },     // minimum cells: the grid starts left of 0
        { 5, 500, 400, { 172, 229, 156, 163 },   3 },
        { 6, 500, 400, { 336, 229, 156, 163 },   3 },
        { 7, 500, 400, { 254, 229, 115, 163 },   4 },
        { 9, 500, 400, { 8, 286, 115, 106 },     4 },
    };

    for (const auto& c : cases)
    {
        EffectParametersComponent panel;
        std::vector<std::unique_ptr<juce::Component>> knobs;
        juce::Array<juce::Component*> pointers;
        for (int i = 0; i < c.knobs; ++i)
        {
            knobs.push_back (std::make_unique<juce::Component>());
            pointers.add (knobs.back().get());
        }

        panel.setKnobs (pointers);
        panel.setSize (c.width, c.height);

        EXPECT_EQ (EffectParametersComponent::columnsFor (c.knobs), c.columns) << c.knobs;
        EXPECT_EQ (knobs.back()->getBounds(), c.last) << c.knobs;
        EXPECT_EQ (knobs.front()->getY(), 58) << c.knobs;
        EXPECT_EQ (knobs.front()->getParentComponent(), &panel);
        if (c.knobs > c.columns)
        {
            // Cells fill row by row, so the knob at index columns starts the second row directly
            // under the first knob.
            EXPECT_EQ (knobs[(size_t) c.columns]->getX(), knobs.front()->getX()) << c.knobs;   // row by row
        }
    }
}

TEST (EffectParametersComponent, LeavesKnobsAloneWithoutRoomUnderTheHeadingAndSkipsEmptyCells)
{
    const juce::Rectangle<int> untouched (1, 2, 3, 4);

    // None of these heights leaves anything below the 58 rows taken by the heading and margin, so
    // layout skips the knob and its bounds stay as set.
    for (int height : { 50, 20, 0 })
    {
        EffectParametersComponent panel;
        juce::Component knob;
        knob.setBounds (untouched);
        panel.setKnobs ({ &knob });
        panel.setSize (300, height);
        EXPECT_EQ (knob.getBounds(), untouched) << height;
    }

    // A null entry keeps its cell, so the knob after it stays in the second cell.
    EffectParametersComponent panel;
    juce::Component knob;
    panel.setKnobs ({ nullptr, &knob });
    panel.setSize (300, 300);
    // Two entries in a 300-wide panel give two columns of (284 - 8) / 2 = 138. The null entry
    // keeps column 0 empty, so the knob takes x = 8 + 138 + 8 = 154.
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (154, 58, 138, 234));

    // Replacing the knobs lets go of those no longer shown.
    panel.setKnobs ({});
    EXPECT_EQ (knob.getParentComponent(), nullptr);
}

TEST (EffectParametersComponent, HeadingNamesTheEffectOrInvitesOneAndIsDrawnInTwoLines)
{
    EffectParametersComponent panel;
    EXPECT_EQ (panel.getTitleText(), "EFFECTS UI AND PARAMETER POP UP FOR EACH BUTTON ABOVE");
    panel.setEffectName ("DelayVerb");
    EXPECT_EQ (panel.getTitleText(), "DelayVerb Parameters");
    // An empty effect name brings back the placeholder heading.
    panel.setEffectName ({});
    EXPECT_EQ (panel.getTitleText(), "EFFECTS UI AND PARAMETER POP UP FOR EACH BUTTON ABOVE");

    panel.setSize (600, 200);
    const auto placeholder = pixel_probe::render (panel);
    panel.setEffectName ("DelayVerb");
    const auto named = pixel_probe::render (panel);

    const juce::Colour fill (0xff2a2a2a), frame (0xff404040);
    // Row 120 lies below the heading: its middle is fill, and columns 0 and 598 fall within the
    // two-pixel frame.
    EXPECT_TRUE (near (named.getPixelAt (300, 120), fill, 2));
    EXPECT_TRUE (near (named.getPixelAt (0, 120), frame, 2));
    EXPECT_TRUE (near (named.getPixelAt (598, 120), frame, 2));

    // White title in the first 25 rows, grey subtitle in the next 20, centred.
    EXPECT_GT (pixel_probe::count (named, { 200, 0, 200, 25 }, isWhiteText), 30);
    EXPECT_EQ (pixel_probe::count (named, { 0, 0, 180, 25 }, isWhiteText), 0);      // a short name stays in the middle
    EXPECT_GT (pixel_probe::count (placeholder, { 0, 0, 180, 25 }, isWhiteText), 30);
    EXPECT_GT (pixel_probe::count (named, { 0, 25, 600, 20 }, isGreyText), 30);
    // Below row 45 and inside the frame, every pixel must be plain fill, so the heading draws
    // nothing lower down.
    EXPECT_EQ (pixel_probe::count (named, { 2, 45, 596, 153 }, [] (juce::Colour c) { return c != juce::Colour (0xff2a2a2a); }), 0);
}
}  // namespace idle_panels_test
