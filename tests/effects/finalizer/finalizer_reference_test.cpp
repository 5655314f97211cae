// The finalizer hoists work that is constant within a block out of its sample loop: the
// rotation's cosine and sine, the ATOMIZE dips' gain term, the block's parameter reads and the
// meter peak (raised once per block). It also runs stage by stage over runs of samples, takes
// every tanh through the exact vector form and designs the ATOMIZE sections of a run side by
// side. This file keeps the per-sample form of the chain and checks that both give
// bit-identical output and meters on the same fixture (block sizes that split the runs too).

#include <gtest/gtest.h>

#include "effects/finalizer/FinalizerProcessor.h"
#include "support/LibraryForms.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace finalizer_reference_test
{

namespace
{
    // One float biquad section with its own history for two channels, run one sample at a time;
    // the equaliser's five sections are each one of these.
    struct Biquad
    {
        // The defaults pass the input through unchanged (b0 = 1, every other coefficient 0) until
        // coefficients are copied in.
        float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        float h[2][4] {};   // per channel x1, x2, y1, y2

        // ch picks the row of h and must be 0 or 1; each call moves that channel's history on by
        // one sample.
        float run (int ch, float x)
        {
            auto& s = h[ch];
            // Float addition is not associative, so this pairing of terms fixes the rounding;
            // regrouping it changes the low bits, which the exact comparisons below would catch.
            const float y = b0 * x + (b1 * s[0] - a1 * s[2]) + (b2 * s[1] - a2 * s[3]);
            // Shift the history: the old x1 becomes x2 and the input becomes x1, then the same for
            // the outputs.
            s[1] = s[0]; s[0] = x; s[3] = s[2]; s[2] = y;
            return y;
        }
    };

    /** The DC high-pass, the same section in double precision throughout. */
    struct WideBiquad
    {
        // The defaults pass the input through until the constructor designs the high-pass.
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double h[2][4] {};

        float run (int ch, float input)
        {
            auto& s = h[ch];
            // The input is widened to double and the history stays double, so rounding to float
            // happens only on the returned sample.
            const double x = input;
            const double y = b0 * x + (b1 * s[0] - a1 * s[2]) + (b2 * s[1] - a2 * s[3]);
            s[1] = s[0]; s[0] = x; s[3] = s[2]; s[2] = y;
            return (float) y;
        }
    };

    // The whole chain written sample by sample: gain, EQ, optional DC filter, six-band crossover
    // with drive and width, global width, asymmetry and rotation, ceiling clip, dist, atomize,
    // output gain and mix. It also keeps running output peaks.
    struct PerSampleFinalizer
    {
        // Held by reference and read on every sample, so later changes to the settings take
        // effect. The EQ gains and the crossover are the exception: they are read only in the
        // constructor, so they must be set before construction.
        const FinalizerSettings& params;
        double rate;
        Biquad eq[5];
        WideBiquad dc;
        // xc holds the crossover stages' one-pole coefficients, and xsL and xsR hold each stage's
        // last low-pass output per channel.
        float xc[5] {}, xsL[5] {}, xsR[5] {};
        float densityEnv = 0, articEnv = 0, articPrev = 0, residue = 0, motionPhase = 0;
        float densityRamp = 0, densityWeight = 0, guardRamp = 1, guardGain = 1;
        float abovePhase = 0, belowPhase = 0;
        float aboveH[2][4] {}, belowH[2][4] {};
        float aboveSmooth[2] {}, aboveLow[2] {}, belowSmooth[2] {}, belowLow[2] {};
        float peakLeft = 0, peakRight = 0;

        PerSampleFinalizer (const FinalizerSettings& p, double r) : params (p), rate (r)
        {
            // Cookbook high-pass at 5 Hz with Q 0.707, normalised by 1 + alpha. At 48 kHz, w is
            // about 6.5e-4 rad and alpha about 4.6e-4.
            const double w = juce::MathConstants<double>::twoPi * 5.0 / r;
            const double alpha = std::sin (w) / (2.0 * 0.707), c = std::cos (w), d = 1.0 + alpha;
            dc.b0 = dc.b2 = (1.0 + c) * 0.5 / d; dc.b1 = -(1.0 + c) / d; dc.a1 = -2.0 * c / d; dc.a2 = (1.0 - alpha) / d;

            // Each stage's coefficient is exp(-2π fc / rate), with the rate floored at 4800 and
            // the result clamped below 1 so every stage keeps leaking. For example, a 1000 Hz
            // crossover at 48 kHz gives exp(-0.1309) ≈ 0.877.
            for (int k = 0; k < 5; ++k)
                xc[k] = (float) juce::jlimit (0.0, 0.9999, std::exp (-juce::MathConstants<double>::twoPi
                                                                     * FinalizerProcessor::crossoverHz[(size_t) k] / std::max (r, 4800.0)));

            // Fixed centres and Qs for the five peaking sections; only their gains come from the
            // settings.
            const double f[5] = { 80, 200, 3000, 7000, 10000 }, q[5] = { 0.7, 0.9, 0.8, 0.7, 0.7 };
            const double tilt = p.tiltDb.load();
            // Tilt lowers the sub section and raises the air section by the same dB. With the
            // first test's values, sub gets 5 - 1.5 = 3.5 dB and air gets 6 + 1.5 = 7.5 dB.
            const double g[5] = { p.subDb.load() - tilt, p.bodyDb.load(), p.presenceDb.load(), p.tameDb.load(), p.airDb.load() + tilt };
            for (int k = 0; k < 5; ++k)
            {
                // The design goes through makePeakingCoefficients on a StereoBiquad, and only its
                // five coefficients are copied into the local section that does the filtering.
                StereoBiquad s;
                makePeakingCoefficients (s, r, f[k], g[k], q[k]);
                const auto& c = s.coefficients;
                eq[k].b0 = c.b0; eq[k].b1 = c.b1; eq[k].b2 = c.b2; eq[k].a1 = c.a1; eq[k].a2 = c.a2;
            }
        }

        // Float cookbook peaking cut: a = 10^(-cutDb/40), so the centre gain is a² =
        // 10^(-cutDb/20). For cutDb 6, a ≈ 0.708 and the centre gain ≈ 0.501. a1 equals b1 as in
        // any peaking section.
        void cut (float f, float cutDb, float q, Biquad& c) const
        {
            const float a = std::pow (10.0f, -cutDb / 40.0f);
            const float w = juce::MathConstants<float>::twoPi * f / (float) rate;
            const float alpha = std::sin (w) / (2.0f * q), d = 1.0f + alpha / a;
            c.b0 = (1.0f + alpha * a) / d; c.b1 = -2.0f * std::cos (w) / d; c.b2 = (1.0f - alpha * a) / d;
            c.a1 = c.b1; c.a2 = (1.0f - alpha / a) / d;
        }

        // Unlike Biquad::run, this sums the five terms strictly left to right; the dips' output
        // depends on this order bit for bit.
        static float direct (const Biquad& c, float (&s)[4], float x)
        {
            const float y = c.b0 * x + c.b1 * s[0] + c.b2 * s[1] - c.a1 * s[2] - c.a2 * s[3];
            s[1] = s[0]; s[0] = x; s[3] = s[2]; s[2] = y;
            return y;
        }

        // One-pole coefficient of 4 per millisecond of samples, capped at 1 below 4 kHz. At 48 kHz
        // it is 4/48 ≈ 0.083, a time constant of about 12 samples, which is a quarter millisecond.
        float smoothing() const { return std::min (1.0f, 4.0f / (0.001f * (float) rate)); }

        // Mid/side shaping in four optional stages, followed by a guard that pulls the mid back
        // when the stages raised it too far.
        void dist (float& L, float& R)
        {
            const float d1 = params.densityAmount, d2 = params.articAmount, d3 = params.residueAmount, d4 = params.motionAmount;
            // When every amount is below its threshold nothing runs, so the envelopes, phases and
            // guard hold still instead of advancing.
            if (d1 < 0.01f && d2 < 0.01f && d3 < 0.01f && d4 < 0.001f) return;
            // Halving both sums lets L = M + S and R = M - S rebuild the channels exactly as far
            // as rounding allows.
            float M = (L + R) / 2.0f, S = (L - R) / 2.0f;
            // The mid's level before any stage, kept for the guard to compare against.
            const float M0 = std::abs (M);
            if (d1 > 0.01f)
            {
                // The reduction fades in and out over a millisecond as the thresholds are
                // crossed, the fade's corners rounded over a quarter of one.
                densityEnv = std::abs (M) > densityEnv ? std::abs (M) : densityEnv * 0.9999f;
                // The ramp moves by 1/(0.001 rate) per sample, so it goes from 0 to 1 in one
                // millisecond, which is 48 samples at 48 kHz.
                const float fade = 1.0f / (0.001f * (float) rate);
                densityRamp = densityEnv > 0.1f && std::abs (M) > 0.05f ? std::min (densityRamp + fade, 1.0f)
                                                                         : std::max (densityRamp - fade, 0.0f);
                densityWeight += (densityRamp - densityWeight) * smoothing();
                // The reduction factor is floored at 0.5. With d1 = 0.8 and |M| at the envelope it
                // is about 1 - 0.32 = 0.68, and densityWeight blends between 1 and that factor.
                M *= 1.0f + densityWeight * (std::max (1.0f - std::abs (M) / (densityEnv + 0.001f) * d1 * 0.4f, 0.5f) - 1.0f);
            }
            if (d2 > 0.01f)
            {
                // The articulation follows the mid after the density stage has changed it.
                const float x = std::abs (M);
                // Asymmetric follower: it attacks with 0.05 and releases with 0.001 per sample.
                articEnv += (x - articEnv) * (x > articEnv ? 0.05f : 0.001f);
                const float delta = articEnv - articPrev;
                articPrev = articEnv;
                // Only a rising envelope boosts, capped at 2×. For example, d2 = 0.6 and delta =
                // 0.01 give 1 + 0.6·0.01·20 = 1.12.
                if (delta > 0.0f && articEnv > 0.01f) M *= std::min (1.0f + d2 * delta * 20.0f, 2.0f);
            }
            if (d3 > 0.01f)
            {
                const float t = std::tanh ((3.0f * d3 + 1.0f) * M);
                // The saturated mid's difference from the clean mid is smoothed 0.2 new to 0.8
                // old, then added back scaled by 2·d3.
                residue = (t - M) * 0.2f + residue * 0.8f;
                M += residue * d3 * 2.0f;
            }
            if (d4 > 0.001f)
            {
                motionPhase += FinalizerProcessor::motionRateHz / (float) rate;
                // A single subtraction is enough because each step is far below 1; a phase of
                // exactly 1 is left unwrapped.
                if (motionPhase > 1.0f) motionPhase -= 1.0f;
                const float s = std::sin (juce::MathConstants<float>::twoPi * motionPhase) * d4;
                // Mid and side are swayed in opposite directions. With d4 = 0.15, M scales between
                // 0.925 and 1.075 and S between 0.955 and 1.045.
                M *= 1.0f + 0.5f * s; S *= 1.0f - 0.3f * s;
            }
            // The guard's gain moves towards what it asks for by at most 1/6 per millisecond,
            // the corners rounded as the density's are.
            L = M + S; R = M - S;
            // The guard asks for the gain that restores the original mid level, and only when the
            // stages raised |M| past 1.2× that level and above 0.01; otherwise it asks for unity.
            const float wanted = std::abs (M) > 1.2f * M0 && std::abs (M) > 0.01f ? M0 / std::abs (M) : 1.0f;
            // 1/6 per millisecond, which is about 0.00347 per sample at 48 kHz.
            const float step = (1.0f - 1.0f / 1.2f) / (0.001f * (float) rate);
            // jlimit takes the lower bound first, so this clamps the wanted gain into a window one
            // step wide around the current ramp.
            guardRamp = juce::jlimit (guardRamp - step, guardRamp + step, wanted);
            guardGain += (guardRamp - guardGain) * smoothing();
            L *= guardGain; R *= guardGain;
        }

        // Two swept peaking cuts, above then below, each followed by its own transient shaping;
        // the below dip takes the above dip's output.
        void atomize (float& L, float& R)
        {
            const float u = params.aboveAmount, v = params.belowAmount;
            // With both amounts below 0.01 the function returns before either sweep phase
            // advances.
            if (u < 0.01f && v < 0.01f) return;
            const float r = (float) rate;
            float y[2] = { L, R };
            if (u > 0.01f)
            {
                // 0.5 Hz sweep around 6000 + 4000u Hz, ±300u, clamped to 4–12 kHz. At u = 0.9 the
                // centre is 9600 ± 270 Hz, cut 8.4 dB at Q 7.6.
                abovePhase += 0.5f / r; if (abovePhase > 1.0f) abovePhase -= 1.0f;
                const float f = juce::jlimit (4000.0f, 12000.0f, 6000.0f + 4000.0f * u + 300.0f * u * std::sin (juce::MathConstants<float>::twoPi * abovePhase));
                // Because the centre moves, the coefficients are redesigned on every sample, but
                // the history in aboveH persists.
                Biquad c; cut (f, 6.0f * u + 3.0f, 4.0f * u + 4.0f, c);
                for (int ch = 0; ch < 2; ++ch)
                {
                    float x = direct (c, aboveH[ch], y[ch]);
                    aboveSmooth[ch] += (x - aboveSmooth[ch]) * 0.15f;
                    // The deviation from a fast follower is enlarged by 1 + 0.25u, sharpening
                    // transients.
                    x = (x - aboveSmooth[ch]) * (1.0f + 0.25f * u) + aboveSmooth[ch];
                    aboveLow[ch] += (x - aboveLow[ch]) * 0.02f;
                    // Algebraically this is x - 0.15u·aboveLow, taking away a share of the slow
                    // average.
                    y[ch] = (x - aboveLow[ch]) * 0.15f * u + (1.0f - 0.15f * u) * x;
                }
            }
            if (v > 0.01f)
            {
                // 0.3 Hz sweep around 8000 - 3000v Hz, ±200v, clamped to 4–10 kHz. At v = 0.6 the
                // centre is 6200 ± 120 Hz, cut 4.4 dB at Q 4.8.
                belowPhase += 0.3f / r; if (belowPhase > 1.0f) belowPhase -= 1.0f;
                const float f = juce::jlimit (4000.0f, 10000.0f, 8000.0f - 3000.0f * v + 200.0f * v * std::sin (juce::MathConstants<float>::twoPi * belowPhase));
                Biquad c; cut (f, 4.0f * v + 2.0f, 3.0f * v + 3.0f, c);
                for (int ch = 0; ch < 2; ++ch)
                {
                    float x = direct (c, belowH[ch], y[ch]);
                    belowSmooth[ch] += (x - belowSmooth[ch]) * 0.2f;
                    // Here the deviation is shrunk by 1 - 0.2v, softening transients instead.
                    x = (x - belowSmooth[ch]) * (1.0f - 0.2f * v) + belowSmooth[ch];
                    belowLow[ch] += (x - belowLow[ch]) * 0.01f;
                    // Algebraically x + 0.15v·belowLow, adding a share of the slow average back.
                    y[ch] = (1.0f + 0.15f * v) * belowLow[ch] + (x - belowLow[ch]);
                }
            }
            L = y[0]; R = y[1];
        }

        // Works in place on channels 0 and 1 of the buffer, which must have both.
        void process (juce::AudioBuffer<float>& buffer)
        {
            auto* outL = buffer.getWritePointer (0);
            auto* outR = buffer.getWritePointer (1);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                // The gains are converted inside the loop, once per sample.
                const float gIn = FinalizerProcessor::toGain (params.inputGainDb), gOut = FinalizerProcessor::toGain (params.outputGainDb);
                const float gCeil = FinalizerProcessor::toGain (params.ceilingDb);
                float L = outL[i] * gIn, R = outR[i] * gIn;
                for (auto& b : eq) { L = b.run (0, L); R = b.run (1, R); }
                // While the switch is off, the DC filter's history holds its last values rather
                // than following the signal.
                if (params.dcFilterSource->load()) { L = dc.run (0, L); R = dc.run (1, R); }

                // Each stage low-passes what the earlier stages left and subtracts it, so the six
                // bands sum back to the input apart from rounding; band 5 is the remainder.
                float bandL[6], bandR[6], xl = L, xr = R;
                for (int k = 0; k < 5; ++k)
                {
                    const float lpL = (1.0f - xc[k]) * xl + xc[k] * xsL[k], lpR = (1.0f - xc[k]) * xr + xc[k] * xsR[k];
                    xsL[k] = lpL; xsR[k] = lpR; bandL[k] = lpL; bandR[k] = lpR; xl -= lpL; xr -= lpR;
                }
                bandL[5] = xl; bandR[5] = xr;

                float sumL = 0, sumR = 0;
                for (size_t k = 0; k < 6; ++k)
                {
                    float l = bandL[k], r = bandR[k];
                    const float drive = params.bandDrive[k];
                    // A band whose drive is at most 0.0001 passes undriven; in the first test that
                    // is band 0, whose drive is 0.
                    if (drive > 0.0001f)
                    {
                        // Drive 0.6 gives g = 3.4 and a wet share m = 0.3; the share reaches 1 at
                        // drive 2.
                        const float g = 4.0f * drive + 1.0f, m = juce::jlimit (0.0f, 1.0f, 0.5f * drive);
                        const int mode = params.bandMode[k];
                        // Mode 1 saturates only the mid and adds the same change to both channels,
                        // mode 3 saturates mid and side apart, and any other mode saturates each
                        // channel.
                        if (mode == 1) { const float mid = (l + r) / 2.0f, d = (std::tanh (g * mid) - mid) * m; l += d; r += d; }
                        else if (mode == 3)
                        {
                            float mid = (l + r) / 2.0f, side = (l - r) / 2.0f;
                            mid = mid + (std::tanh (g * mid) - mid) * m; side = side + (std::tanh (g * side) - side) * m;
                            l = mid + side; r = mid - side;
                        }
                        else { l = l + (std::tanh (g * l) - l) * m; r = r + (std::tanh (g * r) - r) * m; }
                    }
                    // Each band's side is scaled by its own width before the bands are summed.
                    const float mid = (l + r) / 2.0f, side = (l - r) / 2.0f * params.bandWidth[k];
                    sumL += mid + side; sumR += mid - side;
                }

                const float M = (sumL + sumR) / 2.0f, S = (sumL - sumR) / 2.0f * params.width;
                // The asymmetry moves side between channels. For example, -35° gives a ≈ -0.194,
                // so L gets 1.194·S and R gets -0.806·S.
                const float a = params.asymmetryDeg / 180.0f;
                L = M + (1.0f - a) * S; R = M - (1.0f + a) * S;
                const float t = params.rotateDeg * juce::MathConstants<float>::pi / 180.0f;
                // A plane rotation by rotateDeg, with cos and sin evaluated on every sample.
                float Lr = std::cos (t) * L - std::sin (t) * R, Rr = std::cos (t) * R + std::sin (t) * L;

                // The hard clip to the ceiling keeps the sign and comes before dist and atomize,
                // so those can still push the output past the ceiling.
                if (std::abs (Lr) > gCeil) Lr = std::copysign (gCeil, Lr);
                if (std::abs (Rr) > gCeil) Rr = std::copysign (gCeil, Rr);
                dist (Lr, Rr);
                atomize (Lr, Rr);
                Lr *= gOut; Rr *= gOut;
                outL[i] = Lr * params.leftMix; outR[i] = Rr * params.rightMix;
                // The peaks are taken after the output gain but before the channel mixes, and they
                // only ever rise.
                if (std::abs (Lr) > peakLeft) peakLeft = std::abs (Lr);
                if (std::abs (Rr) > peakRight) peakRight = std::abs (Rr);
            }
        }
    };
}

namespace
{
    using StereoSignal = std::function<std::pair<float, float> (int)>;

    /** A smooth mix; and noise with bursts and transients, whose level keeps crossing the
        envelopes and the ceiling in both directions from one sample to the next. */
    const std::pair<const char*, StereoSignal> hoistingSignals[] = {
        { "smooth", [] (int i) { return std::pair (0.7f * (float) std::sin (i * 0.021) + 0.3f * (float) std::sin (i * 0.4),
                                                   0.6f * (float) std::sin (i * 0.013 + 0.5)); } },
        { "noisy", [] (int i)
            {
                // An integer mixing hash, so each index always gives the same noise.
                const auto hash = [] (std::uint32_t x) { x ^= x >> 16; x *= 0x7feb352du; x ^= x >> 15; x *= 0x846ca68bu; x ^= x >> 16; return x; };
                // The low 16 bits are mapped onto [-1, 1): 0 gives -1 and 65535 gives about
                // 0.99997.
                const auto noise = [&] (int k) { return (float) (hash ((std::uint32_t) k) & 0xffffu) / 32768.0f - 1.0f; };
                // Full level in every third 300-sample span (0–299, 900–1199, …), and 0.15 in
                // between.
                const float burst = (i / 300) % 3 == 0 ? 1.0f : 0.15f;
                const float kick = i % 700 < 20 ? 0.9f : 0.0f;
                // Even and odd hash indices keep the channels' noise apart, and the kick goes
                // opposite ways in L and R.
                return std::pair (burst * noise (2 * i) + kick, burst * 0.8f * noise (2 * i + 1) - 0.5f * kick);
            } },
    };
}

/** Every stage on against the per-sample chain: bit for bit with the library's sin, cos and
    tanh (closeForms false), within `tolerance` with their close forms. */
static void compareFinalizerWithPerSampleWork (bool closeForms, float tolerance)
{
    const LibraryForms forms (! closeForms);
    for (const auto& [signalName, signal] : hoistingSignals)
    {
        // Labels any failure with the signal's name.
        SCOPED_TRACE (signalName);
        constexpr double rate = 48000.0;
        // A fresh processor and settings per signal, so no state carries from one signal to the
        // next.
        FinalizerSettings fin;
        FinalizerProcessor processor (fin);
        // 4096 covers the largest block below, 4000.
        processor.prepare (rate, 4096);
        fin.subDb = 5.0f; fin.bodyDb = -3.0f; fin.presenceDb = 2.5f; fin.airDb = 6.0f; fin.tameDb = -4.0f; fin.tiltDb = 1.5f;
        // The processor is told about the EQ gains here; the reference reads them in its
        // constructor, which is why it is built only after every setting.
        processor.updateEqCoefficients();
        for (size_t k = 0; k < 6; ++k)
        {
            // Drives run 0, 0.3, …, 1.5, modes cycle 1, 2, 3 and widths run 0.4 to 1.9, so every
            // band mode and both narrowing and widening are exercised.
            fin.bandDrive[k] = 0.3f * (float) k;
            fin.bandMode[k] = (int) k % 3 + 1;
            fin.bandWidth[k] = 0.4f + 0.3f * (float) k;
        }
        fin.width = 1.6f; fin.asymmetryDeg = -35.0f; fin.rotateDeg = 17.0f;
        fin.densityAmount = 0.8f; fin.articAmount = 0.6f; fin.residueAmount = 0.7f; fin.motionAmount = 0.15f;
        fin.aboveAmount = 0.9f; fin.belowAmount = 0.6f;
        // The +3 dB input against a -0.5 dB ceiling makes the clip engage.
        fin.inputGainDb = 3.0f; fin.outputGainDb = -2.0f; fin.ceilingDb = -0.5f;
        // Only the left mix is changed, so the two channels' outputs differ in scale as well.
        fin.leftMix = 0.8f;

        PerSampleFinalizer reference (fin, rate);

        // A running sample index, so the signal continues seamlessly across blocks.
        int start = 0;
        // 5422 samples in all; the 1- and 333-sample blocks split the runs mid-way.
        for (int blockSize : { 512, 64, 1, 333, 512, 4000 })
        {
            juce::AudioBuffer<float> a (2, blockSize);
            for (int i = 0; i < blockSize; ++i)
            {
                const auto [l, r] = signal (start + i);
                a.setSample (0, i, l);
                a.setSample (1, i, r);
            }
            // b is a copy, so both chains get identical input.
            juce::AudioBuffer<float> b (a);
            processor.process (a, 0, blockSize);
            reference.process (b);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_NEAR (a.getSample (ch, i), b.getSample (ch, i), tolerance) << "block at " << start << ", sample " << i;
            start += blockSize;
        }
        // The peaks are compared once, after all blocks, since both only accumulate.
        EXPECT_NEAR (processor.peakLeft.load(), reference.peakLeft, tolerance);
        EXPECT_NEAR (processor.peakRight.load(), reference.peakRight, tolerance);
    }
}

TEST (FinalizerReference, BlockHoistingGivesTheSameOutputAsPerSampleWork)
{
    // Zero tolerance, so the test demands an exact match.
    compareFinalizerWithPerSampleWork (false, 0.0f);
}

TEST (FinalizerReference, CloseSinCosAndTanhStayWithinAMillionthOfPerSampleWork)
{
    // The residue's tanh and the motion's and the dips' sweep sines through their close forms.
    compareFinalizerWithPerSampleWork (true, 1.0e-6f);
}

namespace
{
    /** The sums of the features as two passes with one branch per sample took them, and the
        levels, peaks, correlation, offsets, fractions and pan shares they feed, smoothed from the
        features' starting values. */
    struct LiteralClassFeatures
    {
        // Starts from FinalizerFeatures' default values, from which every smoothed field blends.
        FinalizerFeatures f;

        void updateLevels (const float* left, const float* right, int numSamples)
        {
            // Expects at least one sample, since every mean divides by n.
            const double n = numSamples;
            // The sums are kept in double while the peaks stay float.
            double sumL = 0, sumR = 0, sumL2 = 0, sumR2 = 0, sumLR = 0;
            float peakL = 0, peakR = 0;
            int signChanges = 0;
            for (int i = 0; i < numSamples; ++i)
            {
                const double l = left[i], r = right[i];
                sumL += l; sumR += r; sumL2 += l * l; sumR2 += r * r; sumLR += l * r;
                peakL = juce::jmax (peakL, std::abs (left[i]));
                peakR = juce::jmax (peakR, std::abs (right[i]));
                // Sign changes are counted on the left channel only, with zero counted as not
                // positive.
                if (i > 0 && (left[i] > 0.0f) != (left[i - 1] > 0.0f))
                    ++signChanges;
            }

            const float k = FinalizerFeatures::rmsSmoothing;
            f.rmsLeft = k * (float) std::sqrt (sumL2 / n) + (1.0f - k) * f.rmsLeft;
            f.rmsRight = k * (float) std::sqrt (sumR2 / n) + (1.0f - k) * f.rmsRight;
            // Each hold decays by 1% per block unless the block's peak is higher.
            f.peakHoldLeft = juce::jmax (peakL, f.peakHoldLeft * 0.99f);
            f.peakHoldRight = juce::jmax (peakR, f.peakHoldRight * 0.99f);
            const double meanL = sumL / n, meanR = sumR / n;
            // Variance as the mean square less the squared mean.
            const double varL = sumL2 / n - meanL * meanL, varR = sumR2 / n - meanR * meanR;
            // A silent channel leaves the correlation at its last value. Block 5 of the last test,
            // whose left channel is zero, takes this path.
            if (varL > 1e-10 && varR > 1e-10)
                f.correlation = (float) (0.1 * ((sumLR / n - meanL * meanR) / std::sqrt (varL * varR)) + 0.9 * f.correlation);
            const float avgRms = (f.rmsLeft + f.rmsRight) / 2.0f;
            if (avgRms > 0.0001f)
                f.crestDb = 0.05f * 20.0f * std::log10 (((f.peakHoldLeft + f.peakHoldRight) / 2.0f) / avgRms) + 0.95f * f.crestDb;
            f.dcLeft = (float) (0.01 * meanL + 0.99 * f.dcLeft);
            f.dcRight = (float) (0.01 * meanR + 0.99 * f.dcRight);
            // The 1e-10 keeps the logarithm finite on silence.
            f.levelDb = 0.1f * (20.0f * std::log10 (avgRms + 1e-10f) - 10.0f) + 0.9f * f.levelDb;
            // Clipping uses this block's raw peaks, not the decaying holds.
            f.clipping = peakL >= 0.99f || peakR >= 0.99f;
            signChangesOfLastBlock = signChanges;

            // The trend: the newer half's mean less the older half's, over the last 100 levels.
            levels.push_back (avgRms);
            if (levels.size() > FinalizerFeatures::historyCapacity)
                levels.erase (levels.begin());
            // No trend is taken until 10 levels exist.
            if (levels.size() >= 10)
            {
                // With an odd count the newer half gets the extra level. For 11 levels, 5 are
                // older and 6 newer, and the trend is 100 × (newer mean - older mean).
                const size_t h = levels.size() / 2;
                double older = 0, newer = 0;
                for (size_t i = 0; i < levels.size(); ++i)
                    (i < h ? older : newer) += levels[i];
                f.levelTrend = (float) (100.0 * (newer / (double) (levels.size() - h) - older / (double) h));
            }
        }

        // Kept only so the test can rebuild the noisyWide expectation.
        int signChangesOfLastBlock = 0;
        std::vector<float> levels;

        // Levels come first, then a second pass sorts each sample's energy into width and pan
        // classes.
        void update (const float* left, const float* right, int numSamples)
        {
            updateLevels (left, right, numSamples);
            const double n = numSamples;
            double narrow = 0, medium = 0, wide = 0, panL = 0, panC = 0, panR = 0;
            for (int i = 0; i < numSamples; ++i)
            {
                const double l = left[i], r = right[i];
                // side is |r - l| / 2, and the class is weighted by the mid's energy. For example,
                // l = 0.5 and r = 0.1 give mid 0.3 and side 0.2, so 0.09 goes to wide.
                const double mid = (l + r) / 2.0, side = std::abs (mid - l), energy = mid * mid;
                if (side < 0.01) narrow += energy;
                else if (side < 0.1) medium += energy;
                else wide += energy;

                const double al = std::abs (l), ar = std::abs (r);
                // The ratio lies within [-1, 1]. The 0.0001 avoids 0/0 on a silent sample, which
                // lands in the centre class with zero energy.
                const double ratio = (ar - al) / (ar + al + 0.0001);
                const double e = ((ar + al) / 2.0) * ((ar + al) / 2.0);
                if (ratio < -0.3) panL += e;
                else if (ratio > 0.3) panR += e;
                else panC += e;
            }

            // The 0.0001 keeps a silent block from dividing by zero; all three fractions then move
            // towards 0.
            const double total = narrow + medium + wide + 0.0001;
            f.narrowFraction = (float) (0.1 * narrow / total + 0.9 * f.narrowFraction);
            f.mediumFraction = (float) (0.1 * medium / total + 0.9 * f.mediumFraction);
            f.wideFraction = (float) (0.1 * wide / total + 0.9 * f.wideFraction);
            // Averages over n + 1 and floors the root by 1e-10, so an empty class gives about -200
            // dB.
            auto db = [n] (double sum) { return 20.0 * std::log10 (std::sqrt (sum / (n + 1.0)) + 1e-10); };
            f.narrowDb = (float) (0.1 * db (narrow) + 0.9 * f.narrowDb);
            f.mediumDb = (float) (0.1 * db (medium) + 0.9 * f.mediumDb);
            f.wideDb = (float) (0.1 * db (wide) + 0.9 * f.wideDb);
            const double panTotal = panL + panC + panR + 0.0001;
            f.leftPanPercent = (float) (0.1 * 100.0 * panL / panTotal + 0.9 * f.leftPanPercent);
            f.centrePercent = (float) (0.1 * 100.0 * panC / panTotal + 0.9 * f.centrePercent);
            f.rightPanPercent = (float) (0.1 * 100.0 * panR / panTotal + 0.9 * f.rightPanPercent);
        }
    };
}

// The stereo lanes of the equaliser and the dips, the dips fused into one pass, and each dip or
// the DC filter alone: every combination must give the per-sample chain's bits.
TEST (FinalizerReference, StereoLanesMatchPerSampleWorkForEachDipAndTheDcSwitch)
{
    struct Case { float above, below; bool dc; };
    // { 0.01, 0.3 } sits on the threshold: 0.01 is not above 0.01, so only the below dip runs. The
    // last case has everything off, so atomize returns at once.
    const Case cases[] = { { 1.0f, 0.0f, true }, { 0.0f, 1.0f, true }, { 0.5f, 0.8f, false },
                           { 0.01f, 0.3f, true }, { 0.0f, 0.0f, false } };

    const LibraryForms literal;
    for (const auto& c : cases)
    {
        constexpr double rate = 44100.0;
        FinalizerSettings fin;
        FinalizerProcessor processor (fin);
        processor.prepare (rate, 512);
        fin.subDb = -6.0f; fin.presenceDb = 6.0f; fin.tameDb = -6.0f; fin.tiltDb = -2.0f;
        processor.updateEqCoefficients();
        // Only band 2 is driven, in mid/side mode.
        fin.bandDrive[2] = 1.5f; fin.bandMode[2] = 3;
        fin.aboveAmount = c.above; fin.belowAmount = c.below; fin.dcFilter = c.dc;
        // With the residue off, its tanh plays no part.
        fin.residueAmount = 0.0f; fin.rotateDeg = -30.0f; fin.inputGainDb = 6.0f;

        PerSampleFinalizer reference (fin, rate);
        int start = 0;
        for (int blockSize : { 512, 7, 200 })
        {
            juce::AudioBuffer<float> a (2, blockSize);
            for (int i = 0; i < blockSize; ++i)
            {
                // The 0.05 offset gives the DC filter something to remove.
                a.setSample (0, i, 0.9f * (float) std::sin ((start + i) * 0.37) + 0.05f);
                // Full-scale negative spikes for 3 samples in every 97 on the right channel.
                a.setSample (1, i, (start + i) % 97 < 3 ? -1.0f : 0.4f * (float) std::sin ((start + i) * 0.011));
            }
            juce::AudioBuffer<float> b (a);
            processor.process (a, 0, blockSize);
            reference.process (b);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i))
                        << "above " << c.above << ", below " << c.below << ", dc " << c.dc << ", sample " << start + i;
            start += blockSize;
        }
    }
}

// The width and pan classes are summed without a branch per sample, and every sum of the block
// in one pass in runs; signals that keep moving between the classes must give the same levels,
// fractions and shares as two branching passes did, in blocks that are not whole runs too.
TEST (FinalizerReference, ClassifiedFeaturesMatchBranchingSums)
{
    FinalizerSettings fin;
    FinalizerProcessor processor (fin);
    processor.prepare (48000.0, 1024);
    // Fed the same buffers as the processor, after processing, one block at a time.
    LiteralClassFeatures reference;

    // Enough blocks for the level history to fill and wrap, at odd and even lengths.
    const int blockSizes[] = { 256, 100, 700, 64, 77, 1024 };
    int t = 0;
    // 131 blocks cycle the six sizes about 22 times each.
    for (int block = 0; block < 131; ++block)
    {
        const int size = blockSizes[block % 6];
        juce::AudioBuffer<float> buffer (2, size);
        for (int i = 0; i < size; ++i, ++t)
        {
            const float buzz = block % 3 == 2 ? 0.3f * (float) std::sin (t * 2.9) : 0.0f;   // a sign change nearly every sample
            const float m = 0.5f * (float) std::sin (t * 0.05) + buzz;
            // The rate of the spread changes with the block, moving samples between the width
            // classes.
            const float spread = 0.3f * (float) std::sin (t * 0.013 * (1 + block % 3));   // narrow to wide and back
            // A silent left channel in block 5 exercises the skipped correlation update.
            buffer.setSample (0, i, block == 5 ? 0.0f : m + spread);
            // A right-side factor of 0 to 3 shifts energy between the pan classes; with 0 both
            // channels match in all but block 5.
            buffer.setSample (1, i, m - spread * (float) (block % 4));
        }
        processor.process (buffer, 0, size);
        reference.update (buffer.getReadPointer (0), buffer.getReadPointer (1), size);

        const auto got = processor.readMeters().features;
        const auto& want = reference.f;
        const float pairs[][2] = { { got.narrowFraction, want.narrowFraction }, { got.mediumFraction, want.mediumFraction },
                                   { got.wideFraction, want.wideFraction },     { got.narrowDb, want.narrowDb },
                                   { got.mediumDb, want.mediumDb },             { got.wideDb, want.wideDb },
                                   { got.leftPanPercent, want.leftPanPercent }, { got.centrePercent, want.centrePercent },
                                   { got.rightPanPercent, want.rightPanPercent },
                                   { got.rmsLeft, want.rmsLeft },               { got.rmsRight, want.rmsRight },
                                   { got.peakHoldLeft, want.peakHoldLeft },     { got.peakHoldRight, want.peakHoldRight },
                                   { got.correlation, want.correlation },       { got.crestDb, want.crestDb },
                                   { got.dcLeft, want.dcLeft },                 { got.dcRight, want.dcRight },
                                   { got.levelDb, want.levelDb },               { got.levelTrend, want.levelTrend } };
        // The index k in the failure message points into pairs.
        for (size_t k = 0; k < std::size (pairs); ++k)
            ASSERT_EQ (pairs[k][0], pairs[k][1]) << "field " << k << ", block " << block;
        EXPECT_EQ (got.clipping, want.clipping) << "block " << block;
        // noisyWide is expected when the wide fraction exceeds 0.4 and more than a quarter of the
        // block's left samples changed sign, for example more than 25 in a 100-sample block.
        EXPECT_EQ (got.noisyWide, want.wideFraction > 0.4f && reference.signChangesOfLastBlock > size / 4) << "block " << block;
    }
}
}  // namespace finalizer_reference_test
