/*
 * Detects transients in stereo audio. Each block is mixed to mono and fed to MelSpectrogram, and
 * when a new frame completes with the 16-frame history full, that history goes through
 * OnsetNetwork. OnsetNetwork applies a 3 x 3 convolution with rectified mean pooling, two
 * rectified dense layers and a logistic output, using weights its constructor draws from a seed.
 * decide turns the resulting probability into a trigger through a CUSUM of its logit, a hysteresis
 * gate and a refractory time counted in samples. A trigger starts EnvelopeFollower's attack, hold
 * and release, and the envelope value after the block is what process returns.
 */
#include "engines/TransientDetector.h"

#include <algorithm>
#include <cmath>

#if defined (__SSE2__)
 #include <immintrin.h>
#endif

//==============================================================================
void EnvelopeFollower::setAttackMs (float ms) noexcept  { attackMs = std::clamp (ms, 0.1f, 50.0f); updateCoefficients(); }
// Each setter clamps its value and refreshes every count and coefficient from the current
// sampleRate.
void EnvelopeFollower::setHoldMs (float ms) noexcept    { holdMs = std::clamp (ms, 0.0f, 100.0f); updateCoefficients(); }
void EnvelopeFollower::setReleaseMs (float ms) noexcept { releaseMs = std::clamp (ms, 10.0f, 500.0f); updateCoefficients(); }

void EnvelopeFollower::updateCoefficients() noexcept
{
    // At 48 kHz, a 0.5 ms attack lasts at most 24 samples with attackCoef 1 - exp (-1 / 24), about
    // 0.041, and a 30 ms release gives exp (-1 / 1440), about 0.99931. The max keeps each time
    // constant at one sample or more.
    attackSamples = (int) (attackMs * sampleRate / 1000.0);
    holdSamples = (int) (holdMs * sampleRate / 1000.0);
    attackCoef = (float) (1.0 - std::exp (-1.0 / std::max (sampleRate * attackMs / 1000.0, 1.0)));
    releaseCoef = (float) std::exp (-1.0 / std::max (sampleRate * releaseMs / 1000.0, 1.0));
}

void EnvelopeFollower::trigger (float newPeak) noexcept
{
    // value is left as it is, so a retrigger rises from wherever the envelope stands.
    peak = newPeak;
    stage = 1;
    counter = 0;
}

void EnvelopeFollower::step() noexcept
{
    switch (stage)
    {
        // Attack ends after attackSamples steps or within 1 % of the peak and snaps to the peak. A
        // value already at 0.99 of a smaller new peak or above snaps down on the first step.
        case 1:
            value += (peak - value) * attackCoef;
            if (++counter >= attackSamples || value >= 0.99f * peak)
            {
                value = peak;
                stage = 2;
                counter = 0;
            }
            break;
        case 2:
            // A hold of 0 still takes one step, because counter reaches 1 before the test.
            if (++counter >= holdSamples)
            {
                stage = 3;
                counter = 0;
            }
            break;
        case 3:
            // Release is geometric until the value falls below 0.001, then it is cut to 0 and the
            // stage returns to idle.
            value *= releaseCoef;
            if (value < 0.001f)
            {
                value = 0.0f;
                stage = 0;
            }
            break;
        default:
            value *= 0.9999f;
            break;
    }
}

void EnvelopeFollower::stepMany (int n) noexcept
{
    // Within a stage every sample does the same, so each stage is a tight loop with the value
    // in a register; the hold only counts, so it jumps. A value of 0 stays 0 while idle.
    float v = value;
    // Works on local copies and writes them back at the end, leaving value, stage and counter as n
    // calls of step would.
    int s = stage, count = counter;

    while (n > 0)
    {
        if (s == 1)
        {
            while (n > 0)
            {
                --n;
                v += (peak - v) * attackCoef;
                // The same end test as step. The stage can change mid-block, and the outer loop
                // then spends the remaining samples in the next stage.
                if (++count >= attackSamples || v >= 0.99f * peak)
                {
                    v = peak;
                    s = 2;
                    count = 0;
                    break;
                }
            }
        }
        else if (s == 2)
        {
            // The step that brings the count to holdSamples (or past it) ends the hold.
            const int steps = std::min (std::max (holdSamples - count, 1), n);
            // With holdSamples 240 and count 0, a 100-sample call stays in hold at count 100; the
            // next 512-sample call spends 140 samples finishing the hold and 372 in release.
            n -= steps;
            count += steps;
            if (count >= holdSamples)
            {
                s = 3;
                count = 0;
            }
        }
        else if (s == 3)
        {
            while (n > 0)
            {
                --n;
                v *= releaseCoef;
                if (v < 0.001f)
                {
                    v = 0.0f;
                    s = 0;
                    break;
                }
            }
        }
        else
        {
            // An idle value of 0 stays 0, so the remaining samples are skipped; a nonzero idle
            // value decays through all of them.
            if (v == 0.0f)
                break;
            for (; n > 0; --n)
                v *= 0.9999f;
        }
    }

    value = v;
    stage = s;
    counter = count;
}

//==============================================================================
OnsetNetwork::OnsetNetwork()
{
    // A linear congruential generator fills the weight arrays in turn, so one seed always yields
    // one network. Each draw takes bits 16 and up modulo 10000 and maps them to [-scale, scale).
    std::uint32_t state = seed;
    const auto draw = [&state] (float scale)
    {
        state = state * 1103515245u + 12345u;
        const float value = (float) ((state >> 16) % 10000u);
        return (2.0f * (value / 10000.0f - 0.5f)) * scale;
    };

    for (auto& w : convWeights)   w = draw (0.3f);
    convBias.fill (0.01f);
    for (auto& w : dense1Weights) w = draw (0.2f);
    dense1Bias.fill (0.01f);
    for (auto& w : dense2Weights) w = draw (0.2f);
    dense2Bias.fill (0.01f);
    for (auto& w : outWeights)    w = draw (0.3f);
    outBias = 0.0f;

    // Kernels 0-7 are fixed horizontal edge detectors (the middle column keeps its draw),
    // kernels 8-15 plain averages.
    for (int k = 0; k < 8; ++k)
        for (int r = 0; r < 3; ++r)
        {
            // Kernel k's weight at row r and column c sits at k * 9 + r * 3 + c; every row gets
            // -0.3 on the left and +0.3 on the right.
            convWeights[(size_t) (k * 9 + r * 3)] = -0.3f;
            convWeights[(size_t) (k * 9 + r * 3 + 2)] = 0.3f;
        }
    for (int k = 8; k < kernels; ++k)
        for (int i = 0; i < 9; ++i)
            convWeights[(size_t) (k * 9 + i)] = 0.15f;
    // Only the first 32 output weights are scaled. The bias of -1.5 makes an all-zero hidden layer
    // give a probability of about 0.18.
    for (int i = 0; i < 32; ++i)
        outWeights[(size_t) i] *= 1.5f;
    outBias = -1.5f;
}

namespace
{
   #if defined (__SSE2__)
    /** Four kernels side by side, one per lane. Each lane does what the one-kernel loop below
        does, in its order (the baseline instruction set has no fused steps), so each pool is
        the same float. */
    void poolOfFourKernels (const float* input, const float* weights, const float* biases, float* pool) noexcept
    {
        // A valid convolution: a row-major input of rows x columns gives rows - 2 by columns - 2
        // outputs, and the pool is their mean.
        constexpr int columns = OnsetNetwork::columns, outRows = OnsetNetwork::rows - 2, outColumns = columns - 2;
        __m128 w[9];
        // w[i] holds weight i of four consecutive kernels, one per lane, so one broadcast input
        // value multiplies all four.
        for (int i = 0; i < 9; ++i)
            w[i] = _mm_setr_ps (weights[i], weights[9 + i], weights[18 + i], weights[27 + i]);
        const __m128 bias = _mm_loadu_ps (biases), zero = _mm_setzero_ps();

        __m128 sum = zero;
        for (int r = 0; r < outRows; ++r)
            for (int c = 0; c < outColumns; ++c)
            {
                __m128 s = bias;
                for (int dr = 0; dr < 3; ++dr)
                {
                    const float* in = input + (r + dr) * columns + c;
                    const __m128 t = _mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (in[0]), w[3 * dr]),
                                                             _mm_mul_ps (_mm_set1_ps (in[1]), w[3 * dr + 1])),
                                                 _mm_mul_ps (_mm_set1_ps (in[2]), w[3 * dr + 2]));
                    s = _mm_add_ps (s, t);
                }
                // max (0, s) keeps s where it is not below 0, NaN and -0 included: std::max (s, 0).
                sum = _mm_add_ps (sum, _mm_max_ps (zero, s));
            }
        // A true division, as in the scalar form; multiplying by a reciprocal would round
        // differently.
        _mm_storeu_ps (pool, _mm_div_ps (sum, _mm_set1_ps ((float) (outRows * outColumns))));
    }

   #if defined (__x86_64__) && defined (__GNUC__)
    /** Eight kernels side by side, where the processor has AVX2: the same operations per lane
        as the four-lane form, so the same floats. */
    __attribute__ ((target ("avx2"))) void poolOfEightKernels (const float* input, const float* weights, const float* biases,
                                                               float* pool) noexcept
    {
        constexpr int columns = OnsetNetwork::columns, outRows = OnsetNetwork::rows - 2, outColumns = columns - 2;
        __m256 w[9];
        for (int i = 0; i < 9; ++i)
            w[i] = _mm256_setr_ps (weights[i], weights[9 + i], weights[18 + i], weights[27 + i],
                                   weights[36 + i], weights[45 + i], weights[54 + i], weights[63 + i]);
        const __m256 bias = _mm256_loadu_ps (biases), zero = _mm256_setzero_ps();

        __m256 sum = zero;
        for (int r = 0; r < outRows; ++r)
            for (int c = 0; c < outColumns; ++c)
            {
                __m256 s = bias;
                for (int dr = 0; dr < 3; ++dr)
                {
                    const float* in = input + (r + dr) * columns + c;
                    const __m256 t = _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (_mm256_broadcast_ss (in), w[3 * dr]),
                                                                   _mm256_mul_ps (_mm256_broadcast_ss (in + 1), w[3 * dr + 1])),
                                                    _mm256_mul_ps (_mm256_broadcast_ss (in + 2), w[3 * dr + 2]));
                    s = _mm256_add_ps (s, t);
                }
                sum = _mm256_add_ps (sum, _mm256_max_ps (zero, s));
            }
        _mm256_storeu_ps (pool, _mm256_div_ps (sum, _mm256_set1_ps ((float) (outRows * outColumns))));
    }

   #if ! defined (__clang__)
    // AVX-512 has fused steps; every product here must be rounded before its sum, as in the
    // baseline forms, or the pools would leave the literal floats. Only this function: the
    // source may share a unit with others.
    #pragma GCC push_options
    #pragma GCC optimize ("fp-contract=off")
   #endif
    /** Sixteen kernels side by side, where the processor has AVX-512: the same operations per
        lane again. */
    __attribute__ ((target ("avx512f"))) void poolOfSixteenKernels (const float* input, const float* weights,
                                                                    const float* biases, float* pool) noexcept
    {
        constexpr int columns = OnsetNetwork::columns, outRows = OnsetNetwork::rows - 2, outColumns = columns - 2;
        // Weight i of kernel k lands at transposed[i][k], and the 64-byte alignment lets each row
        // load as one aligned vector.
        alignas (64) float transposed[9][16];
        for (int i = 0; i < 9; ++i)
            for (int k = 0; k < 16; ++k)
                transposed[i][k] = weights[9 * k + i];
        __m512 w[9];
        for (int i = 0; i < 9; ++i)
            w[i] = _mm512_load_ps (transposed[i]);
        const __m512 bias = _mm512_loadu_ps (biases), zero = _mm512_setzero_ps();

        __m512 sum = zero;
        for (int r = 0; r < outRows; ++r)
            for (int c = 0; c < outColumns; ++c)
            {
                __m512 s = bias;
                for (int dr = 0; dr < 3; ++dr)
                {
                    const float* in = input + (r + dr) * columns + c;
                    const __m512 t = _mm512_add_ps (_mm512_add_ps (_mm512_mul_ps (_mm512_set1_ps (in[0]), w[3 * dr]),
                                                                   _mm512_mul_ps (_mm512_set1_ps (in[1]), w[3 * dr + 1])),
                                                    _mm512_mul_ps (_mm512_set1_ps (in[2]), w[3 * dr + 2]));
                    s = _mm512_add_ps (s, t);
                }
                // The all-lanes zero-masked form is the same max; the unmasked one trips a
                // spurious uninitialised warning in GCC 12's header.
                sum = _mm512_add_ps (sum, _mm512_maskz_max_ps ((__mmask16) 0xffff, zero, s));
            }
        _mm512_storeu_ps (pool, _mm512_div_ps (sum, _mm512_set1_ps ((float) (outRows * outColumns))));
    }
   #if ! defined (__clang__)
    #pragma GCC pop_options
   #endif

    /** How many kernels one pass of the convolution takes on this processor. */
    const int kernelsAtOnce = []
    {
        // kernelsAtOnce is set during static initialisation, where __builtin_cpu_init must run
        // before __builtin_cpu_supports is asked; the widest form reported wins.
        __builtin_cpu_init();
        if (__builtin_cpu_supports ("avx512f"))
            return 16;
        return __builtin_cpu_supports ("avx2") ? 8 : 4;
    }();
   // Marks that the eight- and sixteen-lane forms and kernelsAtOnce exist, which happens only for
   // x86-64 builds with SSE2 and a GCC-compatible compiler.
   #define TAVRO_ONSET_WIDE_KERNELS 1
   #endif
   #else
    /** The mean of the rectified 3 x 3 convolution of one kernel over the input, as per kernel:
        each output is the bias plus the three rows' products summed left to right. */
    float poolOfKernel (const float* input, const float* w, float bias) noexcept
    {
        constexpr int columns = OnsetNetwork::columns, outRows = OnsetNetwork::rows - 2, outColumns = columns - 2;
        float sum = 0.0f;
        for (int r = 0; r < outRows; ++r)
            for (int c = 0; c < outColumns; ++c)
            {
                float s = bias;
                for (int dr = 0; dr < 3; ++dr)
                {
                    const float* in = input + (r + dr) * columns + c;
                    // Each row's three products are added left to right and then to s, which
                    // starts at the bias.
                    s += in[0] * w[3 * dr] + in[1] * w[3 * dr + 1] + in[2] * w[3 * dr + 2];
                }
                sum += std::max (s, 0.0f);
            }
        return sum / (float) (outRows * outColumns);
    }
   #endif
}

namespace
{
    /** A rectified dense layer: each output its bias plus its inputs' products in input order.
        Eight outputs go together, each its own chain of sums, so the chains overlap instead of
        each waiting for the one before. */
    template <int Inputs, int Outputs>
    void denseLayer (const float* input, const float* weights, const float* bias, float* output) noexcept
    {
        static_assert (Outputs % 8 == 0, "outputs go eight at a time");
        for (int o = 0; o < Outputs; o += 8)
        {
            float s[8];
            for (int q = 0; q < 8; ++q)
                s[q] = bias[o + q];
            // weights holds Outputs rows of Inputs: output o's weight for input i is at Inputs * o
            // + i.
            const float* w = weights + Inputs * o;
            for (int i = 0; i < Inputs; ++i)
                for (int q = 0; q < 8; ++q)
                    s[q] += input[i] * w[Inputs * q + i];
            for (int q = 0; q < 8; ++q)
                output[o + q] = std::max (s[q], 0.0f);
        }
    }
}

int OnsetNetwork::kernelsPerPass() noexcept
{
   #if defined (TAVRO_ONSET_WIDE_KERNELS)
    // The run-time width on wide builds, 4 with SSE2 alone and 1 on the scalar path.
    return kernelsAtOnce;
   #elif defined (__SSE2__)
    return 4;
   #else
    return 1;
   #endif
}

float OnsetNetwork::evaluate (const float* input, int size) const noexcept
{
    // A null input, or one not exactly rows x columns, returns 0 without evaluating.
    if (input == nullptr || size != rows * columns)
        return 0.0f;

    // The convolution is nearly all of the network's work; its kernels are independent.
    std::array<float, kernels> pool {};
   #if defined (__SSE2__)
    // Sixteen divides kernels, so steps of 16, 8 or 4 all end exactly at the last kernel.
    static_assert (kernels % 16 == 0, "kernels go sixteen, eight or four to a vector");
   #if defined (TAVRO_ONSET_WIDE_KERNELS)
    if (kernelsAtOnce == 16)
    {
        for (int k = 0; k < kernels; k += 16)
            poolOfSixteenKernels (input, convWeights.data() + k * 9, convBias.data() + k, pool.data() + k);
    }
    else if (kernelsAtOnce == 8)
    {
        for (int k = 0; k < kernels; k += 8)
            poolOfEightKernels (input, convWeights.data() + k * 9, convBias.data() + k, pool.data() + k);
    }
    else
   #endif
    {
        for (int k = 0; k < kernels; k += 4)
            poolOfFourKernels (input, convWeights.data() + k * 9, convBias.data() + k, pool.data() + k);
    }
   #else
    for (int k = 0; k < kernels; ++k)
        pool[(size_t) k] = poolOfKernel (input, convWeights.data() + k * 9, convBias[(size_t) k]);
   #endif

    std::array<float, hidden1> h1 {};
    // Each dense layer rectifies, so h1 and h2 are never negative.
    denseLayer<kernels, hidden1> (pool.data(), dense1Weights.data(), dense1Bias.data(), h1.data());
    std::array<float, hidden2> h2 {};
    denseLayer<hidden1, hidden2> (h1.data(), dense2Weights.data(), dense2Bias.data(), h2.data());

    float out = outBias;
    for (int o = 0; o < hidden2; ++o)
        out += h2[(size_t) o] * outWeights[(size_t) o];

    // The logistic maps the output sum to a probability, 0.5 at a sum of 0.
    return 1.0f / (1.0f + std::exp (-out));
}

//==============================================================================
TransientDetector::TransientDetector() = default;

void TransientDetector::prepare (double newSampleRate)
{
    // A rate of 0 or below falls back to 48 kHz; the envelope and the spectrogram share the rate.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    envelope.sampleRate = sampleRate;
    spectrogram.prepare (sampleRate);

    // Every detection setting returns to its default here, undoing earlier setSensitivity or
    // applyPreset calls; 40 ms at 48 kHz is 1920 refractory samples.
    onThreshold = 0.55f;
    offThreshold = 0.25f;
    refractoryMs = 40.0f;
    refractorySamples = (std::int64_t) (refractoryMs * sampleRate / 1000.0);
    oneSided = true;
    cusumHigh = 2.5f;
    cusumLow = -2.5f;
    cusumDrift = 0.4f;
    envelope.attackMs = 0.5f;
    envelope.holdMs = 5.0f;
    envelope.releaseMs = 30.0f;
    // The envelope fields are assigned directly, so updateCoefficients must follow to turn them
    // into counts and coefficients.
    envelope.updateCoefficients();

    networkInput.fill (0.0f);
    gateOpen = false;
    cusum = 0.0f;
    envelope.counter = 0;
    envelope.stage = 0;
    probability = output = 0.0f;
    sampleClock = 0;
    // Far in the past, so the refractory time cannot hold back the first trigger after prepare.
    lastTriggerSample = -1000000;
}

float TransientDetector::process (const float* left, const float* right, int n) noexcept
{
    bool analysed = false;
    // Mixes in chunks of the mono buffer's size, so a block of any length passes through.
    for (int start = 0; start < n; start += (int) mono.size())
    {
        const int count = std::min ((int) mono.size(), n - start);
        for (int i = 0; i < count; ++i)
            mono[(size_t) i] = 0.5f * (left[start + i] + right[start + i]);
        // push comes first in the ||, so it runs for every chunk, even after an earlier chunk
        // completed a frame.
        analysed = spectrogram.push (mono.data(), count) || analysed;
    }

    // At most one decision per call, on the newest frame, and none until the history holds 16
    // frames. Other frames completed in the same call are not evaluated.
    if (analysed && spectrogram.frameCount == MelSpectrogram::historyFrames)
    {
        for (int i = 0; i < MelSpectrogram::historyFrames; ++i)
        {
            // writePos is the slot to be written next and so holds the oldest frame: network row 0
            // gets the oldest frame and row 15 the newest.
            const auto& row = spectrogram.history[(size_t) ((spectrogram.writePos + i) % MelSpectrogram::historyFrames)];
            std::copy (row.begin(), row.end(), networkInput.begin() + i * MelSpectrogram::numBands);
        }
        decide (network.evaluate (networkInput.data(), (int) networkInput.size()));
    }

    // The envelope advances after the decision, so a trigger from this block shapes all n of its
    // samples.
    envelope.stepMany (n);

    output = envelope.value;
    // sampleClock advances after decide, so decide dates a trigger at the block's first sample.
    sampleClock += n;
    return output;
}

bool TransientDetector::decide (float networkProbability) noexcept
{
    probability = networkProbability;
    const float p = std::clamp (probability, 0.001f, 0.999f);
    // The clamp bounds the logit to about ±6.91, keeping it finite for probabilities of exactly 0
    // or 1.
    logit = std::log (p / (1.0f - p));

    bool trigger = false;
    if (oneSided)
    {
        // With drift 0.4 and cusumHigh 2.5, a steady probability of 0.8 adds 1.386 - 0.4 = 0.986
        // per frame and triggers on the third frame; 0.5 or below only drains the sum toward 0.
        cusum = std::max (cusum + logit - cusumDrift, 0.0f);
        if (cusum >= cusumHigh)
        {
            trigger = true;
            cusum = 0.0f;
        }
    }
    else
    {
        // Two-sided: the raw logit sum, without drift, triggers at cusumHigh and is cleared once
        // it falls to cusumLow.
        cusum += logit;
        if (cusum >= cusumHigh)
        {
            trigger = true;
            cusum = 0.0f;
        }
        else if (cusum <= cusumLow)
        {
            cusum = 0.0f;
        }
    }

    // Between offThreshold and onThreshold the gate keeps its last state.
    if (probability >= onThreshold)
        gateOpen = true;
    else if (probability <= offThreshold)
        gateOpen = false;

    // A CUSUM crossing, or an open gate with a probability above 0.7, fires only if
    // refractorySamples have passed since the last trigger; the CUSUM was cleared either way.
    if ((trigger || (gateOpen && probability > 0.7f)) && sampleClock - lastTriggerSample >= refractorySamples)
    {
        lastTriggerSample = sampleClock;
        // A probability of 0.6 gives a peak of 0.72, and anything up to about 0.42 gives 0.5.
        envelope.trigger (std::clamp (1.2f * probability, 0.5f, 1.0f));
        return true;
    }
    return false;
}

void TransientDetector::setRefractoryMs (float ms) noexcept
{
    refractoryMs = std::clamp (ms, 10.0f, 500.0f);
    // Converted with the current sampleRate.
    refractorySamples = (std::int64_t) (refractoryMs * sampleRate / 1000.0);
}

void TransientDetector::setSensitivity (float s) noexcept
{
    s = std::clamp (s, 0.0f, 1.0f);
    // s = 0 gives on 0.7, off 0.4, 60 ms and cusumHigh 3.5; s = 1 gives 0.45, 0.2, 30 ms and 2.0.
    // The gap between these formulas is 0.3 - 0.05 s, so the max and min keeping on at least 0.05
    // above off change nothing.
    const float on = 0.7f - 0.25f * s, off = 0.4f - 0.2f * s;
    onThreshold = std::max (on, off + 0.05f);
    offThreshold = std::min (off, on - 0.05f);
    setRefractoryMs (std::clamp (60.0f - 30.0f * s, 10.0f, 500.0f));
    cusumHigh = 3.5f - 1.5f * s;
    cusumLow = -cusumHigh;
}

void TransientDetector::applyPreset (int preset) noexcept
{
    struct Preset { float on, off, refractory, attack, hold, release, h; };
    // Every field grows from preset 0 to preset 3. Preset 3 has prepare's thresholds, refractory
    // time and CUSUM bound, but a slower envelope.
    static constexpr Preset presets[] = { { 0.4f, 0.15f, 10.0f, 0.3f, 2.0f, 20.0f, 1.5f },
                                          { 0.45f, 0.18f, 15.0f, 0.5f, 3.0f, 30.0f, 1.8f },
                                          { 0.5f, 0.2f, 25.0f, 0.8f, 5.0f, 50.0f, 2.0f },
                                          { 0.55f, 0.25f, 40.0f, 1.0f, 8.0f, 80.0f, 2.5f } };
    // Any number outside 0 to 3 leaves every setting as it was.
    if (preset < 0 || preset > 3)
        return;

    const auto& p = presets[preset];
    onThreshold = p.on;
    offThreshold = p.off;
    refractoryMs = p.refractory;
    refractorySamples = (std::int64_t) (refractoryMs * sampleRate / 1000.0);
    // hold and release are assigned unclamped and take effect only through the updateCoefficients
    // inside setAttackMs, so they must be set before it.
    envelope.holdMs = p.hold;
    envelope.releaseMs = p.release;
    envelope.setAttackMs (p.attack);
    // cusumDrift and oneSided keep their values.
    cusumHigh = p.h;
    cusumLow = -p.h;
}
