#include "controls/WaveformSpectrogram.h"

#include "dsp/RealFft.h"
#include "platform/AudioFileGuard.h"
#include "platform/AudioFormats.h"
#include "platform/JobThread.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <vector>

namespace spectrogram
{
    int frameCount (juce::int64 lengthInSamples) noexcept
    {
        if (lengthInSamples < fftSize)
            return 0;

        const auto frames = (lengthInSamples - fftSize) / hopSize + 1;
        return (int) std::min<juce::int64> (frames, std::numeric_limits<int>::max());
    }

    int columnCount (int frames) noexcept
    {
        return juce::jlimit (0, maxColumns, frames);
    }

    int firstFrameOfColumn (int column, int columns, int frames) noexcept
    {
        return columns > 0 ? (int) ((juce::int64) column * frames / columns) : 0;
    }

    juce::Colour colourFor (float v) noexcept
    {
        v = juce::jlimit (0.0f, 1.0f, v);
        float r = 0.0f, g = 0.0f, b = 0.0f;

        if (v < 0.25f)       { g = 4.0f * v;                          b = 1.0f; }
        else if (v < 0.5f)   { g = 1.0f;  b = 1.0f - 4.0f * (v - 0.25f); }
        else if (v < 0.75f)  { r = 4.0f * (v - 0.5f);  g = 1.0f; }
        else                 { r = 1.0f;  g = 1.0f - 4.0f * (v - 0.75f); }

        return juce::Colour::fromFloatRGBA (r, g, b, 1.0f);
    }

    Result build (int numChannels, juce::int64 length, double sampleRate, const ChunkReader& readChunk,
                  const std::function<bool()>& shouldStop, WaveOverview* overview)
    {
        Result result;
        result.sampleRate = sampleRate;

        const auto frames = frameCount (length);

        // A file too short for a frame still gives the overview its samples.
        if (length <= 0 || numChannels <= 0 || (frames <= 0 && overview == nullptr))
            return result;

        const auto columns = columnCount (frames);

        // Per column and bin the largest magnitude of the frames folded into it: bounded by
        // maxColumns x numBins whatever the file's length.
        std::vector<float> magnitudes ((size_t) columns * numBins, 0.0f);
        float loudest = 0.0f;

        dsp::RealFft fft (fftOrder);
        juce::dsp::WindowingFunction<float> window ((size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true);
        std::vector<float> work ((size_t) fftSize * 2, 0.0f);

        juce::AudioBuffer<float> chunk (numChannels, readChunkFrames);
        std::vector<float> mono;                    // file samples from monoStart on
        mono.reserve ((size_t) readChunkFrames + fftSize);
        juce::int64 monoStart = 0;

        int frame = 0;
        int column = 0;
        int nextColumnStart = firstFrameOfColumn (1, columns, frames);

        // The overview needs every frame, the transform only those up to its last frame.
        const auto readUpTo = overview != nullptr && overview->getFramesDone() < length
                                ? length : std::min<juce::int64> (length, (juce::int64) frames * hopSize + fftSize);

        for (juce::int64 position = 0; position < readUpTo; position += readChunkFrames)
        {
            if (shouldStop())
                return { {}, result.sampleRate };

            const auto count = (int) std::min<juce::int64> (readChunkFrames, length - position);

            if (! readChunk (chunk.getArrayOfWritePointers(), position, count))
                chunk.clear();

            // A read that a stalled file held may return after this build was let go of.
            if (shouldStop())
                return { {}, result.sampleRate };

            if (overview != nullptr)
                overview->add (chunk.getArrayOfReadPointers(), numChannels, position, count);

            if (frame >= frames)
                continue;

            for (int i = 0; i < count; ++i)
            {
                float sum = 0.0f;

                for (int ch = 0; ch < numChannels; ++ch)
                    sum += chunk.getSample (ch, i);

                mono.push_back (sum / (float) numChannels);
            }

            const auto available = monoStart + (juce::int64) mono.size();

            while (frame < frames && (juce::int64) frame * hopSize + fftSize <= available)
            {
                const auto offset = (size_t) ((juce::int64) frame * hopSize - monoStart);
                std::copy (mono.begin() + (std::ptrdiff_t) offset,
                           mono.begin() + (std::ptrdiff_t) offset + fftSize, work.begin());
                std::fill (work.begin() + fftSize, work.end(), 0.0f);
                window.multiplyWithWindowingTable (work.data(), (size_t) fftSize);
                fft.performFrequencyOnlyForwardTransform (work.data());

                while (frame >= nextColumnStart && column < columns - 1)
                    nextColumnStart = firstFrameOfColumn (++column + 1, columns, frames);

                auto* dest = magnitudes.data() + (size_t) column * numBins;

                for (int bin = 0; bin < numBins; ++bin)
                {
                    const auto m = std::isfinite (work[(size_t) bin]) ? work[(size_t) bin] : 0.0f;
                    dest[bin] = juce::jmax (dest[bin], m);
                    loudest = juce::jmax (loudest, m);
                }

                ++frame;

                if ((frame & 63) == 0 && shouldStop())
                    return { {}, result.sampleRate };
            }

            const auto consumed = (juce::int64) frame * hopSize - monoStart;
            const auto drop = (size_t) std::clamp<juce::int64> (consumed, 0, (juce::int64) mono.size());
            mono.erase (mono.begin(), mono.begin() + (std::ptrdiff_t) drop);
            monoStart += (juce::int64) drop;
        }

        if (frames <= 0)
            return result;

        juce::Image image (juce::Image::RGB, columns, numBins, true, juce::SoftwareImageType());

        {
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

            for (int x = 0; x < columns; ++x)
            {
                const auto* source = magnitudes.data() + (size_t) x * numBins;

                for (int y = 0; y < numBins; ++y)
                {
                    // Digital silence has no loudest bin to measure against: it shows the floor.
                    float v = 0.0f;

                    if (loudest > 0.0f)
                    {
                        const auto m = source[numBins - 1 - y];
                        v = (float) ((20.0 * std::log10 ((double) m / loudest + 1e-10) + 80.0) / 80.0);
                    }

                    pixels.setPixelColour (x, y, colourFor (v));
                }
            }
        }

        result.image = image;
        return result;
    }

    Result build (juce::AudioFormatReader& reader, const std::function<bool()>& shouldStop, WaveOverview* overview)
    {
        const auto channels = (int) reader.numChannels;
        return build (channels, reader.lengthInSamples, reader.sampleRate,
                      [&] (float* const* destination, juce::int64 start, int count)
                      {
                          return reader.read (destination, channels, start, count);
                      },
                      shouldStop, overview);
    }

    Result build (const DecodedAudio& audio, const juce::File& file, const std::function<bool()>& shouldStop,
                  WaveOverview* overview)
    {
        if (overview == nullptr)
            overview = audio.overview.get();

        const auto& samples = audio.samples;
        const auto channels = samples.getNumChannels();
        const auto inMemory = (juce::int64) samples.getNumSamples();
        std::unique_ptr<juce::AudioFormatReader> rest;
        juce::AudioFormatManager manager;

        if (! audio.isWholeFile())
        {
            platform::registerAudioFormats (manager);
            rest = platform::AudioFileGuard::openReader (manager, file, shouldStop);
        }

        // Without the file the frames past the copy count as silence.
        const auto length = rest != nullptr ? std::min<juce::int64> (audio.getFileFrames(), rest->lengthInSamples) : inMemory;

        return build (channels, length, audio.sampleRate,
                      [&] (float* const* destination, juce::int64 start, int count)
                      {
                          const int fromMemory = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, inMemory - start);

                          for (int c = 0; c < channels && fromMemory > 0; ++c)
                              std::copy_n (samples.getReadPointer (c, (int) start), fromMemory, destination[c]);

                          if (fromMemory == count)
                              return true;

                          float* rests[2] = { destination[0] + fromMemory, destination[juce::jmin (1, channels - 1)] + fromMemory };
                          return rest->read (rests, channels, start + fromMemory, count - fromMemory);
                      },
                      shouldStop, overview);
    }

    namespace
    {
        /** The one build of a decoded copy: whichever view asks first builds; the others wait
            for it and share its image. It lives with the copy (DecodedAudio::sharedWork), so
            every thread that touches it holds it, a build let go of included. */
        struct SharedBuild
        {
            std::mutex lock;
            std::condition_variable changed;
            bool building = false, done = false;
            int waiting = 0;
            Result result;
        };
    }

    Result buildShared (const SharedDecodedAudio& audio, const juce::File& file, const std::function<bool()>& shouldStop,
                        WaveOverview* overview)
    {
        if (audio == nullptr)
            return {};

        const auto entry = audio->sharedWork.get<SharedBuild>();
        {
            std::unique_lock<std::mutex> hold (entry->lock);

            // Another view's build of this copy is running: wait for it (or until this one is
            // stopped), and build here only if that one was stopped before it finished. The
            // result is kept only for the views waiting on it, so nothing outlives their copies.
            if (entry->building || entry->done)
            {
                ++entry->waiting;
                while (entry->building && ! shouldStop())
                    entry->changed.wait_for (hold, std::chrono::milliseconds (20));
                --entry->waiting;

                if (entry->done)
                {
                    auto result = entry->result;
                    if (entry->waiting == 0)
                    {
                        entry->result = {};
                        entry->done = false;
                    }
                    return result;
                }
                if (shouldStop())
                    return {};
            }
            entry->building = true;
        }

        auto result = build (*audio, file, shouldStop, overview);
        {
            const std::lock_guard<std::mutex> hold (entry->lock);
            entry->building = false;
            // A stopped build leaves the waiting views to build for themselves.
            entry->done = entry->waiting > 0 && result.image.isValid();
            if (entry->done)
                entry->result = result;
        }
        entry->changed.notify_all();
        return result;
    }

    Result buildFromFile (const juce::File& file, const std::function<bool()>& shouldStop, WaveOverview* overview)
    {
        juce::AudioFormatManager manager;
        platform::registerAudioFormats (manager);

        auto reader = platform::AudioFileGuard::openReader (manager, file, shouldStop);

        if (reader == nullptr)
            return {};

        return build (*reader, shouldStop, overview);
    }
}

//==============================================================================
class WaveformSpectrogramWorker::Job
{
public:
    Job (const juce::File& f, SharedDecodedAudio decoded, std::shared_ptr<WaveOverview> overviewToFill, int number,
         Callback onFinished)
        : file (f), audio (std::move (decoded)), overview (std::move (overviewToFill)),
          requestNumber (number), callback (std::move (onFinished))
    {
    }

    void run (const platform::StopCheck& stop)
    {
        shouldStop = &stop;
        run();
        shouldStop = nullptr;
    }

    // Running, ended, or let go of by its view before it ended.
    enum Phase { running, ended, letGo };
    std::atomic<int> phase { running };

    /** From now on the build delivers nothing, and holds nothing of whoever asked for it: a
        delivery under way ends first (it only posts a message), and the callback goes here, on
        the caller's thread, not whenever a held read returns. */
    void silence()
    {
        Callback dropped;
        {
            const std::lock_guard<std::mutex> hold (deliveryLock);
            dropped = std::move (callback);
            callback = nullptr;
        }
    }

private:
    void run();
    bool fillFromCopy();
    bool threadShouldExit() const { return (*shouldStop)(); }

    const platform::StopCheck* shouldStop = nullptr;

    juce::File file;
    SharedDecodedAudio audio;
    std::shared_ptr<WaveOverview> overview;
    int requestNumber = 0;
    Callback callback;

    std::mutex deliveryLock;   // held while the result is handed on, so none is once silenced
};

namespace
{
    /** Builds let go of whose reads have not returned yet; trivially destructible, since a
        build may end after the process's exit began. */
    std::atomic<int> keptBuilds { 0 };
}

WaveformSpectrogramWorker::WaveformSpectrogramWorker() = default;

WaveformSpectrogramWorker::~WaveformSpectrogramWorker()
{
    stop();
}

void WaveformSpectrogramWorker::start (const juce::File& fileToRead, SharedDecodedAudio decoded,
                                       std::shared_ptr<WaveOverview> overviewToFill, int number, Callback onFinished)
{
    stop();
    auto job = std::make_shared<Job> (fileToRead, std::move (decoded), std::move (overviewToFill), number, std::move (onFinished));

    // The build, its copy and its reader go with the thread when it ends.
    thread = std::make_unique<platform::JobThread> ([job] (const platform::StopCheck& stop)
    {
        job->run (stop);

        if (job->phase.exchange (Job::ended) == Job::letGo)
            keptBuilds.fetch_sub (1, std::memory_order_relaxed);
    });
    current = job;
}

void WaveformSpectrogramWorker::stop()
{
    if (thread == nullptr)
        return;

    // Never waited for: a stalled share can hold the build's read for as long as the stall
    // lasts. It gives back its copy and its reader when it ends, and touches nothing of the view.
    thread->requestStop();
    current->silence();

    if (current->phase.exchange (Job::letGo) == Job::running)
        keptBuilds.fetch_add (1, std::memory_order_relaxed);

    thread.reset();
    current.reset();
}

bool WaveformSpectrogramWorker::isBusy() const
{
    return thread != nullptr && ! thread->isDone();
}

int WaveformSpectrogramWorker::getKeptBuilds()
{
    return keptBuilds.load (std::memory_order_relaxed);
}

bool WaveformSpectrogramWorker::Job::fillFromCopy()
{
    // In slices, so a new file or a closing view never waits for a whole long copy.
    constexpr int sliceFrames = 1 << 19;
    const auto& samples = audio->samples;

    for (int start = 0; start < samples.getNumSamples(); start += sliceFrames)
    {
        if (threadShouldExit())
            return false;

        overview->add (samples.getArrayOfReadPointers(), samples.getNumChannels(), start,
                       juce::jmin (sliceFrames, samples.getNumSamples() - start));
    }

    return true;
}

void WaveformSpectrogramWorker::Job::run()
{
    // A finished build holds no copy: the view's own reference is the one that counts.
    struct LetGo
    {
        SharedDecodedAudio& audio;
        ~LetGo() { audio = nullptr; }
    } letGo { audio };

    // A copy without an overview of its own (not made by the loader) gets the view's.
    if (audio != nullptr && overview != nullptr && ! fillFromCopy())
        return;

    const auto stopRequested = [this] { return threadShouldExit(); };
    auto result = audio != nullptr ? spectrogram::buildShared (audio, file, stopRequested, overview.get())
                                   : spectrogram::buildFromFile (file, stopRequested, overview.get());

    // A stopped build is dropped: whoever stopped it has started over or is going away.
    const std::lock_guard<std::mutex> hold (deliveryLock);

    if (callback && ! threadShouldExit())
        callback (std::move (result), requestNumber);
}
