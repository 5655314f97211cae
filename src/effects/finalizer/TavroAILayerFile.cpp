#include "effects/finalizer/TavroAI.h"

#include "platform/FileReading.h"
#include "platform/SafeFiles.h"

#include <cmath>
#include <cstring>
#include <new>

namespace TavroAI
{
    namespace
    {
        bool readInt (juce::InputStream& stream, std::int32_t& value)
        {
            char bytes[4];
            if (stream.read (bytes, 4) != 4)
                return false;

            value = (std::int32_t) juce::ByteOrder::littleEndianInt (bytes);
            return true;
        }

        bool readFloats (juce::InputStream& stream, std::vector<float>& values)
        {
            const auto bytes = (int) (values.size() * sizeof (float));
            if (stream.read (values.data(), bytes) != bytes)
                return false;

           #if JUCE_BIG_ENDIAN
            for (auto& v : values)
            {
                auto word = juce::ByteOrder::swap (juce::readUnaligned<std::uint32_t> (&v));
                std::memcpy (&v, &word, sizeof (word));
            }
           #endif

            for (float v : values)
                if (! std::isfinite (v))
                    return false;

            return true;
        }

        bool inRange (std::int32_t size) noexcept
        {
            return size >= 1 && size <= LayerFileLimits::maxSize;
        }

        bool readLayer (juce::InputStream& stream, std::int64_t& bytesLeft, Layer& layer)
        {
            std::int32_t inputs = 0, outputs = 0, activation = 0;
            if (bytesLeft < 12 || ! readInt (stream, inputs) || ! readInt (stream, outputs) || ! readInt (stream, activation))
                return false;
            bytesLeft -= 12;

            if (! inRange (inputs) || ! inRange (outputs))
                return false;

            const auto needed = ((std::int64_t) inputs * outputs + outputs) * (std::int64_t) sizeof (float);
            if (needed > bytesLeft)
                return false;
            bytesLeft -= needed;

            layer.activation = activation;
            layer.weights.resize ((size_t) inputs);
            for (auto& row : layer.weights)
            {
                row.resize ((size_t) outputs);
                if (! readFloats (stream, row))
                    return false;
            }

            layer.biases.resize ((size_t) outputs);
            return readFloats (stream, layer.biases);
        }
    }

    bool readLayers (juce::InputStream& stream, std::int64_t streamSize, std::vector<Layer>& layers)
    {
        std::int64_t bytesLeft = streamSize;
        std::int32_t count = 0;
        if (bytesLeft < 4 || bytesLeft > LayerFileLimits::maxFileBytes || ! readInt (stream, count))
            return false;
        bytesLeft -= 4;

        // Each layer needs at least its three sizes and one weight and one bias.
        if (count < 0 || count > LayerFileLimits::maxLayers || (std::int64_t) count * 20 > bytesLeft)
            return false;

        try
        {
            std::vector<Layer> parsed ((size_t) count);
            for (auto& layer : parsed)
                if (! readLayer (stream, bytesLeft, layer))
                    return false;

            layers = std::move (parsed);
            return true;
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
    }

    bool loadLayerFile (std::vector<Layer>& layers, const juce::String& path)
    {
        if (path.isEmpty())
            return false;

        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        if (! platform::isRegularFile (file))
            return false;

        const auto opened = platform::ReadableFile::open (file);
        if (opened == nullptr)
            return false;

        platform::FileReadStream stream (opened);
        return readLayers (stream, stream.getTotalLength(), layers);
    }
}
