#pragma once

#include "controls/StepTimer.h"
#include "app/QuitGuard.h"
#include "controls/FittedLabel.h"
#include "controls/HeadsUpDisplay.h"
#include "controls/InscriptionLookAndFeel.h"
#include "controls/SilverKnobLookAndFeel.h"
#include "controls/WaveformView.h"
#include "effects/atomizer/Atomizer.h"
#include "effects/delayverb/DelayVerb.h"
#include "effects/distortion/DistortionSuite.h"
#include "effects/timepro/HeightAndWeight.h"
#include "effects/stereoutility/StereoUtilityMax.h"
#include "effects/dictionary/DictionaryReader.h"
#include "effects/finalizer/FinalizerPanel.h"
#include "effects/finalizer/TavroFinalizer.h"
#include "effects/finalizer/TavroFinalizerHUD.h"
#include "effects/imager/MultiEffectImagerPro.h"
#include "effects/smarteq/SmartEQ.h"
#include "dsp/EventHandoff.h"
#include "engines/KorruptEngine.h"
#include "engines/MashEngine.h"
#include "knobs/KorruptKnob.h"
#include "knobs/KorruptXYGrid.h"
#include "knobs/MashKnob.h"
#include "knobs/MasterControlKnob.h"
#include "knobs/MathControlKnob.h"
#include "knobs/MetaControlKnob.h"
#include "knobs/OblivionKnob.h"
#include "knobs/PanKnob.h"
#include "knobs/PandoraKnob.h"
#include "knobs/PitchKnob.h"
#include "knobs/SpatialMaxKnob.h"
#include "knobs/StutterKnob.h"
#include "knobs/TextureProKnob.h"
#include "knobs/ToneMaxEngines.h"
#include "knobs/VolumeKnob.h"
#include "main/MacroKnobIndex.h"
#include "main/ParameterRandomiser.h"
#include "main/SpectralProcessor.h"
#include "main/audio/AudioEngine.h"
#include "main/device/DeviceChoice.h"
#include "main/device/DeviceOwner.h"
#include "main/device/RoadDeviceCallback.h"
#include "main/device/RoadDeviceManager.h"
#include "main/audio/RoadProbeLog.h"
#include "main/automation/KnobAutomation.h"
#include "main/chain/RoutingState.h"
#include "main/midi/MidiClockTempo.h"
#include "main/midi/MidiMappings.h"
#include "main/keys/ShortcutTable.h"
#include "main/portions/LoopPortions.h"
#include "main/tempo/BpmDetectionWorker.h"
#include "main/ui/MainTimerSteps.h"
#include "platform/AlertWords.h"
#include "platform/AudioFileLoader.h"
#include "platform/FileDialog.h"
#include "platform/FilePresence.h"
#include "platform/KeyState.h"
#include "platform/SaveQueue.h"
#include "platform/SaveQuestions.h"
#include "recording/RecordingWindow.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

class MainComponentTestAccess;
class MainComponentChainAccess;
class MainComponentRoadAccess;
class MainComponentMacroAccess;
class MainComponentEnginesAccess;
class MainComponentPresetAccess;
class MainComponentControlsAccess;
class MainComponentTempoAccess;
class MainComponentAutomationAccess;
class MainComponentMidiAccess;
class MainComponentKeysAccess;

/** The main window's content and the application's audio source. It owns every panel,
    display, knob, engine, buffer and sub-window by value, builds them in one fixed order,
    opens the audio device last and takes everything down again in reverse after the timer
    and the audio have stopped.

    The class is split by concern over several source files: construction and teardown,
    layout and painting, the audio callbacks, and the control handlers. */
/** Holds the device manager so that it exists before the audio component that is given it. */
struct MainComponentDevices
{
    // Made here, owned by the device thread's owner below once that exists.
    std::unique_ptr<RoadDeviceManager> madeDeviceManager = std::make_unique<RoadDeviceManager>();
    RoadDeviceManager& roadDeviceManager = *madeDeviceManager;
};

class MainComponent : private MainComponentDevices,
                      public juce::AudioAppComponent,
                      private juce::Button::Listener,
                      private juce::KeyListener,
                      private juce::MidiInputCallback,
                      public juce::FileDragAndDropTarget,
                      public QuitGuard,
                      private controls::StepTimer
{
public:
    MainComponent();
    ~MainComponent() override;

    /** A take recorded and never saved to a file, or knob automation recorded and never saved,
        is asked about first ("Save..." / "Discard and Quit" / "Cancel"). */
    void askBeforeQuit (std::function<void()> quit) override;
    recovery::Work unsavedWork() override;
    juce::Array<juce::File> savesInFlight() override;

    //==============================================================================
    // Component
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Audio source
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill) override;

    /** Takes the road off the device and closes the device. It stands in for the framework's
        version, which knows only the framework's player (tests call it to drive blocks
        themselves). */
    void shutdownAudio();

    // File drag and drop
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    /** The one main component of the process; null while none exists. */
    static MainComponent* mainComponentInstance;

    /** The loaded audio's length in seconds; 0 while no component exists or nothing is loaded. */
    static double getAudioLengthSeconds();

    /** Whether the prepare step has run to its end (and no file load holds the chain back). */
    bool isAudioReady() const noexcept { return audioReady.load(); }

    /** A file choice that has not been applied or refused yet (files load on a thread of their
        own and loadAudioFile returns at once). */
    bool isAudioLoading() const noexcept { return audioLoader.isLoading(); }

    /** How a load handed to loadAudioFile ended: applied, refused (nothing playable, or not a
        file), or replaced by a newer choice before it arrived (nothing failed). */
    enum class LoadEnd { loaded, refused, superseded };
    using LoadDone = std::function<void (LoadEnd)>;

    /** FREEZE: stops the randomiser's groups from being regenerated. */
    void toggleFreeze();

    /** Panel buttons in row order; the caption of each is its state at construction. */
    std::array<juce::TextButton*, 9> getPanelButtons() noexcept;

    // The chain's hidden panel-state integers: -1 hidden, 0 or more shown.
    static constexpr int panelHidden = -1;

    /** How long the pointer rests on a control before its tooltip shows. */
    static constexpr int tooltipDelayMs = 700;

    /** The smallest window every control fits on whole and uncovered: the header's buttons and
        both rows of macro knobs side by side, and the widest panel beside the column of
        heads-up displays. Fits a 1280 x 720 screen with its title bar and task bar. */
    static constexpr int minimumWidth = 1160;
    static constexpr int minimumHeight = 600;

private:
    friend class MainComponentTestAccess;
    friend class MainComponentChainAccess;
    friend class MainComponentRoadAccess;
    friend class MainComponentMacroAccess;
    friend class MainComponentEnginesAccess;
    friend class MainComponentPresetAccess;
    friend class MainComponentControlsAccess;
    friend class MainComponentTempoAccess;
    friend class MainComponentAutomationAccess;
    friend class MainComponentMidiAccess;
    friend class MainComponentKeysAccess;

    using LoopSequenceEntry = portions::SequenceEntry;

    /** Right-clicks on KEYS open the keyboard-sampler menu. One per component: a listener that
        outlived its component would reach a deleted owner. */
    struct KeysButtonMouseListener : public juce::MouseListener
    {
        explicit KeysButtonMouseListener (MainComponent& o) : owner (o) {}
        void mouseDown (const juce::MouseEvent& e) override;
        MainComponent& owner;
    };

    //==============================================================================
    // Framework callbacks handled in the handler source file.
    void buttonClicked (juce::Button* button) override;
    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void timerCallback() override;

    //==============================================================================
    // Construction steps that stand on their own.
    void initKeyNoteMap();
    void wireShortcutActions();
    void refreshMidiDevices();
    void setUpPanels();
    void setUpPanelButton (juce::TextButton& button, juce::Component* hud, const juce::String& text,
                           std::function<void()> onClick);
    void setUpTempoControls();

    // Handlers that the control Parts fill in; each is wired by the constructor.
    void showRoutingMenu();
    void keysButtonClicked();
    void showKeysMenu();
    void syncButtonClicked();
    void recButtonClicked();
    void autoButtonClicked();
    void revButtonClicked();
    void playRevButtonClicked();
    void meterButtonClicked();
    void tapButtonClicked();
    void tempoEntered();
    void tempoFocusLost();
    /** The tempo editor's text as a tempo: applied when it is a number within 0.25..400;
        otherwise the editor shows the accepted range for a moment, then the tempo in use. */
    void applyTypedTempo();
    /** The refusal's text: the accepted range, "0.25-400". */
    static juce::String tempoRangeText();
    /** The tempo in use in the editor: "---" while none is known, tenths under a MIDI clock. */
    void showTempoInUse();
    /** Timer: counts a refusal's notice down and then puts the tempo in use back. */
    void serviceTempoNotice();

    // Keyboard sampler (sampler source file). Notes from the computer keyboard come from the
    // message thread, MIDI notes from the MIDI thread; each has its own queue.
    void samplerNoteOn (int note, float velocity, KeyboardSampler::Producer producer = KeyboardSampler::Producer::message);
    void samplerNoteOff (int note, KeyboardSampler::Producer producer = KeyboardSampler::Producer::message);
    void loadSamplerBuffer();
    void handleKeysMenuResult (int id);
    static juce::PopupMenu buildKeysMenu (bool preserveLength);

    void toneMaxChanged (float value);
    void spatialMaxChanged (float value);
    void spatialMaxOverdriveChanged (bool overdrive);
    void masterProLevelChanged (int level);
    void textureProChanged (float value);
    void metaControlChanged (float value);
    void mathControlChanged (float value);
    void writeToneMaxCouplings (float e, float mash, float korrupt, float pandora);
    void handleTextureProMenuResult (int id);
    void handleMasterControlMenuResult (int id);

    // Results of the engine knobs' menus (engine menus source file). No control opens these
    // menus; each takes an item id on the message thread.
    void handleKorruptMenuResult (int id);
    void handleMashMenuResult (int id);
    void handlePandoraMenuResult (int id);
    void handleStutterMenuResult (int id);
    void showKorruptXYWindow();

    void showOblivionMenu();
    void handleOblivionMenuResult (int id);
    void showSpatialMaxMenu();
    void showMasterControlMenu();
    void showTextureProMenu();
    void showMetaControlMenu();
    void showMathControlMenu();
    void handleMathControlMenuResult (int id);

    /** A macro-knob value that MIDI or automation posted (index 0..5, value 0..1): the knobs
        take it without firing, except MathControl, whose callback follows on a later message. */
    void applyPostedMacroValue (int knobIndex, float value);

    void volumeChanged (float value);
    void pitchChanged (float octaves);
    void pitchModeChanged (bool preserveLength);
    void pitchReleased();
    void panChanged (float pan);
    /** Code that moves the pan or pitch knob (keys, the glide, a preset, a load) moves the output
        balance or the playback rate with it, through the same handler a drag reaches. */
    void movePan (float pan);
    void movePitch (float octaves);
    void widthChanged (float width);

    void waveformSeek (double seconds);
    void waveformLoopRange (double start, double end);
    /** Loop In or Loop Out dragged: LOOP wraps between them. */
    void waveformMarkersMoved();
    void recordingWindowClosed();
    void recordingBounced (const juce::File& file, RecordingWindow::BounceDone done);
    /** "Bounce to WaveDisplay" was chosen: the bounce counts as a choice from this moment. */
    void bounceChosen();
    void finalizerHudToggled (bool shouldShow);

    void togglePanel (int effectId);
    void showDistortionModeMenu();
    void handleDistortionMenuResult (int id);

    //==============================================================================
    // The computer keyboard (keys source file).
    /** The note keys of the keyboard sampler and its octave keys; false for any other key. */
    bool playNoteKey (const juce::KeyPress& key);
    /** Releases the held notes whose keys count as released; true if any did. */
    bool releaseLiftedNotes();
    void startPitchGlide (float targetOctaves);
    void stepVolume (float delta);

    //==============================================================================
    // Effect chain and routing (chain source file).
    bool isEffectActive (int id) const noexcept;
    void runEffectChain (juce::AudioBuffer<float>& buffer, int start, int n) noexcept;
    void publishRouting();
    void handleRoutingMenuResult (int id);
    void showSerialOrderEditor();
    void handleSerialOrderResult (int id);
    void showGroupEditor();
    void handleGroupEditorResult (int id);

    //==============================================================================
    // Main timer steps that other behaviours fill in (handler source file).
    void applyMacroTargets();
    void applyCrushTimingAndStereoTargets();
    void applySpaceTargets();
    void applyTimeProTargets();
    void stepLoopPortions (double displaySeconds);
    void updateSamplerMarkers();
    void applyPanRamp (double playSeconds);

    /** Starts loading the file; `onDone` (message thread) learns how that load ended, once. */
    void loadAudioFile (const juce::File& file, LoadDone onDone = {});

    //==============================================================================
    // Transport (transport source file).
    /** The loader's result, on the message thread: the swap, and everything a load changes. */
    void audioFileLoaded (audiofile::Loader::Outcome outcome);
    void applyLoadedAudio (const juce::File& file, audiofile::LoadResult decoded);
    /** Shows why the newest choice was not loaded; nothing that plays changes. */
    void refuseAudioFile (const juce::String& text);
    /** The user's next action (a press in the window, a key): the label names the loaded file again. */
    void endRefusalNotice();
    /** Tells the waiting caller of the load in progress (if any) how it ended. */
    void endPendingLoad (LoadEnd end);
    /** The label's file name, or "No file loaded". */
    void showLoadedFileName();
    /** Lets every holder of the old file's memory copy go, as the new one takes its place. */
    void releaseDecodedCopies();
    bool loadReversedBuffer();
    void playButtonClicked();
    void stopButtonClicked();
    /** After anything that may have started or halted the transport: a start that does not
        resume a pause starts the finalizer's loudness measurement over. */
    void transportStarted (bool wasPlaying);
    void transportHalted (bool wasPlaying, bool paused);
    bool isPlaying() const;
    double getPlaybackPosition() const;
    void finishMemoryPlayback();
    void finishPlayRev();
    void showPlayRevMenu();
    void handlePlayRevMenuResult (int id);
    static juce::String playRevMenuItemText (int itemId, int order);
    void applyPitch (float octaves, bool preserveLength);
    void setBpm (float newBpm);

    /** For the main timer: runs the end-of-pass actions the audio thread left behind and
        refreshes what the audio thread knows about the loaded file and the loop selection. */
    void pollTransportNotices();

    //==============================================================================
    // MIDI input, the device menu, MIDI learn and the mapping file (MIDI source file). The
    // input callback runs on the MIDI thread; everything it hands on goes through posted
    // messages, and the maps, the file and the learn state's changes stay on the message thread.
    void loadMidiMappings();
    void saveMidiMappings();
    void assignMidiMapping (int controller, int knob);
    void showMidiLearnMenu();
    static juce::PopupMenu buildMidiLearnMenu (const std::map<int, int>& knobToCc, bool learning);
    void handleMidiLearnMenuResult (int id);
    void startMidiLearn (int knob);
    void cancelMidiLearn();
    void handleControlChange (int controller, int value);
    void takeLearnedController (int controller);
    void reportMidiAssignment (int controller);
    void postMacroKnobFromMidi (int knob, float value);
    void handleMidiClock();
    void midiStartReceived();
    void midiContinueReceived();
    void midiStopReceived();
    void midiTempoReceived (double tempo);
    void showMidiDeviceMenu();
    static juce::PopupMenu buildMidiDeviceMenu (const juce::Array<juce::MidiDeviceInfo>& devices, int chosenIndex);
    void handleMidiDeviceMenuResult (int id);
    void selectMidiDevice (int index);

    //==============================================================================
    // Main buttons and the ZARIDEZ menu (buttons source file).
    void showLoadChooser();
    /** Where LOAD WAV's dialog opens: the user's Music folder, else the home folder. */
    static juce::File loadChooserStart();
    void loadChosenFile (const juce::File& file);
    void captureButtonClicked();
    void showBpmDetectionMenu();
    void showPresetMenu();
    void handlePresetMenuResult (int id);
    void setKnobAnimationEnabled (bool shouldAnimate);
    void setKnobAnimationFps (int fps);
    template <typename Fn> void forEachMacroKnob (Fn&& fn);
    void revert();
    void addLoopSequenceEntry (int portion, const juce::String& repeatsText);

    /** Empties the loop sequence (keeping its storage) and stops it: index, repeat count and
        playing flag back to 0. Nothing calls it. */
    void eraseLoopSequence();

    /** Appends (portion, repeats) to the loop sequence as given, unclamped; the index, repeat
        count and playing flag stay. Nothing calls it. */
    void appendLoopSequenceEntry (int portionNumber, int repeatCount);
    static int parseRepeatCount (const juce::String& text);

    //==============================================================================
    // Tempo detection and loop portions (tempo source file).
    void handleBpmDetectionMenuResult (int id);
    void applyDetectionResult (const tempo::BpmDetectionWorker::Result& result);
    void applyDetectedBpm (float tempo);
    /** One tempo everywhere: the system's, the beat clock's target, every effect's, the tempo
        box's (whole beats) and the beat grid's while one is drawn. */
    void applyTempo (float tempoBpm);
    /** No tempo known, as at a start: "---" in the box, no grid, the clock at its resting tempo
        with a new count of taps, and the effects with it. */
    void clearTempo();
    void handlePortionMenuResult (int id);
    void handlePortionSequenceResult (int id);
    void showPortionRepeatDialog (int portionNumber);
    void setPortionBias (int id);
    int pickNextPortion();
    void jumpToPortion (const LoopPortion& portion);

    //==============================================================================
    // Preset files (presets source file). The button flashes only when a file was really
    // written or a preset applied; a dialog's failure says so in a warning box.
    juce::var createPresetJson() const;
    bool applyPreset (const juce::var& preset);
    void showSavePresetDialog();
    void showLoadPresetDialog();
    /** Writes the preset behind the window; a file that is there is replaced only once the user
        said so, in the dialog or in the window's own question. */
    void savePresetToFile (const juce::File& chosen, bool dialogAskedToReplace = false);
    void loadPresetFromFile (const juce::File& chosen);
    /** The fixed quick preset file is the quick slot: it is replaced without a question. */
    void saveQuickPreset();
    void loadQuickPreset();
    void showPresetWarning (const juce::String& title, const juce::String& message);
    /** The preset button's flash after a save that worked; a warning naming the file after one that did not. */
    void presetSaveEnded (const juce::File& target, const platform::SaveOutcome& outcome);

    //==============================================================================
    // Knob automation (automation source file): REC's menu, AUTO, the file dialogs and the
    // main timer's step that collects recorded moves and applies replayed values.
    void startAutomationRecording();
    void stopAutomationRecording();
    void toggleAutomationPlayback();
    void clearAutomation();
    void setUpAutomation();
    std::array<float, KnobAutomation::numKnobs> currentMacroKnobValues() const;
    void showAutomationMenu();
    static juce::PopupMenu buildAutomationMenu (bool recording, bool playing, std::size_t eventCount);
    void handleAutomationMenuResult (int id);
    void showSaveAutomationDialog();
    void showLoadAutomationDialog();
    void saveAutomationToFile (const juce::File& chosen, bool dialogAskedToReplace = false);
    void loadAutomationFromFile (const juce::File& chosen);
    void serviceAutomation();
    /** Recorded events that were never written to, or read from, a file. */
    bool automationIsUnsaved();
    /** Runs `replace` (a load or a clear) at once, or after asking while moves never saved would go. */
    void askBeforeReplacingAutomation (bool loading, std::function<void()> replace);

    //==============================================================================
    // Layout helpers (layout source file).
    void layoutHeader (juce::Rectangle<int>& area);
    void layoutSecondRow (juce::Rectangle<int>& area);
    void layoutMacroKnobs (juce::Rectangle<int> header);
    void layoutPanelButtons();
    juce::Rectangle<int> clearOfMacroKnobs (juce::Rectangle<int> band) const;
    void layoutPanels (juce::Rectangle<int> area);
    void scrollPanelIntoView (juce::Component& panel);

    //==============================================================================
    // Members in construction order.
    juce::AudioFormatManager formatManager;

    // The audio road: the transport, meters, output stages and effect chain. The window reads
    // what it shows from the engine and writes its controls' values into the engine's atomics;
    // the names below are the engine's own members, kept so that every handler reads as before.
    AudioEngine audioEngine;

    // The device's callback goes straight to this component's getNextAudioBlock, with no lock
    // on the way: the device manager's devices call it directly (MainComponentAudio.cpp). The
    // probe's log exists only in the measuring mode.
    RoadDeviceCallback deviceCallback { *this };
    std::unique_ptr<RoadProbeLog> probeLog;
    void openAudio();

    // Which device opens (the user's last choice, else a JACK server, else ALSA's default),
    // and the line that tells the user when there is no output or another device stands in.
    // All of it runs on the device's own thread; the window reads what it last told.
    DeviceOwner deviceOwner { std::move (madeDeviceManager), DeviceChoice::defaultStateFile() };
    DeviceView deviceView;

    // The settings window's own failure box says what the line says, in the same words.
    platform::ScopedAlertRewording deviceAlertWording { [this] (juce::String& title, juce::String& message)
                                                        { return rewordDeviceFailure (title, message); } };
    bool rewordDeviceFailure (juce::String& title, juce::String& message) const;

    /** The line says what to do about the device; a click on it does it (opens the settings). */
    struct NoticeLine final : juce::Label
    {
        std::function<void()> onClick;

        void mouseUp (const juce::MouseEvent& e) override
        {
            Label::mouseUp (e);
            if (onClick != nullptr && e.mouseWasClicked() && getLocalBounds().contains (e.getPosition()))
                onClick();
        }
    };

    NoticeLine audioNotice;
    static constexpr int noticeHeight = 26;
    void serviceAudioDevice();
    static constexpr int shutdownWaitMs = 300;
    void showAudioNotice();
    void placeAudioNotice();
    void childBoundsChanged (juce::Component* child) override;

    // The loaded file (one decoded copy, read forwards and backwards), the positions and the
    // playback modes (REV, PLAYREV and its order, varispeed, LOOP) live in the transport, which
    // hands them to the audio thread whole.
    TransportEngine& transport = audioEngine.transport;
    /** The transport was halted by a pause (PAUSE, MIDI Stop) rather than stopped. */
    bool transportPaused = false;

    // Once a load has settled (decoded, both views built), the pages of the blocks it freed go
    // back to the system, on a thread of their own; so do those the start freed. 0 nothing to
    // return, < 0 waiting for the window to settle, else when (ms) to return them.
    double memoryReturnAtMs = -1.0;
    std::unique_ptr<platform::JobThread> memoryReturn;
    void serviceMemoryReturn();

    juce::TextButton revButton { "REV" };
    juce::TextButton playRevButton { "PLAYREV" };

    double& currentSampleRate = audioEngine.currentSampleRate;
    int& currentBlockSize = audioEngine.currentBlockSize;
    float& chainTempo = audioEngine.chainTempo;

    KorruptEngine korruptEngine;
    KorruptKnob korruptKnob;
    PandoraKnob pandoraKnob;
    EventHandoff eventHandoff;
    std::unique_ptr<KorruptXYGrid> korruptXYGrid;
    std::unique_ptr<juce::DocumentWindow> korruptXYWindow;
    MashEngine mashEngine;
    MashKnob mashKnob;

    OblivionKnob toneMaxKnob;
    float toneMaxCouplingAmount = 0.0f;
    SpatialMaxKnob spatialMaxKnob;
    float lastSpatialMaxValue = 0.0f;

    StutterKnob stutterKnob;
    StutterStage& stutter = audioEngine.stutter;

    MasterControlKnob masterProKnob;
    int masterProLevel = 0;
    TextureProKnob textureProKnob;
    MetaControlKnob metaControlKnob;
    MathControlKnob mathControlKnob;

    std::atomic<float>& circuitBendAmount = audioEngine.circuitBendAmount;

    // ToneMax, SpatialMax, TexturePro, MasterPro, MetaControl
    std::array<float, 5> knobMuteMemory { 50.0f, 50.0f, 50.0f, 50.0f, 50.0f };

    bool pitchGlideActive = false;
    float pitchGlideTarget = 0.0f;   // octaves
    float pitchGlideRate = 0.0f;     // octaves per second

    juce::TextButton freezeButton { "FREEZE" };
    std::atomic<bool> frozen { false };
    float freezePulsePhase = 0.0f;
    int knobAnimationFps = 30;
    bool knobAnimationEnabled = true;
    bool pitchReactiveMacro = false;
    float stereoBalancePhase = 0.0f;   // advanced by every stereo-group application

    ParameterRandomiser randomiser;

    juce::TextButton meterButton { "METER" };
    LevelMeter& levelMeter = audioEngine.levelMeter;   // METER's on flag, peaks and RMS

    std::unique_ptr<platform::FileDialog> fileChooser;
    juce::TextButton loadButton { "LOAD WAV" };
    juce::TextButton playButton { "PLAY" };
    juce::TextButton stopButton { "STOP" };
    juce::ToggleButton loopButton { "LOOP" };

    VolumeKnob volumeKnob;
    std::atomic<float>& volumeGain = audioEngine.volumeGain;

    PitchKnob pitchKnob;
    std::atomic<float> pitchRatio { 1.0f };
    SpectralProcessor& pitchSpectralProcessor = audioEngine.pitchSpectralProcessor;

    PanKnob panKnob;
    std::atomic<float>& outputGainLeft = audioEngine.outputGainLeft;
    std::atomic<float>& outputGainRight = audioEngine.outputGainRight;
    std::atomic<float>& stereoWidth = audioEngine.stereoWidth;

    juce::TextButton captureButton { "CAPTURE" };
    juce::TextButton orderButton { "ORDER" };

    // Edited by the routing menus on the message thread; the chain runs the copy last published.
    RoutingState routing;

    // The keyboard sampler: its voices, copy, note queues and settings live in the audio road.
    KeyboardSampler& sampler = audioEngine.sampler;
    std::atomic<int>& samplerLength = audioEngine.samplerLength;
    std::atomic<bool>& keysOn = audioEngine.keysOn;
    std::atomic<bool>& keysPreserveLength = audioEngine.keysPreserveLength;
    SpectralProcessor& samplerSpectralProcessor = audioEngine.samplerSpectralProcessor;
    // Held note keys, by typed character: the key code of the press, which is what the release
    // check asks the keyboard about, and the note it started, which its release stops whatever
    // the octave is by then.
    struct HeldNote
    {
        int keyCode = 0;
        int note = 0;
    };

    std::map<int, HeldNote> heldNotes;
    platform::KeyReleases noteKeyReleases { [this] { if (keysOn.load()) releaseLiftedNotes(); } };
    // While a note key is held its release is also asked after without a key event: a menu or
    // dialog that took the keyboard focus gets the key's events, not this window.
    platform::HeldKeyPoll noteKeyPoll { [this] { if (keysOn.load()) releaseLiftedNotes(); else noteKeyPoll.watch (false); } };
    std::map<int, int> keyNoteMap;
    int samplerOctave = 4;
    juce::TextButton keysButton { "KEYS" };
    KeysButtonMouseListener keysButtonMouseListener { *this };
    juce::Label noteLabel { {}, "C4" };
    shortcuts::Dispatcher shortcutActions;

    std::unique_ptr<juce::MidiInput> midiInput;
    juce::TextButton midiButton { "MIDI" };
    juce::String midiDeviceName { "None" };
    juce::Array<juce::MidiDeviceInfo> midiDevices;
    int midiDeviceIndex = -1;
    std::atomic<bool> midiClockSync { false };
    juce::TextButton syncButton { "SYNC" };

    double midiClockTempo = 120.0;
    int midiClockTickCount = 0;
    MidiClockTempo midiClock;   // MIDI thread, but for SYNC's clearing of the period
    double& midiClockLastMs = midiClock.lastMs;
    std::atomic<double>& midiClockPeriodMs = midiClock.periodMs;
    /** The clock the MIDI clock step reads, in milliseconds; empty: the high-resolution counter. */
    std::function<double()> midiClockMs;
    bool midiClockRunning = false;
    std::atomic<bool> midiActivity { false };
    juce::Label midiActivityLabel;
    MainTimerSteps::MidiLamp midiActivityLamp;

    // The maps are the message thread's; the MIDI thread reads the table published from them.
    midimapping::Maps midiMaps;
    int midiMapChanges = 0;             // each change saved; a file read from before it is stale
    midimapping::ControllerTable midiControllerTable;
    std::atomic<bool> midiLearnActive { false };
    std::atomic<int> midiLearnTarget { -1 };
    /** Where the "MIDI Learn" report goes instead of a message box while set (tests read it). */
    std::function<void (const juce::String& title, const juce::String& message)> midiLearnAlertSink;
    /** What the MIDI thread's posts capture; made here, on the message thread. */
    juce::Component::SafePointer<MainComponent> midiSafeThis { this };
    juce::TextButton learnButton { "LEARN" };

    // Knob automation lives in the audio road: the list, the two switches and the queues that
    // carry moves and replayed values between the audio thread and the main timer.
    KnobAutomation& automation = audioEngine.automation;
    const std::vector<AutomationEvent>& automationEvents = automation.getEvents();
    std::atomic<bool>& automationRecording = automation.recording;
    std::atomic<bool>& automationPlaying = automation.playing;
    std::vector<AutomationEvent> savedAutomation;   // the list as last saved or loaded
    juce::TextButton recButton { "REC" }, autoButton { "AUTO" };
    bool quitQuestionOpen = false;

    RecordingWindow recordingWindow;

    juce::TextButton bpmDetectButton { "BPM Detection" };
    juce::TextButton tapButton { "TAP" };
    juce::TextEditor bpmEditor;
    /** The clock TAP reads, in milliseconds; empty: the high-resolution counter. */
    std::function<double()> tapClockMs;
    juce::Label bpmLabel { {}, "BPM" };
    BeatClock& beatClock = audioEngine.beatClock;

    juce::TextButton presetButton { "ZARIDEZ" };
    MainTimerSteps::PresetFlash presetFlash;
    static constexpr int tempoNoticeLength = 45;   // main-timer ticks a refusal shows (1.5 s at 33 ms)
    int tempoNoticeTicks = 0;
    /** Where preset warnings go instead of a warning box while set (tests read them here). */
    std::function<void (const juce::String& title, const juce::String& message)> presetWarningSink;
    /** Asks before a save replaces a file; tests answer here instead of a box. */
    platform::Asker askQuestion = platform::askAsync;
    juce::TextButton revertButton { "REVERT" };

    std::vector<LoopSequenceEntry> loopSequence;
    int loopSequenceIndex = 0;
    int loopSequenceRepeat = 0;
    bool portionsActive = false;
    int portionBias = 0;
    bool portionsRandomOrder = false;

    std::atomic<float>& bpm = audioEngine.bpm;   // 0: no tempo known

    /** The loaded file's name, or why a file was refused: long words wrap and shrink to fit. */
    FittedLabel fileLabel { {}, "No file loaded" };
    WaveformView waveformView;

    juce::File loadedFile;
    std::atomic<bool>& loadedFileExists = audioEngine.loadedFileExists;   // refreshed by the timer for the audio thread
    double loadedFileSeconds = 0.0;
    double& deviceSampleRate = audioEngine.deviceSampleRate;
    double loadedFileSampleRate = 44100.0;

    std::atomic<bool>& audioReady = audioEngine.audioReady;

    // What the audio thread may not ask for itself: whether the recording panel is shown.
    std::atomic<bool>& recordingWindowShown = audioEngine.recordingWindowShown;

    juce::String drumStyleName { "Unknown" };
    float drumStyleConfidence = 0.0f;

    double loopStart = 0.0, loopEnd = 0.0;
    std::atomic<bool> loopRangeActive { false };

    InscriptionLookAndFeel inscriptionLookAndFeel;
    SilverKnobLookAndFeel silverKnobLookAndFeel;
    InscriptionScrollbarLookAndFeel scrollbarLookAndFeel;

    juce::Viewport effectsViewport;
    juce::Component effectsContent;

    PurpleHeadsUpDisplay distortionHud;
    DistortionSuite distortionSuite { &distortionHud };
    int distortionPanelState = panelHidden;
    juce::TextButton distortionSuiteButton { "DISTORTION SUITE" };

    HeadsUpDisplay stereoUtilityHud;
    StereoUtilityMax stereoUtilityMax { &stereoUtilityHud };
    int stereoUtilityPanelState = panelHidden;
    juce::TextButton stereoUtilityButton { "STEREO UTILITY" };

    GreenHeadsUpDisplay delayVerbHud;
    DelayVerb delayVerb { &delayVerbHud };
    int delayVerbPanelState = panelHidden;
    juce::TextButton delayVerbButton { "DELAYVERB" };

    OrangeHeadsUpDisplay atomizerHud;
    Atomizer atomizer { &atomizerHud };
    int atomizerPanelState = panelHidden;
    juce::TextButton atomizerButton { "ATOMIZER" };

    CyanHeadsUpDisplay imagerHud;
    MultiEffectImagerPro imager { &imagerHud };
    int imagerPanelState = panelHidden;
    juce::TextButton imagerButton { "MULTI EFFECT IMAGER" };

    MagentaHeadsUpDisplay timeProHud;
    HeightAndWeight timePro { &timeProHud };
    int timeProPanelState = panelHidden;
    juce::TextButton timeProButton { "TIMEPRO" };

    GoldHeadsUpDisplay dictionaryHud;
    DictionaryReader dictionaryReader { &dictionaryHud };
    int dictionaryPanelState = panelHidden;
    juce::TextButton dictionaryButton { "DICTIONARY READER" };

    SmartEQ smartEq;
    int smartEqPanelState = panelHidden;
    juce::TextButton smartEqButton { "SMART EQ" };

    TavroFinalizerHUD finalizerHud;
    TavroFinalizer finalizer { &finalizerHud };
    FinalizerPanel finalizerPanel { &finalizer };
    int finalizerPanelState = panelHidden;
    juce::TextButton finalizerButton { "FINALIZER" };

    EffectChain& effectChain = audioEngine.effectChain;

    juce::Rectangle<int> buttonRowArea;

    // Asked off this thread: a hung share blocks the question as long as it hangs.
    platform::FilePresence loadedFilePresence;
    bool refusalShown = false;             // the label says why a file was refused

    /** Any press of a mouse button inside the window counts as the user's next action. */
    struct NextActionListener : public juce::MouseListener
    {
        explicit NextActionListener (MainComponent& o) : owner (o) {}
        void mouseDown (const juce::MouseEvent& e) override;
        MainComponent& owner;
    };
    NextActionListener nextActionListener { *this };

    /** Shows the tooltip of whatever control the pointer rests on, in every window of the app:
        after a short rest, gone on a move or a click. A window of its own, so it may stand over
        the edge of the window it explains. */
    juce::TooltipWindow tooltipWindow { nullptr, tooltipDelayMs };
    LoadDone pendingLoadDone;              // the caller waiting on the newest choice, if any
    std::uint64_t fileChoices = 0;         // every file chosen (LOAD WAV, a drop, a bounce), counted when chosen
    std::uint64_t bounceChoice = 0;        // the count when the bounce being written was chosen

    // The user's small files, written behind the window in the order they were asked for. Near
    // the end: gone (after a short wait for what was asked) before anything a result touches.
    platform::SaveQueue fileSaves;

    // Near the end: gone before anything a late result would touch.
    audiofile::Loader audioLoader { [this] (audiofile::Loader::Outcome outcome) { audioFileLoaded (std::move (outcome)); } };

    // Last member: stopped first in the destructor, and gone before anything it reports to.
    tempo::BpmDetectionWorker bpmDetection { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
