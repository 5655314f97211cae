#include "engines/KorruptEngine.h"

#include "dsp/ApproxMath.h"
#include "dsp/ArrayStatistics.h"
#include "dsp/OnePole.h"
#include "dsp/VectorTanh.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int maxBlockSamples = 8192;
    constexpr float twoDbUp = 1.2589254f;    // 10^(2/20)
    constexpr float twoDbDown = 0.7943282f;  // 10^(-2/20)

    int truncated (double x) noexcept { return (int) x; }

    void sizeLine (KorruptEngine::Line& line, int leftLength, int rightLength, bool emptyFirst)
    {
        if (emptyFirst)
        {
            line.left.clear();
            line.right.clear();
        }
        line.left.resize ((size_t) std::max (0, leftLength), 0.0f);
        line.right.resize ((size_t) std::max (0, rightLength), 0.0f);

        // A new stream starts from silence: the echoes of the last one must not sound into it.
        std::fill (line.left.begin(), line.left.end(), 0.0f);
        std::fill (line.right.begin(), line.right.end(), 0.0f);
        line.writeIndex = 0;
    }

    float drift (float x) noexcept
    {
        return 0.3f * std::sin (1.3f * x + 1.5f) + 0.5f * std::sin (0.7f * x) + 0.2f * std::sin (2.9f * x + 3.7f);
    }

    /** drift of three values, every block: their nine sines in one pass of the close form (the
        library's floats while the literal forms are in use). */
    void drifts (const float (&x)[3], float (&out)[3]) noexcept
    {
        float sines[9];
        for (size_t k = 0; k < 3; ++k)
        {
            sines[3 * k] = 1.3f * x[k] + 1.5f;
            sines[3 * k + 1] = 0.7f * x[k];
            sines[3 * k + 2] = 2.9f * x[k] + 3.7f;
        }
        dsp::approx::sinEach (sines, sines, 9);
        for (size_t k = 0; k < 3; ++k)
            out[k] = 0.3f * sines[3 * k] + 0.5f * sines[3 * k + 1] + 0.2f * sines[3 * k + 2];
    }

    /** The control tick's share of the factory defaults: its intensities, goals and offsets
        and its gesture clock and count. The tick's thread only. */
    void resetTickTargets (KorruptEngine& e) noexcept
    {
        e.targetIntensity.fill (0.0f);
        for (auto& goal : e.targetIntensityGoal)
            goal.store (0.0f, std::memory_order_relaxed);
        e.targetOffsets = {};
        e.gestureClock = 0.0f;
        e.activeGestureCount = 0;
    }
}

KorruptEngine::KorruptEngine()
    : outputLimit ((size_t) (2 * maxBlockSamples), 0.0f)
{
    for (auto& visits : levelVisits)
        visits.store (0, std::memory_order_relaxed);

    character.fill (0.0f);
    character[10] = 1.0f;
    character[11] = 40.0f;
    character[12] = character[13] = character[14] = 0.5f;
    effectHistory.fill (-1);
    buildModulationTargets();
    softReset();
}

KorruptEngine::~KorruptEngine() = default;

void KorruptEngine::setClockSeed (std::optional<std::uint64_t> millisSince1970) noexcept
{
    clockSeed = millisSince1970;
    if (clockSeed.has_value())
        gestureGenerator.setSeed ((*clockSeed / 1000) ^ 0xcafebabe12345678ull);
}

void KorruptEngine::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    mirror.sampleRate.store (newSampleRate, std::memory_order_relaxed);

    const double sr = newSampleRate;
    const auto mono = [] (Line& line, int length, bool emptyFirst) { sizeLine (line, length, length, emptyFirst); };
    sizeLine (lines.warble, 2 * truncated (sr * 0.5), 0, false);
    sizeLine (lines.tape, 2 * truncated (sr * 2.0), 0, false);
    mono (lines.smear, truncated (sr * 0.1), false);
    mono (lines.driftEcho, truncated (sr * 0.5), false);
    mono (lines.threeTap, truncated (sr * 0.05), false);
    mono (lines.comb, truncated (sr * 0.2), false);
    mono (lines.doppler, truncated (sr * 0.02), false);
    mono (lines.flanger, truncated (sr * 0.01), false);
    mono (lines.chorus, truncated (sr * 0.03), false);
    mono (lines.grain, truncated (sr * 0.5), false);
    mono (lines.tempoEcho, std::max (1024, truncated (sr * 0.5)), true);
    mono (lines.repeat, std::max (4096, truncated (sr * 2.0)), true);
    mono (lines.wobble, std::max (1024, truncated (sr * 0.5)), true);
    mono (lines.freeze, std::max (2048, truncated (sr)), true);

    tempoBpm.store (120.0f, std::memory_order_relaxed);
    tempoTracker.prepare (newSampleRate, newBlockSize);
    trackedTempo = 120.0f;

    // Seeds: the clock unless a test pinned it.
    const auto t = clockSeed.has_value() ? *clockSeed : (std::uint64_t) juce::Time::currentTimeMillis();
    pcgState = t ^ 0xDEADBEEFCAFEBABEull;
    std::uint64_t u = t;
    for (int i = 14; i <= 18; ++i)
    {
        u = u * 6364136223846793005ull + 1442695040888963407ull;
        biases[(size_t) i] = (float) ((double) (u >> 33) / 2147483648.0);
    }

    const auto nextPcg = [this]
    {
        pcgState = pcgState * 6364136223846793005ull + 1ull;
        return pcgState;
    };
    for (auto& walk : walks)
    {
        const auto s = nextPcg();
        walk = { 2.0f * (float) ((double) (s >> 33) / 2147483648.0) - 1.0f, 0.0f,
                 0.95f + (float) (s & 0xff) / 2550.0f, 0.05f + (float) ((s >> 8) & 0xff) / 2550.0f };
    }
    for (auto& reverter : meanReverters)
    {
        const auto s = nextPcg();
        reverter = { 0.0f, 0.4f * (float) ((double) (s >> 33) / 2147483648.0) - 0.2f,
                     0.05f + (float) (s & 0xff) / 5100.0f, 0.1f + (float) ((s >> 8) & 0xff) / 2550.0f };
    }
    for (auto& slot : effectSlots)
    {
        const auto s = nextPcg();
        slot = { 0.5f + (float) ((s >> 32) & 0xffff) / 131070.0f, true };
    }

    // A new stream starts the output stage from silence: the held pair, the low-band memory
    // and the watch counters of the old stream would otherwise sound into the first blocks.
    levelMatch.fill (0.0f);
    lastGoodLeft = lastGoodRight = 0.0f;
    nonFiniteRun = silentRun = hotRun = 0;
    silenceRestoreClock = 0.0f;

    delayState = {};
    resetVoices();
    resetGrooveEffects();
    levelTracker.prepare (newSampleRate);
    transientDetector.prepare (newSampleRate);
    transientDetector.applyPreset (1);
    periodicityAnalyzer.prepare (newSampleRate, newBlockSize);
    intensityGovernor.prepare (newSampleRate, newBlockSize);
    gestureGenerator.prepare (newSampleRate);

    softReset();
}

//==============================================================================
void KorruptEngine::softReset() noexcept
{
    amount.store (0.0f, std::memory_order_relaxed);
    level.store (0, std::memory_order_relaxed);
    for (auto& visits : levelVisits)
        visits.store (0, std::memory_order_relaxed);

    behaviourState = 0;
    behaviourTime = 0.0f;
    behaviourGain = 1.0f;
    zone = 2;
    zoneBlend = 0.0f;
    effectHistory.fill (-1);
    effectHistoryIndex = 0;

    lorenzX = 0.1f; lorenzY = 0.0f; lorenzZ = 0.0f;
    logisticX = 0.4f;
    driftPhase = driftA = driftB = driftC = 0.0f;
    onsetEnvelope = silenceTime = blockRms = blockPeak = prevRms = 0.0f;
    onsetFlag = false;
    roughness = 0.5f;
    reseedTimer = driftTimer = 0.0f;

    driftRate = nudgeChance = warbleGain = crushGain = 1.0f;
    shapeExponent = 0.5f;
    nudgeCount = 0;
    nudgeCooldown = 0.0f;
    resetDelayEffects();
    resetToneEffects();
    delayDrive = stereoDrive = distortionDrive = 0.0f;
    glitchActive = false;
    glitchTime = glitchDrive = glitchReplay = glitchBalance = 0.0f;
    dcState.fill (0.0f);
    mirrorControlState();
}

void KorruptEngine::fullReset() noexcept
{
    resetSettings();
    resetTickTargets (*this);
    resetRunningState();
}

void KorruptEngine::resetSettings() noexcept
{
    active.store (false, std::memory_order_relaxed);
    amount.store (0.0f, std::memory_order_relaxed);
    level.store (0, std::memory_order_relaxed);
    safeMode.store (true, std::memory_order_relaxed);
    outputTrim.store (1.0f, std::memory_order_relaxed);
    wetMix.store (0.75f, std::memory_order_relaxed);
    tempoBpm.store (120.0f, std::memory_order_relaxed);
}

void KorruptEngine::resetRunningState() noexcept
{
    hardMode = false;
    fadingOut.store (false, std::memory_order_relaxed);
    fadeGain = 1.0f;
    behaviourState = 0;
    behaviourGain = 1.0f;
    nonFiniteRun = silentRun = hotRun = safetyTrips = 0;
    activityRing.fill (0.0f);
    levelMatch.fill (0.0f);
    dcState.fill (0.0f);
    lorenzX = 0.1f; lorenzY = 0.0f; lorenzZ = 0.0f;
    logisticX = 0.4f;
    zone = 2;
    tempoConfidence = 0.0f;
    tempoTracker.reset();
    trackedTempo = 120.0f;
    resetGrooveEffects();
    beatWobbleDepth = beatWobble = 0.0f;
    grooveEffectOn.fill (true);

    for (auto* line : { &lines.warble, &lines.tape, &lines.smear, &lines.driftEcho, &lines.threeTap, &lines.comb,
                        &lines.doppler, &lines.flanger, &lines.chorus, &lines.grain, &lines.tempoEcho,
                        &lines.repeat, &lines.wobble, &lines.freeze })
    {
        std::fill (line->left.begin(), line->left.end(), 0.0f);
        std::fill (line->right.begin(), line->right.end(), 0.0f);
    }

    // The effects' own memories (feedback pairs, filter states, live grains) hold the old
    // stream as much as the lines do: with the lines empty they would still sound its tail.
    delayState = {};
    resetDelayEffects();
    resetToneEffects();

    lcgState = 12345u;
    std::fill (character.begin(), character.begin() + 10, 0.0f);
    mirrorControlState();
}

void KorruptEngine::setOutputTrimDb (float dB) noexcept
{
    float gain;
    if (dB < -24.0f)
        gain = std::pow (10.0f, -24.0f / 20.0f);
    else if (std::isnan (dB))
        gain = 0.0f;
    else
        gain = std::pow (10.0f, std::min (dB, 0.0f) / 20.0f);

    outputTrim.store ((std::isfinite (gain) && gain > 0.0f) ? std::clamp (gain, 0.01f, 2.0f) : 1.0f,
                      std::memory_order_relaxed);
}

void KorruptEngine::reseedLevel (int newLevel) noexcept
{
    const int index = std::clamp (newLevel, 0, 10);
    reseedFor (index, (std::uint32_t) levelVisits[(size_t) index].load (std::memory_order_relaxed));
}

void KorruptEngine::reseedFor (int index, std::uint32_t visits) noexcept
{
    std::uint32_t x = (visits * 67890u + (std::uint32_t) index * 12345u) ^ 0xDEADBEEFu;

    std::array<std::uint32_t, 15> steps {};
    for (auto& step : steps)
    {
        x = x * 1103515245u + 12345u;
        step = x;
    }

    const auto k = [&steps] (int i) { return (float) ((steps[(size_t) i] >> 16) % 1000u); };
    for (int i = 0; i < 10; ++i)
        character[(size_t) i] = (k (i) / 1000.0f - 0.5f) * 0.7f;

    character[10] = k (10) / 200.0f + 0.5f;
    character[11] = (float) ((steps[11] >> 16) % 75u + 5u);
    character[12] = k (12) / 500.0f + 0.1f;
    character[13] = k (13) / 200.0f + 0.05f;
    character[14] = k (14) / 500.0f + 0.02f;
    lcgState = steps[14];
}

//==============================================================================
void KorruptEngine::requestSoftReset() noexcept
{
    // The visit counts belong to the knob's side; clearing them here keeps the next knob move
    // from counting against the old visits before the audio thread has taken the request.
    for (auto& visits : levelVisits)
        visits.store (0, std::memory_order_relaxed);
    softResetRequested.store (true, std::memory_order_release);
}

void KorruptEngine::toggleActive() noexcept
{
    const bool wasActive = active.load (std::memory_order_relaxed);
    active.store (! wasActive, std::memory_order_relaxed);

    if (wasActive)
    {
        requestSoftReset();
        clearOffsetsOnSwitchOff();
    }
}

void KorruptEngine::clearOffsetsOnSwitchOff() noexcept
{
    // The effects would otherwise keep the last offsets pushed, up to their full swing,
    // while nothing moves them any more; a later switch-on starts from nothing too.
    publishedByTick.intensity.fill (0.0f);
    publishedByTick.offsets = {};
    published.publish (publishedByTick);
    offsetClearRequested.store (true, std::memory_order_release);
}

void KorruptEngine::requestFullReset() noexcept
{
    const bool wasActive = active.load (std::memory_order_relaxed);

    // The settings are the message thread's: they change now, so that a switch made before
    // the next block is not undone by it. The rest belongs to the audio thread.
    resetSettings();
    resetTickTargets (*this);
    for (auto& visits : levelVisits)
        visits.store (0, std::memory_order_relaxed);

    if (wasActive)
        clearOffsetsOnSwitchOff();

    fullResetRequested.store (true, std::memory_order_release);
}

void KorruptEngine::requestFade() noexcept
{
    fadeRequested.store (true, std::memory_order_release);
}

void KorruptEngine::requestReseed (int newLevel) noexcept
{
    const int index = std::clamp (newLevel, 0, 10);
    const int visits = std::clamp (levelVisits[(size_t) index].load (std::memory_order_relaxed), 0, (1 << 26) - 1);
    reseedRequest.store (visits * 16 + index, std::memory_order_release);
}

void KorruptEngine::setLevelFromKnob (int newLevel) noexcept
{
    if (! active.load (std::memory_order_relaxed))
        return;

    newLevel = std::clamp (newLevel, 0, 10);
    if (newLevel != level.load (std::memory_order_relaxed) && newLevel > 0)
    {
        levelVisits[(size_t) newLevel].fetch_add (1, std::memory_order_relaxed);
        requestReseed (newLevel);
    }

    level.store (newLevel, std::memory_order_relaxed);
    amount.store ((float) newLevel / 10.0f, std::memory_order_relaxed);
}

void KorruptEngine::serviceRequests() noexcept
{
    if (fullResetRequested.exchange (false, std::memory_order_acquire))
        resetRunningState();

    if (softResetRequested.exchange (false, std::memory_order_acquire))
        softReset();

    if (fadeRequested.exchange (false, std::memory_order_acquire))
    {
        fadeGain = 1.0f;
        fadingOut.store (true, std::memory_order_relaxed);
    }

    analysisRequests.apply (transientDetector, intensityGovernor);

    const int request = reseedRequest.exchange (-1, std::memory_order_acquire);
    if (request >= 0)
    {
        // The visit count travels with the request: a later knob move may already have
        // counted another visit, and the character values must be those of this one.
        reseedFor (request % 16, (std::uint32_t) (request / 16));
        mirrorControlState();
    }

    if (offsetClearRequested.exchange (false, std::memory_order_acquire))
        pushZeros();
}

//==============================================================================
void KorruptEngine::process (float* left, float* right, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    serviceRequests();

    if (left == nullptr || right == nullptr || numSamples < 1 || numSamples > maxBlockSamples
        || ! active.load (std::memory_order_relaxed))
        return;

    // Whatever the engine then does with the block (fade it, leave it, corrupt it), a sample
    // that is not a number leaves it as silence.
    for (int i = 0; i < numSamples; ++i)
    {
        if (! std::isfinite (left[i]))  left[i] = 0.0f;
        if (! std::isfinite (right[i])) right[i] = 0.0f;
    }

    if (fadingOut.load (std::memory_order_relaxed))
    {
        processPanicFade (left, right, numSamples);
        return;
    }

    if (amount.load (std::memory_order_relaxed) < 0.001f)
        return;

    if (! (sampleRate > 0.0 && sampleRate <= 384000.0))
        sampleRate = 44100.0;

    published.acquire();
    readBlockSettings();

    levelTracker.measure (left, right, numSamples);
    if (transientDetectorOn.load (std::memory_order_relaxed))
        onsetStrength = transientDetector.process (left, right, numSamples);

    float e = std::clamp (amount.load (std::memory_order_relaxed), 0.0f, 1.0f);
    if (blockSettings.safeMode)
        e = std::min (e, 0.7f);

    const float dt = std::clamp ((float) numSamples / (float) sampleRate, 0.0001f, 0.1f);
    engineTime += dt;

    e = runAnalysis (left, right, numSamples, e, dt);
    effectiveAmount = e;
    runBlockRateSteps (left, right, numSamples, e, dt);
    runSampleChain (left, right, numSamples);
    runEndOfBlock (left, right, numSamples);
    mirrorControlState();
}

void KorruptEngine::readBlockSettings() noexcept
{
    auto& b = blockSettings;
    b.safeMode = safeMode.load (std::memory_order_relaxed);
    b.periodicityOn = periodicityOn.load (std::memory_order_relaxed);
    b.governorOn = governorOn.load (std::memory_order_relaxed);
    b.gestureGeneratorOn = gestureGeneratorOn.load (std::memory_order_relaxed);
    b.outputTrim = outputTrim.load (std::memory_order_relaxed);

    const float mix = wetMix.load (std::memory_order_relaxed);
    b.wetMix = std::isfinite (mix) ? std::clamp (mix, 0.0f, 1.0f) : 0.75f;
}

void KorruptEngine::processPanicFade (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples && fadeGain > 0.001f; ++i)
    {
        fadeGain *= 0.9995f;
        left[i] *= fadeGain;
        right[i] *= fadeGain;
    }

    if (fadeGain < 0.001f)
        fadingOut.store (false, std::memory_order_relaxed);
}

float KorruptEngine::runAnalysis (const float* left, const float* right, int numSamples, float e, float dt) noexcept
{
    if (blockSettings.periodicityOn)
        periodicityAnalyzer.process (left, right, numSamples, tempoBpm.load (std::memory_order_relaxed), onsetStrength);

    if (! blockSettings.governorOn)
        return e;

    double sumSquares = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const float m = (left[i] + right[i]) * 0.5f;
        if (std::isfinite (m))
            sumSquares += (double) m * m;
    }
    const float rms = (float) std::sqrt (sumSquares / numSamples);
    const float levelDb = rms <= 0.0001f ? -60.0f : 20.0f * std::log10 (rms);

    const auto& analyser = periodicityAnalyzer;
    GovernorInput input;
    input.levelDb = levelDb;
    input.dynamicRange = std::max (20.0f * std::log10 (blockSettings.outputTrim), -100.0f) - levelDb;
    input.onset = onsetStrength;
    input.beatStrength = tempoConfidence;
    input.phase = analyser.loopPhase;
    input.loopEligible = analyser.loopEligible;
    input.loopScore = analyser.loopScore;
    input.loopStrength = analyser.loopEligible ? std::min (analyser.loopScore * analyser.best.beatAlignment, 1.0f) : 0.0f;
    input.stability = 1.0f - std::min (std::abs (transientDetector.logit) / 5.0f, 1.0f);
    governorOutput = intensityGovernor.process (input, dt);

    switch (governorOutput.state)
    {
        case IntensityGovernor::idle:
        case IntensityGovernor::cooldown: return e * 0.1f;
        case IntensityGovernor::armed:    return e * 0.3f;
        default:                          return e * (governorOutput.intensity * 0.7f + 0.3f);
    }
}

void KorruptEngine::runBlockRateSteps (const float* left, const float* right, int numSamples, float e, float dt) noexcept
{
    // Lorenz attractor, one Euler step from the old values.
    const float h = dt * 0.5f;
    const float x = lorenzX, y = lorenzY, z = lorenzZ;
    lorenzX = std::clamp (x + 10.0f * (y - x) * h, -30.0f, 30.0f);
    lorenzY = std::clamp (y + ((28.0f - z) * x - y) * h, -30.0f, 30.0f);
    lorenzZ = std::clamp (z + (x * y - (8.0f / 3.0f) * z) * h, 0.0f, 50.0f);

    logisticX = std::clamp (3.9f * logisticX * (1.0f - logisticX), 0.001f, 0.999f);

    updateWalks (dt);
    analyseBlock (left, right, numSamples);

    reseedTimer += dt;
    if (reseedTimer > 2.0f)
    {
        reseedLevel (level.load (std::memory_order_relaxed));
        reseedTimer = 0.0f;
        updateZone (true);
        drawCharacterRates();
    }

    driftTimer += dt * 0.1f;
    if (driftTimer > 1.0f)
    {
        for (int j = 0; j < 10; ++j)
        {
            const float o = (float) j * 0.5f + engineTime;
            character[(size_t) j] = std::clamp (character[(size_t) j] + 0.05f * drift (o), -0.5f, 0.5f);
        }
        driftTimer = 0.0f;
    }

    updateZone (false);

    driftPhase += dt * driftRate;
    float walked[3];
    drifts ({ 0.5f * driftPhase, 1.3f * driftPhase + 10.0f, 2.7f * driftPhase + 20.0f }, walked);
    driftA = walked[0];
    driftB = walked[1];
    driftC = walked[2];

    stepNudges (dt);

    const float a = amount.load (std::memory_order_relaxed);
    const auto& intensity = published.current().intensity;
    const auto intensityOf = [this, &intensity] (int fieldIndex, int target)
    {
        return targetFields[(size_t) fieldIndex].load (std::memory_order_relaxed) != nullptr ? intensity[(size_t) target] : 0.0f;
    };
    delayDrive = std::clamp (0.95f * delayDrive + 0.1f * a * intensityOf (delayVerbField, 1), 0.0f, 1.0f);
    stereoDrive = std::clamp (0.95f * stereoDrive + 0.08f * a * intensityOf (stereoUtilityField, 0), 0.0f, 1.0f);
    distortionDrive = std::clamp (0.95f * distortionDrive + 0.12f * a * intensityOf (distortionField, 2), 0.0f, 1.0f);

    stepBehaviour (numSamples);
    computeLevels (e);
    stepGlitchEvent (numSamples, e);
}

void KorruptEngine::analyseBlock (const float* left, const float* right, int numSamples) noexcept
{
    double sumSquares = 0.0, edges = 0.0;
    float peak = 0.0f, previousL = 0.0f, previousR = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        const float m = (left[i] + right[i]) * 0.5f;
        if (std::isfinite (m))
        {
            sumSquares += (double) m * m;
            peak = std::max (peak, std::abs (m));
            edges += std::abs (left[i] - previousL) + std::abs (right[i] - previousR);
            previousL = left[i];
            previousR = right[i];
        }
    }

    const float rms = (float) std::sqrt (sumSquares / numSamples);
    blockPeak = peak;
    roughness = (float) (edges / numSamples);

    const float rise = rms - prevRms;
    onsetFlag = rise > 0.05f && rms > 0.1f;
    onsetEnvelope = std::max (rise * 5.0f, onsetEnvelope * 0.9f);
    silenceTime = rms < 0.001f ? silenceTime + (float) numSamples / (float) sampleRate : 0.0f;

    prevRms = blockRms;
    blockRms = rms;
}

void KorruptEngine::stepGlitchEvent (int numSamples, float e) noexcept
{
    if (glitchActive)
    {
        glitchTime += (float) numSamples / (float) sampleRate;
        const float q = glitchTime / ((1.0f - e) * 1.5f + 0.5f);
        if (q >= 1.0f)
        {
            glitchActive = false;
            glitchDrive = glitchReplay = glitchBalance = 0.0f;
        }
        else
        {
            const float s = std::sin (juce::MathConstants<float>::pi * q);
            glitchDrive = 1.5f * s * e;
            glitchReplay = 0.8f * s * e;
            glitchBalance = 2.0f * q - 1.0f;
        }
        return;
    }

    if ((int) ((draw() >> 16) % 10000u) < (int) (20.0f * e * e))
    {
        glitchActive = true;
        glitchTime = 0.0f;
    }
}

//==============================================================================
void KorruptEngine::runSampleChain (float* left, float* right, int numSamples) noexcept
{
    // Fixed for the block: the ceiling the safety stage promises, the blend and the low-band step.
    const float trim = blockSettings.outputTrim;
    const float ceiling = (trim > 0.0f && trim <= 2.0f) ? trim : 1.0f;
    const float wet = blockSettings.wetMix;
    const float restoreStep = 1.0f / (float) sampleRate;
    const float lowBandCorner = 80.0f / (float) sampleRate;
    const float lowBandStep = lowBandCorner / (lowBandCorner + 1.0f);

    // The chain takes a run of working pairs at a time; the output stage then goes through the
    // run sample by sample. Their states are apart, except that a safety trip lowers the amount
    // two chain effects time their draws by: the rest of the run still has the old amount.
    auto& scratch = chainScratch;
    for (int start = 0; start < numSamples; start += chainRun)
    {
        const int n = std::min (chainRun, numSamples - start);
        float* const runL = left + start;
        float* const runR = right + start;

        // A non-finite input counts as silence in the dry pair too, so the blend never carries it.
        for (int i = 0; i < n; ++i)
        {
            scratch.wetL[(size_t) i] = scratch.dryL[(size_t) i] = std::isfinite (runL[i]) ? runL[i] : 0.0f;
            scratch.wetR[(size_t) i] = scratch.dryR[(size_t) i] = std::isfinite (runR[i]) ? runR[i] : 0.0f;
        }

        if (corruptionsOn)
            runCorruptions (scratch.wetL.data(), scratch.wetR.data(), n);
        if (chainHook != nullptr)
            for (int i = 0; i < n; ++i)
                chainHook (scratch.wetL[(size_t) i], scratch.wetR[(size_t) i], chainHookContext);

        // The safety stage's filters hear only the chain's pairs: over the run first, its watch
        // then sample by sample with the rest of the stage.
        safetyFilterRun (scratch.wetL.data(), scratch.wetR.data(), n);

        outputStageRun (runL, runR, start, n, ceiling, wet, restoreStep, lowBandStep);
    }
}

namespace korruptoutput
{
    /** The low-band match of one channel over a run, in place: where the wet low band's level
        (its memory's magnitude) stands more than 2 dB from the dry's, the wet low band is
        scaled to 2 dB from it. Comparing the level ratio with the 2 dB factors is the decibel
        test without a log. Both corrections are worked out for every sample and one chosen, so
        the pass runs over the whole run at once; each is the per-sample expression. */
    void matchRun (float* wet, const float* low, const float* dryLow, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const float wetLevel = std::abs (low[i]) + 0.0001f;
            const float dryLevel = std::abs (dryLow[i]) + 0.0001f;
            const float ratio = wetLevel / dryLevel;
            const float raised = wet[i] - low[i] + twoDbUp * dryLevel / wetLevel * low[i];
            const float lowered = wet[i] - low[i] + twoDbDown * dryLevel / wetLevel * low[i];
            wet[i] = ratio > twoDbUp ? raised : ratio < twoDbDown ? lowered : wet[i];
        }
    }

    /** softClip of every value of a run, in place: the tanh of the whole run in one array pass
        (the close form, within 2.5e-7 of the library's; none when no value reaches the knee), each value then chosen as
        softClip chooses. The values are finite. */
    void softClipRun (float* v, float* work, int n, float knee, float range) noexcept
    {
        bool reached = false;
        for (int i = 0; i < n; ++i)
        {
            const float magnitude = std::abs (v[i]);
            reached = reached || ! (magnitude < knee);
            work[i] = 2.0f * (magnitude - knee);
        }
        if (! reached)
            return;
        dsp::approx::tanhEach (work, work, n);
        for (int i = 0; i < n; ++i)
        {
            const float x = v[i];
            if (! (std::abs (x) < knee))
                v[i] = (x > 0.0f ? 1.0f : -1.0f) * (knee + range * work[i]);
        }
    }
}

// The output stage over a run, in passes that each keep the per-sample order of their own state:
// the watch (its counters and the last good pair) sample by sample; the low bands' four one-pole
// memories side by side; the match's choice, the ceiling and the blend, which hear nothing but
// their own sample, over the whole run; the silence clock sample by sample again. Each pass
// gives the floats the per-sample stage gives, as the passes only regroup its steps.
void KorruptEngine::outputStageRun (float* runL, float* runR, int start, int n, float ceiling, float wet,
                                    float restoreStep, float lowBandStep) noexcept
{
    auto& q = chainScratch;
    const float dry = 1.0f - wet;
    float* const wetL = q.a.data();
    float* const wetR = q.b.data();
    const float* const dryL = q.dryL.data();
    const float* const dryR = q.dryR.data();

    for (int i = 0; i < n; ++i)
        safetyWatch (wetL[i], wetR[i], q.d[(size_t) i] != 0.0f, dryL[i], dryR[i], ceiling);

    // The chain's own pair (wetL, wetR of the scratch) is spent: its arrays take the dry lows.
    float* const lowL = q.c.data();
    float* const lowR = q.d.data();
    float* const dryLowL = q.wetL.data();
    float* const dryLowR = q.wetR.data();
    float memory[4] = { levelMatch[0], levelMatch[1], levelMatch[2], levelMatch[3] };
    for (int i = 0; i < n; ++i)
    {
        dsp::smoothTowards (memory[0], wetL[i], lowBandStep);
        dsp::smoothTowards (memory[1], wetR[i], lowBandStep);
        dsp::smoothTowards (memory[2], dryL[i], lowBandStep);
        dsp::smoothTowards (memory[3], dryR[i], lowBandStep);
        lowL[i] = memory[0];
        lowR[i] = memory[1];
        dryLowL[i] = memory[2];
        dryLowR[i] = memory[3];
    }
    std::copy (std::begin (memory), std::end (memory), levelMatch.begin());

    korruptoutput::matchRun (wetL, lowL, dryLowL, n);
    korruptoutput::matchRun (wetR, lowR, dryLowR, n);

    // The match can lift the wet low band past the ceiling when the dry is louder; the
    // ceiling is the stage's promise, so it holds after the match too.
    for (int i = 0; i < n; ++i)
    {
        runL[i] = wet * std::clamp (wetL[i], -ceiling, ceiling) + dry * dryL[i];
        runR[i] = wet * std::clamp (wetR[i], -ceiling, ceiling) + dry * dryR[i];
    }

    for (int i = 0; i < n; ++i)
    {
        if (std::abs (runL[i]) + std::abs (runR[i]) < 0.0001f)
        {
            silenceRestoreClock += restoreStep;
            if (silenceRestoreClock > 1.0f)
            {
                const float gain = 0.25f + std::min (0.75f, (silenceRestoreClock - 1.0f) * 0.5f);
                runL[i] = dryL[i] * gain;
                runR[i] = dryR[i] * gain;
            }
        }
        else
        {
            silenceRestoreClock = 0.0f;
        }
    }

    float* const limit = outputLimit.data() + 2 * start;
    for (int i = 0; i < n; ++i)
    {
        limit[2 * i] = std::max (wet * ceiling + dry * std::abs (dryL[i]), std::abs (runL[i]));
        limit[2 * i + 1] = std::max (wet * ceiling + dry * std::abs (dryR[i]), std::abs (runR[i]));
    }
}

// The safety stage's soft clips and DC filter over a run (they hear nothing but the chain's pair
// and their own memory): the clipped pairs into a and b, whether the chain's pair was finite into
// d. A non-finite value from the chain is silenced before the filters so their memory stays
// finite, and the pair still counts as bad: the watch replaces it with the last good pair and
// counts the run, which a check after the clamp alone could never see.
void KorruptEngine::safetyFilterRun (const float* wetL, const float* wetR, int n) noexcept
{
    auto& q = chainScratch;
    for (int i = 0; i < n; ++i)
    {
        const auto k = (size_t) i;
        const bool finiteL = std::isfinite (wetL[i]), finiteR = std::isfinite (wetR[i]);
        q.d[k] = finiteL && finiteR ? 1.0f : 0.0f;
        q.a[k] = finiteL ? wetL[i] : 0.0f;
        q.b[k] = finiteR ? wetR[i] : 0.0f;
    }
    korruptoutput::softClipRun (q.a.data(), q.c.data(), n, 0.85f, 0.15f);
    korruptoutput::softClipRun (q.b.data(), q.c.data(), n, 0.85f, 0.15f);

    // The two channels' filters in one loop, so that their recursions overlap.
    float* const vL = q.a.data();
    float* const vR = q.b.data();
    float xL = dcState[0], yL = dcState[1], xR = dcState[2], yR = dcState[3];
    for (int i = 0; i < n; ++i)
    {
        const float inL = vL[i], inR = vR[i];
        yL = 0.995f * yL + inL - xL;
        yR = 0.995f * yR + inR - xR;
        if (! std::isfinite (yL))
            yL = 0.0f;
        if (! std::isfinite (yR))
            yR = 0.0f;
        xL = inL;
        xR = inR;
        vL[i] = yL;
        vR[i] = yR;
    }
    dcState = { xL, yL, xR, yR };
    korruptoutput::softClipRun (q.a.data(), q.c.data(), n, 0.95f, 0.05f);
    korruptoutput::softClipRun (q.b.data(), q.c.data(), n, 0.95f, 0.05f);
}

// Inline: the output stage's watch pass calls it for every sample (and no other unit does).
inline void KorruptEngine::safetyWatch (float& wetL, float& wetR, bool chainFinite, float dryL, float dryR, float ceiling) noexcept
{
    bool trip = false;
    wetL = std::clamp (wetL, -ceiling, ceiling);
    wetR = std::clamp (wetR, -ceiling, ceiling);

    if (chainFinite && std::isfinite (wetL) && std::isfinite (wetR))
    {
        nonFiniteRun = 0;
        lastGoodLeft = wetL;
        lastGoodRight = wetR;
    }
    else
    {
        wetL = lastGoodLeft;
        wetR = lastGoodRight;
        if (++nonFiniteRun > 10)
        {
            ++safetyTrips;
            trip = true;
        }
    }

    if (std::abs (wetL) < 0.00001f && std::abs (wetR) < 0.00001f && (std::abs (dryL) > 0.001f || std::abs (dryR) > 0.001f))
        trip = ++silentRun > 1000 || trip;
    else
        silentRun = 0;

    if (std::abs (wetL) > 0.99f || std::abs (wetR) > 0.99f)
        trip = ++hotRun > 5000 || trip;
    else
        hotRun = 0;

    if (trip && ! safetyEngaged)
    {
        safetyEngaged = true;
        safetyTime = 0.0f;
        amount.store (std::min (amount.load (std::memory_order_relaxed), 0.3f), std::memory_order_relaxed);
    }
}

//==============================================================================
void KorruptEngine::runEndOfBlock (float* left, float* right, int numSamples) noexcept
{
    const float seconds = (float) numSamples / (float) sampleRate;

    activityTimer += seconds;
    if (activityTimer > 0.1f)
    {
        activityTimer = 0.0f;
        activityRing[(size_t) activityIndex] = levels.crusher + levels.warble + levels.flanger + levels.varispeedEcho
                                               + levels.phaser + levels.chorus + levels.comb;
        activityIndex = (activityIndex + 1) % 32;

        const auto spread = dsp::meanAndVariance (activityRing);
        stagnation = (spread.variance < 0.01f && spread.mean > 0.1f) ? stagnation + 0.1f : stagnation * 0.95f;
        stagnation = std::clamp (stagnation, 0.0f, 1.0f);
    }

    if (stagnation > 0.5f)
    {
        updateZone (true);
        lcgState = lcgState * 1103515245u + (std::uint32_t) (int) (10000.0f * engineTime) + 12345u;
        reseedLevel (level.load (std::memory_order_relaxed));
        behaviourState = 7;
        behaviourTime = 0.0f;
        stagnation = 0.0f;
    }

    if (safetyEngaged)
    {
        safetyTime += seconds;
        if (safetyTime > 2.0f)
        {
            safetyEngaged = false;
            safetyTime = 0.0f;
        }
    }

    rideAndMatchLevel (left, right, numSamples);
    trackTempo (left, right, numSamples);

    if (beatWobbleDepth > 0.01f)
    {
        beatWobblePhase += 0.05f * seconds;
        beatWobblePhase -= std::floor (beatWobblePhase);
        const float p = beatWobblePhase;
        const float twoPi = juce::MathConstants<float>::twoPi;
        beatWobble = (0.5f * std::sin (twoPi * 2.3f * p) + std::sin (twoPi * p) + 0.3f * std::sin (twoPi * 0.7f * p))
                     * beatWobbleDepth * 0.2f;
    }
    else
    {
        beatWobble = 0.0f;
    }
}

void KorruptEngine::rideAndMatchLevel (float* left, float* right, int numSamples) noexcept
{
    const float a = amount.load (std::memory_order_relaxed);
    if (blockSettings.gestureGeneratorOn && a > 0.01f)
    {
        const auto row = [] (int z) -> const ZoneRow& { return zoneTable[(size_t) std::clamp (z, 0, 5)]; };
        const auto& from = row (zone);
        const auto& to = row (targetZone);
        const float energy = std::max (0.5f, (1.0f - zoneBlend) * from.energy + zoneBlend * to.energy);
        const float sustain = std::max (0.5f, (1.0f - zoneBlend) * from.sustain + zoneBlend * to.sustain);

        gestureGenerator.setAmount (a);
        gestureGenerator.style = energy > 0.7f    ? GestureGenerator::chaos
                                 : sustain > 0.7f ? GestureGenerator::breathe
                                 : a > 0.8f       ? GestureGenerator::glitch
                                                  : GestureGenerator::reactive;
        if (gestureGenerator.amount >= 0.001f)
            gestureGenerator.process (left, right, numSamples);
    }

    levelTracker.matchLevel (left, right, numSamples);

    // Both stages lift the whole block after the safety stage; neither may carry a sample past
    // the ceiling the stage promised.
    for (int i = 0; i < numSamples; ++i)
    {
        const float limitL = outputLimit[(size_t) (2 * i)], limitR = outputLimit[(size_t) (2 * i + 1)];
        left[i] = std::clamp (left[i], -limitL, limitL);
        right[i] = std::clamp (right[i], -limitR, limitR);
    }
}

void KorruptEngine::trackTempo (const float* left, const float* right, int numSamples) noexcept
{
    const float set = tempoBpm.load (std::memory_order_relaxed);
    if (set != trackedTempo && std::isfinite (set))
        tempoTracker.tempoBpm = set;

    tempoTracker.process (left, right, numSamples, (double) engineTime);
    trackedTempo = tempoTracker.tempoBpm;
    tempoBpm.store (trackedTempo, std::memory_order_relaxed);
    tempoConfidence = tempoTracker.tempoConfidence;
}
