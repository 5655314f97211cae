#pragma once

#include "main/tempo/TempoMath.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace tempo
{
    /** A file mixed to mono for tempo analysis, with the rate its reader reports. */
    struct AnalysisSignal
    {
        std::vector<float> samples;
        double sampleRate = 0.0;
    };

    /** Decodes the whole file, each frame the mean of all its channels. Empty on an empty or
        missing path, a directory, a file no reader accepts, more frames than 32-bit counts hold,
        a failed allocation or a stop request (asked every 65536 frames). Any thread; the
        manager must not change while it runs. */
    AnalysisSignal loadAnalysisSignal (juce::AudioFormatManager& formats, const juce::File& file,
                                       const StopCheck& stop = {});
}
