/*
 * Runs the floating pan and width pad: the window only hosts an XYPadContent and forwards its
 * (pan, width) reports to its own onChange. Inside the content, mouse drags, the three buttons,
 * menu presets and a 16 ms timer that drives a PanLfo all end in changed(), which refreshes the
 * labels, reports the pair and repaints. The oscillator dialogs run asynchronously, and a
 * SafePointer lets their callbacks notice when the content has already gone. Each modal callback
 * takes ownership of its AlertWindow and deletes it.
 */
#include "knobs/PanXYPadPopup.h"

#include "knobs/SimpleKnobDesign.h"
#include "platform/BoxHost.h"
#include "platform/ClosingWindows.h"

#include <cmath>

namespace
{
    // Result ids of the pad's right-click menu; each id is handled in handlePadMenuResult.
    enum PadMenuId
    {
        autoPanId = 1, randomPanId = 2, pingPongId = 3,
        breathingId = 10, pumpId = 11,
        wideId = 20, narrowId = 21, hardLeftId = 22, hardRightId = 23, monoId = 24,
        toggleAutomationId = 30
    };

    const juce::StringArray& allShapes()
    {
        // Listed in LfoShape order, so a list index read back from the dialog is the shape value
        // itself.
        static const juce::StringArray shapes { "Sine", "Triangle", "Square", "Random" };
        return shapes;
    }
}

//==============================================================================
PanXYPadPopup::PanXYPadPopup (float pan, float width, std::function<void (float, float)> callback)
    : juce::DocumentWindow ("Pan Control", juce::Colour (0xff2a3a4a),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::maximiseButton
                                | juce::DocumentWindow::closeButton,
                            true),
      onChange (std::move (callback))
{
    platform::returnKeysOnClose (*this);
    setUsingNativeTitleBar (false);
    setResizable (true, true);
    setSize (220, 260);

    // The lambda reads the window's onChange at call time, so a callback assigned after
    // construction still receives the pad's changes.
    auto content = std::make_unique<XYPadContent> (pan, width, [this] (float p, float w)
    {
        if (onChange)
            onChange (p, w);
    });

    // Passing false keeps the window from resizing to the content; centreWithSize then sets the
    // final size.
    setContentOwned (content.release(), false);
    centreWithSize (220, 260);
    setVisible (true);
    setAlwaysOnTop (true);
}

PanXYPadPopup::~PanXYPadPopup() = default;

void PanXYPadPopup::closeButtonPressed()
{
    // The window deletes itself here; its opener must track it through a SafePointer or similar,
    // because no other owner is told.
    delete this;
}

PanXYPadPopup::XYPadContent& PanXYPadPopup::getPad() noexcept
{
    return *static_cast<XYPadContent*> (getContentComponent());
}

//==============================================================================
PanXYPadPopup::XYPadContent::XYPadContent (float initialPan, float initialWidth,
                                           std::function<void (float, float)> callback)
    : pan (std::isfinite (initialPan) ? juce::jlimit (-1.0f, 1.0f, initialPan) : 0.0f),
      width (std::isfinite (initialWidth) ? initialWidth : 1.0f),
      onChange (std::move (callback))
{
    // Non-finite start values fall back to centre pan and full width; the width is not clamped, so
    // a width of 1.5 from the knob opens as is.
    for (auto* label : { &panLabel, &widthLabel })
    {
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*label);
    }

    updateLabels();

    resetButton.onClick = [this] { setPanAndWidth (0.0f, 1.0f); };
    // Mono keeps the pan and only drops the width to 0; Swap mirrors the pan, for example 0.4 to
    // -0.4.
    monoButton.onClick = [this] { setPanAndWidth (pan, 0.0f); };
    swapButton.onClick = [this] { setPanAndWidth (-pan, width); };

    for (auto* button : { &resetButton, &monoButton, &swapButton })
        addAndMakeVisible (*button);
}

PanXYPadPopup::XYPadContent::~XYPadContent()
{
    // Stopping here ends the ticks before the members they write are destroyed.
    stopTimer();
}

void PanXYPadPopup::XYPadContent::updateLabels()
{
    panLabel.setText ("PAN: " + simpleknob::panText (pan), juce::dontSendNotification);
    // The cast truncates: a width of 1.5 shows "150%", and 0.333 shows "33%".
    widthLabel.setText ("WIDTH: " + juce::String ((int) (width * 100.0f)) + "%", juce::dontSendNotification);
}

void PanXYPadPopup::XYPadContent::changed()
{
    updateLabels();

    // onChange fires after the labels change and before the repaint, so a listener always sees
    // labels that match the values.
    if (onChange)
        onChange (pan, width);

    repaint();
}

void PanXYPadPopup::XYPadContent::setPanAndWidth (float newPan, float newWidth)
{
    if (std::isfinite (newPan))
        pan = newPan;

    if (std::isfinite (newWidth))
        width = newWidth;

    changed();
}

void PanXYPadPopup::XYPadContent::resized()
{
    // Layout from the top: 8 px margin, two 20 px read-outs and a 4 px gap; from the bottom, a 28
    // px button row and a 4 px gap. Whatever remains becomes the pad.
    auto area = getLocalBounds().reduced (8);
    panLabel.setBounds (area.removeFromTop (20));
    widthLabel.setBounds (area.removeFromTop (20));
    area.removeFromTop (4);
    auto row = area.removeFromBottom (28);
    area.removeFromBottom (4);
    padArea = area;

    // The row is split into thirds; with a 204 px row each button gets 68 px, and the last one
    // takes any remainder.
    const auto w = row.getWidth() / 3;
    resetButton.setBounds (row.removeFromLeft (w).reduced (2));
    monoButton.setBounds (row.removeFromLeft (row.getWidth() / 2).reduced (2));
    swapButton.setBounds (row.reduced (2));
}

void PanXYPadPopup::XYPadContent::mouseDown (const juce::MouseEvent& e)
{
    // A right-click opens the menu only outside the pad; inside the pad it moves the point like a
    // left click does.
    if (e.mods.isPopupMenu() && ! padArea.contains (e.getPosition()))
        showPadMenu();
    else
        setFromMouse (e.position);
}

void PanXYPadPopup::XYPadContent::mouseDrag (const juce::MouseEvent& e)
{
    setFromMouse (e.position);
}

void PanXYPadPopup::XYPadContent::mouseDoubleClick (const juce::MouseEvent&)
{
    setPanAndWidth (0.0f, 1.0f);
}

void PanXYPadPopup::XYPadContent::setFromMouse (juce::Point<float> position)
{
    // Clicks and drags outside the pad are ignored, and a zero-sized pad would divide by zero
    // below.
    if (! padArea.contains (position.toInt()) || padArea.isEmpty())
        return;

    const auto area = padArea.toFloat();
    // On a pad 204 px wide starting at x = 8, a click at x = 110 gives 102/204*2-1 = 0, the
    // centre; the left edge gives -1.
    pan = juce::jlimit (-1.0f, 1.0f, (position.x - area.getX()) / area.getWidth() * 2.0f - 1.0f);
    // The top edge gives width 1 and the bottom gives 0, so dragging never reaches the 1.5 that
    // the Wide preset and the width oscillator can set.
    width = juce::jlimit (0.0f, 1.0f, 1.0f - (position.y - area.getY()) / area.getHeight());
    changed();
}

//==============================================================================
juce::PopupMenu PanXYPadPopup::XYPadContent::createPadMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Pan Automation");
    menu.addItem (autoPanId, "Auto-Pan LFO...");
    menu.addItem (randomPanId, "Random Pan");
    menu.addItem (pingPongId, "Ping-Pong Pan");
    menu.addSeparator();
    menu.addSectionHeader ("Width Automation");
    menu.addItem (breathingId, "Breathing Width LFO...");
    menu.addItem (pumpId, "Pump Width (Sidechain Sim)");
    menu.addSeparator();
    menu.addSectionHeader ("Presets");
    menu.addItem (wideId, "Wide Stereo (Width 150%)");
    menu.addItem (narrowId, "Narrow Center (Width 50%)");
    menu.addItem (hardLeftId, "Hard Left");
    menu.addItem (hardRightId, "Hard Right");
    menu.addItem (monoId, "Mono (Width 0%)");
    menu.addSeparator();
    // With no oscillator chosen yet, "Start Last Automation" runs the defaults: a 0.5 Hz sine at
    // depth 0.5 on the pan.
    menu.addItem (toggleAutomationId, autoActive ? "Stop Automation" : "Start Last Automation");
    return menu;
}

void PanXYPadPopup::XYPadContent::showPadMenu()
{
    juce::Component::SafePointer<XYPadContent> safeThis (this);
    // The menu is asynchronous, so the content may be deleted before a choice arrives; the
    // SafePointer then reads null and the result is dropped.
    createPadMenu().showMenuAsync (juce::PopupMenu::Options().withMousePosition(), [safeThis] (int id)
    {
        if (safeThis != nullptr)
            safeThis->handlePadMenuResult (id);
    });
}

void PanXYPadPopup::XYPadContent::startAutomation()
{
    autoActive = true;
    startTimer (16);
}

void PanXYPadPopup::XYPadContent::handlePadMenuResult (int id)
{
    // Presets overwrite the oscillator and its target and start it at once; restartPhase chooses
    // between continuing the current cycle and starting a fresh one.
    const auto preset = [this] (int target, float rate, float depth, int shape, bool restartPhase)
    {
        automation.rateHz = rate;
        automation.depth = depth;
        automation.shape = shape;
        autoTarget = target;

        if (restartPhase)
            automation.phase = 0.0f;

        startAutomation();
    };

    switch (id)
    {
        case autoPanId:     showAutoPanDialog(); break;
        // Random Pan keeps the phase, so it carries on from wherever the previous oscillator was.
        case randomPanId:   preset (panTarget, 0.3f, 0.8f, randomShape, false); break;
        case pingPongId:    preset (panTarget, 1.0f, 1.0f, squareShape, true); break;
        case breathingId:   showWidthLfoDialog(); break;
        // Pump swings the width between 0.375 and 1.125 through the 0.75 mapping in timerCallback.
        case pumpId:        preset (widthTarget, 2.0f, 0.5f, sineShape, true); break;
        case wideId:        setPanAndWidth (pan, 1.5f); break;
        case narrowId:      setPanAndWidth (pan, 0.5f); break;
        case hardLeftId:    setPanAndWidth (-1.0f, width); break;
        case hardRightId:   setPanAndWidth (1.0f, width); break;
        case monoId:        setPanAndWidth (pan, 0.0f); break;
        case toggleAutomationId:
            if (autoActive)
            {
                autoActive = false;
                stopTimer();
            }
            else
            {
                startAutomation();
            }
            break;
        default: break;
    }
}

std::unique_ptr<juce::AlertWindow> PanXYPadPopup::XYPadContent::createAutoPanDialog() const
{
    return panlfo::createDialog ("Auto-Pan LFO", "Configure automatic panning modulation", automation, allShapes(), false);
}

std::unique_ptr<juce::AlertWindow> PanXYPadPopup::XYPadContent::createWidthLfoDialog() const
{
    juce::StringArray shapes (allShapes());
    shapes.removeString ("Random");
    return panlfo::createDialog ("Width LFO", "Configure automatic width modulation", automation, shapes, false);
}

void PanXYPadPopup::XYPadContent::onLfoDialogResult (int result, juce::AlertWindow& window, int target)
{
    // Only Start (1) applies the fields; Cancel (0) leaves the oscillator and any running
    // automation unchanged.
    if (result != 1)
        return;

    panlfo::readDialog (window, automation);
    autoTarget = target;
    startAutomation();
}

void PanXYPadPopup::XYPadContent::runDialog (std::unique_ptr<juce::AlertWindow> dialog, int target)
{
    // Ownership passes to the modal callback, which re-wraps the pointer so the window is deleted
    // after the result whether or not the content still exists.
    auto* window = dialog.release();
    juce::Component::SafePointer<XYPadContent> safeThis (this);

    platform::placeBox (*window, this);
    window->enterModalState (true, juce::ModalCallbackFunction::create ([safeThis, window, target] (int result)
    {
        std::unique_ptr<juce::AlertWindow> owned (window);

        if (safeThis != nullptr)
            safeThis->onLfoDialogResult (result, *owned, target);
    }), false);
}

void PanXYPadPopup::XYPadContent::showAutoPanDialog()   { runDialog (createAutoPanDialog(), panTarget); }
void PanXYPadPopup::XYPadContent::showWidthLfoDialog()  { runDialog (createWidthLfoDialog(), widthTarget); }

void PanXYPadPopup::XYPadContent::timerCallback()
{
    if (! autoActive)
        return;

    // The phase advances only while automation is active, so stopping and restarting resumes from
    // the same point.
    const auto v = automation.step();

    if (autoTarget == panTarget)
        pan = juce::jlimit (-1.0f, 1.0f, v * automation.depth);
    else
        width = juce::jlimit (0.0f, 1.5f, v * automation.depth * 0.75f + 0.75f);

    changed();
}

//==============================================================================
void PanXYPadPopup::XYPadContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1a2a3a));

    // Before the first resized() the pad area is empty, and only the background is drawn.
    if (padArea.isEmpty())
        return;

    paintPad (g);
    paintPoint (g);
}

void PanXYPadPopup::XYPadContent::paintPad (juce::Graphics& g) const
{
    const auto area = padArea.toFloat();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a3a4a), area.getTopLeft(),
                                             juce::Colour (0xff1a2530), area.getBottomRight(), false));
    g.fillRoundedRectangle (area, 6.0f);

    g.setColour (juce::Colour (0xff3a4a5a));
    g.drawLine (area.getCentreX(), area.getY(), area.getCentreX(), area.getBottom(), 1.0f);
    g.drawLine (area.getX(), area.getCentreY(), area.getRight(), area.getCentreY(), 1.0f);

    g.setColour (juce::Colour (0xff2a3a4a));

    // Fainter guide lines at the quarter points, both across and down, complete a 4 by 4 grid
    // around the centre cross.
    for (auto f : { 0.25f, 0.75f })
    {
        const auto x = area.getX() + area.getWidth() * f;
        const auto y = area.getY() + area.getHeight() * f;
        g.drawLine (x, area.getY(), x, area.getBottom(), 0.5f);
        g.drawLine (area.getX(), y, area.getRight(), y, 0.5f);
    }

    g.setColour (juce::Colour (0xff5588aa));
    g.drawRoundedRectangle (area, 6.0f, 2.0f);

    g.setColour (juce::Colour (0xff88aacc));
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    const auto midY = padArea.getCentreY() - 6;
    g.drawText ("L", juce::Rectangle<int> (padArea.getX() + 2, midY, 12, 12), juce::Justification::centred, false);
    g.drawText ("R", juce::Rectangle<int> (padArea.getRight() - 14, midY, 12, 12), juce::Justification::centred, false);
    g.drawText ("WIDE", juce::Rectangle<int> (padArea.getCentreX() - 20, padArea.getY() + 2, 40, 12),
                juce::Justification::centred, false);
    g.drawText ("MONO", juce::Rectangle<int> (padArea.getCentreX() - 20, padArea.getBottom() - 14, 40, 12),
                juce::Justification::centred, false);
}

void PanXYPadPopup::XYPadContent::paintPoint (juce::Graphics& g) const
{
    const auto area = padArea.toFloat();
    // Pan -1 maps to the pad's left edge and +1 to its right edge.
    const auto px = area.getX() + (pan + 1.0f) * 0.5f * area.getWidth();
    // Width 0 sits on the bottom edge and 1 on the top; a width of 1.5 draws half a pad height
    // above the top.
    const auto py = area.getBottom() - area.getHeight() * width;

    // Four halos shrink from 40 px to 22 px while growing more opaque, giving a soft glow that
    // brightens toward the point.
    const float diameters[] = { 40.0f, 34.0f, 28.0f, 22.0f };
    const float alphas[] = { 0.15f, 0.30f, 0.45f, 0.60f };

    for (int i = 0; i < 4; ++i)
    {
        g.setColour (juce::Colour (0xff00aaff).withAlpha ((juce::uint8) juce::roundToInt (alphas[i] * 255.0f)));
        g.fillEllipse (px - diameters[i] * 0.5f, py - diameters[i] * 0.5f, diameters[i], diameters[i]);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff44ccff), px - 8.0f, py - 8.0f,
                                             juce::Colour (0xff0088cc), px + 8.0f, py + 8.0f, true));
    g.fillEllipse (px - 8.0f, py - 8.0f, 16.0f, 16.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.fillEllipse (px - 4.0f, py - 4.0f, 8.0f, 8.0f);
}
