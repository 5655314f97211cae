#include "main/SpectralProcessor.h"

#include "dsp/ApproxLanes.h"
#include "dsp/ApproxMath.h"
#include "dsp/ExactFloor.h"
#include "dsp/VectorAtan2.h"
#include "dsp/CommonMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined (__SSE__)
 #include <immintrin.h>
#endif

// The phase arithmetic keeps every phase within [-pi, pi): the per-bin advance of a hop,
// 2 pi k hop / 2048, is reduced to its integer remainder before it meets the measured phase,
// and the accumulated synthesis phase is wrapped after every frame. Unwrapped, both grow to
// thousands of radians, where a float keeps only a few decimals of the angle.

namespace
{
    using dsp::pi;
    using dsp::twoPi;
    constexpr int ringMask = SpectralProcessor::ringSize - 1;
    constexpr int overlapMask = SpectralProcessor::overlapSize - 1;

    static_assert ((SpectralProcessor::ringSize & ringMask) == 0 && (SpectralProcessor::overlapSize & overlapMask) == 0);

    /** 2 pi ((k x hop) mod N) / N: the phase a bin turns over a hop, reduced exactly. */
    inline float binAdvance (int k, int hop) noexcept
    {
        constexpr int mask = SpectralProcessor::frameSize - 1;
        return (float) ((k * hop) & mask) * (twoPi / (float) SpectralProcessor::frameSize);
    }

    inline float wrapPhase (float x) noexcept
    {
        return x - twoPi * dsp::floorExact ((x + pi) / twoPi);
    }

    /** A measured deviation brought into [-pi, pi): both phases lie within [-pi, pi] and the
        advance within [0, 2 pi), so d needs at most one turn down or two up; the loops are for
        anything else (a NaN leaves both alone). */
    inline float wrapDeviation (float d) noexcept
    {
        d = d >= pi ? d - twoPi : d;
        d = d < -pi ? d + twoPi : d;
        d = d < -pi ? d + twoPi : d;

        while (d >= pi)
            d -= twoPi;
        while (d < -pi)
            d += twoPi;

        return d;
    }

    // Four bins at a time in the baseline's lanes: the same float operations per bin as the
    // scalar forms above, in the same order, so the same bits.
    using Lane4 = dsp::approx::approxlanes::V<4>::F;
    using Mask4 = dsp::approx::approxlanes::V<4>::I;
    using dsp::approx::approxlanes::pick;

    inline Lane4 load4 (const float* p) noexcept { Lane4 v; std::memcpy (&v, p, sizeof v); return v; }
    inline void store4 (float* p, Lane4 v) noexcept { std::memcpy (p, &v, sizeof v); }

    inline Lane4 binAdvance4 (int k, int hop) noexcept
    {
        constexpr int mask = SpectralProcessor::frameSize - 1;
        const Mask4 bins = Mask4 { k, k + 1, k + 2, k + 3 };
        return __builtin_convertvector ((bins * hop) & mask, Lane4) * (twoPi / (float) SpectralProcessor::frameSize);
    }

    /** out[k] = std::sqrt (re[k]^2 + im[k]^2), four at a time where the instruction set has the
        correctly rounded square root in lanes (the compiler keeps the scalar call for errno). */
    inline void magnitudesOf (const float* re, const float* im, float* out, int n) noexcept
    {
        int k = 0;
       #if defined (__SSE__)
        for (; k + 4 <= n; k += 4)
        {
            const __m128 r = _mm_loadu_ps (re + k), i = _mm_loadu_ps (im + k);
            _mm_storeu_ps (out + k, _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (r, r), _mm_mul_ps (i, i))));
        }
       #endif
        for (; k < n; ++k)
            out[k] = std::sqrt (re[k] * re[k] + im[k] * im[k]);
    }

    /** dest[i] = window[i] x ring[(start + i) & ringMask] for i < frameSize, in the at most two
        straight runs the ring holds them in. */
    inline void windowFromRing (float* dest, const float* window, const float* ring, int start) noexcept
    {
        const int first = juce::jmin (SpectralProcessor::frameSize, SpectralProcessor::ringSize - start);

        for (int i = 0; i < first; ++i)
            dest[i] = window[i] * ring[start + i];

        for (int i = first; i < SpectralProcessor::frameSize; ++i)
            dest[i] = window[i] * ring[i - first];
    }
}

SpectralProcessor::SpectralProcessor()
{
    for (int i = 0; i < frameSize; ++i)
        window[(size_t) i] = (float) (0.5 * (1.0 - std::cos (2.0 * juce::MathConstants<double>::pi * i / frameSize)));
}

SpectralProcessor::~SpectralProcessor() = default;

void SpectralProcessor::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    chunkSize = juce::jlimit (1, maxChunk, newBlockSize);

    for (auto& ch : channels)
    {
        // Resizing keeps what the arrays held: a restarted device continues the old sound.
        ch.inputRing.resize ((size_t) ringSize);
        ch.outputRing.resize ((size_t) ringSize);
        ch.overlapRing.resize ((size_t) overlapSize);
        ch.lastPhase.resize ((size_t) numBins);
        ch.phaseSum.resize ((size_t) numBins);
        ch.inputWritePos = ch.inputReadPos = ch.inputAvailable = 0;
        ch.outputWritePos = ch.outputReadPos = ch.outputAvailable = 0;
        ch.overlapPos = 0;
        ch.readFraction = 0.0;
        ch.holdOff = 0;
    }

    fftBuffer.resize ((size_t) (2 * frameSize));
    synthesisBuffer.resize ((size_t) (2 * frameSize));
    magnitude.resize ((size_t) numBins);
    synthesisPhase.resize ((size_t) numBins);
    cosines.resize ((size_t) numBins);
    sines.resize ((size_t) numBins);
    dryBuffer.resize ((size_t) (2 * maxChunk));

    prepared = true;
}

void SpectralProcessor::reset()
{
    for (auto& ch : channels)
    {
        for (auto* v : { &ch.inputRing, &ch.outputRing, &ch.overlapRing, &ch.lastPhase, &ch.phaseSum })
            std::fill (v->begin(), v->end(), 0.0f);

        ch.inputWritePos = ch.inputReadPos = ch.inputAvailable = 0;
        ch.outputWritePos = ch.outputReadPos = ch.outputAvailable = 0;
        ch.overlapPos = 0;
        ch.readFraction = 0.0;
        ch.holdOff = 0;
        ch.started = false;
    }
}

bool SpectralProcessor::isActive() const noexcept
{
    return prepared && enabled.load (std::memory_order_relaxed) && mix.load (std::memory_order_relaxed) >= 0.001f;
}

void SpectralProcessor::setTimeStretch (float factor)
{
    if (std::isfinite (factor))
        timeStretch.store (juce::jlimit (0.25f, 4.0f, factor), std::memory_order_relaxed);
}

void SpectralProcessor::setPitchShift (float semitones)
{
    if (std::isfinite (semitones))
        pitchShift.store (juce::jlimit (-24.0f, 24.0f, semitones), std::memory_order_relaxed);
}

void SpectralProcessor::setMix (float percent)
{
    if (std::isfinite (percent))
        mix.store (juce::jlimit (0.0f, 100.0f, percent) / 100.0f, std::memory_order_relaxed);
}

int SpectralProcessor::synthesisHopFor (float stretch, float semitones) noexcept
{
    if (! std::isfinite (stretch) || ! std::isfinite (semitones))
        return analysisHop;

    const double hop = (double) analysisHop * (double) stretch * std::exp2 ((double) semitones / 12.0);
    return (int) juce::jlimit ((double) minSynthesisHop, (double) maxSynthesisHop, std::round (hop));
}

//==============================================================================
void SpectralProcessor::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    if (! prepared || ! enabled.load (std::memory_order_relaxed))
        return;

    const float wet = mix.load (std::memory_order_relaxed);
    const int numChannels = juce::jmin (2, buffer.getNumChannels());

    if (wet < 0.001f || numChannels <= 0 || numSamples <= 0)
        return;

    const int hop = getSynthesisHop();

    for (int done = 0; done < numSamples; done += chunkSize)
    {
        const int count = juce::jmin (chunkSize, numSamples - done);
        float* samples[2] = { buffer.getWritePointer (0, startSample + done),
                              numChannels > 1 ? buffer.getWritePointer (1, startSample + done) : nullptr };
        processChunk (samples, numChannels, count, hop, wet);
    }
}

void SpectralProcessor::processChunk (float* const* samples, int numChannels, int n, int hop, float wet) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto* x = samples[c];

        for (int i = 0; i < n; ++i)
            if (! std::isfinite (x[i]))
                x[i] = 0.0f;

        if (wet < 1.0f)
            std::copy (x, x + n, dryBuffer.data() + (size_t) (c * n));
    }

    for (int c = 0; c < numChannels; ++c)
        analyseChannel (channels[(size_t) c], samples[c], n, hop);

    // The interpolator's read position is a chain of additions; with two channels both chains
    // run in one loop, side by side.
    if (hop != analysisHop && numChannels == 2)
    {
        readResampledPair (channels[0], samples[0], channels[1], samples[1], n, (double) hop / (double) analysisHop);
    }
    else
    {
        for (int c = 0; c < numChannels; ++c)
            readChannel (channels[(size_t) c], samples[c], n, hop);
    }

    for (int c = 0; c < numChannels; ++c)
    {
        auto* x = samples[c];
        const float* dry = dryBuffer.data() + (size_t) (c * n);

        for (int i = 0; i < n; ++i)
        {
            float y = outputGain * x[i];

            if (wet < 1.0f)
                y = (1.0f - wet) * dry[i] + wet * y;

            x[i] = y;
        }

        dsp::approx::tanhEach (x, x, n);
    }
}

void SpectralProcessor::analyseChannel (Channel& ch, const float* x, int n, int hop) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        ch.inputRing[(size_t) ch.inputWritePos] = x[i];
        ch.inputWritePos = (ch.inputWritePos + 1) & ringMask;
    }

    ch.inputAvailable += n;

    // The interpolator reads a little ahead; after the ring ran dry it waits a few samples so
    // that frames arriving one hop at a time keep ahead of it.
    const double step = (double) hop / (double) analysisHop;

    if (hop != analysisHop && ch.outputAvailable == 0)
        ch.holdOff = (int) std::ceil ((3.0 + std::ceil (step)) / step) + 1;

    while (ch.inputAvailable >= frameSize)
        runFrame (ch, hop);
}

void SpectralProcessor::readChannel (Channel& ch, float* x, int n, int hop) noexcept
{
    if (hop == analysisHop)
    {
        ch.readFraction = 0.0;
        readOutput (ch, x, n);
    }
    else
    {
        readResampled (ch, x, n, (double) hop / (double) analysisHop);
    }
}

void SpectralProcessor::runFrame (Channel& ch, int hop) noexcept
{
    analyseFrame (ch);
    synthesiseFrame (ch, hop);

    // The hop's finished samples move from the overlap ring to the output ring in straight runs
    // (each ring wraps at most once within a hop).
    for (int done = 0; done < hop;)
    {
        const int run = juce::jmin (hop - done, overlapSize - ch.overlapPos, ringSize - ch.outputWritePos);
        float* held = ch.overlapRing.data() + ch.overlapPos;
        std::memcpy (ch.outputRing.data() + ch.outputWritePos, held, sizeof (float) * (size_t) run);
        std::fill (held, held + run, 0.0f);
        ch.overlapPos = (ch.overlapPos + run) & overlapMask;
        ch.outputWritePos = (ch.outputWritePos + run) & ringMask;
        done += run;
    }

    ch.outputAvailable += hop;

    // A reader that stopped reading must not be lapped: the oldest samples go.
    constexpr int maxHeld = ringSize - frameSize;

    if (ch.outputAvailable > maxHeld)
    {
        const int drop = ch.outputAvailable - maxHeld;
        ch.outputReadPos = (ch.outputReadPos + drop) & ringMask;
        ch.outputAvailable = maxHeld;
    }

    ch.inputReadPos = (ch.inputReadPos + analysisHop) & ringMask;
    ch.inputAvailable -= analysisHop;
}

void SpectralProcessor::analyseFrame (Channel& ch) noexcept
{
    float* data = fftBuffer.data();

    windowFromRing (data, window.data(), ch.inputRing.data(), ch.inputReadPos);
    fft.performRealOnlyForwardTransform (data, true);

    // The bins apart into real and imaginary rows, so the magnitudes and the phases run over
    // straight arrays; the synthesis rows (cosines, sines, its transform buffer) are free until
    // this frame's synthesis fills them.
    float* re = cosines.data();
    float* im = sines.data();
    float* phases = synthesisBuffer.data();

    for (int k = 0; k < numBins; ++k)
    {
        re[k] = data[2 * k];
        im[k] = data[2 * k + 1];
    }

    magnitudesOf (re, im, magnitude.data(), numBins);

    dsp::atan2Each (im, re, phases, numBins);

    float* last = ch.lastPhase.data();
    float* deviation = synthesisPhase.data();
    int k = 0;

    // Selects in lanes, not loops whose exits the predictor cannot guess; a lane the selects
    // leave out of range takes the loops.
    for (; k + 4 <= numBins; k += 4)
    {
        const Lane4 phase = load4 (phases + k);
        Lane4 d = phase - load4 (last + k) - binAdvance4 (k, analysisHop);
        d = pick (d >= pi, d - twoPi, d);
        d = pick (d < -pi, d + twoPi, d);
        d = pick (d < -pi, d + twoPi, d);
        store4 (last + k, phase);
        store4 (deviation + k, d);

        const Mask4 outside = (d >= pi) | (d < -pi);
        if ((outside[0] | outside[1] | outside[2] | outside[3]) != 0)
            for (int j = k; j < k + 4; ++j)
                deviation[j] = wrapDeviation (deviation[j]);
    }

    for (; k < numBins; ++k)
    {
        const float phase = phases[k];
        deviation[k] = wrapDeviation (phase - last[k] - binAdvance (k, analysisHop));
        last[k] = phase;
    }
}

void SpectralProcessor::synthesiseFrame (Channel& ch, int hop) noexcept
{
    // (d / Ha + omega) x Hs: the measured deviation scaled to the synthesis hop, plus the
    // bin's own turn over that hop.
    const float ratio = (float) hop / (float) analysisHop;

    // The first frame starts each bin at its measured phase, as equal hops would: scaling a
    // phase measured from zero would leave the bins of one partial out of step with each other
    // for as long as the partial lasts, and their overlap would cancel part of it.
    if (! ch.started)
    {
        ch.started = true;

        for (int k = 0; k < numBins; ++k)
        {
            synthesisPhase[(size_t) k] = ch.lastPhase[(size_t) k];
            ch.phaseSum[(size_t) k] = ch.lastPhase[(size_t) k];
        }
    }
    else
    {
        advanceSynthesisPhases (ch, ratio, hop);
    }

    synthesiseCurrentFrame (ch, hop);
}

void SpectralProcessor::advanceSynthesisPhases (Channel& ch, float ratio, int hop) noexcept
{
    float* phase = synthesisPhase.data();
    float* sum = ch.phaseSum.data();
    int k = 0;

    for (; k + 4 <= numBins; k += 4)
    {
        const Lane4 x = load4 (phase + k) * ratio + binAdvance4 (k, hop) + load4 (sum + k);
        const Lane4 next = x - twoPi * dsp::floorExactVector<Lane4, Mask4> ((x + pi) / twoPi);
        store4 (phase + k, next);
        store4 (sum + k, next);
    }

    for (; k < numBins; ++k)
    {
        const float next = wrapPhase (phase[k] * ratio + binAdvance (k, hop) + sum[k]);
        phase[k] = next;
        sum[k] = next;
    }
}

void SpectralProcessor::synthesiseCurrentFrame (Channel& ch, int hop) noexcept
{
    // The close forms: a sine or cosine here only scales one bin of this frame's output, and no
    // later frame reads it back.
    dsp::approx::sinCosEach (synthesisPhase.data(), sines.data(), cosines.data(), numBins);

    float* data = synthesisBuffer.data();

    for (int k = 0; k < numBins; ++k)
    {
        data[2 * k] = magnitude[(size_t) k] * cosines[(size_t) k];
        data[2 * k + 1] = magnitude[(size_t) k] * sines[(size_t) k];
    }

    fft.performRealOnlyInverseTransform (data);

    // The squared Hann window overlapped at hop H sums to 768 / H; this brings it to 1.
    const float scale = (float) hop / 768.0f;

    float* overlap = ch.overlapRing.data();
    const int first = juce::jmin (frameSize, overlapSize - ch.overlapPos);

    for (int i = 0; i < first; ++i)
        overlap[ch.overlapPos + i] += window[(size_t) i] * data[i] * scale;

    for (int i = first; i < frameSize; ++i)
        overlap[i - first] += window[(size_t) i] * data[i] * scale;
}

void SpectralProcessor::readOutput (Channel& ch, float* x, int n) noexcept
{
    const int ready = juce::jmin (ch.outputAvailable, n);

    for (int j = 0; j < ready; ++j)
    {
        x[j] = ch.outputRing[(size_t) ch.outputReadPos];
        ch.outputReadPos = (ch.outputReadPos + 1) & ringMask;
    }

    ch.outputAvailable -= ready;
    std::fill (x + ready, x + n, 0.0f);
}

namespace
{
    /** One output sample of the interpolator: a four-point cubic (Catmull-Rom) between the read
        position and the next sample, then the position moved on by `step`. */
    template <typename Channel>
    inline float resampledSample (Channel& ch, const float* ring, int needed, double step) noexcept
    {
        if (ch.outputAvailable < needed)
            return 0.0f;

        if (ch.holdOff > 0)
        {
            --ch.holdOff;
            return 0.0f;
        }

        const int p = ch.outputReadPos;
        const float y0 = ring[(p - 1) & ringMask], y1 = ring[p], y2 = ring[(p + 1) & ringMask],
                    y3 = ring[(p + 2) & ringMask];
        const float t = (float) ch.readFraction;
        const float c1 = 0.5f * (y2 - y0);
        const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
        const float c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);

        ch.readFraction += step;
        const int advance = (int) ch.readFraction;
        ch.readFraction -= advance;
        ch.outputReadPos = (p + advance) & ringMask;
        ch.outputAvailable -= advance;

        return ((c3 * t + c2) * t + c1) * t + y1;
    }
}

void SpectralProcessor::readResampled (Channel& ch, float* x, int n, double step) noexcept
{
    const int needed = 3 + (int) std::ceil (step);
    const float* ring = ch.outputRing.data();

    for (int j = 0; j < n; ++j)
        x[j] = resampledSample (ch, ring, needed, step);
}

void SpectralProcessor::readResampledPair (Channel& first, float* x, Channel& second, float* y, int n, double step) noexcept
{
    const int needed = 3 + (int) std::ceil (step);
    const float* firstRing = first.outputRing.data();
    const float* secondRing = second.outputRing.data();

    for (int j = 0; j < n; ++j)
    {
        x[j] = resampledSample (first, firstRing, needed, step);
        y[j] = resampledSample (second, secondRing, needed, step);
    }
}
