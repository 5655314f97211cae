#pragma once

#include "controls/NeonGreenKnobLookAndFeel.h"
#include "controls/RightClickSlider.h"
#include "controls/SilverKnobLookAndFeel.h"
#include "effects/core/MirroredTextToggle.h"
#include "effects/core/ProcessorPanel.h"
#include "effects/imager/ImagerPictureLoader.h"
#include "effects/imager/MotionTracker.h"
#include "effects/imager/MultiEffectImagerProProcessor.h"
#include "platform/FileDialog.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>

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

    /** The full-screen picture: the image display's picture, as large as it fits with its
        aspect kept, on black. A click asks for the window to close. */
    class FullscreenPicture : public juce::Component
    {
    public:
        explicit FullscreenPicture (const ImageDisplayComponent& source);

        /** Where the picture is drawn: centred, as large as the component allows. */
        juce::Rectangle<int> pictureBounds() const noexcept;

        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent&) override;

        std::function<void()> onClose;

    private:
        const ImageDisplayComponent& source;
        const juce::Time openedAt = juce::Time::getCurrentTime();
    };

    /** The window "[ ]" opens over the whole display the panel is on, showing the panel's
        picture in a FullscreenPicture of its own while the panel keeps showing it. Its close
        button, Escape and a click on the picture close it. */
    class FullscreenVideoWindow : public juce::DocumentWindow,
                                  private juce::AsyncUpdater
    {
    public:
        explicit FullscreenVideoWindow (MultiEffectImagerPro& panel);
        ~FullscreenVideoWindow() override;
        void closeButtonPressed() override;
        bool keyPressed (const juce::KeyPress& key) override;
        void moved() override;
        void resized() override;
        /** None: the picture reaches the screen's edges. */
        juce::BorderSize<int> getBorderThickness() override { return {}; }

        /** Sizes the window to the display's whole area, switches it to full screen and shows it. */
        void showOver (juce::Rectangle<int> displayArea);

        /** The area it was shown over; empty before showOver. */
        juce::Rectangle<int> displayArea() const noexcept { return wantedArea; }

        /** Closes the window after the event that asked for it, if it is still the panel's. */
        void closeSoon();

        MultiEffectImagerPro* owner;
        FullscreenPicture* picture = nullptr;   // owned as the window's content

    private:
        /** Puts the window back over the whole display when something else moved or sized it:
            a few times, so as never to fight a window manager that insists. */
        void keepFull();
        void handleAsyncUpdate() override;

        juce::Rectangle<int> wantedArea;
        int restorations = 0;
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

    //==============================================================================
    // Picture and video sources

    /** The chooser patterns; Linux matches them case-sensitively, so the upper-case forms are
        listed too. */
    static juce::String imagePatterns();
    static juce::String videoPatterns();

    /** Where the choosers open: the user's Pictures and Videos folders (home when missing). */
    static juce::File imageChooserStart();
    static juce::File videoChooserStart();

    static std::unique_ptr<platform::FileDialog> createImageChooser (const juce::File& startFolder);
    static std::unique_ptr<platform::FileDialog> createVideoChooser (const juce::File& startFolder);

    /** The choosers' completion: the first result goes to loadImageFile / loadVideoFile. */
    void onImageChosen (const platform::FileDialog& chooser);
    void onVideoChosen (const platform::FileDialog& chooser);

    /** Decodes the picture (refusing what its bytes cannot hold) and analyses it on the
        picture worker; the old picture and features stay until the new ones arrive, the
        status line reads "Loading <name>…" meanwhile, and a later file replaces one still
        being read. A file that cannot be decoded clears sourceImage, says "Could not load
        <name>" and leaves the rest as it was. Missing paths and folders change nothing. */
    void loadImageFile (const juce::File& file);

    /** True from loadImageFile until its picture (or its failure) has arrived. */
    bool pictureLoading() const noexcept { return pictureRequested != pictureArrived; }

    /** Names the video and switches the transport on; no frame is decoded. */
    void loadVideoFile (const juce::File& file);

    /** Measures sourceImage into the features, publishes them, and shows the measurement
        unless another picture is loading. */
    void analyseImage();

    void playClicked();
    void stopClicked();

    /** Opens the full-screen window, or closes it when open. */
    void toggleFullscreen();

    /** Deletes the full-screen window. */
    void closeFullscreen();

    /** The whole area of the display that shows most of the panel (the main display when the
        panel is not on one). */
    juce::Rectangle<int> fullscreenArea() const;

    MotionTracker motionTracker;
    std::unique_ptr<platform::FileDialog> imageChooser, videoChooser;

    //==============================================================================
    // FRAZZLE and MUTATE

    /** Makes the generator for one FRAZZLE, one MUTATE start or one drift step; seeded
        randomly unless a test puts a seeded one in. */
    std::function<juce::Random()> randomSource = [] { return juce::Random(); };

    /** The FRAZZLE click: the jolt, the glow, and the glow's end 200 ms later. */
    void frazzleClicked();

    /** The clock, in milliseconds, that the glow's 200 ms are counted by; replaced in tests. */
    std::function<double()> glowClockMs = [] { return juce::Time::getMillisecondCounterHiRes(); };
    static constexpr int glowMs = 200;

    /** Ends the glow once the clock says its time is up, looking first after `delayMs`. */
    void endGlowWhenDue (int delayMs);

    /** Up to five pairs of features jolted by one random signed amount each. */
    void applyFrazzle();
    void applyFrazzle (juce::Random& random);

    /** Saves the ten features and draws their drift rates and directions; ignored while a
        mutation runs or returns. */
    void startMutation();
    void startMutation (juce::Random& random);

    /** One tick of the mutation clock: drift, then the way back to the saved values. */
    void stepMutation (float dt);

    /** The button's colours for idle, mutating and returning. */
    void showMutateState();

    float mutationElapsed = 0.0f;
    std::array<float, ImagerFeatures::numFeatures> mutationSaved {}, mutationRate {};
    std::array<int, ImagerFeatures::numFeatures> mutationDirection {};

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
    double frazzleFlashStartMs = 0.0;
    bool videoLoaded = false, videoPlaying = false;
    double videoPosition = 0.0;
    bool mutating = false, reverting = false;
    juce::Rectangle<int> analysisArea;
    /** Where paint writes the panel's name: between WEBCAM and the status line, not under the buttons. */
    juce::Rectangle<int> titleArea;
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
    void setUpSourceActions();
    void advanceTransport();
    const juce::Image& motionFrameOf (const juce::Image& picture);
    void pictureRead (const ImagerPictureLoader::Result& result, std::uint64_t generation);

    // Picture loads are numbered; only the newest one's result is taken.
    std::uint64_t pictureRequested = 0, pictureArrived = 0;
    std::unique_ptr<ImagerPictureLoader> pictureLoader;

    // A playing video re-measures the same still picture every few ticks; what a picture
    // measures is kept with it, so a repeat costs a copy, not a resampling of the picture.
    juce::Image measuredPicture, motionFramePicture, motionFrame;
    ImagerFeatures measuredFeatures;
    juce::String measuredStatus;

    void updateHud();
    void paintAnalysis (juce::Graphics& g) const;
    void paintFeatureRow (juce::Graphics& g, int row, const juce::String& label, float value, juce::Colour colour) const;
    void paintMeters (juce::Graphics& g) const;
    void paintFrazzleGlow (juce::Graphics& g) const;

public:
    std::unique_ptr<FullscreenVideoWindow> fullscreenWindow;

private:

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiEffectImagerPro)
};
