#pragma once

#include "dsp/DecodedAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace audiofile
{
    enum class LoadFailure
    {
        none,
        notAFile,       // empty path, missing, or a directory: the caller leaves everything as it was
        noReader,       // no registered format accepts it (not audio, wrong extension, header cut short)
        noAudio,        // a reader, but no frames, no channels or no usable sample rate
        tooLong,        // more frames than one buffer can index
        outOfMemory,
        unreadable      // the reader gave up while decoding
    };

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

        bool foundReader() const noexcept
        {
            return failure != LoadFailure::notAFile && failure != LoadFailure::noReader;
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
    };

    /** Opens the file through AudioFileGuard (a header that promises more data than the file
        holds is cut to the frames it can hold). */
    OpenedFile open (juce::AudioFormatManager& formats, const juce::File& file);

    /** Decodes the opened file's first `maxFrames` frames (the rest of the file is not read)
        into memory that is resident when this returns. Message thread or a worker. */
    LoadResult decode (OpenedFile opened, std::int64_t maxFrames = std::numeric_limits<std::int64_t>::max());

    /** open, then decode. */
    LoadResult decode (juce::AudioFormatManager& formats, const juce::File& file,
                       std::int64_t maxFrames = std::numeric_limits<std::int64_t>::max());

    /** Gives back the sample memory the loader keeps for the next load (tests and benchmarks
        that measure a first load). */
    void releaseKeptMemory();
}
