#pragma once

#include "controls/StepTimer.h"
#include "controls/OnScreen.h"
#include "recording/RecordingAnalysis.h"
#include "recording/RecordingDisplayOptions.h"
#include "recording/RecordingInputMeter.h"
#include "recording/RecordingSpectrumDisplay.h"
#include "recording/RecordingWaveformDisplay.h"
#include "recording/RecordingWindowParts.h"
#include "recording/TakeCapture.h"
#include "recording/TakeFileWriter.h"
#include "platform/FileDialog.h"
#include "platform/SaveQuestions.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

/** The floating "SIGNAL CAPTURE" panel inside the main window: records the application's
    output or the device's input into an in-memory stereo take, shows its level, and plays the
    take back through the main output, saves it as WAV or FLAC or bounces it into the main
    window. Its waveform and spectrum displays draw the input, the take and their analysis.

    Threads: everything here runs on the message thread except `pushSamples` and
    `mixTakePlayback`, which the main audio block calls; they go straight to `capture`, whose
    notes say what crosses between the threads. Files are written by a writer thread each (`writes`) from the
    take the capture lends it (no copy); its result comes back as a posted message, and a closing panel lets a
    write held by a stalled disk go without waiting for it. */
class RecordingWindow : public juce::Component,
                        public controls::StepTimer
{
public:
    /** The panel's own colour, which its displays also paint into their rounded corners. */
    static constexpr juce::uint32 backgroundArgb = 0xff1a1a2e;

    /** Fills all of `g`'s clip but `inner` with the panel's colour: what the panel would show
        around a display's rounded plot, which an opaque display paints itself. */
    static void paintPanelAround (juce::Graphics& g, juce::Rectangle<int> inner);

    using TitleBar = RecordingTitleBar;
    using CloseButton = RecordingCloseButton;
    using InputLevelMeter = RecordingInputMeter;
    using WaveformDisplay = RecordingWaveformDisplay;
    using SpectrumDisplay = RecordingSpectrumDisplay;
    using ExportFormat = takefile::ExportFormat;

    /** What the input-status line and the device checks need to know of the audio device. */
    struct InputDeviceReport
    {
        bool hasManager = false, hasDevice = false;
        juce::String name;
        int activeInputs = 0;
        double sampleRate = 0.0;
    };

    RecordingWindow();
    ~RecordingWindow() override;

    //==============================================================================
    // What the main window calls.

    void setButtonLookAndFeel (juce::LookAndFeel* lookAndFeel);
    void setKnobLookAndFeel (juce::LookAndFeel* lookAndFeel);

    /** The six buttons back to no look-and-feel; the knobs keep theirs. */
    void clearLookAndFeels();

    /** Stops take playback, drops a pending chooser, hides the panel, then calls onClose.
        A recording, a countdown and the take are kept. */
    void close();

    /** Device start, no block in flight. */
    void prepareCapture (double sampleRate, int blockSize);

    /** Puts the displays' analysis back to rest; the take and the meter are kept. */
    void resetDisplays();

    /** The DISPLAY menu and its result (the result repaints both displays). */
    void showDisplayOptionsMenu();
    void handleDisplayOptionsResult (int itemId);

    /** Audio thread: one block of the chosen source into the panel. */
    void pushSamples (const float* left, const float* right, int numSamples) noexcept { capture.pushSamples (left, right, numSamples); }

    /** Audio thread: the take added to the finished output while it plays. */
    void mixTakePlayback (float* left, float* right, int numSamples) noexcept { capture.mixPlayback (left, right, numSamples); }

    std::function<void()> onClose;

    /** How the main window's load of a bounced file ended: loaded, refused (the file cannot be
        played), replaced by a newer choice before it arrived, which is no failure, or not
        started because a file was chosen there after the bounce was (overtaken). */
    enum class BounceLoad { loaded, refused, superseded, overtaken };
    using BounceDone = std::function<void (BounceLoad)>;

    /** "Bounce to WaveDisplay" was chosen (before its file is written): the main window counts
        the bounce as a choice from this moment. */
    std::function<void()> onBounceChosen;

    /** Starts loading a bounced file as the main window's audio file and returns at once; the
        main window calls `done` once, on the message thread, when that load has ended. */
    std::function<void (const juce::File&, BounceDone done)> onFileBounced;
    juce::AudioDeviceManager* deviceManager = nullptr;   // not owned

    /** Makes the settings dialog's content where the device is owned elsewhere (the main
        window's device thread); else the framework's selector on `deviceManager`. */
    std::function<std::unique_ptr<juce::Component>()> makeDeviceSettings;

    //==============================================================================
    // Controls and states.

    /** Space, r and the record button: cancels a countdown, stops a recording, or starts a new
        take; a take never saved to a file is not emptied without the user's say. */
    void toggleRecording();

    /** The finished take has not been written to a file the user chose. A bounce is no save:
        its file lives in the program's scratch folder and goes at quit. */
    bool takeIsUnsaved() const noexcept { return hasTake && savedTake != (std::int64_t) capture.takeNumber(); }

    /** What a quit would lose: a take never saved, or a recording still running. */
    bool hasUnsavedRecording() const noexcept
    {
        return takeIsUnsaved() || isRecording.load (std::memory_order_relaxed);
    }

    /** The take a quit would lose, as it lies in memory, for a rescue when the program must end
        at once: a recording still running stops here (its frames below the length read then
        stay as they are). Nothing when the take is saved or there is none. */
    struct TakeInMemory
    {
        const float* left = nullptr;
        const float* right = nullptr;
        std::size_t frames = 0;
        int sampleRate = 0;
    };
    TakeInMemory unsavedTake() noexcept;

    /** The quit question's "Save Take...": a running recording ends here, then the save chooser
        opens. */
    void saveBeforeQuit();

    void togglePlayback();
    void refreshInputStatus();
    void stepCountdown();
    void beginRecording();
    /** Ends the take; `full` when it ended because it reached the cap. */
    void finishRecording (bool full = false);
    void sourceChanged();
    void zoomIn();
    void zoomOut();
    void fitZoom();

    //==============================================================================
    // Export, save and bounce (on the message thread; each file is written by a writer of its own).

    void showExportMenu();
    juce::PopupMenu buildExportMenu() const;
    void handleExportMenuResult (int itemId);
    void saveRecording();
    std::unique_ptr<platform::FileDialog> createSaveChooser (const juce::File& initialFile) const;

    /** The save chooser's result: the empty file is a cancel. An existing file is replaced
        only once the user said so, in the dialog or in the panel's own question. */
    void saveChosenFile (const juce::File& chosen, bool dialogAskedToReplace = false);
    void bounceToWaveDisplay();

    /** "Recording_<date>_<time>" with the format's extension in the Music folder (the home
        folder when there is none). */
    juce::File defaultSaveFile() const;

    /** Makes a new, empty "TavroFx_Bounce_<date>_<time>" file (with "_2", "_3" ... when that
        name is taken) in the program's scratch folder and returns it; the empty File when none
        could be made. Any thread. */
    static juce::File nextBounceFile (int exportFormat);

    bool isExporting() const noexcept { return ! writes.empty(); }

    /** The file the oldest running save writes, the empty File when no save runs (a bounce is
        none). */
    juce::File savingTo() const;

    /** The files every running save writes, oldest first. */
    juce::Array<juce::File> savesRunning() const;
    bool hasPendingChooser() const noexcept { return fileChooser != nullptr; }

    /** Opens the stream a save or bounce writes to, on the writing thread; empty is a file
        stream. Tests replace it. */
    takefile::StreamOpener openExportStream;

    /** Makes a bounce's file, on the writing thread: the folder and the name wait on the disk
        that holds them. Tests replace it. */
    std::function<juce::File (int exportFormat)> makeBounceFile = nextBounceFile;

    /** Launches the chooser; the second argument gets its result and whether the dialog itself
        asked before replacing that file. Tests replace it. */
    std::function<void (platform::FileDialog&, std::function<void (const juce::File&, bool)>)> launchSaveChooser;

    /** Puts a question (keep or discard the take, replace a file) to the user; tests replace it. */
    platform::Asker askQuestion = platform::askAsync;

    //==============================================================================
    // Device settings and help.

    /** What the settings dialog is opened to choose (it shows inputs and outputs alike): its
        title says which. */
    enum class SettingsPurpose { input, output };

    void showAudioSettings (SettingsPurpose purpose = SettingsPurpose::input);
    void showInputHelp();
    void showDeviceError (const juce::String& text);

    /** The settings dialog's content and options, or nothing without a device manager. */
    std::unique_ptr<juce::DialogWindow::LaunchOptions> audioSettingsDialog (SettingsPurpose purpose = SettingsPurpose::input);
    static juce::String audioSettingsTitle (SettingsPurpose purpose);

    /** Closes the settings dialog if it is open. Its selector listens to the device manager and
        asks it for its devices, so it goes before the manager does. */
    void closeAudioSettings();

    juce::Component::SafePointer<juce::DialogWindow> settingsDialog;   // while it is open

    static juce::String inputHelpText();
    static juce::String deviceErrorText (const juce::String& error);

    /** What to do when no device opens at all, in the settings dialog and the device's alerts. */
    static juce::String noDeviceHelpText();

    /** The title of the alert for a device the settings could not open. */
    static constexpr const char* deviceFailedTitle = "Audio Device Did Not Open";

    /** While no device opens, the first line of what to tell the user (a device chosen that does
        not open, or none chosen) and why; empty when a device runs or nothing is known. */
    std::function<juce::String()> noDeviceWords;

    void timerCallback() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    /** Asks the audio device; tests replace it. May throw. */
    std::function<InputDeviceReport()> inputDeviceProbe;

    /** Shows an alert (icon, title, message); tests replace it. */
    std::function<void (juce::MessageBoxIconType, const juce::String&, const juce::String&)> showAlert;

    //==============================================================================
    TakeCapture capture;

    // The capture's shared values under the names the rest of the program knows.
    std::atomic<bool>& isRecording = capture.isRecording;
    std::atomic<bool>& countdownActive = capture.countdownActive;
    std::atomic<float>& inputGain = capture.inputGain;
    std::atomic<float>& smartGainAmount = capture.smartGainAmount;
    std::atomic<int>& silentTicks = capture.silentTicks;
    std::atomic<bool>& isPlayingTake = capture.isPlayingTake;
    std::atomic<std::uint64_t>& playbackPosition = capture.playbackPosition;

    // The source, read by the main audio block: both false is "External Input (Mic/Line)".
    std::atomic<bool> isAppAudioSource { true }, isExInFxSource { false };

    /** What the displays show of the captured signal; the capture feeds it, the timer reads it. */
    const std::unique_ptr<RecordingAnalysis> analysis = std::make_unique<RecordingAnalysis>();
    RecordingDisplayOptions displayOptions;

    std::size_t takeFrames = 0;    // of the finished take, read when it stopped; its views draw below it
    bool hasTake = false;
    int sampleRate = 44100;        // of the take; a running take keeps the rate it began with
    int exportFormat = 1;
    int countdownValue = 0, countdownTicks = 0;
    bool countdownStartsRecording = true;
    bool monitorEnabled = false;
    float stereoMaxLow = 0.0f, stereoMaxMid = 0.0f, stereoMaxHigh = 0.0f;
    float waveformZoom = 1.0f, waveformScroll = 0.0f;

    TitleBar titleBar;
    CloseButton closeButton;
    WaveformDisplay waveformDisplay;
    SpectrumDisplay spectrumDisplay;
    juce::TextButton displayButton { "DISPLAY" }, recordButton { "START RECORDING" }, playButton { "PLAY" },
                     exportButton { "EXPORT WAV" }, monitorButton { "MONITOR" },
                     zoomOutButton { "-" }, fitButton { "FIT" }, zoomInButton { "+" },
                     settingsButton { "SETTINGS..." }, helpButton { "?" };
    juce::Label zoomLabel, statusLabel, inputLabel, channelsLabel, infoLabel, inputGainLabel,
                smartGainLabel, stereoMaxLabel, lowLabel, midLabel, highLabel;
    juce::ComboBox sourceBox, channelBox;
    juce::Slider inputGainSlider;
    InputLevelMeter inputLevelMeter;
    juce::Slider smartGainKnob, stereoMaxLowKnob, stereoMaxMidKnob, stereoMaxHighKnob;

private:
    void buildButtons();
    void buildSourceRow();
    void buildGainRow();
    void buildKnobs();
    void setStatus (const juce::String& text, juce::uint32 colour);
    void showReadyStatus();
    void finishPlayback();
    void takePlaybackEnd();
    void updateFormatLine();
    int formatLineRate() const;
    void updateRecordTime();
    void startCountdown (bool startsRecording);
    void askBeforeNewTake();
    void startNewTake();
    InputDeviceReport probeInputDevice() const;

    enum class WriteKind { save, bounce };
    void startWrite (const juce::File& target, WriteKind kind);   // a bounce makes its own target
    // `take` is the capture's number of the take written, -1 for part of a take still recording.
    void writeFinished (const juce::File& target, WriteKind kind, bool written, std::int64_t take, int error = 0);
    void bounceWritten (const juce::File& file);
    void bounceLoaded (const juce::File& file, BounceLoad end);

    std::int64_t savedTake = -1;        // the capture's number of the last take written to a file
    bool takeQuestionOpen = false;      // keys and buttons wait for its answer

    std::unique_ptr<platform::FileDialog> fileChooser;
    int chooserNumber = 0;              // a chooser's result counts only while it is the latest
    juce::Array<juce::File> bounceFiles;   // this run's bounce files; all but the loaded one go

    /** A write started and not yet reported. Each has its own writer: a save asked for while an
        earlier write is held by a disk that stopped answering (a rescue to the local disk) runs
        beside it rather than waiting for it. */
    struct RunningWrite
    {
        WriteKind kind = WriteKind::save;
        juce::File target;              // as asked for (empty for a bounce)
        TakeWriteJob job;
    };
    std::vector<std::unique_ptr<RunningWrite>> writes;   // oldest first; stopped (never waited for) before the rest goes

    // What the displays were last asked to draw, beside the analysis copies: a change of any of
    // these redraws them even when the input is silent.
    struct DisplayInputs
    {
        bool hasTake = false, recording = false, countingIn = false;
        std::size_t takeFrames = 0, recordedFrames = 0;
        int sampleRate = 0;
        float zoom = 0.0f, scroll = 0.0f;
        std::array<int, 13> options {};
        bool operator== (const DisplayInputs& o) const noexcept;
    };
    DisplayInputs displayInputs() const;
    /** Asks each display and the meter for a frame when what it shows changed, at most every fourth tick. */
    void repaintChangedDisplays();

    DisplayInputs paintedInputs;
    std::uint32_t paintedStamp = 0;
    int ticksSinceDisplayFrame = 0;
    bool displaysAsked = false;

    // Hidden, its ticks only take the end of a take's playback, and a tenth of a second is soon enough.
    controls::ShownTicks shownTicks { *this, *this, 8, 100 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordingWindow)
};
