#pragma once

#include <cstddef>
#include <cstdint>

/** A take written as a 32-bit float stereo WAV straight to a file descriptor, for the moment the
    program is about to end (its display went): no allocation, no framework object, only write(2)
    from a small buffer on the caller's stack, the samples interleaved a chunk at a time from where
    they were recorded. The header is the one the panel's own float WAV carries, sizes included,
    written first, so the file is whole as soon as the last chunk is. */
namespace rescuewav
{
    /** Frames interleaved per write. */
    inline constexpr std::size_t chunkFrames = 4096;

    /** Bytes before the first sample. */
    inline constexpr std::size_t headerBytes = 58;

    /** The most frames one file can say it holds (its sizes are 32-bit). */
    inline constexpr std::uint64_t maxFrames = (0xffffffffull - headerBytes) / 8;

    /** The header of a take of `frames` frames at `sampleRate`. */
    void makeHeader (unsigned char (&header)[headerBytes], std::uint64_t frames, int sampleRate) noexcept;

    /** Writes the header and every frame; false when a write failed (the disk is full, say) or
        the take is too long for the format, with errno as the failure left it. Retries a write
        cut short or interrupted. */
    bool write (int fd, const float* left, const float* right, std::size_t frames, int sampleRate) noexcept;
}
