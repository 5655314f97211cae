/*
 * A pan knob holding pan in -1..1 and a stereo width, with a right-click menu of presets, XY pad
 * popups, an auto-pan LFO driven by the component timer, and a ramp set through a dialog. setPan
 * only clamps, repaints and refreshes the bubble; firePan, called after it by every user path,
 * reports the pan through onPanChange. Open pads are tracked by SafePointers and deleted with the
 * knob. Dialogs are released to raw pointers and owned again inside their modal callbacks, which
 * check that the knob still exists before using it.
 */
#include "knobs/PanKnob.h"

#include "controls/RightClickSlider.h"
#include "knobs/PanXYPadPopup.h"
#include "knobs/SimpleKnobDesign.h"
#include "platform/BoxHost.h"

#include <cmath>

namespace
{
    using simpleknob::Geometry;

    // Gives empty text when no editor has that name, so callers need no null check.
    juce::String fieldText (juce::AlertWindow& window, const char* name)
    {
        if (auto* editor = window.getTextEditor (name))
            return editor->getText();
        return {};
    }
}

PanKnob::PanKnob()
    : BubbleValueKnob ({ 0.01f, 0.1f, 0.0f }, false)
{
    // Hover and clicks repaint the knob.
    setRepaintsOnMouseActivity (true);
    repaint();
}

PanKnob::~PanKnob()
{
    // Stops the LFO first, so no tick runs during teardown.
    stopTimer();

    // Pads still open call back into this knob; they go with it.
    for (auto& pad : pads)
        delete pad.getComponent();
}

void PanKnob::setPan (float newPan)
{
    // NaN or infinity is ignored and the old pan stays.
    if (! std::isfinite (newPan))
        return;

    // 1.7 becomes 1.
    pan = juce::jlimit (-1.0f, 1.0f, newPan);
    repaint();
    refreshBubble();
}

void PanKnob::firePan()
{
    if (onPanChange)
        onPanChange (pan);
}

void PanKnob::changeByUser (float newPan)
{
    setPan (newPan);
    // setPan alone is silent, for updates from outside; this adds the callback.
    firePan();
}

juce::Rectangle<float> PanKnob::bubbleBox() const
{
    const auto geo = Geometry::of (getWidth(), getHeight());
    // A 50 x 18 box centred over the knob, its bottom edge 11 px above the top of the circle.
    return { geo.cx - 25.0f, geo.cy - geo.r - 29.0f, 50.0f, 18.0f };
}

void PanKnob::mouseDown (const juce::MouseEvent& e)
{
    // A right button or the popup-menu modifier opens the menu and never reaches the base class.
    if (e.mods.isRightButtonDown() || e.mods.isPopupMenu())
    {
        showPanMenu();
        return;
    }

    BubbleValueKnob::mouseDown (e);
}

void PanKnob::timerCallback()
{
    if (! lfoActive)
        return;

    // The LFO's next sample is scaled by its depth and clamped, then reported on every tick.
    setPan (juce::jlimit (-1.0f, 1.0f, lfo.step() * lfo.depth));
    firePan();
}

//==============================================================================
juce::PopupMenu PanKnob::createPanMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (xyPadId, "XY Pad Control...");
    menu.addSeparator();
    // Ticks mark the current position: hard left below -0.99, centre within 0.01, hard right above
    // 0.99.
    menu.addItem (hardLeftId, "Hard Left (100%)", true, pan < -0.99f);
    menu.addItem (centreId, "Center", true, std::abs (pan) < 0.01f);
    menu.addItem (hardRightId, "Hard Right (100%)", true, pan > 0.99f);
    menu.addSeparator();
    menu.addItem (swapId, "Swap L/R");
    menu.addItem (monoId, "Mono (Width = 0)");
    menu.addSeparator();
    menu.addItem (automateId, "Automate Pan...");
    menu.addItem (autoPanId, "Auto-Pan LFO...");

    // Offered only while a ramp is active.
    if (panRamp.active)
        menu.addItem (clearAutomationId, "Clear Automation");

    return menu;
}

void PanKnob::showPanMenu()
{
    juce::Component::SafePointer<PanKnob> safeThis (this);
    createPanMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                   [safeThis] (int id)
                                   {
                                       if (safeThis != nullptr)
                                           safeThis->handlePanMenuResult (id);
                                   });
}

void PanKnob::handlePanMenuResult (int id)
{
    switch (id)
    {
        case automateId:        showPanAutomationDialog(); break;
        case clearAutomationId: panRamp.active = false; break;
        case xyPadId:           openXYPad(); break;
        case hardLeftId:        setPan (-1.0f); firePan(); break;
        case centreId:          setPan (0.0f);  firePan(); break;
        case hardRightId:       setPan (1.0f);  firePan(); break;
        // Mirrors the pan: 0.3 becomes -0.3.
        case swapId:            setPan (-pan);  firePan(); break;
        case monoId:
            // The stored width stays, so a pad opened later starts from it.
            if (onWidthChange)
                onWidthChange (0.0f);
            break;
        case autoPanId:         showAutoPanDialog(); break;
        default: break;
    }
}

void PanKnob::padChanged (float newPan, float newWidth)
{
    setPan (newPan);
    firePan();

    // The pan is applied even when the width is not a number; only the width is skipped.
    if (! std::isfinite (newWidth))
        return;

    width = newWidth;

    if (onWidthChange)
        onWidthChange (width);
}

PanXYPadPopup* PanKnob::openXYPad()
{
    juce::Component::SafePointer<PanKnob> safeThis (this);
    // The pad starts from the current pan and width; its callback goes through the SafePointer.
    auto* pad = new PanXYPadPopup (pan, width, [safeThis] (float p, float w)
    {
        if (safeThis != nullptr)
            safeThis->padChanged (p, w);
    });

    // Drops entries for closed pads before adding, so the list does not grow with every opening.
    pads.removeIf ([] (const auto& p) { return p == nullptr; });
    pads.add (pad);
    return pad;
}

int PanKnob::getNumOpenPads() const
{
    int open = 0;

    for (auto& pad : pads)
        if (pad != nullptr)
            ++open;

    return open;
}

//==============================================================================
std::unique_ptr<juce::AlertWindow> PanKnob::createAutoPanDialog() const
{
    return panlfo::createDialog ("Auto-Pan LFO", "Configure automatic panning modulation", lfo,
                                 { "Sine", "Triangle", "Square", "Random" }, true);
}

void PanKnob::onAutoPanDialogResult (int result, juce::AlertWindow& window)
{
    if (result == 1)
    {
        panlfo::readDialog (window, lfo);
        lfoActive = true;
        // Result 1 applies the dialog and ticks every 16 ms; result 2 stops the LFO; any other
        // result leaves it as it was.
        startTimer (16);
    }
    else if (result == 2)
    {
        lfoActive = false;
        stopTimer();
    }
}

void PanKnob::showAutoPanDialog()
{
    // Released here and owned again by the callback's unique_ptr, which deletes the window whether
    // or not the knob survives; the false passed to enterModalState leaves deletion to that
    // callback alone.
    auto* window = createAutoPanDialog().release();
    juce::Component::SafePointer<PanKnob> safeThis (this);

    platform::placeBox (*window, this);
    window->enterModalState (true, juce::ModalCallbackFunction::create ([safeThis, window] (int result)
    {
        std::unique_ptr<juce::AlertWindow> owned (window);

        if (safeThis != nullptr)
            safeThis->onAutoPanDialogResult (result, *owned);
    }), false);
}

juce::String PanKnob::endTimeLabel (double lengthSeconds)
{
    // Two decimals: 12.5 gives "Until (seconds, max 12.50s):".
    return "Until (seconds, max " + juce::String (lengthSeconds, 2) + "s):";
}

std::unique_ptr<juce::AlertWindow> PanKnob::createPanAutomationDialog (double lengthSeconds) const
{
    const auto length = juce::String (lengthSeconds, 2);
    auto window = std::make_unique<juce::AlertWindow> ("Automate PAN", "Set automation from current value to target over time",
                                                       juce::MessageBoxIconType::NoIcon);
    window->addTextEditor ("startVal", simpleknob::panText (pan), "From (current):");

    if (auto* start = window->getTextEditor ("startVal"))
    {
        start->setReadOnly (true);
        start->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xffe0e0e0));
    }

    // Prefilled with the pan as a whole percent: -0.456 gives -46.
    window->addTextEditor ("targetVal", juce::String (juce::roundToInt (pan * 100.0f)), "To (target %) [MaxValue: 100% L/R]:");
    window->addTextEditor ("endTime", length, endTimeLabel (lengthSeconds));
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return window;
}

void PanKnob::onPanAutomationDialogResult (int result, juce::AlertWindow& window, float panWhenOpened)
{
    // Only OK (1) builds a ramp; Cancel (0) leaves the old one.
    if (result != 1)
        return;

    // Starts from the pan at opening, not the current one, which the LFO may have moved since.
    panRamp = makePanRamp (panWhenOpened, fieldText (window, "targetVal").trim().getDoubleValue(),
                           fieldText (window, "endTime").trim().getDoubleValue());
}

void PanKnob::showPanAutomationDialog()
{
    const auto length = RightClickSlider::getAudioLengthSeconds();

    // Written as a negation so NaN is refused too.
    if (! (length > 0.0))
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "No Waveform",
                                                "Please load a WAV file first to set automation timing.");
        return;
    }

    auto* window = createPanAutomationDialog (length).release();
    juce::Component::SafePointer<PanKnob> safeThis (this);
    const auto panWhenOpened = pan;

    platform::placeBox (*window, this);
    window->enterModalState (true, juce::ModalCallbackFunction::create ([safeThis, window, panWhenOpened] (int result)
    {
        std::unique_ptr<juce::AlertWindow> owned (window);

        if (safeThis != nullptr)
            safeThis->onPanAutomationDialogResult (result, *owned, panWhenOpened);
    }), false);
}

//==============================================================================
void PanKnob::paint (juce::Graphics& g)
{
    paintScale (g);
    paintBody (g);

    const auto geo = Geometry::of (getWidth(), getHeight());
    simpleknob::drawCaption (g, geo, "PAN");
}

void PanKnob::paintScale (juce::Graphics& g) const
{
    const auto geo = Geometry::of (getWidth(), getHeight());
    const auto radius = geo.r + 8.0f;
    simpleknob::drawTrack (g, geo, radius);

    g.setColour (juce::Colour (0xff666688));
    // Short marks at both ends and a longer, thicker one at the centre.
    simpleknob::drawRadialLine (g, geo, Geometry::angleFor (0.0f), radius - 2.0f, radius - 6.0f, 1.0f);
    simpleknob::drawRadialLine (g, geo, Geometry::angleFor (1.0f), radius - 2.0f, radius - 6.0f, 1.0f);
    g.setColour (juce::Colour (0xff00ff88));
    simpleknob::drawRadialLine (g, geo, Geometry::angleFor (0.5f), radius - 2.0f, radius - 8.0f, 2.0f);
}

void PanKnob::paintBody (juce::Graphics& g) const
{
    const auto geo = Geometry::of (getWidth(), getHeight());

    simpleknob::drawRoundBody (g, geo, juce::Colour (0xffeecc88), juce::Colour (0xffccaa66), juce::Colour (0xff886644),
                               juce::Colour (0xff554433));
    // Pan -1..1 maps to 0..1 of the sweep, so 0 points to the centre mark; within 0.02 of centre
    // the dot takes its own colour.
    simpleknob::drawPointerAndDot (g, geo, Geometry::angleFor ((pan + 1.0f) * 0.5f), juce::Colour (0x80ffaa00),
                                   juce::Colour (0xffffcc00),
                                   std::abs (pan) < 0.02f ? juce::Colour (0xff00ff88) : juce::Colour (0xffffaa00));
}

void PanKnob::paintBubble (juce::Graphics& g, juce::Rectangle<float> box) const
{
    simpleknob::drawValueBox (g, box, juce::Colour (0xffffaa00), simpleknob::panText (pan, "C"));
}
