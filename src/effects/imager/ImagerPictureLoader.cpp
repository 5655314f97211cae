#include "effects/imager/ImagerPictureLoader.h"

#include "effects/imager/ImageAnalysis.h"
#include "platform/ImageFileGuard.h"

#include <exception>
#include <utility>

ImagerPictureLoader::ImagerPictureLoader (Delivery deliverOnWorker)
    : juce::Thread ("Imager picture"), deliver (std::move (deliverOnWorker))
{
}

ImagerPictureLoader::~ImagerPictureLoader()
{
    // Decoding asks to stop every quarter million pixels; the resampling for the analysis
    // cannot be asked and takes a fraction of a second at the pixel budget. The wait is a
    // bound, not an expected time.
    signalThreadShouldExit();
    notify();
    stopThread (30000);
}

void ImagerPictureLoader::load (const juce::File& file, std::uint64_t generation)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        pendingFile = file;
        pendingGeneration = generation;
        hasPending = true;
    }

    newestGeneration.store (generation, std::memory_order_release);
    ensureRunning();
}

void ImagerPictureLoader::dispose (juce::Image picture)
{
    if (! picture.isValid())
        return;

    {
        const std::lock_guard<std::mutex> guard (lock);
        toRelease.push_back (std::move (picture));
    }

    ensureRunning();
}

void ImagerPictureLoader::ensureRunning()
{
    if (! isThreadRunning())
        startThread();
    notify();
}

bool ImagerPictureLoader::takeJob (juce::File& file, std::uint64_t& generation, std::vector<juce::Image>& garbage)
{
    const std::lock_guard<std::mutex> guard (lock);
    garbage.swap (toRelease);
    if (! hasPending)
        return false;

    file = std::exchange (pendingFile, {});
    generation = pendingGeneration;
    hasPending = false;
    return true;
}

ImagerPictureLoader::Result ImagerPictureLoader::read (const juce::File& file, const std::function<bool()>& stop)
{
    Result result;
    result.file = file;

    try
    {
        result.picture = platform::readImageFile (file, stop);
        if (result.picture.isValid())
            result.status = imageanalysis::analyse (result.picture, result.features);
    }
    catch (const std::exception&)
    {
        // A picture the machine has no memory for is one that did not decode.
        result.picture = {};
    }

    return result;
}

void ImagerPictureLoader::run()
{
    while (! threadShouldExit())
    {
        juce::File file;
        std::uint64_t generation = 0;
        std::vector<juce::Image> garbage;
        const bool hasJob = takeJob (file, generation, garbage);
        garbage.clear();

        if (! hasJob)
        {
            wait (-1);
            continue;
        }

        const auto superseded = [this, generation]
        {
            return threadShouldExit() || newestGeneration.load (std::memory_order_acquire) != generation;
        };

        auto result = std::make_shared<const Result> (read (file, superseded));
        if (! superseded())
            deliver (std::move (result), generation);
    }
}
