#include "platform/MpegReader.h"

#include <mpg123.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace platform
{
    /** The decoder's view of the file: a position over the reader's own byte source. A walk asks
        its stop check each time another 64 KB has been read and fails the read when told to stop,
        which ends the decoder's walk at once. */
    class MpegReader::Input
    {
    public:
        Input (std::unique_ptr<ByteSource> owned, ByteSource& bytes) : keep (std::move (owned)), source (bytes) {}

        const StopCheck* shouldStop = nullptr;
        std::int64_t bytesRead = 0;

        const ReadableFile* fileRead() const noexcept { return fileReadThrough (&source); }

        static mpg123_ssize_t read (void* handle, void* dest, size_t n)
        {
            auto& in = *static_cast<Input*> (handle);
            const auto chunkBefore = in.bytesRead >> 16;

            const auto want = (int) std::min<size_t> (n, 1 << 20);
            const auto got = std::max (0, in.source.read (in.position, dest, (int) std::min<std::int64_t> (want, std::max<std::int64_t> (0, in.source.size() - in.position))));
            in.position += got;
            in.bytesRead += got;

            if ((in.bytesRead >> 16) != chunkBefore && in.shouldStop != nullptr && *in.shouldStop && (*in.shouldStop)())
                return -1;

            return got;
        }

        static off_t seek (void* handle, off_t offset, int whence)
        {
            auto& in = *static_cast<Input*> (handle);
            const auto base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? in.position : in.source.size();
            const auto target = base + (std::int64_t) offset;

            if (target < 0)
                return -1;

            in.position = target;
            return (off_t) target;
        }

    private:
        std::unique_ptr<ByteSource> keep;
        ByteSource& source;
        std::int64_t position = 0;
    };

    namespace
    {
        struct HandleDeleter
        {
            void operator() (mpg123_handle* h) const noexcept
            {
                mpg123_delete (h);
            }
        };

        using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

        /** Every decoder of a file is made alike, so their samples agree. Junk before the first
            frame is searched through however long it is (the decoder's default gives up after
            1 KB), and the index keeps at most 65,536 offsets (512 KB): past about 25 minutes
            at 44.1 kHz it keeps every second frame, then every fourth, and a jump parses the
            headers of the few frames between. */
        Handle makeDecoder (bool trimmed, void* input)
        {
            int error = MPG123_OK;
            Handle h (mpg123_new (nullptr, &error));

            if (h == nullptr)
                return {};

            const long flags = MPG123_QUIET | MPG123_FORCE_FLOAT | (trimmed ? MPG123_GAPLESS : 0);
            mpg123_param (h.get(), MPG123_FLAGS, flags, 0.0);
            mpg123_param (h.get(), MPG123_RESYNC_LIMIT, -1, 0.0);
            mpg123_param (h.get(), MPG123_INDEX_SIZE, 1 << 16, 0.0);
            mpg123_param (h.get(), MPG123_PREFRAMES, MpegReader::leadFrames, 0.0);

            if (mpg123_replace_reader_handle (h.get(), &MpegReader::Input::read, &MpegReader::Input::seek, nullptr) != MPG123_OK
                || mpg123_open_handle (h.get(), input) != MPG123_OK)
                return {};

            return h;
        }

        bool formatIsUsable (mpg123_handle* h, long& rate, int& channels)
        {
            int encoding = 0;
            return mpg123_getformat (h, &rate, &channels, &encoding) == MPG123_OK
                && encoding == MPG123_ENC_FLOAT_32 && (channels == 1 || channels == 2)
                && rate >= (long) AudioFileGuard::minSampleRate && rate <= (long) AudioFileGuard::maxSampleRate;
        }
    }

    // Needs Input's callbacks by name, so it lives beside them.
    std::shared_ptr<const MpegScan> MpegReader::scan (ByteSource& source, const StopCheck& shouldStop)
    {
        Input input (nullptr, source);
        input.shouldStop = &shouldStop;
        auto h = makeDecoder (true, &input);
        long rate = 0;
        int channels = 0;

        // The format is known once the first frame is found: a file without one ends here.
        if (h == nullptr || ! formatIsUsable (h.get(), rate, channels))
            return {};

        // What the tag frame (if any) says, before the walk counts the frames.
        const auto declared = (std::int64_t) mpg123_length (h.get());

        if (mpg123_scan (h.get()) != MPG123_OK)
            return {};

        auto facts = std::make_shared<MpegScan>();
        facts->sampleRate = (double) rate;
        facts->channels = channels;
        facts->length = (std::int64_t) mpg123_length (h.get());
        facts->trimmed = facts->length <= declared;

        if (! facts->trimmed)
            facts->length = (std::int64_t) mpg123_framelength (h.get()) * mpg123_spf (h.get());

        off_t* offsets = nullptr;
        off_t step = 0;
        size_t fill = 0;

        if (facts->length <= 0 || mpg123_index (h.get(), &offsets, &step, &fill) != MPG123_OK || fill == 0 || step <= 0)
            return {};

        facts->offsets.assign (offsets, offsets + fill);
        facts->step = (std::int64_t) step;
        return facts;
    }

    //==============================================================================
    MpegReader::MpegReader (std::unique_ptr<ByteSource> source, std::shared_ptr<const MpegScan> scan)
        : juce::AudioFormatReader (nullptr, "MP3 file"),
          facts (std::move (scan))
    {
        auto& bytes = *source;
        input = std::make_unique<Input> (std::move (source), bytes);
        sampleRate = facts->sampleRate;
        numChannels = (unsigned int) facts->channels;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = facts->length;
    }

    MpegReader::~MpegReader()
    {
        closeDecoder();
    }

    void MpegReader::closeDecoder()
    {
        if (decoder != nullptr)
            mpg123_delete (decoder);

        decoder = nullptr;
    }

    std::unique_ptr<MpegReader> MpegReader::open (std::unique_ptr<ByteSource> source, std::shared_ptr<const MpegScan> known,
                                                  const StopCheck& shouldStop)
    {
        if (source == nullptr)
            return nullptr;

        if (known == nullptr && (known = scan (*source, shouldStop)) == nullptr)
            return nullptr;

        std::unique_ptr<MpegReader> reader (new MpegReader (std::move (source), std::move (known)));
        return reader->restartAt (0) ? std::move (reader) : nullptr;
    }

    std::int64_t MpegReader::getBytesRead() const noexcept
    {
        return input->bytesRead;
    }

    //==============================================================================
    namespace
    {
        /** A file's identity as the file system gives it: a file rewritten or replaced, even
            within the same second, gets other change times or another inode. */
        struct FileIdentity
        {
            dev_t device = 0;
            ino_t inode = 0;
            off_t size = 0;
            struct timespec modified {}, changed {};

            bool operator== (const FileIdentity& o) const noexcept
            {
                return device == o.device && inode == o.inode && size == o.size
                    && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec
                    && changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
            }
        };

        /** The last few files walked. Made once and never destroyed: a reader let go of on a
            stalled disk may finish its walk after the process's exit began. */
        struct KnownScans
        {
            std::mutex lock;
            static constexpr int slots = 3;
            FileIdentity ids[slots];
            std::shared_ptr<const MpegScan> scans[slots];
            int next = 0;

            std::shared_ptr<const MpegScan> find (const FileIdentity& id)
            {
                const std::lock_guard<std::mutex> hold (lock);

                for (int i = 0; i < slots; ++i)
                    if (scans[i] != nullptr && ids[i] == id)
                        return scans[i];

                return {};
            }

            void keep (const FileIdentity& id, std::shared_ptr<const MpegScan> scan)
            {
                const std::lock_guard<std::mutex> hold (lock);
                ids[next] = id;
                scans[next] = std::move (scan);
                next = (next + 1) % slots;
            }
        };

        KnownScans& knownScans()
        {
            static auto* scans = new KnownScans();
            return *scans;
        }
    }

    std::unique_ptr<MpegReader> MpegReader::open (const juce::File& file, const StopCheck& shouldStop)
    {
        return open (ReadableFile::open (file), shouldStop);
    }

    std::unique_ptr<MpegReader> MpegReader::open (std::shared_ptr<ReadableFile> file, const StopCheck& shouldStop)
    {
        if (file == nullptr)
            return nullptr;

        // The opened file's own identity: the name may point at another file by now.
        const auto& info = file->getStatus();
        const FileIdentity id { info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim };

        // Small windows: a jump reads the file's first frames, its end (for a trailing tag) and a
        // few frames where it lands, each through a window of its own.
        auto source = std::make_unique<StreamByteSource> (std::make_unique<FileReadStream> (std::move (file)), 8192);
        auto known = knownScans().find (id);

        if (known == nullptr)
        {
            if ((known = scan (*source, shouldStop)) == nullptr)
                return nullptr;

            knownScans().keep (id, known);
        }

        return open (std::move (source), std::move (known));
    }

    const ReadableFile* MpegReader::fileRead() const noexcept
    {
        return input != nullptr ? input->fileRead() : nullptr;
    }

    //==============================================================================
    bool MpegReader::restartAt (std::int64_t sample)
    {
        closeDecoder();
        auto h = makeDecoder (facts->trimmed, input.get());
        long rate = 0;
        int channels = 0;

        if (h == nullptr)
            return false;

        // The walk's index (the decoder copies it), so the decoder finds the frame without walking to it.
        static_assert (std::is_same_v<off_t, std::int64_t>, "the index is handed over as it is");
        auto* offsets = const_cast<off_t*> (facts->offsets.data());

        if (mpg123_set_index (h.get(), offsets, (off_t) facts->step, facts->offsets.size()) != MPG123_OK
            || ! formatIsUsable (h.get(), rate, channels) || channels != facts->channels
            || mpg123_seek (h.get(), (off_t) sample, SEEK_SET) < 0)
            return false;

        ++starts;
        decoder = h.release();
        nextSample = sample;
        return true;
    }

    int MpegReader::decode (float* const* out, int channelsOut, int frames)
    {
        const int channels = facts->channels;
        int done = 0;

        while (done < frames && decoder != nullptr)
        {
            const auto want = (size_t) std::min (frames - done, 4096);
            interleaved.resize (want * (size_t) channels);
            size_t bytes = 0;
            const int status = mpg123_read (decoder, interleaved.data(), want * (size_t) channels * sizeof (float), &bytes);
            const auto got = (int) (bytes / (sizeof (float) * (size_t) channels));

            for (int c = 0; c < channelsOut; ++c)
                if (out != nullptr && out[c] != nullptr)
                    for (int i = 0; i < got; ++i)
                        out[c][done + i] = interleaved[(size_t) i * (size_t) channels + (size_t) std::min (c, channels - 1)];

            done += got;
            nextSample += got;

            if (status == MPG123_NEW_FORMAT)
            {
                long rate = 0;
                int now = 0;

                // A stream that changes its layout midway ends where it does.
                if (formatIsUsable (decoder, rate, now) && now == channels && (double) rate == facts->sampleRate)
                    continue;
            }

            if (status != MPG123_OK && status != MPG123_NEW_FORMAT)
                break;

            if (status == MPG123_NEW_FORMAT || got == 0)
                break;
        }

        return done;
    }

    bool MpegReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                  juce::int64 startSampleInFile, int numSamples)
    {
        float* out[2] = {};
        const int channelsOut = std::min (numDestChannels, 2);

        for (int c = 0; c < channelsOut; ++c)
            out[c] = destChannels[c] != nullptr ? reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer : nullptr;

        const auto clear = [&] (int from)
        {
            for (int c = 0; c < numDestChannels; ++c)
                if (destChannels[c] != nullptr)
                    std::fill_n (reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer + from,
                                 numSamples - from, 0.0f);
        };

        const auto inFile = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, lengthInSamples - startSampleInFile);

        if (startSampleInFile < 0 || inFile <= 0)
        {
            clear (0);
            return startSampleInFile >= 0;
        }

        const auto step = startSampleInFile - nextSample;
        const auto spf = std::max<std::int64_t> (1, decoder != nullptr ? mpg123_spf (decoder) : 1152);

        if (decoder == nullptr || step < 0 || step > maxStepFrames * spf)
        {
            if (! restartAt (startSampleInFile))
            {
                clear (0);
                return false;
            }
        }
        else
        {
            // Decoded through, not sought: a seek would restart the decoder's filters.
            for (auto left = step; left > 0;)
            {
                const auto skipped = decode (nullptr, 0, (int) std::min<std::int64_t> (left, 4096));

                if (skipped <= 0)
                    break;

                left -= skipped;
            }
        }

        const int got = decode (out, channelsOut, inFile);

        if (got < numSamples)
            clear (got);

        for (int c = channelsOut; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr)
                std::fill_n (reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer, got, 0.0f);

        return got == inFile;
    }

    //==============================================================================
    MpegAudioFormat::MpegAudioFormat() : juce::AudioFormat ("MP3 file", ".mp3") {}

    juce::AudioFormatReader* MpegAudioFormat::createReaderFor (juce::InputStream* source, bool deleteStreamIfOpeningFails)
    {
        std::shared_ptr<const MpegScan> known;

        if (source != nullptr)
        {
            StreamByteSource walked (*source);
            known = MpegReader::scan (walked);
        }

        if (known == nullptr)
        {
            if (deleteStreamIfOpeningFails)
                delete source;

            return nullptr;
        }

        return MpegReader::open (std::make_unique<StreamByteSource> (std::unique_ptr<juce::InputStream> (source)), known).release();
    }
}
