#include "recording/TakeFileWriter.h"

#include "recording/FloatWavWriter.h"
#include "platform/FileFailure.h"
#include "platform/JobThread.h"
#include "platform/OwnerLink.h"
#include "platform/SafeFiles.h"
#include "platform/WriteInPlay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <utility>

#include <cstdio>
#include <unistd.h>

namespace takefile
{
    namespace
    {
        const FormatInfo formats[numFormats] = {
            { "WAV 16-bit", "WAV 16-bit", false, 16 },
            { "WAV 24-bit (Recommended)", "WAV 24-bit", false, 24 },
            { "WAV 32-bit float", "WAV 32-bit float", false, 32 },
            { "FLAC 16-bit (Lossless)", "FLAC 16-bit", true, 16 },
            { "FLAC 24-bit (Lossless)", "FLAC 24-bit", true, 24 },
        };

        constexpr int chunkFrames = 32768;

        /** Forwards to the real stream and remembers any failure, including the last flush
            that the writer's destructor triggers when it completes the header. */
        class WatchedStream : public juce::OutputStream
        {
        public:
            WatchedStream (std::unique_ptr<juce::OutputStream> streamToUse, bool& failedFlag)
                : inner (std::move (streamToUse)), failed (failedFlag) {}

            ~WatchedStream() override { flush(); }

            void flush() override
            {
                inner->flush();

                if (auto* file = dynamic_cast<platform::FileWriteStream*> (inner.get()))
                    failed = failed || file->failed();
            }

            bool setPosition (juce::int64 position) override { return note (inner->setPosition (position)); }
            juce::int64 getPosition() override { return inner->getPosition(); }
            bool write (const void* data, size_t bytes) override { return note (inner->write (data, bytes)); }

        private:
            bool note (bool ok) { failed = failed || ! ok; return ok; }

            std::unique_ptr<juce::OutputStream> inner;
            bool& failed;
        };

        /** The hidden file a write fills, removed when it goes unless it was renamed over the
            target. */
        struct Temporary
        {
            explicit Temporary (const juce::File& target) : made (platform::createTemporarySibling (target)) {}

            ~Temporary()
            {
                if (made.fd >= 0)
                    ::close (made.fd);

                if (! renamed && made.file != juce::File())
                    made.file.deleteFile();
            }

            /** The stream over the file as made (a test's opener opens it by its name). */
            std::unique_ptr<juce::OutputStream> open (const StreamOpener& opener)
            {
                if (opener)
                    return opener (made.file);

                return std::make_unique<platform::FileWriteStream> (std::exchange (made.fd, -1));
            }

            bool moveOver (const juce::File& target)
            {
                // One rename: an existing target stays whole until the new file takes its place.
                // Every format writes a header, so an empty file is a write that never arrived.
                renamed = made.file.getSize() > 0 && platform::moveIntoPlace (made.file, target);
                return renamed;
            }

            platform::TemporarySibling made;
            bool renamed = false;
        };

        /** Whole-number samples of `bits` bits, rounded to nearest and held at full scale, placed
            at the top of a 32-bit word as the framework's integer writers take them. The
            framework's own conversion goes through 32 bits and then drops the low bits, which
            rounds every sample down. */
        void toIntegers (const float* in, int* out, int n, int bits) noexcept
        {
            const double scale = (double) (1 << (bits - 1));
            const double top = scale - 1.0;
            const int shift = 32 - bits;

            for (int i = 0; i < n; ++i)
            {
                const double v = std::isnan (in[i]) ? 0.0 : std::nearbyint ((double) in[i] * scale);
                const auto q = (std::int32_t) std::clamp (v, -scale, top);
                out[i] = (int) (std::uint32_t) ((std::uint32_t) q << shift);
            }
        }

        /** Writes every frame through the writer; false when the writer refused a chunk or the
            write was stopped. */
        bool writeFrames (juce::AudioFormatWriter& writer, const TakeAudio& take, int bits, const WriteOptions& options)
        {
            const auto frames = take.frames();
            const bool integers = ! writer.isFloatingPoint();
            std::vector<int> left, right;

            if (integers)
            {
                left.resize (chunkFrames);
                right.resize (chunkFrames);
            }

            for (size_t done = 0; done < frames;)
            {
                if (options.shouldStop && options.shouldStop())
                    return false;

                const auto n = (int) std::min<size_t> (chunkFrames, frames - done);
                const float* channels[] = { take.leftData() + done, take.rightData() + done, nullptr };
                bool ok = false;

                if (integers)
                {
                    toIntegers (channels[0], left.data(), n, bits);
                    toIntegers (channels[1], right.data(), n, bits);
                    const int* words[] = { left.data(), right.data(), nullptr };
                    ok = writer.write (words, n);
                }
                else
                {
                    ok = writer.writeFromFloatArrays (channels, 2, n);
                }

                if (! ok)
                    return false;

                done += (size_t) n;

                if (options.progress != nullptr)
                    options.progress->store ((float) ((double) done / (double) frames), std::memory_order_relaxed);
            }

            return true;
        }
    }

    const FormatInfo& infoFor (int exportFormat)
    {
        return formats[exportFormat >= 0 && exportFormat < numFormats ? exportFormat : (int) ExportFormat::Wav24];
    }

    juce::String extensionFor (int exportFormat)
    {
        return infoFor (exportFormat).flac ? ".flac" : ".wav";
    }

    juce::String chooserPatternFor (int exportFormat)
    {
        const auto pattern = "*" + extensionFor (exportFormat);
        return pattern + ";" + pattern.toUpperCase();
    }

    juce::File withFormatExtension (const juce::File& chosen, int exportFormat)
    {
        const auto extension = extensionFor (exportFormat);
        return chosen.getFileExtension().equalsIgnoreCase (extension) ? chosen : chosen.withFileExtension (extension);
    }

    std::shared_ptr<const TakeAudio> TakeAudio::copyOf (const float* left, const float* right, size_t frames,
                                                        int sampleRate)
    {
        auto take = std::make_shared<TakeAudio>();
        take->left.assign (left, left + frames);
        take->right.assign (right, right + frames);
        take->sampleRate = sampleRate;
        return take;
    }

    std::shared_ptr<const TakeAudio> TakeAudio::lent (std::shared_ptr<const void> lender, const float* left,
                                                      const float* right, size_t frames, int sampleRate)
    {
        auto take = std::make_shared<TakeAudio>();
        take->lender = std::move (lender);
        take->lentLeft = left;
        take->lentRight = right;
        take->lentFrames = frames;
        take->sampleRate = sampleRate;
        return take;
    }

    bool write (const TakeAudio& take, int exportFormat, const juce::File& target, const WriteOptions& options)
    {
        if (target.getFullPathName().isEmpty() || target.isDirectory() || take.sampleRate < 1)
            return false;

        const auto& info = infoFor (exportFormat);

        // What an earlier run left here when it was ended mid-write goes first.
        platform::removeStaleTemporaries (target.getParentDirectory());

        Temporary temporary (target);
        bool streamFailed = false, framesWritten = false;

        if (temporary.made.fd < 0)
            return false;

        if (options.partialMade)
            options.partialMade (temporary.made.file);

        {
            auto raw = temporary.open (options.openStream);

            if (raw == nullptr)
                return false;

            auto stream = std::make_unique<WatchedStream> (std::move (raw), streamFailed);
            std::unique_ptr<juce::AudioFormatWriter> writer;

            if (! info.flac && info.bits == 32)
            {
                writer = std::make_unique<FloatWavWriter> (stream.release(), (double) take.sampleRate, 2);
            }
            else
            {
                std::unique_ptr<juce::AudioFormat> format;

                if (info.flac)
                    format = std::make_unique<juce::FlacAudioFormat>();
                else
                    format = std::make_unique<juce::WavAudioFormat>();

                // JUCE 7: on success the writer owns the stream; on failure it is still ours.
                writer.reset (format->createWriterFor (stream.get(), (double) take.sampleRate, 2, info.bits, {}, 0));

                if (writer == nullptr)
                    return false;

                stream.release();
            }

            framesWritten = writeFrames (*writer, take, info.bits, options);
            // Completing the header and closing the file happen here; the watched stream notes
            // a failure of that last write too.
        }

        return framesWritten && ! streamFailed && temporary.moveOver (target);
    }
}

//==============================================================================
namespace
{
    // Trivially destructible: a write let go of may end after the process's exit began.
    std::atomic<int> writesRunning { 0 };
}

struct TakeWriteJob::Link : platform::OwnerLink
{
    TakeWriteJob* owner = nullptr;   // read on the message thread only, while alive
    juce::File ownTarget;            // under the lock: a file of the program's own, once made
    juce::File partial;              // under the lock: the hidden file the write fills, once made
    std::atomic<float> progress { 0.0f };
};

TakeWriteJob::~TakeWriteJob()
{
    stop();
}

bool TakeWriteJob::start (Write write, Finished onFinished)
{
    if (link != nullptr)
        return false;

    // A finished write's thread has at most its last instructions left; a stopped one was let go.
    thread.reset();

    auto shared = std::make_shared<Link>();
    shared->owner = this;
    writesRunning.fetch_add (1, std::memory_order_relaxed);

    // Until the thread has removed or renamed all it made: a write let go of at quit is waited
    // for by the end of the process, within its bound, so that its share's answer removes it.
    auto inPlay = std::make_shared<platform::WriteInPlay> (platform::WriteInPlay::begin());

    // A thread that cannot be made starts nothing: the caller reports the save as failed
    // rather than leaving it "running" for ever. The result is posted to this thread, so the
    // link is in place before it can arrive.
    try
    {
        thread = std::make_unique<platform::JobThread> ([shared, inPlay, w = std::move (write)] (const platform::StopCheck& stopped) mutable
        {
            takefile::WriteOptions options;
            options.progress = &shared->progress;
            options.shouldStop = stopped;
            options.openStream = std::move (w.openStream);
            options.partialMade = [&shared] (const juce::File& file)
            {
                const std::lock_guard<std::mutex> hold (shared->lock);
                shared->partial = file;
            };

            if (w.makeTarget)
                w.target = w.makeTarget();

            if (w.ownsTarget)
            {
                const std::lock_guard<std::mutex> hold (shared->lock);
                shared->ownTarget = w.target;
            }

            const bool written = w.take != nullptr && w.target != juce::File()
                                 && takefile::write (*w.take, w.format, w.target, options);
            const int error = written ? 0 : platform::lastFileError();

            // The take can be large (a lent one may be the last hold on its memory): it goes here,
            // before anything is reported.
            w.take.reset();

            if (! written && w.ownsTarget && w.target != juce::File())
                w.target.deleteFile();

            // Stopped after this was posted, a file of the program's own is nobody's.
            const bool reported = platform::OwnerLink::post (shared,
                [shared, written, target = w.target, error] (Link&) { shared->owner->delivered (shared, written, target, error); },
                [written, target = w.target, owned = w.ownsTarget]
                {
                    if (written && owned)
                        removeFiles ({ target });
                });

            // Stopped after the file was complete: it is nobody's now.
            if (! reported && written && w.ownsTarget)
                w.target.deleteFile();

            inPlay->end();
            writesRunning.fetch_sub (1, std::memory_order_relaxed);
        });
    }
    catch (const std::system_error&)
    {
        writesRunning.fetch_sub (1, std::memory_order_relaxed);
        return false;
    }

    link = shared;
    finished = std::move (onFinished);
    return true;
}

juce::File TakeWriteJob::stop (int waitMs)
{
    juce::File ownTarget, partial;

    if (link != nullptr)
    {
        const std::lock_guard<std::mutex> hold (link->lock);
        link->alive = false;
        ownTarget = link->ownTarget;
        partial = link->partial;
    }

    link.reset();
    finished = nullptr;
    thread.reset();   // asks the write to stop and lets go of it

    // Once the name is gone the write can no longer rename it over the target either: a
    // stopped write never arrives. A write that ended already has moved or removed it.
    if (partial != juce::File())
        removeFiles ({ partial }, waitMs);

    return ownTarget;
}

void TakeWriteJob::delivered (const std::shared_ptr<Link>& from, bool written, const juce::File& target, int error)
{
    if (from != link)
        return;

    link.reset();
    auto report = std::exchange (finished, nullptr);

    if (report)
        report (written, target, error);
}

void TakeWriteJob::removeFiles (juce::Array<juce::File> files, int waitMs)
{
    if (files.isEmpty())
        return;

    auto inPlay = std::make_shared<platform::WriteInPlay> (platform::WriteInPlay::begin());

    const platform::JobThread removal ([files, inPlay] (const platform::StopCheck&)
    {
        for (const auto& file : files)
            file.deleteFile();

        inPlay->end();
    });

    // Then let go of: the removals end when the disk answers, or with the process, which waits
    // for them within its bound.
    if (waitMs > 0)
        removal.waitUntil (platform::JobThread::Clock::now() + std::chrono::milliseconds (waitMs));
}

float TakeWriteJob::getProgress() const noexcept
{
    return link != nullptr ? link->progress.load (std::memory_order_relaxed) : 0.0f;
}

int TakeWriteJob::getRunning() noexcept
{
    return writesRunning.load (std::memory_order_relaxed);
}
