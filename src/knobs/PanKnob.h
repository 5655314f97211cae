#pragma once

#include "knobs/BubbleValueKnob.h"
#include "knobs/PanLfo.h"

// The knob's automation dialog fills the process-wide panRamp declared with the ramp playback.
#include "controls/RampPlayback.h"

#include <functional>

class PanXYPadPopup;

/** The pan knob "PAN": the output's position from -1 (left) to +1 (right), and the output's
    stereo width as a second value reported by its XY pad windows. A right press opens its menu
    of positions, swap, mono, XY pad, pan automation over the file and an auto-pan oscillator. */
class PanKnob : public BubbleValueKnob,
                public juce::Timer
{
public:
    PanKnob();
    ~PanKnob() override;

    /** Fired with the pan after the user's changes, menu positions, the oscillator and the pad. */
    std::function<void (float)> onPanChange;

    /** Fired with a width (0..1.5) from the XY pad and 0 from the menu's mono entry. */
    std::function<void (float)> onWidthChange;

    /** Stores the pan clamped to -1..1 and repaints; fires nothing. Non-finite input is ignored. */
    void setPan (float newPan);
    float getPan() const noexcept { return pan; }

    /** The last width the XY pad sent; new pads open with it. */
    float width = 1.0f;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    //==============================================================================
    void showPanMenu();
    juce::PopupMenu createPanMenu() const;
    void handlePanMenuResult (int id);

    /** Opens another "Pan Control" window with the current pan and width; the knob deletes
        the ones still open when it goes. */
    PanXYPadPopup* openXYPad();
    int getNumOpenPads() const;

    void showAutoPanDialog();
    void showPanAutomationDialog();

    /** The dialogs as shown (without the modal state) and their result handlers, which read the
        fields but leave deleting the window to the caller. */
    std::unique_ptr<juce::AlertWindow> createAutoPanDialog() const;
    void onAutoPanDialogResult (int result, juce::AlertWindow& window);
    std::unique_ptr<juce::AlertWindow> createPanAutomationDialog (double lengthSeconds) const;
    void onPanAutomationDialogResult (int result, juce::AlertWindow& window, float panWhenOpened);

    /** The automation dialog's label for its end time, naming the file's length. */
    static juce::String endTimeLabel (double lengthSeconds);

    bool isLfoRunning() const noexcept { return lfoActive; }
    const PanLfo& getLfo() const noexcept { return lfo; }

    enum MenuId
    {
        automateId = 1, clearAutomationId = 2, xyPadId = 10, hardLeftId = 11, centreId = 12,
        hardRightId = 13, swapId = 14, monoId = 15, autoPanId = 16
    };

private:
    float valueToMove() const noexcept override { return pan; }
    void changeByUser (float newPan) override;
    void firePan();
    void padChanged (float newPan, float newWidth);

    void paintScale (juce::Graphics& g) const;
    void paintBody (juce::Graphics& g) const;
    juce::Rectangle<float> bubbleBox() const override;
    void paintBubble (juce::Graphics& g, juce::Rectangle<float> box) const override;

    float pan = 0.0f;
    bool lfoActive = false;
    PanLfo lfo;
    juce::Array<juce::Component::SafePointer<PanXYPadPopup>> pads;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanKnob)
};
