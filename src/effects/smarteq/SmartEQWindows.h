#pragma once

#include "effects/smarteq/SmartEQ.h"

#include <memory>
#include <vector>

/** "SmartEQ - Parametric View": the bands' approximate response over a log frequency grid,
    with one numbered marker per enabled band. Modal; deletes itself when closed. */
class SmartEQ::EQGraphPopup : public juce::DocumentWindow
{
public:
    class EQGraphView;

    explicit EQGraphPopup (SmartEQ& panel);
    ~EQGraphPopup() override;

    void closeButtonPressed() override;

    EQGraphView& getView() const;

private:
    juce::Component::SafePointer<SmartEQ> owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQGraphPopup)
};

class SmartEQ::EQGraphPopup::EQGraphView : public juce::Component,
                                           private juce::Timer
{
public:
    explicit EQGraphView (SmartEQ* panel);
    ~EQGraphView() override;

    void paint (juce::Graphics& g) override;

    /** The response curve for the view's current size; empty when the plot is too narrow.
        Rebuilt only when the size or a band's enabled, frequency, gains or Q changed. */
    const juce::Path& getCurve();

    /** The plot's mappings for the current size. */
    float frequencyToX (float frequencyHz) const;
    float levelToY (float levelDb) const;

    /** Where band `band`'s marker centre lies, for the current size. */
    juce::Point<float> markerCentre (int band) const;

    int getCurveBuilds() const noexcept { return curveBuilds; }

private:
    void timerCallback() override { repaint(); }

    struct CurveKey
    {
        int width = -1, height = -1;
        std::array<float, SmartEQ::numBands * 5> values {};
        bool operator== (const CurveKey& other) const noexcept
        {
            return width == other.width && height == other.height && values == other.values;
        }
    };

    CurveKey currentKey() const;
    void buildCurve();

    juce::Component::SafePointer<SmartEQ> owner;
    juce::Path curve;
    CurveKey curveKey;
    bool curveValid = false;
    int curveBuilds = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQGraphView)
};

/** One page of a band's group: free-standing knobs and switches in the band's colour. They
    change nothing but themselves; every window starts from the page defaults. */
class SmartEQ::GroupWindow : public juce::DocumentWindow
{
public:
    class GroupContent;

    GroupWindow (SmartEQ& panel, int bandIndex, int groupIndex);
    ~GroupWindow() override;

    void closeButtonPressed() override;

    GroupContent& getContent() const;

    static juce::String groupTitle (int groupIndex);

private:
    juce::Component::SafePointer<SmartEQ> owner;
    // Which group the window shows; its content reads its own copy.
    [[maybe_unused]] int bandIndex = 0, groupIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupWindow)
};

class SmartEQ::GroupWindow::GroupContent : public juce::Component
{
public:
    GroupContent (SmartEQ* panel, int bandIndex, int groupIndex);
    ~GroupContent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void addKnob (const juce::String& name, double minimum, double maximum, double defaultValue,
                  const juce::String& suffix);
    void addSwitch (const juce::String& name);

    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getSubtitle() const noexcept { return subtitle; }
    const std::vector<std::unique_ptr<juce::Slider>>& getSliders() const noexcept { return sliders; }
    const std::vector<std::unique_ptr<juce::ToggleButton>>& getToggles() const noexcept { return toggles; }

    /** The band's colour, the default band colour when the panel is gone. */
    juce::Colour bandColour() const;

private:
    void buildPage();

    juce::Component::SafePointer<SmartEQ> owner;
    int bandIndex = 0, groupIndex = 0;
    juce::String title, subtitle;
    std::vector<std::unique_ptr<juce::Slider>> sliders;
    std::vector<std::unique_ptr<juce::ToggleButton>> toggles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupContent)
};
