#pragma once

#include "main/device/DeviceChoice.h"
#include "main/device/RoadDeviceManager.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/** What the window may know of the device: a copy, made by the device thread after each step. */
struct DeviceView
{
    std::uint64_t generation = 0;   // grows with every copy that differs from the one before

    bool opened = false;            // open() called and close() not since
    bool hasOutput = false, lacksOutput = false, aboutToLookAgain = false, noticeIsWarning = false;
    bool looking = false;           // a look for devices (which may wait on a server) runs now
    juce::String notice, noDeviceWords;

    // The device that plays, if any.
    juce::String typeName, deviceName;
    int activeInputs = 0, inputChannels = 0, bufferSize = 0;
    double sampleRate = 0.0;

    // For the settings window: what each type listed at its last look, and the manager's setup.
    struct TypeList
    {
        juce::String name;
        juce::StringArray outputs, inputs;
        bool operator== (const TypeList& other) const
        {
            return name == other.name && outputs == other.outputs && inputs == other.inputs;
        }
    };

    std::vector<TypeList> types;
    juce::String currentType, output, input;
    juce::Array<double> rates;
    juce::Array<int> bufferSizes;
    juce::String settingsError;   // the settings' last change that did not open, in the user's words
    std::uint64_t changesDone = 0;   // how many of the settings' requests have run

    bool sameAs (const DeviceView& other) const;
};

/** The one owner of the audio device, on a thread of its own.

    Everything that can wait on a sound server runs on the device thread, one step at a time:
    the looks for devices (a JACK client opened to list a server's ports, ALSA's list), trial
    opens, opening, closing, a change of rate or buffer size, and the reaction to a server that
    quit. A server can take seconds to answer, or to let go, while it starts or stops; the
    window's thread only ever reads the latest DeviceView and posts requests, so it never waits
    for one. The manager and the DeviceChoice are touched by no other thread once open() was
    called, the window's included.

    Between requests the thread looks at the device every pollMs: a device that stopped (a JACK
    server that quit marks its device, and nothing else, on its own thread) is closed here, once,
    and the next device looked for.

    The server's rate is asked on the message thread's side (the system's tools, on a worker of
    their own), and its answers come to the device thread as requests. */
class DeviceOwner
{
public:
    /** The owner takes the manager: a device that never lets go keeps it, left behind at the end. */
    DeviceOwner (std::unique_ptr<RoadDeviceManager> manager, juce::File stateFile);
    ~DeviceOwner();

    /** Waits, until `deadline` at the latest, for what is still letting go of a server: the
        threads that owners left to a device slow to let go (see the destructor), the threads of
        ALSA devices parked inside a server that does not answer, and calls left past their
        bound that hold a client or stream of ours (boundedcall::holdingOurs). For the end of
        the process, once the window is gone: a process that ends while its JACK client is
        closing leaves the server refusing the next client to come, for a moment. A call still
        inside a library that holds nothing of ours is not waited for.

        True when nothing at all is left inside a server's library, waited for or not; false
        means the process must end without taking its libraries apart (no static destructors,
        no unloading) under a thread still inside one. Message thread. */
    static bool waitForThreadsLeftBehind (std::chrono::steady_clock::time_point deadline);

    /** Whether anything that waitForThreadsLeftBehind() waits for is still letting go of a
        server right now. Any thread. */
    static bool stillLettingGo();

    /** Starts the thread, which opens the chosen device (or a fallback). */
    void open();

    /** Closes the device and ends the thread. Waits at most `waitMs` for a device that is slow to
        let go, and once the quit has started no longer than what is left of its bound
        (QuitBound): past that the thread is left to finish on its own, with the road's callback
        already cut off (see cutOff()). True when it finished in time. */
    bool close (int waitMs = 1500);

    /** Message thread, every tick of the window: the server's rate when asked for. */
    void service();

    DeviceView view() const;

    /** A change the user makes in the settings window, run on the device thread. */
    struct Change
    {
        enum class What { type, output, input, inputPair, rate, bufferSize, lookAgain } what = What::lookAgain;
        juce::String name;
        double number = 0.0;
    };

    /** Returns the request's number: done once DeviceView::changesDone reaches it. */
    std::uint64_t request (Change change);

    /** Runs `job` on the device thread with the manager and the choice, after what was asked
        before (tests: to stand in for a machine that changes, and to look at the manager). */
    void post (std::function<void (RoadDeviceManager&, DeviceChoice&)> job);

    /** post() and wait for it; never from the device thread itself. */
    void runAndWait (std::function<void (RoadDeviceManager&, DeviceChoice&)> job);

    /** The thread's id (tests). */
    std::thread::id threadId() const { return thread.get_id(); }

    static constexpr int pollMs = 100;

    /** A device that says it plays and has not called back for this long counts as stopped; 0:
        never (stand-in devices that call back only when a test drives them). By default on for
        the system's devices. Set before open(). */
    int stallMs = -1;
    static constexpr int defaultStallMs = 3000;

    /** The callback every device calls, gated: once cut off it is never called again, and the
        audio thread is out of it by the time cutOff() returns. */
    class Gate final : public juce::AudioIODeviceCallback
    {
    public:
        explicit Gate (juce::AudioIODeviceCallback& road) noexcept : road (road) {}
        void cutOff() noexcept;

        void audioDeviceAboutToStart (juce::AudioIODevice*) override;
        void audioDeviceStopped() override;
        void audioDeviceError (const juce::String&) override;
        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                               int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext& context) override;
        /** Blocks run since the start (any thread). */
        std::uint64_t blocks() const noexcept { return blockCount.load (std::memory_order_relaxed); }

    private:
        bool enter() noexcept;
        std::atomic<std::uint64_t> blockCount { 0 };
        juce::AudioIODeviceCallback& road;
        std::atomic<bool> open { true };
        std::atomic<int> inside { 0 };
    };

    /** The road the devices call (set before open()); the owner gates it. */
    void setRoad (juce::AudioIODeviceCallback& road);

    /** Message thread: the road is never called again, and no block runs in it once this returns. */
    void cutOff();

    /** Tests: how the server's rate is looked up (see DeviceChoice::serverLookUp). */
    platform::ServerRateWatch::LookUp serverLookUp = [] (const platform::StopCheck& stop)
    {
        return platform::lookUpServerRate (stop);
    };

    /** Tests: no server rate at all (as DeviceChoice::serverRate = nullptr). */
    bool askServerRate = true;

private:
    struct Core;   // everything the device thread touches, left behind with it if it never ends

    /** Queues a job for the device thread; returns its ticket, reached by Core::jobsRun once the
        job has run. */
    std::uint64_t enqueue (std::function<void()> job);

    /** Waits until the job with `ticket` has run or the thread has ended; at most `waitMs` when
        that is not negative. False when the time ran out. */
    bool waitFor (std::uint64_t ticket, int waitMs = -1);

    std::unique_ptr<Core> core;
    bool cutOffAlready = false;   // a close ran out of time
    std::unique_ptr<platform::ServerRateWatch> rateWatch;   // message thread
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (DeviceOwner)
};
