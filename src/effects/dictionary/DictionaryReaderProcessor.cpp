/*
 * Runs the reader's three engines on each block. process first takes any pending engine reset,
 * then, when active and not dry, snapshots the parameters once into Settings and walks the block
 * in chunks of at most maxChunkFrames. Each chunk is cleaned of non-finite samples into the dry
 * copies, passed through micro-pitch, granular and half-time in that fixed order (each engine
 * working on the previous one's output), then mixed with the dry copy, clamped and sent through
 * tanh. prepare sizes every ring for the rate and rebuilds the grain window table. reset only
 * clears contents and positions.
 */
#include "effects/dictionary/DictionaryReaderProcessor.h"
#include "dsp/RingRead.h"
#include "dsp/VectorMath.h"
#include "dsp/VectorTanh.h"

#include "platform/CrtRand.h"
#include "dsp/CommonMath.h"

#include <algorithm>
#if defined (__x86_64__) && defined (__GNUC__)
 #include <immintrin.h>
#endif
#include <cmath>

namespace
{
    // Parameter values are independent, so plain relaxed loads and stores are used; only the two
    // request counters use acquire or release.
    constexpr auto relaxed = std::memory_order_relaxed;

    using dsp::finiteOrZero;

    // Sizes a buffer, keeping what it holds: a new prepare only restarts the positions.
    void sizeKeeping (std::vector<float>& buffer, size_t size)
    {
        // resize keeps the elements that fit and zero-fills only new ones, so a larger buffer
        // starts with the old audio followed by silence.
        buffer.resize (size, 0.0f);
    }
}

//==============================================================================
void DictionaryReaderParameters::storeEngineParams (const ReaderEngineParams& p) noexcept
{
    // Each field is a separate atomic, so a reader on another thread may see some of the six new
    // values and some old.
    mpMix.store (p.mpMix, relaxed);
    grMix.store (p.grMix, relaxed);
    htMix.store (p.htMix, relaxed);
    mpDetune.store (p.mpDetune, relaxed);
    grPitch.store (p.grPitch, relaxed);
    htTime.store (p.htTime, relaxed);
}

ReaderEngineParams DictionaryReaderParameters::loadEngineParams() const noexcept
{
    ReaderEngineParams p;
    p.mpMix = mpMix.load (relaxed);
    p.grMix = grMix.load (relaxed);
    p.htMix = htMix.load (relaxed);
    p.mpDetune = mpDetune.load (relaxed);
    p.grPitch = grPitch.load (relaxed);
    p.htTime = htTime.load (relaxed);
    return p;
}

//==============================================================================
DictionaryReaderProcessor::DictionaryReaderProcessor()
{
    // The dry copies do not depend on the rate, so a block before the first prepare is mixed too.
    for (auto& d : dry)
        d.assign ((size_t) maxChunkFrames, 0.0f);
}

void DictionaryReaderProcessor::prepare (double newSampleRate, int)
{
    rate = newSampleRate;
    sampleRate.store (newSampleRate, relaxed);

    // 35 ms of delay line per channel, e.g. 48000 Hz gives 1680 samples; max with 0 stops a
    // negative rate from giving a negative size.
    const auto delaySamples = (size_t) std::max (0, (int) (newSampleRate * 0.035));
    sizeKeeping (microPitchDelayL, delaySamples);
    sizeKeeping (microPitchDelayR, delaySamples);
    microPitchWrite = 0;

    // Four seconds of interleaved stereo frames: at 48000 Hz that is 192000 frames, 384000 floats.
    sizeKeeping (grainRing, 2 * (size_t) std::max (0, (int) (newSampleRate * 4.0)));
    grainWrite = 0;
    liveGrains = 0;
    grainClock = 0.0f;

    // getGrainLength reads both rate and the ring size, so it must come after both are set above.
    // The table uses the same hannWindow as the untabled path, so a grain on whole frames gets
    // identical weights either way.
    const int grainLength = getGrainLength();
    grainWindowTable.resize ((size_t) grainLength);
    for (int k = 0; k < grainLength; ++k)
        grainWindowTable[(size_t) k] = hannWindow ((float) k, grainLength);

    sizeKeeping (halfTimeRing, 2 * (size_t) halfTimeFrames);
    halfTimeWrite = 0;
    halfTimeRead = 0.0;

    parameters.wordHistoryClearRequests.fetch_add (1, std::memory_order_release);
}

void DictionaryReaderProcessor::reset()
{
    // Unlike prepare, this zeroes the buffers' contents and also sends the half-time wobble phase
    // back to 0.
    for (auto* buffer : { &microPitchDelayL, &microPitchDelayR, &grainRing, &halfTimeRing })
        std::fill (buffer->begin(), buffer->end(), 0.0f);

    microPitchWrite = grainWrite = halfTimeWrite = 0;
    grainClock = 0.0f;
    liveGrains = 0;
    halfTimeRead = halfTimePhase = 0.0;
}

bool DictionaryReaderProcessor::isActive() const noexcept
{
    return ! parameters.bypassed.load (relaxed)
        && parameters.reading.load (relaxed)
        && parameters.wordCount.load (relaxed) > 0;
}

int DictionaryReaderProcessor::getMicroPitchDelay() const noexcept
{
    const int n = getMicroPitchLength();
    // 15 ms at the rate, at least 1 sample, and never past two samples short of the line, leaving
    // room for the interpolation's second frame. At 48000 Hz: 720 samples of a 1680-sample line.
    return std::min (std::max (1, (int) (rate * 15.0 / 1000.0)), n - 2);
}

int DictionaryReaderProcessor::getGrainLength() const noexcept
{
    const int frames = getGrainRingValues() / 2;
    // 40 ms at the rate, e.g. 1920 frames at 48000 Hz. Anything under 100 is raised to 100;
    // otherwise it is capped at half the ring's frames.
    const int g = (int) (rate * 40.0 / 1000.0);
    return g < 100 ? 100 : std::min (g, frames / 2);
}

double DictionaryReaderProcessor::getGrainInterval (float verbDrive) const noexcept
{
    // Samples between grain starts for 15 to 35 grains a second: at 48000 Hz, 3200 at drive 0 and
    // about 1371 at drive 1.
    return rate / (15.0 + 20.0 * (double) verbDrive);
}

double DictionaryReaderProcessor::halfTimeSpeed (float htTime, double phase) noexcept
{
    // The reciprocal of the time factor, wobbled by ±0.5%: htTime 1.5 gives about 0.667 ± 0.0033.
    // The 1.2 floor caps the speed near 0.8375.
    return (1.0 + 0.005 * std::sin (juce::MathConstants<double>::twoPi * phase))
         / (double) std::max (htTime, 1.2f);
}

float DictionaryReaderProcessor::hannWindow (float position, std::int32_t length) noexcept
{
    // 0 at position 0, 1 at half the length, back toward 0 at the end.
    return 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * position / (float) length));
}

//==============================================================================
void DictionaryReaderProcessor::consumeEngineReset() noexcept
{
    // The counter is compared, not cleared, so several requests between two blocks collapse into a
    // single reset. Ring contents and the micro-pitch state are left alone.
    const auto requested = parameters.engineResetRequests.load (std::memory_order_acquire);
    if (requested == handledEngineResets)
        return;

    handledEngineResets = requested;
    halfTimeRead = halfTimePhase = 0.0;
    halfTimeWrite = 0;
    grainClock = 0.0f;
    liveGrains = 0;
}

void DictionaryReaderProcessor::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    // Taken before the active check, so a request is still handled while the reader is bypassed or
    // idle.
    consumeEngineReset();

    if (! isActive() || numSamples <= 0 || buffer.getNumChannels() < 1)
        return;

    Settings s;
    float* left = buffer.getWritePointer (0, startSample);
    // A one-channel buffer makes right alias left; processChunk detects that by pointer equality.
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, startSample) : left;

    // The knob is 0..100; the negated comparison below also routes a NaN mix to the dry path.
    s.mix = parameters.mix.load (relaxed) / 100.0f;
    if (! (s.mix >= 0.001f))
    {
        // Active but dry: the block passes as it is, except that nothing non-finite gets out.
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = finiteOrZero (left[i]);
            right[i] = finiteOrZero (right[i]);
        }
        return;
    }
    s.mix = std::min (s.mix, 1.0f);

    s.microPitch = parameters.microPitch.load (relaxed);
    s.granular = parameters.granular.load (relaxed);
    s.halfTime = parameters.halfTime.load (relaxed);
    s.engine = parameters.loadEngineParams();
    s.verbDrive = parameters.verbDrive.load (relaxed);

    for (int done = 0; done < numSamples; done += maxChunkFrames)
    {
        const int n = std::min (maxChunkFrames, numSamples - done);
        // Offsetting only one pointer when they alias keeps them equal, so the mono test in
        // processChunk still holds.
        processChunk (left + done, right == left ? left + done : right + done, n, s);
    }
}

void DictionaryReaderProcessor::processChunk (float* left, float* right, int n, const Settings& s) noexcept
{
    // A one-channel block arrives as the same pointer twice. The engines then run on a scratch
    // copy for the right side, so every engine sees a true pair and no write lands on a sample
    // the other channel has yet to read; the right result is dropped.
    const bool mono = left == right;
    float* dryL = dry[0].data();
    float* dryR = dry[1].data();
    float* wetR = mono ? dry[2].data() : right;

    for (int i = 0; i < n; ++i)
    {
        // The dry copies hold the cleaned input, so the final mix never sees a non-finite sample
        // even if the engines pass one through.
        dryL[i] = left[i] = finiteOrZero (left[i]);
        dryR[i] = wetR[i] = mono ? dryL[i] : finiteOrZero (right[i]);
    }

    if (s.microPitch)
        processMicroPitch (left, wetR, n, s.engine.mpMix, s);
    if (s.granular)
        processGranular (left, wetR, n, s.engine.grMix, s);
    if (s.halfTime)
        processHalfTime (left, wetR, n, s.engine.htMix, s);

    const float mix = s.mix;
    for (int i = 0; i < n; ++i)
    {
        // Clamping to ±4 keeps tanh's input bounded; tanh(4) is about 0.9993, so the output stays
        // just inside ±1.
        left[i] = juce::jlimit (-4.0f, 4.0f, (1.0f - mix) * dryL[i] + mix * left[i]);
        if (! mono)
            right[i] = juce::jlimit (-4.0f, 4.0f, (1.0f - mix) * dryR[i] + mix * right[i]);
    }

    dsp::tanhEach (left, left, n);
    if (! mono)
        dsp::tanhEach (right, right, n);
}

//==============================================================================
namespace
{
    // Linear interpolation at a fractional position of a ring of `size` samples, taken into
    // the ring first however far outside it lies.
    float readRing (const float* ring, int size, float position) noexcept
    {
        // Wraps any position into [0, size): for size 1000, -3.5 becomes 996.5, so i0 is 996 and
        // the blend is 0.5. The % catches a position that rounds up to exactly size.
        position -= (float) size * std::floor (position / (float) size);
        const int i0 = (int) position % size;
        return dsp::lerpRing (ring, i0, position - (float) (int) position, size);
    }

    // Samples written ahead per stretch before the wide reads; the delay bound in
    // processMicroPitch depends on it.
    constexpr int microPitchStretch = 256;

   #if defined (__x86_64__) && defined (__GNUC__)
    /** The micro-pitch reads of `n` samples written from `write` on, eight at a time: the same
        float steps as readRing lane by lane (the wrap by floor, the truncations, the blend),
        with both frames gathered. out[j] = amount * read + keep * in[j]. */
    __attribute__ ((target ("avx2"))) void microPitchReadsWide (const float* ring, int size, int write, float delay,
                                                                float amount, float keep, float* samples, int n) noexcept
    {
        const __m256 sizeF = _mm256_set1_ps ((float) size);
        const __m256i sizeI = _mm256_set1_epi32 (size);
        const __m256i lastI = _mm256_set1_epi32 (size - 1);
        const __m256i one = _mm256_set1_epi32 (1);
        const __m256 oneF = _mm256_set1_ps (1.0f);
        int j = 0;
        for (; j + 8 <= n; j += 8)
        {
            __m256i w = _mm256_add_epi32 (_mm256_set1_epi32 (write + j), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
            // A single subtraction wraps the write indices, which holds while write + 7 is under
            // twice the size.
            w = _mm256_sub_epi32 (w, _mm256_and_si256 (_mm256_cmpgt_epi32 (w, lastI), sizeI));

            __m256 position = _mm256_sub_ps (_mm256_cvtepi32_ps (w), _mm256_set1_ps (delay));
            position = _mm256_sub_ps (position, _mm256_mul_ps (sizeF, _mm256_floor_ps (_mm256_div_ps (position, sizeF))));
            const __m256i whole = _mm256_cvttps_epi32 (position);
            // The same guard as readRing's % size, for a lane whose position rounded up to exactly
            // size.
            const __m256i i0 = _mm256_sub_epi32 (whole, _mm256_and_si256 (_mm256_cmpgt_epi32 (whole, lastI), sizeI));
            const __m256 frac = _mm256_sub_ps (position, _mm256_cvtepi32_ps (whole));
            __m256i next = _mm256_add_epi32 (i0, one);
            // The neighbour frame of the last index wraps to 0.
            next = _mm256_andnot_si256 (_mm256_cmpeq_epi32 (next, sizeI), next);

            const __m256 read = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (oneF, frac), _mm256_i32gather_ps (ring, i0, 4)),
                                               _mm256_mul_ps (frac, _mm256_i32gather_ps (ring, next, 4)));
            const __m256 in = _mm256_loadu_ps (samples + j);
            _mm256_storeu_ps (samples + j, _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (amount), read),
                                                          _mm256_mul_ps (_mm256_set1_ps (keep), in)));
        }

        // The tail of fewer than eight samples continues from the write index where the vector
        // loop stopped.
        int w = write + j;
        if (w >= size)
            w -= size;
        for (; j < n; ++j)
        {
            samples[j] = amount * readRing (ring, size, (float) w - delay) + keep * samples[j];
            if (++w == size)
                w = 0;
        }
    }

    const bool wideMicroPitch = []
    {
        // Checked once at static initialisation, not on each block.
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
   #else
    constexpr bool wideMicroPitch = false;
    void microPitchReadsWide (const float*, int, int, float, float, float, float*, int) noexcept {}
   #endif
}

void DictionaryReaderProcessor::processMicroPitch (float* left, float* right, int n, float amount,
                                                   const Settings& s) noexcept
{
    const int size = (int) microPitchDelayL.size();
    // The negated comparison also skips a NaN amount; a line under four samples leaves no room for
    // delay and interpolation.
    if (! (amount >= 0.001f) || size < 4)
        return;

    const float cents = std::isfinite (s.engine.mpDetune) ? s.engine.mpDetune : 0.0f;
    const float d = (float) getMicroPitchDelay();
    // The detune spreads the two delays evenly around d in pitch ratio: 6 cents on 720 samples
    // gives about 717.5 on the left and 722.5 on the right.
    const float delayL = d * std::pow (2.0f, -cents / 1200.0f);
    const float delayR = d * std::pow (2.0f, cents / 1200.0f);
    const float keep = 1.0f - amount;

    float* bufL = microPitchDelayL.data();
    float* bufR = microPitchDelayR.data();
    int w = microPitchWrite;

    // Where every read of a stretch lies behind its own sample's write and before the oldest
    // frame the stretch overwrites, the stretch is written first and read after, eight samples at
    // a time; any other delay (a detune far outside the knob's range) goes sample by sample.
    const auto behind = [size] (float delay) { return delay > 0.0f && delay < (float) (size - microPitchStretch - 2); };
    if (wideMicroPitch && behind (delayL) && behind (delayR))
    {
        for (int from = 0; from < n; from += microPitchStretch)
        {
            const int m = std::min (microPitchStretch, n - from);
            int end = w;
            // Writes the whole stretch to both lines before any read, and tracks the wrapped end
            // so the next stretch starts there.
            for (int i = 0; i < m; ++i)
            {
                bufL[end] = left[from + i];
                bufR[end] = right[from + i];
                if (++end == size)
                    end = 0;
            }
            microPitchReadsWide (bufL, size, w, delayL, amount, keep, left + from, m);
            microPitchReadsWide (bufR, size, w, delayR, amount, keep, right + from, m);
            w = end;
        }
        microPitchWrite = w;
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        bufL[w] = left[i];
        bufR[w] = right[i];
        left[i] = amount * readRing (bufL, size, (float) w - delayL) + keep * left[i];
        right[i] = amount * readRing (bufR, size, (float) w - delayR) + keep * right[i];
        if (++w == size)
            w = 0;
    }

    microPitchWrite = w;
}

//==============================================================================
void DictionaryReaderProcessor::processHalfTime (float* left, float* right, int n, float amount,
                                                 const Settings& s) noexcept
{
    const int frames = (int) halfTimeRing.size() / 2;
    if (! (amount >= 0.001f) || frames < 100)
        return;

    // The wobble phase moves once per call, so one speed holds for the whole chunk.
    halfTimePhase += 0.8 / rate;
    if (halfTimePhase > 1.0)
        halfTimePhase -= 1.0;

    const float time = std::isfinite (s.engine.htTime) ? s.engine.htTime : 1.5f;
    const double speed = halfTimeSpeed (time, halfTimePhase);
    // The wet share is boosted by 1.3 and capped: amount 0.4 gives 0.52, and 0.77 or more gives
    // fully wet.
    const float wet = std::min (1.0f, 1.3f * amount);
    const float dryShare = 1.0f - wet;
    float* ring = halfTimeRing.data();

    // The reads run a stretch at a time and their tanh over the stretch together.
    constexpr int stretch = 64;
    float curveL[stretch], curveR[stretch];

    for (int from = 0; from < n; from += stretch)
    {
        const int count = std::min (stretch, n - from);
        for (int j = 0; j < count; ++j)
        {
            const int i = from + j;
            // The frame is written before the read advances. Since the read moves slower than one
            // frame per sample, the write keeps gaining on it and laps it around the 4096-frame
            // ring.
            ring[2 * halfTimeWrite] = left[i];
            ring[2 * halfTimeWrite + 1] = right[i];
            halfTimeRead += speed;
            if (++halfTimeWrite == frames)
                halfTimeWrite = 0;

            // Loops rather than one wrap, so a read position arbitrarily far out of range still
            // returns to [0, frames).
            while (halfTimeRead >= frames)
                halfTimeRead -= frames;
            while (halfTimeRead < 0.0)
                halfTimeRead += frames;

            const int a = (int) halfTimeRead;
            const double frac = halfTimeRead - a;
            // The next frame wraps to 0 at the ring's end.
            const int b = (a + 1) % frames;
            const auto readL = (float) ((1.0 - frac) * ring[2 * a] + frac * ring[2 * b]);
            const auto readR = (float) ((1.0 - frac) * ring[2 * a + 1] + frac * ring[2 * b + 1]);
            // The 1.2 gain drives the tanh into gentle saturation before the reads are blended
            // with the input.
            curveL[j] = 1.2f * readL;
            curveR[j] = 1.2f * readR;
        }

        dsp::tanhEach (curveL, curveL, count);
        dsp::tanhEach (curveR, curveR, count);

        for (int j = 0; j < count; ++j)
        {
            left[from + j] = wet * curveL[j] + dryShare * left[from + j];
            right[from + j] = wet * curveR[j] + dryShare * right[from + j];
        }
    }
}
