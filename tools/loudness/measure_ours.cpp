// Reads interleaved stereo 32-bit float frames from standard input and prints the loudness
// readings of dsp::LoudnessMeter: integrated, short-term, momentary (LUFS) and range (LU).
// Usage: measure_ours SAMPLE_RATE < frames.f32

#include "dsp/LoudnessMeter.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main (int argc, char** argv)
{
    if (argc < 2)
        return 2;

    dsp::LoudnessMeter meter;
    meter.prepare (std::atof (argv[1]));

    std::vector<float> frames (2 * 4096), left (4096), right (4096);
    for (;;)
    {
        const size_t got = std::fread (frames.data(), sizeof (float) * 2, 4096, stdin);
        if (got == 0)
            break;
        for (size_t i = 0; i < got; ++i)
        {
            left[i] = frames[2 * i];
            right[i] = frames[2 * i + 1];
        }
        meter.process (left.data(), right.data(), (int) got);
    }

    std::printf ("%.2f %.2f %.2f %.2f\n", meter.integratedLufs(), meter.shortTermLufs(), meter.momentaryLufs(),
                 meter.loudnessRangeLu());
    return 0;
}
