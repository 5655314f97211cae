#pragma once

#include "controls/StepTimer.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/ParamSlider.h"
#include "controls/SilverKnobLookAndFeel.h"
#include "controls/WaveformView.h"

#include <array>
#include <functional>
#include <vector>

class TavroFinalizer;
struct FinalizerFeatures;
struct FinalizerMeters;

/** The finalizer's compact face in the main window: tone, band, stereo and character
    controls over the same TavroFinalizer object, its own view of the main file with the
    finalizer's analysis on it, the stereo width scope and the signal-character text. */
class FinalizerPanel : public juce::Component,
                       private controls::StepTimer
{
public:
    /** The look of the HUD and BYPASS switches: brushed metal, dark and lit when on. */
    class MetallicButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                   bool highlighted, bool down) override;
        void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
    };

    /** The stereo image as a triangle: height from the mid level, opening from the side level
        and width, skewed by the asymmetry and turned by the rotation. Paints only the display
        values, which the panel's timer eases toward the targets. */
    class StereoWidthScope : public juce::Component
    {
    public:
        enum Value { midLevel, sideLevel, width, asymmetry, rotation };

        std::array<float, 5> targetValues { 0.5f, 0.5f, 1.0f, 0.0f, 0.0f };
        std::array<float, 5> displayValues { 0.5f, 0.5f, 1.0f, 0.0f, 0.0f };

        struct Colours { juce::Colour fillStart, fillEnd, outline; };
        /** The triangle's colours for the given display values. */
        static Colours coloursFor (const std::array<float, 5>& values);

        struct Badge { juce::String label, value; bool highlighted; juce::Colour colour; };
        /** The four readouts W, A, R and S, in that order. */
        static std::array<Badge, 4> badgesFor (const std::array<float, 5>& values);

        void paint (juce::Graphics& g) override;

        /** Asks for a paint of what differs between the scope drawn with `before` and with
            the display values: the image's old and new places, the badges whose readout
            changed, and whole whatever drawn item or sibling reaches into those. */
        void repaintChanged (const std::array<float, 5>& before);

        /** Whether paints copy the badges and side letters in from kept images (on by
            default); off, all is drawn afresh, which is what the kept pixels must match. */
        void setKeepingPixels (bool shouldKeep);

    private:
        static void drawScopeBadge (juce::Graphics& g, int x, int y, const Badge& badge);

        /** The background and its grid. */
        void paintFace (juce::Graphics& g) const;
        /** Where the axis and the image, drawn with `values`, put pixels (with a margin). */
        juce::Rectangle<int> imageArea (const std::array<float, 5>& values) const;
        /** The four badges' places with their glow, and the two side letters' places. */
        std::array<juce::Rectangle<int>, 6> itemAreas() const;
        void drawItem (juce::Graphics& g, size_t item, const std::array<Badge, 4>& badges) const;
        static juce::String itemKey (size_t item, const std::array<Badge, 4>& badges);

        // Each badge's and letter's pixels over the face as drawn clear of the image, for the
        // scope's size and place at unit pixel scale.
        struct KeptItem
        {
            juce::String key;
            juce::Image pixels;
        };
        bool keepingPixels = true;
        juce::Image scratch;
        juce::Rectangle<int> keptBounds;
        std::array<std::vector<KeptItem>, 6> keptItems;
    };

    /** The "SIGNAL CHARACTER" text. */
    class AIMsgPanel : public juce::Component
    {
    public:
        /** Paints what lies under its rounded corners itself, from a kept image of its face. */
        AIMsgPanel();

        juce::String text { "Analyzing..." };

        /** Stores and repaints only a text that differs from the shown one; true when it did. */
        bool setText (const juce::String& newText);
        /** How often the shown text changed. */
        int textChanges = 0;

        void paint (juce::Graphics& g) override;

    private:
        /** The parent's face under the box, the box and its title: all but the text. */
        void paintFace (juce::Graphics& g) const;

        juce::Image keptFace;
        juce::Rectangle<int> keptFaceBounds, keptParentBounds;
    };

    explicit FinalizerPanel (TavroFinalizer* finalizerToSteer);
    ~FinalizerPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Play head, analysis markers, scope and text; every 33 ms. */
    void timerCallback() override;
    void visibilityChanged() override;

    /** Called by the HUD button with its new toggle state. */
    std::function<void (bool)> onHudToggled;
    /** The same callback under the name the main window's code uses. */
    std::function<void (bool)>& onHudToggle = onHudToggled;

    /** Set once the main file has been handed to this panel's waveform view. */
    bool slavedToMain = false;

    /** The title once the panel follows the main window's file. */
    static constexpr const char* slavedTitle = "FINALIZER (SLAVED)";

    MetallicButtonLookAndFeel metallicLookAndFeel;

private:
    TavroFinalizer* const finalizer;

public:
    juce::Label titleLabel;
    juce::Label statusLabel;
    ParamSlider subKnob, bodyKnob, presenceKnob, airKnob, tameKnob, tiltKnob;
    SilverKnobLookAndFeel knobLookAndFeel;
    StereoWidthScope widthScope;
    std::array<ParamSlider, 6> bandWidthKnobs;
    std::array<ParamSlider, 6> bandDriveKnobs;
    std::array<juce::ComboBox, 6> bandModeBoxes;
    const std::array<juce::String, 6> bandNames { "SUB", "LOW", "LO-MID", "MID", "HI-MID", "HIGH" };
    juce::Label widthLabel, distLabel, atomizeLabel;
    ParamSlider densityKnob, articKnob, residueKnob, motionKnob, aboveKnob, belowKnob;
    ParamSlider leftMixKnob, rightMixKnob, widthKnob, asymKnob, rotateKnob;
    AIMsgPanel messagePanel;
    juce::TextButton hudButton { "HUD" };
    juce::TextButton bypassButton { "BYPASS" };

    /** The panel's own view of the main file. */
    WaveformView waveformView;

    std::array<ParamSlider*, 6> toneKnobs() noexcept { return { &subKnob, &bodyKnob, &presenceKnob, &airKnob, &tameKnob, &tiltKnob }; }

private:
    void buildToneKnobs();
    void buildBandSection();
    void buildCharacterKnobs();
    void buildButtons();
    void styleKnob (juce::Slider& knob, const juce::String& caption, double min, double max, double step, double doubleClickValue);
    void refreshScopeLevels (const FinalizerMeters& meters);
    void dropAnalysisMarkers (const FinalizerFeatures& features, double positionSeconds);
    void describeSignal (const FinalizerFeatures& features);
    void layoutBottomRegion (int innerWidth, int remainingHeight);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FinalizerPanel)
};
