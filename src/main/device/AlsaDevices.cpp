/*
 * Provides a JUCE device type over ALSA in which every call that can wait on a sound server runs
 * through ask. Those calls are the capability query in the device's constructor and the opening of
 * streams. ask runs the call on its own thread with a time bound and records any PCM whose call
 * outlives that bound in Hanging; no further question goes to that PCM until the call returns. An
 * opened device runs a Session on its own thread, which reads input, calls the callback and writes
 * output block by block. close waits closeMs for that thread; past that, the thread is detached
 * and counted as parked until the server lets it finish.
 */
#include "main/device/AlsaDevices.h"

#include "main/device/BoundedCall.h"
#include "dsp/ResidentBuffer.h"

#include <map>

namespace alsadevices
{
namespace
{
    // Counts device threads that close detached while still inside the server; run decrements it
    // when such a thread finally ends.
    std::atomic<int>& parkedThreads()
    {
        static std::atomic<int> count { 0 };
        return count;
    }

    std::mutex boundsLock;
    Bounds currentBounds;

    // The bounds are copied when a type is made, so setBounds reaches only types made after it.
    Bounds boundsNow()
    {
        const std::lock_guard<std::mutex> held (boundsLock);
        return currentBounds;
    }

    /** The PCMs with a question or an open still hanging past its bound. A server that does not
        answer one does not answer the next either: asking again would only leave another thread
        waiting beside the first. */
    class Hanging
    {
    public:
        static Hanging& get()
        {
            // Deliberately never deleted.
            static auto* hanging = new Hanging();   // outlives the statics: a late call still ends here
            return *hanging;
        }

        bool contains (const juce::String& id)
        {
            const std::lock_guard<std::mutex> held (lock);
            return counts.count (id) > 0;
        }

        void add (const juce::String& id)
        {
            const std::lock_guard<std::mutex> held (lock);
            // A count per PCM, so two hangs on the same PCM need two removals before it is asked
            // again.
            ++counts[id];
        }

        void remove (const juce::String& id)
        {
            const std::lock_guard<std::mutex> held (lock);
            if (auto found = counts.find (id); found != counts.end() && --found->second <= 0)
                counts.erase (found);
        }

    private:
        std::mutex lock;
        std::map<juce::String, int> counts;
    };

    /** `call` on a thread of its own with a bound, keyed by the PCMs it waits on; none while one
        of them still hangs. */
    template <typename Result>
    std::optional<Result> ask (const juce::StringArray& ids, std::function<Result()> call, int waitMs)
    {
        // Any PCM still hanging refuses the whole question at once, without starting a thread.
        for (const auto& id : ids)
            if (Hanging::get().contains (id))
                return std::nullopt;

        // 0 running, 1 returned, 2 given up on: whichever of the call and the caller comes second
        // sees the other's mark, so a hang is marked until it returns and no longer.
        auto state = std::make_shared<std::atomic<int>> (0);

        auto result = boundedcall::run<Result> ([state, ids, call = std::move (call)]
        {
            auto answer = call();

            // Marks the call as returned; if the caller has already given up, this side undoes the
            // caller's marks.
            if (state->exchange (1) == 2)
                for (const auto& id : ids)
                    Hanging::get().remove (id);

            return answer;
        }, waitMs);

        if (result.has_value())
            return result;

        // Added before the exchange below, so that a call which sees state 2 always finds these
        // entries to remove.
        for (const auto& id : ids)
            Hanging::get().add (id);

        int running = 0;
        // The exchange fails only when the call returned between the timeout and here, so the
        // marks just added are undone at once.
        if (! state->compare_exchange_strong (running, 2))
            for (const auto& id : ids)
                Hanging::get().remove (id);

        return std::nullopt;
    }

    /** What the device's thread uses: left with the thread when it is parked. */
    struct Session
    {
        std::unique_ptr<Stream> input, output;
        juce::StringArray pcms;   // what the streams were opened on
        juce::AudioBuffer<float> inputs, outputs;
        std::vector<const float*> callbackInputs, streamOutputs;
        std::vector<float*> callbackOutputs, streamInputs;
        int frames = 0;

        // Swapped to null by stop; block reads it anew for each block.
        std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
        std::atomic<bool> inBlock { false }, stopping { false }, failed { false };
        // Counted after each block, including blocks run with no callback.
        std::atomic<std::uint64_t> blocks { 0 };

        std::mutex lock;   // the fields below
        std::condition_variable endedChanged;
        bool ended = false, parked = false;
        juce::String error;

        void run();
        bool block() noexcept;
        void fail (const juce::String& why);
    };

    void Session::fail (const juce::String& why)
    {
        const std::lock_guard<std::mutex> held (lock);
        error = why;
        failed.store (true);
    }

    bool Session::block() noexcept
    {
        // The input is read before the stopping check, so a block that has begun still drains its
        // input.
        if (input != nullptr && ! input->read (streamInputs.data(), (int) streamInputs.size(), frames))
            return false;

        // Returns true without writing, so run's loop sees stopping and ends normally rather than
        // as a failure.
        if (stopping.load())
            return true;

        // Marked first, then the callback read: stop() either sees the mark or this sees none.
        inBlock.store (true);

        if (auto* current = callback.load())
            current->audioDeviceIOCallbackWithContext (callbackInputs.data(), (int) callbackInputs.size(),
                                                       callbackOutputs.data(), (int) callbackOutputs.size(), frames, {});
        else
            outputs.clear();

        inBlock.store (false);
        blocks.fetch_add (1, std::memory_order_relaxed);

        // An input-only device never fails here; otherwise a failed write ends the loop.
        return output == nullptr || output->write (streamOutputs.data(), (int) streamOutputs.size(), frames);
    }

    void Session::run()
    {
        juce::ScopedNoDenormals noDenormals;

        while (! stopping.load())
        {
            if (! block())
            {
                // The message joins the output's error and the input's error, either of which may
                // be empty.
                fail ((output != nullptr ? output->error() : juce::String()) + (input != nullptr ? input->error() : juce::String()));
                break;
            }
        }

        // Closed here, on the thread that used them: a server that does not answer holds its
        // close too, and then holds only this thread.
        input.reset();
        output.reset();

        // The same lock that close holds while deciding to park, so either close sees ended or
        // this sees parked and undoes close's marks and count.
        const std::lock_guard<std::mutex> held (lock);
        ended = true;
        if (parked)
        {
            for (const auto& id : pcms)
                Hanging::get().remove (id);
            parkedThreads().fetch_sub (1);
        }
        endedChanged.notify_all();
    }

    struct Opened
    {
        std::unique_ptr<Stream> input, output;
        juce::String error;
    };

    //==============================================================================
    class AlsaDevice final : public juce::AudioIODevice
    {
    public:
        AlsaDevice (const juce::String& name, const juce::String& typeName, const juce::String& inputPcm,
                    const juce::String& outputPcm, std::shared_ptr<Backend> alsa, Bounds waits)
            : AudioIODevice (name, typeName), inputId (inputPcm), outputId (outputPcm),
              backend (std::move (alsa)), bounds (waits)
        {
            // The empty id is skipped and a PCM used for both directions is listed once.
            const auto in = inputId, out = outputId;
            juce::StringArray ids;
            for (const auto& id : { in, out })
                if (id.isNotEmpty())
                    ids.addIfNotAlreadyThere (id);

            // The backend lives as long as any call into it: the call holds it too.
            const auto asked = ask<Capabilities> (ids, [keep = backend, in, out]
            {
                Capabilities all;

                if (out.isNotEmpty())
                {
                    const auto outputs = keep->capabilities (out, true, false);
                    all.minOutputs = outputs.minOutputs;
                    all.maxOutputs = outputs.maxOutputs;
                    all.rates = outputs.rates;
                }

                if (in.isNotEmpty())
                {
                    const auto inputs = keep->capabilities (in, false, true);
                    all.minInputs = inputs.minInputs;
                    all.maxInputs = inputs.maxInputs;
                    // The output's rates come first; the input's are used only when the output
                    // offered none.
                    if (all.rates.isEmpty())
                        all.rates = inputs.rates;
                }

                return all;
            }, bounds.askMs);

            // With no answer the defaults of caps stay, and open refuses with noAnswer.
            answered = asked.has_value();
            if (answered)
                caps = *asked;

            // At most 32 channels are named and offered in each direction.
            caps.maxOutputs = juce::jmin (caps.maxOutputs, maxChannels);
            caps.maxInputs = juce::jmin (caps.maxInputs, maxChannels);

            for (int i = 0; i < caps.maxOutputs; ++i)
                outputNames.add ("Output " + juce::String (i + 1));
            for (int i = 0; i < caps.maxInputs; ++i)
                inputNames.add ("Input " + juce::String (i + 1));
        }

        ~AlsaDevice() override { close(); }

        const juce::String inputId, outputId;

        juce::StringArray getOutputChannelNames() override     { return outputNames; }
        juce::StringArray getInputChannelNames() override      { return inputNames; }
        juce::Array<double> getAvailableSampleRates() override { return caps.rates; }
        int getDefaultBufferSize() override                    { return 512; }

        juce::Array<int> getAvailableBufferSizes() override
        {
            juce::Array<int> sizes;
            // Steps of 16 below 64, 32 below 512, 64 below 1024, 128 below 2048, then 256: 16, 32,
            // 48, 64, 96 and so on up to 8192.
            for (int size = 16; size <= 8192; size += size < 64 ? 16 : size < 512 ? 32 : size < 1024 ? 64 : size < 2048 ? 128 : 256)
                sizes.add (size);
            return sizes;
        }

        juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int size) override
        {
            close();
            lastError.clear();

            if (! answered)
                return lastError = noAnswer;

            activeOutputs = channelsWanted (outs, caps.minOutputs, caps.maxOutputs, outputId);
            activeInputs = channelsWanted (ins, caps.minInputs, caps.maxInputs, inputId);
            // The stream is opened wide enough for the highest active channel and at least the
            // minimum. With bits 1 and 3 asked and a minimum of 2, channelsWanted gives bits 0, 1
            // and 3, so the count is 4.
            const auto outputCount = activeOutputs.isZero() ? 0 : juce::jmax (caps.minOutputs, activeOutputs.getHighestBit() + 1);
            const auto inputCount = activeInputs.isZero() ? 0 : juce::jmax (caps.minInputs, activeInputs.getHighestBit() + 1);

            if (outputCount == 0 && inputCount == 0)
                return lastError = "no channels";

            frames = size > 0 ? size : getDefaultBufferSize();
            // With no rate asked, the first rate the device reported is used, or 44100 when it
            // reported none.
            const auto wantedRate = rate > 0.0 ? rate : (caps.rates.isEmpty() ? 44100.0 : caps.rates.getFirst());
            auto opened = openStreams (inputCount, outputCount, wantedRate);

            // No value means the open hung past openMs or a PCM was already hanging.
            if (! opened.has_value())
                return lastError = noAnswer;

            if (opened->error.isNotEmpty())
                return lastError = opened->error;

            start (std::move (*opened), inputCount, outputCount);
            return {};
        }

        void close() override
        {
            // The callback is stopped first, so audioDeviceStopped runs on this thread before the
            // stream thread is told to end.
            stop();

            if (session == nullptr)
                return;

            session->stopping.store (true);

            {
                std::unique_lock<std::mutex> held (session->lock);

                // The session lock is held while deciding between join and park, so run cannot end
                // unseen in between.
                if (session->endedChanged.wait_for (held, std::chrono::milliseconds (bounds.closeMs), [this] { return session->ended; }))
                {
                    held.unlock();
                    thread.join();
                }
                else
                {
                    // Still inside the server's library: the thread keeps its session and ends
                    // by itself once the server answers. Nothing calls back from it any more.
                    // Its PCMs count as hanging until then: a frozen PipeWire still opens a new
                    // stream at once and takes its first blocks, so a reopen would look like
                    // sound, stall again and leave one more thread waiting.
                    session->parked = true;
                    parkedThreads().fetch_add (1);
                    for (const auto& id : session->pcms)
                        Hanging::get().add (id);
                    // The detached thread keeps the session alive through its own shared pointer,
                    // so session.reset below does not free it.
                    thread.detach();
                }
            }

            session.reset();
        }

        bool isOpen() override    { return session != nullptr; }
        // A session whose thread failed counts as open but no longer playing.
        bool isPlaying() override { return session != nullptr && session->callback.load() != nullptr && ! session->failed.load(); }

        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            // Starting the callback that is already running does nothing.
            if (session == nullptr || newCallback == session->callback.load())
                return;

            stop();

            if (newCallback == nullptr)
                return;

            // The callback is prepared before it is stored, so the device thread never calls one
            // that has not been told to start.
            newCallback->audioDeviceAboutToStart (this);
            session->callback.store (newCallback);
        }

        void stop() override
        {
            if (session == nullptr)
                return;

            // The exchange lets only one stop take the old callback and call audioDeviceStopped.
            auto* old = session->callback.exchange (nullptr);

            if (old == nullptr)
                return;

            // A block that took the callback just before ends in a moment: blocks never wait.
            while (session->inBlock.load())
                std::this_thread::yield();

            old->audioDeviceStopped();
        }

        juce::String getLastError() override
        {
            // Once the thread has failed, its error replaces the last open's error; it is read
            // under the session lock that fail writes it under.
            if (session != nullptr && session->failed.load())
            {
                const std::lock_guard<std::mutex> held (session->lock);
                return session->error;
            }

            return lastError;
        }

        int getCurrentBufferSizeSamples() override { return frames; }
        double getCurrentSampleRate() override     { return currentRate; }
        int getCurrentBitDepth() override          { return bitDepth; }
        // Empty while closed, even though the last masks are kept.
        juce::BigInteger getActiveOutputChannels() const override { return session != nullptr ? activeOutputs : juce::BigInteger(); }
        juce::BigInteger getActiveInputChannels() const override  { return session != nullptr ? activeInputs : juce::BigInteger(); }
        int getOutputLatencyInSamples() override   { return outputLatency; }
        int getInputLatencyInSamples() override    { return inputLatency; }

        /** Blocks run since it opened (tests). */
        std::uint64_t blocksRun() const { return session != nullptr ? session->blocks.load() : 0; }

    private:
        static constexpr int maxChannels = 32;

        static juce::BigInteger channelsWanted (const juce::BigInteger& asked, int minimum, int maximum, const juce::String& id)
        {
            juce::BigInteger active;

            // Empty when the direction has no PCM, nothing was asked or the device offers no
            // channels; asked bits at or above the maximum are dropped.
            if (id.isEmpty() || asked.isZero() || maximum <= 0)
                return active;

            for (int i = 0; i < maximum; ++i)
                active.setBit (i, asked[i]);

            // A device that opens only with so many channels gets them all.
            if (! active.isZero())
                active.setRange (0, juce::jmin (minimum, maximum), true);

            return active;
        }

        std::optional<Opened> openStreams (int inputCount, int outputCount, double wantedRate)
        {
            auto keep = backend;
            const auto in = inputId, out = outputId;
            const auto size = frames;
            juce::StringArray ids;
            // Only the PCMs of directions actually opened are keyed, so a hang on an unused PCM
            // does not block this open.
            if (inputCount > 0)
                ids.add (in);
            if (outputCount > 0)
                ids.addIfNotAlreadyThere (out);

            return ask<Opened> (ids, [keep, in, out, inputCount, outputCount, wantedRate, size]
            {
                Opened opened;

                // The input first: some drivers are known to refuse it opened after the output.
                if (inputCount > 0)
                    opened.input = keep->open (in, true, inputCount, wantedRate, size, opened.error);

                if (opened.error.isEmpty() && outputCount > 0)
                    opened.output = keep->open (out, false, outputCount, wantedRate, size, opened.error);

                // On any error both streams are dropped, so an Opened holds either streams or an
                // error message.
                if (opened.error.isNotEmpty())
                {
                    opened.input.reset();
                    opened.output.reset();
                }

                return opened;
            }, bounds.openMs);
        }

        void start (Opened opened, int inputCount, int outputCount)
        {
            session = std::make_shared<Session>();
            auto& s = *session;
            s.frames = frames;
            s.input = std::move (opened.input);
            s.output = std::move (opened.output);
            // Only PCMs whose streams were opened are recorded; close marks these as hanging when
            // it parks.
            if (s.input != nullptr)
                s.pcms.add (inputId);
            if (s.output != nullptr)
                s.pcms.addIfNotAlreadyThere (outputId);

            auto* anyStream = s.output != nullptr ? s.output.get() : s.input.get();
            currentRate = anyStream->rate();
            bitDepth = anyStream->bitDepth();
            outputLatency = s.output != nullptr ? s.output->latency() : 0;
            inputLatency = s.input != nullptr ? s.input->latency() : 0;

            // At least one channel each, so a direction left unopened still has a valid buffer.
            s.inputs.setSize (juce::jmax (1, inputCount), frames);
            s.outputs.setSize (juce::jmax (1, outputCount), frames);
            s.inputs.clear();
            s.outputs.clear();
            dsp::makeResident (s.inputs);
            dsp::makeResident (s.outputs);

            // The stream reads and writes every channel it was opened with, while the callback
            // sees only the active ones, in ascending order.
            for (int i = 0; i < inputCount; ++i)
            {
                s.streamInputs.push_back (s.inputs.getWritePointer (i));
                if (activeInputs[i])
                    s.callbackInputs.push_back (s.inputs.getReadPointer (i));
            }

            for (int i = 0; i < outputCount; ++i)
            {
                s.streamOutputs.push_back (s.outputs.getReadPointer (i));
                if (activeOutputs[i])
                    s.callbackOutputs.push_back (s.outputs.getWritePointer (i));
            }

            auto running = session;
            // The thread captures its own copy of the session pointer, so the session outlives the
            // device when the thread is parked.
            thread = std::thread ([running] { running->run(); });
        }

        std::shared_ptr<Backend> backend;
        const Bounds bounds;
        Capabilities caps;
        bool answered = false;
        juce::StringArray outputNames, inputNames;

        std::shared_ptr<Session> session;
        std::thread thread;
        juce::BigInteger activeOutputs, activeInputs;
        int frames = 512, bitDepth = 32, outputLatency = 0, inputLatency = 0;
        double currentRate = 0.0;
        juce::String lastError;
    };

    //==============================================================================
    class AlsaType final : public juce::AudioIODeviceType
    {
    public:
        AlsaType (std::shared_ptr<Backend> alsa, Bounds waits)
            : AudioIODeviceType ("ALSA"), backend (std::move (alsa)), bounds (waits)
        {
        }

        void scanForDevices() override
        {
            // The listing reads ALSA's configuration and opens no stream: it never waits on a server.
            listing = backend->list();
            // Duplicate names get numbers appended, so each name picks one index into the id
            // lists.
            listing.outputNames.appendNumbersToDuplicates (false, true);
            listing.inputNames.appendNumbersToDuplicates (false, true);
        }

        juce::StringArray getDeviceNames (bool wantInputNames) const override
        {
            return wantInputNames ? listing.inputNames : listing.outputNames;
        }

        int getDefaultDeviceIndex (bool forInput) const override
        {
            // The index of the PCM with the id "default", or 0 when there is none.
            return juce::jmax (0, (forInput ? listing.inputIds : listing.outputIds).indexOf ("default"));
        }

        bool hasSeparateInputsAndOutputs() const override { return true; }

        int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
        {
            if (auto* ours = dynamic_cast<AlsaDevice*> (device))
                return asInput ? listing.inputIds.indexOf (ours->inputId) : listing.outputIds.indexOf (ours->outputId);

            return -1;
        }

        juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
        {
            const auto output = listing.outputNames.indexOf (outputName);
            const auto input = listing.inputNames.indexOf (inputName);

            // The device is named after its output when that name is known, and after its input
            // otherwise.
            if (output < 0 && input < 0)
                return nullptr;

            return new AlsaDevice (output >= 0 ? outputName : inputName, getTypeName(),
                                   input >= 0 ? listing.inputIds[input] : juce::String(),
                                   output >= 0 ? listing.outputIds[output] : juce::String(), backend, bounds);
        }

    private:
        std::shared_ptr<Backend> backend;
        const Bounds bounds;
        Listing listing;
    };
}

std::unique_ptr<juce::AudioIODeviceType> makeType (std::shared_ptr<Backend> backend)
{
    // A null backend falls back to systemBackend.
    return std::make_unique<AlsaType> (backend != nullptr ? std::move (backend) : systemBackend(), boundsNow());
}

void setBounds (Bounds bounds)
{
    const std::lock_guard<std::mutex> held (boundsLock);
    currentBounds = bounds;
}

int stillParked()
{
    return parkedThreads().load();
}

int stillHanging()
{
    // Parked device threads plus bounded calls that have not yet returned.
    return parkedThreads().load() + boundedcall::stillRunning().load();
}
}
