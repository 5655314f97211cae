#pragma once

#include "main/tempo/DrumAnalysis.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace tempo
{
    /** The one background thread that runs tempo detection for a window.

        A request copies the file and the method, stops a run still under way (its result is
        dropped) and starts over. The thread decodes the file itself, checks for a stop between
        methods and every 65536 frames, and posts its result to the message thread, where it is
        delivered only if the owner still exists and no newer request replaced it. The owner
        calls stop() first thing in its destructor. */
    class BpmDetectionWorker : private juce::Thread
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
        ~BpmDetectionWorker() override;

        void setResultHandler (ResultHandler handler) { onResult = std::move (handler); }

        /** Message thread: runs `method` (the menu's ids) over the file. */
        void request (const juce::File& file, int method);

        /** Message thread: stops and joins a run under way; its result never arrives. */
        void stop();

        bool isRunning() const { return isThreadRunning(); }

        /** Steps the current run has finished (file decoded, each method): tests wait on it. */
        int stepsDone() const noexcept { return steps.load(); }

        /** Results handed to the handler so far. */
        int resultsDelivered() const noexcept { return delivered; }

    private:
        void run() override;
        void deliver (std::uint64_t generation, const Result& result);

        juce::Component& owner;
        juce::AudioFormatManager formats;   // the worker's own, never touched by the window
        ResultHandler onResult;

        // Written on the message thread only while the thread is stopped.
        juce::File file;
        int method = 0;
        std::uint64_t runGeneration = 0;

        std::uint64_t currentGeneration = 0;   // message thread
        std::atomic<int> steps { 0 };
        int delivered = 0;

        // Posted results hold a weak reference: one that arrives after the worker is gone finds it
        // expired, even if its owner were still there.
        std::shared_ptr<const bool> lifetime = std::make_shared<const bool> (true);
    };
}
