/*
 * Runs one block of the mash engine. The input is cleaned, analysed and recorded into a stereo
 * ring of about 16 seconds, while a Lorenz system, damped random walks and an event clock decide
 * when events start and how much each event type weighs. Active slots play material back from the
 * ring in short stretches. Their sum is divided by the root of the number sounding, blended with
 * the dry signal and soft-clipped. Control-side setters raise atomic flags that serviceRequests
 * applies at the start of each process call, and level matching runs last.
 */
#include "engines/MashEngine.h"

#include "dsp/VectorTanh.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <tuple>

namespace
{
    // prepare never sizes the ring below 1024 frames, so only a ring smaller than any prepare
    // makes fails this test in process.
    constexpr int minimumHistory = 512;

    /** The root of each possible number of sounding slots, as std::sqrt gives it (worked out
        when the program starts, never on the audio thread). */
    const float soundingRoots[] = { 0.0f, std::sqrt (1.0f), std::sqrt (2.0f), std::sqrt (3.0f), std::sqrt (4.0f) };
}

MashEngine::MashEngine()
{
    for (auto& walk : walks)
        walk = {};
}

MashEngine::~MashEngine() = default;

void MashEngine::setClockSeed (std::optional<std::uint64_t> secondsSince1970) noexcept
{
    clockSeed = secondsSince1970;
    // An empty seed leaves the gesture generator's seed as it was, and prepare then seeds its own
    // stream from the wall clock. The two XOR constants differ, so one seed starts the two
    // generators from different states.
    if (clockSeed.has_value())
        gestureGenerator.setSeed (*clockSeed ^ 0xcafebabe12345678ull);
}

void MashEngine::prepare (double newSampleRate, int newBlockSize)
{
    // Any positive rate is taken as it is (the history never drops below 1024 frames); only a rate
    // no clock can run at falls back to 44.1 kHz.
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 44100.0;
    blockSize = std::max (newBlockSize, 1);

    // Capped at the largest int so the cast cannot overflow. For example, 48 kHz gives 768000
    // frames, and any rate below 64 Hz still gets 1024.
    const auto frames = std::min (16.0 * sampleRate, (double) std::numeric_limits<int>::max());
    const auto length = (size_t) std::max (1024, (int) frames);
    historyLeft.assign (length, 0.0f);
    historyRight.assign (length, 0.0f);
    writePos = 0;
    elapsed = beatPosition = 0.0;
    clockFires = eventsStarted = 0;

    for (auto& slot : slots)
    {
        slot.active = false;
        slot.fadeIn = 0.0f;
        slot.fadeOut = 1.0f;
    }
    dynamicWeights.fill (0.0f);
    for (auto& walk : walks)
    {
        walk.value = 0.0f;
        walk.target = 0.5f;
    }

    const auto seconds = clockSeed.has_value() ? *clockSeed : (std::uint64_t) (juce::Time::currentTimeMillis() / 1000);
    rngState = seconds ^ 0xdeadbeefcafebabeull;
    // With a fixed seed these draws repeat. They place the start at x in [1, 1.1), y in [0, 0.1)
    // and z in [25, 30).
    const float u1 = uniform(), u2 = uniform(), u3 = uniform();
    lorenzX = 1.0 + 0.1 * u1;
    lorenzY = 0.1 * u2;
    lorenzZ = 25.0 + 5.0 * u3;

    levelTracker.prepare (sampleRate);
    transientDetector.prepare (sampleRate);
    transientDetector.applyPreset (0);
    periodicityAnalyzer.prepare (sampleRate, blockSize);
    intensityGovernor.prepare (sampleRate, blockSize);
    gestureGenerator.prepare (sampleRate);
    gestureGenerator.style = GestureGenerator::glitch;
}

// Lighter than prepare: the ring's contents, the walks, the fade values and the Lorenz state carry
// on.
void MashEngine::reset() noexcept
{
    writePos = 0;
    elapsed = beatPosition = 0.0;
    eventClock = 0.0f;
    for (auto& slot : slots)
        slot.active = false;
    dynamicWeights.fill (0.0f);
}

void MashEngine::applyStyle() noexcept
{
    static constexpr float table[5][numEventTypes] = {
        { 0.35f, 0.1f, 0.05f, 0.0f, 0.3f, 0.2f, 0.0f, 0.0f },
        { 0.05f, 0.1f, 0.125f, 0.2f, 0.05f, 0.125f, 0.3f, 0.3f },
        { 0.1f, 0.05f, 0.5f, 0.2f, 0.125f, 0.15f, 0.125f, 0.125f },
        { 0.15f, 0.3f, 0.125f, 0.25f, 0.125f, 0.125f, 0.2f, 0.1f },
        { 0.3f, 0.125f, 0.1f, 0.125f, 0.2f, 0.4f, 0.0f, 0.0f },
    };

    // Choosing a style switches every event type back on.
    for (auto& on : typeEnabled)
        on.store (true, std::memory_order_relaxed);

    const int s = style.load (std::memory_order_relaxed);
    float sum = 0.0f;
    for (int k = 0; k < numEventTypes; ++k)
    {
        // Styles 1 to 5 pick a row, and any other value gives each type 0.125. For example, style
        // 1's row sums to 1.0 and stays as it is, while style 2's sums to 1.25 and each weight is
        // divided by 1.25.
        baseWeights[(size_t) k] = (s >= 1 && s <= 5) ? table[s - 1][k] : 0.125f;
        sum += baseWeights[(size_t) k];
    }
    if (sum > 0.01f)
        for (auto& w : baseWeights)
            w /= sum;

    publishedWeights.publish (baseWeights);
}

void MashEngine::toggleEnabled() noexcept
{
    const bool wasEnabled = enabled.load (std::memory_order_relaxed);
    enabled.store (! wasEnabled, std::memory_order_relaxed);

    // Only switching off asks for a clear, since serviceRequests also silences every slot while
    // the engine is off.
    if (wasEnabled)
        requestSlotClear();
}

void MashEngine::serviceRequests() noexcept
{
    // A switched-off engine must not resume old events when it is switched on again, even if
    // the clear request was overtaken by a quick off-on.
    const bool clear = slotClearRequested.exchange (false, std::memory_order_acquire);

    if (clear || ! enabled.load (std::memory_order_relaxed))
        for (auto& slot : slots)
            slot.active = false;

    if (resetRequested.exchange (false, std::memory_order_acquire))
        reset();

    analysisRequests.apply (transientDetector, intensityGovernor);
    publishedWeights.acquire();
}

float MashEngine::uniform() noexcept
{
    // A 64-bit linear congruential step. The top 31 bits divided by 2^31 give a value in [0, 1).
    rngState = rngState * 6364136223846793005ull + 1442695040888963407ull;
    return (float) ((double) (rngState >> 33) / 2147483648.0);
}

//==============================================================================
void MashEngine::process (float* left, float* right, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    serviceRequests();

    // This test comes after serviceRequests, so pending requests are still served while the engine
    // is off.
    if (! enabled.load (std::memory_order_relaxed) || left == nullptr || right == nullptr || numSamples < 1)
        return;

    // A non-finite input sample is silence for everything that follows, the recording included,
    // and for what follows the engine when it lets the block pass.
    for (int i = 0; i < numSamples; ++i)
    {
        if (! std::isfinite (left[i]))  left[i] = 0.0f;
        if (! std::isfinite (right[i])) right[i] = 0.0f;
    }

    const float a = amount.load (std::memory_order_relaxed);
    // The negated test also turns away a NaN amount. Below 0.001 the block passes dry and is not
    // recorded.
    if (! (a >= 0.001f) || historyLeft.size() < (size_t) minimumHistory)
        return;

    // prepare accepts rates under 1 kHz, and the first block that gets this far replaces them for
    // good.
    if (sampleRate < 1000.0)
        sampleRate = 44100.0;

    const float amountNow = std::min (a, 1.0f);
    // For example, 512 samples at 48 kHz give about 0.0107 s. The upper clamp keeps a huge block
    // from moving the sources more than 0.1 s.
    const float dt = std::clamp ((float) numSamples / (float) sampleRate, 0.0001f, 0.1f);

    // runModules must read the block before renderBlock overwrites it in place, so matchLevel
    // compares against the true input.
    runModules (left, right, numSamples, dt);
    stepSources (amountNow, dt);
    stepEventClock (amountNow, dt);
    stepFades();
    renderBlock (left, right, numSamples, amountNow);

    if (amountNow > 0.01f && gestureGeneratorOn.load (std::memory_order_relaxed))
    {
        gestureGenerator.setAmount (amountNow);
        if (gestureGenerator.amount >= 0.001f)
            gestureGenerator.process (left, right, numSamples);
    }
    levelTracker.matchLevel (left, right, numSamples);
}

void MashEngine::runModules (const float* left, const float* right, int n, float dt) noexcept
{
    levelTracker.measure (left, right, n);
    onsetStrength = transientDetector.process (left, right, n);
    if (periodicityOn.load (std::memory_order_relaxed))
        periodicityAnalyzer.process (left, right, n, tempoBpm.load (std::memory_order_relaxed), onsetStrength);

    if (! governorOn.load (std::memory_order_relaxed))
        return;

    const auto& analyser = periodicityAnalyzer;
    GovernorInput input;
    const float rms = levelTracker.inputRms;
    // For example, an RMS of 0.1 reads as -20 dB. Anything under 0.0001 reports -60 dB.
    input.levelDb = rms > 0.0001f ? 20.0f * std::log10 (rms) : -60.0f;
    input.dynamicRange = 6.0f;
    input.onset = onsetStrength;
    input.beatStrength = 0.8f;
    input.phase = (float) (beatPosition - std::floor (beatPosition));
    input.loopEligible = analyser.loopEligible;
    input.loopScore = analyser.loopScore;
    input.loopStrength = analyser.loopEligible ? std::min (analyser.loopScore * analyser.best.beatAlignment, 1.0f) : 0.0f;
    input.stability = 1.0f;
    governorOutput = intensityGovernor.process (input, dt);
}

void MashEngine::stepSources (float a, float dt) noexcept
{
    const double f = 0.3 * dt;
    const double x = lorenzX, y = lorenzY, z = lorenzZ;
    // One Euler step of the Lorenz system with 10, 28 and 8/3, its time scaled by 0.3.
    lorenzX = x + 10.0 * (y - x) * f;
    lorenzY = y + ((28.0 - z) * x - y) * f;
    lorenzZ = z + (x * y - (8.0 / 3.0) * z) * f;
    // Fixed windows map each axis to 0..1, so x = 0 gives lx = 0.5. The clamp holds values outside
    // the window at the ends.
    lx = std::clamp ((float) ((lorenzX + 20.0) / 40.0), 0.0f, 1.0f);
    ly = std::clamp ((float) ((lorenzY + 30.0) / 60.0), 0.0f, 1.0f);
    lz = std::clamp ((float) (lorenzZ / 50.0), 0.0f, 1.0f);

    for (auto& walk : walks)
    {
        const float u = uniform();
        // A damped spring pulls the walk toward its target, with a random push whose size scales
        // with noise.
        walk.velocity = (((u - 0.5f) * walk.noise * dt * 10.0f + (walk.target - walk.value) * 2.0f) * dt + walk.velocity) * walk.damping;
        walk.value = std::clamp (walk.value + walk.velocity, 0.0f, 1.0f);
    }

    const float bpm = tempoBpm.load (std::memory_order_relaxed);
    beatPosition = std::fmod (beatPosition + (double) bpm / 60.0 * dt, 4.0);
    // Catches the NaN that a non-finite tempo would leave, which fmod would carry forward on every
    // later block.
    if (! (beatPosition >= 0.0))
        beatPosition = 0.0;
    elapsed += dt;

    const float a2 = a * a;
    const auto w = [this] (int k) { return walks[(size_t) k].value; };
    auto& d = dynamicWeights;
    d[0] = a2 * (0.7f * lx + 0.3f * w (0));
    d[1] = a2 * (0.6f * ly + 0.4f * w (1));
    d[2] = a2 * (0.5f * w (2) + 0.5f * lz);
    d[3] = a2 * (0.35f * (ly + lx) + 0.3f * w (3));
    d[4] = a2 * (0.6f * std::abs (lx - ly) + 0.4f * w (4));
    d[5] = a2 * (0.6f * w (5) + 0.4f * lz);
    // Type 6 only grows when all three axes are high, and it gets half as much again above amount
    // 0.7. Type 7 follows a slow sine of elapsed time alone.
    d[6] = a2 * (2.0f * ly * lx * lz + 0.5f * w (6)) * (a > 0.7f ? 1.5f : 1.0f);
    d[7] = a2 * (0.5f * (float) std::sin (0.5 * elapsed) + 0.5f);

    float sum = 0.0f;
    for (auto& weight : d)
    {
        weight = std::clamp (weight, 0.0f, 1.0f);
        sum += weight;
    }
    // Weights are normalised only when they sum past 1. A sum of 2 halves each weight, while a sum
    // of 0.4 is left as it is.
    if (sum > 1.0f)
        for (auto& weight : d)
            weight /= sum;
}

void MashEngine::stepEventClock (float a, float dt) noexcept
{
    eventClock += dt;
    // The interval shortens with amount, from 0.5 s at a = 0.5 to 0.2 s at a = 1, then shifts by
    // up to 0.1 s either way with lx.
    if (eventClock >= std::max (0.8f - 0.6f * a, 0.05f) + (lx - 0.5f) * 0.2f)
    {
        ++clockFires;
        const float u = uniform();
        const float density = eventDensity.load (std::memory_order_relaxed);
        // A non-finite density counts as 1. A negative one counts as 0, so no events start.
        const float scale = std::isfinite (density) ? std::max (density, 0.0f) : 1.0f;
        // For example, with a = 1, ly = 1 and density 1, an event starts on 90 % of firings.
        if ((0.3f * ly + 0.7f) * (0.5f * a + 0.4f) * scale > u)
        {
            startEvent (a);
            ++eventsStarted;
        }
        // Zeroed whether or not an event started, so any overshoot past the interval is dropped.
        eventClock = 0.0f;
    }
}

void MashEngine::stepFades() noexcept
{
    for (auto& slot : slots)
    {
        if (! slot.active)
            continue;

        if (slot.fadeIn < 1.0f)
        {
            ++slot.fadeCount;
            // fadeIn rises one step per block, so its length in seconds follows the block size.
            slot.fadeIn = std::min ((float) slot.fadeCount / (float) slot.fadeSteps, 1.0f);
        }

        const double p = slot.position / std::max (slot.length, 1);
        // The fade-out begins only on the last repeat, past 90 % of the length: p = 0.95 gives
        // 0.5, and p = 1 gives 0.
        if (p > 0.9 && slot.repeatCount >= slot.repeats - 1)
            slot.fadeOut = std::max (1.0f - ((float) p - 0.9f) * 10.0f, 0.0f);
    }
}

void MashEngine::renderBlock (float* left, float* right, int n, float a) noexcept
{
    // Ranges from 0.6 at the lowest amount up to 1.0 at full amount.
    const float mixSetting = std::clamp (0.4f * a + 0.6f, 0.0f, 1.0f);
    for (int from = 0; from < n; from += renderStretch)
        mixStretch (left + from, right + from, std::min (renderStretch, n - from), mixSetting);
}

void MashEngine::recordStretch (const float* left, const float* right, int n, StretchReads& reads) noexcept
{
    // At most two runs of the ring: up to its end, then from its start.
    const int h = (int) historyLeft.size();
    reads.firstWrite = writePos;
    reads.written = n;

    for (int done = 0; done < n;)
    {
        // For example, with a 1024-frame ring, writePos 1000 and n = 64, the first run writes 24
        // frames to the end and the second writes 40 from 0.
        const int run = std::min (n - done, h - writePos);
        const auto at = (size_t) writePos;
        // The frames about to be overwritten are saved into reads first, so a slot reading them
        // during this stretch still gets their old values.
        std::copy_n (historyLeft.data() + at, run, reads.oldLeft + done);
        std::copy_n (historyRight.data() + at, run, reads.oldRight + done);
        std::copy_n (left + done, run, historyLeft.data() + at);
        std::copy_n (right + done, run, historyRight.data() + at);
        done += run;
        writePos += run;
        if (writePos == h)
            writePos = 0;
    }
}

void MashEngine::mixStretch (float* left, float* right, int n, float mixSetting) noexcept
{
    // Slot by slot over the stretch rather than sample by sample, and the soft clip over the
    // stretch at once. Each sample still sums its slots in slot order, and a slot reading a frame
    // this stretch records later reads it as it was: the same samples as one slot sample and one
    // tanh after the other.
    StretchReads reads;
    recordStretch (left, right, n, reads);

    float wetL[renderStretch] {}, wetR[renderStretch] {}, slotL[renderStretch], slotR[renderStretch];
    int sounding[renderStretch] {};
    int soundingEnd = 0;   // every slot plays from the stretch's start: nothing sounds from here on
    for (auto& slot : slots)
    {
        if (! slot.active)
            continue;
        // The fade product times the slot level, which can boost the slot up to twice.
        const float weight = std::clamp (slot.fadeOut * slot.fadeIn, 0.0f, 1.0f) * std::clamp (slot.level, 0.0f, 2.0f);
        // played counts samples from the stretch's start, and only those samples receive this
        // slot.
        const int played = renderSlotRun (slot, reads, n, slotL, slotR);
        soundingEnd = std::max (soundingEnd, played);
        for (int i = 0; i < played; ++i)
        {
            wetL[i] += weight * slotL[i];
            wetR[i] += weight * slotR[i];
            ++sounding[i];
        }
    }

    // Between events the stretch is only recorded: the signal passes as it came.
    if (soundingEnd == 0)
        return;

    static_assert (std::size (soundingRoots) == std::tuple_size_v<decltype (slots)> + 1, "a root for every count of slots");

    // The normalising divisions first, over the whole stretch in one loop the compiler can run
    // four wide (a silent sample divides 0 by 0 here, and its quotient is never read).
    for (int i = 0; i < soundingEnd; ++i)
    {
        // For example, when two slots sound, the sum is divided by the root of 2, about 1.414.
        const float norm = soundingRoots[sounding[i]];
        wetL[i] = wetL[i] / norm;
        wetR[i] = wetR[i] / norm;
    }

    // Left in the first half, right in the second: one tanh call over the samples that sound.
    float mixed[2 * renderStretch];
    float* const mixedL = mixed;
    // mixedR starts right after the sounding samples, so both halves form one contiguous run for
    // tanhEach.
    float* const mixedR = mixed + soundingEnd;
    for (int i = 0; i < soundingEnd; ++i)
    {
        mixedL[i] = mixedR[i] = 0.0f;
        if (sounding[i] == 0)
            continue;

        float wl = wetL[i], wr = wetR[i];
        float mix = mixSetting;
        // A non-finite wet sample, or one above 10 in either channel, is replaced by the last good
        // pair at half the mix.
        if (! std::isfinite (wl) || ! std::isfinite (wr) || std::abs (wl) > 10.0f || std::abs (wr) > 10.0f)
        {
            mix *= 0.5f;
            wl = lastWetLeft;
            wr = lastWetRight;
        }
        else
        {
            lastWetLeft = wl;
            lastWetRight = wr;
        }
        mixedL[i] = mix * wl + (1.0f - mix) * left[i];
        mixedR[i] = mix * wr + (1.0f - mix) * right[i];
    }

    dsp::tanhEach (mixed, mixed, 2 * soundingEnd);
    for (int i = 0; i < soundingEnd; ++i)
        if (sounding[i] > 0)
        {
            // Samples no slot sounded, including everything past soundingEnd, keep the input as it
            // came. A non-finite result also falls back to the input.
            left[i] = std::isfinite (mixedL[i]) ? mixedL[i] : left[i];
            right[i] = std::isfinite (mixedR[i]) ? mixedR[i] : right[i];
        }
}
