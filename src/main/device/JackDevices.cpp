#include "main/device/JackDevices.h"

#include "main/device/BoundedCall.h"
#include "platform/TimedMutex.h"

#include <dlfcn.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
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
            // The library writes to its server's socket with plain writes: a server that quit
            // would end the process with SIGPIPE. It blocks the signal only in the thread that
            // opens the first client, and lets it through again where the last one closes, while
            // the calls to the server run on threads of their own here (a close after a server
            // that hung, then quit, ended the app this way). The process ignores it instead; a
            // child it starts gets the default back.
            struct sigaction current {};
            if (::sigaction (SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            {
                struct sigaction ignore {};
                ignore.sa_handler = SIG_IGN;
                ::sigaction (SIGPIPE, &ignore, nullptr);
            }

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

    constexpr int maxChannels = 32;
    constexpr int clientsWaitMs = 3000;   // for the lock, for a look's answer, for a call to the server

    /** What a device shares with the server's threads (its blocks, the news that the server quit)
        and with a call to the server left running past its bound: they keep it alive, so none of
        them ever reaches a device that has gone. */
    struct Link
    {
        explicit Link (const Library& library) : jack (library) {}

        /** The client while its server is there. */
        jack_client_t* live() const noexcept { return gone.load() ? nullptr : client.load(); }

        /** With the clients' lock held: a client whose server quit is closed now, before the
            library would free it behind the device's back. */
        void closeIfServerQuit()
        {
            if (gone.load())
                closeClient();
        }

        /** Closes the client, if there is one, once no block is inside it. */
        void closeClient()
        {
            if (client.load() != nullptr)
                keepBlocksOut();

            if (auto* own = client.exchange (nullptr))
                jack.clientClose (own);
        }

        /** Registers the ports still missing, and starts the client playing into `playback` and
            capturing from `capture`; says what went wrong. */
        juce::String start (const juce::StringArray& playback, const juce::StringArray& capture);

        /** Takes the client out of the server's graph, if it is still in it. */
        void deactivate()
        {
            const std::lock_guard<std::mutex> held (calls);
            if (auto* own = live(); activated && own != nullptr)
            {
                const boundedcall::Holding holding;
                keepBlocksOut();
                jack.deactivate (own);
            }
            activated = false;
        }

        /** From now on a block of the server's goes no further than `process`; returns once none
            is further in. Before the client is taken out of the graph or closed. */
        void keepBlocksOut()
        {
            leaving.store (true);

            // A block never waits on the server, so this ends; a process thread the library
            // cancelled inside `process` leaves its mark standing, hence the bound.
            for (int i = 0; i < 1000 && entered.load() != 0; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        /** The device has gone: the client is closed, whether or not its server is still there
            (the library frees the client's side either way). */
        void end();

        static void serverQuit (void* link) { static_cast<Link*> (link)->gone.store (true); }
        static void serverQuitWithReason (int, const char*, void* link) { serverQuit (link); }

        // The library ends a client's process thread, when the client is taken out of the graph
        // or closed, by cancelling it at once wherever it is. A cancellation inside a frame that
        // may throw nothing (processBlock and the road below it) ends the whole program ("terminate
        // called without an active exception"), as it did at a quit on a busy machine, the thread
        // still inside its last block. So a block is let in only until the client is to be taken
        // out, and this frame, which holds nothing to clean up, is as far as it gets after that:
        // it must stay free of anything with a destructor, and processBlock out of it.
        static int process (jack_nframes_t frames, void* link)
        {
            auto& l = *static_cast<Link*> (link);
            l.entered.fetch_add (1);

            if (! l.leaving.load())
                l.processBlock ((int) frames);

            l.entered.fetch_sub (1);
            return 0;
        }

        [[gnu::noinline]] void processBlock (int frames) noexcept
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

        const Library& jack;
        // Closed by whichever thread opens the next client once the server quit (see Clients), or
        // by the device's end: whoever takes it out of here closes it.
        std::atomic<jack_client_t*> client { nullptr };
        std::atomic<bool> gone { false };
        bool ended = false;   // with the clients' lock held
        // One call to the server at a time: one left past its bound is waited for by the next.
        std::mutex calls;
        bool activated = false;
        // Written before the client is started, read by its blocks.
        juce::Array<jack_port_t*> ownOutputs, ownInputs;
        juce::BigInteger activeOutputs, activeInputs;
        std::array<float*, maxChannels> inputBuffers {}, outputBuffers {};
        std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
        std::atomic<bool> inBlock { false };
        // Blocks inside `process`, and whether the client is being taken out (see process).
        std::atomic<int> entered { 0 };
        std::atomic<bool> leaving { false };
    };

    /** Every client this process opens or closes, and the devices' clients.

        The library, asked to open a client after a server quit, first closes and frees every
        client of that server this process still holds. A device holding one would then close it
        a second time. So before any open, the clients of servers that quit are closed here, by
        their devices' side, and the library finds none left to free. The lock also keeps a look
        on one thread from freeing a client another thread is closing.

        No two clients of this process are open at once while their server is there. The server
        tells each client of every other one that comes or goes, on the client's own thread, and
        the library's close cancels that thread wherever it is: a client closed while its thread
        takes such news in can leave a lock of the library held for good. */
    struct Clients
    {
        static Clients& get()
        {
            // Outlives the statics: a look left running past its bound may still let go of the
            // lock while the process ends.
            static auto* clients = new Clients();
            return *clients;
        }

        void closeClientsOfServersThatQuit()
        {
            for (auto& link : links)
                link->closeIfServerQuit();
        }

        /** A device's client whose server is there, if any. */
        jack_client_t* liveClient() const
        {
            for (auto& link : links)
                if (auto* client = link->live())
                    return client;

            return nullptr;
        }

        // Timed: a client open that hangs inside the library holds it, and the next open gives
        // up after a while instead of waiting behind it for good.
        platform::TimedMutex lock;
        std::vector<std::shared_ptr<Link>> links;
    };

    /** What a device learns as its client opens. */
    struct Opened
    {
        bool client = false, lockTaken = true;
        juce::StringArray playbackPorts, capturePorts;   // the other clients' ports, full names
        double rate = 0.0;
        int size = 0;
    };

    /** Opens the device's client, counted under one hold of the lock: no other open in between
        can find it before the device answers for it. */
    Opened openClient (const std::shared_ptr<Link>& link, const juce::String& output, const juce::String& input)
    {
        auto& clients = Clients::get();
        const std::unique_lock<platform::TimedMutex> held (clients.lock, std::chrono::milliseconds (clientsWaitMs));
        if (! held.owns_lock())
            return { false, false, {}, {}, 0.0, 0 };

        if (link->ended)
            return {};

        const auto& jack = link->jack;
        clients.closeClientsOfServersThatQuit();
        int status = 0;
        auto* client = jack.clientOpen (clientName, noStartServer, &status);
        if (client == nullptr)
            return {};

        // A client of ours from here on: the end of the process waits for this call.
        const boundedcall::Holding holding;

        // From here on the server's own thread may tell that it quits; all it does is mark.
        link->client.store (client);
        if (jack.onInfoShutdown != nullptr)
            jack.onInfoShutdown (client, Link::serverQuitWithReason, link.get());
        else
            jack.onShutdown (client, Link::serverQuit, link.get());
        clients.links.push_back (link);

        // The ports this client plays into take its output; those it captures from, its input.
        Opened opened;
        opened.client = true;
        for (const auto& port : portsOf (jack, client, portIsInput))
            if (port.upToFirstOccurrenceOf (":", false, false) == output)
                opened.playbackPorts.add (port);

        for (const auto& port : portsOf (jack, client, portIsOutput))
            if (port.upToFirstOccurrenceOf (":", false, false) == input)
                opened.capturePorts.add (port);

        opened.playbackPorts.removeRange (maxChannels, opened.playbackPorts.size());
        opened.capturePorts.removeRange (maxChannels, opened.capturePorts.size());
        opened.rate = (double) jack.sampleRate (client);
        opened.size = (int) jack.bufferSize (client);
        return opened;
    }

    juce::String Link::start (const juce::StringArray& playback, const juce::StringArray& capture)
    {
        const std::lock_guard<std::mutex> held (calls);
        auto* own = live();

        if (own == nullptr)
            return "No JACK client: the JACK server is not running";

        const boundedcall::Holding holding;

        // Once a client: the ports stay registered while it lives, as the patchbay shows them.
        for (int i = ownOutputs.size(); i < playback.size(); ++i)
        {
            auto* port = jack.portRegister (own, ("out_" + juce::String (i + 1)).toRawUTF8(), audioPortType, portIsOutput, 0);
            if (port == nullptr)
                return "The JACK server would not take the client's ports";
            ownOutputs.add (port);
        }

        for (int i = ownInputs.size(); i < capture.size(); ++i)
        {
            auto* port = jack.portRegister (own, ("in_" + juce::String (i + 1)).toRawUTF8(), audioPortType, portIsInput, 0);
            if (port == nullptr)
                return "The JACK server would not take the client's ports";
            ownInputs.add (port);
        }

        jack.setProcess (own, process, this);
        // No process thread runs before the activation: a mark a cancelled one left goes.
        entered.store (0);
        leaving.store (false);

        if (jack.activate (own) != 0)
            return "The JACK server would not start the client";

        activated = true;

        for (int i = 0; i < ownOutputs.size(); ++i)
            if (activeOutputs[i])
                jack.connect (own, jack.portName (ownOutputs[i]), playback[i].toRawUTF8());

        for (int i = 0; i < ownInputs.size(); ++i)
            if (activeInputs[i])
                jack.connect (own, capture[i].toRawUTF8(), jack.portName (ownInputs[i]));

        return {};
    }

    void Link::end()
    {
        // The client is closed here, once this has both locks: a process that ended in the
        // middle of that close left the server refusing its next client.
        std::optional<boundedcall::Holding> holding;
        if (client.load() != nullptr)
            holding.emplace();

        const std::lock_guard<std::mutex> call (calls);
        auto& clients = Clients::get();
        const std::lock_guard<platform::TimedMutex> held (clients.lock);

        ended = true;
        clients.links.erase (std::remove_if (clients.links.begin(), clients.links.end(),
                                             [this] (const auto& link) { return link.get() == this; }),
                             clients.links.end());
        closeClient();
    }

    /** A JACK client playing into the ports of one other client, capturing from another's.

        Every call that waits on the server is made with a bound: a server that stopped answering
        (stopped by a signal, or the library stuck behind a client of it) leaves the call to finish
        on its own, holding the link, and the device says the server does not answer. */
    class JackDevice final : public juce::AudioIODevice
    {
    public:
        JackDevice (const Library& library, const juce::String& output, const juce::String& input)
            : AudioIODevice (output.isNotEmpty() ? output : input, "JACK"), link (std::make_shared<Link> (library)),
              outputName (output), inputName (input)
        {
            const auto opened = boundedcall::run<Opened> ([l = link, output, input] { return openClient (l, output, input); },
                                                          clientsWaitMs);
            // Left running past its bound, or behind another call that was: the server, or the
            // library with it, does not answer.
            if (! opened.has_value() || ! opened->lockTaken)
            {
                stuck = ! opened.has_value();
                lastError = noAnswer;
                return;
            }

            if (! opened->client)
            {
                lastError = "No JACK client could be opened: the JACK server is not running";
                return;
            }

            playbackPorts = opened->playbackPorts;
            capturePorts = opened->capturePorts;
            rate = opened->rate;
            size = opened->size;
        }

        ~JackDevice() override
        {
            close();

            // Ended with a bound too; left running, the end keeps the link, which the server's
            // threads may reach until the library lets go of the client.
            boundedcall::run<bool> ([l = link] { l->end(); return true; }, clientsWaitMs);
        }

        juce::StringArray getOutputChannelNames() override   { return shortNames (playbackPorts); }
        juce::StringArray getInputChannelNames() override    { return shortNames (capturePorts); }
        juce::Array<double> getAvailableSampleRates() override { return { currentRate() }; }
        juce::Array<int> getAvailableBufferSizes() override  { return { getCurrentBufferSizeSamples() }; }
        int getDefaultBufferSize() override                  { return getCurrentBufferSizeSamples(); }

        juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double, int) override
        {
            close();

            if (stuck || lastError == noAnswer)
                return lastError = noAnswer;

            if (link->live() == nullptr)
                return lastError = "No JACK client: the JACK server is not running";

            // The client is out of the graph (closed above, or never started): no block reads these.
            link->activeOutputs.clear();
            link->activeInputs.clear();
            for (int i = 0; i < playbackPorts.size(); ++i)
                link->activeOutputs.setBit (i, outputs[i]);
            for (int i = 0; i < capturePorts.size(); ++i)
                link->activeInputs.setBit (i, inputs[i]);

            const auto error = boundedcall::run<juce::String> ([l = link, playback = playbackPorts, capture = capturePorts]
                                                               { return l->start (playback, capture); },
                                                               clientsWaitMs);
            if (! error.has_value())
            {
                stuck = true;
                return lastError = noAnswer;
            }

            if (error->isNotEmpty())
                return lastError = *error;

            opened = true;
            lastError.clear();
            return {};
        }

        void close() override
        {
            stop();

            // A client whose server quit is not deactivated: there is nothing to tell it, and the
            // library was seen to fail there.
            if (! stuck && link->live() != nullptr)
                if (! boundedcall::run<bool> ([l = link] { l->deactivate(); return true; }, clientsWaitMs).has_value())
                    stuck = true;

            opened = false;
        }

        bool isOpen() override    { return opened && ! link->gone.load(); }
        bool isPlaying() override { return link->callback.load() != nullptr && ! link->gone.load(); }

        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            if (! isOpen() || newCallback == link->callback.load())
                return;

            stop();

            if (newCallback == nullptr)
                return;

            newCallback->audioDeviceAboutToStart (this);
            link->callback.store (newCallback);
        }

        void stop() override
        {
            auto* old = link->callback.exchange (nullptr);

            if (old == nullptr)
                return;

            // A block may have taken the callback just before: it ends before the callback hears
            // it stopped, even when the server has quit meanwhile (its notice can come while the
            // process thread is still inside a block, and the callback may go right after this).
            // A block never waits on the server, so this ends.
            while (link->inBlock.load())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            old->audioDeviceStopped();
        }

        juce::String getLastError() override { return lastError; }

        int getCurrentBufferSizeSamples() override
        {
            // Read anew: a server's buffer size can change under its clients.
            if (auto* client = link->live())
                size = (int) link->jack.bufferSize (client);

            return size;
        }

        double getCurrentSampleRate() override { return currentRate(); }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return link->activeOutputs; }
        juce::BigInteger getActiveInputChannels() const override  { return link->activeInputs; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override  { return 0; }

        const juce::String& input() const noexcept { return inputName; }

    private:
        static constexpr const char* noAnswer = "The JACK server does not answer";

        double currentRate()
        {
            if (auto* client = link->live())
                rate = (double) link->jack.sampleRate (client);

            return rate;
        }

        static juce::StringArray shortNames (const juce::StringArray& ports)
        {
            juce::StringArray names;
            for (const auto& port : ports)
                names.add (port.fromFirstOccurrenceOf (":", false, false));
            return names;
        }

        const std::shared_ptr<Link> link;
        const juce::String outputName, inputName;
        juce::StringArray playbackPorts, capturePorts;   // the other clients' ports, full names
        bool opened = false, stuck = false;
        double rate = 0.0;
        int size = 0;
        juce::String lastError;
    };

    /** The clients with ports to play into (outputs) and to capture from (inputs); may wait on
        the server. A device's live client looks; with none, a client of the look's own, opened
        and closed under one hold of the lock, so that no device's client opens beside it. */
    std::pair<juce::StringArray, juce::StringArray> lookAt (const Library& jack)
    {
        auto& clients = Clients::get();
        const std::unique_lock<platform::TimedMutex> held (clients.lock, std::chrono::milliseconds (clientsWaitMs));
        if (! held.owns_lock())
            return {};

        auto* client = clients.liveClient();
        const bool own = client == nullptr;

        // Inside the library's client open the look holds nothing of ours, and the end of the
        // process does not wait for it there (a library seen to hang in that open for good, its
        // lock held by a client that died, held every quit); from the moment its client exists
        // until it is closed, it does.
        std::optional<boundedcall::Holding> holding;

        if (own)
        {
            clients.closeClientsOfServersThatQuit();
            int status = 0;
            client = jack.clientOpen ("TavroFxLook", noStartServer, &status);
            if (client == nullptr)
                return {};
            holding.emplace();
        }

        juce::StringArray outputs, inputs;
        for (const auto& port : portsOf (jack, client, portIsInput))
            if (const auto owner = port.upToFirstOccurrenceOf (":", false, false); ! isOurs (owner))
                outputs.addIfNotAlreadyThere (owner);

        for (const auto& port : portsOf (jack, client, portIsOutput))
            if (const auto owner = port.upToFirstOccurrenceOf (":", false, false); ! isOurs (owner))
                inputs.addIfNotAlreadyThere (owner);

        if (own)
            jack.clientClose (client);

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
