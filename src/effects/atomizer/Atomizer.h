#pragma once

#include "controls/ShownState.h"
#include "controls/NeonGreenKnobLookAndFeel.h"
#include "controls/SilverKnobLookAndFeel.h"
#include "effects/atomizer/AtomizerProcessor.h"
#include "effects/core/PanelKnobTable.h"
#include "effects/core/ProcessorPanel.h"

#include <array>
#include <atomic>
#include <functional>

/** Effect 3 of the chain: the stereo exciter (dynamics, sub oscillator, harmonic exciter,
    flanger, scoop, air and multiband compression) with separate left and right mixes.

    The panel is the face: its knobs mirror into the processor's parameters on every change,
    and `process` forwards to the processor it owns. The fields other parts write (`tempoBpm`,
    `sync`, the offsets, BYPASS) are the processor's own atomics. */
class Atomizer : public ProcessorPanel<AtomizerProcessor>
{
public:
    using Knob = RightClickSlider;
    static constexpr int numKnobs = AtomizerParameters::numKnobs;

    /** The display may be null; it is not owned and must outlive the panel. */
    explicit Atomizer (OrangeHeadsUpDisplay* hudToFeed);
    ~Atomizer() override;

    /** Processes the samples in place (audio thread); returns at once while bypassed. The same
        pointer twice is a mono block. */
    void process (float* left, float* right, int numSamples) noexcept;

    std::array<Knob*, numKnobs> getAllKnobs() noexcept;
    Knob* findKnob (const juce::String& caption) noexcept;

    static const std::array<PanelKnobSpec, numKnobs>& knobTable() noexcept { return AtomizerParameters::knobTable(); }

    size_t getDelayLineLength() const noexcept { return processor.getDelayLineLength(); }

    //==============================================================================
    AtomizerParameters& parameters = processor.parameters;

    /** The randomiser's timing targets: [0] intensity, [1] feedback, [2] mix floor, in %. */
    std::array<std::atomic<float>, 3>& randomiserOffsetTargets = parameters.randomiserOffsetTargets;

    /** Written by the Korrupt engine and the ToneMax coupling: [0] added to INTNS, [1] added to
        FDBK, [2] mix floor; the last writer wins. */
    std::array<std::atomic<float>, 3>& korruptOffsets = parameters.korruptOffsets;

    std::atomic<bool>& bypassed = parameters.bypassed;
    std::atomic<bool>& sync = parameters.sync;
    std::atomic<float>& tempoBpm = parameters.tempoBpm;

    KnobInfoMap knobInfo;

    SilverKnobLookAndFeel silverLookAndFeel;
    NeonGreenKnobLookAndFeel neonGreenLookAndFeel;

    std::array<Knob, numKnobs> knobs;
    Knob& intensityKnob = knobs[AtomizerParameters::intensity];
    Knob& leftMixKnob = knobs[AtomizerParameters::leftMix];
    Knob& rightMixKnob = knobs[AtomizerParameters::rightMix];
    Knob& feedbackKnob = knobs[AtomizerParameters::feedback];

    juce::Label hoverLabel;
    juce::TextButton bypassButton { "BYPASS" }, hudButton { "HUD" }, syncButton { "SYNC" };

    /** Whether a knob counts as hovered: visible and under the mouse or being dragged. Tests
        replace it to stand in for the pointer. */
    std::function<bool (const juce::Component&)> isHovered;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** Hands the knob under the mouse to the heads-up display; leaves it alone otherwise. */
    void updateHud();

    /** Writes the knob under the mouse into the hover label; leaves it alone otherwise. */
    void updateHoverLabel();

private:
    void setUpButtons();
    Knob* hoveredKnob() noexcept;

    OrangeHeadsUpDisplay* hud = nullptr;

    controls::PanelFrames frames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Atomizer)
};
