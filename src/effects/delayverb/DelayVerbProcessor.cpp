/*
 * Runs the DelayVerb's sound: `prepare` sizes every line from the sample rate, `reset` empties
 * them, and `process` checks the buffer, eases the randomiser offsets, reads all parameters once
 * into a `BlockSettings` and hands it to `processSamples`. That method works through the block in
 * stretches of 64 samples: the read wobble, `delayStretch` (echo lines, feedback filters,
 * ping-pong cross-feed, pre-delay), `lateReverb` (combs, then all-passes), and the dry/wet mix,
 * then tanh over the whole block. Line contents, write positions, filter states, `modPhase` and
 * the cached pan carry from block to block. `process` does nothing until `prepare` has made lines
 * of at least four samples.
 */
#include "effects/delayverb/DelayVerbProcessor.h"

#include "dsp/VectorMath.h"
#include "dsp/VectorTanh.h"
#include "dsp/CommonMath.h"

#include <algorithm>
#include <cmath>

namespace
{
    using dsp::twoPi;
    using dsp::halfPi;

    using dsp::finiteOrZero;

    /** trunc (x), held within lo..hi before it becomes an int (so huge values stay defined). */
    inline int truncatedWithin (double x, int lo, int hi) noexcept
    {
        // Clamping before the cast keeps the conversion defined, because a double outside int
        // range gives undefined behaviour when cast; e.g. x = 1e12 becomes hi.
        return (int) std::clamp (std::trunc (x), (double) lo, (double) hi);
    }
}

/** What a block works with, worked out once at its start. */
struct DelayVerbProcessor::BlockSettings
{
    int delayLeft = 1, delayRight = 1, preDelay = 1;
    // The defaults describe a block that does nothing; `readSettings` overwrites every field
    // before use.
    int longestDelay = 1;   // the line's longest distance: its length less one
    float feedback = 0.0f;
    float delayMixLeft = 0.0f, delayMixRight = 0.0f, reverbMixLeft = 0.0f, reverbMixRight = 0.0f;
    float dryLeft = 1.0f, dryRight = 1.0f;
    float lowpassCoef = 0.0f, highpassCoef = 0.0f;
    float combFeedback = 0.0f, dampStep = 1.0f;
    float late = 0.0f, width = 1.0f;
    float modDepth = 0.0f;
    double phaseIncrement = 0.0, rate = 44100.0;
    float panCos = 1.0f, panSin = 0.0f, pingPong = 0.0f;
};

//==============================================================================
void DelayVerbProcessor::prepare (double newSampleRate, int)
{
    // Lines keep what they hold: resizing zero-fills only new space.
    const bool usable = std::isfinite (newSampleRate) && newSampleRate > 0.0;
    // An unusable rate gives zero-length lines, so `process` returns early; the stored rate keeps
    // the last good value, so `getSampleRate` never reports zero or NaN.
    const double rate = usable ? newSampleRate : 0.0;
    if (usable)
        sampleRate.store (newSampleRate, std::memory_order_relaxed);

    for (int c = 0; c < 2; ++c)
    {
        // Five seconds of echo: at 48000 Hz that is 240000 samples, so the longest distance is
        // 239999 samples (about 4999.98 ms), and the 5000 ms time clamp ends up there after
        // truncation.
        delayLine[(size_t) c].resize ((size_t) (rate * 5.0));
        for (int k = 1; k <= numCombs; ++k)
            comb[(size_t) c][(size_t) k - 1].resize ((size_t) ((double) k * (rate * 0.05)));
        for (int j = 1; j <= numAllpasses; ++j)
            allpass[(size_t) c][(size_t) j - 1].resize ((size_t) ((double) j * (rate * 0.02)));
        preDelay[(size_t) c].resize ((size_t) (rate * 0.25));
    }

    // Old positions may lie past the end of a shrunken line, and `wrapIndex` only folds values
    // within two lengths, so positions go back to zero.
    clearPositionsAndFilters();
}

void DelayVerbProcessor::clearPositionsAndFilters() noexcept
{
    delayWriteIndex = {};
    combIndex = {};
    allpassIndex = {};
    preDelayWriteIndex = 0;
    feedbackLowpass = {};
    feedbackHighpass = {};
    combDamp = {};
}

// Unlike `prepare`, this zeroes every sample and restarts the wobble, so no echo or tail survives.
void DelayVerbProcessor::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill (delayLine[(size_t) c].begin(), delayLine[(size_t) c].end(), 0.0f);
        std::fill (preDelay[(size_t) c].begin(), preDelay[(size_t) c].end(), 0.0f);
        for (auto& line : comb[(size_t) c])    std::fill (line.begin(), line.end(), 0.0f);
        for (auto& line : allpass[(size_t) c]) std::fill (line.begin(), line.end(), 0.0f);
    }

    clearPositionsAndFilters();
    modPhase = 0.0f;
}

// Scans every sample of every line, so the cost grows with the sample rate.
bool DelayVerbProcessor::linesAreFinite() const noexcept
{
    const auto finite = [] (const std::vector<float>& line)
    {
        return std::all_of (line.begin(), line.end(), [] (float x) { return std::isfinite (x); });
    };

    for (int c = 0; c < 2; ++c)
    {
        if (! finite (delayLine[(size_t) c]) || ! finite (preDelay[(size_t) c]))
            return false;
        for (auto& line : comb[(size_t) c])    if (! finite (line)) return false;
        for (auto& line : allpass[(size_t) c]) if (! finite (line)) return false;
    }
    return true;
}

//==============================================================================
float DelayVerbProcessor::knobValue (DelayVerbParameters::Knob k) const noexcept
{
    // The knobs never leave their ranges; a value written some other way is held to them, so
    // every index below stays within one wrap of its line.
    const auto& spec = DelayVerbParameters::knobTable()[(size_t) k];
    // A NaN or infinite knob falls back to the table default; any other value is clamped to the
    // knob's range.
    const auto value = parameters.knob (k);
    if (! std::isfinite (value))
        return (float) spec.defaultValue;
    return std::clamp (value, (float) spec.minimum, (float) spec.maximum);
}

float DelayVerbProcessor::offset (const std::atomic<float>& value) const noexcept
{
    // A non-finite offset counts as zero, so one bad write cannot spread NaN into the mix or the
    // lines.
    return finiteOrZero (value.load (std::memory_order_relaxed));
}

float DelayVerbProcessor::getRandomiserOffset (int index) const noexcept
{
    return randomiserOffsets[(size_t) index].load (std::memory_order_relaxed);
}

namespace
{
    // The offsets raise the mix but never lower it: knob 20 with offsets 10 and 15 gives 25, and
    // knob 40 with the same offsets stays 40.
    float delayMix (float knob, float korruptOffset, float randomiserOffset) noexcept
    {
        const auto floor = (double) korruptOffset + (double) randomiserOffset;
        return (float) std::max (floor, (double) knob);
    }

    // Here the offsets add: knob 90 with offsets 15 and 5 gives 110, clamped to 100.
    float reverbMix (float knob, float korruptOffset, float randomiserOffset) noexcept
    {
        const auto sum = (double) korruptOffset + (double) knob + (double) randomiserOffset;
        return (float) std::clamp (sum, 0.0, 100.0);
    }
}

float DelayVerbProcessor::getDelayLeftMix() const noexcept
{
    // Slot 3 of `korruptOffsets` and slot 2 of the randomiser both hold the delay mix; the reverb
    // getters use slot 2 and slot 3.
    return delayMix (knobValue (DelayVerbParameters::delayLeft), offset (parameters.korruptOffsets[3]), getRandomiserOffset (2));
}

float DelayVerbProcessor::getDelayRightMix() const noexcept
{
    return delayMix (knobValue (DelayVerbParameters::delayRight), offset (parameters.korruptOffsets[3]), getRandomiserOffset (2));
}

float DelayVerbProcessor::getReverbLeftMix() const noexcept
{
    return reverbMix (knobValue (DelayVerbParameters::reverbLeft), offset (parameters.korruptOffsets[2]), getRandomiserOffset (3));
}

float DelayVerbProcessor::getReverbRightMix() const noexcept
{
    return reverbMix (knobValue (DelayVerbParameters::reverbRight), offset (parameters.korruptOffsets[2]), getRandomiserOffset (3));
}

float DelayVerbProcessor::getSyncedDelayMs() const noexcept
{
    return delayverb::syncedDelayMs (parameters.bpm.load (std::memory_order_relaxed),
                                     parameters.note.load (std::memory_order_relaxed),
                                     parameters.type.load (std::memory_order_relaxed));
}

float DelayVerbProcessor::getLongestDelayMs() const noexcept
{
    // Before the first prepare, or after a prepare with a bad rate, the line is empty and the
    // limit is infinite. At 48000 Hz with 240000 samples, 239999 × 1000 / 48000 gives about
    // 4999.98 ms.
    const int length = getDelayLineLength();
    if (length < 2)
        return std::numeric_limits<float>::infinity();
    return (float) ((double) (length - 1) * 1000.0 / getSampleRate());
}

float DelayVerbProcessor::getPlayedSyncedDelayMs() const noexcept
{
    return std::min (getSyncedDelayMs(), getLongestDelayMs());
}

bool DelayVerbProcessor::isActive() const noexcept
{
    // Mixes are percentages, so 0.01 means practically silent; bypass decides first, whatever the
    // mixes are.
    return ! parameters.bypassed.load (std::memory_order_relaxed)
        && (getDelayLeftMix() > 0.01f || getDelayRightMix() > 0.01f
            || getReverbLeftMix() > 0.01f || getReverbRightMix() > 0.01f);
}

float DelayVerbProcessor::combFeedback (float decaySeconds, float sizePercent) noexcept
{
    const float decay = std::clamp (decaySeconds, 0.1f, 20.0f);
    const float size = std::clamp (sizePercent, 10.0f, 100.0f);
    // The ceiling keeps the tail decaying: decay 20 s and size 100 give 0.95, held to 0.92; decay
    // 2 s and size 50 give (0.025 + 0.7) × 0.5 = 0.3625.
    return std::min (0.92f, (decay / 20.0f * 0.25f + 0.7f) * size / 100.0f);
}

//==============================================================================
void DelayVerbProcessor::smoothRandomiserOffsets() noexcept
{
    for (size_t i = 0; i < randomiserOffsets.size(); ++i)
    {
        // The time offset eases at half the rate of the others. Easing runs once per block, so how
        // fast an offset settles depends on the block size.
        const float k = i == 0 ? 0.0005f : 0.001f;
        auto value = randomiserOffsets[i].load (std::memory_order_relaxed);
        dsp::smoothTowards (value, offset (parameters.randomiserOffsetTargets[i]), k);
        randomiserOffsets[i].store (value, std::memory_order_relaxed);
    }
}

DelayVerbProcessor::BlockSettings DelayVerbProcessor::readSettings() noexcept
{
    using P = DelayVerbParameters;
    BlockSettings s;
    const double rate = getSampleRate();
    const auto rateF = (float) rate;
    s.rate = rate;

    float time;
    // With SYNC on, the TIME knob and both time offsets are ignored.
    if (parameters.syncEnabled.load (std::memory_order_relaxed))
        time = getSyncedDelayMs();
    else
        time = (float) std::clamp ((double) knobValue (P::time) + (double) offset (parameters.korruptOffsets[0])
                                       + (double) getRandomiserOffset (0), 0.5, 5000.0);

    const float feedbackPct = (float) std::clamp ((double) knobValue (P::feedback) + (double) offset (parameters.korruptOffsets[1])
                                                      + (double) getRandomiserOffset (1), 0.0, 95.0);
    // At most 95 % × 0.75 = 0.7125 of the filtered echo goes back into the line.
    s.feedback = feedbackPct / 100.0f * 0.75f;

    s.delayMixLeft = getDelayLeftMix() / 100.0f;
    s.delayMixRight = getDelayRightMix() / 100.0f;
    s.reverbMixLeft = getReverbLeftMix() / 100.0f;
    s.reverbMixRight = getReverbRightMix() / 100.0f;
    // The dry level drops by half of each wet mix: delay 50 % and reverb 0 % leave 0.75 dry, and
    // both at 100 % leave none.
    s.dryLeft = 1.0f - 0.5f * s.delayMixLeft - 0.5f * s.reverbMixLeft;
    s.dryRight = 1.0f - 0.5f * s.delayMixRight - 0.5f * s.reverbMixRight;

    s.longestDelay = getDelayLineLength() - 1;
    // Milliseconds become whole samples (250 ms at 48000 Hz gives 12000). The floor of 1 keeps the
    // read from landing on the sample being written, and the right line adds the STEREO knob's
    // milliseconds.
    s.delayLeft = truncatedWithin ((double) time * rate / 1000.0, 1, s.longestDelay);
    s.delayRight = truncatedWithin ((double) (time + knobValue (P::stereo)) * rate / 1000.0, 1, s.longestDelay);
    s.preDelay = truncatedWithin ((double) knobValue (P::preDelay) * rate / 1000.0, 1, getPreDelayLength() - 1);

    // One-pole coefficients: a 4000 Hz low-pass at 48000 Hz gives 1 − exp(−0.5236) ≈ 0.408, and a
    // 100 Hz high-pass gives exp(−0.01309) ≈ 0.987.
    s.lowpassCoef = 1.0f - std::exp (-twoPi * knobValue (P::delayLowpass) / rateF);
    s.highpassCoef = std::exp (-twoPi * knobValue (P::delayHighpass) / rateF);

    s.combFeedback = combFeedback (knobValue (P::decay), knobValue (P::size));
    // DAMP 0 gives a step of 1 and DAMP 100 gives 0.6.
    s.dampStep = 1.0f - knobValue (P::damp) / 100.0f * 0.4f;

    s.late = knobValue (P::late) / 100.0f;
    s.width = knobValue (P::width) / 100.0f;
    s.modDepth = knobValue (P::delayMod);
    // The increment is in cycles per sample: 2 Hz at 48000 Hz gives about 4.17e-5.
    s.phaseIncrement = (double) knobValue (P::delayRate) / rate;

    // The pad's range; beyond it the cross-feed could lift the loop gain above one.
    const float pan = std::clamp (finiteOrZero (parameters.delayPan.load (std::memory_order_relaxed)), -1.0f, 1.0f);
    // `cachedPan` starts as NaN, which equals nothing, so the first block always works out the
    // cosine and sine.
    if (pan != cachedPan)
    {
        // Pan −1..1 maps to 0..π/2: −1 gives cos 1 and sin 0 (echoes on the left only), and 0
        // gives 0.707 on each side (equal power).
        const float theta = (pan + 1.0f) * 0.5f * halfPi;
        panCos = std::cos (theta);
        panSin = std::sin (theta);
        cachedPan = pan;
    }
    s.panCos = panCos;
    s.panSin = panSin;
    s.pingPong = std::clamp (finiteOrZero (parameters.pingPong.load (std::memory_order_relaxed)), 0.0f, 1.0f);
    return s;
}

void DelayVerbProcessor::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    // On any early return the buffer is left as it came, so bypass, mono buffers and unprepared
    // lines all pass audio through unchanged.
    if (parameters.bypassed.load (std::memory_order_relaxed) || buffer.getNumChannels() < 2 || numSamples <= 0
        || startSample < 0 || startSample + numSamples > buffer.getNumSamples()
        || getDelayLineLength() < 4 || getPreDelayLength() < 4 || getCombLength (0) < 4)
        return;

    auto* left = buffer.getWritePointer (0, startSample);
    auto* right = buffer.getWritePointer (1, startSample);
    if (left == nullptr || right == nullptr)
        return;

    // The offsets are eased before the settings are read, so this block's time, feedback and mixes
    // already use them.
    smoothRandomiserOffsets();
    processSamples (left, right, numSamples, readSettings());

    // The acquire load pairs with the release store in `setOutputTap`. The tap gets the final
    // output, after tanh.
    if (auto* t = tap.load (std::memory_order_acquire))
        t->outputBlock (left, right, numSamples);
}

void DelayVerbProcessor::processSamples (float* left, float* right, int numSamples, const BlockSettings& s) noexcept
{
    // In passes over a stretch: the wobble, the delay lines with their feedback, the combs, the
    // all-passes, the mix. Each stage keeps its own lines and filters and runs through the
    // stretch in order, and no stage reads what a later one writes, so every value is the one a
    // sample-by-sample pass gives; the combs' eight filters run side by side in one loop.
    // The wobble's phase does not depend on the signal: each stretch's phases are walked
    // during the stretch before (in the delay lines' loop, beside their feedback), so that
    // recursion overlaps the others instead of running on its own.
    constexpr int stretch = 64;
    // Fixed stack arrays, so the audio thread allocates nothing.
    alignas (16) float sines[stretch], inL[stretch], inR[stretch], wetL[stretch], wetR[stretch], sL[stretch], sR[stretch];
    alignas (16) float phases[2][stretch];
    int distanceL[stretch], distanceR[stretch];
    int current = 0;
    // Only the first stretch's phases are worked out here; each later stretch's phases are filled
    // in by `delayStretch` during the stretch before.
    modPhase = wobblePhases (phases[current], std::min (stretch, numSamples), modPhase, s);

    for (int from = 0; from < numSamples; from += stretch)
    {
        const int n = std::min (stretch, numSamples - from);
        // The length of the next stretch: for 150 samples, the stretches are 64, 64 and 22, with
        // `following` of 64, 22 and 0.
        const int following = std::min (stretch, numSamples - from - n);
        float* outL = left + from;
        float* outR = right + from;

        // Read-position wobble, in whole samples. The wobbled distance stays within the line:
        // a delay at the line's longest wobbles only toward shorter ones, and a very short one
        // never reads ahead of what was written (either would read round the line instead).
        dsp::sinEach (phases[current], sines, n);
        for (int i = 0; i < n; ++i)
        {
            // `modDepth` is in milliseconds: a sine of 1 with 2 ms at 48000 Hz moves the read by
            // 96 samples, truncated toward zero.
            const int mod = (int) std::trunc ((double) (sines[i] * s.modDepth) * s.rate / 1000.0);
            distanceL[i] = std::clamp (s.delayLeft + mod, 1, s.longestDelay);
            distanceR[i] = std::clamp (s.delayRight + mod, 1, s.longestDelay);
        }

        for (int i = 0; i < n; ++i)
        {
            // Non-finite input is replaced by zero before it can reach a line and circulate in the
            // feedback.
            inL[i] = finiteOrZero (outL[i]);
            inR[i] = finiteOrZero (outR[i]);
        }

        // The phase buffers swap roles: the one just read is free to take the next stretch's
        // phases.
        current ^= 1;
        delayStretch (inL, inR, distanceL, distanceR, wetL, wetR, sL, sR, n, phases[current], following, s);
        lateReverb (sL, sR, n, s);

        for (int i = 0; i < n; ++i)
        {
            const float mid = (sL[i] + sR[i]) * 0.5f;
            // WIDTH scales only the side part: 0 gives a mono reverb and 100 % keeps the stereo
            // spread.
            const float side = (sL[i] - sR[i]) * 0.5f * s.width;

            float l = s.dryLeft * inL[i] + wetL[i] * s.delayMixLeft * 0.7f + (mid + side) * s.late * s.reverbMixLeft * 0.8f;
            float r = s.dryRight * inR[i] + wetR[i] * s.delayMixRight * 0.7f + (mid - side) * s.late * s.reverbMixRight * 0.8f;

            // A non-finite sum falls back to the dry input for that sample.
            outL[i] = std::isfinite (l) ? l : inL[i];
            outR[i] = std::isfinite (r) ? r : inR[i];
        }
    }

    // tanh runs over the whole block, so even fully dry audio is softened: an input of 1.0 comes
    // out near 0.76.
    dsp::tanhEach (left, left, numSamples);
    dsp::tanhEach (right, right, numSamples);
}

void DelayVerbProcessor::delayStretch (const float* inL, const float* inR, const int* distanceL, const int* distanceR,
                                       float* wetL, float* wetR,
                                       float* preOutL, float* preOutR, int n, float* nextPhases, int following,
                                       const BlockSettings& s) noexcept
{
    auto* lineL = delayLine[0].data();
    auto* lineR = delayLine[1].data();
    auto* preL = preDelay[0].data();
    auto* preR = preDelay[1].data();
    const int lineLength = getDelayLineLength();
    const int preLength = getPreDelayLength();
    int writeL = delayWriteIndex[0], writeR = delayWriteIndex[1], preWrite = preDelayWriteIndex;
    const float pp = s.pingPong;
    float phase = modPhase;

    for (int i = 0; i < n; ++i)
    {
        // Distances lie in 1..length−1 and the write position in 0..length−1, so the index stays
        // within one wrap of the line, as `wrapIndex` needs.
        const float eL = lineL[wrapIndex (writeL - distanceL[i], lineLength)];
        const float eR = lineR[wrapIndex (writeR - distanceR[i], lineLength)];

        // Feedback filters: a one-pole low-pass into a one-pole high-pass, per line.
        const float hp[2] = {
            feedbackHighpass[0].process (feedbackLowpass[0].process (eL, s.lowpassCoef), s.highpassCoef),
            feedbackHighpass[1].process (feedbackLowpass[1].process (eR, s.lowpassCoef), s.highpassCoef)
        };

        // With ping-pong at 0 each side carries only its own line; at pan 0 with ping-pong 1, wetL
        // = 0.707·eL + 0.293·eR.
        wetL[i] = s.panCos * eL + (1.0f - s.panCos) * eR * pp;
        wetR[i] = s.panSin * eR + (1.0f - s.panSin) * eL * pp;

        // Ping-pong 1 sends each line's filtered echo into the other line, so repeats alternate
        // sides; 0 keeps each line to itself.
        lineL[writeL] = inL[i] + s.feedback * ((1.0f - pp) * hp[0] + pp * hp[1]);
        lineR[writeR] = inR[i] + s.feedback * ((1.0f - pp) * hp[1] + pp * hp[0]);
        writeL = wrapIndex (writeL + 1, lineLength);
        writeR = wrapIndex (writeR + 1, lineLength);

        // The reverb's pre-delay.
        const int preRead = wrapIndex (preWrite - s.preDelay, preLength);
        preOutL[i] = preL[preRead];
        preOutR[i] = preR[preRead];
        preL[preWrite] = inL[i];
        preR[preWrite] = inR[i];
        preWrite = wrapIndex (preWrite + 1, preLength);

        // The next stretch's phases are made here, beside the feedback loop; `phase` carries on
        // where the previous call left off.
        if (i < following)
            phase = wobblePhases (nextPhases + i, 1, phase, s);
    }

    // The saved phase follows the last phase worked out, so the wobble carries on without a jump
    // into the next stretch or block.
    modPhase = phase;
    delayWriteIndex = { writeL, writeR };
    preDelayWriteIndex = preWrite;
}

float DelayVerbProcessor::wobblePhases (float* phases, int count, float phase, const BlockSettings& s) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        phases[j] = phase * twoPi;
        phase = (float) ((double) phase + s.phaseIncrement);
        if (phase > 1.0f)
            phase -= 1.0f;
    }
    return phase;
}

void DelayVerbProcessor::lateReverb (float* sL, float* sR, int n, const BlockSettings& s) noexcept
{
    // Four damped combs in parallel fed by the pre-delayed pair, then two all-passes in series.
    // The combs' lines, positions and filters are taken into locals for the stretch, so their
    // eight filters run side by side; a comb too short to hold two samples is left out.
    struct Comb { float* left; float* right; int length, index; Lowpass dampLeft, dampRight; size_t k; };
    // Only combs of at least two samples enter the array; their filters are copied into locals and
    // written back after the stretch.
    std::array<Comb, numCombs> combs {};
    int used = 0;
    for (size_t k = 0; k < (size_t) numCombs; ++k)
        if (comb[0][k].size() >= 2)
            combs[(size_t) used++] = { comb[0][k].data(), comb[1][k].data(), (int) comb[0][k].size(), combIndex[k],
                                       combDamp[0][k], combDamp[1][k], k };

    const auto combStep = [&s] (Comb& c, float inL, float inR, float& sumL, float& sumR) noexcept
    {
        // Reading one past the write position fetches the oldest sample, so a comb of length L
        // delays by L − 1 samples.
        const int read = wrapIndex (c.index + 1, c.length);
        const float cL = c.left[read], cR = c.right[read];
        c.left[c.index] = c.dampLeft.process (cL, s.dampStep) * s.combFeedback + inL;
        c.right[c.index] = c.dampRight.process (cR, s.dampStep) * s.combFeedback + inR;
        c.index = wrapIndex (c.index + 1, c.length);
        sumL += cL;
        sumR += cR;
    };

    for (int i = 0; i < n; ++i)
    {
        const float inL = sL[i], inR = sR[i];
        float sumL = 0.0f, sumR = 0.0f;
        // When all four combs are in use, the loop runs over the whole array with a fixed count of
        // four.
        if (used == numCombs)
        {
            for (auto& c : combs)
                combStep (c, inL, inR, sumL, sumR);
        }
        else
        {
            for (int c = 0; c < used; ++c)
                combStep (combs[(size_t) c], inL, inR, sumL, sumR);
        }

        // The sum is always divided by four, even when fewer combs are in use.
        sL[i] = sumL * 0.25f;
        sR[i] = sumR * 0.25f;
    }

    // Positions and filter states go back to the members, or the next stretch would start again
    // from the old ones.
    for (int c = 0; c < used; ++c)
    {
        const auto& line = combs[(size_t) c];
        combIndex[line.k] = line.index;
        combDamp[0][line.k] = line.dampLeft;
        combDamp[1][line.k] = line.dampRight;
    }

    for (size_t a = 0; a < (size_t) numAllpasses; ++a)
    {
        const int length = (int) allpass[0][a].size();
        if (length < 2)
            continue;

        auto* al = allpass[0][a].data();
        auto* ar = allpass[1][a].data();
        int q = allpassIndex[a];
        for (int i = 0; i < n; ++i)
        {
            const int read = wrapIndex (q + 1, length);
            const float aL = al[read], aR = ar[read];
            // An all-pass with gain 0.5: v = x − 0.5·a goes into the line and a + 0.5·v comes out,
            // where a is read L − 1 samples back.
            const float vL = sL[i] - 0.5f * aL, vR = sR[i] - 0.5f * aR;
            al[q] = vL;
            ar[q] = vR;
            q = wrapIndex (q + 1, length);
            sL[i] = aL + 0.5f * vL;
            sR[i] = aR + 0.5f * vR;
        }
        allpassIndex[a] = q;
    }
}
