#include "recording/TakeFileWriter.h"

#include "recording/FloatWavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

                if (auto* file = dynamic_cast<juce::FileOutputStream*> (inner.get()))
                    failed = failed || file->getStatus().failed();
            }

            bool setPosition (juce::int64 position) override { return note (inner->setPosition (position)); }
            juce::int64 getPosition() override { return inner->getPosition(); }
            bool write (const void* data, size_t bytes) override { return note (inner->write (data, bytes)); }

        private:
            bool note (bool ok) { failed = failed || ! ok; return ok; }

            std::unique_ptr<juce::OutputStream> inner;
            bool& failed;
        };

        std::unique_ptr<juce::OutputStream> openFileStream (const juce::File& file)
        {
            auto stream = std::make_unique<juce::FileOutputStream> (file, 32768);

            if (! stream->openedOk())
                return nullptr;

            return stream;
        }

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
            const auto frames = std::min (take.left.size(), take.right.size());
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
                const float* channels[] = { take.left.data() + done, take.right.data() + done, nullptr };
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

    bool write (const TakeAudio& take, int exportFormat, const juce::File& target, const WriteOptions& options)
    {
        if (target.getFullPathName().isEmpty() || target.isDirectory() || take.sampleRate < 1)
            return false;

        const auto& info = infoFor (exportFormat);
        const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
        bool streamFailed = false, framesWritten = false;

        {
            auto raw = options.openStream ? options.openStream (temporary.getFile()) : openFileStream (temporary.getFile());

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

        if (! framesWritten || streamFailed || ! temporary.getFile().existsAsFile())
            return false;

        return temporary.overwriteTargetFileWithTemporary();
    }
}

//==============================================================================
TakeWriteJob::TakeWriteJob()
    : juce::Thread ("Take writer")
{
}

TakeWriteJob::~TakeWriteJob()
{
    stop();
}

bool TakeWriteJob::start (std::shared_ptr<const takefile::TakeAudio> takeToWrite, int exportFormat,
                          const juce::File& file, Finished onFinished)
{
    if (busy.load (std::memory_order_acquire))
        return false;

    // A finished write may still be on its way out of the thread: join it before its state is
    // replaced (it only has its result left to hand on).
    waitForThreadToExit (-1);
    take = std::move (takeToWrite);
    format = exportFormat;
    target = file;
    finished = std::move (onFinished);
    progress.store (0.0f, std::memory_order_relaxed);
    busy.store (true, std::memory_order_release);

    if (startThread())
        return true;

    busy.store (false, std::memory_order_release);
    return false;
}

void TakeWriteJob::stop()
{
    signalThreadShouldExit();
    waitForThreadToExit (-1);
    busy.store (false, std::memory_order_release);
}

void TakeWriteJob::run()
{
    takefile::WriteOptions options;
    options.progress = &progress;
    options.shouldStop = [this] { return threadShouldExit(); };

    const bool written = take != nullptr && takefile::write (*take, format, target, options);

    // A stopped write is dropped: its owner is going away.
    if (threadShouldExit())
        return;

    // The snapshot can be large: give it back before reporting.
    take.reset();
    busy.store (false, std::memory_order_release);

    if (finished)
        finished (written);
}
