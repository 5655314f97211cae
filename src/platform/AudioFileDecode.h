#pragma once

#include "dsp/DecodedAudio.h"
#include "platform/AudioFileGuard.h"
#include "platform/JobThread.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

namespace audiofile
{
    enum class LoadFailure
    {
        none,
        notAFile,       // empty path, missing, or a directory: the caller leaves everything as it was
        noReader,       // no registered format accepts it (not audio, wrong extension, cut short before its
                        // first whole frame)
        noAudio,        // a reader, but no usable sample rate, no channels, or not one whole frame
        tooLong,        // more frames than one buffer can index
        outOfMemory,
        unreadable,     // the reader gave up while decoding
        notRegular,     // a pipe, a device or a socket: refused before it is opened
        stopped,        // the caller asked the decode to stop
        cutShort        // the file lost its sound data while it was read (another program shortened it)
    };

    /** Polled between chunks of a decode and stretches of an MP3's frame walk; true ends it
        (with LoadFailure::stopped). */
    using StopCheck = platform::StopCheck;

    struct LoadResult
    {
        std::unique_ptr<DecodedAudio> audio;
        LoadFailure failure = LoadFailure::none;

        /** The reader that decoded the copy, handed over when the file holds frames past the
            ones decoded (the caller may stream the rest from it); null otherwise. */
        std::unique_ptr<juce::AudioFormatReader> reader;

        /** The reader's rate once a reader accepted the file, even when it held no audio; 0
            when there was no reader or its rate was unusable. */
        double sampleRate = 0.0;

        /** With noReader: why no reader took the file. */
        platform::Refusal refusal;

        bool foundReader() const noexcept
        {
            return failure != LoadFailure::notAFile && failure != LoadFailure::noReader
                && failure != LoadFailure::notRegular && failure != LoadFailure::stopped;
        }
    };

    /** A file with its reader open, before anything is allocated for its samples: a loader
        can let go of the previous file's copy between the two steps, so the copies never
        overlap in memory, and leave everything as it was when no reader accepts the file. */
    struct OpenedFile
    {
        juce::File file;
        std::unique_ptr<juce::AudioFormatReader> reader;
        LoadFailure failure = LoadFailure::none;
        platform::Refusal refusal;   // with noReader: why
    };

    /** Opens the file through AudioFileGuard (a header that promises more data than the file
        holds is cut to the frames it can hold). `shouldStop` ends a long MP3's frame walk
        (LoadFailure::stopped). */
    OpenedFile open (juce::AudioFormatManager& formats, const juce::File& file, const StopCheck& shouldStop = {});

    /** Decodes the opened file's first `maxFrames` frames (the rest of the file is not read)
        into memory that is resident when this returns. A worker (or a test); `shouldStop` is
        asked between chunks of a few milliseconds each, and a WAV file's mapped frames are read
        in from the disk one chunk at a time, so a stop leaves the rest of the file unread. */
    LoadResult decode (OpenedFile opened, std::int64_t maxFrames = std::numeric_limits<std::int64_t>::max(),
                       const StopCheck& shouldStop = {});

    /** open, then decode. */
    LoadResult decode (juce::AudioFormatManager& formats, const juce::File& file,
                       std::int64_t maxFrames = std::numeric_limits<std::int64_t>::max());

    /** What the path names, asked of the file system without opening it (so a pipe with no
        writer never blocks): LoadFailure::none for a regular file, notAFile for a missing path
        or a folder, notRegular for anything else. */
    LoadFailure classifyPath (const juce::File& file);

    /** The bytes of every decoded copy's samples that are still mapped, page-rounded: what the
        loaded audio costs in memory right now. */
    std::size_t getSampleBytesInUse() noexcept;
}
