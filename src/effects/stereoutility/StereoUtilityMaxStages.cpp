#include "effects/stereoutility/StereoUtilityMaxBlockSettings.h"
#include "dsp/PairLanes.h"
#include "dsp/RingRead.h"
#include "dsp/VectorMath.h"
#include "dsp/CommonMath.h"

#include <algorithm>
#include <cmath>

// The delay, phase, pitch, chorus and space stages. Each runs only when its block settings say
// so, and only then moves its own lines and state.

namespace
{
    using dsp::twoPi;

    /** An index into a line of `length` samples for -length <= index < 2 * length: the same
        result as a remainder there, without the division (a few dozen of them per sample add up
        to most of the effect's cost). */
    inline int wrapIndex (int index, int length) noexcept
    {
        return index >= length ? index - length : (index < 0 ? index + length : index);
    }

    inline void advanceIndex (int& index, int length) noexcept
    {
        if (++index == length)
            index = 0;
    }

    /** A position moved into [0, length) by whole lengths. */
    inline float wrapPosition (float position, int length) noexcept
    {
        while (position < 0.0f)
            position += (float) length;
        return position;
    }

    /** fmod for 0 <= r < 3 * half: each subtraction is exact (the operands are within a factor
        of two), so the result is fmod's to the bit. */
    inline float remainder (float r, float half) noexcept
    {
        while (r >= half)
            r -= half;
        return r;
    }

    struct Tap { float gain, left, right; };

    // Tap gain, weight of the left line's tap in the left sum, of the right line's in the right
    // sum; the cross terms take half the weight.
    constexpr std::array<Tap, 8> taps {{ { 0.8f, 0.8f, 0.2f }, { 0.7f, 0.4f, 0.6f }, { 0.6f, 0.8f, 0.2f },
                                         { 0.5f, 0.4f, 0.6f }, { 0.45f, 0.6f, 0.4f }, { 0.4f, 0.2f, 0.8f },
                                         { 0.35f, 0.6f, 0.4f }, { 0.3f, 0.2f, 0.8f } }};

    /** A decorrelation stage's lines, taps, write index and last outputs, per channel. */
    struct DecorrelationStage { float* lineL; float* lineR; int lengthL, lengthR, offsetL, offsetR, w; float lastL, lastR; bool on; };

    /** The four decorrelation stages with every stage on and its two lines of one length: both
        channels in one register, each lane with its channel's own operations in their order. */
    void decorrelatePairs (DecorrelationStage* stages, float* left, float* right, int n, float g, float a) noexcept
    {
        constexpr size_t count = (size_t) StereoUtilityMaxProcessor::numDecorrelationStages;
        const dsp::PairLanes gain = dsp::pairSplat (g), keep = dsp::pairSplat (1.0f - a), direct = dsp::pairSplat (a);
        dsp::PairLanes last[count];
        for (size_t j = 0; j < count; ++j)
            last[j] = dsp::pairOf (stages[j].lastL, stages[j].lastR);

        for (int i = 0; i < n; ++i)
        {
            const dsp::PairLanes in = dsp::pairOf (left[i], right[i]);
            dsp::PairLanes x = in;

            for (size_t j = 0; j < count; ++j)
            {
                auto& st = stages[j];
                const dsp::PairLanes d = dsp::pairOf (st.lineL[wrapIndex (st.w - st.offsetL, st.lengthL)],
                                                      st.lineR[wrapIndex (st.w - st.offsetR, st.lengthL)]);
                const dsp::PairLanes y = d - gain * x + gain * last[j];
                const dsp::PairLanes written = x + gain * d;
                st.lineL[st.w] = written[0];
                st.lineR[st.w] = written[1];
                last[j] = y;
                x = y;
                advanceIndex (st.w, st.lengthL);
            }

            const dsp::PairLanes out = x * keep + in * direct;
            left[i] = out[0];
            right[i] = out[1];
        }

        for (size_t j = 0; j < count; ++j)
        {
            stages[j].lastL = last[j][0];
            stages[j].lastR = last[j][1];
        }
    }
}

void StereoUtilityMaxProcessor::timeDifference (float* right, int n, const BlockSettings& s) noexcept
{
    const int length = (int) itdLine.size();
    float* const line = itdLine.data();
    const float delay = s.geometry.timeDifferenceSamples;
    int w = itdWrite;

    for (int k = 0; k < n; ++k)
    {
        line[w] = right[k];

        const float position = wrapPosition ((float) w - delay, length);
        const int i = (int) position;
        const float f = position - (float) i;

        const int i0 = wrapIndex (i, length);   // a position a hair below the length rounds up to it
        const float xm = line[wrapIndex (i0 - 1, length)];
        const float x0 = line[i0];
        const float x1 = line[wrapIndex (i0 + 1, length)];
        const float x2 = line[wrapIndex (i0 + 2, length)];
        advanceIndex (w, length);

        // Third-order Lagrange through the four taps around the read position.
        right[k] = 0.5f * (f - 1.0f) * (f + 1.0f) * (f - 2.0f) * x0
                 - (f - 2.0f) * f * (f - 1.0f) * xm / 6.0f
                 - 0.5f * (f - 2.0f) * f * (f + 1.0f) * x1
                 + (f - 1.0f) * f * (f + 1.0f) * x2 / 6.0f;
    }

    itdWrite = w;
}

void StereoUtilityMaxProcessor::fineDelays (float* left, float* right, int n, const BlockSettings& s) noexcept
{
    // Channel by channel over the stretch, the index and the all-pass memory held locally.
    const int length = (int) fineDelayLine[0].size();
    const bool write[2] = { s.writeLeftDelay, s.writeRightDelay };
    const bool hear[2] = { s.hearLeftDelay, s.hearRightDelay };
    const float delay[2] = { s.geometry.leftFineDelay, s.geometry.rightFineDelay };
    const float eta[2] = { s.leftThiran, s.rightThiran };
    float* const channel[2] = { left, right };

    for (size_t c = 0; c < 2; ++c)
    {
        int w = fineDelayWrite[c];
        if (! write[c])
        {
            fineDelayWrite[c] = (w + n) % length;
            continue;
        }

        float* const line = fineDelayLine[c].data();
        float* const x = channel[c];
        auto state = thiran[c];

        for (int i = 0; i < n; ++i)
        {
            line[w] = x[i];
            const float position = wrapPosition ((float) w - delay[c], length);
            const float read = line[wrapIndex ((int) position, length)];

            // The read takes the whole samples; the first-order all-pass adds the fraction.
            const float y = eta[c] * (read - state.y1) + state.x1;
            state.x1 = read;
            state.y1 = y;

            if (hear[c])
                x[i] = y;

            advanceIndex (w, length);
        }

        thiran[c] = state;
        fineDelayWrite[c] = w;
    }
}

void StereoUtilityMaxProcessor::phaseRotation (float* left, float* right, int n, const BlockSettings& s) noexcept
{
    // Both channels in one register, the sections' memories held locally over the stretch.
    const float blend = s.phaseBlend;
    const dsp::PairLanes keep = dsp::pairSplat (1.0f - blend), mix = dsp::pairSplat (blend);
    dsp::PairLanes a[numPhaseSections], x1[numPhaseSections], y1[numPhaseSections];
    for (size_t k = 0; k < (size_t) numPhaseSections; ++k)
    {
        a[k] = dsp::pairSplat (s.allpass[k]);
        x1[k] = dsp::pairOf (phaseState[0][k].x1, phaseState[1][k].x1);
        y1[k] = dsp::pairOf (phaseState[0][k].y1, phaseState[1][k].y1);
    }

    for (int i = 0; i < n; ++i)
    {
        const dsp::PairLanes x = dsp::pairOf (left[i], right[i]);
        dsp::PairLanes v = x;
        for (size_t k = 0; k < (size_t) numPhaseSections; ++k)
        {
            const dsp::PairLanes y = (v - y1[k]) * a[k] + x1[k];
            x1[k] = v;
            y1[k] = y;
            v = y;
        }
        const dsp::PairLanes out = x * keep + v * mix;
        left[i] = out[0];
        right[i] = out[1];
    }

    for (size_t k = 0; k < (size_t) numPhaseSections; ++k)
        for (size_t c = 0; c < 2; ++c)
            phaseState[c][k] = { y1[k][c], x1[k][c] };
}

void StereoUtilityMaxProcessor::haasDelay (float* right, int n, const BlockSettings& s) noexcept
{
    const int length = (int) haasLine.size();
    float* const line = haasLine.data();
    const int delay = s.geometry.haasSamples;
    int w = haasWrite;

    for (int i = 0; i < n; ++i)
    {
        line[w] = right[i];
        right[i] = line[wrapIndex (w - delay, length)];
        advanceIndex (w, length);
    }

    haasWrite = w;
}

void StereoUtilityMaxProcessor::runPitchSweeps (Sweeps& sweeps, int n, const BlockSettings& s) noexcept
{
    const int length = (int) pitchLine[0].size();
    const int half = length / 2;

    for (int i = 0; i < n; ++i)
    {
        pitchRead[0] += s.pitchUp;
        pitchRead[1] += s.pitchDown;

        // The read heads jump by half a line where their window is zero, so the jump is not heard.
        for (size_t c = 0; c < 2; ++c)
        {
            float& r = pitchRead[c];
            while (r >= (float) length) r -= (float) half;
            while (r < 0.0f)            r += (float) half;
            sweeps.pitchRead[c][i] = r;
            sweeps.pitchCos[c][i] = remainder (r, (float) half) / (float) half * twoPi;
        }
    }

    dsp::cosEach (sweeps.pitchCos[0], sweeps.pitchCos[0], n);
    dsp::cosEach (sweeps.pitchCos[1], sweeps.pitchCos[1], n);
}

void StereoUtilityMaxProcessor::pitchSpread (float* left, float* right, int n, const BlockSettings& s,
                                             const Sweeps& sweeps) noexcept
{
    // Over the stretch with the write index held locally; the windows' gains do not depend on
    // the signal, so they are worked out first.
    const int length = (int) pitchLine[0].size();
    float* const line[2] = { pitchLine[0].data(), pitchLine[1].data() };
    float* const channel[2] = { left, right };
    const float dryGain = 1.0f - 0.5f * s.pitchAmount;
    float gain[2][stretch];
    for (size_t c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            gain[c][i] = 0.5f * (1.0f - sweeps.pitchCos[c][i]) * 0.5f * s.pitchAmount;

    int w = pitchWrite;
    for (int i = 0; i < n; ++i)
    {
        line[0][w] = left[i];
        line[1][w] = right[i];

        for (size_t c = 0; c < 2; ++c)
        {
            const float r = sweeps.pitchRead[c][i];
            const int whole = (int) r;
            const float f = r - (float) whole;
            const float read = dsp::lerpRing (line[c], wrapIndex (whole, length), f, length);
            channel[c][i] = gain[c][i] * read + channel[c][i] * dryGain;
        }

        advanceIndex (w, length);
    }
    pitchWrite = w;
}

void StereoUtilityMaxProcessor::runChorusSweeps (Sweeps& sweeps, int n, const BlockSettings& s) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        sweeps.chorus[0][i] = twoPi * chorusPhase;
        sweeps.chorus[1][i] = (chorusPhase + 0.25f) * twoPi;
        chorusPhase += s.chorusStep;
        if (chorusPhase >= 1.0f)
            chorusPhase -= 1.0f;
    }

    dsp::sinEach (sweeps.chorus[0], sweeps.chorus[0], n);
    dsp::sinEach (sweeps.chorus[1], sweeps.chorus[1], n);
}

void StereoUtilityMaxProcessor::chorus (float* left, float* right, int n, const BlockSettings& s,
                                        const Sweeps& sweeps) noexcept
{
    // Over the stretch with the write index held locally; the delays follow the sweeps alone,
    // so they are worked out first.
    const int length = (int) chorusLine[0].size();
    const float sr = s.sampleRate, d = s.chorusDepth;
    float* const line[2] = { chorusLine[0].data(), chorusLine[1].data() };
    float* const channel[2] = { left, right };

    const float longest = (float) (length - 2);
    const auto limit = [longest] (float delay) { return delay < 1.0f ? 1.0f : std::min (delay, longest); };
    float delay[2][stretch];
    for (int i = 0; i < n; ++i)
    {
        delay[0][i] = limit (sr * (d * sweeps.chorus[0][i] * 10.0f + 5.0f) / 1000.0f);
        delay[1][i] = limit (sr * (5.0f + 10.0f * d * sweeps.chorus[1][i]) / 1000.0f);
    }

    int w = chorusWrite;
    for (int i = 0; i < n; ++i)
    {
        line[0][w] = left[i];
        line[1][w] = right[i];

        for (size_t c = 0; c < 2; ++c)
        {
            const float position = wrapPosition ((float) w - delay[c][i], length);
            const int whole = (int) position;
            const float wet = dsp::lerpRing (line[c], wrapIndex (whole, length), position - (float) whole, length);
            channel[c][i] = d * (wet * 0.3f) + channel[c][i] * 0.7f;
        }

        advanceIndex (w, length);
    }
    chorusWrite = w;
}

//==============================================================================
void StereoUtilityMaxProcessor::decorrelate (float* left, float* right, int n, const BlockSettings& s) noexcept
{
    // The four stages a sample at a time, their indices and memories held locally over the
    // stretch: each stage waits on its own previous output, and the other stages fill that wait.
    // A stage whose offset folded to zero is left out and its index stays where it is.
    using Stage = DecorrelationStage;
    const float g = s.geometry.decorrelationGain;
    const float a = s.directWeight;
    Stage stages[numDecorrelationStages];

    for (size_t j = 0; j < (size_t) numDecorrelationStages; ++j)
    {
        auto& st = stages[j];
        st = { decorLine[0][j].data(), decorLine[1][j].data(), (int) decorLine[0][j].size(), (int) decorLine[1][j].size(),
               s.geometry.decorrelationLeft[j], s.geometry.decorrelationRight[j], decorWrite[j],
               decorLast[0][j], decorLast[1][j], false };
        st.on = st.offsetL >= 1 && st.offsetR >= 1 && st.lengthL > 0 && st.lengthR > 0;
    }

    // Every stage on with its two lines alike, as prepare makes them: the pair form takes it all.
    bool alike = true;
    for (const auto& st : stages)
        alike = alike && st.on && st.lengthL == st.lengthR;

    if (alike)
    {
        decorrelatePairs (stages, left, right, n, g, a);
        n = 0;   // the loop below has nothing left
    }

    for (int i = 0; i < n; ++i)
    {
        const float directL = left[i], directR = right[i];
        float xl = directL, xr = directR;

        for (auto& st : stages)
        {
            if (! st.on)
                continue;

            const float dl = st.lineL[wrapIndex (st.w - st.offsetL, st.lengthL)];
            const float dr = st.lineR[wrapIndex (st.w - st.offsetR, st.lengthR)];
            const float yl = dl - g * xl + g * st.lastL;
            const float yr = dr - g * xr + g * st.lastR;
            st.lineL[st.w] = xl + g * dl;
            st.lineR[wrapIndex (st.w, st.lengthR)] = xr + g * dr;
            st.lastL = yl;
            st.lastR = yr;
            xl = yl;
            xr = yr;
            advanceIndex (st.w, st.lengthL);
        }

        left[i] = xl * (1.0f - a) + directL * a;
        right[i] = xr * (1.0f - a) + directR * a;
    }

    for (size_t j = 0; j < (size_t) numDecorrelationStages; ++j)
    {
        decorWrite[j] = stages[j].w;
        decorLast[0][j] = stages[j].lastL;
        decorLast[1][j] = stages[j].lastR;
    }
}

void StereoUtilityMaxProcessor::earlyReflections (float* left, float* right, int n, const BlockSettings& s) noexcept
{
    const int length = (int) earlyLine[0].size();
    float* const lineL = earlyLine[0].data();
    float* const lineR = earlyLine[1].data();
    const int w0 = earlyWrite;
    const auto& delays = s.geometry.reflectionTaps;

    // The stretch goes into the lines first and each tap then runs over the whole stretch: a
    // sample's sums take the taps in the same order, so the same bits. Writing ahead is safe
    // while no tap reaches back past what the stretch overwrites.
    const int longest = *std::max_element (delays.begin(), delays.end());
    if (n > stretch || longest + n > length)
    {
        earlyReflectionsBySample (left, right, n, s);
        return;
    }

    for (int i = 0, w = w0; i < n; ++i)
    {
        lineL[w] = left[i];
        lineR[w] = right[i];
        advanceIndex (w, length);
    }

    float accL[stretch] = {}, accR[stretch] = {};
    for (size_t k = 0; k < taps.size(); ++k)
    {
        const Tap t = taps[k];
        int from = wrapIndex (w0 - delays[k], length);
        for (int i = 0; i < n;)
        {
            // The run up to the end of the line, then on from its start.
            const int run = std::min (n - i, length - from);
            const float* const tapL = lineL + from;
            const float* const tapR = lineR + from;
            for (int j = 0; j < run; ++j)
            {
                const float l = t.gain * tapL[j];
                const float r = t.gain * tapR[j];
                accL[i + j] += t.left * l + 0.5f * t.right * r;
                accR[i + j] += 0.5f * t.left * l + t.right * r;
            }
            i += run;
            from = 0;
        }
    }

    earlyWrite = w0 + n >= length ? w0 + n - length : w0 + n;
    finishReflections (left, right, accL, accR, n, s);
}

void StereoUtilityMaxProcessor::earlyReflectionsBySample (float* left, float* right, int n, const BlockSettings& s) noexcept
{
    const int length = (int) earlyLine[0].size();
    float* const lineL = earlyLine[0].data();
    float* const lineR = earlyLine[1].data();
    int w = earlyWrite;
    const auto& delays = s.geometry.reflectionTaps;

    for (int from = 0; from < n; from += stretch)
    {
        const int m = std::min (stretch, n - from);
        float accL[stretch] = {}, accR[stretch] = {};
        for (int i = 0; i < m; ++i)
        {
            lineL[w] = left[from + i];
            lineR[w] = right[from + i];

            for (size_t k = 0; k < taps.size(); ++k)
            {
                const auto index = (size_t) wrapIndex (w - delays[k], length);
                const float l = taps[k].gain * lineL[index];
                const float r = taps[k].gain * lineR[index];
                accL[i] += taps[k].left * l + 0.5f * taps[k].right * r;
                accR[i] += 0.5f * taps[k].left * l + taps[k].right * r;
            }

            advanceIndex (w, length);
        }

        finishReflections (left + from, right + from, accL, accR, m, s);
    }

    earlyWrite = w;
}

void StereoUtilityMaxProcessor::finishReflections (float* left, float* right, float* accL, float* accR, int n,
                                                   const BlockSettings& s) noexcept
{
    auto p = fdnNodes;
    auto damp = fdnDamp;
    const float q = s.diffusion;

    for (int i = 0; i < n; ++i)
    {
        const float inL = left[i], inR = right[i];

        if (s.network)
        {
            // Four nodes mixed by a Hadamard matrix scaled by 1/2 (energy-preserving) and fed
            // back one sample later through a one-pole damping each, below unity gain.
            const float h[4] = { 0.5f * (p[0] + p[1] + p[2] + p[3]), 0.5f * (p[0] - p[1] + p[2] - p[3]),
                                 0.5f * (p[0] + p[1] - p[2] - p[3]), 0.5f * (p[0] - p[1] - p[2] + p[3]) };
            for (size_t k = 0; k < 4; ++k)
                damp[k] = s.damping * damp[k] + (1.0f - s.damping) * h[k];

            p = { 0.25f * inL + 0.6f * q * damp[0], 0.25f * inL + 0.6f * q * damp[1],
                  0.25f * inR + 0.6f * q * damp[2], 0.25f * inR + 0.6f * q * damp[3] };
            accL[i] += q * 0.5f * (h[0] + h[2]);
            accR[i] += q * 0.5f * (h[1] + h[3]);
        }

        left[i] = inL + accL[i] * s.reflectionGain * s.room;
        right[i] = inR + accR[i] * s.reflectionGain * s.room;
    }

    fdnNodes = p;
    fdnDamp = damp;
}

void StereoUtilityMaxProcessor::runLineStages (float* left, float* right, int n, const BlockSettings& s,
                                               const Sweeps& sweeps) noexcept
{
    // Stage by stage over the stretch: every stage keeps its own lines and memories, so the
    // order of work does not change a value.
    if (s.timeDifference)
        timeDifference (right, n, s);

    if (s.fineDelays)
        fineDelays (left, right, n, s);

    if (s.phase)
        phaseRotation (left, right, n, s);

    if (s.haas)
        haasDelay (right, n, s);

    if (s.pitch)
        pitchSpread (left, right, n, s, sweeps);

    if (s.chorus)
        chorus (left, right, n, s, sweeps);

    if (s.decorrelate)
        decorrelate (left, right, n, s);

    if (s.reflections)
        earlyReflections (left, right, n, s);
}
