/*
 * A reference stereo processor that rewrites each block in place, one sample at a time. The stages
 * run in a fixed order: dynamics, the sub oscillator, the exciter, the modulated feedback delay,
 * the scoop notch and ring, air, three-band compression, and finally gain, wet/dry mix and
 * saturation. Delay lines, envelopes, filter states and phases live in members and carry over from
 * one process call to the next. The randomiser moves only once per call, so for the same audio,
 * block size changes the result. The delay length depends on the rate given to the constructor, so
 * build one instance per sample rate.
 */
#pragma once

// The Atomizer written the slow, literal way, to hold the processor to: one sample at a time
// through every stage, the C library's tanh, sin and pow at the point of use, the notch's
// coefficients worked out afresh at every sample, nothing cached between blocks. Knob values
// are given per block (in knob units, within their ranges); inputs may be non-finite.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace atomizer_test
{
    // Indexes into LiteralSettings::knobs; numKnobs sizes that array, so a new knob must go before
    // it and needs a default added in the same position.
    enum Knob { intensity, focus, leftMix, rightMix, excite, character, rate, depth, feedback, stereoOffset,
                tone, output, sub, dynamics, scoop, air, comp, crossover, numKnobs };

    struct LiteralSettings
    {
        // Defaults in Knob order, for example focus 3000 and crossover 1000.
        std::array<float, numKnobs> knobs { 50, 3000, 0, 0, 40, 50, 0.5f, 1, 30, 90, 0, 0, 15, 50, 30, 3, 40, 1000 };
        bool sync = false;
        float tempo = 120.0f;
        // Slot 0 adds to intensity, slot 1 adds to feedback, and slot 2 competes with each mix
        // knob through max.
        std::array<float, 3> korrupt {}, randomiserTargets {};
    };

    class LiteralAtomizer
    {
    public:
        explicit LiteralAtomizer (double rate) : sampleRate (rate)
        {
            // 1024 samples plus 20 ms, so at 48000 Hz the line holds 1024 + 960 = 1984 samples.
            const auto length = (size_t) (1024 + (int) (0.02 * rate));
            lineL.assign (length, 0.0f);
            lineR.assign (length, 0.0f);
        }

        void process (float* left, float* right, int n, const LiteralSettings& p)
        {
            constexpr float twoPi = 6.2831855f;
            constexpr double twoPiD = 6.283185307179586;
            const auto& k = p.knobs;
            const double rateD = sampleRate;
            const float rateF = (float) rateD;
            const int N = (int) lineL.size();

            // Moves 0.1% of the way toward the target once per block, not once per sample.
            for (int i = 0; i < 3; ++i)
                randomiser[i] += (p.randomiserTargets[i] - randomiser[i]) * 0.001f;

            const float I = (float) (std::clamp ((double) k[intensity] + (double) p.korrupt[0] + (double) randomiser[0], 0.0, 100.0) / 100.0);
            const float wetL = std::max (k[leftMix], p.korrupt[2] + randomiser[2]) / 100.0f;
            const float wetR = std::max (k[rightMix], p.korrupt[2] + randomiser[2]) / 100.0f;
            // Feedback is clamped to 0..70 percent and then scaled by 0.95, so the largest loop
            // gain is 0.665.
            const float fb = (float) (std::clamp ((double) k[feedback] + (double) p.korrupt[1] + (double) randomiser[1], 0.0, 70.0) / 100.0 * 0.95);

            double lfoHz = k[rate];
            // With sync on, the rate knob sets a power-of-two divisor of the beat rate. At 120 bpm
            // (2 beats per second), rate 0.05 gives 2/2^4 = 0.125 Hz and rate 5 gives 2/2^-2 = 8
            // Hz.
            if (p.sync && p.tempo > 0.0f)
                lfoHz = ((double) p.tempo / 60.0) / std::pow (2.0, 6.0 * (1.0 - ((double) k[rate] - 0.05) / 4.95) - 2.0);
            const double lfoIncrement = lfoHz / rateD;

            const float E = k[excite] / 100.0f;
            const float exciteDrive = 1.0f + 3.0f * E * I;
            const float exciteAmount = E * I;
            const float depthMs = k[depth] * I;
            const float stereo = k[stereoOffset] / 360.0f;
            // One-pole coefficient exp(-2πf/fs); focus 3000 at 48000 Hz gives about 0.675.
            const float focusCoef = (float) std::exp (-twoPiD * (double) k[focus] / rateD);
            const float toneGain = std::pow (10.0f, k[tone] / 20.0f);
            const float outGain = std::pow (10.0f, k[output] / 20.0f);
            const float D = k[dynamics] / 100.0f, S = k[sub] / 100.0f, C = k[character] / 100.0f;
            const float Sc = k[scoop] / 100.0f, Cp = k[comp] / 100.0f, X = k[crossover];
            const float airGain = std::pow (10.0f, k[air] / 20.0f);
            const float lowCoef = (float) std::exp (-twoPiD * (double) X / rateD);
            // The upper split sits at sqrt(4000·X), so a crossover of 1000 puts it at 2000 Hz.
            const float upperCoef = (float) std::exp (-twoPiD * std::sqrt (4000.0 * (double) X) / rateD);
            const float airCoef = (float) std::exp (-twoPiD * 8000.0 / rateD);

            for (int s = 0; s < n; ++s)
            {
                // A non-finite input is treated as silence both here and as the dry signal in the
                // mix.
                const float xL = std::isfinite (left[s]) ? left[s] : 0.0f;
                const float xR = std::isfinite (right[s]) ? right[s] : 0.0f;
                const float am = std::abs (0.5f * (xL + xR));
                float l = xL, r = xR;

                if (D > 0.001f)
                {
                    // A fast attack/slow release envelope is compared with a slower one; their
                    // difference, clamped to [-1, 2], gives a transient gain between 0.5 and 2 at
                    // full weight.
                    fast += (am > fast ? 0.1f : 0.001f) * (am - fast);
                    slow += (am > slow ? 0.001f : 0.01f) * (am - slow);
                    const float t = std::clamp (4.0f * (fast - slow), -1.0f, 2.0f);
                    const float transientGain = 1.0f + 0.5f * t * std::min (3.0f * D, 1.0f);
                    // Hysteresis: compression latches above 0.35 and releases below 0.25. The
                    // target gain is (am/0.3)^-0.75, so am = 0.6 gives about 0.59.
                    if (am > 0.35f) latched = true;
                    else if (am < 0.25f) latched = false;
                    const float target = latched && am > 0.3f ? std::pow (am / 0.3f, -0.75f) : 1.0f;
                    compEnv += 0.01f * (target - compEnv);
                    // Compression fades in as dynamics rises past 0.33, and the gate fades in past
                    // 0.66.
                    const float compGain = 1.0f + (compEnv - 1.0f) * std::clamp (3.0f * (D - 0.33f), 0.0f, 1.0f);
                    if (am > 0.03f) open = true;
                    else if (am < 0.01f) open = false;
                    gateEnv += 0.05f * ((open ? 1.0f : 0.0f) - gateEnv);
                    const float gateGain = 1.0f + (gateEnv - 1.0f) * std::clamp (3.0f * (D - 0.66f), 0.0f, 1.0f);
                    const float g = transientGain * compGain * gateGain;
                    l = xL * g;
                    r = xR * g;
                }

                if (S > 0.001f)
                {
                    const float dt = 0.0001f + 0.0005f * S;
                    // One Euler step of the Lorenz system (10, 28, 8/3), with the step size rising
                    // from 0.0001 to 0.0006 as the sub knob goes up.
                    const float dx = 10.0f * (ly - lx), dy = lx * (28.0f - lz) - ly, dz = lx * ly - 2.6666667f * lz;
                    lx += dx * dt; ly += dy * dt; lz += dz * dt;
                    subEnv += 0.001f * (am - subEnv);
                    // lx in [-20, 20] maps the oscillator to 40..100 Hz.
                    subPhase += (40.0f + 60.0f * std::clamp ((lx + 20.0f) / 40.0f, 0.0f, 1.0f)) / rateF;
                    if (subPhase >= 1.0f) subPhase -= 1.0f;
                    const float osc = 0.7f * (std::sin (twoPi * subPhase) + 0.3f * std::sin (2.0f * twoPi * subPhase));
                    const float a = std::min (10.0f * subEnv, 1.0f) * osc * S;
                    // Pan comes from ly and is not clamped.
                    const float pan = (ly + 30.0f) / 60.0f - 0.5f;
                    l += a * (0.5f - 0.3f * pan);
                    r += a * (0.5f + 0.3f * pan);
                }

                l = excited (l, focusL, focusCoef, exciteDrive, exciteAmount, C);
                r = excited (r, focusR, focusCoef, exciteDrive, exciteAmount, C);

                const float sL = std::sin (twoPi * lfoPhase), sR = std::sin (twoPi * (lfoPhase + stereo));
                // Delay in samples is 2 ms plus up to depthMs, clamped to [1, N-2]. At 48000 Hz
                // with depth 1 and intensity 0.5, it sweeps 96..120 samples.
                l = l + fb * read (lineL, std::clamp ((2.0f + (0.5f + 0.5f * sL) * depthMs) * (rateF / 1000.0f), 1.0f, (float) (N - 2)));
                r = r + fb * read (lineR, std::clamp ((2.0f + (0.5f + 0.5f * sR) * depthMs) * (rateF / 1000.0f), 1.0f, (float) (N - 2)));
                // Writing after the read means a delay of 1 reads the previous sample.
                lineL[(size_t) write] = l;
                lineR[(size_t) write] = r;
                write = (write + 1) % N;
                lfoPhase = (float) ((double) lfoPhase + lfoIncrement);
                if (lfoPhase >= 1.0f) lfoPhase -= 1.0f;

                if (Sc > 0.001f)
                {
                    // A biquad notch at the crossover frequency with Q = 0.5 + 15·Sc, mixed in by
                    // Sc.
                    const double w = twoPiD * (double) X / (double) rateF;
                    const double alpha = std::sin (w) / (2.0 * (0.5 + 15.0 * (double) Sc));
                    l = (1.0f - Sc) * l + Sc * notch (scoopL, l, w, alpha);
                    r = (1.0f - Sc) * r + Sc * notch (scoopR, r, w, alpha);
                    // Above 0.85 a sine ring is added, at most 0.045 when the scoop is full, and
                    // it turns at a tenth of the crossover frequency.
                    if (Sc > 0.85f)
                    {
                        const float ring = std::sin ((float) scoopPhase) * (Sc - 0.85f) * 0.3f;
                        l += ring;
                        r += ring;
                        scoopPhase += 0.1 * (twoPiD * (double) X / rateD);
                        if (scoopPhase >= twoPiD) scoopPhase -= twoPiD;
                    }
                }

                // At |air| ≤ 0.1 the air filter state stays frozen.
                if (std::abs (k[air]) > 0.1f)
                {
                    l = aired (l, airL, airCoef, airGain, k[air]);
                    r = aired (r, airR, airCoef, airGain, k[air]);
                }

                if (Cp > 0.001f)
                {
                    l = compressed (l, 0, lowCoef, upperCoef, Cp);
                    r = compressed (r, 1, lowCoef, upperCoef, Cp);
                }

                left[s] = outputSample (l * toneGain * outGain, wetL, xL);
                right[s] = outputSample (r * toneGain * outGain, wetR, xR);
            }
        }

    private:
        // Non-finite wet output becomes 0, and a non-finite mix falls back to dry. The result is
        // tanh(1.2·mix) held within ±0.98.
        static float outputSample (float y, float wet, float dry)
        {
            if (! std::isfinite (y)) y = 0.0f;
            float mix = wet * y + (1.0f - wet) * dry;
            if (! std::isfinite (mix)) mix = dry;
            return std::clamp (std::tanh (1.2f * mix), -0.98f, 0.98f);
        }

        static float excited (float x, float& lp, float coef, float drive, float amount, float C)
        {
            lp = (1.0f - coef) * x + coef * lp;
            const float h = (x - lp) * drive;
            float harmonic;
            // Below half character the exciter uses a plain tanh; above it, the curve blends
            // toward a tanh of the cube.
            if (C < 0.5f)
                harmonic = 0.5f * std::tanh (2.0f * h);
            else
            {
                const float c = 2.0f * (C - 0.5f);
                harmonic = c * std::tanh (1.5f * (h * h * h)) + (1.0f - c) * std::tanh (2.0f * h);
            }
            return x + harmonic * amount;
        }

        // Linear interpolation between two neighbouring samples; the loop wraps a negative
        // position back into the line.
        float read (const std::vector<float>& line, float delay) const
        {
            const int N = (int) line.size();
            float position = (float) write - delay;
            while (position < 0.0f) position += (float) N;
            const int i = (int) std::trunc (position) % N;
            const float f = position - std::trunc (position);
            return (1.0f - f) * line[(size_t) i] + f * line[(size_t) ((i + 1) % N)];
        }

        static float notch (std::array<float, 4>& st, float x, double w, double alpha)
        {
            // st holds x[n-1], x[n-2], y[n-1], y[n-2]. The sum is formed in double and the state
            // is stored as float.
            const double a0 = 1.0 + alpha, b1 = -2.0 * std::cos (w), a1 = b1, a2 = 1.0 - alpha;
            const double y = (1.0 * (double) x + b1 * (double) st[0] + 1.0 * (double) st[1] - a1 * (double) st[2] - a2 * (double) st[3]) / a0;
            st = { x, st[0], (float) y, st[2] };
            return (float) y;
        }

        static float aired (float x, float& lp, float coef, float gain, float airDb)
        {
            lp = (1.0f - coef) * x + coef * lp;
            const float hi = x - lp;
            return x + (gain - 1.0f) * hi + (std::abs (airDb) / 12.0f) * (0.3f * std::tanh (3.0f * std::abs (lp)) + 0.5f * std::tanh (3.0f * hi));
        }

        // Two one-poles split the signal so that low + mid + high equals x exactly. The gained
        // bands are blended with x by Cp and then lifted by 1 + 0.5·Cp.
        float compressed (float x, int c, float lowCoef, float upperCoef, float Cp)
        {
            low[c] = (1.0f - lowCoef) * x + lowCoef * low[c];
            upper[c] = (1.0f - upperCoef) * x + upperCoef * upper[c];
            const float high = x - upper[c];
            const float mid = x - low[c] - high;
            const float gl = bandGain (env[c][0], low[c], 0.01f, 0.05f, 0.2f, 0.8333333f);
            const float gm = bandGain (env[c][1], mid, 0.005f, 0.03f, 0.15f, 0.875f);
            const float gh = bandGain (env[c][2], high, 0.002f, 0.02f, 0.1f, 0.75f);
            return (x * (1.0f - 0.5f * Cp) + Cp * (gl * low[c] + gm * mid + gh * high)) * (1.0f + 0.5f * Cp);
        }

        static float bandGain (float& e, float b, float rise, float fall, float threshold, float exponent)
        {
            e += (std::abs (b) > e ? rise : fall) * (std::abs (b) - e);
            // Above the threshold, output level goes as threshold·(e/threshold)^(1-exponent),
            // which gives ratios of 6, 8 and 4 for the three bands.
            return e > threshold ? std::pow (e / threshold, -exponent) : 1.0f;
        }

        double sampleRate;
        std::vector<float> lineL, lineR;
        int write = 0;
        float lfoPhase = 0.0f;
        float fast = 0.0f, slow = 0.0f, compEnv = 1.0f, gateEnv = 1.0f;
        // The gate starts open, and the compression envelope starts at unity gain.
        bool latched = false, open = true;
        // lx starts off zero because the Lorenz system left at the origin never moves.
        float lx = 0.1f, ly = 0.0f, lz = 0.0f, subPhase = 0.0f, subEnv = 0.0f;
        float focusL = 0.0f, focusR = 0.0f, airL = 0.0f, airR = 0.0f;
        std::array<float, 4> scoopL {}, scoopR {};
        double scoopPhase = 0.0;
        float low[2] {}, upper[2] {}, env[2][3] {};
        float randomiser[3] {};
    };
}
