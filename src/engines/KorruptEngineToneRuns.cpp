// Run forms of the Korrupt engine's tone corruptions: the same floats as their per-sample forms
// (KorruptEngineTone.cpp), split where the per-sample form's parts do not depend on each other.

#include "engines/KorruptEngine.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
}

// The phaser's LFO and its all-pass coefficient never hear the signal: the phases and sines go
// first, in order; the coefficients of the run then come in a loop of their own (no sample needs
// another's), and each channel's stages run through the run with their state in registers. The
// channels share nothing but the coefficient.
void KorruptEngine::phaserRun (float* l, float* r, int count, float x) noexcept
{
    auto& s = toneState.phaser;
    auto& q = chainScratch;
    const float sr = (float) sampleRate;
    const float inc = (1.9f * x + 0.1f) / sr;

    float phase = s.phase;
    for (int i = 0; i < count; ++i)
    {
        phase += inc;
        if (phase > 1.0f)
            phase -= 1.0f;
        float ps[1];
        lfoSines.phaser.sines (phase, inc, [] (float v, float (&u)[1]) { u[0] = twoPi * v; }, ps);
        q.a[(size_t) i] = phase;
        q.b[(size_t) i] = ps[0];
    }
    s.phase = phase;

    const float lo = 100.0f * x + 200.0f, hi = 2000.0f * x + 1500.0f;
    for (int i = 0; i < count; ++i)
    {
        const float p = q.a[(size_t) i], sine = q.b[(size_t) i];
        const float f = ((0.7f * sine + 0.3f * (std::abs (2.0f * p - 1.0f) * 2.0f - 1.0f) + 1.0f) / 2.0f) * (hi - lo) + lo;
        const float w = twoPi * f / sr;
        q.c[(size_t) i] = (1.0f - w) / (1.0f + w);
    }

    float* const channels[2] = { l, r };
    for (size_t ch = 0; ch < 2; ++ch)
    {
        float* const io = channels[ch];
        auto m = s.stages[ch];
        float feedback = s.feedback[ch];
        for (int i = 0; i < count; ++i)
        {
            const float a = q.c[(size_t) i];
            const auto old = m;
            const float u = io[i] + 0.3f * x * feedback;
            float g = u;
            float h = a * (a * u + old[0]);
            m[0] = u - h;
            for (size_t k = 1; k <= 4; ++k)
            {
                g = a * g + old[k - 1];
                h = a * (h + old[k]);
                m[k] = g - h;
            }
            const float h5 = h + old[5];
            m[5] = a * g + old[4] - a * h5;
            feedback = h5;
            const float out = (1.0f - 0.5f * x) * io[i] + 0.5f * x * h5;

            if (! std::isfinite (out + m[0] + m[1] + m[2] + m[3] + m[4] + m[5]))
            {
                m = {};
                feedback = 0.0f;
                continue;
            }
            io[i] = out;
        }
        s.stages[ch] = m;
        s.feedback[ch] = feedback;
    }
}
