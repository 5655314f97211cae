#include "main/device/DeviceChoice.h"

#include "main/midi/FrameworkMidi.h"

#include "main/device/DeviceStateFile.h"
#include "main/device/QuietAudioLibraries.h"

#include "platform/Folders.h"
#include "platform/SafeFiles.h"
#include "platform/SoundServer.h"

namespace
{
    const char* const jackType = "JACK";
    const char* const alsaType = "ALSA";

    juce::String deviceLabel (const juce::String& type, const juce::String& name)
    {
        return type + " \"" + name + "\"";
    }

    /** ALSA's devices that are a sound server's rather than a card's, by the names the
        servers' plugins give them. */
    bool isSoundServers (const juce::String& deviceName)
    {
        return deviceName.containsIgnoreCase ("PipeWire") || deviceName.containsIgnoreCase ("PulseAudio");
    }

    juce::String savedOutputName (const juce::XmlElement& state)
    {
        // The framework writes one name for both directions in older states.
        const auto both = state.getStringAttribute ("audioDeviceName");
        return both.isNotEmpty() ? both : state.getStringAttribute ("audioOutputDeviceName");
    }
}

DeviceChoice::DeviceChoice (RoadDeviceManager& managerToUse, juce::File file, bool listensToManager)
    : serverRate ([this] { return askServer(); }),
      askServerSince ([this] (double sinceMs)
      {
          if (rateWatch != nullptr)
              rateWatch->refresh (juce::Time::getMillisecondCounterHiRes(), sinceMs);
      }),
      listens (listensToManager), manager (managerToUse), stateFile (std::move (file))
{
    if (listens)
        manager.addChangeListener (this);

    // A sound server's device, opened with no rate asked for, runs at the server's.
    manager.rateUntilOpen = [this] (const juce::String& type, const juce::String& output)
    {
        if (type != alsaType || ! isSoundServers (output) || ! serverRate)
            return 0.0;

        serversDeviceAskedAtMs = juce::Time::getMillisecondCounterHiRes();
        return serverRate();
    };
}

DeviceChoice::~DeviceChoice()
{
    manager.rateUntilOpen = nullptr;
    if (listens)
        manager.removeChangeListener (this);
}

double DeviceChoice::askServer()
{
    if (rateWatch == nullptr)
    {
        rateWatch = std::make_unique<platform::ServerRateWatch> (serverLookUp);
        rateWatch->onChange = [this] (double) { serverRateChanged(); };
    }

    rateWatch->refresh (juce::Time::getMillisecondCounterHiRes());
    return rateWatch->latest();
}

void DeviceChoice::askServerAgainIfFollowing()
{
    // The answer the device opened with may be older than the server it met: one that stopped
    // and came back at another rate, or one switched since the last look. Only a look asked
    // since it opened tells; if its answer differs, serverRateChanged() moves the device.
    if (rateFollowsServer && askServerSince)
        askServerSince (serversDeviceAskedAtMs);
}

juce::File DeviceChoice::defaultStateFile()
{
    return platform::settingsFolder().getChildFile ("audio-device.xml");
}

void DeviceChoice::open()
{
    wanted = true;
    openInOrder (clock());
}

void DeviceChoice::close()
{
    saveIfChanged();
    wanted = false;
    running = false;
    manager.closeAudioDevice();
}

bool DeviceChoice::hasOutput() const
{
    auto* device = manager.getCurrentAudioDevice();

    if (stalled || device == nullptr || ! device->isOpen() || ! device->isPlaying())
        return false;

    // A JACK client's outputs count as active only while something is connected to them, and
    // what is connected is the user's business in their patchbay, not a reason to reopen.
    return ! device->getActiveOutputChannels().isZero() || device->getTypeName() == jackType;
}

juce::String DeviceChoice::noDeviceWords() const
{
    if (! lacksOutput())
        return {};

    if (noneChosen)
        return "No audio device is selected.";

    if (unopened.isNotEmpty())
        return "The audio device you chose (" + unopened + ") does not open: " + why + ".";

    if (why.isEmpty())
        return "No audio device is open yet: the first look for one is still running.";

    return "No audio device is open: " + why + ".";
}

juce::String DeviceChoice::notice() const
{
    // The first look gives the reason when it ends; until then (a server's probe may take a
    // while) the line would have nothing to say but an empty reason.
    if (lacksOutput() && why.isEmpty())
        return {};

    if (lacksOutput())
        return "No audio output: " + why + (unreadableNote ? "; the saved device choice could not be read" : "")
             + ". Click this line to choose a device; nothing can play until one opens.";

    if (replaced.isNotEmpty())
        return "Audio: " + replaced + " is not available, so TavroFx plays through " + opened + ".";

    if (unreadableNote)
        return "Audio: the saved device choice (" + stateFile.getFullPathName()
             + ") could not be read, so TavroFx plays through " + opened + ".";

    return {};
}

bool DeviceChoice::tick (double nowMs)
{
    if (! wanted)
        return false;

    const auto before = notice();
    const auto nowRunning = hasOutput();

    if (running && ! nowRunning)
    {
        auto* device = manager.getCurrentAudioDevice();
        const auto type = manager.getCurrentAudioDeviceType();

        // No device at all is a choice in the settings that opened none (a type switched to
        // with nothing in it), not one that stopped: a stopped device stays, closed.
        if (device == nullptr)
        {
            why = type == jackType ? "the JACK server is not running" : "the device chosen in the settings did not open";

            // Left for a retry interval, so that the settings' reason can be read, and back by
            // its end: the look starts as much earlier as the last one took.
            nextRetryMs = nowMs + retryIntervalMs - juce::jlimit (0.0, retryIntervalMs / 2.0, lookMs);
        }
        else
        {
            // A device that still says it plays and runs no block (the watch's stall) has a
            // server behind it that does not answer, not one that went away.
            const auto jack = type == jackType;
            const auto soundServer = type == alsaType && isSoundServers (device->getName());

            if (stalled && (jack || soundServer))
                why = jack ? "the JACK server does not answer" : "the sound server does not answer";
            else
                why = jack ? "the JACK server stopped" : soundServer ? "the sound server stopped" : "the audio device stopped";

            // Looked for at once, so that a fallback plays on with hardly a gap; but not again
            // and again for a device that stops as soon as it opens. A JACK server that quits is
            // given a moment to be gone: the JACK library was seen to hang in a client that
            // met the server on its way out.
            const auto grace = type == jackType ? jackGoneMs : 0.0;
            nextRetryMs = juce::jmax (nowMs + grace, lastStopLookMs + retryIntervalMs);
            lastStopLookMs = nextRetryMs;
            lookingSoon = nextRetryMs - nowMs <= jackGoneMs;
        }
    }

    running = nowRunning;

    if (! running && ! noneChosen && nowMs >= nextRetryMs)
    {
        openInOrder (nowMs);
    }
    else if (running && nowMs >= nextRetryMs)
    {
        // A fallback plays: the device the user chose goes back in as soon as it answers.
        nextRetryMs = nowMs + retryIntervalMs;

        auto chosen = awaitedChoice();

        if (auto* type = chosen != nullptr ? answers (*chosen) : nullptr)
        {
            openInOrder (nowMs, type);

            // One that answers and still does not play (a server still starting may list its
            // ports a moment before it takes a client) is tried a few times, then only now and
            // then: each try breaks the fallback's sound off for a moment.
            failedReturns = running && awaitedChoice() != nullptr ? failedReturns + 1 : 0;

            if (failedReturns >= returnTries)
                nextRetryMs = nowMs + 10.0 * retryIntervalMs;
        }
    }

    // A device the user picked since, or the time for the note being up, ends the note.
    const auto pickedSince = running && currentDeviceName() != opened;

    // The note of a fallback lasts as long as the fallback does: the user's device may be away
    // for hours, and what plays meanwhile is not what they chose.
    if (replaced.isNotEmpty() && (pickedSince || ! fallbackPlays()))
        replaced.clear();

    if (unreadableNote && (nowMs >= unreadableUntilMs || pickedSince))
        unreadableNote = false;

    return notice() != before;
}

void DeviceChoice::openInOrder (double nowMs, const juce::AudioIODeviceType* lookedAtJustNow)
{
    nextRetryMs = nowMs + retryIntervalMs;
    lookingSoon = false;

    if (onLook)
        onLook();

    const auto startedMs = clock();
    lookInOrder (nowMs, why, lookedAtJustNow);
    lookMs = clock() - startedMs;
}

void DeviceChoice::lookInOrder (double nowMs, juce::String lastWhy, const juce::AudioIODeviceType* lookedAtJustNow)
{
    replaced.clear();
    unopened.clear();
    why.clear();
    noneChosen = false;
    stalled = false;

    manager.closeAudioDevice();
    audiolibs::quietenLibraryMessages();

    // Every type looks again: a server may have started or stopped since the last look. One
    // looked at a moment ago is not asked again at once: the JACK library has been seen to hang
    // in a second client that closes straight after another.
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type != lookedAtJustNow)
            type->scanForDevices();

    juce::String error, errorType;
    errorDevice.clear();

    if (openSaved (nowMs, error, errorType) || noneChosen)
        return;

    // What the user chose stays their choice while a fallback plays, and why it did not open
    // is the first thing the user needs to hear: it is the device they will go and mend.
    const auto chosen = replaced;
    const auto chosenWhy = chosen.isNotEmpty() && error.isNotEmpty()
                         ? inPlainWords (error, errorType, isSoundServers (errorDevice)) : juce::String();
    error.clear();
    errorType.clear();

    for (auto* name : { jackType, alsaType })
    {
        auto* type = typeNamed (name);

        // An empty JACK list means that no server answered the probe.
        if (type == nullptr || type->getDeviceNames (false).isEmpty())
            continue;

        const auto openError = openDefaultOf (*type);

        if ((running = hasOutput()))
        {
            noteOpened (true);
            opened = currentDeviceName();
            return;
        }

        manager.closeAudioDevice();
        error = openError;
        errorType = name;
        errorDevice = defaultNameOf (*type, false);
    }

    replaced.clear();
    unopened = chosen;

    // Nothing to try at all: a reason already given (a server that stopped) says more.
    if (error.isEmpty() && errorType.isEmpty())
        why = lastWhy.isNotEmpty() ? lastWhy : juce::String ("no sound card or sound server was found");
    else
        why = inPlainWords (error, errorType, isSoundServers (errorDevice));

    const auto fallbackWhy = why;

    // A server that stopped and is still away stopped; it is not news that it is not running.
    if (lastWhy == "the sound server stopped" && why == "the sound server is not running")
        why = lastWhy;

    // Nor, while the JACK server that stopped or does not answer is still away (a look that finds
    // no port of a frozen server finds none at all), that another device will not open.
    const auto jackAway = lastWhy == "the JACK server stopped" || lastWhy == "the JACK server does not answer";

    if (auto* jack = typeNamed (jackType); jackAway && jack != nullptr && jack->getDeviceNames (false).isEmpty())
        why = lastWhy;

    // A server that stopped under what played is told as such until it is back.
    if (chosenWhy.isEmpty() || why != fallbackWhy || why.startsWith (chosenWhy))
        return;

    // The chosen device's reason first, then what the fallback met.
    why = chosenWhy + (errorType.isEmpty() ? juce::String()
                                           : "; the fallback, " + deviceLabel (errorType, errorDevice)
                                                 + ", did not open either: " + why);
}

std::unique_ptr<juce::XmlElement> DeviceChoice::awaitedChoice()
{
    // The user's choice as the manager keeps it: a fallback opens without replacing it.
    auto chosen = manager.createStateXml();
    auto* device = manager.getCurrentAudioDevice();

    if (chosen == nullptr || device == nullptr)
        return nullptr;

    if (auto* alsa = typeNamed (alsaType))
        devicestate::resolveDefaults (*chosen, defaultNameOf (*alsa, false), defaultNameOf (*alsa, true));

    const auto output = savedOutputName (*chosen);
    const auto playing = device->getTypeName() == chosen->getStringAttribute ("deviceType") && device->getName() == output;

    return output.isEmpty() || playing ? nullptr : std::move (chosen);
}

juce::AudioIODeviceType* DeviceChoice::answers (juce::XmlElement& chosen)
{
    auto* type = typeNamed (chosen.getStringAttribute ("deviceType"));

    if (type == nullptr)
        return nullptr;

    if (onLook)
        onLook();

    type->scanForDevices();

    // ALSA's default under whatever its server is called after this look.
    if (type->getTypeName() == alsaType)
        devicestate::resolveDefaults (chosen, defaultNameOf (*type, false), defaultNameOf (*type, true));

    const auto output = savedOutputName (chosen);

    if (! type->getDeviceNames (false).contains (output))
        return nullptr;

    // A JACK type lists its devices only while a server answers; opening one to make sure would
    // connect its ports in the user's patchbay for a moment.
    if (type->getTypeName() == jackType)
        return type;

    // ALSA lists a sound server's default whether or not the server runs: only an open tells.
    std::unique_ptr<juce::AudioIODevice> device (type->createDevice (output, {}));

    if (device == nullptr)
        return nullptr;

    const auto rates = device->getAvailableSampleRates();
    auto rate = chosen.getDoubleAttribute ("audioDeviceRate", device->getCurrentSampleRate());

    if (! rates.contains (rate))
        rate = rates.isEmpty() ? 48000.0 : rates.getFirst();

    juce::BigInteger outputs;
    outputs.setRange (0, 2, true);
    const auto opens = device->open ({}, outputs, rate, device->getDefaultBufferSize()).isEmpty()
                    && device->isOpen() && ! device->getActiveOutputChannels().isZero();
    device->close();
    return opens ? type : nullptr;
}

bool DeviceChoice::openSaved (double nowMs, juce::String& error, juce::String& errorType)
{
    auto read = devicestate::read (stateFile);

    // Said once a run: the retries find the same file. The file stays as it is; a choice the
    // user makes later replaces it.
    if (read.found == devicestate::Found::damaged && ! unreadableTold)
    {
        unreadableTold = unreadableNote = true;
        unreadableUntilMs = nowMs + unreadableNoticeMs;
    }

    const auto saved = std::move (read.state);

    if (saved == nullptr)
        return false;

    keptState = saved->toString();

    // ALSA's default under whatever the sound server is called now, at the server's rate if
    // that is what was kept.
    if (auto* alsa = typeNamed (alsaType))
        devicestate::resolveDefaults (*saved, defaultNameOf (*alsa, false), defaultNameOf (*alsa, true));

    const auto rateKept = saved->hasAttribute ("audioDeviceRate");

    // Whether it opens or a fallback plays for it, the choice keeps its rate as it was kept.
    choiceAtServersRate = ! rateKept;

    {
        // The restore lists the MIDI devices too, through the framework's unguarded MIDI client.
        const std::lock_guard<platform::TimedMutex> held (frameworkmidi::lock());
        error = manager.initialise (0, 2, saved.get(), false);
    }
    errorType = saved->getStringAttribute ("deviceType");
    errorDevice = savedOutputName (*saved);

    if ((running = hasOutput()))
    {
        noteOpened (! rateKept);

        // The framework writes the state afresh once it opened; that is still the choice read.
        if (const auto restored = fileForm())
            keptState = restored->toString();

        opened = currentDeviceName();
        return true;
    }

    manager.closeAudioDevice();
    const auto output = savedOutputName (*saved);

    if (output.isEmpty())
    {
        // The user chose to have no output: that stands until they choose again.
        noneChosen = true;
        why = "no output device is chosen in the device settings";
        return false;
    }

    replaced = deviceLabel (errorType, output);
    return false;
}

juce::String DeviceChoice::openDefaultOf (juce::AudioIODeviceType& type)
{
    // Switching the manager to a type opens that type's default device at once.
    if (manager.getCurrentAudioDeviceType() != type.getTypeName())
        manager.setCurrentAudioDeviceType (type.getTypeName(), false);

    if (hasOutput())
        return {};

    // The switch keeps no reason for a device that would not open: ask for the default once
    // more, now of the current type, for the framework's words.
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    const auto outputs = type.getDeviceNames (false);
    setup.outputDeviceName = outputs[juce::jmax (0, type.getDefaultDeviceIndex (false))];
    return manager.setAudioDeviceSetup (setup, false);
}

void DeviceChoice::saveIfChanged()
{
    // The manager holds a state only once a device was chosen (or read from the file); the
    // fallbacks open without one, so they never replace the user's choice.
    const auto state = fileForm();

    if (state == nullptr)
        return;

    // While a fallback plays, the manager still holds the user's choice as it was read: there is
    // nothing new to keep, and nothing of the fallback's may creep into it.
    if (wanted && running && awaitedChoice() != nullptr)
        return;

    // A type switched to in the settings that lists no device (a JACK server that is not
    // running) left nothing chosen to play through; kept, it would read as a choice of silence
    // at the next start. The choice before stays, and the retries go back to it.
    if (auto* type = typeNamed (state->getStringAttribute ("deviceType"));
        type != nullptr && savedOutputName (*state).isEmpty() && state->getStringAttribute ("audioInputDeviceName").isEmpty()
        && type->getDeviceNames (false).isEmpty() && type->getDeviceNames (true).isEmpty())
        return;

    const auto text = state->toString();

    if (text == keptState || ! platform::ensureFolder (stateFile.getParentDirectory()))
        return;

    if (platform::replaceFileContents (stateFile, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        keptState = text;
}

bool DeviceChoice::isServersDevice() const
{
    auto* device = manager.getCurrentAudioDevice();
    return device != nullptr && device->getTypeName() == alsaType && isSoundServers (device->getName());
}

void DeviceChoice::noteOpened (bool followsServer)
{
    auto* device = manager.getCurrentAudioDevice();
    rateFollowsServer = followsServer && isServersDevice();
    seenDevice = currentDeviceName();
    seenRate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    seenInput = manager.getAudioDeviceSetup().inputDeviceName;

    // It opened at the answer known when it was made (at the framework's own rate before the
    // first). One that came while it opened is known by now and followed here: the rate the
    // device runs at, not the last answer seen, says whether it still has to move.
    moveToServersRate();
    askServerAgainIfFollowing();
}

void DeviceChoice::noteUserChange()
{
    auto* device = manager.getCurrentAudioDevice();

    if (device == nullptr || ! device->isOpen())
        return;

    // Another device opens at the server's rate when it is a server's (nothing asked for
    // another); the same device at another rate is the user's pick. The program's own moves
    // (to the server's rate, a reopening) note the rate they leave before this runs.
    const auto name = currentDeviceName();
    const auto rate = device->getCurrentSampleRate();

    const auto another = name != seenDevice;

    if (another)
        rateFollowsServer = isServersDevice();
    else if (rate != seenRate)
        rateFollowsServer = false;   // picked by hand, even where it is the server's rate today

    // A fallback is no choice of the user's; what plays as the user's choice says how it is kept.
    if (awaitedChoice() == nullptr)
        choiceAtServersRate = rateFollowsServer;

    seenDevice = name;
    seenRate = rate;

    // A server's device picked in the settings may have been made before an answer came.
    if (another)
    {
        moveToServersRate();
        askServerAgainIfFollowing();
    }
}

void DeviceChoice::enableChosenInput()
{
    // The framework opens a newly chosen input with no channel on (the program asks for none
    // at the start, so that no microphone opens unasked): a choice of input means to record.
    auto* device = manager.getCurrentAudioDevice();
    auto setup = manager.getAudioDeviceSetup();
    const auto input = setup.inputDeviceName;

    if (device == nullptr || ! device->isOpen() || input == seenInput)
        return;

    seenInput = input;
    const auto channels = device->getInputChannelNames().size();

    if (input.isEmpty() || channels == 0 || ! device->getActiveInputChannels().isZero())
        return;

    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.inputChannels.setRange (0, juce::jmin (2, channels), true);
    manager.setAudioDeviceSetup (setup, true);
}

void DeviceChoice::settingsChanged()
{
    if (wanted)
    {
        noteUserChange();
        enableChosenInput();
    }

    saveIfChanged();
}

void DeviceChoice::serverRateChanged()
{
    moveToServersRate();
}

void DeviceChoice::moveToServersRate()
{
    if (! wanted || ! rateFollowsServer || ! serverRate || ! hasOutput() || ! isServersDevice())
        return;

    // Measured against the device itself: an answer told while the device was still opening,
    // or while another device played, is one it has yet to follow.
    const auto rate = serverRate();
    auto* device = manager.getCurrentAudioDevice();

    if (rate <= 0.0 || device->getCurrentSampleRate() == rate || ! device->getAvailableSampleRates().contains (rate))
        return;

    const auto before = manager.getAudioDeviceSetup();
    auto setup = before;
    setup.sampleRate = rate;

    // Kept as the user's choice only where it is the choice that plays: the manager holds the
    // choice also while a fallback stands in for it, and the fallback's rate is no choice.
    const auto chosen = manager.createStateXml() != nullptr && awaitedChoice() == nullptr;
    manager.setAudioDeviceSetup (setup, chosen);

    // Better the old rate than none.
    if (! hasOutput())
        manager.setAudioDeviceSetup (before, chosen);

    auto* now = manager.getCurrentAudioDevice();
    seenRate = now != nullptr ? now->getCurrentSampleRate() : 0.0;
}

std::unique_ptr<juce::XmlElement> DeviceChoice::fileForm()
{
    auto state = manager.createStateXml();

    if (state != nullptr)
        if (auto* alsa = typeNamed (alsaType))
            devicestate::markDefaults (*state, defaultNameOf (*alsa, false), defaultNameOf (*alsa, true),
                                       choiceAtServersRate);

    return state;
}

juce::String DeviceChoice::defaultNameOf (juce::AudioIODeviceType& type, bool input)
{
    return type.getDeviceNames (input)[type.getDefaultDeviceIndex (input)];
}

juce::AudioIODeviceType* DeviceChoice::typeNamed (const juce::String& name)
{
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == name)
            return type;

    return nullptr;
}

bool DeviceChoice::fallbackPlays()
{
    return wanted && running && awaitedChoice() != nullptr;
}

juce::String DeviceChoice::chosenDevice()
{
    auto chosen = manager.createStateXml();

    if (chosen == nullptr || savedOutputName (*chosen).isEmpty())
        return {};

    return deviceLabel (chosen->getStringAttribute ("deviceType"), savedOutputName (*chosen));
}

juce::String DeviceChoice::currentDeviceName() const
{
    auto* device = manager.getCurrentAudioDevice();
    return device != nullptr ? deviceLabel (device->getTypeName(), device->getName()) : juce::String();
}

juce::String DeviceChoice::lastFailureInPlainWords (const juce::String& error) const
{
    const auto tried = manager.lastDeviceTried();
    return inPlainWords (error, tried.type, isSoundServers (tried.output));
}

juce::String DeviceChoice::inPlainWords (const juce::String& error, const juce::String& deviceType, bool soundServers)
{
    const auto missing = error.startsWith ("No such device: ");

    if (deviceType == jackType && (missing || error.contains ("No JACK client")))
        return "the JACK server is not running";

    if (deviceType == jackType && error.contains ("does not answer"))
        return "the JACK server does not answer";

    // A server's device that cannot even be asked for its channels has no server behind it.
    if (soundServers && (error.containsIgnoreCase ("no channels") || error.containsIgnoreCase ("Connection refused")))
        return "the sound server is not running";

    if (missing)
        return "the device \"" + error.fromFirstOccurrenceOf ("No such device: ", false, false) + "\" is not there";

    struct Words { const char* frameworkSays; const char* userReads; };
    static const Words table[] = {
        { "Device or resource busy", "another program is using the device" },
        { "Can't open the audio device", "the device would not open; another program may be using it" },
        { "Permission denied", "the system does not let TavroFx use the device" },
        { "Connection refused", "the sound server is not running" },
        { "No such file or directory", "the device is not there" },
        { "No such device", "the device is not there" },
        { "compatible PCM format", "the device plays no sample format TavroFx can send" },
        { "no channels", "the device has no output channels" },
        { "didn't start", "the device opened but would not start" },
        { "does not answer", "the sound server does not answer" },
    };

    for (const auto& words : table)
        if (error.containsIgnoreCase (words.frameworkSays))
            return words.userReads;

    const auto firstLine = error.upToFirstOccurrenceOf ("\n", false, false).trim();
    return firstLine.isEmpty() ? juce::String ("the device would not open")
                               : "the device would not open (" + firstLine + ")";
}
