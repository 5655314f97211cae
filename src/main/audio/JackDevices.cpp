#include "main/audio/JackDevices.h"

#include "main/audio/BoundedCall.h"
#include "platform/TimedMutex.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace
{
    // The library's own types, declared here so that its header is not needed to build: the
    // library is loaded at run time, as the framework loads it.
    struct jack_client_t;
    struct jack_port_t;
    using jack_nframes_t = std::uint32_t;
    using ProcessCallback = int (*) (jack_nframes_t, void*);
    using InfoShutdownCallback = void (*) (int, const char*, void*);
    using ShutdownCallback = void (*) (void*);

    constexpr int noStartServer = 0x01;
    constexpr unsigned long portIsInput = 0x1, portIsOutput = 0x2;
    const char* const audioPortType = "32 bit float mono audio";
    const char* const clientName = "TavroFx";

    struct Library
    {
        jack_client_t* (*clientOpen) (const char*, int, int*, ...) = nullptr;
        int (*clientClose) (jack_client_t*) = nullptr;
        int (*activate) (jack_client_t*) = nullptr;
        int (*deactivate) (jack_client_t*) = nullptr;
        jack_nframes_t (*sampleRate) (jack_client_t*) = nullptr;
        jack_nframes_t (*bufferSize) (jack_client_t*) = nullptr;
        jack_port_t* (*portRegister) (jack_client_t*, const char*, const char*, unsigned long, unsigned long) = nullptr;
        void* (*portBuffer) (jack_port_t*, jack_nframes_t) = nullptr;
        const char** (*getPorts) (jack_client_t*, const char*, const char*, unsigned long) = nullptr;
        void (*free) (void*) = nullptr;
        int (*connect) (jack_client_t*, const char*, const char*) = nullptr;
        const char* (*portName) (const jack_port_t*) = nullptr;
        int (*setProcess) (jack_client_t*, ProcessCallback, void*) = nullptr;
        void (*onInfoShutdown) (jack_client_t*, InfoShutdownCallback, void*) = nullptr;
        void (*onShutdown) (jack_client_t*, ShutdownCallback, void*) = nullptr;

        bool complete() const
        {
            return clientOpen != nullptr && clientClose != nullptr && activate != nullptr && deactivate != nullptr
                && sampleRate != nullptr && bufferSize != nullptr && portRegister != nullptr && portBuffer != nullptr
                && getPorts != nullptr && free != nullptr && connect != nullptr && portName != nullptr
                && setProcess != nullptr && onShutdown != nullptr;
        }
    };

    template <typename Function>
    void bind (void* handle, Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (dlsym (handle, name));
    }

    /** The library as the framework loads it, once a process; null where it is missing. */
    const Library* library()
    {
        static const Library* const loaded = []() -> const Library*
        {
            void* handle = dlopen ("libjack.so.0", RTLD_LAZY);
            if (handle == nullptr)
                handle = dlopen ("libjack.so", RTLD_LAZY);
            if (handle == nullptr)
                return nullptr;

            static Library jack;
            bind (handle, jack.clientOpen, "jack_client_open");
            bind (handle, jack.clientClose, "jack_client_close");
            bind (handle, jack.activate, "jack_activate");
            bind (handle, jack.deactivate, "jack_deactivate");
            bind (handle, jack.sampleRate, "jack_get_sample_rate");
            bind (handle, jack.bufferSize, "jack_get_buffer_size");
            bind (handle, jack.portRegister, "jack_port_register");
            bind (handle, jack.portBuffer, "jack_port_get_buffer");
            bind (handle, jack.getPorts, "jack_get_ports");
            bind (handle, jack.free, "jack_free");
            bind (handle, jack.connect, "jack_connect");
            bind (handle, jack.portName, "jack_port_name");
            bind (handle, jack.setProcess, "jack_set_process_callback");
            bind (handle, jack.onInfoShutdown, "jack_on_info_shutdown");
            bind (handle, jack.onShutdown, "jack_on_shutdown");
            return jack.complete() ? &jack : nullptr;
        }();

        return loaded;
    }

    /** The full names of the ports the library lists for `flags`, freed the library's way. */
    juce::StringArray portsOf (const Library& jack, jack_client_t* client, unsigned long flags)
    {
        juce::StringArray names;

        if (auto** ports = jack.getPorts (client, nullptr, audioPortType, flags))
        {
            for (auto** port = ports; *port != nullptr; ++port)
                names.add (juce::String::fromUTF8 (*port));

            jack.free (ports);
        }

        return names;
    }

    bool isOurs (const juce::String& client) { return client.startsWith (clientName); }

    class JackDevice;

    /** Every client this process opens or closes, and the devices whose clients are open.

        The library, asked to open a client after a server quit, first closes and frees every
        client of that server this process still holds. A device holding one would then close it
        a second time. So before any open, the clients of servers that quit are closed here, by
        their devices' side, and the library finds none left to free. The lock also keeps a look
        on one thread from freeing a client another thread is closing. */
    struct Clients
    {
        static Clients& get()
        {
            // Outlives the statics: a look left running past its bound may still let go of the
            // lock while the process ends.
            static auto* clients = new Clients();
            return *clients;
        }

        // Timed: a client open that hangs inside the library holds it, and the next open gives
        // up after a while instead of waiting behind it for good.
        platform::TimedMutex lock;
        std::vector<JackDevice*> devices;
    };

    constexpr int clientsWaitMs = 3000;   // for the lock, and for a look's answer

    void closeClientsOfServersThatQuit();
    void take (JackDevice&, jack_client_t*);

    /** Opens a client; with a device, the device keeps it (see JackDevice::take). */
    jack_client_t* openClient (const Library& jack, const char* name, JackDevice* device = nullptr)
    {
        auto& clients = Clients::get();
        const std::unique_lock<platform::TimedMutex> held (clients.lock, std::chrono::milliseconds (clientsWaitMs));
        if (! held.owns_lock())
            return nullptr;

        closeClientsOfServersThatQuit();
        int status = 0;
        auto* client = jack.clientOpen (name, noStartServer, &status);

        if (client != nullptr && device != nullptr)
        {
            take (*device, client);
            clients.devices.push_back (device);
        }

        return client;
    }

    void closeClient (const Library& jack, jack_client_t* client)
    {
        const std::lock_guard<platform::TimedMutex> held (Clients::get().lock);
        jack.clientClose (client);
    }

    /** A JACK client playing into the ports of one other client, capturing from another's. */
    class JackDevice final : public juce::AudioIODevice
    {
    public:
        JackDevice (const Library& library, const juce::String& output, const juce::String& input)
            : AudioIODevice (output.isNotEmpty() ? output : input, "JACK"), jack (library),
              outputName (output), inputName (input)
        {
            // Opened and counted under one hold of the lock: no other open in between can find
            // this client before the device answers for it.
            auto* opened = openClient (jack, clientName, this);

            if (opened == nullptr)
            {
                lastError = "No JACK client could be opened: the JACK server is not running";
                return;
            }

            // The ports this client plays into take its output; those it captures from, its input.
            for (const auto& port : portsOf (jack, opened, portIsInput))
                if (port.upToFirstOccurrenceOf (":", false, false) == outputName)
                    playbackPorts.add (port);

            for (const auto& port : portsOf (jack, opened, portIsOutput))
                if (port.upToFirstOccurrenceOf (":", false, false) == inputName)
                    capturePorts.add (port);

            playbackPorts.removeRange (maxChannels, playbackPorts.size());
            capturePorts.removeRange (maxChannels, capturePorts.size());
            rate = (double) jack.sampleRate (opened);
            size = (int) jack.bufferSize (opened);
        }

        ~JackDevice() override
        {
            close();

            // Closed once, whether or not its server is still there: the library frees the
            // client's side either way, and the server's thread is done with it (all it ever did
            // was mark the device).
            auto& clients = Clients::get();
            const std::lock_guard<platform::TimedMutex> held (clients.lock);
            clients.devices.erase (std::remove (clients.devices.begin(), clients.devices.end(), this), clients.devices.end());

            if (auto* own = client.exchange (nullptr))
                jack.clientClose (own);
        }

        /** With the clients' lock held, as it opens: from here on the server's own thread may
            tell that it quits, and all it does then is mark the device. */
        void take (jack_client_t* opened)
        {
            client.store (opened);

            if (jack.onInfoShutdown != nullptr)
                jack.onInfoShutdown (opened, serverQuitWithReason, this);
            else
                jack.onShutdown (opened, serverQuit, this);
        }

        /** With the clients' lock held: a client whose server quit is closed now, before the
            library would free it behind the device's back. */
        void closeIfServerQuit()
        {
            if (gone.load())
                if (auto* own = client.exchange (nullptr))
                    jack.clientClose (own);
        }

        juce::StringArray getOutputChannelNames() override   { return shortNames (playbackPorts); }
        juce::StringArray getInputChannelNames() override    { return shortNames (capturePorts); }
        juce::Array<double> getAvailableSampleRates() override { return { currentRate() }; }
        juce::Array<int> getAvailableBufferSizes() override  { return { getCurrentBufferSizeSamples() }; }
        int getDefaultBufferSize() override                  { return getCurrentBufferSizeSamples(); }

        juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double, int) override
        {
            close();

            auto* client = live();

            if (client == nullptr)
                return lastError = "No JACK client: the JACK server is not running";

            if (! registerPorts (client))
                return lastError = "The JACK server would not take the client's ports";

            activeOutputs.clear();
            activeInputs.clear();
            for (int i = 0; i < ownOutputs.size(); ++i)
                activeOutputs.setBit (i, outputs[i]);
            for (int i = 0; i < ownInputs.size(); ++i)
                activeInputs.setBit (i, inputs[i]);

            jack.setProcess (client, process, this);

            if (jack.activate (client) != 0)
                return lastError = "The JACK server would not start the client";

            activated = true;
            opened = true;

            for (int i = 0; i < ownOutputs.size(); ++i)
                if (activeOutputs[i])
                    jack.connect (client, jack.portName (ownOutputs[i]), playbackPorts[i].toRawUTF8());

            for (int i = 0; i < ownInputs.size(); ++i)
                if (activeInputs[i])
                    jack.connect (client, capturePorts[i].toRawUTF8(), jack.portName (ownInputs[i]));

            lastError.clear();
            return {};
        }

        void close() override
        {
            stop();

            // A client whose server quit is not deactivated: there is nothing to tell it, and the
            // library was seen to fail there.
            if (auto* client = live(); activated && client != nullptr)
                jack.deactivate (client);

            activated = false;
            opened = false;
        }

        bool isOpen() override    { return opened && ! gone.load(); }
        bool isPlaying() override { return callback.load() != nullptr && ! gone.load(); }

        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            if (! isOpen() || newCallback == callback.load())
                return;

            stop();

            if (newCallback == nullptr)
                return;

            newCallback->audioDeviceAboutToStart (this);
            callback.store (newCallback);
        }

        void stop() override
        {
            auto* old = callback.exchange (nullptr);

            if (old == nullptr)
                return;

            // A block may have taken the callback just before: it ends before the callback hears
            // it stopped, even when the server has quit meanwhile (its notice can come while the
            // process thread is still inside a block, and the callback may go right after this).
            // A block never waits on the server, so this ends.
            while (inBlock.load())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            old->audioDeviceStopped();
        }

        juce::String getLastError() override { return lastError; }

        int getCurrentBufferSizeSamples() override
        {
            // Read anew: a server's buffer size can change under its clients.
            if (auto* client = live())
                size = (int) jack.bufferSize (client);

            return size;
        }

        double getCurrentSampleRate() override { return currentRate(); }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
        juce::BigInteger getActiveInputChannels() const override  { return activeInputs; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override  { return 0; }

        const juce::String& input() const noexcept { return inputName; }

        /** The server quit (its thread calls): the device stops playing, and its owner closes it. */
        void markGone() noexcept { gone.store (true); }

    private:
        static constexpr int maxChannels = 32;

        /** The client while its server is there. The device is used by one thread; another only
            ever closes the client once `gone` is set. */
        jack_client_t* live() const noexcept { return gone.load() ? nullptr : client.load(); }

        static void serverQuit (void* device) { static_cast<JackDevice*> (device)->markGone(); }
        static void serverQuitWithReason (int, const char*, void* device) { serverQuit (device); }

        static int process (jack_nframes_t frames, void* device)
        {
            static_cast<JackDevice*> (device)->processBlock ((int) frames);
            return 0;
        }

        void processBlock (int frames) noexcept
        {
            // Marked first, then the callback read: stop() either sees the mark or this sees none.
            inBlock.store (true);
            auto* current = callback.load();

            int ins = 0, outs = 0;
            for (int i = 0; i < ownInputs.size(); ++i)
                if (activeInputs[i])
                    inputBuffers[(size_t) ins++] = static_cast<float*> (jack.portBuffer (ownInputs.getUnchecked (i), (jack_nframes_t) frames));
            for (int i = 0; i < ownOutputs.size(); ++i)
                if (activeOutputs[i])
                    outputBuffers[(size_t) outs++] = static_cast<float*> (jack.portBuffer (ownOutputs.getUnchecked (i), (jack_nframes_t) frames));

            if (current != nullptr)
                current->audioDeviceIOCallbackWithContext (inputBuffers.data(), ins, outputBuffers.data(), outs, frames, {});
            else
                for (int i = 0; i < outs; ++i)
                    juce::FloatVectorOperations::clear (outputBuffers[(size_t) i], frames);

            inBlock.store (false);
        }

        bool registerPorts (jack_client_t* client)
        {
            // Once a client: the ports stay registered while it lives, as the patchbay shows them.
            for (int i = ownOutputs.size(); i < playbackPorts.size(); ++i)
            {
                auto* port = jack.portRegister (client, ("out_" + juce::String (i + 1)).toRawUTF8(), audioPortType, portIsOutput, 0);
                if (port == nullptr)
                    return false;
                ownOutputs.add (port);
            }

            for (int i = ownInputs.size(); i < capturePorts.size(); ++i)
            {
                auto* port = jack.portRegister (client, ("in_" + juce::String (i + 1)).toRawUTF8(), audioPortType, portIsInput, 0);
                if (port == nullptr)
                    return false;
                ownInputs.add (port);
            }

            return true;
        }

        double currentRate()
        {
            if (auto* client = live())
                rate = (double) jack.sampleRate (client);

            return rate;
        }

        static juce::StringArray shortNames (const juce::StringArray& ports)
        {
            juce::StringArray names;
            for (const auto& port : ports)
                names.add (port.fromFirstOccurrenceOf (":", false, false));
            return names;
        }

        const Library& jack;
        const juce::String outputName, inputName;
        // Closed by whichever thread opens the next client once the server quit (see Clients), or
        // by the device's end: whoever takes it out of here closes it.
        std::atomic<jack_client_t*> client { nullptr };
        juce::StringArray playbackPorts, capturePorts;   // the other clients' ports, full names
        juce::Array<jack_port_t*> ownOutputs, ownInputs;
        juce::BigInteger activeOutputs, activeInputs;
        std::array<float*, maxChannels> inputBuffers {}, outputBuffers {};
        std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
        std::atomic<bool> inBlock { false }, gone { false };
        bool opened = false, activated = false;
        double rate = 0.0;
        int size = 0;
        juce::String lastError;
    };

    void take (JackDevice& device, jack_client_t* client) { device.take (client); }

    void closeClientsOfServersThatQuit()
    {
        for (auto* device : Clients::get().devices)
            device->closeIfServerQuit();
    }

    /** The clients with ports to play into (outputs) and to capture from (inputs), from a client
        of its own; may wait on the server. */
    std::pair<juce::StringArray, juce::StringArray> lookAt (const Library& jack)
    {
        juce::StringArray outputs, inputs;
        auto* client = openClient (jack, "TavroFxLook");
        if (client == nullptr)
            return {};

        for (const auto& port : portsOf (jack, client, portIsInput))
            if (const auto owner = port.upToFirstOccurrenceOf (":", false, false); ! isOurs (owner))
                outputs.addIfNotAlreadyThere (owner);

        for (const auto& port : portsOf (jack, client, portIsOutput))
            if (const auto owner = port.upToFirstOccurrenceOf (":", false, false); ! isOurs (owner))
                inputs.addIfNotAlreadyThere (owner);

        closeClient (jack, client);
        return { outputs, inputs };
    }

    class JackType final : public juce::AudioIODeviceType
    {
    public:
        JackType() : AudioIODeviceType ("JACK") {}

        void scanForDevices() override
        {
            outputs.clear();
            inputs.clear();

            auto* jack = library();
            if (jack == nullptr)
                return;

            // A look whose client never came back (a server that quit while the library met it)
            // is left to itself: this one finds no server, and the next looks again.
            static std::atomic<bool> lookHangs { false };
            if (lookHangs.load())
                return;

            using Found = std::pair<juce::StringArray, juce::StringArray>;
            const auto found = boundedcall::run<Found> ([jack]
            {
                const struct Mark { Mark() { lookHangs = true; } ~Mark() { lookHangs = false; } } mark;
                return lookAt (*jack);
            }, clientsWaitMs);

            if (found.has_value())
                std::tie (outputs, inputs) = *found;
        }

        juce::StringArray getDeviceNames (bool wantInputNames) const override { return wantInputNames ? inputs : outputs; }
        int getDefaultDeviceIndex (bool) const override { return 0; }
        bool hasSeparateInputsAndOutputs() const override { return true; }

        int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
        {
            auto* ours = dynamic_cast<JackDevice*> (device);
            return ours == nullptr ? -1 : asInput ? inputs.indexOf (ours->input()) : outputs.indexOf (ours->getName());
        }

        juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
        {
            auto* jack = library();
            if (jack == nullptr || (! outputs.contains (outputName) && ! inputs.contains (inputName)))
                return nullptr;

            return new JackDevice (*jack, outputs.contains (outputName) ? outputName : juce::String(),
                                   inputs.contains (inputName) ? inputName : juce::String());
        }

    private:
        juce::StringArray outputs, inputs;
    };
}

std::unique_ptr<juce::AudioIODeviceType> jackdevices::makeType()
{
    return std::make_unique<JackType>();
}

bool jackdevices::libraryLoaded()
{
    return library() != nullptr;
}
