/*
 * Runs one of twelve time effects over a stereo buffer in place, then blends it with the dry
 * signal through smoothed output gain and wet share and soft-clips the result. `prepare` sizes
 * every ring from the sample rate; `process` takes pending trigger presses, reads all knobs once
 * into a `BlockSettings`, and cuts the buffer into chunks of `scratchFrames`. Each chunk is
 * cleaned of non-finite samples, appended to the shared stereo `history` ring, copied as dry, then
 * sent to micro-pitch (mode 0), granular (mode 1) or a time-mode engine that reads `history`. The
 * loop position, repeat count and gate phase live here and are handed to the engines by pointer,
 * so trigger handling and the engines share them across chunks.
 */
#include "effects/timepro/HeightAndWeightProcessor.h"
#include "effects/timepro/ReverseMode.h"
#include "effects/timepro/StretchMode.h"
#include "dsp/RingRead.h"
#include "dsp/VectorMath.h"
#include "dsp/VectorTanh.h"
#include "dsp/CommonMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    using dsp::twoPi;

    using dsp::finiteOrZero;
}

// The scratch buffers are sized once here, so no chunk ever needs them to grow on the audio
// thread.
HeightAndWeightProcessor::HeightAndWeightProcessor()
{
    dryLeft.resize ((size_t) scratchFrames);
    dryRight.resize ((size_t) scratchFrames);
    monoRight.resize ((size_t) scratchFrames);
}

//==============================================================================
void HeightAndWeightProcessor::prepare (double newSampleRate, int)
{
    // Resizing keeps what the buffers hold, so a second prepare at the same rate resumes them.
    const bool usable = std::isfinite (newSampleRate) && newSampleRate > 0.0;
    // An unusable rate turns into 0, so every ring below resizes to empty, `historyFrames` becomes
    // 0 and `process` returns at once.
    const double rate = usable ? newSampleRate : 0.0;
    if (usable)
        sampleRate.store (newSampleRate, std::memory_order_relaxed);

    // Four seconds of interleaved stereo: at 48000 Hz that is 192000 frames, or 384000 floats in
    // each ring.
    const int frames = (int) (rate * 4.0);
    // 35 ms delay lines for micro-pitch: 1680 samples each at 48000 Hz.
    microDelayLeft.resize ((size_t) (rate * 0.035));
    microDelayRight.resize ((size_t) (rate * 0.035));
    grainRing.resize ((size_t) frames * 2);
    history.resize ((size_t) frames * 2);
    historyFrames = frames;

    // Grains of at most 120 ms, read at a quarter speed at the slowest: four lengths of steps.
    const int longestGrain = std::max (100, std::min ((int) (120.0 * rate / 1000.0), frames / 2));
    // At 48000 Hz the longest grain is min(5760, 96000) = 5760 samples, so the table holds 23048
    // windows.
    windowTable.resize ((size_t) longestGrain * 4 + 8);

    speedEngine.prepare (rate);
    slicer.prepare (rate);
    // One-pole step for roughly a 5 ms time constant: at 48000 Hz, 1 - exp(-1/240) ≈ 0.00416; with
    // no usable rate the step is 1 and levels jump straight to target.
    const float levelStep = usable ? 1.0f - std::exp (-1.0f / (0.005f * (float) rate)) : 1.0f;
    outputGain.setStep (levelStep);
    wetShare.setStep (levelStep);
    // Positions are cleared on every prepare, so audio resumes with empty grain pool and fresh
    // loop indices even though the ring contents are kept.
    clearPositions();
}

// Rewinds read and write positions and counters without touching buffer contents; clearing
// `levelsPrimed` makes the next chunk snap the level smoothers, and `windowLength` 0 makes the
// next granular chunk reset the window table.
void HeightAndWeightProcessor::clearPositions() noexcept
{
    levelsPrimed = false;
    microWrite = 0;
    microLfoPhase = 0.0f;
    grainWriteIndex = 0;
    grainCount = 0;
    grainTimer = 0.0f;
    historyWriteIndex = 0;
    loopPosition = 0.0;
    gatePhase = 0.0f;
    windowLength = 0;
    windowFilled = 0;
    halfTime.restart();
    gate.reset();
}

void HeightAndWeightProcessor::reset()
{
    // Zeroes all four rings so nothing recorded before the reset can be replayed.
    for (auto* buffer : { &microDelayLeft, &microDelayRight, &grainRing, &history })
        std::fill (buffer->begin(), buffer->end(), 0.0f);

    halfTime.reset();
    speedEngine.reset();
    slicer.reset();
    stutterRamp.reset();
    loopStart = 0;
    repeatCount = 0;
    clearPositions();
}

bool HeightAndWeightProcessor::isActive() const noexcept
{
    return ! parameters.bypassed.load (std::memory_order_relaxed)
        && parameters.mix.load (std::memory_order_relaxed) > 0.01f;
}

float HeightAndWeightProcessor::getHistorySample (int frame, int channel) const noexcept
{
    // The frame is tested for being negative before the index is used, and any index past the ring
    // gives silence; frames are interleaved as frame * 2 + channel.
    const auto index = (size_t) frame * 2 + (size_t) channel;
    return frame >= 0 && channel >= 0 && channel < 2 && index < history.size() ? history[index] : 0.0f;
}

//==============================================================================
int HeightAndWeightProcessor::samplesPerDivision (double rate, double bpm, double division) noexcept
{
    // A tempo of 0 (or a division of 0) would divide by zero; the short fallback keeps any loop
    // built on it audible and bounded.
    if (! (bpm > 0.0) || ! (rate > 0.0) || ! (division > 0.0) || ! std::isfinite (bpm * rate * division))
        return 4410;

    // At 48000 Hz and 120 bpm a division of 4 gives 48000 * 0.5 * 1 = 24000 samples and a division
    // of 8 gives 12000; the result is truncated and held to the int range.
    const double samples = rate * 60.0 / bpm * (4.0 / division);
    return (int) std::min (std::trunc (samples), (double) std::numeric_limits<int>::max());
}

int HeightAndWeightProcessor::samplesPerDivision (float division) const noexcept
{
    // Uses the shared tempo as it is, with no fallback tempo; a tempo of 0 lands on the
    // 4410-sample default.
    return samplesPerDivision (getSampleRate(), parameters.bpm.load (std::memory_order_relaxed), division);
}

int HeightAndWeightProcessor::loopDivisionSamples (float division) const noexcept
{
    const auto bpm = parameters.bpm.load (std::memory_order_relaxed);
    // Without sync, or with a tempo of 0 or less, loops are timed from `fallbackBpm` instead.
    const bool useMainTempo = parameters.tempoSyncEnabled.load (std::memory_order_relaxed) && bpm > 0.0f;
    return samplesPerDivision (getSampleRate(), useMainTempo ? bpm : fallbackBpm, division);
}

//==============================================================================
float HeightAndWeightProcessor::knobValue (Knob k) const noexcept
{
    // The knobs never leave their ranges; a value written some other way is held to them.
    const auto& spec = HeightAndWeightParameters::knobTable()[(size_t) k].spec;
    const auto value = parameters.knob (k);
    // A non-finite value falls back to the knob's default rather than being clamped.
    if (! std::isfinite (value))
        return (float) spec.defaultValue;
    return std::clamp (value, (float) spec.minimum, (float) spec.maximum);
}

HeightAndWeightProcessor::BlockSettings HeightAndWeightProcessor::readSettings() const noexcept
{
    using P = HeightAndWeightParameters;
    BlockSettings s;
    const auto rate = (float) getSampleRate();

    s.mode = parameters.mode.load (std::memory_order_relaxed);
    // Decibels to linear gain: 0 dB gives 1, -6 dB about 0.501.
    s.gain = std::pow (10.0f, knobValue (P::outputLevel) / 20.0f);
    s.share = knobValue (P::globalMix) / 100.0f;

    const float detune = knobValue (P::microDetune);
    s.microMix = knobValue (P::microMix) / 100.0f;
    // Cents to opposite ratios per side: 1200 cents gives 0.5 on the left and 2 on the right.
    s.microRatioLeft = std::pow (2.0f, -detune / 1200.0f);
    s.microRatioRight = std::pow (2.0f, detune / 1200.0f);
    const int lineLength = (int) microDelayLeft.size();
    // Delay in milliseconds to samples, held inside the line: 10 ms at 48000 Hz gives 480.
    s.microBase = std::clamp ((int) (knobValue (P::microDelay) * rate / 1000.0f), 1, std::max (1, lineLength - 2));
    s.microChar = knobValue (P::microChar) / 100.0f;
    // Drift rate in cycles per sample, from 0.1 Hz with CHAR at 0 up to 0.6 Hz with CHAR at 100.
    s.microLfoIncrement = (0.5f * s.microChar + 0.1f) / rate;
    s.microWidth = knobValue (P::microWidth) / 100.0f;

    const int ringFrames = (int) grainRing.size() / 2;
    s.grainMix = knobValue (P::grainMix) / 100.0f;
    s.frozen = parameters.frozen.load (std::memory_order_relaxed);
    // Semitones to a read speed: +12 gives 2, -12 gives 0.5.
    s.grainIncrement = std::pow (2.0f, knobValue (P::grainPitch) / 12.0f);
    const int length = (int) (knobValue (P::grainSize) * rate / 1000.0f);
    // Grains are at least 100 samples and at most half the grain ring.
    s.grainLength = length < 100 ? 100 : std::min (length, ringFrames / 2);
    // Samples between grain starts: 48000 Hz over a density of 20 gives 2400.
    s.grainSpacing = rate / knobValue (P::grainDensity);
    s.grainMotion = knobValue (P::grainMotion) / 100.0f;

    auto& t = s.timeModes;
    // The time-mode engines get every knob already held to its range, not the raw parameter
    // values.
    for (int k = 0; k < P::numKnobs; ++k)
        t.knobs[(size_t) k] = knobValue ((Knob) k);
    t.sampleRate = getSampleRate();
    t.bpm = parameters.bpm.load (std::memory_order_relaxed);
    t.sync = parameters.tempoSyncEnabled.load (std::memory_order_relaxed);
    t.triggered = parameters.triggered.load (std::memory_order_relaxed);
    return s;
}

void HeightAndWeightProcessor::takeTriggerRequests() noexcept
{
    // The request counter only grows; comparing it with the last one taken tells whether any press
    // came in since the previous block.
    const auto requests = parameters.triggerRequests.load (std::memory_order_acquire);
    if (requests == lastTriggerRequest)
        return;

    // The loop restarts at the frame this block writes first. Presses that arrived together
    // restart it once; they all count as taken.
    appliedTriggerRequests.fetch_add (requests - lastTriggerRequest, std::memory_order_relaxed);
    lastTriggerRequest = requests;
    // If the counter moved from 3 to 5, both presses count as applied but the loop restarts only
    // once.
    loopStart = historyWriteIndex;
    loopPosition = 0.0;
    repeatCount = 0;
    gatePhase = 0.0f;
}

void HeightAndWeightProcessor::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    // Taken before any gate, so a press made while bypassed or idle is not lost.
    takeTriggerRequests();

    const int channels = buffer.getNumChannels();
    // A mode below 0 means no mode is chosen; `historyFrames` of 0 means no prepare with a usable
    // rate has run.
    if (parameters.bypassed.load (std::memory_order_relaxed) || parameters.mode.load (std::memory_order_relaxed) < 0
        || numSamples <= 0 || channels == 0 || historyFrames <= 0)
        return;

    // Settings are read once per call, so every chunk of a long buffer uses the same knob values.
    const auto settings = readSettings();
    float* left = buffer.getWritePointer (0, startSample);
    float* right = channels > 1 ? buffer.getWritePointer (1, startSample) : nullptr;

    for (int done = 0; done < numSamples; done += scratchFrames)
    {
        // Chunks never exceed `scratchFrames`, the size of the dry copies and of `monoRight`.
        const int n = std::min (scratchFrames, numSamples - done);
        if (right != nullptr)
        {
            processChunk (left + done, right + done, n, settings);
        }
        else
        {
            // One channel plays both sides; what the right side makes of it is dropped.
            std::copy (left + done, left + done + n, monoRight.data());
            processChunk (left + done, monoRight.data(), n, settings);
        }
    }
}

void HeightAndWeightProcessor::processChunk (float* left, float* right, int n, const BlockSettings& s) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        // Non-finite input becomes 0 before it is recorded, so it never reaches the history ring
        // or the delay lines.
        left[i] = finiteOrZero (left[i]);
        right[i] = finiteOrZero (right[i]);
    }

    // The chunk's first history frame is kept before appending, so the time modes know where the
    // current input sits in the ring.
    const int blockStart = historyWriteIndex;
    // History is written before any mode runs, so a mode can already read this chunk's own input.
    appendToHistory (left, right, n);
    // Dry copies are taken here because every mode overwrites the buffers in place.
    std::copy (left, left + n, dryLeft.data());
    std::copy (right, right + n, dryRight.data());

    if (s.mode == 0)
        processMicroPitch (left, right, n, s);
    else if (s.mode == 1)
        processGranular (left, right, n, s);
    else
        processTimeMode (left, right, n, blockStart, s);

    // The first chunk after positions are cleared starts the smoothers at their targets instead of
    // gliding from stale values.
    if (! levelsPrimed)
    {
        outputGain.snapTo (s.gain);
        wetShare.snapTo (s.share);
        levelsPrimed = true;
    }
    outputGain.setTarget (s.gain, 1.0f);
    wetShare.setTarget (s.share);

    for (int i = 0; i < n; ++i)
    {
        const float gain = outputGain.next(), share = wetShare.next();
        const float dryShare = 1.0f - share;
        // Output gain applies to the wet path only: with share 0.25 and gain 1, the result is 0.75
        // dry plus 0.25 processed.
        const float l = dryShare * dryLeft[(size_t) i] + gain * left[i] * share;
        const float r = dryShare * dryRight[(size_t) i] + gain * right[i] * share;
        // Clamping to ±4 ahead of the tanh keeps its input bounded, so output stays below about
        // 0.9993.
        left[i] = std::clamp (l, -4.0f, 4.0f);
        right[i] = std::clamp (r, -4.0f, 4.0f);
    }

    dsp::tanhEach (left, left, n);
    dsp::tanhEach (right, right, n);
}

void HeightAndWeightProcessor::processTimeMode (float* left, float* right, int n, int blockStart,
                                                const BlockSettings& s) noexcept
{
    // A per-chunk copy of the settings, pointed at this processor's history and state; the
    // pointed-to positions let each engine continue where the previous chunk left off.
    TimeProBlock block = s.timeModes;
    block.history = history.data();
    block.historySize = history.size();
    block.historyFrames = historyFrames;
    block.blockStart = blockStart;
    block.loopStart = loopStart;
    block.loopPosition = &loopPosition;
    block.repeatCount = &repeatCount;
    block.gatePhase = &gatePhase;

    switch (s.mode)
    {
        // Cases 2 to 11 follow the panel's mode order; tape stop, vinyl brake and backspin share
        // one speed engine, told apart by the curve passed in.
        case 2:  halfTime.process (left, right, n, block); break;
        case 3:  repeat.process (left, right, n, block); break;
        case 4:  gate.process (left, right, n, block); break;
        case 5:  ReverseMode::process (left, right, n, block); break;
        case 6:  StretchMode::process (left, right, n, block); break;
        case 7:  speedEngine.processBlock (left, right, n, TapeSpeedEngine::tapeStop, block); break;
        case 8:  speedEngine.processBlock (left, right, n, TapeSpeedEngine::vinylBrake, block); break;
        case 9:  slicer.processBlock (left, right, n, block); break;
        case 10: stutterRamp.process (left, right, n, block); break;
        case 11: speedEngine.processBlock (left, right, n, TapeSpeedEngine::backspin, block); break;
        default: break;
    }
}

void HeightAndWeightProcessor::appendToHistory (const float* left, const float* right, int n) noexcept
{
    // The index stays below historyFrames, so a compare wraps it as the modulo would.
    int w = historyWriteIndex;
    for (int i = 0; i < n; ++i)
    {
        const auto index = (size_t) w * 2;
        // A frame past the end of the ring is skipped rather than written, though the index still
        // advances.
        if (index + 1 < history.size())
        {
            history[index] = left[i];
            history[index + 1] = right[i];
        }
        if (++w == historyFrames)
            w = 0;
    }
    historyWriteIndex = w;
}

//==============================================================================
void HeightAndWeightProcessor::processMicroPitch (float* left, float* right, int n, const BlockSettings& s) noexcept
{
    const float e = s.microMix;
    const int length = (int) std::min (microDelayLeft.size(), microDelayRight.size());
    // Mix below 0.001 leaves the input untouched; an unprepared or tiny line is skipped too.
    if (e < 0.001f || length < 4)
        return;

    const auto rate = (float) getSampleRate();
    const auto lengthF = (float) length;
    const float base = (float) s.microBase;
    const auto readLine = [length] (const std::vector<float>& line, float position) noexcept
    {
        // Splits a fractional position into whole sample and fraction, wraps the whole part, and
        // interpolates across the ring's end.
        const int k = (int) position;
        const float f = position - (float) k;
        return dsp::lerpRing (line.data(), k % length, f, length);
    };

    // The drift's phase runs ahead of the samples a stretch at a time, so its sines are taken
    // together.
    constexpr int stretch = 256;
    float sweep[stretch];

    for (int from = 0; from < n; from += stretch)
    {
        const int count = std::min (stretch, n - from);
        for (int j = 0; j < count; ++j)
        {
            // Phase stays in (0, 1], wrapping by subtracting one cycle.
            microLfoPhase += s.microLfoIncrement;
            if (microLfoPhase > 1.0f)
                microLfoPhase -= 1.0f;
            sweep[j] = twoPi * microLfoPhase;
        }
        dsp::sinEach (sweep, sweep, count);

        for (int j = 0; j < count; ++j)
        {
            const int i = from + j;
            const float xL = left[i], xR = right[i];
            const float v = sweep[j];

            // Held inside the line in case a prepare at a lower rate shortened it since the last
            // chunk.
            microWrite = std::clamp (microWrite, 0, length - 1);
            microDelayLeft[(size_t) microWrite] = xL;
            microDelayRight[(size_t) microWrite] = xR;

            // Drift depth in samples, CHAR times 2 ms of swing: at 48000 Hz and full CHAR that is
            // up to ±96 samples.
            const float t = 2.0f * s.microChar * v * rate / 1000.0f;
            // The left side delays by base plus drift and the right by base minus drift, each
            // scaled by its pitch ratio, so the two sides sweep in opposite directions.
            float pL = (float) microWrite - (base + t) * s.microRatioLeft;
            float pR = (float) microWrite - (base - t) * s.microRatioRight;
            while (pL < 0.0f) pL += lengthF;
            while (pR < 0.0f) pR += lengthF;

            const float dL = readLine (microDelayLeft, pL);
            const float dR = readLine (microDelayRight, pR);
            // Mid/side split: WIDTH scales only the side part, so a width of 0 gives the same
            // signal on both sides.
            const float mid = (dL + dR) * 0.5f;
            const float side = (dL - dR) * 0.5f * s.microWidth;

            left[i] = (mid - side) * e + (1.0f - e) * xL;
            right[i] = (mid + side) * e + (1.0f - e) * xR;
            // The write index advances only after both reads, so a delay of one sample reads the
            // previous input.
            microWrite = (microWrite + 1) % length;
        }
    }
}
