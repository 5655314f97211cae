#pragma once

#include "main/tempo/DrumAnalysis.h"
#include "platform/NewestJobWorker.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tempo
{
    /** Runs tempo detection for a window on the shared newest-job worker.

        A request copies the file and the method, stops a run still under way (its result is
        dropped) and starts over. The run decodes the file itself, checks for a stop between
        methods and every 65536 frames, and its result is delivered on the message thread only
        if the worker still exists and no newer request replaced it. The owner calls stop()
        first thing in its destructor. */
    class BpmDetectionWorker
    {
    public:
        struct Result
        {
            int method = 0;
            float tempo = 0.0f;
            std::optional<DrumStyle> style;
        };

        /** Called on the message thread with each result that is still wanted. */
        using ResultHandler = std::function<void (const Result&)>;

        explicit BpmDetectionWorker (juce::Component& owner);
        ~BpmDetectionWorker();

        void setResultHandler (ResultHandler handler) { onResult = std::move (handler); }

        /** Message thread: runs `method` (the menu's ids) over the file. */
        void request (const juce::File& file, int method);

        /** Message thread: stops a run under way; its result never arrives. */
        void stop();

        /** A run (stopped or not) has not returned yet. */
        bool isRunning() const { return worker.isBusy(); }

        /** Steps the current run has finished (file decoded, each method): tests wait on it. */
        int stepsDone() const noexcept { return steps->load(); }

        /** Results handed to the handler so far. */
        int resultsDelivered() const noexcept { return delivered; }

        /** How long the worker's end waits, against one deadline, for runs told to stop: a run
            asks every few milliseconds, and the analysis uses the framework's shared FFT
            engines, which the process's exit destroys. */
        static constexpr int stopWaitMs = 500;

    private:
        struct Job
        {
            juce::File file;
            int method = 0;
            std::shared_ptr<std::atomic<int>> steps;
        };

        static Result run (Job& job, const platform::StopCheck& superseded);
        void deliver (std::uint64_t generation, const Result& result);

        juce::Component::SafePointer<juce::Component> owner;
        ResultHandler onResult;

        std::uint64_t currentGeneration = 0;   // message thread
        std::shared_ptr<std::atomic<int>> steps = std::make_shared<std::atomic<int>> (0);
        int delivered = 0;

        // Last: it goes first, so nothing is delivered once the fields above are gone.
        platform::NewestJobWorker<Job, Result> worker;
    };
}
