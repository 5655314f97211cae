/*
 * Wraps each system device type, and each device it makes, so that the device calls a wrapper: the
 * wrapper calls the road with no lock, and calls the manager's callback only when the manager's
 * lock can be taken at once. createAudioDeviceTypes wraps every system type in RoadDeviceType.
 * That type's createDevice records the attempt in the manager, then wraps the made device in
 * RoadDevice with the road's callback, the manager's audio lock and a rate to report until
 * opening. The manager's start and stop reach RoadDevice, which keeps the manager's callback in an
 * atomic that the audio thread reads.
 */
#include "main/device/RoadDeviceManager.h"

#include "main/device/AlsaDevices.h"
#include "main/device/JackDevices.h"
#include "main/device/QuietAudioLibraries.h"

#include "dsp/ResidentBuffer.h"

#include <array>
#include <atomic>
#include <memory>

/** Lets the types write down the device they made. */
class RoadDeviceTypeAccess
{
public:
    // The manager can befriend this named class but not the types below, which live in an unnamed
    // namespace; it hands out the manager's record of the last device tried by reference, for
    // createDevice to overwrite.
    static RoadDeviceManager::Tried& tried (RoadDeviceManager& manager) noexcept { return manager.tried; }
};

namespace
{
    /** A device of the system's, calling the road directly and the manager's side when it may. */
    class RoadDevice final : public juce::AudioIODevice,
                             private juce::AudioIODeviceCallback
    {
    public:
        // Takes ownership of the made device and copies its name and type name for the base class.
        // `roadCallback` may be null, and the device then plays silence; a `rateBeforeOpening` of
        // 0 or below leaves the rate to the inner device.
        RoadDevice (std::unique_ptr<juce::AudioIODevice> device, juce::AudioIODeviceCallback* roadCallback,
                    juce::CriticalSection& lockOfManager, double rateBeforeOpening)
            : AudioIODevice (device->getName(), device->getTypeName()),
              inner (std::move (device)), road (roadCallback), managerLock (lockOfManager),
              rateUntilOpen (rateBeforeOpening)
        {
        }

        // Members are destroyed in reverse order of declaration, which would leave `inner` for
        // last; resetting it here first closes it while the buffers and the manager's pointer,
        // which its callbacks into this object may still reach, are alive.
        ~RoadDevice() override { inner.reset(); }   // it may still call back while it closes

        juce::AudioIODevice* innerDevice() const noexcept { return inner.get(); }

        juce::StringArray getOutputChannelNames() override        { return inner->getOutputChannelNames(); }
        juce::StringArray getInputChannelNames() override         { return inner->getInputChannelNames(); }
        juce::Array<double> getAvailableSampleRates() override    { return inner->getAvailableSampleRates(); }
        juce::Array<int> getAvailableBufferSizes() override       { return inner->getAvailableBufferSizes(); }
        int getDefaultBufferSize() override                       { return inner->getDefaultBufferSize(); }
        juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int size) override
                                                                  { return inner->open (ins, outs, rate, size); }
        void close() override                                     { inner->close(); }
        bool isOpen() override                                    { return inner->isOpen(); }
        bool isPlaying() override                                 { return inner->isPlaying(); }
        juce::String getLastError() override                      { return inner->getLastError(); }
        int getCurrentBufferSizeSamples() override                { return inner->getCurrentBufferSizeSamples(); }
        double getCurrentSampleRate() override
        {
            // Before opening, a positive rate from the manager stands in for the inner device's
            // rate; once the device is open, or with 0, the inner device's own rate is reported.
            return rateUntilOpen > 0.0 && ! inner->isOpen() ? rateUntilOpen : inner->getCurrentSampleRate();
        }
        int getCurrentBitDepth() override                         { return inner->getCurrentBitDepth(); }
        juce::BigInteger getActiveOutputChannels() const override { return inner->getActiveOutputChannels(); }
        juce::BigInteger getActiveInputChannels() const override  { return inner->getActiveInputChannels(); }
        int getOutputLatencyInSamples() override                  { return inner->getOutputLatencyInSamples(); }
        int getInputLatencyInSamples() override                   { return inner->getInputLatencyInSamples(); }
        bool hasControlPanel() const override                     { return inner->hasControlPanel(); }
        bool showControlPanel() override                          { return inner->showControlPanel(); }
        bool setAudioPreprocessingEnabled (bool on) override      { return inner->setAudioPreprocessingEnabled (on); }
        int getXRunCount() const noexcept override                { return inner->getXRunCount(); }

        /** The manager starts a device with its own callback; the device gets this one instead. */
        void start (juce::AudioIODeviceCallback* managerCallback) override
        {
            // A null callback is taken as a request to stop.
            if (managerCallback == nullptr)
            {
                stop();
                return;
            }

            // The same callback on a device already playing needs no restart. Any other call
            // stores the new callback before starting, so the inner device's about-to-start call
            // already finds it.
            if (managerCallback == manager.load() && inner->isPlaying())
                return;

            manager = managerCallback;
            inner->start (this);
        }

        void stop() override
        {
            // Stops before clearing the pointer, so notifications sent during the stop still reach
            // the manager's callback.
            inner->stop();
            manager = nullptr;
        }

    private:
        void audioDeviceAboutToStart (juce::AudioIODevice*) override
        {
            // Sized before any block, on the thread that starts the device: at least one channel
            // and at most the 32 pointers the tables hold, and at least 8192 frames, so later
            // blocks need no allocation. A block that does not fit skips the manager's side (see
            // runManagerSide).
            const auto outputs = juce::jlimit (1, (int) managerChannels.size(), inner->getActiveOutputChannels().countNumberOfSetBits());
            const auto frames = juce::jmax (8192, inner->getCurrentBufferSizeSamples());
            for (auto* buffer : { &managerOutputs, &mix })
            {
                buffer->setSize (outputs, frames, false, true, false);
                dsp::makeResident (*buffer);
            }

            // Both are told of the start with this wrapper as their device, so the rate and sizes
            // they read are the wrapper's.
            if (road != nullptr)
                road->audioDeviceAboutToStart (this);
            if (auto* m = manager.load())
                m->audioDeviceAboutToStart (this);
        }

        void audioDeviceStopped() override
        {
            if (road != nullptr)
                road->audioDeviceStopped();
            if (auto* m = manager.load())
                m->audioDeviceStopped();
        }

        void audioDeviceError (const juce::String& message) override
        {
            if (road != nullptr)
                road->audioDeviceError (message);
            if (auto* m = manager.load())
                m->audioDeviceError (message);
        }

        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext& context) override
        {
            juce::ScopedNoDenormals noDenormals;

            // The manager's side first, while the inputs are untouched: its input meter reads them.
            const auto managerRan = runManagerSide (inputs, numInputs, numOutputs, numSamples, context);

            // With no road set the device plays silence, whether or not the manager's side ran.
            if (road == nullptr)
            {
                for (int i = 0; i < numOutputs; ++i)
                    if (outputs[i] != nullptr)
                        juce::FloatVectorOperations::clear (outputs[i], numSamples);
                return;
            }

            // The road writes the device's outputs once, finished. While the settings window
            // plays its test tone, the road finishes in buffers of this device's instead, and
            // the device gets the sum bounded to full scale, still written once.
            if (! managerRan || ! managerSounds (numOutputs, numSamples))
            {
                road->audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
                return;
            }

            // Reached only when runManagerSide ran, and it checked that numOutputs and numSamples
            // fit managerOutputs; mix was sized the same, so every pointer lies within it. Null
            // device outputs stay null, so the road skips them too.
            for (int i = 0; i < numOutputs; ++i)
                mixChannels[(size_t) i] = outputs[i] != nullptr ? mix.getWritePointer (i) : nullptr;

            road->audioDeviceIOCallbackWithContext (inputs, numInputs, mixChannels.data(), numOutputs, numSamples, context);

            for (int i = 0; i < numOutputs; ++i)
            {
                if (outputs[i] == nullptr)
                    continue;

                juce::FloatVectorOperations::add (mixChannels[(size_t) i], managerChannels[(size_t) i], numSamples);
                // The sum is bounded as it is copied out: a road sample of 0.8 with a tone sample
                // of 0.5 gives 1.3, written as 1.0.
                juce::FloatVectorOperations::clip (outputs[i], mixChannels[(size_t) i], -1.0f, 1.0f, numSamples);
            }
        }

        // True as soon as any channel of the manager's block holds a non-zero sample. A block of
        // all zeros lets the road write the device directly, as if the manager had not run.
        bool managerSounds (int numOutputs, int numSamples) const noexcept
        {
            for (int i = 0; i < numOutputs; ++i)
                if (juce::FloatVectorOperations::findMinAndMax (managerChannels[(size_t) i], numSamples) != juce::Range<float>())
                    return true;

            return false;
        }

        bool runManagerSide (const float* const* inputs, int numInputs, int numOutputs, int numSamples,
                             const juce::AudioIODeviceCallbackContext& context)
        {
            auto* m = manager.load();
            // With no manager callback, or a block larger than the buffers prepared at start, this
            // block skips the manager's side; the road still plays.
            if (m == nullptr || numOutputs > managerOutputs.getNumChannels() || numSamples > managerOutputs.getNumSamples())
                return false;

            // Never wait for it: the message thread may hold it.
            if (! managerLock.tryEnter())
                return false;

            for (int i = 0; i < numOutputs; ++i)
                managerChannels[(size_t) i] = managerOutputs.getWritePointer (i);

            // The manager's callback writes only into this wrapper's buffers, never into the
            // device's; the lock is let go as soon as the call returns.
            m->audioDeviceIOCallbackWithContext (inputs, numInputs, managerChannels.data(), numOutputs, numSamples, context);
            managerLock.exit();
            return true;
        }

        std::unique_ptr<juce::AudioIODevice> inner;
        juce::AudioIODeviceCallback* const road;
        juce::CriticalSection& managerLock;
        const double rateUntilOpen;
        // Set by start and stop, and read by every callback on the device's thread, hence atomic.
        std::atomic<juce::AudioIODeviceCallback*> manager { nullptr };
        juce::AudioBuffer<float> managerOutputs, mix;   // the manager's block; the road's while the tone plays
        std::array<float*, 32> managerChannels {}, mixChannels {};

        JUCE_DECLARE_NON_COPYABLE (RoadDevice)
    };

    /** A device type of the system's whose devices call the road directly. */
    class RoadDeviceType final : public juce::AudioIODeviceType,
                                 private juce::AudioIODeviceType::Listener
    {
    public:
        RoadDeviceType (std::unique_ptr<juce::AudioIODeviceType> type, juce::AudioIODeviceCallback* roadCallback,
                        juce::CriticalSection& lockOfManager, RoadDeviceManager& owner)
            : AudioIODeviceType (type->getTypeName()), inner (std::move (type)), road (roadCallback),
              managerLock (lockOfManager), manager (owner)
        {
            // Listening to the inner type lets its device-list changes reach this type's own
            // listeners (audioDeviceListChanged below).
            inner->addListener (this);
        }

        ~RoadDeviceType() override { inner->removeListener (this); }

        void scanForDevices() override
        {
            inner->scanForDevices();
        }

        juce::StringArray getDeviceNames (bool wantInputNames) const override
                                                                        { return inner->getDeviceNames (wantInputNames); }
        int getDefaultDeviceIndex (bool forInput) const override        { return inner->getDefaultDeviceIndex (forInput); }
        bool hasSeparateInputsAndOutputs() const override               { return inner->hasSeparateInputsAndOutputs(); }

        int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
        {
            // The manager holds wrapped devices, while the inner type knows only its own: a
            // wrapper is unwrapped before asking, and any other device passes through unchanged.
            auto* ours = dynamic_cast<RoadDevice*> (device);
            return inner->getIndexOfDevice (ours != nullptr ? ours->innerDevice() : device, asInput);
        }

        juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
        {
            // Recorded before the device is made, so a device that fails to be created, or later
            // fails to open, is still the one lastDeviceTried reports.
            RoadDeviceTypeAccess::tried (manager) = { getTypeName(), outputName };
            std::unique_ptr<juce::AudioIODevice> device (inner->createDevice (outputName, inputName));

            if (device == nullptr)
                return nullptr;

            // An unset function gives 0, which RoadDevice takes as no rate of its own before
            // opening.
            const auto rate = manager.rateUntilOpen ? manager.rateUntilOpen (getTypeName(), outputName) : 0.0;
            return new RoadDevice (std::move (device), road, managerLock, rate);
        }

        /** The manager takes the device's own values and tells its listeners. */
        void reportChangedDevice() { callDeviceChangeListeners(); }

    private:
        void audioDeviceListChanged() override { callDeviceChangeListeners(); }

        std::unique_ptr<juce::AudioIODeviceType> inner;
        juce::AudioIODeviceCallback* const road;
        juce::CriticalSection& managerLock;
        RoadDeviceManager& manager;
    };
}

namespace
{
    // A function-local static, made on first use. A manager built with an empty factory copies
    // what this holds at construction, so a later change does not reach that manager.
    RoadDeviceManager::TypeFactory& typesForTests()
    {
        static RoadDeviceManager::TypeFactory factory;
        return factory;
    }
}

RoadDeviceManager::RoadDeviceManager (TypeFactory factory)
    : makeTypes (factory ? std::move (factory) : typesForTests())
{
    // Runs before any type or device exists, so the libraries' handlers are replaced before the
    // first scan.
    audiolibs::quietenLibraryMessages();
}

void RoadDeviceManager::setSystemTypesForTests (TypeFactory factory)
{
    typesForTests() = std::move (factory);
}

void RoadDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::OwnedArray<juce::AudioIODeviceType> system;

    // ALSA and JACK of our own (see AlsaDevices.h and JackDevices.h), in the framework's order.
    if (makeTypes)
        makeTypes (system);
    else
        for (auto* type : { alsadevices::makeType().release(), jackdevices::makeType().release() })
            if (type != nullptr)
                system.add (type);

    // removeAndReturn takes each type out from the front without deleting it, so the wrapped types
    // keep the order they were made in and each inner type is owned by one wrapper alone.
    while (! system.isEmpty())
    {
        std::unique_ptr<juce::AudioIODeviceType> type (system.removeAndReturn (0));
        // Every type gets the same road callback and the lock the framework's manager holds around
        // its callbacks.
        types.add (new RoadDeviceType (std::move (type), road, getAudioCallbackLock(), *this));
    }
}

bool RoadDeviceManager::noticeOutsideChanges()
{
    auto* device = getCurrentAudioDevice();
    // Only a type this manager wrapped can report; any other type is left alone.
    auto* type = dynamic_cast<RoadDeviceType*> (getCurrentDeviceTypeObject());

    if (device == nullptr || type == nullptr || ! device->isOpen())
        return false;

    // The manager keeps the values it opened the device with; the device knows what it runs at.
    const auto setup = getAudioDeviceSetup();

    // An exact comparison of the values the manager opened with against what the device now
    // reports. Opened at 256 frames and changed by the server to 1024, the sizes differ and the
    // change is reported; a change of rate of any size counts too.
    if (device->getCurrentBufferSizeSamples() == setup.bufferSize && device->getCurrentSampleRate() == setup.sampleRate)
        return false;

    // Goes out through the type's device-change listeners, the same path a changed device list
    // takes.
    type->reportChangedDevice();
    return true;
}
