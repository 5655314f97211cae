/*
 * Writes a two-channel 32-bit float WAV to a file descriptor. makeHeader builds a 58-byte header
 * (RIFF, an 18-byte fmt chunk, fact and data) whose sizes already cover the whole take. write
 * checks its arguments, writes that header, then interleaves the two channel arrays into a stack
 * buffer one chunk at a time. writeAll reports a failed raw write through errno.
 */
#include "recording/RescueWav.h"

#include "platform/RawWrite.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace rescuewav
{
    namespace
    {
        // Little-endian, lowest byte first: 18 becomes the bytes 0x12 0x00 0x00 0x00.
        void put32 (unsigned char* at, std::uint32_t v) noexcept
        {
            for (int i = 0; i < 4; ++i)
                at[i] = (unsigned char) (v >> (8 * i));
        }

        void put16 (unsigned char* at, std::uint16_t v) noexcept
        {
            at[0] = (unsigned char) v;
            at[1] = (unsigned char) (v >> 8);
        }

        bool writeAll (int fd, const void* data, std::size_t bytes) noexcept
        {
            // A non-zero result is the error code; it is copied into errno so the caller sees why
            // the write failed.
            if (const int error = platform::writeAllRaw (fd, data, bytes, EIO))
            {
                errno = error;
                return false;
            }

            return true;
        }
    }

    void makeHeader (unsigned char (&h)[headerBytes], std::uint64_t frames, int sampleRate) noexcept
    {
        constexpr std::uint32_t blockAlign = 8;   // two channels of four bytes
        // Fits in 32 bits because write rejects frame counts above maxFrames; for example, 1000
        // frames give 8000 bytes.
        const auto dataBytes = (std::uint32_t) (frames * blockAlign);

        std::memcpy (h, "RIFF", 4);
        // The RIFF size counts everything after its first 8 bytes: 50 + dataBytes.
        put32 (h + 4, (std::uint32_t) (headerBytes - 8) + dataBytes);
        std::memcpy (h + 8, "WAVEfmt ", 8);
        // 18 rather than 16 because the fmt chunk carries the extension-size field at offset 36.
        put32 (h + 16, 18);
        put16 (h + 20, 3);                                // IEEE float
        put16 (h + 22, 2);
        put32 (h + 24, (std::uint32_t) sampleRate);
        put32 (h + 28, blockAlign * (std::uint32_t) sampleRate);
        put16 (h + 32, (std::uint16_t) blockAlign);
        put16 (h + 34, 32);
        put16 (h + 36, 0);                                // the extension's size: none
        std::memcpy (h + 38, "fact", 4);
        put32 (h + 42, 4);
        put32 (h + 46, (std::uint32_t) frames);
        std::memcpy (h + 50, "data", 4);
        put32 (h + 54, dataBytes);
    }

    bool write (int fd, const float* left, const float* right, std::size_t frames, int sampleRate) noexcept
    {
        // Zero frames with null channel pointers passes these checks and writes a header-only
        // file.
        if (fd < 0 || sampleRate < 1 || (std::uint64_t) frames > maxFrames
            || (frames > 0 && (left == nullptr || right == nullptr)))
        {
            errno = EINVAL;
            return false;
        }

        unsigned char header[headerBytes];
        makeHeader (header, frames, sampleRate);

        if (! writeAll (fd, header, sizeof (header)))
            return false;

       #if defined (__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
        #error "the rescue writes the host's float bytes"
       #endif

        float interleaved[chunkFrames * 2];

        for (std::size_t done = 0; done < frames;)
        {
            // For example, 10000 frames go out as 4096, 4096, then 1808.
            const auto n = frames - done < chunkFrames ? frames - done : chunkFrames;

            for (std::size_t i = 0; i < n; ++i)
            {
                interleaved[2 * i] = left[done + i];
                interleaved[2 * i + 1] = right[done + i];
            }

            if (! writeAll (fd, interleaved, n * 2 * sizeof (float)))
                return false;

            done += n;
        }

        return true;
    }
}
