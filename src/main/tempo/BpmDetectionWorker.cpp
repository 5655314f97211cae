#include "main/tempo/BpmDetectionWorker.h"

#include "main/tempo/AnalysisSignal.h"
#include "platform/AudioFormats.h"

namespace tempo
{
    namespace
    {
        // A run checks for a stop at least every few milliseconds of work; this only bounds a
        // join should something unforeseen block it.
        constexpr int joinTimeoutMs = 20000;
    }

    BpmDetectionWorker::BpmDetectionWorker (juce::Component& o)
        : juce::Thread ("BPM detection"), owner (o)
    {
        platform::registerAudioFormats (formats);
    }

    BpmDetectionWorker::~BpmDetectionWorker()
    {
        stop();
    }

    void BpmDetectionWorker::request (const juce::File& f, int m)
    {
        stop();
        file = f;
        method = m;
        runGeneration = ++currentGeneration;
        steps = 0;
        startThread();
    }

    void BpmDetectionWorker::stop()
    {
        // Results already posted by the stopped run are recognised as stale and dropped.
        ++currentGeneration;
        stopThread (joinTimeoutMs);
    }

    void BpmDetectionWorker::run()
    {
        const StopCheck stopCheck { [this] { return threadShouldExit(); } };
        const auto signal = loadAnalysisSignal (formats, file, stopCheck);

        if (threadShouldExit())
            return;

        ++steps;

        Result result;
        result.method = method;
        TempoDetector detector (signal.samples, signal.sampleRate, stopCheck);

        if (method == drumAnalysis)
        {
            const auto drums = detectTempoDrumAnalysis (detector);
            result.tempo = drums.tempo;
            result.style = drums.style;
        }
        else
        {
            result.tempo = detector.run (method);
        }

        if (threadShouldExit())
            return;

        ++steps;

        juce::Component::SafePointer<juce::Component> safeOwner (&owner);
        const auto generation = runGeneration;

        const std::weak_ptr<const bool> alive = lifetime;

        juce::MessageManager::callAsync ([safeOwner, alive, this, generation, result]
        {
            if (safeOwner != nullptr && ! alive.expired())
                deliver (generation, result);
        });
    }

    void BpmDetectionWorker::deliver (std::uint64_t generation, const Result& result)
    {
        if (generation != currentGeneration || onResult == nullptr)
            return;

        ++delivered;
        onResult (result);
    }
}
