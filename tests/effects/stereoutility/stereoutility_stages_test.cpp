/*
 * Bit-exactness tests for StereoUtilityMaxProcessor's block stages. StereoUtilityMaxStageProbe, a
 * friend of the processor, exposes its private stages, block settings and line state. Each test
 * runs a stage through the probe over stretches of uneven length. It then compares every output
 * with floatbits::sameResult against a per-sample literal form written here, which keeps its own
 * lines and memories. Both sides read one BlockSettings taken from the same processor, so only the
 * arithmetic is compared. The last test holds the whole chain with close forms of tanh within a
 * millionth of the library forms.
 */
#include "StereoUtilityFixture.h"
#include "dsp/FloatBits.h"
#include "support/LibraryForms.h"

#include "effects/stereoutility/StereoUtilityMaxBlockSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <random>
#include <vector>

// The early reflections write a stretch into their lines and then run tap by tap over it; the
// sample-by-sample form stays as the fallback for taps that reach back past the stretch. Both
// must give the same bits and leave the same state.
struct StereoUtilityMaxStageProbe
{
    using Settings = StereoUtilityMaxProcessor::BlockSettings;

    // readSettings gathers the knobs into the per-block settings every stage reads; tests take one
    // copy and hand it to both forms.
    static StereoUtilityMaxProcessor::BlockSettings settings (StereoUtilityMaxProcessor& p) { return p.readSettings(); }

    // The stretch form of the early reflections under test.
    static void tapMajor (StereoUtilityMaxProcessor& p, float* l, float* r, int n, const StereoUtilityMaxProcessor::BlockSettings& s)
    {
        p.earlyReflections (l, r, n, s);
    }

    // The per-sample fallback the stretch form must match bit for bit.
    static void bySample (StereoUtilityMaxProcessor& p, float* l, float* r, int n, const StereoUtilityMaxProcessor::BlockSettings& s)
    {
        p.earlyReflectionsBySample (l, r, n, s);
    }

    // Fills out with one value per side sample and moves the processor's side envelope, as
    // literalSideExponent does with its own copy.
    static void sideExponents (StereoUtilityMaxProcessor& p, const float* side, float* out, int n,
                               const StereoUtilityMaxProcessor::BlockSettings& s)
    {
        p.sideDynamicsExponents (side, out, n, s);
    }

    static void centre (float* mid, float* side, int n, const StereoUtilityMaxProcessor::BlockSettings& s)
    {
        StereoUtilityMaxProcessor::extractCentre (mid, side, n, s);
    }

    static float envelope (const StereoUtilityMaxProcessor& p) { return p.sideEnvelope; }

    static void split (StereoUtilityMaxProcessor& p, const float* l, const float* r, float* mid, float* side, int n,
                       const StereoUtilityMaxProcessor::BlockSettings& s)
    {
        p.splitBands (l, r, mid, side, n, s);
    }

    static void phase (StereoUtilityMaxProcessor& p, float* l, float* r, int n, const StereoUtilityMaxProcessor::BlockSettings& s)
    {
        p.phaseRotation (l, r, n, s);
    }

    using Sweeps = StereoUtilityMaxProcessor::Sweeps;

    // Fills one Sweeps for n samples, pitch first and chorus second, so the processor and the
    // literal form can be fed the same values.
    static Sweeps sweeps (StereoUtilityMaxProcessor& p, int n, const StereoUtilityMaxProcessor::BlockSettings& s)
    {
        Sweeps out {};
        p.runPitchSweeps (out, n, s);
        p.runChorusSweeps (out, n, s);
        return out;
    }

    static void pitchAndChorus (StereoUtilityMaxProcessor& p, float* l, float* r, int n,
                                const StereoUtilityMaxProcessor::BlockSettings& s, const Sweeps& sweeps)
    {
        p.pitchSpread (l, r, n, s, sweeps);
        p.chorus (l, r, n, s, sweeps);
    }

    static void decorrelate (StereoUtilityMaxProcessor& p, float* l, float* r, int n,
                             const StereoUtilityMaxProcessor::BlockSettings& s)
    {
        p.decorrelate (l, r, n, s);
    }

    static int decorrelationLength (const StereoUtilityMaxProcessor& p, int channel, int stage)
    {
        // Length of one channel's line for one decorrelation stage, used to size the literal lines
        // alike.
        return (int) p.decorLine[(size_t) channel][(size_t) stage].size();
    }

    /** The time difference, the fine delays and the Haas delay, in the chain's order. */
    static void delays (StereoUtilityMaxProcessor& p, float* l, float* r, int n, const StereoUtilityMaxProcessor::BlockSettings& s)
    {
        // Each stage runs only when the settings turn it on, in the order time difference, fine
        // delays, Haas; the delay test's literal form keeps the same gates and order.
        if (s.timeDifference) p.timeDifference (r, n, s);
        if (s.fineDelays)     p.fineDelays (l, r, n, s);
        if (s.haas)           p.haasDelay (r, n, s);
    }

    static void monoBass (StereoUtilityMaxProcessor& p, float* l, float* r, int n, const StereoUtilityMaxProcessor::BlockSettings& s)
    {
        p.monoBass (l, r, n, s);
    }

    static int itdLength (const StereoUtilityMaxProcessor& p) { return (int) p.itdLine.size(); }
    static int haasLength (const StereoUtilityMaxProcessor& p) { return (int) p.haasLine.size(); }

    static int pitchLength (const StereoUtilityMaxProcessor& p) { return (int) p.pitchLine[0].size(); }
    static int chorusLength (const StereoUtilityMaxProcessor& p) { return (int) p.chorusLine[0].size(); }

    /** The all-pass memories as { x1, y1 } per channel and section. */
    static std::vector<float> phaseMemories (const StereoUtilityMaxProcessor& p)
    {
        std::vector<float> out;
        // Flattens channel by channel, section by section, x1 before y1, the same order
        // LiteralPhase::memories uses.
        for (const auto& channel : p.phaseState)
            for (const auto& section : channel)
                out.insert (out.end(), { section.x1, section.y1 });
        return out;
    }

    static bool sameState (const StereoUtilityMaxProcessor& a, const StereoUtilityMaxProcessor& b)
    {
        // The write index and lines are compared by value, and fdnNodes and fdnDamp by their
        // bytes, so even NaN payloads and the sign of zero must match.
        return a.earlyWrite == b.earlyWrite && a.earlyLine == b.earlyLine
            && std::memcmp (&a.fdnNodes, &b.fdnNodes, sizeof (a.fdnNodes)) == 0
            && std::memcmp (&a.fdnDamp, &b.fdnDamp, sizeof (a.fdnDamp)) == 0;
    }
};

// (The probe stays outside: the processor names it as its friend at global scope.)
namespace stereoutility_stages_test
{

namespace
{
    namespace sut = stereo_utility_test;   // no using-directive: the unity batches share a scope
    using Settings = StereoUtilityMaxStageProbe::Settings;


    // The side dynamics and the centre mask sample by sample, with the library's log10 and pow.
    float literalSideExponent (float side, float& envelope, const Settings& s)
    {
        // One-pole envelope with the attack coefficient while the level is above it and the
        // release coefficient otherwise. It is passed by reference so it carries across calls and
        // stretches.
        const float level = std::abs (side);
        const float coefficient = level > envelope ? s.attack : s.release;
        envelope = level * (1.0f - coefficient) + coefficient * envelope;

        // Above the threshold the result is -log10(envelope / threshold) · (1 - 1/ratio), with the
        // ×-20 and ÷20 kept because the comparison is bit for bit. For example, ratio 4 with an
        // envelope ten times the threshold gives -0.75.
        if (envelope > s.threshold)
            return std::log10 (envelope / s.threshold) * -20.0f * (1.0f - 1.0f / s.ratio) / 20.0f;

        // Below the threshold only an expanding ratio acts. The envelope is floored at 0.0001 so
        // the log stays finite on silence, and a compressing ratio returns 0.
        if (s.ratio < 1.0f)
        {
            const float e = envelope > 0.0001f ? envelope : 0.0001f;
            return std::log10 (s.threshold / e) * -20.0f * (1.0f - s.ratio) / 20.0f;
        }

        return 0.0f;
    }

    void literalCentre (float& mid, float& side, const Settings& s)
    {
        const float x = s.extraction;
        // The mask is mid's share of mid² + side² raised to 0.5 + extraction; the 0.0001 keeps the
        // division defined on silence, where the mask becomes 0.
        const float mask = std::pow (mid * mid / (0.0001f + mid * mid + side * side), 0.5f + x);
        side *= s.sidesGain;
        // The plain mid fades by half the extraction while the masked mid is added at 0.7 times
        // it.
        mid = (1.0f - 0.5f * x) * (mid * s.centreGain) + x * (mid * mask) * 0.7f;
    }

    /** The band split as it ran before both channels shared a pass: a sample at a time, left
        then right, through two cascaded sections per crossover. */
    struct LiteralSplit
    {
        // Two cascaded sections per crossover, each holding separate memories for the two
        // channels.
        std::array<dsp::Biquad<dsp::BiquadForm::direct, 2>, 2> low, high;

        void run (float l, float r, float& mid, float& side, const Settings& s)
        {
            const float in[2] = { l, r };
            float band[3][2];
            for (int c = 0; c < 2; ++c)
            {
                // The low band comes from the input, and the rest feeds the high crossover, so low
                // + mid + high adds back to the input.
                const float lowBand = low[1].channels[(size_t) c].process (s.lowSplit, low[0].channels[(size_t) c].process (s.lowSplit, in[c]));
                const float rest = in[c] - lowBand;
                const float midBand = high[1].channels[(size_t) c].process (s.highSplit, high[0].channels[(size_t) c].process (s.highSplit, rest));
                band[0][c] = lowBand;
                band[1][c] = midBand;
                band[2][c] = rest - midBand;
            }

            float m[3], sd[3];
            for (size_t b = 0; b < 3; ++b)
            {
                m[b] = 0.5f * (band[b][0] + band[b][1]);
                // Each band's side is scaled by its own width before the bands are rebuilt.
                sd[b] = 0.5f * (band[b][0] - band[b][1]) * s.bandWidth[b];
            }
            // The bands are summed mid, low, high in this grouping; floating-point sums in another
            // order could differ in the last bit.
            const float outL = (sd[1] + m[1]) + (sd[0] + m[0]) + (sd[2] + m[2]);
            const float outR = (m[1] - sd[1]) + (m[0] - sd[0]) + (m[2] - sd[2]);
            mid = 0.5f * (outL + outR);
            side = 0.5f * (outL - outR);
        }
    };

    /** The pitch spread and the chorus as they ran before they went over a stretch: a call per
        sample and channel pair, the write indices moved each time, lines of their own. */
    struct LiteralPitchAndChorus
    {
        std::vector<float> pitchLine[2], chorusLine[2];
        int pitchWrite = 0, chorusWrite = 0;

        LiteralPitchAndChorus (int pitchLength, int chorusLength)
        {
            for (int c = 0; c < 2; ++c)
            {
                pitchLine[c].assign ((size_t) pitchLength, 0.0f);
                chorusLine[c].assign ((size_t) chorusLength, 0.0f);
            }
        }

        // Wraps negative indices too: -1 with length 5 gives 4.
        static int wrapIndex (int index, int length) { return ((index % length) + length) % length; }

        static float lerp (const std::vector<float>& line, int i, float f)
        {
            // Linear interpolation between a sample and the next, the next wrapping to 0 at the
            // end of the line.
            const int next = i + 1 == (int) line.size() ? 0 : i + 1;
            return (1.0f - f) * line[(size_t) i] + f * line[(size_t) next];
        }

        template <typename SweepSet>
        void pitch (float& left, float& right, const Settings& s, const SweepSet& sweeps, int i)
        {
            const int length = (int) pitchLine[0].size();
            // Both channels are written at the write index before either read, so a read landing
            // on that index sees the new sample.
            pitchLine[0][(size_t) pitchWrite] = left;
            pitchLine[1][(size_t) pitchWrite] = right;
            float* value[2] = { &left, &right };
            for (int c = 0; c < 2; ++c)
            {
                const float r = sweeps.pitchRead[c][i];
                const int whole = (int) r;
                // A 0.5 · (1 - cos) window fades each read head in and out. The output is the
                // windowed read at half the pitch amount plus the direct at one minus half the
                // amount.
                const float window = 0.5f * (1.0f - sweeps.pitchCos[c][i]);
                const float read = lerp (pitchLine[c], wrapIndex (whole, length), r - (float) whole);
                *value[c] = window * 0.5f * s.pitchAmount * read + *value[c] * (1.0f - 0.5f * s.pitchAmount);
            }
            // The write index moves once per sample pair, after both reads.
            pitchWrite = (pitchWrite + 1) % length;
        }

        template <typename SweepSet>
        void chorus (float& left, float& right, const Settings& s, const SweepSet& sweeps, int i)
        {
            const int length = (int) chorusLine[0].size();
            const float sr = s.sampleRate, d = s.chorusDepth;
            chorusLine[0][(size_t) chorusWrite] = left;
            chorusLine[1][(size_t) chorusWrite] = right;
            // The chorus delay is 5 ms plus 10 ms × depth × sweep, turned into samples and kept
            // between 1 and length - 2. At 48 kHz with d and the sweep both at 1, that is 15 ms,
            // or 720 samples.
            const auto limit = [length] (float delay) { return delay < 1.0f ? 1.0f : std::min (delay, (float) (length - 2)); };
            const float delay[2] = { limit (sr * (d * sweeps.chorus[0][i] * 10.0f + 5.0f) / 1000.0f),
                                     limit (sr * (5.0f + 10.0f * d * sweeps.chorus[1][i]) / 1000.0f) };
            float wet[2];
            for (int c = 0; c < 2; ++c)
            {
                // The read position sits delay samples behind the write index and is lifted into
                // the line before being split into whole part and fraction.
                float position = (float) chorusWrite - delay[c];
                while (position < 0.0f)
                    position += (float) length;
                const int whole = (int) position;
                wet[c] = lerp (chorusLine[c], wrapIndex (whole, length), position - (float) whole);
            }
            chorusWrite = (chorusWrite + 1) % length;
            // The output is 0.7 of the direct plus 0.3 × depth of the delayed read, so the direct
            // stays at 0.7 whenever the stage runs.
            left = d * (wet[0] * 0.3f) + left * 0.7f;
            right = d * (wet[1] * 0.3f) + right * 0.7f;
        }
    };

    /** The decorrelation as it ran before its stages shared a pass: stage after stage over the
        whole stretch, the direct signal kept aside for the final blend. */
    struct LiteralDecorrelation
    {
        // Four stage lines per channel, one write index per stage shared by both channels, and
        // each stage's last output per channel.
        std::vector<float> line[2][4];
        int write[4] = {};
        float last[2][4] = {};

        explicit LiteralDecorrelation (const StereoUtilityMaxProcessor& p)
        {
            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < 4; ++j)
                    line[c][j].assign ((size_t) StereoUtilityMaxStageProbe::decorrelationLength (p, c, j), 0.0f);
        }

        void run (float* left, float* right, int n, const Settings& s)
        {
            // g is the section gain and a the share of the saved input in the final blend.
            const float g = s.geometry.decorrelationGain, a = s.directWeight;
            // The input is copied first because the stages overwrite left and right in place.
            const std::vector<float> directL (left, left + n), directR (right, right + n);

            for (int j = 0; j < 4; ++j)
            {
                const int lengthL = (int) line[0][j].size(), lengthR = (int) line[1][j].size();
                const int offsetL = s.geometry.decorrelationLeft[(size_t) j], offsetR = s.geometry.decorrelationRight[(size_t) j];
                // A stage with an offset below 1 or an empty line is skipped entirely, and its
                // write index stands still.
                if (offsetL < 1 || offsetR < 1 || lengthL == 0 || lengthR == 0)
                    continue;

                for (int i = 0; i < n; ++i)
                {
                    const int w = write[j];
                    // Reads the sample offset positions behind the write index, each channel
                    // wrapped by its own line length.
                    const float dl = line[0][j][(size_t) (((w - offsetL) % lengthL + lengthL) % lengthL)];
                    const float dr = line[1][j][(size_t) (((w - offsetR) % lengthR + lengthR) % lengthR)];
                    // Each section outputs the delayed sample minus g times the input plus g times
                    // its own last output; the line then stores the input plus g times the delayed
                    // sample.
                    const float yl = dl - g * left[i] + g * last[0][j];
                    const float yr = dr - g * right[i] + g * last[1][j];
                    line[0][j][(size_t) w] = left[i] + g * dl;
                    line[1][j][(size_t) (w % lengthR)] = right[i] + g * dr;
                    last[0][j] = yl;
                    last[1][j] = yr;
                    left[i] = yl;
                    right[i] = yr;
                    // The shared write index wraps by the left line's length.
                    write[j] = (w + 1) % lengthL;
                }
            }

            for (int i = 0; i < n; ++i)
            {
                // Final blend: (1 - a) of the cascade plus a of the saved input. At the first
                // sample this is a + (1 - a) · g⁴, the figure the sound test checks.
                left[i] = left[i] * (1.0f - a) + directL[(size_t) i] * a;
                right[i] = right[i] * (1.0f - a) + directR[(size_t) i] * a;
            }
        }
    };

    /** The time difference, fine delays and Haas delay as they ran before they went over a
        stretch: a call per sample, every index moved each time, lines of their own. */
    struct LiteralDelays
    {
        std::vector<float> itd, haas, fine[2];
        int itdWrite = 0, haasWrite = 0, fineWrite[2] = {};
        // First-order Thiran memories per channel, which supply the fractional part of the fine
        // delays.
        float thiranX1[2] = {}, thiranY1[2] = {};

        LiteralDelays (int itdLength, int fineLength, int haasLength)
            : itd ((size_t) itdLength), haas ((size_t) haasLength)
        {
            fine[0].assign ((size_t) fineLength, 0.0f);
            fine[1].assign ((size_t) fineLength, 0.0f);
        }

        // Wraps an index into 0 to length - 1, negative ones included.
        static int at (int index, int length) { return ((index % length) + length) % length; }

        // Lifts a negative read position by whole line lengths until it is in range.
        static float from (float position, int length)
        {
            while (position < 0.0f)
                position += (float) length;
            return position;
        }

        float timeDifference (float right, const Settings& s)
        {
            const int length = (int) itd.size();
            itd[(size_t) itdWrite] = right;
            // The fractional read position is timeDifferenceSamples behind the write index, and
            // the sample just stored is part of what can be read.
            const float position = from ((float) itdWrite - s.geometry.timeDifferenceSamples, length);
            const int i = (int) position;
            const float f = position - (float) i;
            const int i0 = at (i, length);
            const float xm = itd[(size_t) at (i0 - 1, length)], x0 = itd[(size_t) i0];
            const float x1 = itd[(size_t) at (i0 + 1, length)], x2 = itd[(size_t) at (i0 + 2, length)];
            itdWrite = (itdWrite + 1) % length;
            // Four-point Lagrange interpolation over the samples at i0 - 1, i0, i0 + 1 and i0 + 2
            // with fraction f; at f = 0 only the x0 term is left and it returns x0.
            return 0.5f * (f - 1.0f) * (f + 1.0f) * (f - 2.0f) * x0
                 - (f - 2.0f) * f * (f - 1.0f) * xm / 6.0f
                 - 0.5f * (f - 2.0f) * f * (f + 1.0f) * x1
                 + (f - 1.0f) * f * (f + 1.0f) * x2 / 6.0f;
        }

        void fineDelays (float& left, float& right, const Settings& s)
        {
            const int length = (int) fine[0].size();
            // A side that is not written passes unchanged. One that is written but not heard still
            // updates its line and Thiran memories while its output keeps the input.
            const bool write[2] = { s.writeLeftDelay, s.writeRightDelay }, hear[2] = { s.hearLeftDelay, s.hearRightDelay };
            const float delay[2] = { s.geometry.leftFineDelay, s.geometry.rightFineDelay };
            const float eta[2] = { s.leftThiran, s.rightThiran };
            float* value[2] = { &left, &right };
            for (int c = 0; c < 2; ++c)
            {
                if (write[c])
                {
                    fine[c][(size_t) fineWrite[c]] = *value[c];
                    // Whole-sample read at the delay behind the write index; the section eta ·
                    // (read - y1) + x1 then adds the fraction.
                    const float position = from ((float) fineWrite[c] - delay[c], length);
                    const float read = fine[c][(size_t) at ((int) position, length)];
                    const float y = eta[c] * (read - thiranY1[c]) + thiranX1[c];
                    thiranX1[c] = read;
                    thiranY1[c] = y;
                    if (hear[c])
                        *value[c] = y;
                }
                // The write index moves on every sample, whether the side was written or not.
                fineWrite[c] = (fineWrite[c] + 1) % length;
            }
        }

        float haasDelay (float right, const Settings& s)
        {
            const int length = (int) haas.size();
            haas[(size_t) haasWrite] = right;
            // An integer delay of haasSamples, read after the current sample is stored, so a
            // one-sample Haas returns the previous input.
            const float delayed = haas[(size_t) at (haasWrite - s.geometry.haasSamples, length)];
            haasWrite = (haasWrite + 1) % length;
            return delayed;
        }
    };

    /** The phase rotation's eight first-order all-passes a sample and a channel at a time. */
    struct LiteralPhase
    {
        float x1[2][8] = {}, y1[2][8] = {};

        float run (int c, float x, const Settings& s)
        {
            float v = x;
            for (int k = 0; k < 8; ++k)
            {
                // A first-order all-pass y = a · (v - y1) + x1 with its own coefficient per
                // section, eight in series.
                const float y = (v - y1[c][k]) * s.allpass[(size_t) k] + x1[c][k];
                x1[c][k] = v;
                y1[c][k] = y;
                v = y;
            }
            // The dry input and the all-passed signal are blended by phaseBlend.
            return x * (1.0f - s.phaseBlend) + v * s.phaseBlend;
        }

        std::vector<float> memories() const
        {
            std::vector<float> out;
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < 8; ++k)
                    out.insert (out.end(), { x1[c][k], y1[c][k] });
            return out;
        }
    };
}

TEST (StereoUtilityMaxStages, ReflectionsTapByTapMatchTheSampleBySampleForm)
{
    struct Case { float room, diffusion; double rate; };
    const Case cases[] = { { 100.0f, 100.0f, 48000.0 }, { 1.5f, 0.0f, 48000.0 }, { 37.0f, 60.0f, 44100.0 },
                           { 100.0f, 5.0f, 96000.0 } };
    // Stretch lengths cycle through these, including 1 and 2 and lengths on both sides of 64, so
    // stretch boundaries fall at many points along the lines.
    const int sizes[] = { 1, 64, 7, 63, 2, 33, 64, 64, 19 };

    for (const auto& c : cases)
    {
        sut::Rig tapRig (c.rate), sampleRig (c.rate);
        for (auto* rig : { &tapRig, &sampleRig })
        {
            rig->set (sut::Knob::room, c.room);
            rig->set (sut::Knob::diffusion, c.diffusion);
        }

        // One settings copy taken from tapRig serves both rigs, which hold the same knobs.
        const auto s = StereoUtilityMaxStageProbe::settings (tapRig.processor);
        ASSERT_TRUE (s.reflections);

        std::mt19937 noise (7);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
        float a[2][64], b[2][64];

        // Long enough that every tap reads back across the line's wrap at least once.
        for (int round = 0, k = 0; round < 2500; ++round, k = (k + 1) % (int) std::size (sizes))
        {
            const int n = sizes[k];
            for (int i = 0; i < n; ++i)
            {
                a[0][i] = b[0][i] = sample (noise);
                // Every fifth round the right channel is silent, so the reflections also see
                // one-sided input.
                a[1][i] = b[1][i] = round % 5 == 0 ? 0.0f : -0.5f * sample (noise);
            }

            StereoUtilityMaxStageProbe::tapMajor (tapRig.processor, a[0], a[1], n, s);
            StereoUtilityMaxStageProbe::bySample (sampleRig.processor, b[0], b[1], n, s);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (floatbits::sameResult (a[ch][i], b[ch][i])) << "room " << c.room << " round " << round << " sample " << i;
        }

        // Beyond the samples, both processors must end with the same reflection write index, lines
        // and fdn state.
        EXPECT_TRUE (StereoUtilityMaxStageProbe::sameState (tapRig.processor, sampleRig.processor)) << "room " << c.room;
    }
}

TEST (StereoUtilityMaxStages, SideDynamicsAndCentreMaskOverAStretchMatchTheLibraryPerSample)
{
    // Compressing and expanding ratios; extraction from a trace to full; loud, quiet and silent
    // stretches so the envelope crosses the threshold both ways and the mask meets zero.
    struct Case { float ratio, threshold, extraction; };
    const Case cases[] = { { 4.0f, -20.0f, 100.0f }, { 0.5f, -30.0f, 3.0f }, { 0.7f, -6.0f, 50.0f }, { 20.0f, -40.0f, 75.0f } };

    for (const auto& c : cases)
    {
        sut::Rig rig;
        rig.set (sut::Knob::dynamicsRatio, c.ratio);
        rig.set (sut::Knob::dynamicsThreshold, c.threshold);
        rig.set (sut::Knob::extraction, c.extraction);
        const auto s = StereoUtilityMaxStageProbe::settings (rig.processor);
        ASSERT_TRUE (s.dynamics && s.extraction > 0.0f) << c.ratio;

        std::mt19937 noise (11);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
        // The literal envelope starts from the processor's and is then kept apart, so both must
        // move alike for the bits to keep matching.
        float envelope = StereoUtilityMaxStageProbe::envelope (rig.processor);

        for (int round = 0; round < 400; ++round)
        {
            const int n = 1 + round % 64;
            // One round in seven is silent and one in three quiet at 0.01, so the envelope falls
            // below and rises past the threshold.
            const float loudness = round % 7 == 3 ? 0.0f : (round % 3 == 0 ? 0.01f : 1.0f);
            float side[64], mid[64], exponent[64], literalMid[64], literalSide[64];
            for (int i = 0; i < n; ++i)
            {
                side[i] = literalSide[i] = loudness * sample (noise);
                mid[i] = literalMid[i] = loudness * sample (noise);
            }

            // Exponents are read from side before centre rewrites side in place below, so both
            // forms see the same input.
            StereoUtilityMaxStageProbe::sideExponents (rig.processor, side, exponent, n, s);
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (floatbits::sameResult (exponent[i], literalSideExponent (side[i], envelope, s))) << "ratio " << c.ratio << " round " << round << " sample " << i;

            StereoUtilityMaxStageProbe::centre (mid, side, n, s);
            for (int i = 0; i < n; ++i)
            {
                literalCentre (literalMid[i], literalSide[i], s);
                ASSERT_TRUE (floatbits::sameResult (mid[i], literalMid[i]) && floatbits::sameResult (side[i], literalSide[i]))
                    << "extraction " << c.extraction << " round " << round << " sample " << i;
            }
        }
    }
}

TEST (StereoUtilityMaxStages, BandSplitAndPhaseRotationWithBothChannelsInOnePassMatchChannelByChannel)
{
    // Crossovers from low to near Nyquist, band widths from none to double, the phase blend from
    // a trace to full; loud, quiet and silent stretches of uneven lengths, the channels unlike.
    struct Case { float lowCorner, highCorner, lowWidth, midWidth, highWidth, phase; double rate; };
    const Case cases[] = { { 120.0f, 4000.0f, 0.0f, 100.0f, 200.0f, 180.0f, 48000.0 },
                           { 30.0f, 18000.0f, 200.0f, 50.0f, 0.0f, 0.5f, 44100.0 },
                           { 800.0f, 1200.0f, 100.0f, 200.0f, 100.0f, 90.0f, 96000.0 } };

    for (const auto& c : cases)
    {
        sut::Rig rig (c.rate);
        rig.set (sut::Knob::lowCrossover, c.lowCorner);
        rig.set (sut::Knob::highCrossover, c.highCorner);
        rig.set (sut::Knob::lowWidth, c.lowWidth);
        rig.set (sut::Knob::midWidth, c.midWidth);
        rig.set (sut::Knob::highWidth, c.highWidth);
        rig.set (sut::Knob::phase, c.phase);
        const auto s = StereoUtilityMaxStageProbe::settings (rig.processor);
        ASSERT_TRUE (s.phase) << c.phase;

        // The literal split and phase keep their filter memories across all rounds, like the
        // processor's.
        LiteralSplit literalSplit;
        LiteralPhase literalPhase;
        std::mt19937 noise (23);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);

        for (int round = 0; round < 300; ++round)
        {
            const int n = 1 + (round * 37) % 64;
            const float loudness = round % 9 == 4 ? 0.0f : (round % 4 == 0 ? 1.0e-3f : 1.0f);
            float l[64], r[64], mid[64], side[64];
            for (int i = 0; i < n; ++i)
            {
                l[i] = loudness * sample (noise);
                // Every fifth round the channels are equal, leaving no side.
                r[i] = round % 5 == 0 ? l[i] : 0.7f * loudness * sample (noise);
            }

            StereoUtilityMaxStageProbe::split (rig.processor, l, r, mid, side, n, s);
            for (int i = 0; i < n; ++i)
            {
                float m, sd;
                literalSplit.run (l[i], r[i], m, sd, s);
                ASSERT_TRUE (floatbits::sameResult (mid[i], m) && floatbits::sameResult (side[i], sd))
                    << "low corner " << c.lowCorner << " round " << round << " sample " << i;
            }

            // The phase stage works in place, so it gets copies of the same input the split saw.
            float pl[64], pr[64];
            std::copy (l, l + n, pl);
            std::copy (r, r + n, pr);
            StereoUtilityMaxStageProbe::phase (rig.processor, pl, pr, n, s);
            for (int i = 0; i < n; ++i)
            {
                const float el = literalPhase.run (0, l[i], s), er = literalPhase.run (1, r[i], s);
                ASSERT_TRUE (floatbits::sameResult (pl[i], el) && floatbits::sameResult (pr[i], er))
                    << "phase " << c.phase << " round " << round << " sample " << i;
            }
        }

        // Beyond the samples, the all-pass memories must end up identical too.
        const auto memories = StereoUtilityMaxStageProbe::phaseMemories (rig.processor);
        const auto expected = literalPhase.memories();
        ASSERT_EQ (memories.size(), expected.size());
        for (size_t k = 0; k < memories.size(); ++k)
            EXPECT_TRUE (floatbits::sameResult (memories[k], expected[k])) << "memory " << k;
    }
}

TEST (StereoUtilityMaxStages, PitchSpreadAndChorusOverAStretchMatchACallPerSample)
{
    // Small and full pitch spreads, shallow and deep, slow and fast sweeps, at three rates; long
    // enough that both lines wrap and the pitch heads jump back by half a line.
    struct Case { float cents, depth, rate; double sampleRate; };
    // Depth 2 sits just above the setting where the sound test finds the chorus off.
    const Case cases[] = { { 50.0f, 100.0f, 10.0f, 48000.0 }, { 0.5f, 2.0f, 0.1f, 44100.0 },
                           { 25.0f, 60.0f, 3.7f, 96000.0 } };

    for (const auto& c : cases)
    {
        sut::Rig rig (c.sampleRate);
        rig.set (sut::Knob::pitch, c.cents);
        rig.set (sut::Knob::modDepth, c.depth);
        rig.set (sut::Knob::modRate, c.rate);
        const auto s = StereoUtilityMaxStageProbe::settings (rig.processor);
        ASSERT_TRUE (s.pitch && s.chorus) << c.cents;

        // The literal lines take the processor's lengths, so both wrap at the same points.
        LiteralPitchAndChorus literal (StereoUtilityMaxStageProbe::pitchLength (rig.processor),
                                       StereoUtilityMaxStageProbe::chorusLength (rig.processor));
        std::mt19937 noise (31);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
        const int total = (int) (c.sampleRate * 0.45);

        for (int done = 0, round = 0; done < total; ++round)
        {
            const int n = 1 + (round * 29) % 64;
            // The processor computes the sweeps once per stretch and hands them to both forms, so
            // only the pitch and chorus arithmetic is compared.
            const auto sweeps = StereoUtilityMaxStageProbe::sweeps (rig.processor, n, s);
            float l[64], r[64], el[64], er[64];
            for (int i = 0; i < n; ++i)
            {
                el[i] = l[i] = round % 7 == 2 ? 0.0f : sample (noise);
                er[i] = r[i] = round % 5 == 0 ? l[i] : -0.8f * sample (noise);
            }

            // The block form runs pitch over the whole stretch and then chorus, and the literal
            // form mirrors that with two loops rather than one per sample.
            StereoUtilityMaxStageProbe::pitchAndChorus (rig.processor, l, r, n, s, sweeps);
            for (int i = 0; i < n; ++i)
                literal.pitch (el[i], er[i], s, sweeps, i);
            for (int i = 0; i < n; ++i)
                literal.chorus (el[i], er[i], s, sweeps, i);

            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (floatbits::sameResult (l[i], el[i]) && floatbits::sameResult (r[i], er[i]))
                    << "cents " << c.cents << " round " << round << " sample " << i;
            done += n;
        }
    }
}

TEST (StereoUtilityMaxStages, DecorrelationStagesInOnePassMatchStageAfterStage)
{
    // IACC from none to nearly all direct, diffusion low and high, at three rates; one case with
    // a stage whose offset folded to zero, which must be left out with its index standing still.
    struct Case { float iacc, diffusion; double rate; int foldedStage; };
    const Case cases[] = { { 0.0f, 100.0f, 48000.0, -1 }, { 50.0f, 10.0f, 44100.0, -1 },
                           { 98.0f, 60.0f, 96000.0, -1 }, { 20.0f, 80.0f, 48000.0, 2 } };

    for (const auto& c : cases)
    {
        sut::Rig rig (c.rate);
        rig.set (sut::Knob::iacc, c.iacc);
        rig.set (sut::Knob::diffusion, c.diffusion);
        auto s = StereoUtilityMaxStageProbe::settings (rig.processor);
        ASSERT_TRUE (s.decorrelate) << c.iacc;
        // Setting stage 2's left offset to 0 in the copied settings drives the skip path; the
        // processor's own geometry keeps its value.
        if (c.foldedStage >= 0)
            s.geometry.decorrelationLeft[(size_t) c.foldedStage] = 0;

        LiteralDecorrelation literal (rig.processor);
        std::mt19937 noise (43);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
        const int total = (int) (c.rate * 0.04);   // past the longest line's wrap

        for (int done = 0, round = 0; done < total; ++round)
        {
            const int n = 1 + (round * 41) % 64;
            float l[64], r[64], el[64], er[64];
            for (int i = 0; i < n; ++i)
            {
                el[i] = l[i] = round % 6 == 1 ? 0.0f : sample (noise);
                er[i] = r[i] = round % 4 == 0 ? l[i] : 0.6f * sample (noise);
            }

            StereoUtilityMaxStageProbe::decorrelate (rig.processor, l, r, n, s);
            literal.run (el, er, n, s);

            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (floatbits::sameResult (l[i], el[i]) && floatbits::sameResult (r[i], er[i]))
                    << "iacc " << c.iacc << " round " << round << " sample " << i;
            done += n;
        }
    }
}

TEST (StereoUtilityMaxStages, DelaysOverAStretchMatchACallPerSample)
{
    // Delays heard, written but not heard (negative) and not written at all (near zero) on
    // either side, time differences short and long, Haas from a sample to the line's end; the
    // knobs change between stretches as the panel moves them, at three rates.
    struct Case { float itd, leftDelay, rightDelay, haas; };
    // Row 2 has a negative left delay, written but not heard, and a near-zero right delay that is
    // not written; row 3 has a left delay of 0 and a negative right one.
    const Case settings[] = { { 500.0f, 500.0f, 500.0f, 20.0f }, { 3.3f, -250.0f, 0.05f, 0.2f },
                              { 1000.0f, 0.0f, -999.0f, 40.0f }, { 0.2f, 77.7f, 12.5f, 5.5f } };
    const double rates[] = { 48000.0, 44100.0, 96000.0 };

    for (const double rate : rates)
    {
        sut::Rig rig (rate);
        // The literal lines take the processor's ITD, fine-delay and Haas lengths.
        LiteralDelays literal (StereoUtilityMaxStageProbe::itdLength (rig.processor), rig.processor.getFineDelayLength(),
                               StereoUtilityMaxStageProbe::haasLength (rig.processor));
        std::mt19937 noise (53);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
        const int total = (int) (rate * 0.25);   // past the longest line's wrap

        for (int done = 0, round = 0; done < total; ++round)
        {
            // The settings row changes every 40 rounds and the settings are re-read each round, so
            // the delays see knob moves in the middle of the run.
            const auto& c = settings[(size_t) (round / 40) % std::size (settings)];
            rig.set (sut::Knob::timeDifference, c.itd);
            rig.set (sut::Knob::leftDelay, c.leftDelay);
            rig.set (sut::Knob::rightDelay, c.rightDelay);
            rig.set (sut::Knob::haas, c.haas);
            const auto s = StereoUtilityMaxStageProbe::settings (rig.processor);

            const int n = 1 + (round * 43) % 64;
            float l[64], r[64], el[64], er[64];
            for (int i = 0; i < n; ++i)
            {
                el[i] = l[i] = round % 6 == 1 ? 0.0f : sample (noise);
                er[i] = r[i] = round % 4 == 0 ? l[i] : 0.6f * sample (noise);
            }

            StereoUtilityMaxStageProbe::delays (rig.processor, l, r, n, s);
            // Each literal stage runs over the whole stretch before the next, under the same gates
            // as the probe's delays.
            if (s.timeDifference)
                for (int i = 0; i < n; ++i)
                    er[i] = literal.timeDifference (er[i], s);
            if (s.fineDelays)
                for (int i = 0; i < n; ++i)
                    literal.fineDelays (el[i], er[i], s);
            if (s.haas)
                for (int i = 0; i < n; ++i)
                    er[i] = literal.haasDelay (er[i], s);

            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (floatbits::sameResult (l[i], el[i]) && floatbits::sameResult (r[i], er[i]))
                    << "rate " << rate << " itd " << c.itd << " round " << round << " sample " << i;
            done += n;
        }
    }
}

TEST (StereoUtilityMaxStages, MonoBassWithBothChannelsInOneRegisterMatchesChannelByChannel)
{
    // Corners just above where the stage starts, mid and high, at three rates; loud, quiet and
    // silent stretches, the channels alike and unlike.
    struct Case { float corner; double rate; };
    const Case cases[] = { { 25.5f, 48000.0 }, { 120.0f, 44100.0 }, { 500.0f, 96000.0 } };

    for (const auto& c : cases)
    {
        sut::Rig rig (c.rate);
        rig.set (sut::Knob::monoBelow, c.corner);
        const auto s = StereoUtilityMaxStageProbe::settings (rig.processor);
        ASSERT_TRUE (s.monoBass) << c.corner;

        // The stage as it ran before: a call per sample, left then right through one section each.
        dsp::Biquad<dsp::BiquadForm::direct, 2> literal;
        std::mt19937 noise (61);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);

        for (int round = 0; round < 300; ++round)
        {
            const int n = 1 + (round * 47) % 64;
            const float loudness = round % 9 == 4 ? 0.0f : (round % 4 == 0 ? 1.0e-3f : 1.0f);
            float l[64], r[64], el[64], er[64];
            for (int i = 0; i < n; ++i)
            {
                el[i] = l[i] = loudness * sample (noise);
                er[i] = r[i] = round % 5 == 0 ? l[i] : 0.7f * loudness * sample (noise);
            }

            StereoUtilityMaxStageProbe::monoBass (rig.processor, l, r, n, s);
            for (int i = 0; i < n; ++i)
            {
                // Each channel's low part is removed and replaced by the mean of both lows, so the
                // low band becomes mono while the rest passes.
                const float lowL = literal.channels[0].process (s.monoBassCoefficients, el[i]);
                const float lowR = literal.channels[1].process (s.monoBassCoefficients, er[i]);
                const float m = 0.5f * (lowL + lowR);
                ASSERT_TRUE (floatbits::sameResult (l[i], (el[i] - lowL) + m) && floatbits::sameResult (r[i], (er[i] - lowR) + m))
                    << "corner " << c.corner << " round " << round << " sample " << i;
            }
        }
    }
}

// The output's tanh in its close form, against the same chain with the library's (which the
// tests above hold to the per-sample forms bit for bit): every stage on, full-scale noise, the
// settings moving every block, expanding and compressing side dynamics, and a non-finite sample
// now and then. The sweeps keep the exact sines and cosines: the decorrelation stages behind
// them lift a difference in the last bit of a window or a delay far above a millionth.
TEST (StereoUtilityMaxStages, CloseOutputTanhStaysWithinAMillionthOfTheLibraryForm)
{
    for (const float ratio : { 4.0f, 0.5f })
    {
        // Both rigs get identical settings; only the forms chosen around each process call differ.
        sut::Rig literal, close;
        for (auto* rig : { &literal, &close })
        {
            sut::setEveryStageOn (rig->processor.parameters);
            rig->set (sut::Knob::dynamicsRatio, ratio);
        }

        auto input = sut::noise (48000, 1.0f, 23);
        // A NaN and an infinity let the run check that the output stays finite under the close
        // forms as well.
        input.setSample (0, 9000, std::numeric_limits<float>::quiet_NaN());
        input.setSample (1, 20000, std::numeric_limits<float>::infinity());
        auto expected = input;

        float largest = 0.0f;
        // Blocks of 300 samples, with a wobble that moves rate, pitch, depth and rotation every
        // block.
        for (int start = 0, block = 0; start < input.getNumSamples(); start += 300, ++block)
        {
            const int n = std::min (300, input.getNumSamples() - start);
            const float wobble = std::sin (0.3f * (float) block);
            for (auto* rig : { &literal, &close })
            {
                rig->set (sut::Knob::modRate, 10.0f - 4.0f * std::abs (wobble));
                rig->set (sut::Knob::pitch, 40.0f + 10.0f * wobble);
                rig->set (sut::Knob::modDepth, 80.0f + 20.0f * wobble);
                rig->set (sut::Knob::rotation, 45.0f * wobble);
            }

            {
                // This LibraryForms lives only for the literal rig's call, so its choice ends
                // before the close rig runs under its own.
                const LibraryForms forms (true);
                literal.processor.process (expected, start, n);
            }
            {
                const LibraryForms forms (false);
                close.processor.process (input, start, n);
            }

            for (int c = 0; c < 2; ++c)
                for (int i = start; i < start + n; ++i)
                {
                    ASSERT_TRUE (std::isfinite (input.getSample (c, i))) << "sample " << i;
                    largest = std::max (largest, std::abs (input.getSample (c, i) - expected.getSample (c, i)));
                }
        }

        EXPECT_LE (largest, 1.0e-6f) << "ratio " << ratio;
        EXPECT_GT (largest, 0.0f) << "the close forms did not run";
    }
}
}  // namespace stereoutility_stages_test
