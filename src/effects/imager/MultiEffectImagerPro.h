#pragma once

#include "controls/NeonGreenKnobLookAndFeel.h"
#include "controls/RightClickSlider.h"
#include "controls/SilverKnobLookAndFeel.h"
#include "effects/core/MirroredTextToggle.h"
#include "effects/core/ProcessorPanel.h"
#include "effects/imager/MultiEffectImagerProProcessor.h"

#include <array>
#include <atomic>

class CyanHeadsUpDisplay;

/** Effect 4 of the chain: a loaded picture's features steer a chain of pan, distortion, delay,
    reverb, exciter, two-ear, colour-weighted and mid/side stages (MultiEffectImagerProProcessor),
    or the manual knobs do in MANUAL mode. The chain runs only while a picture is loaded. */
class MultiEffectImagerPro : public ProcessorPanel<MultiEffectImagerProProcessor>
{
public:
    /** Shows the picture, fitted into the component with its aspect kept. */
    class ImageDisplayComponent : public juce::Component
    {
    public:
        ~ImageDisplayComponent() override { image = {}; }

        /** Where the picture is drawn: the free area less 2 on every side, aspect kept. */
        juce::Rectangle<int> pictureBounds() const noexcept;

        void paint (juce::Graphics& g) override;

        juce::Image image;
    };

    /** The display may be null; it is not owned and must outlive the panel. */
    explicit MultiEffectImagerPro (CyanHeadsUpDisplay* hudToFeed);
    ~MultiEffectImagerPro() override;

    /** Processes the samples in place (audio thread); returns at once while bypassed. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** With SYNC on and a positive tempo, the next block sets the LFO rates from the tempo:
        tempo / 60 times 1, 2 and 0.5. */
    void updateTempoSync();

    /** The ten picture features back to their values before any picture was analysed; a
        running mutation stops. */
    void resetFeatures();

    /** name + ": " + the value with one decimal + "%" in the status line and the display. */
    void showParameterStatus (const juce::String& name, double value);

    /** Shows the eight manual knobs and their captions in MANUAL mode only, then lays out. */
    void updateManualKnobVisibility();

    /** Hands `features` to the audio thread as one set. */
    void publishFeatures();

    /** The features as the message thread knows them; publishFeatures after a change. */
    ImagerFeatures features;

    std::atomic<bool>& bypassed = processor.parameters.bypassed;
    std::atomic<bool>& imageLoaded = processor.parameters.imageLoaded;
    std::atomic<bool>& manualMode = processor.parameters.manualMode;
    std::atomic<bool>& videoSourceActive = processor.parameters.videoSourceActive;
    std::atomic<bool>& chaosMode = processor.parameters.chaosMode;
    std::atomic<bool>& tempoSyncEnabled = processor.parameters.tempoSyncEnabled;
    std::atomic<float>& bpm = processor.parameters.bpm;

    int analysisQuality = 75;
    int analysisStep = 2;
    int analysisTickCounter = 0;
    bool frazzleFlash = false;
    bool videoLoaded = false, videoPlaying = false;
    double videoPosition = 0.0;
    bool mutating = false, reverting = false;
    juce::Rectangle<int> analysisArea;
    juce::Image sourceImage;
    juce::String sourceName;

private:
    SilverKnobLookAndFeel silverLookAndFeel;
    NeonGreenKnobLookAndFeel neonLookAndFeel;
    CyanHeadsUpDisplay* hud = nullptr;

public:
    juce::TextButton imageButton { "IMAGE" }, videoButton { "VIDEO" };
    juce::TextButton webcamButton { "WEBCAM" }, fullscreenButton { "[ ]" };
    ImageDisplayComponent imageDisplay;
    juce::TextButton playButton { ">" }, stopButton { "[]" }, loopButton { "LOOP" };
    juce::Slider positionSlider, speedSlider;
    juce::Label speedLabel, qualityLabel;
    juce::Slider qualitySlider;

    MirroredTextToggle panButton { "PAN" }, distButton { "DIST" }, delayButton { "DLY" }, verbButton { "VERB" },
                       exciterButton { "EXC" }, hrtfButton { "HRTF" }, midSideButton { "M/S" },
                       colourToFrequencyButton { "C>F" };

    RightClickSlider masterSlider;
    juce::Label masterLabel, statusLabel;
    MirroredTextToggle bypassButton { "BYPASS" };
    juce::TextButton hudButton { "HUD" };
    MirroredTextToggle syncButton { "SYNC" };
    juce::TextButton frazzleButton { "FRAZZLE" }, mutateButton { "MUTATE" };
    juce::ComboBox lfoShapeBox;
    ParamSlider lfoRateSlider;
    juce::Label lfoLabel;
    juce::TextButton modButton { "MOD" };
    MirroredTextToggle manualButton { "MANUAL" };
    ParamSlider driveSlider, delaySlider, feedbackSlider, verbSlider, widthSlider, azimuthSlider, exciterSlider, panSlider;
    juce::Label driveLabel, delayLabel, feedbackLabel, verbLabel, widthLabel, azimuthLabel, exciterLabel, panLabel;

    /** The eight manual knobs and their captions, in the order DRIVE, DLY, FDBK, VERB, WIDTH,
        AZIM, EXC, PAN. */
    std::array<ParamSlider*, 8> manualKnobs() noexcept;
    std::array<juce::Label*, 8> manualLabels() noexcept;

    /** The seven stage toggles with captions, PAN to M/S. */
    std::array<MirroredTextToggle*, 7> effectToggles() noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    void setUpSourceControls();
    void setUpEffectControls();
    void setUpModulationControls();
    void setUpManualKnobs();
    void setUpHeaderControls();
    void startValuesAndCallbacks();
    void lfoShapeChosen();
    void layoutRows (juce::Rectangle<int> area);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiEffectImagerPro)
};
