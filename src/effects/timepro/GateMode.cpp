/*
 * Chops the signal to a sixteen-step pattern: for each sample it looks up the open or closed
 * target for the cycle phase, eases the gain toward it and blends the gated signal with the dry
 * one by the mix.
 */
#include "effects/timepro/GateMode.h"
#include "effects/timepro/HeightAndWeightProcessor.h"

#include <cmath>

float GateMode::target (int pattern, float phase) noexcept
{
    if (pattern == 0)
        return 1.0f;
    // The double remainder keeps the step in 0..15 even for a negative phase; phase 0.3 gives 4.8,
    // so step 4, which reads bit 11.
    const int step = ((int) (phase * 16.0f) % 16 + 16) % 16;
    return ((pattern >> (15 - step)) & 1) != 0 ? 1.0f : 0.0f;
}

void GateMode::process (float* left, float* right, int n, const TimeProBlock& block) noexcept
{
    using P = HeightAndWeightParameters;
    const float b = block.knob (P::gateMix) / 100.0f;
    if (b < 0.001f)
        return;

    const int pattern = (int) block.knob (P::gatePattern);
    const float rate = block.knob (P::gateRate);
    const float cycle = block.sync && block.bpm > 0.0f
                            ? (float) HeightAndWeightProcessor::samplesPerDivision (block.sampleRate, block.bpm, rate)
                            : (float) (block.sampleRate / (double) (TimeProBlock::fallbackBpm / 60.0f * rate * 0.25f));
    const auto coefficient = [&block] (float ms)
    {
        // Zero or negative milliseconds give a coefficient of 0, so the gain jumps straight to its
        // target.
        return ms > 0.0f ? std::exp (-1.0f / (ms * 0.001f * (float) block.sampleRate)) : 0.0f;
    };
    const float kA = coefficient (block.knob (P::gateAttack));
    const float kR = coefficient (block.knob (P::gateRelease));
    const float step = 1.0f / cycle;
    float& phase = *block.gatePhase;

    for (int i = 0; i < n; ++i)
    {
        const float t = target (pattern, phase);
        // The attack coefficient applies while opening, the release coefficient while closing.
        gain = (gain - t) * (t > gain ? kA : kR) + t;

        left[i] = gain * left[i] * b + (1.0f - b) * left[i];
        right[i] = gain * right[i] * b + (1.0f - b) * right[i];

        phase += step;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }
}
