#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/** ALSA's devices, made here rather than by the framework.

    A sound server's stream (ALSA's default under PipeWire) can stop answering for any time: the
    server frozen, overloaded or held in a debugger. The thread that writes to it then waits
    inside the server's library, and nothing makes it return before the server does. The
    framework's device, closed then, ends that thread by force, and the process with it. Here
    nothing waits on a stream without a bound. A device whose thread does not come back in time
    is parked: the thread keeps its streams, closes them itself once the server answers, and
    ends; the device closes at once and its callback is never called again. Opening a device,
    and asking it what it can do, are bounded the same way, and a stream still hanging is not
    opened a second time beside it.

    Devices are named as the framework names them, so a choice kept by an earlier build opens. */
namespace alsadevices
{
    /** One open stream, playback or capture. Every call may wait on a sound server. */
    class Stream
    {
    public:
        virtual ~Stream() = default;   // closes the stream

        /** One block of non-interleaved float; false once the stream has failed for good. */
        virtual bool write (const float* const* channels, int numChannels, int frames) = 0;
        virtual bool read (float* const* channels, int numChannels, int frames) = 0;

        virtual double rate() const = 0;
        virtual int latency() const = 0;
        virtual int bitDepth() const = 0;
        virtual juce::String error() const = 0;
    };

    struct Capabilities
    {
        int minOutputs = 0, maxOutputs = 0, minInputs = 0, maxInputs = 0;
        juce::Array<double> rates;
    };

    struct Listing
    {
        juce::StringArray outputNames, outputIds, inputNames, inputIds;
    };

    /** What the devices ask of ALSA; tests stand in for it with streams that hang. */
    class Backend
    {
    public:
        virtual ~Backend() = default;

        /** The PCMs ALSA's configuration names (no stream is opened). */
        virtual Listing list() = 0;

        /** Opens the PCM to ask what it can do; may wait on a server. */
        virtual Capabilities capabilities (const juce::String& id, bool output, bool input) = 0;

        /** Opens and sets up a stream; null with `error` set when it would not open. */
        virtual std::unique_ptr<Stream> open (const juce::String& id, bool capture, int channels, double rate,
                                              int frames, juce::String& error) = 0;
    };

    std::shared_ptr<Backend> systemBackend();

    /** The type the device manager lists as "ALSA". */
    std::unique_ptr<juce::AudioIODeviceType> makeType (std::shared_ptr<Backend> backend = {});

    /** The waits, in ms. */
    struct Bounds
    {
        int askMs = 2500;     // what a PCM can do
        int openMs = 4000;    // opening and setting up its streams
        int closeMs = 500;    // the device's thread, to end once told to
    };

    /** Every type made from now on waits so long (tests: shorter). */
    void setBounds (Bounds);

    /** Device threads parked with their streams that have not ended yet (any thread). */
    int stillParked();

    /** Parked device threads, and calls into a server's library (ALSA's or JACK's) left running
        past their bound, that have not come back yet (any thread). The process should not end
        its libraries under them. */
    int stillHanging();

    /** The reason a device gives when its server did not answer in time. */
    inline const char* const noAnswer = "The sound server does not answer";
}
