#include "main/audio/DeviceChoice.h"

#include "main/audio/QuietAudioLibraries.h"

#include "platform/Folders.h"
#include "platform/SafeFiles.h"

namespace
{
    // The framework's state of a few attributes; anything near this size is not one.
    constexpr std::size_t maxStateBytes = 64 * 1024;

    const char* const jackType = "JACK";
    const char* const alsaType = "ALSA";

    juce::String deviceLabel (const juce::String& type, const juce::String& name)
    {
        return type + " \"" + name + "\"";
    }

    juce::String savedOutputName (const juce::XmlElement& state)
    {
        // The framework writes one name for both directions in older states.
        const auto both = state.getStringAttribute ("audioDeviceName");
        return both.isNotEmpty() ? both : state.getStringAttribute ("audioOutputDeviceName");
    }
}

DeviceChoice::DeviceChoice (juce::AudioDeviceManager& managerToUse, juce::File file)
    : manager (managerToUse), stateFile (std::move (file))
{
    manager.addChangeListener (this);
}

DeviceChoice::~DeviceChoice()
{
    manager.removeChangeListener (this);
}

juce::File DeviceChoice::defaultStateFile()
{
    return platform::settingsFolder().getChildFile ("audio-device.xml");
}

void DeviceChoice::open()
{
    wanted = true;
    openInOrder (juce::Time::getMillisecondCounterHiRes());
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

    if (device == nullptr || ! device->isOpen() || ! device->isPlaying())
        return false;

    // A JACK client's outputs count as active only while something is connected to them, and
    // what is connected is the user's business in their patchbay, not a reason to reopen.
    return ! device->getActiveOutputChannels().isZero() || device->getTypeName() == jackType;
}

juce::String DeviceChoice::notice() const
{
    if (lacksOutput())
        return "No audio output: " + why
             + ". Choose a device under CAPTURE > SETTINGS...; nothing can play until one opens.";

    if (replaced.isNotEmpty())
        return "Audio: " + replaced + " is not available, so TavroFx plays through " + opened + ".";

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
        why = manager.getCurrentAudioDeviceType() == jackType ? "the JACK server stopped" : "the audio device stopped";
        nextRetryMs = nowMs + retryIntervalMs;
    }

    running = nowRunning;

    if (! running && ! noneChosen && nowMs >= nextRetryMs)
        openInOrder (nowMs);

    // A device the user picked since, or the time for the note being up, ends the note.
    if (replaced.isNotEmpty() && (nowMs >= replacedUntilMs || (running && currentDeviceName() != opened)))
        replaced.clear();

    return notice() != before;
}

void DeviceChoice::openInOrder (double nowMs)
{
    nextRetryMs = nowMs + retryIntervalMs;
    const auto lastWhy = why;
    replaced.clear();
    why.clear();
    noneChosen = false;

    manager.closeAudioDevice();
    audiolibs::quietenLibraryMessages();

    // Every type looks again: a server may have started or stopped since the last look.
    for (auto* type : manager.getAvailableDeviceTypes())
        type->scanForDevices();

    juce::String error, errorType;

    if (openSaved (error, errorType) || noneChosen)
        return;

    for (auto* name : { jackType, alsaType })
    {
        auto* type = typeNamed (name);

        // An empty JACK list means that no server answered the probe.
        if (type == nullptr || type->getDeviceNames (false).isEmpty())
            continue;

        const auto openError = openDefaultOf (*type);

        if ((running = hasOutput()))
        {
            opened = currentDeviceName();
            replacedUntilMs = nowMs + replacedNoticeMs;
            return;
        }

        manager.closeAudioDevice();
        error = openError;
        errorType = name;
    }

    replaced.clear();

    // Nothing to try at all: a reason already given (a server that stopped) says more.
    if (error.isEmpty() && errorType.isEmpty())
        why = lastWhy.isNotEmpty() ? lastWhy : juce::String ("no sound card or sound server was found");
    else
        why = inPlainWords (error, errorType);
}

bool DeviceChoice::openSaved (juce::String& error, juce::String& errorType)
{
    const auto saved = readState();

    if (saved == nullptr)
        return false;

    error = manager.initialise (0, 2, saved.get(), false);
    errorType = saved->getStringAttribute ("deviceType");

    if ((running = hasOutput()))
    {
        // The framework writes the state afresh once it opened; that is still the choice read.
        if (const auto restored = manager.createStateXml())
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

std::unique_ptr<juce::XmlElement> DeviceChoice::readState()
{
    const auto bytes = platform::readSmallFile (stateFile, maxStateBytes);

    if (! bytes.has_value())
        return nullptr;

    auto state = juce::parseXML (bytes->toString());

    if (state == nullptr || ! state->hasTagName ("DEVICESETUP"))
        return nullptr;

    keptState = state->toString();
    return state;
}

void DeviceChoice::saveIfChanged()
{
    // The manager holds a state only once a device was chosen (or read from the file); the
    // fallbacks open without one, so they never replace the user's choice.
    const auto state = manager.createStateXml();

    if (state == nullptr)
        return;

    const auto text = state->toString();

    if (text == keptState || ! platform::ensureFolder (stateFile.getParentDirectory()))
        return;

    if (platform::replaceFileContents (stateFile, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        keptState = text;
}

juce::AudioIODeviceType* DeviceChoice::typeNamed (const juce::String& name)
{
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == name)
            return type;

    return nullptr;
}

juce::String DeviceChoice::currentDeviceName() const
{
    auto* device = manager.getCurrentAudioDevice();
    return device != nullptr ? deviceLabel (device->getTypeName(), device->getName()) : juce::String();
}

juce::String DeviceChoice::inPlainWords (const juce::String& error, const juce::String& deviceType)
{
    const auto missing = error.startsWith ("No such device: ");

    if (deviceType == jackType && (missing || error.contains ("No JACK client")))
        return "the JACK server is not running";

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
    };

    for (const auto& words : table)
        if (error.containsIgnoreCase (words.frameworkSays))
            return words.userReads;

    const auto firstLine = error.upToFirstOccurrenceOf ("\n", false, false).trim();
    return firstLine.isEmpty() ? juce::String ("the device would not open")
                               : "the device would not open (" + firstLine + ")";
}
