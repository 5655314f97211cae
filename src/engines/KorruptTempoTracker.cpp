#include "engines/KorruptTempoTracker.h"

#include "dsp/ApproxMath.h"
#include "dsp/ArrayStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined (__x86_64__) && defined (__GNUC__)
 #include <immintrin.h>
#endif

#if defined (__GNUC__) && ! defined (__clang__)
 // The lag sums take a product, then a sum; the functions built for wider sets must not have
 // the compiler fuse them, or the sums would leave the plain form's floats. Pushed, so the
 // setting ends with this source when it shares a unity batch with others.
 #pragma GCC push_options
 #pragma GCC optimize ("fp-contract=off")
#endif

KorruptTempoTracker::KorruptTempoTracker() = default;

void KorruptTempoTracker::prepare (double newSampleRate, int newBlockSize) noexcept
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    priorCentre = 120.0f;
    priorWidth = 30.0f;
    priorWeight = 1.0f;
    tempoBpm = 120.0f;
}

void KorruptTempoTracker::reset() noexcept
{
    tempoBpm = 120.0f;
    tempoConfidence = 0.0f;
    tempoLocked = false;
    lockClock = 0.0f;
    onsets.clear();
    histogram.fill (0.0f);
    autocorrFill = 0;
    pllPhase = 0.0f;
    pllIntegral = 0.0f;
    pllRate = 2.0f;
    history.fill (120.0f);
    historyIndex = 0;
}

//==============================================================================
void KorruptTempoTracker::process (const float* left, const float* right, int numSamples, double engineTime) noexcept
{
    if (numSamples < 1)
        return;

    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const float m = std::abs ((left[i] + right[i]) / 2.0f);
        sum += m;
        pushAutocorrelation (m);
    }

    const bool onsetBlock = detectOnset ((float) (sum / numSamples), engineTime);
    updateHistogram();
    updateCandidates();
    stepPll (onsetBlock);
    updateLock();
    fuse();
}

bool KorruptTempoTracker::detectOnset (float blockMeanMagnitude, double engineTime) noexcept
{
    flux = std::max (blockMeanMagnitude - previousMean, 0.0f);
    previousMean = blockMeanMagnitude;

    fluxRing[(size_t) fluxIndex] = flux;
    fluxIndex = (fluxIndex + 1) % fluxSize;
    const auto spread = dsp::meanAndVariance (fluxRing);
    threshold = spread.mean + 1.5f * std::sqrt (spread.variance);

    if (flux > threshold && engineTime - lastOnset > 0.05)
        addOnset (engineTime);
    return flux > threshold;
}

void KorruptTempoTracker::addOnset (double time) noexcept
{
    // The ring keeps the newest 64: the same list as appending and dropping the oldest at 65.
    onsets.push (time);
    lastOnset = time;
}

void KorruptTempoTracker::updateHistogram() noexcept
{
    for (auto& bin : histogram)
        bin *= 0.99f;

    // Every interval of the list counts again each block, as the histogram is built.
    for (int i = 1; i < onsets.size(); ++i)
    {
        const double interval = onsets[i] - onsets[i - 1];
        if (interval <= 0.001)
            continue;
        const double k = 60.0 / interval - 30.0;
        if (k >= 0.0 && k < (double) histogramSize)
            histogram[(size_t) (int) k] += 1.0f;
    }
}

void KorruptTempoTracker::updateCandidates() noexcept
{
    peakBin = 0;
    for (int k = 1; k < histogramSize; ++k)
        if (histogram[(size_t) k] > histogram[(size_t) peakBin])
            peakBin = k;

    // The scores depend only on the intervals of the onset list and on the peak: most blocks
    // find no new onset and the same peak, and take the scores they gave last time.
    auto& memo = candidateMemo;
    std::array<double, onsetCapacity> intervals;
    const int count = std::max (onsets.size() - 1, 0);
    for (int i = 1; i < onsets.size(); ++i)
        intervals[(size_t) (i - 1)] = onsets[i] - onsets[i - 1];
    if (memo.valid && memo.peakBin == peakBin && memo.count == count
        && std::memcmp (memo.intervals.data(), intervals.data(), sizeof (double) * (size_t) count) == 0)
    {
        candidates = memo.candidates;
        return;
    }

    const float c = (float) peakBin + 30.0f;
    const float bpms[5] = { c / 2.0f, c, 2.0f * c, 1.5f * c, 0.667f * c };
    for (size_t j = 0; j < 5; ++j)
    {
        const double f = 60.0 / bpms[j];
        float score = 0.0f;
        for (size_t i = 0; i < (size_t) count; ++i)
        {
            const double d = intervals[i];
            if (std::abs (d - f) < 0.05)       score += 1.0f;
            if (std::abs (d - 2.0 * f) < 0.05) score += 0.5f;
            if (std::abs (d - 3.0 * f) < 0.05) score += 1.0f / 3.0f;
            if (std::abs (d - 4.0 * f) < 0.05) score += 0.25f;
        }
        candidates[j] = { bpms[j], score };
    }

    memo.valid = true;
    memo.peakBin = peakBin;
    memo.count = count;
    std::copy (intervals.begin(), intervals.begin() + count, memo.intervals.begin());
    memo.candidates = candidates;
}

void KorruptTempoTracker::pushAutocorrelation (float magnitude) noexcept
{
    autocorr[(size_t) autocorrFill] = magnitude;
    autocorrFill = (autocorrFill + 1) % autocorrSize;
    if (autocorrFill == 0)
        searchAutocorrelation();
}

namespace
{
    constexpr int lagWays = 16;

    /** The lag's sum from its partial sums so far: the products past the last whole group go
        into the first, then the partials add in halves. */
    float finishLagSum (float (&partial)[lagWays], const float* a, int lag, int i, int count) noexcept
    {
        for (; i < count; ++i)
            partial[0] += a[i] * a[i + lag];
        for (int width = lagWays / 2; width > 0; width /= 2)
            for (int k = 0; k < width; ++k)
                partial[k] += partial[k + width];
        return partial[0];
    }

    /** Sixteen partial sums (four vector registers of four) keep enough products in flight to
        hide the adds' latency; the result is the same sum to float rounding. */
    float lagSumPlain (const float* a, int lag, int count) noexcept
    {
        float partial[lagWays] {};
        int i = 0;
        for (; i + lagWays <= count; i += lagWays)
            for (int k = 0; k < lagWays; ++k)
                partial[k] += a[i + k] * a[i + k + lag];
        return finishLagSum (partial, a, lag, i, count);
    }

   #if defined (__x86_64__) && defined (__GNUC__)
    /** The same sixteen partial sums in two eight-lane registers: each partial takes the same
        products in the same order (a product, then a sum: no fused step), so the same floats. */
    __attribute__ ((target ("avx2"))) float lagSumWide (const float* a, int lag, int count) noexcept
    {
        __m256 low = _mm256_setzero_ps(), high = _mm256_setzero_ps();
        int i = 0;
        for (; i + lagWays <= count; i += lagWays)
        {
            low = _mm256_add_ps (low, _mm256_mul_ps (_mm256_loadu_ps (a + i), _mm256_loadu_ps (a + i + lag)));
            high = _mm256_add_ps (high, _mm256_mul_ps (_mm256_loadu_ps (a + i + 8), _mm256_loadu_ps (a + i + 8 + lag)));
        }
        float partial[lagWays];
        _mm256_storeu_ps (partial, low);
        _mm256_storeu_ps (partial + 8, high);
        return finishLagSum (partial, a, lag, i, count);
    }

    /** Four neighbouring lags at once: they share the loads of a[i], and their sixteen adds a
        step are independent, so the adds' latency no longer sets the pace. Each lag keeps its
        own partial sums, taking its products in the same order as lagSumWide. */
    __attribute__ ((target ("avx2"))) void fourLagSumsWide (const float* a, int lag, int total, float* sums) noexcept
    {
        __m256 low[4], high[4];
        for (int j = 0; j < 4; ++j)
            low[j] = high[j] = _mm256_setzero_ps();

        // The whole groups all four lags have; the longest may have one more.
        const int common = (total - lag - 3) / lagWays * lagWays;
        for (int i = 0; i < common; i += lagWays)
        {
            const __m256 first = _mm256_loadu_ps (a + i), second = _mm256_loadu_ps (a + i + 8);
           #pragma GCC unroll 4
            for (int j = 0; j < 4; ++j)
            {
                low[j] = _mm256_add_ps (low[j], _mm256_mul_ps (first, _mm256_loadu_ps (a + i + lag + j)));
                high[j] = _mm256_add_ps (high[j], _mm256_mul_ps (second, _mm256_loadu_ps (a + i + 8 + lag + j)));
            }
        }

        for (int j = 0; j < 4; ++j)
        {
            const int count = total - lag - j;
            int i = common;
            for (; i + lagWays <= count; i += lagWays)
            {
                low[j] = _mm256_add_ps (low[j], _mm256_mul_ps (_mm256_loadu_ps (a + i), _mm256_loadu_ps (a + i + lag + j)));
                high[j] = _mm256_add_ps (high[j], _mm256_mul_ps (_mm256_loadu_ps (a + i + 8), _mm256_loadu_ps (a + i + 8 + lag + j)));
            }
            float partial[lagWays];
            _mm256_storeu_ps (partial, low[j]);
            _mm256_storeu_ps (partial + 8, high[j]);
            sums[j] = finishLagSum (partial, a, lag + j, i, count);
        }
    }

    /** Eight neighbouring lags in sixteen-lane registers: a register holds a lag's sixteen
        partial sums whole, each taking its products in the same order as lagSumPlain, and
        eight independent adds a step hide their latency. */
    __attribute__ ((target ("avx512f"))) void eightLagSumsWidest (const float* a, int lag, int total, float* sums) noexcept
    {
        __m512 partials[8];
        for (int j = 0; j < 8; ++j)
            partials[j] = _mm512_setzero_ps();

        // The whole groups all eight lags have; the longer ones may have one more.
        const int common = (total - lag - 7) / lagWays * lagWays;
        for (int i = 0; i < common; i += lagWays)
        {
            const __m512 here = _mm512_loadu_ps (a + i);
           #pragma GCC unroll 8
            for (int j = 0; j < 8; ++j)
                partials[j] = _mm512_add_ps (partials[j], _mm512_mul_ps (here, _mm512_loadu_ps (a + i + lag + j)));
        }

        for (int j = 0; j < 8; ++j)
        {
            const int count = total - lag - j;
            int i = common;
            for (; i + lagWays <= count; i += lagWays)
                partials[j] = _mm512_add_ps (partials[j], _mm512_mul_ps (_mm512_loadu_ps (a + i), _mm512_loadu_ps (a + i + lag + j)));
            float partial[lagWays];
            _mm512_storeu_ps (partial, partials[j]);
            sums[j] = finishLagSum (partial, a, lag + j, i, count);
        }
    }

    const bool wideLagSums = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();

    const bool widestLagSums = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx512f") != 0;
    }();
   #endif

    float lagSum (const float* a, int lag, int count) noexcept
    {
       #if defined (__x86_64__) && defined (__GNUC__)
        if (wideLagSums)
            return lagSumWide (a, lag, count);
       #endif
        return lagSumPlain (a, lag, count);
    }

    /** The sums of lags lag .. lag + 3 over a frame of `total` values. */
    void fourLagSums (const float* a, int lag, int total, float* sums) noexcept
    {
       #if defined (__x86_64__) && defined (__GNUC__)
        if (wideLagSums)
            return fourLagSumsWide (a, lag, total, sums);
       #endif
        for (int j = 0; j < 4; ++j)
            sums[j] = lagSumPlain (a, lag + j, total - lag - j);
    }
}

void KorruptTempoTracker::searchAutocorrelation() noexcept
{
    // The lag range as built: a beat of sampleRate/180 .. sampleRate/60 samples of the 2048
    // sample frame, which is 3600..10800 BPM, so the fusion never takes this hypothesis.
    const int first = std::max (1, (int) (sampleRate / 180.0));
    const int last = std::min ((int) (sampleRate / 60.0), 1024);
    if (first > last)
        return;

    const float* const a = autocorr.data();
    float best = -1.0f;
    int bestAt = first;
    const auto consider = [&best, &bestAt] (float sum, int lag)
    {
        if (sum > best)
        {
            best = sum;
            bestAt = lag;
        }
    };

    int lag = first;
    if (! dsp::approx::libraryFormsInUse() && autocorrFft.getSize() == 2 * autocorrSize)
    {
        lagSumsByTransform();
        for (; lag <= last; ++lag)
            consider (autocorrWork[(size_t) lag], lag);
    }
   #if defined (__x86_64__) && defined (__GNUC__)
    if (widestLagSums)
        for (; lag + 7 <= last; lag += 8)
        {
            float sums[8];
            eightLagSumsWidest (a, lag, autocorrSize, sums);
            for (int j = 0; j < 8; ++j)
                consider (sums[j], lag + j);
        }
   #endif
    for (; lag + 3 <= last; lag += 4)
    {
        float sums[4];
        fourLagSums (a, lag, autocorrSize, sums);
        for (int j = 0; j < 4; ++j)
            consider (sums[j], lag + j);
    }
    for (; lag <= last; ++lag)
        consider (lagSum (a, lag, autocorrSize - lag), lag);

    bestLag = bestAt;
    autocorrPeak = best;
    hypotheses[0] = { (float) (60.0 * sampleRate / bestLag), best / (float) autocorrSize, "Autocorr" };
}

void KorruptTempoTracker::lagSumsByTransform() noexcept
{
    // The sums of a[i] a[i + lag] are the inverse transform of the padded frame's power.
    float* const work = autocorrWork.data();
    std::copy (autocorr.begin(), autocorr.end(), work);
    std::fill (work + autocorrSize, work + 4 * autocorrSize, 0.0f);
    autocorrFft.performRealOnlyForwardTransform (work, true);
    for (int k = 0; k <= autocorrSize; ++k)
    {
        const float re = work[2 * k], im = work[2 * k + 1];
        work[2 * k] = re * re + im * im;
        work[2 * k + 1] = 0.0f;
    }
    autocorrFft.performRealOnlyInverseTransform (work);   // scaled by 1 / size: the sums themselves
}

void KorruptTempoTracker::stepPll (bool onsetBlock) noexcept
{
    pllPhase += pllRate * (float) blockSize / (float) sampleRate;
    if (pllPhase >= 1.0f)
        pllPhase -= std::floor (pllPhase);   // one beat's wrap, or more for a step above a beat

    if (onsetBlock)
    {
        pllError = 0.5f - pllPhase;
        if (pllError > 0.5f)  pllError -= 1.0f;
        if (pllError < -0.5f) pllError += 1.0f;
        pllIntegral += 0.01f * pllError;
        pllRate = std::clamp (pllRate + 0.1f * pllError + pllIntegral, 1.0f, 4.0f);
    }
    hypotheses[1] = { 60.0f * pllRate, 0.5f, "PLL" };
}

void KorruptTempoTracker::updateLock() noexcept
{
    history[(size_t) historyIndex] = tempoBpm;
    historyIndex = (historyIndex + 1) % historySize;

    const auto spread = dsp::meanAndVariance (history);
    const float mean = spread.mean;
    historyVariance = spread.variance;

    if (historyVariance < 2.0f)
    {
        lockClock += (float) blockSize / (float) sampleRate;
        if (lockClock >= 2.0f)
        {
            tempoBpm = mean;
            tempoLocked = true;
        }
    }
    else
    {
        lockClock = 0.0f;
        tempoLocked = false;
    }
}

void KorruptTempoTracker::fuse() noexcept
{
    hypotheses[2] = { (float) peakBin + 30.0f, histogram[(size_t) peakBin] / 10.0f, "IOI" };

    size_t best = 0;
    for (size_t j = 1; j < candidates.size(); ++j)
        if (candidates[j].score > candidates[best].score)
            best = j;
    const bool anyScore = candidates[best].score > 0.0f;
    hypotheses[3] = { anyScore ? candidates[best].bpm : 120.0f, candidates[best].score / 10.0f, "Hypothesis" };

    const float offCentre = tempoBpm - priorCentre;
    hypotheses[4] = { priorCentre, std::exp (-(offCentre * offCentre) / (2.0f * priorWidth * priorWidth)) * priorWeight, "Prior" };
    hypotheses[5] = { tempoBpm, tempoLocked ? 2.0f : 0.1f, "Locked" };

    float W = 0.0f, B = 0.0f;
    for (const auto& h : hypotheses)
        if (h.bpm >= 30.0f && h.bpm <= 230.0f)
        {
            W += h.weight;
            B += h.weight * h.bpm;
        }

    float estimate = tempoBpm;
    if (W > 0.01f)
    {
        tempoConfidence = W / 6.0f;
        estimate = B / W;
    }
    if (estimate > 0.0f && std::isfinite (estimate))
        tempoBpm += (estimate - tempoBpm) * 0.1f;
}

#if defined (__GNUC__) && ! defined (__clang__)
 #pragma GCC pop_options
#endif
