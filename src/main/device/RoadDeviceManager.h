#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

/** The framework's device manager with the road's callback taken out of its hands.

    The framework's manager calls its callbacks under a lock that the message thread also takes
    (adding a callback, a device's start and stop, the settings window's test tone), so the
    audio thread could wait on the message thread. Here every device the manager opens is
    wrapped: the device calls the road directly, with no lock, and the manager's own work for
    the settings window (its level meters, its test tone) runs after it only when its lock is
    free at that moment. A block in which the message thread holds it simply goes without the
    meters and the tone. Everything else, the device list, settings, saving and restoring
    them, stays the framework's. */
class RoadDeviceManager : public juce::AudioDeviceManager
{
public:
    using TypeFactory = std::function<void (juce::OwnedArray<juce::AudioIODeviceType>&)>;

    /** `makeTypes` stands in for the system's device types (for tests). The audio libraries'
        own messages are silenced first, before anything probes for a device. */
    explicit RoadDeviceManager (TypeFactory makeTypes = {});

    /** Stands in for the system's device types in every manager made afterwards without types
        of its own, until reset with an empty factory (for tests of a whole window). */
    static void setSystemTypesForTests (TypeFactory makeTypes);

    /** Before the first device opens: the callback every device calls. */
    void setRoad (juce::AudioIODeviceCallback* callback) noexcept { road = callback; }

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

    /** The system's own types, not stand-ins: their devices call back while they play. */
    bool usesSystemTypes() const noexcept { return ! makeTypes; }

    /** The manager's owning thread, now and then: a device whose buffer size or rate was changed from
        outside (a JACK server's, by jack_bufsize) is reported as the framework reports a
        changed device, so the settings window shows what it runs at. True when it differed. */
    bool noticeOutsideChanges();

    /** The rate a device of `typeName` called `outputName` says it runs at until it is
        opened. The framework opens a device at that rate when nothing asks for another (a
        type switched to in the settings, a device with no saved rate), else at the lowest
        rate from 44.1 kHz up: a sound server's device, which offers every rate, should run at
        the server's. 0 or unset leaves the framework's choice. The manager's owning thread. */
    std::function<double (const juce::String& typeName, const juce::String& outputName)> rateUntilOpen;

    /** The device the manager made last, whether or not it opened: the framework forgets a
        device that failed, and its reason alone does not say whose it was. */
    struct Tried { juce::String type, output; };
    Tried lastDeviceTried() const { return tried; }

private:
    friend class RoadDeviceTypeAccess;
    Tried tried;
    TypeFactory makeTypes;
    juce::AudioIODeviceCallback* road = nullptr;

    JUCE_DECLARE_NON_COPYABLE (RoadDeviceManager)
};
