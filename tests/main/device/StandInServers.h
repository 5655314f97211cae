/*
 * Keeps all shared state in one Servers record under a single mutex, and every Type and Device
 * holds it by reference, so the record must outlive them all. A Type lists one device name per
 * server and creates Devices, each of which registers itself in the record for its lifetime. Opens
 * and scans pass first through a hold gate, then through an optional hook, so a test can stall a
 * call on the device thread or act in the middle of one. quit clears a server's flag and marks its
 * live devices gone under the lock, and isOpen and isPlaying read that mark without it.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

// Sound servers that stand in for a JACK server and ALSA's default under a desktop's server,
// for the device thread's tests: the test thread starts, stops and holds them while the device
// thread uses their devices, as a real server comes and goes under a running program. A server
// that quits marks its devices from the test's thread, as JACK's own thread does; every call the
// program makes is written down with the thread it came from.
namespace standin
{
    // Declared ahead so Servers can track live devices; quit is defined after Device because it
    // writes a Device field.
    struct Device;

    struct Servers
    {
        std::mutex lock;                               // everything below but the atomics
        std::condition_variable released;
        // Both servers start up; deviceOf names the single device each type lists while it may
        // list one.
        std::map<juce::String, bool> up { { "JACK", true }, { "ALSA", true } };
        std::map<juce::String, juce::String> deviceOf { { "JACK", "system" }, { "ALSA", "default" } };
        std::set<juce::String> holdOpens, holdScans;   // types whose opens (scans) wait until let go
        std::set<Device*> alive;
        std::set<std::thread::id> callers;             // every thread that called a type or device
        // Set to 0 when a device is made and raised once in its destructor, so anyClosedTwice also
        // reports a device still alive, whose count is 0.
        std::map<const void*, int> closesOfClient;     // a device -> how often its client was closed
        std::function<void (const juce::String& type)> duringOpen, duringScan;
        std::atomic<int> waiting { 0 };                // calls held right now
        std::atomic<int> devicesMade { 0 }, opens { 0 };
        std::atomic<int> doubleCloses { 0 };

        using Hook = std::function<void (const juce::String& type)>;

        void setDuringOpen (Hook hook) { const std::lock_guard<std::mutex> held (lock); duringOpen = std::move (hook); }
        void setDuringScan (Hook hook) { const std::lock_guard<std::mutex> held (lock); duringScan = std::move (hook); }

        // The hook is copied under the lock and called after releasing it, so a hook may call
        // hold, quit, start or a setter without deadlocking on the non-recursive mutex.
        void runHook (Hook Servers::* which, const juce::String& type)
        {
            Hook hook;
            {
                const std::lock_guard<std::mutex> held (lock);
                hook = this->*which;
            }
            if (hook)
                hook (type);
        }

        void noteCaller()
        {
            const std::lock_guard<std::mutex> held (lock);
            callers.insert (std::this_thread::get_id());
        }

        /** Blocks while `type` is held in `holds`. */
        void waitIfHeld (std::set<juce::String>& holds, const juce::String& type)
        {
            // The check and the wait share one lock, so a letGo between them cannot be missed; the
            // predicate also absorbs spurious wakeups.
            std::unique_lock<std::mutex> held (lock);
            if (holds.count (type) == 0)
                return;
            // Tests can poll waiting, for example until it reads 1, to know a call is parked
            // before letting it go.
            ++waiting;
            released.wait (held, [&] { return holds.count (type) == 0; });
            --waiting;
        }

        void hold (std::set<juce::String>& holds, const juce::String& type)
        {
            const std::lock_guard<std::mutex> held (lock);
            holds.insert (type);
        }

        void letGo (std::set<juce::String>& holds, const juce::String& type)
        {
            const std::lock_guard<std::mutex> held (lock);
            holds.erase (type);
            // notify_all because callers held on different types share one condition variable;
            // each rechecks only its own type.
            released.notify_all();
        }

        bool isUp (const juce::String& type)
        {
            const std::lock_guard<std::mutex> held (lock);
            // operator[] inserts false for an unknown type name, so any type other than JACK or
            // ALSA reads as down.
            return up[type];
        }

        inline void quit (const juce::String& type);
        void start (const juce::String& type)
        {
            const std::lock_guard<std::mutex> held (lock);
            up[type] = true;
        }

        int threadsThatCalled()
        {
            const std::lock_guard<std::mutex> held (lock);
            return (int) callers.size();
        }

        bool anyClosedTwice()
        {
            const std::lock_guard<std::mutex> held (lock);
            for (const auto& [device, count] : closesOfClient)
                if (count != 1)
                    return true;
            return false;
        }

        int aliveCount()
        {
            const std::lock_guard<std::mutex> held (lock);
            return (int) alive.size();
        }
    };

    struct Device final : juce::AudioIODevice
    {
        Device (const juce::String& name, const juce::String& type, Servers& s)
            : AudioIODevice (name, type), servers (s)
        {
            // noteCaller takes the lock itself, so it must run before the lock_guard below;
            // afterwards it would deadlock.
            servers.noteCaller();
            ++servers.devicesMade;
            const std::lock_guard<std::mutex> held (servers.lock);
            servers.alive.insert (this);
            servers.closesOfClient[this] = 0;
        }

        ~Device() override
        {
            // close runs before the lock is taken because it locks in noteCaller and may call a
            // callback's audioDeviceStopped.
            close();
            servers.noteCaller();
            const std::lock_guard<std::mutex> held (servers.lock);
            servers.alive.erase (this);
            ++servers.closesOfClient[this];   // the client goes with its device, once
        }

        juce::StringArray getOutputChannelNames() override     { return { "L", "R" }; }
        juce::StringArray getInputChannelNames() override      { return {}; }
        juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override    { return { 256, 512 }; }
        int getDefaultBufferSize() override                    { return 256; }

        juce::String open (const juce::BigInteger&, const juce::BigInteger& outs, double, int size) override
        {
            servers.noteCaller();
            servers.waitIfHeld (servers.holdOpens, getTypeName());
            servers.runHook (&Servers::duringOpen, getTypeName());

            // A quit server fails the open with its own type's message: after quit ("JACK"), open
            // returns "No JACK client" and opens stays unchanged.
            if (gone.load() || ! servers.isUp (getTypeName()))
                return getTypeName() == "JACK" ? "No JACK client" : "Connection refused";

            outputs = outs;
            // A size of zero or less falls back to 256, the default buffer size.
            blockSize = size > 0 ? size : 256;
            opened = true;
            ++servers.opens;
            return {};
        }

        void close() override
        {
            servers.noteCaller();
            stop();
            opened = false;
        }

        bool isOpen() override { return opened && ! gone.load(); }

        // Returns early on a closed device or the same callback, so stop on a closed device tells
        // no one. Otherwise the new callback hears audioDeviceAboutToStart before the old one
        // hears audioDeviceStopped.
        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            servers.noteCaller();
            if (! opened || newCallback == callback)
                return;
            if (newCallback != nullptr)
                newCallback->audioDeviceAboutToStart (this);
            if (auto* old = std::exchange (callback, newCallback))
                old->audioDeviceStopped();
        }

        void stop() override { start (nullptr); }
        bool isPlaying() override { return callback != nullptr && ! gone.load(); }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return blockSize; }
        double getCurrentSampleRate() override { return 48000.0; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return outputs; }
        juce::BigInteger getActiveInputChannels() const override { return {}; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

        Servers& servers;
        // Only quit sets this and nothing clears it, so a device marked gone stays unusable after
        // start; a new device must be created.
        std::atomic<bool> gone { false };   // set by the server's side, as JACK's thread does
        juce::AudioIODeviceCallback* callback = nullptr;
        juce::BigInteger outputs;
        int blockSize = 256;
        bool opened = false;
    };

    void Servers::quit (const juce::String& type)
    {
        const std::lock_guard<std::mutex> held (lock);
        // Marking under the lock keeps alive from changing while devices are constructed or
        // destroyed on other threads.
        up[type] = false;
        for (auto* device : alive)
            if (device->getTypeName() == type)
                device->gone.store (true);
    }

    struct Type final : juce::AudioIODeviceType
    {
        Type (const juce::String& name, Servers& s) : AudioIODeviceType (name), servers (s) {}

        void scanForDevices() override
        {
            servers.noteCaller();
            servers.waitIfHeld (servers.holdScans, getTypeName());
            servers.runHook (&Servers::duringScan, getTypeName());

            // A JACK type lists nothing without a server; ALSA lists its default either way.
            const std::lock_guard<std::mutex> held (servers.lock);
            // Because ALSA keeps its default while down, its device is still created and fails
            // only at open with "Connection refused"; a down JACK lists nothing, so createDevice
            // returns nullptr.
            names.clear();
            if (servers.up[getTypeName()] || getTypeName() == "ALSA")
                names.add (servers.deviceOf[getTypeName()]);
        }

        juce::StringArray getDeviceNames (bool wantInputNames) const override
        {
            return wantInputNames ? juce::StringArray() : names;
        }

        int getDefaultDeviceIndex (bool) const override { return 0; }
        bool hasSeparateInputsAndOutputs() const override { return true; }

        int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
        {
            // Looks the name up in the last scan's list; inputs always get -1 because no input
            // names are listed.
            return asInput || device == nullptr ? -1 : names.indexOf (device->getName());
        }

        juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
        {
            servers.noteCaller();
            // Only names from the last scan create a device; before any scan the list is empty, so
            // every call returns nullptr.
            return names.contains (outputName) ? new Device (outputName, getTypeName(), servers) : nullptr;
        }

        Servers& servers;
        juce::StringArray names;
    };

    /** The two types in the system's order. */
    inline std::function<void (juce::OwnedArray<juce::AudioIODeviceType>&)> types (Servers& servers)
    {
        // The lambda keeps servers by reference, and the OwnedArray takes ownership of both types,
        // ALSA first.
        return [&servers] (juce::OwnedArray<juce::AudioIODeviceType>& list)
        {
            list.add (new Type ("ALSA", servers));
            list.add (new Type ("JACK", servers));
        };
    }
}
