#include "main/tempo/BpmDetectionWorker.h"

#include "main/tempo/AnalysisSignal.h"
#include "platform/AudioFormats.h"

namespace tempo
{
    BpmDetectionWorker::BpmDetectionWorker (juce::Component& o)
        : owner (&o),
          worker (&BpmDetectionWorker::run,
                  [this] (std::shared_ptr<Result> result, std::uint64_t generation) { deliver (generation, *result); },
                  stopWaitMs)
    {
    }

    BpmDetectionWorker::~BpmDetectionWorker()
    {
        stop();
    }

    void BpmDetectionWorker::request (const juce::File& f, int m)
    {
        // A fresh counter: a run told to stop may still count its last step into the old one.
        steps = std::make_shared<std::atomic<int>> (0);
        worker.submit ({ f, m, steps }, ++currentGeneration);
    }

    void BpmDetectionWorker::stop()
    {
        // Results already posted by the stopped run are recognised as stale and dropped.
        worker.cancelUpTo (++currentGeneration);
    }

    BpmDetectionWorker::Result BpmDetectionWorker::run (Job& job, const platform::StopCheck& superseded)
    {
        // The run's own formats: nothing of the window is touched here.
        juce::AudioFormatManager formats;
        platform::registerAudioFormats (formats);

        const StopCheck stopCheck { superseded };
        const auto signal = loadAnalysisSignal (formats, job.file, stopCheck);

        Result result;
        result.method = job.method;

        if (superseded())
            return result;

        ++*job.steps;

        TempoDetector detector (signal.samples, signal.sampleRate, stopCheck);

        if (job.method == drumAnalysis)
        {
            const auto drums = detectTempoDrumAnalysis (detector);
            result.tempo = drums.tempo;
            result.style = drums.style;
        }
        else
        {
            result.tempo = detector.run (job.method);
        }

        if (! superseded())
            ++*job.steps;

        return result;
    }

    void BpmDetectionWorker::deliver (std::uint64_t generation, const Result& result)
    {
        if (generation != currentGeneration || onResult == nullptr || owner == nullptr)
            return;

        ++delivered;
        onResult (result);
    }
}
