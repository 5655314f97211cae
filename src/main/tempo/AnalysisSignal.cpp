/*
 * Decodes a whole audio file into one mono float vector for tempo analysis. It reads 65536 frames
 * at a time through one reused buffer, averages each frame's channels, and checks for a stop
 * before every block; any failure yields an empty signal.
 */
#include "main/tempo/AnalysisSignal.h"

#include "platform/AudioFileGuard.h"

#include <cmath>
#include <limits>
#include <new>

namespace tempo
{
    AnalysisSignal loadAnalysisSignal (juce::AudioFormatManager& formats, const juce::File& file, const StopCheck& stop)
    {
        if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
            return {};

        const auto reader = platform::AudioFileGuard::openReader (formats, file, stop.shouldStop);

        if (reader == nullptr)
            return {};

        const auto frames = reader->lengthInSamples;
        const int channels = (int) reader->numChannels;

        // Block lengths are cast to int, so the frame count must fit one; the negated test also
        // refuses a non-numeric rate.
        if (frames <= 0 || frames > std::numeric_limits<int>::max() || channels <= 0 || ! (reader->sampleRate > 0.0))
            return {};

        AnalysisSignal result;
        result.sampleRate = reader->sampleRate;

        try
        {
            result.samples.resize ((size_t) frames);
            constexpr int chunk = 65536;
            juce::AudioBuffer<float> block (channels, chunk);

            for (juce::int64 start = 0; start < frames; start += chunk)
            {
                if (stop())
                    return {};

                // The last block is shorter: a 100000-frame file reads 65536, then 34464 frames.
                const int n = (int) std::min<juce::int64> (chunk, frames - start);

                // An unreadable block becomes silence rather than discarding the whole file.
                if (! reader->read (&block, 0, n, start, true, true))
                    block.clear();

                auto* out = result.samples.data() + start;

                for (int i = 0; i < n; ++i)
                {
                    float sum = 0.0f;

                    for (int ch = 0; ch < channels; ++ch)
                        sum += block.getSample (ch, i);

                    // A float file may hold non-numbers; the analysis reads them as silence.
                    const float mean = sum / (float) channels;
                    out[i] = std::isfinite (mean) ? mean : 0.0f;
                }
            }
        }
        catch (const std::bad_alloc&)
        {
            return {};
        }

        return result;
    }
}
