#pragma once

#include "knobs/PanLfo.h"

#include <functional>

/** The floating "Pan Control" window: a pad on which left-right is the pan and bottom-top the
    stereo width, two read-outs above it, Reset / Mono / Swap L/R below, and a right-click menu
    with oscillators and presets. Every change goes out through onChange as (pan, width). The
    window deletes itself from its close button; its opener may delete it earlier. */
class PanXYPadPopup : public juce::DocumentWindow
{
public:
    class XYPadContent;

    PanXYPadPopup (float pan, float width, std::function<void (float, float)> onChange);
    ~PanXYPadPopup() override;

    void closeButtonPressed() override;

    XYPadContent& getPad() noexcept;

    std::function<void (float, float)> onChange;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanXYPadPopup)
};

class PanXYPadPopup::XYPadContent : public juce::Component,
                                    public juce::Timer
{
public:
    XYPadContent (float pan, float width, std::function<void (float, float)> callback);
    ~XYPadContent() override;

    float getPan() const noexcept { return pan; }
    float getWidth() const noexcept { return width; }

    /** Store a value and run the common tail (labels, onChange, repaint); non-finite input is
        ignored. */
    void setPanAndWidth (float newPan, float newWidth);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void timerCallback() override;

    void updateLabels();
    void setFromMouse (juce::Point<float> position);
    void showPadMenu();
    juce::PopupMenu createPadMenu() const;
    void handlePadMenuResult (int id);
    void showAutoPanDialog();
    void showWidthLfoDialog();

    /** The oscillator dialogs as shown, and their result handlers (which do not delete the window). */
    std::unique_ptr<juce::AlertWindow> createAutoPanDialog() const;
    std::unique_ptr<juce::AlertWindow> createWidthLfoDialog() const;
    void onLfoDialogResult (int result, juce::AlertWindow& window, int target);

    bool isAutomationRunning() const noexcept { return autoActive; }
    const PanLfo& getAutomation() const noexcept { return automation; }
    int getAutomationTarget() const noexcept { return autoTarget; }
    juce::Rectangle<int> getPadArea() const noexcept { return padArea; }

    enum Target { panTarget = 0, widthTarget = 1 };

    juce::Label panLabel, widthLabel;
    juce::TextButton resetButton { "Reset" }, monoButton { "Mono" }, swapButton { "Swap L/R" };

private:
    void changed();
    void startAutomation();
    void runDialog (std::unique_ptr<juce::AlertWindow> dialog, int target);
    void paintPad (juce::Graphics& g) const;
    void paintPoint (juce::Graphics& g) const;

    float pan = 0.0f;
    float width = 1.0f;
    std::function<void (float, float)> onChange;
    juce::Rectangle<int> padArea;

    bool autoActive = false;
    int autoTarget = panTarget;
    PanLfo automation;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYPadContent)
};
