/*
 * Writes a 32-bit IEEE float WAV file. The constructor writes a header with zero counts at the
 * stream's current position. Each write interleaves the channels into a reused buffer and appends
 * them. The destructor seeks back and rewrites the header with the final frame count. A failed or
 * oversized write sets a flag that refuses every later write.
 */
#include "recording/FloatWavWriter.h"

#include <cstdint>
#include <limits>

namespace
{
    // Caps the data chunk so that the RIFF size, headerBytes - 8 + data bytes, still fits in 32
    // bits.
    constexpr std::uint32_t largestDataBytes = std::numeric_limits<std::uint32_t>::max() - 256;

    int chunkName (const char* name) noexcept
    {
        return (int) juce::ByteOrder::littleEndianInt (name);
    }
}

FloatWavWriter::FloatWavWriter (juce::OutputStream* streamToOwn, double rate, unsigned int channels)
    : juce::AudioFormatWriter (streamToOwn, "WAV file", rate, channels, 32)
{
    usesFloatingPointData = true;
    headerStart = output->getPosition();
    writeHeader();
}

FloatWavWriter::~FloatWavWriter()
{
    // If the seek fails, the header keeps the zero counts written at construction.
    if (output->setPosition (headerStart))
        writeHeader();

    output->flush();
}

void FloatWavWriter::writeHeader()
{
    const auto blockAlign = (std::uint32_t) numChannels * 4;
    // For stereo after 1000 frames, blockAlign is 8 and dataBytes is 8000, so the RIFF size below
    // is 58 - 8 + 8000 = 8050.
    const auto dataBytes = (std::uint32_t) (framesWritten * blockAlign);

    output->writeInt (chunkName ("RIFF"));
    output->writeInt ((int) (std::uint32_t) (headerBytes - 8 + dataBytes));
    output->writeInt (chunkName ("WAVE"));

    output->writeInt (chunkName ("fmt "));
    output->writeInt (18);
    output->writeShort (3);                        // IEEE float
    output->writeShort ((short) numChannels);
    output->writeInt ((int) sampleRate);
    output->writeInt ((int) (std::uint32_t) (blockAlign * (std::uint32_t) sampleRate));
    output->writeShort ((short) blockAlign);
    output->writeShort (32);
    output->writeShort (0);                        // the extension's size: none

    output->writeInt (chunkName ("fact"));
    output->writeInt (4);
    output->writeInt ((int) (std::uint32_t) framesWritten);

    output->writeInt (chunkName ("data"));
    output->writeInt ((int) dataBytes);
}

bool FloatWavWriter::write (const int** samples, int numSamples)
{
    if (failed || numSamples < 0)
        return false;

    const auto frames = (size_t) numSamples;

    // This is checked before anything is written, so a refused block leaves the file as it was.
    if ((framesWritten + frames) * numChannels * 4 > largestDataBytes)
        return failed = true, false;

    if (interleavedSize < frames * numChannels)
    {
        interleavedSize = frames * numChannels;
        interleaved.malloc (interleavedSize);
    }

    // A missing channel (the list ends early) is written as silence.
    bool ended = false;

    for (unsigned int c = 0; c < numChannels; ++c)
    {
        // Once one channel pointer is null, every later channel is silent too.
        ended = ended || samples[c] == nullptr;
        const auto* in = ended ? nullptr : reinterpret_cast<const float*> (samples[c]);

        for (size_t i = 0; i < frames; ++i)
            interleaved[i * numChannels + c] = in != nullptr ? in[i] : 0.0f;
    }

    // The file is little-endian, as is every machine this builds for.
   #if JUCE_BIG_ENDIAN
    #error "FloatWavWriter writes the host's float bytes"
   #endif

    if (! output->write (interleaved.get(), frames * numChannels * sizeof (float)))
        return failed = true, false;

    framesWritten += frames;
    return true;
}
