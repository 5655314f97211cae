#include "platform/AudioFileDecode.h"

#include "platform/AudioFileGuard.h"
#include "platform/Residency.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace audiofile
{
    namespace
    {
        using Byte = unsigned char;

        // The framework's readers hand an integer sample over as a 32-bit value with the sample
        // in its top bits, then scale it by 1 / (2^31 - 1). The same two steps here give every
        // value the reader would have given, bit for bit.
        const float fixedScale = 1.0f / (float) 0x7fffffff;

        template <int Bits>
        inline std::int32_t wordAt (const Byte* p) noexcept
        {
            std::uint32_t v;

            if constexpr (Bits == 16)
                v = ((std::uint32_t) p[0] << 16) | ((std::uint32_t) p[1] << 24);
            else if constexpr (Bits == 24)
                v = ((std::uint32_t) p[0] << 8) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 24);
            else
                std::memcpy (&v, p, sizeof (v));

            std::int32_t word;
            std::memcpy (&word, &v, sizeof (word));
            return word;
        }

        /** One stretch of a WAV file's sound data as read from the file. */
        struct Frames
        {
            const Byte* bytes = nullptr;
            int channels = 0, bits = 0;
            bool isFloat = false;
        };

        inline std::int32_t wordAt (const Frames& m, std::int64_t frame, int channel) noexcept
        {
            const auto* p = m.bytes + (frame * m.channels + channel) * (m.bits / 8);
            return m.bits == 16 ? wordAt<16> (p) : m.bits == 24 ? wordAt<24> (p) : wordAt<32> (p);
        }

        template <int Bits>
        void convertChannel (const Frames& m, int channel, float* out, std::size_t frames) noexcept
        {
            const auto stride = (std::size_t) m.channels * (Bits / 8);
            const auto* p = m.bytes + channel * (Bits / 8);

            if (m.isFloat)
            {
                for (std::size_t i = 0; i < frames; ++i, p += stride)
                    std::memcpy (out + i, p, sizeof (float));
                return;
            }

            for (std::size_t i = 0; i < frames; ++i, p += stride)
                out[i] = (float) wordAt<Bits> (p) * fixedScale;
        }

        /** convertChannel for both channels of a two-channel file in one pass over its frames. */
        template <int Bits>
        void convertStereo (const Frames& m, float* left, float* right, std::size_t frames) noexcept
        {
            constexpr std::size_t bytes = Bits / 8;
            const auto* p = m.bytes;

            if (m.isFloat)
            {
                for (std::size_t i = 0; i < frames; ++i, p += 2 * bytes)
                {
                    std::memcpy (left + i, p, sizeof (float));
                    std::memcpy (right + i, p + bytes, sizeof (float));
                }
                return;
            }

            for (std::size_t i = 0; i < frames; ++i, p += 2 * bytes)
            {
                left[i] = (float) wordAt<Bits> (p) * fixedScale;
                right[i] = (float) wordAt<Bits> (p + bytes) * fixedScale;
            }
        }

        /** The file's frames must say what the reader says: compared over the first and last
            frames, so a layout the two read differently falls back to the reader. */
        bool agreesWithReader (const platform::SampleLayout& layout, juce::AudioFormatReader& reader, int channels)
        {
            constexpr int probe = 64;
            const int n = (int) std::min<std::int64_t> (probe, layout.frames);
            std::int32_t words[2][probe];
            int* dest[2] = { words[0], channels > 1 ? words[1] : nullptr };
            std::vector<Byte> bytes ((std::size_t) (n * layout.frameBytes()));
            const Frames m { bytes.data(), layout.channels, layout.bitsPerSample, layout.isFloat };

            for (const std::int64_t start : { std::int64_t { 0 }, layout.frames - n })
            {
                const auto want = (int) bytes.size();

                if (! reader.read (dest, channels, start, n, false)
                    || layout.file->read (layout.dataOffset + start * layout.frameBytes(), bytes.data(), want) != want)
                    return false;

                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                        if (words[c][i] != wordAt (m, i, c))
                            return false;
            }

            return true;
        }

        void replaceNonFinite (float* data, int n) noexcept
        {
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (data[i]))
                    data[i] = 0.0f;
        }

        // A decode looks at its stop check this often: a few milliseconds of work.
        constexpr int summaryChunkFrames = 1 << 18;
        constexpr int readerChunkFrames = 1 << 15;
        constexpr int readChunkBytes = 1 << 20;

        enum class Converted { done, notDirect, stopped };

        /** Fills `samples` from plain reads of a WAV file's sound data, a chunk of about a
            megabyte at a time (it stays in the processor's cache while it is converted), with
            no call into the reader's stream; notDirect when it cannot, and then the reader
            decodes instead. A file shortened meanwhile ends the reads: `present` says how many
            frames it still held. */
        Converted convertDirect (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& samples,
                                 const StopCheck& shouldStop, std::int64_t& present)
        {
            const auto layout = platform::AudioFileGuard::locateSamples (reader, samples.getNumSamples());
            const int channels = samples.getNumChannels();
            present = samples.getNumSamples();

            if (! layout || layout.frames != samples.getNumSamples() || ! agreesWithReader (layout, reader, channels))
                return Converted::notDirect;

            const int frameBytes = layout.frameBytes();
            const auto chunkFrames = (std::size_t) std::max (1, readChunkBytes / frameBytes);
            std::vector<Byte> bytes (chunkFrames * (std::size_t) frameBytes);
            const Frames m { bytes.data(), layout.channels, layout.bitsPerSample, layout.isFloat };

           #if defined (POSIX_FADV_SEQUENTIAL)
            posix_fadvise (layout.file->descriptor(), (off_t) layout.dataOffset,
                           (off_t) (layout.frames * frameBytes), POSIX_FADV_SEQUENTIAL);
           #endif

            for (std::size_t begin = 0; begin < (std::size_t) layout.frames; begin += chunkFrames)
            {
                if (shouldStop && shouldStop())
                    return Converted::stopped;

                const auto wanted = std::min (chunkFrames, (std::size_t) layout.frames - begin);
                const auto got = layout.file->read (layout.dataOffset + (std::int64_t) begin * frameBytes,
                                                    bytes.data(), (int) wanted * frameBytes);
                const auto n = (std::size_t) std::max (0, got) / (std::size_t) frameBytes;

                // A stereo file's frames are converted in one pass for both channels.
                if (channels == 2 && layout.channels == 2)
                {
                    float* const left = samples.getWritePointer (0) + begin;
                    float* const right = samples.getWritePointer (1) + begin;

                    switch (layout.bitsPerSample)
                    {
                        case 16: convertStereo<16> (m, left, right, n); break;
                        case 24: convertStereo<24> (m, left, right, n); break;
                        default: convertStereo<32> (m, left, right, n); break;
                    }
                }
                else
                {
                    for (int c = 0; c < channels; ++c)
                    {
                        auto* out = samples.getWritePointer (c) + begin;

                        switch (layout.bitsPerSample)
                        {
                            case 16: convertChannel<16> (m, c, out, n); break;
                            case 24: convertChannel<24> (m, c, out, n); break;
                            default: convertChannel<32> (m, c, out, n); break;
                        }
                    }
                }

                if (n < wanted)
                {
                    present = (std::int64_t) (begin + n);
                    break;
                }
            }

            return Converted::done;
        }

        /** The reader's road, a chunk at a time; false when stopped. Once the file has come up
            short the rest would be the reader's silence, however long the header promised, so
            the reading ends there and `read` says how far it got. */
        bool readInChunks (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& samples, const StopCheck& shouldStop,
                           const platform::ReadableFile* source, std::int64_t& read)
        {
            const int frames = samples.getNumSamples();
            const bool stereo = samples.getNumChannels() > 1;
            const auto shortBefore = source != nullptr ? source->shortReads() : 0u;
            read = 0;

            for (int begin = 0; begin < frames; begin += readerChunkFrames)
            {
                if (shouldStop && shouldStop())
                    return false;

                const int count = std::min (readerChunkFrames, frames - begin);
                reader.read (&samples, begin, count, begin, true, stereo);
                read = begin + count;

                if (source != nullptr && source->shortReads() != shortBefore)
                    break;
            }

            return true;
        }
    }

    namespace
    {
        /** The views' overview of the whole file, filled for the copy's frames, and the peaks of
            the copy's whole segments: made here, from memory, so that nobody reads the copy's
            part of the file again for a picture, and nothing of it is computed on the window's
            thread. False when stopped. */
        bool summarise (DecodedAudio& audio, const StopCheck& shouldStop)
        {
            const auto& samples = audio.samples;
            const int channels = samples.getNumChannels();
            const int frames = samples.getNumSamples();
            const float* const data[2] = { samples.getReadPointer (0), samples.getReadPointer (channels > 1 ? 1 : 0) };
            auto overview = std::make_shared<WaveOverview> (channels, audio.getFileFrames(), audio.sampleRate);

            for (int begin = 0; begin < frames; begin += summaryChunkFrames)
            {
                if (shouldStop && shouldStop())
                    return false;

                const float* const at[2] = { data[0] + begin, data[1] + begin };
                overview->add (at, channels, begin, std::min (summaryChunkFrames, frames - begin));
            }

            std::vector<float> peaks ((size_t) DecodedAudio::peakPoints, 0.0f);
            const int segment = frames / DecodedAudio::peakPoints;

            for (int k = 0; segment > 0 && k < DecodedAudio::peakPoints; ++k)
            {
                if ((k & 255) == 0 && shouldStop && shouldStop())
                    return false;

                for (int c = 0; c < channels; ++c)
                {
                    const auto range = juce::FloatVectorOperations::findMinAndMax (data[c] + (std::size_t) k * (std::size_t) segment, segment);
                    peaks[(size_t) k] = std::max ({ peaks[(size_t) k], std::abs (range.getStart()), std::abs (range.getEnd()) });
                }
            }

            audio.overview = std::move (overview);
            audio.peaks = std::move (peaks);
            return true;
        }

        /** The samples' own mapping, resident before the first sample is written (the audio
            thread reads it without a page fault) and unmapped when the copy goes: nothing of an
            old file's copy outlives it. Loads run off the window's thread, so the first write
            of fresh pages costs the window nothing. */
        std::atomic<std::size_t> sampleBytesInUse { 0 };

        std::shared_ptr<float> takeSampleMemory (std::size_t floats)
        {
            static const auto page = (std::size_t) sysconf (_SC_PAGESIZE);
            const auto bytes = (floats * sizeof (float) + page - 1) / page * page;
            void* block = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

            if (block == MAP_FAILED)
                throw std::bad_alloc();

            platform::makeResident (block, bytes);
            sampleBytesInUse.fetch_add (bytes, std::memory_order_relaxed);

            return std::shared_ptr<float> (static_cast<float*> (block), [bytes] (float* p)
            {
                munmap (p, bytes);
                sampleBytesInUse.fetch_sub (bytes, std::memory_order_relaxed);
            });
        }

        /** A copy of `channels` x `frames` in memory of its own. */
        std::unique_ptr<DecodedAudio> makeCopy (int channels, int frames)
        {
            auto audio = std::make_unique<DecodedAudio>();
            audio->storage = takeSampleMemory ((std::size_t) channels * (std::size_t) frames);

            float* channelData[2] = { audio->storage.get(), audio->storage.get() + (channels > 1 ? frames : 0) };
            audio->samples.setDataToReferTo (channelData, channels, frames);
            return audio;
        }
    }

    std::size_t getSampleBytesInUse() noexcept
    {
        return sampleBytesInUse.load (std::memory_order_relaxed);
    }

    LoadFailure classifyPath (const juce::File& file)
    {
        const auto path = file.getFullPathName();
        struct stat info {};

        if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0 || S_ISDIR (info.st_mode))
            return LoadFailure::notAFile;

        return S_ISREG (info.st_mode) ? LoadFailure::none : LoadFailure::notRegular;
    }

    OpenedFile open (juce::AudioFormatManager& formats, const juce::File& file, const StopCheck& shouldStop)
    {
        OpenedFile opened;
        opened.file = file;

        // Only a regular file is opened: opening a pipe waits for its writer.
        if ((opened.failure = classifyPath (file)) != LoadFailure::none)
            return opened;

        if ((opened.reader = platform::AudioFileGuard::openReader (formats, file, shouldStop, &opened.refusal)) == nullptr)
            opened.failure = shouldStop && shouldStop() ? LoadFailure::stopped
                           : opened.refusal.cause == platform::RefusalCause::changedWhileRead ? LoadFailure::cutShort
                                                                                              : LoadFailure::noReader;

        return opened;
    }

    LoadResult decode (juce::AudioFormatManager& formats, const juce::File& file, std::int64_t maxFrames)
    {
        return decode (open (formats, file), maxFrames);
    }

    namespace
    {
        /** A reader that decodes ahead (FLAC) answers a single frame from what it holds, so the
            search for a cut can land past it, on the silence the reader filled in: the frames
            up to `end` without the exact silence at their end, which no read of the file gave. */
        std::int64_t withoutFilledTail (const juce::AudioBuffer<float>& samples, std::int64_t end)
        {
            end = std::min<std::int64_t> (end, samples.getNumSamples());

            const auto silent = [&samples] (std::int64_t frame)
            {
                for (int c = 0; c < samples.getNumChannels(); ++c)
                    if (samples.getSample (c, (int) frame) != 0.0f)
                        return false;
                return true;
            };

            while (end > 0 && silent (end - 1))
                --end;

            return end;
        }
    }

    LoadResult decode (OpenedFile opened, std::int64_t maxFrames, const StopCheck& shouldStop)
    {
        LoadResult result;
        result.failure = opened.failure;
        result.refusal = opened.refusal;
        auto reader = std::move (opened.reader);

        if (reader == nullptr || result.failure == LoadFailure::stopped)
        {
            if (result.failure == LoadFailure::none)
                result.failure = LoadFailure::noReader;
            return result;
        }

        const auto frames = std::min<std::int64_t> (reader->lengthInSamples, maxFrames);
        const auto rate = reader->sampleRate;

        if (std::isfinite (rate) && rate > 0.0)
            result.sampleRate = rate;

        // However short, a file with one whole frame in it loads: a single cycle or a click is
        // a sampler's everyday material.
        if (frames <= 0 || reader->numChannels <= 0 || result.sampleRate <= 0.0)
        {
            result.failure = LoadFailure::noAudio;
            return result;
        }

        if (frames > std::numeric_limits<int>::max())
        {
            result.failure = LoadFailure::tooLong;
            return result;
        }

        try
        {
            const int channels = std::min (2, (int) reader->numChannels);
            auto audio = makeCopy (channels, (int) frames);
            audio->sampleRate = rate;
            audio->fileChannels = (int) reader->numChannels;
            audio->fileFrames = reader->lengthInSamples;

            // No large-page advice for this memory: where the kernel compacts memory for advised
            // regions on first touch (the usual "madvise" setting), one load in a few stalled for
            // up to half a second behind that compaction.
            const auto* source = platform::fileReadBy (*reader);
            const auto shortBefore = source != nullptr ? source->shortReads() : 0u;
            std::int64_t present = frames, read = frames;
            const auto converted = convertDirect (*reader, audio->samples, shouldStop, present);
            const bool direct = converted == Converted::done;

            if (converted == Converted::stopped
                || (! direct && ! readInChunks (*reader, audio->samples, shouldStop, source, read)))
            {
                result.failure = LoadFailure::stopped;
                return result;
            }

            // The reader fills what the file no longer holds with silence: find where it ends,
            // within what was read before the reading stopped at the shortfall.
            if (! direct && source != nullptr && source->shortReads() != shortBefore)
                present = withoutFilledTail (audio->samples, platform::firstMissingFrame (*reader, 0, read));

            if (present < frames)
            {
                // Shortened while it was read: the copy keeps the frames it still held.
                if (present <= 0)
                {
                    result.failure = LoadFailure::cutShort;
                    return result;
                }

                float* kept[2] = { audio->storage.get(), audio->storage.get() + (channels > 1 ? frames : 0) };
                audio->samples.setDataToReferTo (kept, channels, (int) present);
                audio->fileFrames = present;
                reader->lengthInSamples = present;
            }

            // A damaged stream can decode to garbage, and float files can hold anything; the road
            // downstream expects finite samples. Integers converted here are finite by construction.
            if (! direct || reader->usesFloatingPointData)
                for (int c = 0; c < channels; ++c)
                    replaceNonFinite (audio->samples.getWritePointer (c), audio->getLength());

            if (! summarise (*audio, shouldStop))
            {
                result.failure = LoadFailure::stopped;
                return result;
            }

            const auto copied = (std::int64_t) audio->getLength();
            result.audio = std::move (audio);

            if (reader->lengthInSamples > copied)
                result.reader = std::move (reader);
        }
        catch (const std::bad_alloc&)
        {
            result.failure = LoadFailure::outOfMemory;
        }
        catch (const std::length_error&)
        {
            result.failure = LoadFailure::outOfMemory;
        }
        catch (const std::exception&)
        {
            result.failure = LoadFailure::unreadable;
        }

        return result;
    }
}
