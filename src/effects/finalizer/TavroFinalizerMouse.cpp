/*
 * Handles mouse input for the finalizer panel. A right-click in view index 2 opens the colour
 * preset popup. Other presses and drags seek the player when they land inside its area with audio
 * loaded; in view 0 they brush the gain curve instead. With Ctrl held in view 2, the wheel cycles
 * colour presets; otherwise it zooms the player. These handlers share currentView,
 * colourPresetIndex, zoom, scrollPosition and playPosition with the painting code.
 */
#include "effects/finalizer/TavroFinalizer.h"

#include <cmath>

// Returns a function-local static table that is built once on the first call and shared by every
// instance. colourPresetIndex indexes it, and each entry holds six colours and a display name.
const std::array<WaveformColourPreset, TavroFinalizer::numColourPresets>& TavroFinalizer::colourPresets()
{
    using C = juce::Colour;
    static const std::array<WaveformColourPreset, numColourPresets> presets { {
        { { C (0xff00ffff), C (0xffff00ff), C (0xffffffff), C (0xff8800ff), C (0xff00ff88), C (0xff0a0820) }, "NEON CYBER" },
        { { C (0xffff8800), C (0xffff0044), C (0xffffff00), C (0xffff4400), C (0xffffffff), C (0xff200a00) }, "SOLAR FLARE" },
        { { C (0xff00ff00), C (0xffaaff00), C (0xffffff00), C (0xff88ff00), C (0xffff00ff), C (0xff001a00) }, "TOXIC WASTE" },
        { { C (0xff00aaff), C (0xffaaddff), C (0xffffffff), C (0xff0088ff), C (0xffffff00), C (0xff000a1a) }, "ARCTIC FREEZE" },
        { { C (0xffff0088), C (0xff8800ff), C (0xffffaaff), C (0xffff00aa), C (0xff00ffff), C (0xff1a0020) }, "PLASMA STORM" },
    } };
    return presets;
}

void TavroFinalizer::mouseDown (const juce::MouseEvent& e)
{
    // Returning here keeps a right-click from also seeking or brushing.
    if (e.mods.isRightButtonDown() && currentView == 2)
    {
        showColourPresetMenu();
        return;
    }

    // A press is handled as a one-point drag, so a single click seeks or brushes at once.
    mouseDrag (e);
}

void TavroFinalizer::mouseDrag (const juce::MouseEvent& e)
{
    // Seeking takes precedence over brushing. When no audio is loaded (length 0), a click inside
    // the player area falls through to brushing if view 0 is showing.
    if (playerViewArea.contains (e.getPosition()) && playerLength.load() > 0)
        seekFromMouse (e);
    else if (currentView == 0)
        brushCurve (e);
}

void TavroFinalizer::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.mods.isCtrlDown() && currentView == 2)
    {
        // Adding numColourPresets - 1 before the modulo keeps a backward step non-negative: from
        // index 0 with 5 presets, (0 + 4) % 5 = 4. A zero deltaY leaves the index alone but still
        // repaints.
        if (wheel.deltaY > 0.0f)
            colourPresetIndex = (colourPresetIndex + 1) % numColourPresets;
        else if (wheel.deltaY < 0.0f)
            colourPresetIndex = (colourPresetIndex + numColourPresets - 1) % numColourPresets;
        repaint();
        return;
    }

    if (! playerViewArea.contains (e.getPosition()))
        return;

    // Each notch multiplies or divides by 1.2, clamped to [1, 32], so 1 goes to 1.2 and then to
    // 1.44. A deltaY of 0 counts as zooming out.
    zoom = wheel.deltaY > 0.0f ? juce::jmin (zoom * 1.2f, 32.0f) : juce::jmax (zoom / 1.2f, 1.0f);
    // The slider follows the new zoom without firing its own change notification.
    zoomSlider.setValue (zoom, juce::dontSendNotification);
    repaint();
}

void TavroFinalizer::seekToX (float x)
{
    const auto length = playerLength.load();
    if (length <= 0)
        return;

    // A view too narrow to have an inner width seeks to the start rather than dividing by 0.
    const float span = (float) (playerViewArea.getWidth() - 8);
    // Maps x to a fraction of the inner width, inset 4 px on each side and clamped to [0, 1].
    const float t = span > 0.0f ? juce::jlimit (0.0f, 1.0f, (x - (float) (playerViewArea.getX() + 4)) / span) : 0.0f;
    // Dividing by zoom and adding scrollPosition turns the on-screen fraction into a fraction of
    // the file. For example, t 0.5, zoom 2 and scroll 0.25 give 0.5 of the length.
    const double position = ((double) t / (double) juce::jmax (1.0f, zoom) + (double) scrollPosition) * (double) length;

    // Truncates to a whole frame and clamps it to the last valid frame.
    const auto frame = juce::jlimit<std::int64_t> (0, length - 1, (std::int64_t) position);
    playPosition.store ((double) frame);
    repaint();
}

void TavroFinalizer::brushAt (juce::Point<float> position)
{
    // The header height is capped at 35 px. The curve area is inset 10 px at the sides, starts 10
    // px below the header, and loses 20 px of height.
    const int m = juce::jmin (getHeight(), 35);
    const float top = (float) (m + 10);
    const float width = (float) juce::jmax (0, getWidth() - 20);
    const float height = (float) juce::jmax (0, getHeight() - m - 20);
    const float x = position.x, y = position.y;

    // Points outside the curve area change nothing.
    if (x < 10.0f || y < top || x >= 10.0f + width || y >= top + height)
        return;

    const int numPoints = (int) curvePoints.size();
    // x picks the nearest curve point. y maps linearly from +18 dB at the top to -18 dB at the
    // bottom, so mid-height gives 0 dB.
    const int centre = juce::jlimit (0, numPoints - 1, (int) ((x - 10.0f) / width * (float) numPoints));
    const float target = juce::jlimit (-18.0f, 18.0f, (1.0f - (y - top) / height) * 36.0f - 18.0f);

    // Each point within 3 of the centre moves a fraction w toward the target, with the centre
    // getting 0.5. From 0 dB toward 12 dB, the centre goes to 6 and its neighbours to 4.5, so
    // repeated strokes converge on the target.
    static constexpr float weights[] = { 0.125f, 0.25f, 0.375f, 0.5f, 0.375f, 0.25f, 0.125f };
    for (int d = -3; d <= 3; ++d)
    {
        const int k = centre + d;
        if (k < 0 || k >= numPoints)
            continue;

        const float w = weights[d + 3];
        auto& gain = curvePoints[(size_t) k].gainDb;
        gain = (1.0f - w) * gain + w * target;
    }
    repaint();
}

juce::PopupMenu TavroFinalizer::buildColourPresetMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("WAVEFORM COLOR PRESETS");
    menu.addSeparator();

    const auto& presets = colourPresets();
    // Item IDs are index + 1 because a result of 0 means the menu was dismissed. The current
    // preset is shown ticked.
    for (int i = 0; i < numColourPresets; ++i)
        menu.addItem (i + 1, juce::String (i + 1) + ". " + presets[(size_t) i].name, true, i == colourPresetIndex);

    menu.addSeparator();
    // The disabled item with ID 100 is only a hint, and colourPresetMenuFinished rejects it by
    // range.
    menu.addItem (100, "Cycle Next (Mouse Wheel)", false, false);
    return menu;
}

void TavroFinalizer::showColourPresetMenu()
{
    // The SafePointer makes the callback do nothing if this component is deleted before the
    // asynchronous menu closes.
    juce::Component::SafePointer<TavroFinalizer> safe (this);
    buildColourPresetMenu().showMenuAsync (juce::PopupMenu::Options(), [safe] (int result)
    {
        if (safe != nullptr)
            safe->colourPresetMenuFinished (result);
    });
}

void TavroFinalizer::colourPresetMenuFinished (int result)
{
    // A dismissal (0) or any ID outside 1..numColourPresets leaves the preset unchanged.
    if (result < 1 || result > numColourPresets)
        return;

    colourPresetIndex = result - 1;
    repaint();
}
