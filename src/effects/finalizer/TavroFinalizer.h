#pragma once

#include "controls/StepTimer.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/HeadsUpDisplay.h"
#include "controls/ParamSlider.h"
#include "controls/SilverKnobLookAndFeel.h"
#include "effects/core/MirroredTextToggle.h"
#include "effects/finalizer/FinalizerFeatures.h"
#include "effects/finalizer/FinalizerProcessor.h"
#include "effects/finalizer/FinalizerWavePlayer.h"
#include "effects/finalizer/MixAnalyser.h"
#include "platform/AudioFileLoader.h"
#include "effects/finalizer/TavroAI.h"
#include "effects/finalizer/TavroFinalizerHUD.h"
#include "platform/AudioFileDecode.h"
#include "platform/FileDialog.h"
#include "platform/SaveQuestions.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

/** One point of the drawn display equaliser curve. */
struct CurvePoint
{
    float frequency = 1000.0f;
    float gainDb = 0.0f;
    bool selected = false;
    float minGainDb = -20.0f;
    float q = 2.0f;
};

/** One band of the full panel's (display-only) dynamics section. */
struct DynamicsBand
{
    float crossoverHz = 1000.0f;
    float thresholdDb = -12.0f;
    float ratio = 3.0f;
    float attackMs = 10.0f;
    float releaseMs = 100.0f;
    float makeupDb = 0.0f;
    float reserved = 0.0f;
    bool enabled = true;
    bool solo = false;
    bool mute = false;
};

/** One of the WAV view's waveform palettes: colour 1 draws the name and the quiet end of the
    waveform, colour 2 its loud end, colour 5 the play head; the other three stay with the
    palette unused. */
struct WaveformColourPreset
{
    std::array<juce::Colour, 6> colours;
    juce::String name;
};

/** What a compare slot keeps: the drawn curve and the five values the slot controls show. */
struct FinalizerSnapshot
{
    std::array<float, 96> curveGains {};
    float inputGainDb = 0.0f, outputGainDb = 0.0f, stereoWidthAmount = 1.0f, ceilingDb = -1.0f, saturationDrive = 0.0f;
    bool stored = false;
};

/** One step of the undo history. */
struct FinalizerUndoState
{
    std::array<float, 96> curveGains {};
    float inputGainDb = 0.0f, outputGainDb = 0.0f;
};

/** The mastering stage's panel: the settings its controls write (inherited, so each keeps its
    name), the processor that turns them into sound, the wave player, the meters' timer and
    the HUD feed. It is also a full control panel of its own, which the main window never shows. */
class TavroFinalizer : public juce::Component,
                       public juce::Timer,
                       public FinalizerSettings
{
public:
    explicit TavroFinalizer (TavroFinalizerHUD* hudToFeed);
    ~TavroFinalizer() override;

    using DspState = FinalizerProcessor::State;

    //==============================================================================
    // Audio side, forwarded to the processor (audio thread unless stated)
    void prepare (double newSampleRate, int blockSize) { processor.prepare (newSampleRate, blockSize); }
    void process (juce::AudioBuffer<float>& buffer)  { processor.process (buffer, 0, buffer.getNumSamples()); }

    FinalizerProcessor& getProcessor() noexcept { return processor; }
    const FinalizerProcessor& getProcessor() const noexcept { return processor; }

    /** Recomputes the five equaliser sections from the tone gains and hands them to the audio
        thread as one set. Message thread, or the prepare step. */
    void updateEqCoefficients() { processor.updateEqCoefficients(); }

    /** The latest block's meters and features, as one consistent copy (message thread). */
    FinalizerMeters readMeters() const { return processor.readMeters(); }

    static float toGain (float dB) noexcept { return FinalizerProcessor::toGain (dB); }

    void applyDistStage (float& left, float& right) noexcept   { processor.applyDistStage (left, right); }
    void applyAtomizeStage (float& left, float& right) noexcept { processor.applyAtomizeStage (left, right); }
    void makeCutCoefficients (float frequency, float cutDb, float q, BiquadCoefficients& coefficients) const noexcept
    {
        processor.makeCutCoefficients (frequency, cutDb, q, coefficients);
    }
    void extractFeatures (const float* left, const float* right, int numSamples) noexcept
    {
        processor.extractFeatures (left, right, numSamples);
    }

    double getSampleRate() const noexcept        { return processor.getSampleRate(); }
    double getProcessSampleRate() const noexcept { return processor.getProcessSampleRate(); }

    //==============================================================================
    // Wave player: decoding here on the message thread, playing in the player
    /** Decodes the file for the player itself (at most `maxPlayerFrames` frames). */
    void loadWavePlayerFile (const juce::File& file);
    /** Plays the main window's decoded copy of the file it has just loaded; decodes only when
        that copy is missing. */
    void loadWavePlayerFile (const juce::File& file, SharedDecodedAudio decoded);
    int renderWavePlayer (float* left, float* right, int numFrames, double deviceSampleRate)
    {
        return wavePlayer.render (left, right, numFrames, deviceSampleRate);
    }

    /** The LOAD button's road: opens the chooser, whose result goes to `loadChosenFile`. */
    void openLoadChooser();
    /** The chooser's patterns, in both cases: on Linux the dialog matches them case-sensitively. */
    static juce::String loadPatterns();
    void loadChosenFile (const platform::FileDialog& chooser) { loadChosenFile (chooser.getResult()); }
    /** Loads the chosen file into the player with its overview, decoded off the message
        thread; resets the analysis for it once it has arrived. Anything that is not a readable
        audio file changes nothing. */
    void loadChosenFile (const juce::File& file);
    /** A chosen file that has not arrived yet (or been refused). */
    bool isPlayerLoading() const noexcept { return playerLoader.isLoading(); }

    FinalizerWavePlayer& getWavePlayer() noexcept { return wavePlayer; }

    bool wavePlayerPlaying() const noexcept        { return playing.load (std::memory_order_relaxed); }
    std::int64_t wavePlayerLength() const noexcept { return playerLength.load (std::memory_order_relaxed); }
    bool wavePlayerHasSamples() const noexcept     { return wavePlayer.hasSamples.load (std::memory_order_relaxed); }

    //==============================================================================
    // Message thread
    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    /** Moves the play position to the player view's column under `x` (message thread). */
    void seekFromMouse (const juce::MouseEvent& e) { seekToX (e.position.x); }
    void seekToX (float x);
    /** Pulls the seven curve points around the column under the mouse toward its height. */
    void brushCurve (const juce::MouseEvent& e) { brushAt (e.position); }
    void brushAt (juce::Point<float> position);

    /** Opens the waveform palette menu at the mouse; its result goes to colourPresetMenuFinished. */
    void showColourPresetMenu();
    juce::PopupMenu buildColourPresetMenu() const;
    void colourPresetMenuFinished (int result);

    /** Places the current view's visible control rows, taking their height from the top of `area`. */
    void layoutControlRows (juce::Rectangle<int>& area);
    /** The controls of the processing sections, which the views show or hide. */
    std::vector<juce::Component*> processingControls();

    /** Recomputes the drawn curve from the tone gains. */
    void updateToneCurve();
    /** Sets every curve point's gain to 0 dB. */
    void resetCurve();
    /** Designs the (display-only) subsonic high-pass from `subsonicHz`. */
    void updateSubsonicFilter();
    /** Switches the full panel's view tab. */
    void setView (int viewIndex);

    /** Raises `peak` to `value` unless another thread already stored more. */
    static void raisePeak (std::atomic<float>& peak, float value) noexcept { FinalizerProcessor::raisePeak (peak, value); }
    /** Multiplies `peak` by `factor` without losing a rise stored meanwhile. */
    static void decayPeak (std::atomic<float>& peak, float factor) noexcept { FinalizerProcessor::decayPeak (peak, factor); }

    static constexpr float peakDecayPerTick = 0.9995f;

    //==============================================================================
    // Analysis (message thread)
    using IssueRegion = ::IssueRegion;

    /** The processed output described in a few lines for the "SIGNAL CHARACTER" text, with
        its short-term loudness as the loudness display shows it. */
    juce::String describeSignalCharacter() const
    {
        return describeSignalCharacter (readMeters().features, shortTermLufs, bypassed.load());
    }
    /** The text for these features and this short-term loudness; a bypassed finalizer's text
        says that its readings are held (nothing passes through it to be measured). */
    static juce::String describeSignalCharacter (const FinalizerFeatures& features, float shortTermLoudnessLufs,
                                                 bool isBypassed = false);

    /** Measures up to `analysisWindowFrames` frames of the player's file from its position,
        learns the baseline and files issue markers; the classifier runs every
        `classifierInterval` analysed windows. Called by the 1000 Hz timer. */
    void analysePlaybackWindow();
    void measureWindow (const float* left, const float* right, int frames);
    /** The true peak of `frames` frames of `source` from `start` (of `length`), in dBTP. */
    float measureWindowTruePeak (const DecodedAudio& source, std::int64_t start, int frames, std::int64_t length);
    /** Files an issue, or refreshes the one of the same kind filed close by. */
    void addIssueMarker (int kind, float position, float severity, float value, const juce::String& text);
    /** As addIssueMarker, with the text written only when a new issue is filed: an issue that
        lasts is refreshed every tick. */
    void fileIssue (int kind, float position, float severity, float value, const std::function<juce::String()>& describe);

    static constexpr int analysisWindowFrames = 2048;
    static constexpr int classifierInterval = 30;

    MixAnalyser mixAnalyser;
    std::vector<IssueMarker> issueMarkers;
    static constexpr size_t maxIssueMarkers = 20;

    // The last analysed window (linear values unless named in dB)
    float windowRmsLeft = 0.0f, windowRmsRight = 0.0f;
    float windowPeakLeft = 0.0f, windowPeakRight = 0.0f;
    float windowCorrelation = 1.0f;
    float windowDcOffset = 0.0f;
    float windowCrestDb = 20.0f;
    float windowMeanAbs = 0.0f;        // the low-end measure
    float windowMeanAbsDiff = 0.0f;    // the high-end measure
    float windowTruePeakDb = -100.0f;
    dsp::TruePeakMeter windowTruePeakMeter;
    double windowTruePeakRate = 0.0;
    // The window last measured: its statistics stand while it stays put (a copy let go of
    // and another made at the same address is still a different copy).
    std::weak_ptr<const DecodedAudio> measuredSource;
    std::int64_t measuredStart = -1;
    int measuredFrames = -1;

    /** Analysed windows since the classifier last ran. */
    int mlStepCounter = 0;
    /** Whether the classifier's features are those of the window last measured. */
    bool classifierFeaturesCurrent = false;

    /** Name, range text and description of each full-panel control, for the hover help. */
    std::map<juce::Component*, KnobInfo> helpTexts;
    /** Tells whether the mouse is over a control (with or without its children); tests replace it. */
    std::function<bool (juce::Component&, bool includeChildren)> hoverProbe;

    std::function<void (const juce::File&)> onFileLoaded;
    std::function<void (const juce::File&, int bitDepth, int sampleRate, bool cdMaster, bool flac)> onExportRequested;

    //==============================================================================
    // Export menu (message thread)
    struct ExportFormat
    {
        int bitDepth = 24;
        int sampleRate = 44100;
        bool cdMaster = false;
        bool flac = false;
    };

    /** What the last export chooser proposed. */
    struct ExportProposal
    {
        ExportFormat format;
        juce::String pattern;    // "*.wav" or "*.flac"
        juce::File startFile;    // the suggested name in the Music folder
    };

    juce::PopupMenu buildExportMenu() const;
    /** Shows the format menu under EXPORT; its result goes to exportMenuFinished. */
    void showExportMenu();
    void exportMenuFinished (int result);
    /** Opens the save chooser with the format's suggested name; its result goes to exportChooserFinished. */
    void launchExportChooser (int bitDepth, int sampleRate, bool cdMaster, bool flac);
    /** Hands a chosen file and the format to onExportRequested; nothing for no file or no target.
        A file that is there already is handed on only once the user said to replace it, in the
        dialog or in the panel's own question. */
    void exportChooserFinished (const juce::File& chosen, ExportFormat format, bool dialogAskedToReplace = false);

    /** Asks whether an existing file may be replaced; replaced in tests. */
    platform::Asker askQuestion = platform::askAsync;

    static juce::String exportFileName (int bitDepth, int sampleRate);

    std::unique_ptr<platform::FileDialog> exportChooser;
    ExportProposal lastExportProposal;
    int exportMenuShows = 0;

    /** Launches a chooser; replaced in tests so no dialog opens. */
    std::function<void (platform::FileDialog&, int flags, std::function<void (const platform::FileDialog&)>)> chooserLauncher;

    /** The clock, in milliseconds, that the idle batches count their ticks by; replaced in tests. */
    std::function<double()> batchClockMs = [] { return juce::Time::getMillisecondCounterHiRes(); };

    //==============================================================================
    // Model set
    TavroAI::AIEngine& getAIEngine() noexcept { return aiEngine; }

    TavroFinalizerHUD* const hud;

    SilverKnobLookAndFeel knobLookAndFeel;

private:
    // Declared ahead of the names that refer into them.
    FinalizerProcessor processor { *this };
    FinalizerWavePlayer wavePlayer;

public:
    //==============================================================================
    // Player state shared with the audio thread
    std::atomic<bool>& playing = wavePlayer.playing;
    std::atomic<bool>& looping = wavePlayer.looping;
    std::atomic<double>& playPosition = wavePlayer.playPosition;
    std::atomic<int>& playerSampleRate = wavePlayer.sampleRate;
    std::atomic<int>& playerChannels = wavePlayer.channels;
    std::atomic<std::int64_t>& playerLength = wavePlayer.length;

    /** The most frames the player holds, whichever road the file came by. */
    std::int64_t maxPlayerFrames = DecodedAudio::maxMemoryFrames;

    static constexpr int overviewPoints = DecodedAudio::peakPoints;
    /** Peak per segment of the file chosen through LOAD (message thread). */
    std::vector<float> waveOverview;
    /** The name of the file chosen through LOAD. */
    juce::String loadedFileName;
    std::unique_ptr<platform::FileDialog> loadChooser;

    juce::TextButton playButton, stopButton, loopButton;
    juce::Slider zoomSlider;

    int currentView = 2;
    float zoom = 1.0f;
    /** Start of the visible window as a fraction of the file; nothing moves it yet. */
    float scrollPosition = 0.0f;
    int colourPresetIndex = 0;
    static constexpr int numColourPresets = 5;
    static const std::array<WaveformColourPreset, numColourPresets>& colourPresets();
    /** The player view's rectangle, set by resized. */
    juce::Rectangle<int> playerViewArea;
    float animationTime = 0.0f;

    std::array<CurvePoint, 96> curvePoints;
    std::array<DynamicsBand, 4> dynamicsBands;

    // The processing parameters (bypassed, the tone gains, band widths, drives and modes, width,
    // asymmetry, rotation, ceiling, the character amounts, output gain and mixes) come from
    // FinalizerSettings.
    static constexpr std::array<float, 5> crossoverHz = FinalizerProcessor::crossoverHz;
    static constexpr float motionRateHz = FinalizerProcessor::motionRateHz;

    //==============================================================================
    // Full panel parameters: message thread only; nothing in the processing reads them.
    float limiterReleaseMs = 100.0f;
    float stereoWidthAmount = 1.0f;
    float saturationDrive = 0.0f;
    float saturationMix = 0.5f;
    int saturationType = 0;
    float eqSmoothing = 0.2f;
    int subsonicHz = 0;
    int filterSlope = 12;
    std::array<float, 5> subsonicFilter { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    bool invertLeft = false, invertRight = false;
    int channelRouting = 0;
    int editMode = 0;
    float brushSize = 3.0f;
    float msBalance = 0.0f, lrBalance = 0.0f;
    float lowWidth = 0.0f, midWidth = 1.0f, highWidth = 1.0f;
    float lowCrossoverHz = 120.0f, highCrossoverHz = 8000.0f;
    float secondHarmonic = 0.6f, thirdHarmonic = 0.35f, upperHarmonics = 0.15f;
    float satLowCutHz = 80.0f, satHighCutHz = 8000.0f;
    bool multibandSat = false;
    int limiterCharacter = 0;
    float lookaheadMs = 2.0f;
    bool linkChannels = true, truePeak = true;
    int ditherType = 1;
    int bitDepth = 16;
    float noiseShaping = 0.5f;
    bool autoBlank = true;
    float morph = 0.0f;
    int oversampling = 1;

    //==============================================================================
    // Meters: the audio thread raises them, the timer lets them fall.
    std::atomic<float>& peakLeft = processor.peakLeft;
    std::atomic<float>& peakRight = processor.peakRight;

    // The loudness of the same output, as the timer last copied it from the measurement;
    // nothing measured yet reads as silence.
    float integratedLufs = dsp::LoudnessMeter::floorLufs;
    float shortTermLufs = dsp::LoudnessMeter::floorLufs;
    float momentaryLufs = dsp::LoudnessMeter::floorLufs;
    float loudnessRange = 0.0f;
    /** The highest true peak since PLAY, a load or a click on it, in dBTP: the one figure that
        every readout and warning named TRUE PEAK shows. */
    float truePeakDb = dsp::TruePeakMeter::toDecibels (0.0f);

    /** Starts the integrated loudness, the range and the highest true peak over, from the
        next audio block on: for a new main file and for playback started from a stop. */
    void restartLoudness() noexcept { processor.requestLoudnessRestart(); }

    /** Forgets the highest true peak (a click on its readout); shown at once, measured again
        from the next audio block. */
    void resetTruePeak() noexcept;

    //==============================================================================
    // Full panel controls, in the order they are built
    juce::Label titleLabel;
    std::array<juce::TextButton, 3> viewTabs;
    juce::TextButton bypassButton, hudButton, loadButton, exportButton;

    ParamSlider inputGainSlider;
    /** The "DC" switch; the processing reads its mirrored state. */
    MirroredTextToggle dcFilterButton { "DC" };
    juce::ComboBox subsonicBox, filterSlopeBox;
    juce::TextButton phaseInvertLeftButton, phaseInvertRightButton;
    juce::ComboBox channelRoutingBox;

    juce::Slider eqSmoothingSlider;
    juce::TextButton resetEqButton, linearPhaseButton, matchEqButton, captureButton;
    juce::ComboBox editModeBox;
    juce::Slider brushSizeSlider;

    struct DynamicsStrip
    {
        juce::Slider threshold, ratio, attack, release, makeup, transientAttack, transientSustain;
        juce::TextButton solo, mute, expander;
    };
    std::array<DynamicsStrip, 4> dynamicsStrips;
    std::array<juce::Slider, 3> crossoverSliders;

    juce::Slider stereoWidthSlider;
    juce::TextButton monoLowButton;
    juce::Slider msBalanceSlider, lrBalanceSlider, lowWidthSlider, midWidthSlider, highWidthSlider;
    juce::Slider lowCrossoverSlider, highCrossoverSlider;

    juce::Slider driveSlider, satMixSlider;
    std::array<juce::TextButton, 3> satTypeButtons;
    juce::Slider secondHarmonicSlider, thirdHarmonicSlider, upperHarmonicsSlider;
    juce::Slider satLowCutSlider, satHighCutSlider;
    juce::TextButton multibandSatButton;

    ParamSlider ceilingSlider;
    juce::Slider limiterReleaseSlider, lookaheadSlider;
    ParamSlider outputGainSlider;
    juce::ComboBox characterBox;
    juce::TextButton linkButton, truePeakButton;

    juce::ComboBox ditherTypeBox, bitDepthBox;
    juce::Slider noiseShapingSlider;
    juce::TextButton autoBlankButton;
    juce::ComboBox oversamplingBox;

    std::array<juce::TextButton, 4> slotButtons;
    juce::TextButton copyButton;
    juce::Slider morphSlider;
    juce::TextButton presetsButton, undoButton, redoButton;

    const DspState& audioState() const noexcept { return processor.audioState(); }

    //==============================================================================
    // Compare slots, undo, capture and match, built-in presets (message thread)
    void storeSlot (int slot);
    void selectSlot (int slot);
    void undo();
    void redo();
    void captureSpectrum();
    void matchSpectrum();
    juce::PopupMenu buildPresetsMenu() const;
    void showPresetsMenu();
    /** Ids 1..8 flatten, then apply their preset; anything else does nothing. */
    void applyPreset (int id);
    void flattenSettings();

    std::array<FinalizerSnapshot, 4> slots;
    int currentSlot = 0;
    std::vector<FinalizerUndoState> undoHistory;
    int undoIndex = -1;
    std::array<float, 96> capturedSpectrum {};
    std::array<float, 96> analysisSpectrum {};
    bool hasCapture = false;

    //==============================================================================
    // Views (message thread; painting reads the meter atomics and the analysis values)
    struct TextAndColour
    {
        juce::String text;
        juce::Colour colour;
    };

    /** "m:ss.hh" */
    static juce::String formatPlayerTime (float seconds);
    /** "mm:ss.hh" */
    static juce::String formatClock (double seconds);
    static juce::String formatRateAndChannels (int sampleRate, int channels);
    /** The progress badge: the position as a percentage of the length with one decimal. */
    static juce::String progressText (double position, std::int64_t length);
    static juce::Colour levelColour (float db);
    static juce::Colour healthColour (float score);
    /** The WAV view's info box name: the first 20 characters, or "No file". */
    static juce::String infoBoxName (const juce::String& fileName);
    /** The analysis box's three values. */
    TextAndColour mixSummary() const;
    juce::String techSummary() const;
    juce::String fxSummary() const;

    void paintPlayerView (juce::Graphics& g, juce::Rectangle<float> r);
    void paintWavView (juce::Graphics& g, juce::Rectangle<float> area);
    void paintMeterView (juce::Graphics& g, juce::Rectangle<float> area);
    /** The METER view's warning, empty while the true peak is at or below -1 dBTP. */
    juce::String truePeakWarning() const;

    // The METER view's holds and waterfall, moved on by each of its paints.
    float peakHoldLeftDb = 0.0f, peakHoldRightDb = 0.0f;
    int peakHoldLeftCount = 0, peakHoldRightCount = 0;
    static constexpr int waterfallRows = 120, waterfallBins = 128;
    int waterfallRow = 0;
    std::vector<std::vector<float>> waterfallHistory;
    const float displayCorrelation = 1.0f;
    /** Moves the holds and writes the next waterfall row from the current output peaks. */
    void advanceMeterHistory (float peakDbLeft, float peakDbRight);

private:
    /** The player's file, its first `maxPlayerFrames` frames, through the main window's loader. */
    audiofile::LoadResult decodeForPlayer (const juce::File& file) const;
    static std::vector<float> buildOverview (const DecodedAudio& audio, std::int64_t frames);
    void playerFileLoaded (audiofile::Loader::Outcome outcome);
    /** The file box's text: the loaded file, or the one being loaded. */
    juce::String fileBoxText() const;

    void buildControls();
    void addHelp (juce::Component& control, const juce::String& name, const juce::String& range,
                  const juce::String& description);
    void addPlayerHelpTexts();
    void addHelpTexts();
    void paintFrame (juce::Graphics& g);
    void applySlot (const FinalizerSnapshot& slot);
    void restoreUndoState (const FinalizerUndoState& state);

    void paintBadge (juce::Graphics& g, float pulse, float x, float y, float w, float h, juce::Colour colour);
    void paintPlayerOverlay (juce::Graphics& g, juce::Rectangle<float> r, juce::Rectangle<float> ir, float cy);
    void paintPlayerBadges (juce::Graphics& g, juce::Rectangle<float> r, juce::Rectangle<float> ir, float pulse);
    void paintSideMeters (juce::Graphics& g, juce::Rectangle<float> ir, float pulse);
    void paintFrameRate (juce::Graphics& g, juce::Rectangle<float> r, juce::Rectangle<float> ir, float pulse);
    void paintAnalysisBox (juce::Graphics& g, juce::Rectangle<float> ir, float cy);
    void paintTransportStrip (juce::Graphics& g, juce::Rectangle<float> r);
    void paintTransportKey (juce::Graphics& g, float x, float y, bool tinted, juce::Colour tint);
    void paintWaveOverview (juce::Graphics& g, juce::Rectangle<float> r);
    void paintSpectrumSection (juce::Graphics& g, juce::Rectangle<float> r);
    void paintMeterBar (juce::Graphics& g, float x, float y, float w, float h, float level, float holdDb,
                        const juce::String& label, float db);
    void paintWaterfall (juce::Graphics& g, float x, float top, float w, float h);
    void paintMeterReadouts (juce::Graphics& g, float x, float top, float w, float h);

    // The player view's pulse and frame-rate meter.
    float pulsePhase = 0.0f;
    std::int64_t lastPaintTicks = 0;
    double paintMsAccumulated = 0.0;
    int paintsCounted = 0;
    double measuredFrameRate = 0.0;
    void tickPlayer();
    void ageIssueMarkers();
    void feedHud();
    void readLoudness();
    void learnBaseline (float levelDb, float peakDb);
    void fileThresholdIssues (float position, float levelDb, float peakDb);
    void updateHealthScore();
    void runClassifierStep (const float* left, const float* right, int frames, float position);

    std::uint32_t renderCallsSeen = 0;
    static constexpr int renderOwnershipTicks = 250;
    int ticksSinceRender = renderOwnershipTicks;

    // The 1000 Hz tick's steps, `count` times, then what is shown once.
    void runTicks (int count);
    bool hasNothingToShow() const;
    void chooseTickRate();
    void runBatch();

    /** Runs the ticks in batches while the panel is off screen and nothing plays. */
    struct BatchTimer : controls::StepTimer
    {
        std::function<void()> onTick;
        void timerCallback() override { if (onTick) onTick(); }
    };
    static constexpr int idleBatchMs = 33;
    static constexpr int maxTicksPerBatch = 100;
    double lastBatchMs = 0.0;
    BatchTimer batchTimer;

    TavroAI::AIEngine aiEngine;
    TavroAI::ClassificationResult classificationResult;
    TavroAI::BeatResult beatResult;
    TavroAI::IssueResult issueResult;
    TavroAI::MasteringResult masteringResult;

    // Late: gone before anything a late result would touch.
    audiofile::Loader playerLoader { [this] (audiofile::Loader::Outcome outcome) { playerFileLoaded (std::move (outcome)); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavroFinalizer)
};
