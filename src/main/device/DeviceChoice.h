#pragma once

#include "main/device/RoadDeviceManager.h"
#include "platform/SoundServer.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

/** Which audio device the program opens, and what it tells the user about it.

    The device the user chose in the settings window is the one that opens: the device
    manager's state is written to a small file whenever the user's choice changes, and read at
    the next start. With nothing saved, a JACK server that answers comes first (a user who
    runs one, or starts the program under PipeWire's JACK face, means to be heard through it),
    else ALSA's default device. A saved device that is gone falls back the same way, and the
    window says which device opened instead; the file keeps the user's choice for when the
    device is back. A saved file that cannot be read starts as if nothing were saved, is told
    once, and is left as it is.

    ALSA's default device under a sound server runs at the server's rate, however it comes to
    open (a start, a fallback, a switch of type in the settings), and is kept as "the server's
    rate" rather than a number, unless the user picked a rate for it (the server's own
    included). The server is asked on a thread of its own; an answer that comes while the
    device opens or after it opened moves a device that follows the server to the rate
    answered.

    A choice of input in the settings turns that input's first pair of channels on, since the
    framework opens an input with none.

    With no output at all (no server, no card, a JACK server that went away) the window says
    so and why, in words of its own rather than the framework's, and every few seconds the same
    order is tried again, so that a server that comes back, or a device the user picks, plays
    without a restart. A device that stops while it plays is looked for again at once, so that
    a fallback that answers plays on without a gap (and the transport with it). While a
    fallback plays, the device the user chose is looked for every few seconds, and opened again
    as soon as it answers.

    One thread only, the one that owns the manager (the device thread of DeviceOwner in the
    program; the test's own in tests of the choice alone). Nothing here runs while the device
    is closed on purpose (close()). */
class DeviceChoice : private juce::ChangeListener
{
public:
    /** `listensToManager`: the manager's change messages, which arrive on the message thread,
        call settingsChanged(); an owner on another thread calls it itself instead. */
    DeviceChoice (RoadDeviceManager& manager, juce::File stateFile, bool listensToManager = true);
    ~DeviceChoice() override;

    /** Where the choice is kept: audio-device.xml in the program's settings folder. */
    static juce::File defaultStateFile();

    /** Opens the saved device, else the first of the fallbacks that plays. */
    void open();

    /** Keeps the user's latest choice and closes the device; no retries until open() again. */
    void close();

    /** Every tick of the window's timer: notices an output that stopped and, while there is
        none, tries the order again every retryIntervalMs. True when the notice changed. */
    bool tick (double nowMs);

    /** A device is open, runs and has at least one output channel. */
    bool hasOutput() const;

    /** The device is meant to run (open() was called and close() not since), yet nothing
        plays: PLAY would only pretend. */
    bool lacksOutput() const { return wanted && ! hasOutput(); }

    /** What the window says about the device; empty when there is nothing to say. */
    juce::String notice() const;

    /** A device stopped a moment ago and the next look, due in a moment, may find another:
        what plays need not stop yet. */
    bool aboutToLookAgain() const { return lacksOutput() && lookingSoon; }

    /** Whether the notice is about having no output at all (rather than a replaced device). */
    bool noticeIsWarning() const { return lacksOutput(); }

    /** Writes the manager's state when the user's choice differs from the one kept. The
        manager's change messages call it; so does close(). */
    void saveIfChanged();

    /** The device is open and said to play, yet its callback has not run for a long while (a
        sound server that restarted under ALSA's default can leave such a stream behind): it
        counts as stopped, so the next tick says so and looks again. */
    void deviceStalled() { stalled = true; }

    /** The user changed the device in the settings: the new choice is noted and kept. */
    void settingsChanged();

    /** Called as a look for devices begins (a look may wait on a sound server). */
    std::function<void()> onLook;

    /** The device the user chose is not the one that plays: a fallback stands in for it. */
    bool fallbackPlays();

    /** What the user chose, as "JACK \"system\""; empty when nothing was chosen. */
    juce::String chosenDevice();

    /** The framework's reason for a device that would not open, as a user would say it;
        `soundServers` for a device that is a sound server's (ALSA's default under PipeWire). */
    static juce::String inPlainWords (const juce::String& error, const juce::String& deviceType,
                                      bool soundServers = false);

    /** The same for the device the manager tried last (the settings window's own attempts). */
    juce::String lastFailureInPlainWords (const juce::String& error) const;

    /** Why nothing plays while it lacks output; empty otherwise. */
    juce::String whyNoOutput() const { return lacksOutput() ? why : juce::String(); }

    /** While nothing plays, the first line of what to tell a user who wants to record: whether
        a device was chosen and does not open, none opens, or none was chosen; and why. */
    juce::String noDeviceWords() const;

    /** The rate the sound server runs at as known now; 0 when nothing tells. By default the
        server is asked on a thread of its own and this is its latest answer; tests stand in
        for the system's answer (and call serverRateChanged() when theirs changes). */
    std::function<double()> serverRate;

    /** How the default serverRate asks the server, on a thread of its own: the system's tools,
        unless a test stands in for them. Set before the first open. */
    platform::ServerRateWatch::LookUp serverLookUp = [] (const platform::StopCheck& stop)
    {
        return platform::lookUpServerRate (stop);
    };

    /** Asks the server again unless a look asked at `sinceMs` or later runs or has answered:
        an answer from before may be a server's that has since restarted at another rate. A
        new answer comes through serverRateChanged(). By default through the watch the default
        serverRate asks; the device thread's owner asks through the window's. */
    std::function<void (double sinceMs)> askServerSince;

    /** A new answer for the server's rate: a device that follows the server moves to it. */
    void serverRateChanged();

    /** The time, in ms, by which a look for a device is measured (tests stand in for it). */
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    // A device that answers again plays within 3 s of answering, the look's own time included.
    static constexpr double retryIntervalMs = 1500.0;
    static constexpr double jackGoneMs = 1000.0;   // a JACK server's time to be gone once it quit
    static constexpr double unreadableNoticeMs = 20000.0;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { settingsChanged(); }
    const bool listens;
    bool stalled = false;          // the device's callback stopped running while it said it played

    void openInOrder (double nowMs, const juce::AudioIODeviceType* lookedAtJustNow = nullptr);
    void lookInOrder (double nowMs, juce::String lastWhy, const juce::AudioIODeviceType* lookedAtJustNow);
    std::unique_ptr<juce::XmlElement> awaitedChoice();
    juce::AudioIODeviceType* answers (juce::XmlElement& chosen);   // the type looked at, when it answers
    bool openSaved (double nowMs, juce::String& error, juce::String& errorType);
    juce::String openDefaultOf (juce::AudioIODeviceType& type);
    void noteOpened (bool followsServer);
    void moveToServersRate();   // a device that follows the server, to the rate known now
    void noteUserChange();
    void enableChosenInput();
    bool isServersDevice() const;
    double askServer();
    void askServerAgainIfFollowing();
    juce::AudioIODeviceType* typeNamed (const juce::String& name);
    std::unique_ptr<juce::XmlElement> fileForm();   // the manager's state as the file keeps it
    static juce::String defaultNameOf (juce::AudioIODeviceType& type, bool input);
    juce::String currentDeviceName() const;

    RoadDeviceManager& manager;
    const juce::File stateFile;
    std::unique_ptr<platform::ServerRateWatch> rateWatch;   // made on the first question

    bool rateFollowsServer = false; // the device's rate is the server's, not one the user picked
    bool choiceAtServersRate = false; // the same of the user's choice, whatever plays meanwhile
    juce::String seenDevice, seenInput; // the device and input at the last look, to tell a new one
    double seenRate = 0.0;
    double serversDeviceAskedAtMs = 0.0; // when a server's device last asked for the server's rate to open

    juce::String keptState;        // the choice as the file holds it, to write only a changed one
    bool wanted = false;           // open() called and close() not since
    bool running = false;          // an output ran at the last look
    bool noneChosen = false;       // the user's saved choice is no output device: no retries
    juce::String why;              // why no output runs, in the user's words
    juce::String errorDevice;      // the device of the last reason, while looking
    juce::String replaced, opened; // the saved device that was not there, and what opened instead
    juce::String unopened;         // the saved device, while it does not open and nothing else does
    double nextRetryMs = 0.0;
    double lookMs = 0.0;                    // how long the last look took
    bool lookingSoon = false;               // a stopped device is looked for again within jackGoneMs
    int failedReturns = 0;                  // tries in a row at the chosen device that answered, in vain
    static constexpr int returnTries = 3;
    double lastStopLookMs = -1.0e300;       // when a stopped device was last looked for at once
    bool unreadableTold = false;   // a saved file that could not be read was told this run
    bool unreadableNote = false;   // ... and the note about it is still up
    double unreadableUntilMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE (DeviceChoice)
};
