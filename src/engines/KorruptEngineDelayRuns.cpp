// Run forms of the Korrupt engine's delay-line corruptions: the same floats as their per-sample
// forms (KorruptEngineDelays.cpp), with what is constant over a run taken once and the running
// state held in locals until the run ends.

#include "engines/KorruptEngine.h"

#include "engines/KorruptLineIndex.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
}

// Grain by grain instead of sample by sample: each grain's reads then walk its stretch of the
// line in order and the samples' sums do not wait on one another. Sample by sample, the pair is
// stored before the grains read, so a grain reading ahead of its sample (a pitch above 1) still
// finds the line as it was before the run, and one reading a place written earlier in the run
// finds that sample's input: the line is written only after the grains, and a read that falls on
// a place the run has already reached takes the run's input instead. Each sample's sum adds the
// grains in slot order, as the per-sample loop does.
void KorruptEngine::grainCloudRun (float* l, float* r, int count, float x, const GrainStep* steps) noexcept
{
    auto& line = lines.grain;
    const int n = line.usableLength();
    if (n == 0)
        return;   // the per-sample form stores nothing and starts no grain
    if (line.right.empty() || n <= chainRun || count > chainRun)
    {
        for (int i = 0; i < count; ++i)
            grainCloudApply (l[i], r[i], x, steps[i]);
        return;
    }

    auto& s = delayState.grains;
    auto& scratch = grainScratch;
    const float sr = (float) sampleRate;
    const float ageStep = 1.0f / sr;
    const int w0 = korruptline::wrap (line.writeIndex, n);

    // Which slot each start takes: the slots follow one another whatever the signal.
    constexpr int slots = (int) std::tuple_size<decltype (s.grains)>::value;
    int next = s.next;
    for (int i = 0; i < count; ++i)
    {
        const auto k = (size_t) i;
        scratch.inL[k] = l[i];
        scratch.inR[k] = r[i];
        scratch.sumL[k] = 0.0f;
        scratch.sumR[k] = 0.0f;
        scratch.startSlot[k] = -1;
        if (steps[i].started)
        {
            scratch.startSlot[k] = (std::int8_t) next;
            next = (next + 1) % slots;
        }
    }
    s.next = next;

    for (int g = 0; g < slots; ++g)
    {
        auto grain = s.grains[(size_t) g];
        auto& windows = lfoSines.grainWindows[(size_t) g];
        int lengthSamples = std::max ((int) (grain.length * sr), 1);
        float rightShare = 1.0f - grain.pan;
        for (int i = 0; i < count; ++i)
        {
            const auto k = (size_t) i;
            if (scratch.startSlot[k] == g)
            {
                const auto state = steps[i].state;
                const auto h1 = (std::uint32_t) ((state >> 32) & 0xffffu), h2 = (std::uint32_t) ((state >> 16) & 0xffffu),
                           h3 = (std::uint32_t) (state & 0xffffu);
                grain = { 0.0f, (float) h1 / 655350.0f * x + 0.02f, (float) h2 / 327675.0f + 0.9f, (float) h3 / 65535.0f,
                          0.4f * x + 0.3f, true };
                lengthSamples = std::max ((int) (grain.length * sr), 1);
                rightShare = 1.0f - grain.pan;
            }
            if (! grain.active)
                continue;
            grain.age += ageStep;
            if (grain.age >= grain.length)
            {
                grain.active = false;
                continue;
            }
            float c[1];
            const float length = grain.length;
            windows.keyed (grain.age, length, ageStep, [length] (float age, float (&v)[1]) { v[0] = twoPi * age / length; }, c);
            const float window = (1.0f - c[0]) / 2.0f;
            const int w = w0 + i < n ? w0 + i : w0 + i - n;
            const int read = korruptline::wrap ((std::int64_t) (int) (grain.age * grain.pitch * sr) + w - lengthSamples, n);
            int inRun = read - w0;
            if (inRun < 0)
                inRun += n;
            const bool written = inRun <= i;
            const float fromL = written ? scratch.inL[(size_t) inRun] : line.left[(size_t) read];
            const float fromR = written ? scratch.inR[(size_t) inRun] : line.right[(size_t) read];
            scratch.sumL[k] += window * grain.gain * rightShare * fromL;
            scratch.sumR[k] += window * grain.gain * grain.pan * fromR;
        }
        s.grains[(size_t) g] = grain;
    }

    int w = w0;
    for (int i = 0; i < count; ++i)
    {
        const auto k = (size_t) i;
        line.left[(size_t) w] = scratch.inL[k];
        line.right[(size_t) w] = scratch.inR[k];
        w = korruptline::next (w, n);
        l[i] += 0.5f * x * scratch.sumL[k];
        r[i] += 0.5f * x * scratch.sumR[k];
    }
    line.writeIndex = w;
}
