#include "main/device/DeviceOwner.h"

#include "main/device/AlsaDevices.h"
#include "main/device/BoundedCall.h"
#include "main/device/QuitBound.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace
{
    /** The threads left behind, each as a wait for its end until a deadline (true: it ended). */
    struct LeftBehind
    {
        using Ended = std::function<bool (std::chrono::steady_clock::time_point)>;
        std::mutex lock;
        std::vector<Ended> threads;
    };

    LeftBehind& leftBehind()
    {
        // Never destroyed: a thread left behind may still run while the statics go.
        static auto* list = new LeftBehind();
        return *list;
    }
}

bool DeviceView::sameAs (const DeviceView& other) const
{
    return opened == other.opened && hasOutput == other.hasOutput && lacksOutput == other.lacksOutput
        && aboutToLookAgain == other.aboutToLookAgain && noticeIsWarning == other.noticeIsWarning
        && looking == other.looking && notice == other.notice && noDeviceWords == other.noDeviceWords
        && typeName == other.typeName && deviceName == other.deviceName && activeInputs == other.activeInputs && inputChannels == other.inputChannels
        && changesDone == other.changesDone
        && bufferSize == other.bufferSize && sampleRate == other.sampleRate && types == other.types
        && currentType == other.currentType && output == other.output && input == other.input
        && rates == other.rates && bufferSizes == other.bufferSizes && settingsError == other.settingsError;
}

//==============================================================================
bool DeviceOwner::Gate::enter() noexcept
{
    inside.fetch_add (1);

    if (open.load())
        return true;

    inside.fetch_sub (1);
    return false;
}

void DeviceOwner::Gate::cutOff() noexcept
{
    open.store (false);

    // A block that entered before ends in a moment: blocks never wait.
    while (inside.load() > 0)
        std::this_thread::yield();
}

void DeviceOwner::Gate::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (enter())
    {
        road.audioDeviceAboutToStart (device);
        inside.fetch_sub (1);
    }
}

void DeviceOwner::Gate::audioDeviceStopped()
{
    if (enter())
    {
        road.audioDeviceStopped();
        inside.fetch_sub (1);
    }
}

void DeviceOwner::Gate::audioDeviceError (const juce::String& message)
{
    if (enter())
    {
        road.audioDeviceError (message);
        inside.fetch_sub (1);
    }
}

void DeviceOwner::Gate::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                          int numOutputs, int numSamples,
                                                          const juce::AudioIODeviceCallbackContext& context)
{
    blockCount.fetch_add (1, std::memory_order_relaxed);

    if (enter())
    {
        road.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
        inside.fetch_sub (1);
        return;
    }

    for (int i = 0; i < numOutputs; ++i)
        if (outputs[i] != nullptr)
            juce::FloatVectorOperations::clear (outputs[i], numSamples);
}

//==============================================================================
struct DeviceOwner::Core
{
    Core (std::unique_ptr<RoadDeviceManager> m, const juce::File& file)
        : manager (std::move (m)),
          choice (std::make_unique<DeviceChoice> (*manager, file, false))
    {
        choice->onLook = [this]
        {
            lookedSinceWatch = true;
            publish (true);
        };
    }

    void run();
    void apply (const Change& change);
    void publish (bool looking);
    juce::AudioIODeviceType* typeNamed (const juce::String& name);

    std::unique_ptr<RoadDeviceManager> manager;
    std::unique_ptr<DeviceChoice> choice;
    std::unique_ptr<Gate> gate;

    std::mutex lock;                  // the queue and the flags below
    std::condition_variable wake, finished;
    std::deque<std::function<void()>> jobs;
    bool stopping = false, done = false;
    std::uint64_t jobsPosted = 0, jobsRun = 0;

    mutable std::mutex viewLock;      // held only to copy the view in or out
    DeviceView latest;

    std::atomic<std::uint64_t> changesAsked { 0 };
    std::uint64_t changesDone = 0;   // device thread

    // The server's rate: the window's watch stores each answer, then posts the change. A device
    // that opens meanwhile reads it as it is made or once it is open, or the change follows it.
    std::atomic<double> serverRate { 0.0 };
    std::atomic<bool> serverRateWanted { false };
    static constexpr double notAskedAgain = -1.0e300;
    std::atomic<double> serverAskedSinceMs { notAskedAgain };   // an answer older than this will not do

    bool closedOnPurpose = false;     // message thread: close() called and open() not since

    // Device thread only.
    void watchForStall();
    int stallMs = 0;
    std::uint64_t blocksSeen = 0;
    bool lookedSinceWatch = false;   // a device may have opened since: its blocks are yet to come
    double blocksMovedMs = 0.0;
    bool opened = false;
    juce::String settingsError;
};

void DeviceOwner::Core::run()
{
    for (;;)
    {
        std::function<void()> job;

        {
            std::unique_lock<std::mutex> held (lock);
            wake.wait_for (held, std::chrono::milliseconds (pollMs), [this] { return stopping || ! jobs.empty(); });

            if (! jobs.empty())
            {
                job = std::move (jobs.front());
                jobs.pop_front();
            }
            else if (stopping)
            {
                break;
            }
        }

        if (job)
        {
            lookedSinceWatch = true;   // a request may open another device
            job();

            // What the job left (a device it stopped, one the settings opened) is looked at before
            // the window is told, so it never reads a stopped device with no reason given.
            if (opened)
                choice->tick (juce::Time::getMillisecondCounterHiRes());

            publish (false);

            const std::lock_guard<std::mutex> held (lock);
            ++jobsRun;
            finished.notify_all();
            continue;
        }

        // A device that stopped (its server quit, its card went) is closed here and the next one
        // looked for; a device the user chose is looked for while a fallback plays.
        if (opened)
        {
            watchForStall();
            choice->tick (juce::Time::getMillisecondCounterHiRes());
            manager->noticeOutsideChanges();
        }

        publish (false);
    }

    // The manager goes on the thread that used it: its types let go of their libraries here.
    choice.reset();
    manager.reset();

    const std::lock_guard<std::mutex> held (lock);
    done = true;
    finished.notify_all();
}

void DeviceOwner::Core::watchForStall()
{
    if (stallMs <= 0 || gate == nullptr)
        return;

    // A stream that says it plays and runs no block plays nothing: a sound server restarted under
    // ALSA's default was seen to leave one behind, with no line and no sound.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto blocks = gate->blocks();

    if (! choice->hasOutput() || blocks != blocksSeen || std::exchange (lookedSinceWatch, false))
    {
        blocksSeen = blocks;
        blocksMovedMs = now;
    }
    else if (now - blocksMovedMs >= stallMs)
    {
        choice->deviceStalled();
        blocksMovedMs = now;
    }
}

juce::AudioIODeviceType* DeviceOwner::Core::typeNamed (const juce::String& name)
{
    for (auto* type : manager->getAvailableDeviceTypes())
        if (type->getTypeName() == name)
            return type;

    return nullptr;
}

void DeviceOwner::Core::apply (const Change& change)
{
    settingsError.clear();
    juce::String error;

    if (change.what == Change::What::lookAgain)
    {
        publish (true);
        for (auto* type : manager->getAvailableDeviceTypes())
            type->scanForDevices();
    }
    else if (change.what == Change::What::type)
    {
        if (auto* type = typeNamed (change.name))
        {
            // A type lists the devices of its last look: a server started since would be missing.
            publish (true);
            type->scanForDevices();

            // Closed first: the framework pauses a second and a half between two types while a
            // device is open.
            if (type->getTypeName() != manager->getCurrentAudioDeviceType())
            {
                manager->closeAudioDevice();
                manager->setCurrentAudioDeviceType (type->getTypeName(), true);
            }
        }
    }
    else
    {
        auto setup = manager->getAudioDeviceSetup();

        if (change.what == Change::What::output)
        {
            setup.outputDeviceName = change.name;
        }
        else if (change.what == Change::What::input)
        {
            setup.inputDeviceName = change.name;
        }
        else if (change.what == Change::What::inputPair)
        {
            setup.useDefaultInputChannels = false;
            setup.inputChannels.clear();
            if (change.number > 0.0)
                if (auto* device = manager->getCurrentAudioDevice())
                    setup.inputChannels.setRange (0, juce::jmin (2, device->getInputChannelNames().size()), true);
        }
        else if (change.what == Change::What::rate)
            setup.sampleRate = change.number;
        else
            setup.bufferSize = (int) change.number;

        publish (true);
        error = manager->setAudioDeviceSetup (setup, true);
    }

    if (error.isNotEmpty())
        settingsError = choice->lastFailureInPlainWords (error);

    choice->settingsChanged();
    ++changesDone;
}

void DeviceOwner::Core::publish (bool looking)
{
    // Said at once: what follows may itself wait on a server (the manager's first look at its types).
    if (looking)
    {
        const std::lock_guard<std::mutex> held (viewLock);
        if (! latest.looking)
        {
            latest.looking = true;
            ++latest.generation;
        }
    }

    DeviceView view;
    view.opened = opened;
    view.looking = looking;
    view.hasOutput = choice->hasOutput();
    view.lacksOutput = choice->lacksOutput();
    // A look that runs now may find a device to play on: what plays need not stop for it.
    view.aboutToLookAgain = choice->aboutToLookAgain() || (looking && view.lacksOutput);
    view.noticeIsWarning = choice->noticeIsWarning();
    view.notice = choice->notice();
    view.noDeviceWords = choice->noDeviceWords();
    view.settingsError = settingsError;
    view.changesDone = changesDone;

    if (auto* device = manager->getCurrentAudioDevice())
    {
        view.typeName = device->getTypeName();
        view.deviceName = device->getName();

        if (device->isOpen())
        {
            view.activeInputs = device->getActiveInputChannels().countNumberOfSetBits();
            view.inputChannels = device->getInputChannelNames().size();
            view.bufferSize = device->getCurrentBufferSizeSamples();
            view.sampleRate = device->getCurrentSampleRate();
            view.rates = device->getAvailableSampleRates();
            view.bufferSizes = device->getAvailableBufferSizes();
        }
    }

    for (auto* type : manager->getAvailableDeviceTypes())
        view.types.push_back ({ type->getTypeName(), type->getDeviceNames (false), type->getDeviceNames (true) });

    const auto setup = manager->getAudioDeviceSetup();
    view.currentType = manager->getCurrentAudioDeviceType();
    view.output = setup.outputDeviceName;
    view.input = setup.inputDeviceName;

    const std::lock_guard<std::mutex> held (viewLock);

    if (view.sameAs (latest))
        return;

    view.generation = latest.generation + 1;
    latest = std::move (view);
}

//==============================================================================
DeviceOwner::DeviceOwner (std::unique_ptr<RoadDeviceManager> manager, juce::File stateFile)
    : core (std::make_unique<Core> (std::move (manager), stateFile))
{
}

DeviceOwner::~DeviceOwner()
{
    if (! thread.joinable())
        return;

    {
        const std::lock_guard<std::mutex> held (core->lock);
        core->stopping = true;
        core->wake.notify_all();
    }

    // A close that was not waited for to its end is not waited for again.
    bool done = false;
    {
        std::unique_lock<std::mutex> held (core->lock);
        const auto waitMs = cutOffAlready ? 0 : QuitBound::process().shareMs (500);
        done = core->finished.wait_for (held, std::chrono::milliseconds (waitMs), [this] { return core->done; });
    }

    if (done)
    {
        thread.join();
        return;
    }

    // A device that never lets go (a server on its way out) keeps the thread: it is left to end
    // on its own, with what it uses, and no block reaches the road any more.
    if (core->gate != nullptr)
        core->gate->cutOff();

    thread.detach();
    auto* c = core.release();

    auto& list = leftBehind();
    const std::lock_guard<std::mutex> held (list.lock);
    list.threads.push_back ([c] (std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock<std::mutex> coreHeld (c->lock);
        return c->finished.wait_until (coreHeld, deadline, [c] { return c->done; });
    });
}

namespace
{
    /** Whether every thread left behind has ended, waiting for them until `deadline`. */
    bool threadsLeftBehindEnded (std::chrono::steady_clock::time_point deadline)
    {
        std::vector<LeftBehind::Ended> threads;
        {
            auto& list = leftBehind();
            const std::lock_guard<std::mutex> held (list.lock);
            threads = list.threads;
        }

        bool allEnded = true;
        for (auto& ended : threads)
            allEnded = ended (deadline) && allEnded;

        return allEnded;
    }

    /** A device's thread parked inside a server's library, and a call that opened a client or
        stream of ours, let go of it once the server answers: the server then sees it leave. A
        call that holds nothing of ours (a JACK look still inside the library's client open)
        would let go of nothing. */
    bool holdingSomethingOfOurs()
    {
        return alsadevices::stillParked() > 0 || boundedcall::holdingOurs().load() > 0;
    }
}

bool DeviceOwner::stillLettingGo()
{
    return ! threadsLeftBehindEnded (std::chrono::steady_clock::now()) || holdingSomethingOfOurs();
}

bool DeviceOwner::waitForThreadsLeftBehind (std::chrono::steady_clock::time_point deadline)
{
    const auto allEnded = threadsLeftBehindEnded (deadline);

    while (holdingSomethingOfOurs() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    // Waited for or not, whatever is still inside a library keeps the libraries from being
    // taken apart under it.
    return allEnded && alsadevices::stillHanging() == 0;
}

void DeviceOwner::setRoad (juce::AudioIODeviceCallback& road)
{
    jassert (! thread.joinable());
    core->gate = std::make_unique<Gate> (road);
    core->manager->setRoad (core->gate.get());
}

void DeviceOwner::cutOff()
{
    if (core->gate != nullptr)
        core->gate->cutOff();
}

void DeviceOwner::open()
{
    auto* c = core.get();
    core->closedOnPurpose = false;

    if (askServerRate)
    {
        c->choice->serverRate = [c]
        {
            c->serverRateWanted.store (true);
            return c->serverRate.load();
        };
        c->choice->askServerSince = [c] (double sinceMs)
        {
            c->serverAskedSinceMs.store (sinceMs);
            c->serverRateWanted.store (true);
        };
    }
    else
    {
        c->choice->serverRate = nullptr;
        c->choice->askServerSince = nullptr;
    }

    if (! thread.joinable())
    {
        c->stallMs = stallMs >= 0 ? stallMs : (c->manager->usesSystemTypes() ? defaultStallMs : 0);
        thread = std::thread ([c] { c->run(); });
    }

    post ([c] (RoadDeviceManager&, DeviceChoice& choice)
    {
        c->opened = true;
        choice.open();
    });
}

bool DeviceOwner::close (int waitMs)
{
    if (! thread.joinable())
        return true;

    core->closedOnPurpose = true;
    waitMs = QuitBound::process().shareMs (waitMs);

    auto* c = core.get();
    const auto inTime = waitFor (enqueue ([c]
    {
        c->opened = false;
        c->choice->close();
    }), waitMs);

    // Past the wait the device may still call: the road is cut off from it instead.
    if (! inTime)
    {
        cutOffAlready = true;
        if (c->gate != nullptr)
            c->gate->cutOff();
    }

    return inTime;
}

void DeviceOwner::service()
{
    auto* c = core.get();

    if (! c->serverRateWanted.exchange (false))
        return;

    if (rateWatch == nullptr)
    {
        rateWatch = std::make_unique<platform::ServerRateWatch> (serverLookUp);
        rateWatch->onChange = [this, c] (double rate)
        {
            c->serverRate.store (rate);
            post ([] (RoadDeviceManager&, DeviceChoice& choice) { choice.serverRateChanged(); });
        };
    }

    // A look asked for since the device last opened, when one is, else one not too old.
    const auto nowMs = juce::Time::getMillisecondCounterHiRes();
    const auto since = c->serverAskedSinceMs.exchange (Core::notAskedAgain);
    rateWatch->refresh (nowMs, std::max (since, nowMs - platform::ServerRateWatch::maxAgeMs));
}

DeviceView DeviceOwner::view() const
{
    // Closed on purpose, the device is nobody's concern, even while a slow one still lets go.
    if (core->closedOnPurpose)
        return {};

    const std::lock_guard<std::mutex> held (core->viewLock);
    return core->latest;
}

std::uint64_t DeviceOwner::request (Change change)
{
    auto* c = core.get();
    const auto number = ++c->changesAsked;
    post ([c, change] (RoadDeviceManager&, DeviceChoice&) { c->apply (change); });
    return number;
}

void DeviceOwner::post (std::function<void (RoadDeviceManager&, DeviceChoice&)> job)
{
    auto* c = core.get();
    enqueue ([c, j = std::move (job)] { j (*c->manager, *c->choice); });
}

void DeviceOwner::runAndWait (std::function<void (RoadDeviceManager&, DeviceChoice&)> job)
{
    jassert (std::this_thread::get_id() != thread.get_id());

    if (! thread.joinable())
    {
        job (*core->manager, *core->choice);
        return;
    }

    auto* c = core.get();
    waitFor (enqueue ([c, j = std::move (job)] { j (*c->manager, *c->choice); }));
}

std::uint64_t DeviceOwner::enqueue (std::function<void()> job)
{
    auto* c = core.get();
    const std::lock_guard<std::mutex> held (c->lock);
    c->jobs.push_back (std::move (job));
    c->wake.notify_all();
    return ++c->jobsPosted;
}

bool DeviceOwner::waitFor (std::uint64_t ticket, int waitMs)
{
    auto* c = core.get();
    std::unique_lock<std::mutex> held (c->lock);
    const auto reached = [c, ticket] { return c->jobsRun >= ticket || c->done; };

    if (waitMs < 0)
    {
        c->finished.wait (held, reached);
        return true;
    }

    return c->finished.wait_for (held, std::chrono::milliseconds (waitMs), reached);
}
