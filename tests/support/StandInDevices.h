#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <map>

// Device types that stand in for the system's ALSA and JACK, for tests of which device opens:
// the test says which devices each type lists (an empty JACK list is a machine where no server
// answers) and which of them fail to open, and can take a running device away as a server
// that quits would. No thread calls back: blocks are the tests' own business.
namespace test_support
{
    struct StandInDevice;

    /** The machine as the stand-in types see it. */
    struct StandInMachine
    {
        juce::StringArray jackOutputs;                    // empty: no JACK server answers
        juce::StringArray alsaOutputs { "default", "hw:Card" };
        juce::StringArray jackInputs, alsaInputs;          // devices that capture (two channels each)
        std::map<juce::String, juce::String> openErrors;  // device name -> the framework's reason
        StandInDevice* current = nullptr;                 // the latest of the devices that exist
        juce::Array<StandInDevice*> alive;                // every device that exists, oldest first
        int devicesMade = 0;
        std::function<void (const juce::String& type)> onScan;   // e.g. a look that takes time
        std::function<void (const juce::String& name, double rate)> onOpen;   // as an open begins

        /** The running device stops as a JACK device does when its server quits. */
        inline void takeDeviceAway();
    };

    struct StandInDevice final : juce::AudioIODevice
    {
        StandInDevice (const juce::String& name, const juce::String& type, StandInMachine& m,
                       const juce::String& input = {})
            : AudioIODevice (name, type), machine (m), inputName (input)
        {
            machine.alive.add (this);
            machine.current = this;
            ++machine.devicesMade;
        }

        ~StandInDevice() override
        {
            close();
            machine.alive.removeFirstMatchingValue (this);
            machine.current = machine.alive.getLast();
        }

        juce::StringArray getOutputChannelNames() override     { return { "L", "R" }; }
        juce::StringArray getInputChannelNames() override
        {
            return inputName.isNotEmpty() ? juce::StringArray ("capture_1", "capture_2") : juce::StringArray();
        }
        juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override    { return { 256, 512, 1024 }; }
        int getDefaultBufferSize() override                    { return 512; }

        juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int size) override
        {
            if (machine.onOpen)
                machine.onOpen (getName(), rate);

            lastError = machine.openErrors.count (getName()) > 0 ? machine.openErrors[getName()] : juce::String();
            if (lastError.isNotEmpty())
                return lastError;

            outputs = outs;
            inputs.clear();
            if (inputName.isNotEmpty())
                for (int i = 0; i < 2; ++i)
                    inputs.setBit (i, ins[i]);
            sampleRate = rate > 0.0 ? rate : 48000.0;
            blockSize = size > 0 ? size : 512;
            opened = true;
            return {};
        }

        void close() override { stop(); opened = false; }
        bool isOpen() override { return opened; }

        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            if (! opened || newCallback == callback)
                return;
            if (newCallback != nullptr)
                newCallback->audioDeviceAboutToStart (this);
            auto* old = std::exchange (callback, newCallback);
            if (old != nullptr)
                old->audioDeviceStopped();
        }

        void stop() override { start (nullptr); }
        bool isPlaying() override { return callback != nullptr; }
        juce::String getLastError() override { return lastError; }
        int getCurrentBufferSizeSamples() override { return blockSize; }
        double getCurrentSampleRate() override { return sampleRate; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return outputs; }
        juce::BigInteger getActiveInputChannels() const override { return inputs; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

        StandInMachine& machine;
        juce::String inputName;                            // the input device opened with it, if any
        juce::AudioIODeviceCallback* callback = nullptr;
        juce::BigInteger outputs, inputs;
        juce::String lastError;
        double sampleRate = 0.0;   // as a real device, none until it opens
        int blockSize = 512;
        bool opened = false;
    };

    void StandInMachine::takeDeviceAway()
    {
        jackOutputs.clear();
        if (current != nullptr)
            current->close();
    }

    struct StandInType final : juce::AudioIODeviceType
    {
        StandInType (const juce::String& name, StandInMachine& m) : AudioIODeviceType (name), machine (m) {}

        void scanForDevices() override
        {
            if (machine.onScan)
                machine.onScan (getTypeName());

            names = getTypeName() == "JACK" ? machine.jackOutputs : machine.alsaOutputs;
            inputNames = getTypeName() == "JACK" ? machine.jackInputs : machine.alsaInputs;
        }

        juce::StringArray getDeviceNames (bool wantInputNames) const override
        {
            return wantInputNames ? inputNames : names;
        }

        int getDefaultDeviceIndex (bool) const override { return 0; }
        bool hasSeparateInputsAndOutputs() const override { return true; }

        int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
        {
            auto* ours = dynamic_cast<StandInDevice*> (device);
            if (ours == nullptr)
                return -1;
            return asInput ? inputNames.indexOf (ours->inputName) : names.indexOf (ours->getName());
        }

        juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
        {
            const auto input = inputNames.contains (inputName) ? inputName : juce::String();
            return names.contains (outputName) ? new StandInDevice (outputName, getTypeName(), machine, input) : nullptr;
        }

        StandInMachine& machine;
        juce::StringArray names, inputNames;
    };

    /** The two types in the system's order: ALSA is listed before JACK. */
    inline std::function<void (juce::OwnedArray<juce::AudioIODeviceType>&)> standInTypes (StandInMachine& machine)
    {
        return [&machine] (juce::OwnedArray<juce::AudioIODeviceType>& types)
        {
            types.add (new StandInType ("ALSA", machine));
            types.add (new StandInType ("JACK", machine));
        };
    }
}
