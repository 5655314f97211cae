/*
 * Keeps a tempo and a beat grid for the audio stream. Tap and setter calls write target, base and
 * jump tempi into atomics. Each advance first takes any pending jump, then glides the current
 * tempo toward the target, derives samples per beat and bar, and turns the block end plus a phase
 * offset into a bar index and beat-in-bar. processOnsets finds energy rises in the audio, and once
 * four are stored, correctPhase moves the offset so the newest onset lands on a beat.
 */
#include "main/chain/BeatClock.h"

#include "dsp/OnePole.h"
#include "dsp/CommonMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

std::optional<float> TapTempo::tap (double nowMs) noexcept
{
    std::optional<float> tempo;

    // A lastTapMs of 0 means no earlier tap, which is also what reset leaves.
    if (lastTapMs > 0.0)
    {
        const double interval = nowMs - lastTapMs;

        // A pause longer than a slow beat ends the round: the taps after it are a new tempo,
        // and one long gap in the mean would drag it far below what was tapped. Slower tempi
        // are typed. Taps closer than 150 ms (faster than 400 BPM) are bounces of the button.
        if (interval > maxIntervalMs)
        {
            intervals.clear();
        }
        else if (interval > 150.0)
        {
            intervals.push (interval);

            // A tempo needs at least two kept intervals; for example 500 and 500 ms give a mean of
            // 500 ms, which is 60000 / 500 = 120 BPM.
            const int count = intervals.size();

            if (count >= 2)
            {
                double sum = 0.0;
                for (int i = 0; i < count; ++i)
                    sum += intervals[i];

                tempo = BeatClock::clampTempo ((float) (60000.0 / (sum / count)));
            }
        }
    }

    // Updated on every tap, including bounces and long pauses, so the next interval is measured
    // from this one.
    lastTapMs = nowMs;
    return tempo;
}

void TapTempo::reset() noexcept
{
    intervals.clear();
    lastTapMs = 0.0;
}

//==============================================================================
BeatClock::BeatClock() noexcept = default;

float BeatClock::clampTempo (float bpm) noexcept
{
    // A non-finite tempo falls to minTempo rather than passing through jlimit.
    if (! std::isfinite (bpm))
        return minTempo;

    return juce::jlimit (minTempo, maxTempo, bpm);
}

std::optional<float> BeatClock::tap()
{
    return tap (juce::Time::getMillisecondCounterHiRes());
}

std::optional<float> BeatClock::tap (double nowMs) noexcept
{
    const auto tempo = taps.tap (nowMs);

    if (tempo)
        setTargetTempo (*tempo);

    return tempo;
}

void BeatClock::forgetTempo() noexcept
{
    taps.reset();
    setTargetTempo (restingTempo);
}

void BeatClock::setTargetTempo (float bpm) noexcept
{
    if (! std::isfinite (bpm))
        return;

    const auto tempo = clampTempo (bpm);
    targetTempo.store (tempo, std::memory_order_relaxed);

    // Without smoothing, which is the case until prepare switches it on, a new target becomes the
    // base and is jumped to at the next block.
    if (! smoothTempo.load (std::memory_order_relaxed))
    {
        baseTempo.store (tempo, std::memory_order_relaxed);
        requestJump (tempo);
    }
}

void BeatClock::setTempoImmediately (float bpm) noexcept
{
    if (! std::isfinite (bpm))
        return;

    const auto tempo = clampTempo (bpm);
    baseTempo.store (tempo, std::memory_order_relaxed);
    targetTempo.store (tempo, std::memory_order_relaxed);
    requestJump (tempo);
}

// The tempo is stored before the release increment, so a reader that acquires the new count also
// sees this tempo. Several requests between blocks collapse into the last one.
void BeatClock::requestJump (float bpm) noexcept
{
    jumpTempo.store (bpm, std::memory_order_relaxed);
    jumpRequests.fetch_add (1, std::memory_order_release);
}

void BeatClock::applyPendingJump() noexcept
{
    const auto requests = jumpRequests.load (std::memory_order_acquire);

    if (requests == jumpsHandled)
        return;

    jumpsHandled = requests;

    const auto tempo = jumpTempo.load (std::memory_order_relaxed);
    currentTempo.store (tempo, std::memory_order_relaxed);

    // Sample counts need a rate; before prepare, only the tempo is taken.
    if (getSampleRate() > 0.0)
        setSampleCounts (tempo);
}

// For example, 120 BPM at 48000 Hz gives 60 / 120 * 48000 = 24000 samples per beat.
void BeatClock::setSampleCounts (float tempo) noexcept
{
    const double beat = 60.0 / tempo * getSampleRate();
    samplesPerBeat.store (beat, std::memory_order_relaxed);
    samplesPerBar.store (beatsPerBar * beat, std::memory_order_relaxed);
}

//==============================================================================
void BeatClock::prepare (double newSampleRate, int newBlockSize) noexcept
{
    applyPendingJump();

    blockSize.store (newBlockSize, std::memory_order_relaxed);
    sampleRate.store (newSampleRate, std::memory_order_relaxed);

    // Uses the base tempo first; a positive current tempo then overrides it below.
    samplesPerBeat.store (60.0 / getBaseTempo() * newSampleRate, std::memory_order_relaxed);

    const auto current = getCurrentTempo();

    if (newSampleRate > 0.0 && current > 0.0f)
        setSampleCounts (current);

    smoothTempo.store (true, std::memory_order_relaxed);
    smoothingMs.store (50.0f, std::memory_order_relaxed);
}

void BeatClock::advance (const BlockPlace& block, int numSamples) noexcept
{
    applyPendingJump();

    const auto target = getTargetTempo();
    auto current = getCurrentTempo();
    const auto rate = getSampleRate();

    if (smoothTempo.load (std::memory_order_relaxed))
    {
        if (std::abs (current - target) < 0.01f)
        {
            current = target;
        }
        else
        {
            // At 50 ms and 48000 Hz the time constant is 2400 samples, so a 512-sample block gives
            // a fraction of 1 - exp(-512 / 2400), about 0.19. A zero-length block does not move
            // the tempo, and a zero time constant jumps straight to the target.
            const float timeConstant = getSmoothingMs() / 1000.0f * (float) rate;
            const float fraction = numSamples <= 0 ? 0.0f
                                 : timeConstant > 0.0f ? 1.0f - std::exp (-(float) numSamples / timeConstant)
                                                       : 1.0f;

            dsp::smoothTowards (current, target, fraction);

            // Snaps once within 0.1 BPM, so the glide ends instead of creeping toward the target
            // forever.
            if (std::abs (current - target) <= 0.1f)
                current = target;

            if (rate > 0.0 && current > 0.0f)
                setSampleCounts (current);
        }
    }
    else
    {
        current = target;
    }

    currentTempo.store (current, std::memory_order_relaxed);

    // The position just past the block's last sample; negative block lengths count as zero.
    const double end = block.at (juce::jmax (0, numSamples));
    positionSamples.store (end, std::memory_order_relaxed);
    totalSamples.fetch_add ((std::uint64_t) juce::jmax (0, numSamples), std::memory_order_relaxed);

    const double beat = getSamplesPerBeat();
    const double bar = getSamplesPerBar();

    if (beat > 0.0 && bar > 0.0)
    {
        const double p = juce::jmax (0.0, end + getPositionOffset());

        if (std::isfinite (p))
        {
            // Clamped before the int conversion, which would be undefined for a very long run.
            barIndex.store ((int) juce::jmin (p / bar, (double) std::numeric_limits<int>::max()), std::memory_order_relaxed);
            beatInBar.store ((int) (std::fmod (p, bar) / beat), std::memory_order_relaxed);
        }
    }
}

//==============================================================================
namespace
{
    using dsp::finiteOrZero;

    template <typename SampleAt>
    void findOnsets (SampleAt&& sampleAt, int numSamples, const BlockPlace& block, double sampleRate, OnsetRing& onsets) noexcept
    {
        constexpr int window = BeatClock::onsetWindow;

        float previous = 0.0f;

        // Windows step by onsetHop, and only windows that end inside the block are measured.
        for (int offset = 0; offset + window < numSamples; offset += BeatClock::onsetHop)
        {
            double sum = 0.0;

            for (int i = 0; i < window; ++i)
            {
                const double x = sampleAt (offset + i);
                sum += x * x;
            }

            const auto rms = (float) std::sqrt (sum / window);
            const auto rise = rms - previous;

            // An onset is a rise in RMS above the threshold on a window that is not near silence.
            // Its strength is the rise relative to the threshold, capped at 1.
            if (rise > BeatClock::onsetThreshold && rms > 0.01f)
            {
                const double position = block.at (offset);
                onsets.push ({ position,
                               sampleRate > 0.0 ? position / sampleRate : 0.0,
                               juce::jmin (rise / BeatClock::onsetThreshold, 1.0f) });
            }

            previous = rms;
        }
    }
}

void BeatClock::processOnsets (const float* mono, int numSamples, double blockStartSamples) noexcept
{
    if (mono == nullptr || numSamples < onsetWindow)
        return;

    findOnsets ([mono] (int i) { return finiteOrZero (mono[i]); },
                numSamples, BlockPlace { blockStartSamples }, getSampleRate(), onsets);

    if (onsets.size() >= 4)
        correctPhase();
}

void BeatClock::processOnsets (const float* left, const float* right, int numSamples, const BlockPlace& block) noexcept
{
    if (left == nullptr || numSamples < onsetWindow)
        return;

    // Mono input through the stereo path averages the left channel with itself.
    if (right == nullptr)
        right = left;

    findOnsets ([left, right] (int i) { return finiteOrZero ((left[i] + right[i]) * 0.5f); },
                numSamples, block, getSampleRate(), onsets);

    if (onsets.size() >= 4)
        correctPhase();
}

void BeatClock::correctPhase() noexcept
{
    const int count = onsets.size();

    if (count < 4)
        return;

    const double rate = getSampleRate();
    std::array<double, OnsetRing::capacity> differences {};
    int numDifferences = 0;

    for (int i = 1; i < count; ++i)
    {
        const double d = onsets[i].samplePosition - onsets[i - 1].samplePosition;

        // Only gaps that are positive and shorter than two seconds of samples are counted.
        if (d > 0.0 && d < 2.0 * rate)
            differences[(std::size_t) numDifferences++] = d;
    }

    if (numDifferences == 0)
        return;

    std::sort (differences.begin(), differences.begin() + numDifferences);

    if (differences[(std::size_t) (numDifferences / 2)] <= 0.0)
        return;

    const double beat = getSamplesPerBeat();

    if (! (beat > 0.0))
        return;

    const double last = onsets.newest().samplePosition;
    // The distance from the newest onset to the nearest beat. With a 24000-sample beat and an
    // onset at 48120, round(2.005) is 2, so the error is 120 and the offset becomes -120.
    const double error = last - std::round (last / beat) * beat;

    // Errors within 10 samples are ignored, and so are errors of half a beat or more, which could
    // lie nearer either beat. Each correction replaces the earlier offset instead of adding to it.
    if (std::abs (error) > 10.0 && std::abs (error) < 0.5 * beat)
        positionOffset.store (-error, std::memory_order_relaxed);
}
