/*
 * Lays out and paints the Smart EQ panel and opens its pop-ups. resized places the header controls
 * and calls layoutBand once for each of the six columns. paint draws the panel background into an
 * image cached by size and pixel scale, then blits it. attachPaintCaches gives each knob, toggle
 * and caption a BackdropPaintCache keyed on everything its look draws, with the background image
 * as backdrop. After each paint, markClearChildren re-marks which children may keep their pixels,
 * and it does this only when a stamp of child bounds and visibility changes. The hover listener
 * feeds the second card's underline, and the toggle and open methods create the cards and modal
 * windows on demand.
 */
#include "effects/smarteq/SmartEQ.h"

#include "effects/smarteq/SmartEQHeadsUpDisplay.h"
#include "effects/smarteq/SmartEQWindows.h"

#include <cmath>

namespace
{
    // Rows of the small knobs: the knobs, the row's y below c0, and the first knob's x step.
    struct KnobRow { std::initializer_list<SmartEQ::BandKnob> knobs; int y; };

    // Within a row the knobs go left to right 19 pixels apart from the column's p; rows sit 27
    // pixels apart, from c0 + 26 to c0 + 188.
    const KnobRow knobRows[] = {
        { { SmartEQ::slopeKnob, SmartEQ::mixKnob, SmartEQ::trimKnob }, 26 },
        { { SmartEQ::thresholdKnob, SmartEQ::rangeKnob, SmartEQ::attackKnob, SmartEQ::releaseKnob }, 53 },
        { { SmartEQ::motionRateKnob, SmartEQ::motionDepthKnob }, 80 },
        { { SmartEQ::balanceKnob, SmartEQ::divergenceKnob, SmartEQ::freqPanKnob }, 107 },
        { { SmartEQ::driveThreshKnob, SmartEQ::driveAmountKnob, SmartEQ::harmonicsKnob }, 134 },
        { { SmartEQ::characterKnob, SmartEQ::warmthKnob, SmartEQ::airKnob, SmartEQ::densityKnob }, 161 },
        { { SmartEQ::randomGainKnob, SmartEQ::randomFreqKnob, SmartEQ::randomQKnob, SmartEQ::randomIntensityKnob }, 188 },
    };

    struct ToggleRow { std::initializer_list<SmartEQ::BandToggle> toggles; int y; };

    // Toggle rows are 16 pixels apart, from c0 + 215 to c0 + 295; each row's switches share the
    // width layoutBand computes.
    const ToggleRow toggleRows[] = {
        { { SmartEQ::linkStereo2Toggle, SmartEQ::midToggle, SmartEQ::sideToggle }, 215 },
        { { SmartEQ::enableToggle, SmartEQ::soloToggle }, 231 },
        { { SmartEQ::dynToggle, SmartEQ::motionToggle, SmartEQ::bpmToggle }, 247 },
        { { SmartEQ::driveToggle, SmartEQ::softToggle, SmartEQ::tubeToggle }, 263 },
        { { SmartEQ::lockBandToggle, SmartEQ::lockFreqToggle, SmartEQ::lockGainToggle }, 279 },
        { { SmartEQ::vocalToggle, SmartEQ::drumToggle, SmartEQ::bassToggle }, 295 },
    };

    // Only the vertical direction matters, since top and bottom share x. This only sets the fill,
    // and the caller draws the shape next.
    void fillColumnGradient (juce::Graphics& g, juce::Colour top, float topY, juce::Colour bottom, float bottomY, float x)
    {
        g.setGradientFill (juce::ColourGradient (top, x, topY, bottom, x, bottomY, false));
    }
}

//==============================================================================
void SmartEQ::paint (juce::Graphics& g)
{
    const int width = getWidth(), height = getHeight();
    // A zero-sized panel is skipped, which also avoids building an empty cache image.
    if (width <= 0 || height <= 0)
        return;

    // Rendered at the display's physical pixel scale so the cache never blurs on a dense screen.
    const float scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // Kept beside the cache, so a resize is detected by comparing with backgroundCacheSize.
    const juce::Rectangle<int> size (width, height);

    // The background is rebuilt only when missing, resized or rescaled. At scale 2 a 600x400 panel
    // gives a 1200x800 image; at 1.25 a width of 601 gives ceil(751.25) = 752.
    if (! backgroundCache.isValid() || size != backgroundCacheSize || scale != backgroundCacheScale)
    {
        backgroundCache = juce::Image (juce::Image::ARGB, juce::roundToInt (std::ceil ((float) width * scale)),
                                       juce::roundToInt (std::ceil ((float) height * scale)), true);
        juce::Graphics cacheGraphics (backgroundCache);
        // The transform lets paintBackground draw in component coordinates while filling the
        // physical-pixel image.
        if (scale != 1.0f)
            cacheGraphics.addTransform (juce::AffineTransform::scale (scale));
        paintBackground (cacheGraphics);
        backgroundCacheSize = size;
        backgroundCacheScale = scale;
    }

    // A frame of the lights repaints a few dozen small rectangles scattered over the panel.
    if (scale == 1.0f)
        BackdropPaintCache::drawImageWithinClip (g, backgroundCache, 0, 0);
    else
        g.drawImageTransformed (backgroundCache, juce::AffineTransform::scale (1.0f / scale));

    // Runs after every paint but returns at once while the child layout stamp is unchanged.
    markClearChildren();
}

void SmartEQ::visibilityChanged()
{
    // When the panel is hidden, the fader look is told to forget the LED pixels it kept.
    if (! isVisible())
        verticalFaderLook.forgetKeptLeds();
}

BackdropPaintCache::Backdrop SmartEQ::paintBackdrop() noexcept
{
    // Only a scale-1 cache is offered, since at other scales its pixels are physical pixels, not
    // component pixels; an empty backdrop is returned otherwise.
    if (! backgroundCache.isValid() || backgroundCacheScale != 1.0f)
        return {};

    // The scratch image matches the cache's size and is reused across calls; it is reallocated,
    // without clearing, only when the cache's size changes.
    if (paintScratch.getBounds() != backgroundCache.getBounds())
        paintScratch = juce::Image (juce::Image::ARGB, backgroundCache.getWidth(), backgroundCache.getHeight(), false);

    return { &backgroundCache, &paintScratch };
}

void SmartEQ::attachPaintCaches()
{
    using Key = BackdropPaintCache::Key;
    // Each child calls this at paint time, so it always gets the current cache, including one
    // rebuilt since it was attached.
    const auto backdrop = [this] { return paintBackdrop(); };
    // Generic values go through this wrapper; strings and fonts call BackdropPaintCache::add
    // directly.
    const auto add = [] (Key& k, const auto& v) { BackdropPaintCache::add (k, v); };

    // The key lists everything the LED look draws from. A knob outside the case it covers gets
    // false instead of a key: another look, a non-rotary style, a text box or child components.
    const auto keepKnob = [&] (juce::Slider& knob)
    {
        BackdropPaintCache::attach (knob, backdrop, [&knob, add] (Key& k)
        {
            auto* look = dynamic_cast<ColoredLEDKnobLnF*> (&knob.getLookAndFeel());
            if (look == nullptr || ! knob.isRotary() || knob.getTextBoxPosition() != juce::Slider::NoTextBox
                || knob.getNumChildComponents() != 0)
                return false;

            const auto rotary = knob.getRotaryParameters();
            // A 0..1 proportion of the range, so the key tracks the dial's position rather than
            // the raw value.
            const auto pos = (float) knob.valueToProportionOfLength (knob.getValue());
            // The LED state depends on the paint clock, so a blinking LED changes the key over
            // time even when the value stands still.
            const auto led = ledKnobState (pos, paintClockMs());
            add (k, look);
            add (k, look->getLEDColour().getARGB());
            add (k, pos);
            add (k, rotary.startAngleRadians);
            add (k, rotary.endAngleRadians);
            add (k, led.lit);
            add (k, led.brightness);
            add (k, knob.isEnabled());
            return true;
        });
        // keptChildren is the list markClearChildren passes on when it marks children.
        keptChildren.add (&knob);
    };

    const auto keepToggle = [&] (juce::ToggleButton& toggle)
    {
        BackdropPaintCache::attach (toggle, backdrop, [&toggle, add] (Key& k)
        {
            // Only toggles drawn by the star-checkbox look, without children, get a key.
            if (dynamic_cast<StarCheckboxLnF*> (&toggle.getLookAndFeel()) == nullptr || toggle.getNumChildComponents() != 0)
                return false;

            add (k, &toggle.getLookAndFeel());
            add (k, toggle.getToggleState());
            // The button state (normal, over, down) is part of the key, so hovering and pressing
            // change it.
            add (k, (int) toggle.getState());
            add (k, toggle.isEnabled());
            add (k, BackdropPaintCache::findColour (toggle, juce::ToggleButton::tickColourId).getARGB());
            add (k, BackdropPaintCache::findColour (toggle, juce::ToggleButton::textColourId).getARGB());
            BackdropPaintCache::add (k, toggle.getButtonText());
            return true;
        });
        keptChildren.add (&toggle);
    };

    const auto keepCaption = [&] (juce::Label& label)
    {
        BackdropPaintCache::attach (label, backdrop, [&label, add] (Key& k)
        {
            // A label being edited, or with children, gets no key.
            if (label.isBeingEdited() || label.getNumChildComponents() != 0)
                return false;

            const auto border = label.getBorderSize();
            add (k, &label.getLookAndFeel());
            BackdropPaintCache::add (k, label.getText());
            BackdropPaintCache::add (k, label.getFont());
            add (k, label.getJustificationType().getFlags());
            // The four border sides are packed into one value.
            add (k, std::array<int, 4> { border.getTop(), border.getLeft(), border.getBottom(), border.getRight() });
            add (k, label.getMinimumHorizontalScale());
            add (k, label.isEnabled());
            for (const int id : { juce::Label::backgroundColourId, juce::Label::textColourId, juce::Label::outlineColourId })
                add (k, BackdropPaintCache::findColour (label, id).getARGB());
            return true;
        });
        keptChildren.add (&label);
    };

    // Every band's knobs, toggles and captions get caches. The two gain faders are only listed,
    // and their pixels go through verticalFaderLook in markFader.
    for (auto& c : bandControls)
    {
        for (auto& knob : c.macroKnobs) keepKnob (knob);
        for (auto& knob : c.knobs) keepKnob (knob);
        for (auto& toggle : c.toggles) keepToggle (toggle);
        for (auto& caption : c.macroCaptions) keepCaption (caption);
        for (auto& caption : c.knobCaptions) keepCaption (caption);
        keepCaption (c.numberLabel);
        keptChildren.add (&c.gainLeftFader);
        keptChildren.add (&c.gainRightFader);
    }

    // The fader look draws over the same backdrop as the cached controls.
    verticalFaderLook.setBackdrop (backdrop);
}

void SmartEQ::setKeepingControlPixels (bool shouldKeep)
{
    keepingControlPixels = shouldKeep;
    // Resetting the stamp makes the next paint's markClearChildren re-mark every child, unless the
    // new stamp is itself 0.
    childLayoutStamp = 0;
    repaint();
}

void SmartEQ::markClearChildren()
{
    // The stamp starts at the child count and mixes each child's x, y, width, height and
    // visibility by multiplying by 1000003 and xoring, so moving, resizing, showing or hiding a
    // child almost surely changes it.
    std::size_t stamp = (std::size_t) getNumChildComponents();
    for (auto* child : getChildren())
    {
        const auto r = child->getBounds();
        for (const int v : { r.getX(), r.getY(), r.getWidth(), r.getHeight(), child->isVisible() ? 1 : 0 })
            stamp = stamp * 1000003u ^ (std::size_t) (unsigned) v;
    }

    if (stamp == childLayoutStamp)
        return;

    childLayoutStamp = stamp;
    BackdropPaintCache::markClear (*this, keptChildren, [this] (juce::Component& child, bool clear)
    {
        // While control pixels are not being kept, every child is marked not clear.
        clear = clear && keepingControlPixels;
        // Children painted through a BackdropPaintCache get the flag directly; sliders without
        // one, the faders, go through markFader.
        if (auto* cache = dynamic_cast<BackdropPaintCache*> (child.getCachedComponentImage()))
            cache->setBackdropClear (clear);
        else if (auto* fader = dynamic_cast<juce::Slider*> (&child))
            markFader (*fader, clear);
    });
}

void SmartEQ::markFader (juce::Slider& fader, bool clear)
{
    // A clear fader, or one whose pixels are not kept, only needs the plain flag.
    if (clear || ! keepingControlPixels)
        return verticalFaderLook.setBackdropClear (fader, clear);

    // A wide band's third switches reach under the next band's left fader; the fader keeps
    // the rest of its pixels and draws those parts afresh over the switches.
    const auto overlaps = BackdropPaintCache::overlapsOf (*this, fader);
    const auto bounds = fader.getBounds();
    juce::RectangleList<int> below;

    // Whole rows: the renderer's coverage along a shape's side depends on where the clip's
    // sides are, but rows clip cleanly.
    for (const auto& r : overlaps.below)
        below.add ({ 0, r.getY() - bounds.getY(), bounds.getWidth(), r.getHeight() });

    verticalFaderLook.setBackdropClear (fader, overlaps.clearAbove(), below);
}

void SmartEQ::paintBackground (juce::Graphics& g) const
{
    const int width = getWidth(), height = getHeight();
    const float w = (float) width, h = (float) height;

    fillColumnGradient (g, juce::Colour (0xffb0e0e6), 0.0f, juce::Colour (0xff87ceeb), h, 0.0f);
    // The panel gradient runs from the top to the bottom edge and fills the whole rounded panel.
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    // jmax keeps the inset rectangles' sizes from going negative on a tiny panel.
    g.drawRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (width - 2, 0), (float) juce::jmax (height - 2, 0), 6.0f, 1.5f);
    g.setColour (juce::Colour (0xff6baecc));
    g.drawRoundedRectangle (2.0f, 2.0f, (float) juce::jmax (width - 4, 0), (float) juce::jmax (height - 4, 0), 5.0f, 1.0f);

    g.setColour (juce::Colours::black);
    g.setFont (juce::Font ("Times New Roman", 12.0f, juce::Font::bold | juce::Font::italic));
    g.drawText ("SMART EQ", juce::Rectangle<int> (10, 5, 100, 16), juce::Justification::centredLeft);

    // Six columns share the width less a 6-pixel margin each side: 900 gives 148 each, and any
    // remainder is left unused at the right.
    const int columnWidth = (width - 12) / 6;
    const juce::Font captionFont ("Times New Roman", 8.0f, juce::Font::bold | juce::Font::italic);
    for (int k = 0; k < numBands; ++k)
    {
        const int xi = 6 + k * columnWidth;
        const float x = (float) xi;
        // Each column runs from y 45 to 18 pixels above the bottom, 2 pixels narrower than its
        // step, which leaves a gap between columns.
        const juce::Rectangle<float> column (x, 45.0f, (float) (columnWidth - 2), (float) (height - 63));

        fillColumnGradient (g, juce::Colour (0xffb0e0e6), 45.0f, juce::Colour (0xff87ceeb), h - 18.0f, x);
        g.fillRoundedRectangle (column, 4.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
        g.drawLine (x + 4.0f, 47.0f, x + (float) columnWidth - 6.0f, 47.0f, 1.0f);
        g.setColour (juce::Colour (0xff6baecc));
        g.drawRoundedRectangle (column, 4.0f, 1.0f);

        // The dark well sits behind the two gain faders: 50 wide from x + 1, covering faders at x
        // + 2..x + 48, from y 73 to 24 pixels above the bottom.
        const juce::Rectangle<float> well (x + 1.0f, 73.0f, 50.0f, (float) (height - 97));
        fillColumnGradient (g, juce::Colour (0xff4a6a7a), 75.0f, juce::Colour (0xff3a5a6a), h - 38.0f, x);
        g.fillRoundedRectangle (well, 3.0f);
        g.setColour (juce::Colour (0xff2a4a5a));
        g.drawRoundedRectangle (well, 3.0f, 1.0f);

        g.setColour (juce::Colour (0xffddeeee));
        g.setFont (captionFont);
        // The L and R captions sit under the faders, at the same x offsets as the left (x + 2) and
        // right (x + 26) faders.
        g.drawText ("L", juce::Rectangle<int> (xi + 2, height - 36, 22, 10), juce::Justification::centred);
        g.drawText ("R", juce::Rectangle<int> (xi + 26, height - 36, 22, 10), juce::Justification::centred);
    }
}

void SmartEQ::resized()
{
    const int width = getWidth(), height = getHeight();

    // Header buttons share y 23 with 2-pixel gaps: 10 + 50 leads to 62, 62 + 55 to 119, 119 + 40
    // to 161, and 161 + 45 to 208.
    viewButton.setBounds (10, 23, 50, 20);
    bypassButton.setBounds (62, 23, 55, 20);
    hudButton.setBounds (119, 23, 40, 20);
    hud2Button.setBounds (161, 23, 45, 20);
    presetsButton.setBounds (208, 23, 60, 20);
    // Tall enough for its value under the dial: at 20 pixels the value had 5.
    outputGainKnob.setBounds (width - 70, 2, 60, 44);
    // The status line runs along the bottom, 6 pixels in from each side.
    statusLabel.setBounds (6, height - 16, juce::jmax (width - 12, 0), 14);

    const int columnWidth = (width - 12) / 6;
    const int usable = juce::jmax (height - 12, 0);
    // c0 is 45, the columns' top, unless the panel is shorter than 57 pixels.
    const int c0 = juce::jmin (usable, 45);
    // Example: a height of 520 gives usable 508 and fader height 508 - 45 - 68 = 395, starting at
    // c0 + 36.
    const int faderHeight = juce::jmax (usable - c0 - 68, 0);

    for (int k = 0; k < numBands; ++k)
        layoutBand (k, 6 + k * columnWidth, columnWidth, c0, faderHeight);
}

void SmartEQ::layoutBand (int b, int x, int columnWidth, int c0, int faderHeight)
{
    auto& c = bandControls[(size_t) b];
    // p is the x just right of the two faders, bw the width left there, and s one sixth of the
    // column for the group buttons. A 148-pixel column gives p = x + 52, bw = 90 and s = 23.
    const int p = x + 52, bw = juce::jmax (columnWidth - 58, 0), s = (columnWidth - 8) / 6;

    c.gainLeftFader.setBounds (x + 2, c0 + 36, 22, faderHeight);
    c.gainRightFader.setBounds (x + 26, c0 + 36, 22, faderHeight);

    for (int j = 0; j < 6; ++j)
    {
        const int gx = x + 2 + j * (s + 1);
        // Six group buttons per band, indexed b * 6 + j, each s - 1 wide at steps of s + 1, with
        // their labels just below.
        groupButtons[(size_t) (b * 6 + j)].setBounds (gx, c0 + 8, juce::jmax (s - 1, 0), 14);
        groupLabels[(size_t) (b * 6 + j)].setBounds (gx, c0 + 22, juce::jmax (s - 1, 0), 10);
    }

    c.numberLabel.setBounds (p, c0 + 8, bw, 16);

    auto placeKnob = [&c] (BandKnob k, int kx, int ky)
    {
        c.knobs[(size_t) k].setBounds (kx, ky, 18, 18);
        c.knobCaptions[(size_t) k].setBounds (kx, ky + 18, 18, 7);
    };

    for (const auto& row : knobRows)
    {
        int i = 0;
        for (auto k : row.knobs)
            placeKnob (k, p + 19 * i++, c0 + row.y);
    }

    // The Haas and phase knobs only fit a wide column; a narrow one leaves them where they were.
    if (columnWidth >= 132)
    {
        // These continue the balance row at c0 + 107 after its three knobs at offsets 0, 19 and
        // 38.
        placeKnob (haasKnob, p + 57, c0 + 107);
        placeKnob (phaseKnob, p + 76, c0 + 107);
    }

    // Three switches a row share the column right of the faders: at 50 pixels each the third
    // would reach into the next band.
    const int toggleWidth = juce::jmin (50, juce::jmax (bw - 4, 0) / 3);
    // For bw 90 this gives (90 - 4) / 3 = 28, so three toggles plus two 2-pixel gaps take 88
    // pixels; the full 50 is reached only when bw is at least 154.
    for (const auto& row : toggleRows)
    {
        int i = 0;
        for (auto t : row.toggles)
            c.toggles[(size_t) t].setBounds (p + (toggleWidth + 2) * i++, c0 + row.y, toggleWidth, 14);
    }

    // Type box, frequency and Q are stacked 20 pixels apart across the full width right of the
    // faders.
    c.typeBox.setBounds (p, c0 + 246, bw, 18);
    c.frequencySlider.setBounds (p, c0 + 266, bw, 18);
    c.qSlider.setBounds (p, c0 + 286, bw, 18);

    for (int m = 0; m < numMacroKnobs; ++m)
    {
        // m % 2 puts the macro knobs in two columns 30 pixels apart; the first two go on the row
        // at c0 + 306, later ones at c0 + 345.
        const int mx = p + 30 * (m % 2), my = c0 + (m < 2 ? 306 : 345);
        c.macroKnobs[(size_t) m].setBounds (mx, my, 28, 28);
        c.macroCaptions[(size_t) m].setBounds (mx, my + 28, 28, 9);
    }

    // This toggle is left out of toggleRows and gets its own full-width row at the bottom.
    c.toggles[(size_t) linkStereoToggle].setBounds (p, c0 + 386, bw, 16);
}

//==============================================================================
void SmartEQ::KnobHoverListener::mouseEnter (const juce::MouseEvent& e)
{
    // Only sliders registered in entries, which maps each slider to its band and key, set the
    // hover.
    auto* slider = dynamic_cast<juce::Slider*> (e.eventComponent);
    // No second card exists until it is first toggled, and then nothing is updated.
    auto* display = owner.getHud2();
    if (slider == nullptr || display == nullptr)
        return;

    const auto found = entries.find (slider);
    if (found == entries.end())
        return;

    // The band and key are stored and the card is repainted, so drawParameterCell underlines the
    // matching cell.
    display->hoveredBand = found->second.band;
    display->hoveredKey = found->second.key;
    display->repaint();
}

void SmartEQ::KnobHoverListener::mouseExit (const juce::MouseEvent&)
{
    if (auto* display = owner.getHud2())
    {
        // -1 and an empty key match no cell, which removes the underline.
        display->hoveredBand = -1;
        display->hoveredKey = {};
        display->repaint();
    }
}

//==============================================================================
void SmartEQ::toggleHud()
{
    // The card is created and placed on the first toggle only; later toggles just show or hide it.
    if (hud == nullptr)
    {
        hud = std::make_unique<SmartEQHeadsUpDisplay> (this);
        placeNewDisplay (*hud, 100);
    }
    toggleDisplay (*hud);
}

void SmartEQ::toggleHud2()
{
    if (hud2 == nullptr)
    {
        hud2 = std::make_unique<SmartEQHeadsUpDisplay2> (this);
        placeNewDisplay (*hud2, 350);
    }
    toggleDisplay (*hud2);
}

void SmartEQ::placeNewDisplay (juce::Component& display, int xOffset)
{
    // The SafePointer lets the close callback do nothing if the panel has been deleted by then.
    static_cast<SmartEQDisplayBase&> (display).onClose = [safe = juce::Component::SafePointer<SmartEQ> (this)]
    {
        if (safe != nullptr)
            safe->repaint();
    };

    // The card is added, hidden, to the topmost ancestor, so it can float over the whole window
    // instead of being clipped to the panel.
    auto* top = static_cast<juce::Component*> (this);
    while (top->getParentComponent() != nullptr)
        top = top->getParentComponent();
    top->addChildComponent (display);

    // The card goes xOffset pixels right of, and 200 above, the panel's origin in screen
    // coordinates.
    const auto screen = localPointToGlobal (juce::Point<int>());
    display.setTopLeftPosition (screen.x + xOffset, screen.y - 200);
}

void SmartEQ::toggleDisplay (juce::Component& display)
{
    // A visible card is hidden, so the same button both opens and closes it.
    if (display.isVisible())
    {
        display.setVisible (false);
        return;
    }

    display.setVisible (true);
    // toFront(true) also gives the card keyboard focus.
    display.toFront (true);
    display.repaint();
    display.toFront (true);
}

//==============================================================================
void SmartEQ::forgetClosedWindows()
{
    // Entries that compare equal to nullptr, windows already gone, are dropped before each new
    // window is added, so the list does not grow with closed windows.
    openWindows.erase (std::remove_if (openWindows.begin(), openWindows.end(),
                                       [] (const auto& w) { return w == nullptr; }),
                       openWindows.end());
}

void SmartEQ::centreOnPanel (juce::Component& window)
{
    // Every window gets a fixed 900x500 size, centred on the panel's screen bounds.
    window.setSize (900, 500);
    const auto area = getScreenBounds();
    window.setCentrePosition (area.getX() + area.getWidth() / 2, area.getY() + area.getHeight() / 2);
}

SmartEQ::EQGraphPopup* SmartEQ::openGraphWindow()
{
    forgetClosedWindows();
    auto* window = new EQGraphPopup (*this);
    centreOnPanel (*window);
    // With deleteWhenDismissed true, the modal manager deletes the window when it is dismissed, so
    // the returned pointer is valid only until then.
    window->enterModalState (true, nullptr, true);
    openWindows.emplace_back (window);
    return window;
}

SmartEQ::GroupWindow* SmartEQ::openGroupWindow (int b, int group)
{
    forgetClosedWindows();
    // The band is clamped to 0..5; the group is passed on as given.
    auto* window = new GroupWindow (*this, juce::jlimit (0, numBands - 1, b), group);
    centreOnPanel (*window);
    window->enterModalState (true, nullptr, true);
    openWindows.emplace_back (window);
    return window;
}
