#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** A 32-bit float WAV file with the full header that non-PCM samples call for: the format
    chunk with its extension size (none) and a `fact` chunk with the frame count, as readers
    that check for them (sox warns without) expect. JUCE's own writer gives stereo float files
    the bare 16-byte format chunk.

    Like the framework's writers it takes float samples through `write`'s int pointers (as
    `writeFromFloatArrays` passes them when `isFloatingPoint`), owns the stream, and completes
    the header when it is deleted; the stream must be able to seek back to its start. Files of
    4 GiB or more are refused. */
class FloatWavWriter : public juce::AudioFormatWriter
{
public:
    FloatWavWriter (juce::OutputStream* streamToOwn, double sampleRate, unsigned int numChannels);
    ~FloatWavWriter() override;

    bool write (const int** samples, int numSamples) override;

    /** The bytes in front of the samples. */
    static constexpr int headerBytes = 12 + 8 + 18 + 8 + 4 + 8;

private:
    void writeHeader();

    juce::int64 headerStart = 0;
    juce::uint64 framesWritten = 0;
    juce::HeapBlock<float> interleaved;
    size_t interleavedSize = 0;
    bool failed = false;
};
