// The compact finalizer panel's layout and everything it paints itself: the panel's face, the
// stereo width scope, the signal-character text and the metallic switches.

#include "effects/finalizer/FinalizerPanel.h"

#include <algorithm>
#include <cmath>

void FinalizerPanel::paint (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe6e8ed), 0.0f, 0.0f,
                                             juce::Colour (0xff9ba1aa), 0.0f, (float) getHeight(), false));
    g.fillAll();
    g.setColour (juce::Colour (0xff3a5a7a));
    g.drawRect (getLocalBounds(), 1);
    g.setColour (juce::Colour (0x20ffffff));
    g.drawRect (1, 1, getWidth() - 2, getHeight() - 2, 1);
}

void FinalizerPanel::resized()
{
    const int wi = juce::jmax (0, getWidth() - 8);
    int remaining = juce::jmax (0, getHeight() - 8);
    const auto take = [&remaining] (int height) { remaining -= juce::jmin (height, remaining); };

    // The title's place holds its longest form whole, whatever face stands in for its font.
    const auto border = titleLabel.getBorderSize().getLeftAndRight();
    const auto titleWidth = juce::jmin (wi, juce::jmax (100, (int) std::ceil (titleLabel.getFont().getStringWidthFloat (slavedTitle)) + border + 2));
    titleLabel.setBounds (4, 4, titleWidth, 28);
    statusLabel.setBounds (14 + titleWidth, 4, juce::jmax (0, wi - 10 - titleWidth), 28);
    take (28);
    take (4);

    const auto knobs = toneKnobs();
    for (int i = 0; i < (int) knobs.size(); ++i)
        knobs[(size_t) i]->setBounds (7 + 42 * i, 39, 40, 50);
    take (56);

    waveformView.setBounds (4, 92, wi, 150);
    take (150);

    layoutBottomRegion (wi, remaining);

    hudButton.setBounds (getWidth() - 84, getHeight() - 70, 72, 26);
    bypassButton.setBounds (getWidth() - 84, getHeight() - 38, 72, 26);

    // The image knobs sit over the lower part of the scope, between its two lower badges: 44
    // apart, their names stay clear of the badges' glow.
    const auto scope = widthScope.getBounds();
    ParamSlider* const imageKnobs[] = { &widthKnob, &asymKnob, &rotateKnob };
    for (int i = 0; i < 3; ++i)
    {
        imageKnobs[i]->setBounds (scope.getCentreX() - 65 + 44 * i, scope.getBottom() - 50, 42, 42);
        imageKnobs[i]->toFront (false);
    }
}

void FinalizerPanel::layoutBottomRegion (int wi, int remaining)
{
    constexpr int knobSize = 42, pitch = 50;
    const int y0 = 92 + 150 + 6;
    const int hb = juce::jmax (0, remaining - 12);

    const int o = juce::jmax (140, juce::jmin (wi / 2, remaining));
    const int c = juce::jmin (wi, o);
    widthScope.setBounds (10 + (c - o) / 2, y0 + (hb - (o - 12)) / 2, o - 12, o - 12);

    // The widest row and the name that stands left of it keep clear of the text panel: on a
    // narrow panel the text panel gives way, and a row whose name would reach into it moves right.
    constexpr int nameReach = 46, nameGap = 4, widestRow = 8 * knobSize + 7 * 8;
    const int u = juce::jmin (juce::jmax (wi - c - 12 - (nameReach + nameGap + widestRow), 0), 240);
    messagePanel.setBounds (c + 10, y0, u, hb);

    const int xR = c + 10 + u;
    const int wR = wi - c - 12 - u;
    const auto rowLeft = [xR, wR] (int rowWidth, int reach)
    {
        return juce::jmax (xR + (wR - rowWidth) / 2, xR + reach + nameGap);
    };

    // Rows run down the region; a row that no longer fits moves up by half what it lacks.
    int cursor = y0;
    const auto nextRow = [&cursor, bottom = y0 + hb] (int height, int gapAfter)
    {
        const int shortfall = height - (bottom - cursor);
        const int y = shortfall > 0 ? cursor - shortfall / 2 : cursor;
        cursor += height + gapAfter;
        return y;
    };

    const int row1 = nextRow (knobSize, 12);
    const int left1 = rowLeft (widestRow, nameReach);
    juce::Component* const widthRow[] = { &bandWidthKnobs[0], &bandWidthKnobs[1], &bandWidthKnobs[2], &bandWidthKnobs[3],
                                          &bandWidthKnobs[4], &bandWidthKnobs[5], &aboveKnob, &belowKnob };
    for (int i = 0; i < 8; ++i)
        widthRow[i]->setBounds (left1 + pitch * i, row1, knobSize, knobSize);
    widthLabel.setBounds (left1 - 46, row1, 42, 42);

    const int row2 = nextRow (knobSize, 6);
    const int left2 = rowLeft (6 * knobSize + 5 * 8, nameReach);
    for (int i = 0; i < 6; ++i)
        bandDriveKnobs[(size_t) i].setBounds (left2 + pitch * i, row2, knobSize, knobSize);
    distLabel.setBounds (left2 - 46, row2, 42, 42);

    const int row3 = nextRow (20, 12);
    for (int i = 0; i < 6; ++i)
        bandModeBoxes[(size_t) i].setBounds (left2 + 4 + pitch * i, row3, 34, 20);

    const int row4 = nextRow (knobSize, 12);
    const int left4 = rowLeft (4 * knobSize + 3 * 8, 54);
    juce::Component* const characterRow[] = { &densityKnob, &articKnob, &residueKnob, &motionKnob };
    for (int i = 0; i < 4; ++i)
        characterRow[i]->setBounds (left4 + pitch * i, row4, knobSize, knobSize);
    atomizeLabel.setBounds (left4 - 54, row4, 50, 42);

    const int row5 = nextRow (knobSize, 0);
    const int left5 = rowLeft (2 * knobSize + 8, 0);
    leftMixKnob.setBounds (left5, row5, knobSize, knobSize);
    rightMixKnob.setBounds (left5 + pitch, row5, knobSize, knobSize);
}

//==============================================================================
FinalizerPanel::StereoWidthScope::Colours FinalizerPanel::StereoWidthScope::coloursFor (const std::array<float, 5>& d)
{
    Colours c { juce::Colour (0x9026c6ff), juce::Colour (0x5033ffaa), juce::Colour (0xff6ee0ff) };

    // Wide images pull toward cyan, narrow ones toward orange; skew and rotation tint the rest.
    if (d[width] > 1.2f)
    {
        const float t = juce::jlimit (0.0f, 1.0f, (d[width] - 1.2f) / 1.8f);
        c.fillStart = c.fillStart.interpolatedWith (juce::Colour (0xff00ffff), 0.7f * t);
        c.outline = c.outline.interpolatedWith (juce::Colour (0xff00ffff), 0.8f * t);
    }
    else if (d[width] < 0.8f)
    {
        const float t = juce::jlimit (0.0f, 1.0f, (0.8f - d[width]) / 0.8f);
        c.fillStart = c.fillStart.interpolatedWith (juce::Colour (0xffff8800), 0.7f * t);
        c.outline = c.outline.interpolatedWith (juce::Colour (0xffffaa00), 0.8f * t);
    }

    if (std::abs (d[asymmetry]) > 2.0f)
        c.fillEnd = c.fillEnd.interpolatedWith (juce::Colour (0x80ffff00),
                                                0.5f * juce::jlimit (0.0f, 1.0f, std::abs (d[asymmetry]) / 90.0f));

    if (std::abs (d[rotation]) > 2.0f)
    {
        const float t = 0.4f * juce::jlimit (0.0f, 1.0f, std::abs (d[rotation]) / 45.0f);
        c.fillStart = c.fillStart.interpolatedWith (juce::Colour (0xffaa44ff), t);
        c.fillEnd = c.fillEnd.interpolatedWith (juce::Colour (0x60cc66ff), t);
    }
    return c;
}

std::array<FinalizerPanel::StereoWidthScope::Badge, 4> FinalizerPanel::StereoWidthScope::badgesFor (const std::array<float, 5>& d)
{
    const auto degrees = juce::String::fromUTF8 ("\xc2\xb0");
    const float ratio = d[midLevel] <= 0.01f ? 0.0f : d[sideLevel] / d[midLevel];

    return { {
        { "W:", juce::String (d[width], 2), std::abs (d[width] - 1.0f) > 0.05f,
          juce::Colour (d[width] > 1.0f ? 0xff00ddff : 0xffffaa00) },
        { "A:", juce::String ((int) d[asymmetry]) + degrees, std::abs (d[asymmetry]) > 2.0f, juce::Colour (0xffffdd00) },
        { "R:", juce::String ((int) d[rotation]) + degrees, std::abs (d[rotation]) > 2.0f, juce::Colour (0xffbb66ff) },
        { "S:", juce::String (ratio, 1), d[midLevel] <= 0.01f || ratio > 0.8f || ratio < 0.3f,
          juce::Colour (ratio > 1.0f ? 0xff44ff88 : 0xff88aaff) },
    } };
}

void FinalizerPanel::StereoWidthScope::drawScopeBadge (juce::Graphics& g, int x, int y, const Badge& badge)
{
    const juce::Rectangle<float> box ((float) x, (float) y, 44.0f, 16.0f);

    if (badge.highlighted)
    {
        g.setColour (badge.colour.withAlpha (0.3f));
        g.fillRoundedRectangle (box.expanded (3.0f), 5.0f);
        g.setColour (badge.colour.withAlpha (0.15f));
        g.fillRoundedRectangle (box.expanded (6.0f), 7.0f);
        g.setColour (badge.colour.withAlpha (0.2f));
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (badge.colour.withAlpha (0.7f));
        g.drawRoundedRectangle (box, 3.0f, 1.0f);
    }
    else
    {
        g.setColour (juce::Colour (0x30ffffff));
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (juce::Colour (0x50ffffff));
        g.drawRoundedRectangle (box, 3.0f, 1.0f);
    }

    g.setFont (juce::Font ("Consolas", 9.0f, juce::Font::bold));
    // A lit badge's text is its colour lightened to read on its own tinted glow.
    g.setColour (badge.highlighted ? badge.colour.interpolatedWith (juce::Colours::white, 0.6f) : juce::Colour (0xff9ba6b1));
    g.drawText (badge.label + badge.value, box, juce::Justification::centred, true);
}

namespace
{
    using Scope = FinalizerPanel::StereoWidthScope;

    /** The axis and the image's corners for the display values `d`, in a scope of w by h. */
    struct ScopeImage
    {
        juce::Line<float> axis;
        juce::Point<float> p0, p1, p2, fillEnd;
    };

    ScopeImage scopeImage (float w, float h, const std::array<float, 5>& d)
    {
        const float cx = w / 2.0f, cy = h / 2.0f;
        const float mid = (0.5f + 0.5f * d[Scope::midLevel]) * 0.85f * h * 0.85f * 0.5f;
        const float side = (0.35f + 0.65f * d[Scope::sideLevel]) * 0.85f * w * 0.5f * d[Scope::width] * 0.55f;
        const float k = d[Scope::asymmetry] / 90.0f * 0.75f;
        const float angle = juce::degreesToRadians (d[Scope::rotation]);
        const float cosA = std::cos (angle), sinA = std::sin (angle);
        const auto rot = [=] (float x, float y)
        {
            return juce::Point<float> (cx + cosA * (x - cx) - sinA * (y - cy), cy + sinA * (x - cx) + cosA * (y - cy));
        };

        ScopeImage image;
        image.axis = juce::Line<float> (rot (cx, cy - mid - 10.0f), rot (cx, cy + mid + 10.0f));
        image.p0 = rot (cx, cy + mid);
        image.p1 = rot (cx - (1.0f - k) * side, cy - mid);
        image.p2 = rot (cx + (1.0f + k) * side, cy - mid);
        image.fillEnd = { (image.p1.x + image.p2.x) / 2.0f, cy - mid };
        return image;
    }

    constexpr size_t scopeBadges = 4;
}

void FinalizerPanel::StereoWidthScope::paintFace (juce::Graphics& g) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (juce::Colour (0xff0a0e14));
    g.setColour (juce::Colour (0xff1a2030));
    for (int i = 1; i < 4; ++i)
    {
        g.fillRect ((int) ((float) i * w / 4.0f), 0, 1, getHeight());
        g.fillRect (0, (int) ((float) i * h / 4.0f), getWidth(), 1);
    }
}

std::array<juce::Rectangle<int>, 6> FinalizerPanel::StereoWidthScope::itemAreas() const
{
    // A badge's glow reaches 6 pixels past its box; the letters' glyphs stay in theirs.
    const auto badge = [] (int x, int y) { return juce::Rectangle<int> (x, y, 44, 16).expanded (7); };
    const int letterY = (int) ((float) getHeight() / 2.0f - 6.0f);
    return { badge (4, 4), badge (getWidth() - 48, 4), badge (4, getHeight() - 20), badge (getWidth() - 48, getHeight() - 20),
             juce::Rectangle<int> (4, letterY, 12, 12).expanded (2),
             juce::Rectangle<int> ((int) ((float) getWidth() - 16.0f), letterY, 12, 12).expanded (2) };
}

juce::Rectangle<int> FinalizerPanel::StereoWidthScope::imageArea (const std::array<float, 5>& values) const
{
    const auto image = scopeImage ((float) getWidth(), (float) getHeight(), values);
    const juce::Point<float> corners[] = { image.axis.getStart(), image.axis.getEnd(), image.p0, image.p1, image.p2 };
    const auto area = juce::Rectangle<float>::findAreaContainingPoints (corners, 5);

    // The outline's mitred corners reach a few widths past a sharp corner.
    return area.expanded (12.0f).getSmallestIntegerContainer();
}

void FinalizerPanel::StereoWidthScope::drawItem (juce::Graphics& g, size_t item, const std::array<Badge, 4>& badges) const
{
    if (item < scopeBadges)
    {
        const int x = item % 2 == 0 ? 4 : getWidth() - 48, y = item < 2 ? 4 : getHeight() - 20;
        drawScopeBadge (g, x, y, badges[item]);
        return;
    }

    g.setFont (juce::Font ("Arial", 10.0f, juce::Font::bold));
    g.setColour (juce::Colour (0xff668899));
    const int letterY = (int) ((float) getHeight() / 2.0f - 6.0f);
    if (item == scopeBadges)
        g.drawText ("L", 4, letterY, 12, 12, juce::Justification::centred, false);
    else
        g.drawText ("R", (int) ((float) getWidth() - 16.0f), letterY, 12, 12, juce::Justification::centred, false);
}

juce::String FinalizerPanel::StereoWidthScope::itemKey (size_t item, const std::array<Badge, 4>& badges)
{
    if (item >= scopeBadges)
        return {};
    const auto& b = badges[item];
    return b.label + b.value + (b.highlighted ? "+" : "-") + juce::String::toHexString ((int) b.colour.getARGB());
}

void FinalizerPanel::StereoWidthScope::setKeepingPixels (bool shouldKeep)
{
    keepingPixels = shouldKeep;
    keptBounds = {};
    repaint();
}

void FinalizerPanel::StereoWidthScope::paint (juce::Graphics& g)
{
    const auto& d = displayValues;
    const auto bounds = getLocalBounds();

    // The readouts beside the image change far less often than the image: they are copied in
    // from kept pixels, drawn once where the scope's own paint draws them. The face is a few
    // flat rectangles, quicker filled than copied.
    const bool keep = keepingPixels && ! bounds.isEmpty() && ! isTransformed()
                   && g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f;
    if (keep && (keptBounds != getBounds()))
    {
        // Drawn at the scope's place in its parent and for its size: moved, they are drawn anew.
        keptBounds = getBounds();
        for (auto& kept : keptItems)
            kept.clear();
    }

    paintFace (g);

    const auto image = scopeImage ((float) getWidth(), (float) getHeight(), d);
    g.setColour (juce::Colour (0xff3a6080));
    g.drawLine (image.axis, 1.5f);

    juce::Path triangle;
    triangle.addTriangle (image.p0, image.p1, image.p2);

    const auto colours = coloursFor (d);
    g.setGradientFill (juce::ColourGradient (colours.fillStart, image.p0, colours.fillEnd, image.fillEnd, false));
    g.fillPath (triangle);
    g.setColour (colours.outline);
    g.strokePath (triangle, juce::PathStrokeType (1.8f));

    const auto badges = badgesFor (d);
    const auto items = itemAreas();
    const auto imagePixels = imageArea (d);
    for (size_t i = 0; i < items.size(); ++i)
    {
        // Kept only where nothing else is drawn: clear of the image and of the other items.
        const auto area = items[i].getIntersection (bounds);
        bool clear = keep && ! area.isEmpty() && ! area.intersects (imagePixels);
        for (size_t j = 0; j < items.size() && clear; ++j)
            clear = j == i || ! area.intersects (items[j]);

        if (! clear || ! g.clipRegionIntersects (area))
        {
            if (! clear)
                drawItem (g, i, badges);
            continue;
        }

        const auto key = itemKey (i, badges);
        auto& kept = keptItems[i];
        auto found = std::find_if (kept.begin(), kept.end(), [&key] (const KeptItem& k) { return k.key == key; });
        if (found == kept.end())
        {
            // Where a shape's edge lands depends on its place on the canvas and on the clip's
            // sides: drawn at the place the parent's paint gives the scope, through the whole
            // scope's clip, as a paint of the whole scope draws it.
            const auto origin = getPosition();
            if (scratch.getWidth() < getRight() || scratch.getHeight() < getBottom())
                scratch = juce::Image (juce::Image::ARGB, getRight(), getBottom(), false);
            {
                juce::Graphics sg (scratch);
                sg.reduceClipRegion (getBoundsInParent());
                sg.setOrigin (origin);
                paintFace (sg);
                drawItem (sg, i, badges);
            }
            // A few dozen readouts come and go as the levels move.
            if (kept.size() >= 48)
                kept.pop_back();
            kept.insert (kept.begin(), { key, scratch.getClippedImage (area + origin).createCopy() });
            found = kept.begin();
        }
        else if (found != kept.begin())
        {
            // The most recent first: the one dropped is the one longest unseen.
            std::rotate (kept.begin(), found, found + 1);
            found = kept.begin();
        }
        g.drawImageAt (found->pixels, area.getX(), area.getY());
    }
}

void FinalizerPanel::StereoWidthScope::repaintChanged (const std::array<float, 5>& before)
{
    const auto bounds = getLocalBounds();
    juce::RectangleList<int> area;
    area.add (imageArea (before));
    area.add (imageArea (displayValues));

    const auto was = badgesFor (before), now = badgesFor (displayValues);
    const auto items = itemAreas();
    for (size_t i = 0; i < scopeBadges; ++i)
        if (itemKey (i, was) != itemKey (i, now))
            area.add (items[i]);
    area.clipTo (bounds);

    // A shape drawn through a narrower clip can come out a shade different at the clip's
    // edge: whatever drawn item or sibling in front reaches into the area is taken whole, and
    // so in turn is whatever reaches into that.
    juce::Array<juce::Rectangle<int>> whole;
    for (const auto& r : items)
        whole.add (r.getIntersection (bounds));
    if (auto* parent = getParentComponent())
        for (int i = parent->getIndexOfChildComponent (this) + 1; i < parent->getNumChildComponents(); ++i)
            if (auto* sibling = parent->getChildComponent (i); sibling->isVisible())
                whole.add ((sibling->getBounds() - getPosition()).getIntersection (bounds));

    for (bool grew = true; grew;)
    {
        grew = false;
        for (const auto& r : whole)
            if (! r.isEmpty() && area.intersects (r) && ! area.containsRectangle (r))
            {
                area.add (r);
                grew = true;
            }
    }

    for (const auto& r : area)
        repaint (r);
}

//==============================================================================
FinalizerPanel::AIMsgPanel::AIMsgPanel()
{
    setOpaque (true);
}

void FinalizerPanel::AIMsgPanel::paint (juce::Graphics& g)
{
    // The text changes with nearly every reading; the rest stands still and is copied in from a
    // kept image at the display's unit scale.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f && isTransformed() == false && ! getBounds().isEmpty())
    {
        const auto parentBounds = getParentComponent() != nullptr ? getParentComponent()->getBounds() : juce::Rectangle<int>();
        if (! keptFace.isValid() || keptFaceBounds != getBounds() || keptParentBounds != parentBounds)
        {
            keptFace = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
            juce::Graphics faceGraphics (keptFace);
            paintFace (faceGraphics);
            keptFaceBounds = getBounds();
            keptParentBounds = parentBounds;
        }
        g.drawImageAt (keptFace, 0, 0);
    }
    else
    {
        paintFace (g);
    }

    const int innerW = juce::jmax (0, getWidth() - 16), innerH = juce::jmax (0, getHeight() - 16);
    const int titleH = juce::jmin (innerH, 20);
    g.setColour (juce::Colour (0xff1f1f1f));
    g.setFont (juce::Font ("Consolas", 11.0f, juce::Font::plain));
    // As many lines as the box holds: a busy signal's text runs to a dozen.
    const int textH = juce::jmax (0, innerH - titleH);
    g.drawFittedText (text, 8, 8 + titleH, innerW, textH, juce::Justification::topLeft, juce::jmax (1, textH / 13), 0.0f);
}

void FinalizerPanel::AIMsgPanel::paintFace (juce::Graphics& g) const
{
    // The box says it is opaque, so the parent leaves its rectangle alone: what shows under
    // the rounded corners is the parent's face, drawn here where the parent would draw it.
    if (auto* parent = getParentComponent())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (-getPosition());
        parent->paint (g);
    }

    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> area (0.0f, 0.0f, w, h);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe6e8ed), 0.0f, 0.0f, juce::Colour (0xff9ba1aa), 0.0f, h, false));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (juce::Colour (0xff3a5a7a));
    g.drawRoundedRectangle (area, 6.0f, 1.2f);
    g.setColour (juce::Colour (0x20ffffff));
    g.drawRoundedRectangle (area.reduced (1.2f), 6.0f, 1.0f);

    const int innerW = juce::jmax (0, getWidth() - 16), innerH = juce::jmax (0, getHeight() - 16);
    g.setColour (juce::Colour (0xff1f3a4d));
    g.setFont (juce::Font ("Consolas", 12.0f, juce::Font::bold));
    g.drawText ("SIGNAL CHARACTER", 8, 8, innerW, juce::jmin (innerH, 18), juce::Justification::centredLeft, false);
}

//==============================================================================
void FinalizerPanel::MetallicButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                       const juce::Colour&, bool highlighted, bool down)
{
    const bool on = button.getToggleState();
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    auto top = juce::Colour (on ? 0xff3a3a3a : 0xffc8c8c8);
    auto bottom = juce::Colour (on ? 0xff1a1a1a : 0xff888888);

    const auto shade = [] (juce::Colour c, const std::function<float (float)>& f)
    {
        return juce::Colour ((juce::uint8) f ((float) c.getRed()), (juce::uint8) f ((float) c.getGreen()),
                             (juce::uint8) f ((float) c.getBlue()), c.getAlpha());
    };
    if (down)
    {
        const auto darker = [] (float v) { return v / 1.2f; };
        top = shade (top, darker);
        bottom = shade (bottom, darker);
    }
    else if (highlighted)
    {
        const auto brighter = [] (float v) { return 255.0f - (255.0f - v) / 1.1f; };
        top = shade (top, brighter);
        bottom = shade (bottom, brighter);
    }

    const juce::Rectangle<float> body (1.0f, 1.0f, w - 2.0f, h - 2.0f);
    g.setColour (juce::Colour (0xff2a2a2a));
    g.fillRoundedRectangle (body.translated (0.0f, 1.0f), 4.0f);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 1.0f, bottom, 0.0f, h - 1.0f, false));
    g.fillRoundedRectangle (body, 4.0f);

    if (w - 5.0f > 5.0f)
    {
        g.setColour (juce::Colour (on ? 0x30ffffff : 0x60ffffff));
        g.drawLine (5.0f, 3.0f, w - 5.0f, 3.0f);
        g.setColour (juce::Colour (0x40000000));
        g.drawLine (5.0f, h - 3.0f, w - 5.0f, h - 3.0f);
    }

    g.setColour (juce::Colour (0xff3a3a3a));
    g.drawRoundedRectangle (body, 4.0f, 1.0f);
}

void FinalizerPanel::MetallicButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (juce::Font ("Arial", 11.0f, juce::Font::bold));
    g.setColour (juce::Colour (button.getToggleState() ? 0xffff6644 : 0xff1a1a1a));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}
