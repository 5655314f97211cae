/*
 * Drives five effect targets on each control tick. Zone rows and the amount decide how strongly
 * each target takes part. Sine oscillators and timed random jumps set the base offsets, and a
 * queue of enveloped events plus slow wobbles add to them. One linear congruential generator,
 * reached through draw, feeds every random choice here, so the call order in timerTick fixes which
 * values each choice receives. The finished offsets and intensities are published as a TargetSet
 * and written group by group into the registered field atomics; a group is zeroed while its
 * intensity is at or below 0.01.
 */
#include "engines/KorruptEngine.h"
#include "dsp/CommonMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

// The engine's control side: the 30 Hz tick on the message thread that moves five effects of
// the chain. Every offset is rebuilt from nothing on each tick (oscillators, then events and
// wobbles, then gestures add to them), and the finished set is published whole, so a block
// never pushes a half-built set.

namespace
{
    // Each timerTick advances clocks, envelopes and wobbles by this step, so all timing below
    // treats one tick as 1/30 s.
    constexpr float controlTickSeconds = 1.0f / 30.0f;
    using dsp::twoPi;

    // One full cycle per unit of x, so a phase kept in 0..1 covers exactly one period; x = 0.25
    // gives 1.
    float wave (float x) noexcept { return std::sin (twoPi * x); }

    // Callers take the upper bits of the generator state, because the low bits of a power-of-two
    // LCG repeat with short periods.
    std::uint32_t r16 (std::uint32_t state) noexcept { return state >> 16; }
    std::uint32_t r8 (std::uint32_t state) noexcept  { return state >> 8; }

    /** (state field mod m) - offset, as a signed value. */
    float centred (std::uint32_t field, std::uint32_t m, int offset) noexcept
    {
        // The result spans -offset to m - 1 - offset; e.g. field 250, m 200, offset 100 gives 50 -
        // 100 = -50.
        return (float) ((int) (field % m) - offset);
    }

    void addClamped (float& value, float delta, float low, float high) noexcept
    {
        // Every event slot goes through this, so a field stays inside its own range even when
        // several events hit it in one tick.
        value = std::clamp (value + delta, low, high);
    }

    float envelopeShape (int curve, float x) noexcept
    {
        // Curve 3 rises fast and then flattens (x = 0.5 gives 0.75). Curve 4 is a smoothstep (0.5
        // gives 0.5, with zero slope at both ends). Any other curve number is linear.
        switch (curve)
        {
            case 3:  return 1.0f - (1.0f - x) * (1.0f - x);
            case 4:  return (3.0f - 2.0f * x) * x * x;
            default: return x;
        }
    }

    using Param = KorruptEngine::ModulationParam;

    // (name, min, max, default, swing low, swing high, unipolar, depth) of each target's parameters.
    const Param stereoParams[] = {
        { 0, "Width", -100.0f, 200.0f, 100.0f, -50.0f, 100.0f, false, 0.3f },
        { 1, "Rotation", -180.0f, 180.0f, 0.0f, -90.0f, 90.0f, false, 0.4f },
        { 2, "Balance", -100.0f, 100.0f, 0.0f, -50.0f, 50.0f, false, 0.5f },
        { 3, "Mix", 0.0f, 100.0f, 100.0f, 0.0f, 100.0f, true, 0.2f },
    };
    // In these tables the leading number equals the row's position; configureEvent copies it into
    // a slot's paramIndex, which applyEventToTargets switches on.
    const Param delayParams[] = {
        { 0, "Time", 0.0f, 2000.0f, 250.0f, -500.0f, 500.0f, false, 0.2f },
        { 1, "Feedback", 0.0f, 100.0f, 30.0f, -30.0f, 40.0f, false, 0.3f },
        { 2, "ReverbMix", 0.0f, 100.0f, 20.0f, -20.0f, 50.0f, false, 0.25f },
        { 3, "Mix", 0.0f, 100.0f, 50.0f, 0.0f, 100.0f, true, 0.15f },
    };
    const Param distortionParams[] = {
        { 0, "Drive", 0.0f, 100.0f, 0.0f, 0.0f, 60.0f, false, 0.35f },
        { 1, "BitDepth", 1.0f, 24.0f, 24.0f, -12.0f, 0.0f, false, 0.4f },
        { 2, "Mix", 0.0f, 100.0f, 0.0f, 0.0f, 100.0f, true, 0.2f },
    };
    const Param atomizerParams[] = {
        { 0, "Intensity", 0.0f, 100.0f, 0.0f, 0.0f, 80.0f, false, 0.25f },
        { 1, "Feedback", 0.0f, 100.0f, 20.0f, -20.0f, 50.0f, false, 0.3f },
        { 2, "Mix", 0.0f, 100.0f, 0.0f, 0.0f, 100.0f, true, 0.2f },
    };
    // Finalizer parameters act on one of six bands, chosen per slot in applyEventToTargets or per
    // wobble in applyWobbles.
    const Param finalizerParams[] = {
        { 0, "BandWidth", 0.0f, 2.0f, 1.0f, -0.5f, 1.0f, false, 0.3f },
        { 1, "BandDist", 0.0f, 100.0f, 0.0f, 0.0f, 40.0f, false, 0.35f },
    };

    // n comes from the array itself, so paramCount always matches the rows copied; target.params
    // must hold at least n entries.
    template <size_t n>
    KorruptEngine::ModulationTarget makeTarget (int id, const char* name, float threshold, const Param (&params)[n])
    {
        KorruptEngine::ModulationTarget target;
        target.id = id;
        target.name = name;
        target.threshold = threshold;
        target.paramCount = (int) n;
        std::copy (params, params + n, target.params.begin());
        return target;
    }

    // Targets take part from their threshold, each growing on its own curve.
    constexpr float intensityExponents[] = { 0.7f, 0.8f, 0.9f, 1.0f, 1.1f };
}

// Rows are picked by zone and targetZone clamped to 0..5; only their energy and sustain members
// are read in this file.
const std::array<KorruptEngine::ZoneRow, 6> KorruptEngine::zoneTable { {
    { 0.5f, 1.0f, 0.7f, 0.7f, 0.7f },
    { 0.7f, 0.8f, 0.8f, 0.8f, 0.9f },
    { 1.0f, 0.6f, 0.9f, 0.9f, 0.8f },
    { 1.0f, 0.5f, 0.8f, 1.0f, 0.9f },
    { 0.6f, 1.0f, 1.0f, 0.7f, 0.7f },
    { 0.5f, 1.0f, 0.7f, 0.8f, 0.6f },
} };

void KorruptEngine::buildModulationTargets()
{
    // Ids run 1 to 5 in list order, and the rest of the file indexes modulationTargets by id - 1,
    // so ids and order must stay in step. Thresholds rise by 0.1, so targets join one by one as
    // the amount grows.
    modulationTargets = { makeTarget (1, "Stereo Utility", 0.1f, stereoParams),
                          makeTarget (2, "Delay/Verb", 0.2f, delayParams),
                          makeTarget (3, "Distortion", 0.3f, distortionParams),
                          makeTarget (4, "Atomizer", 0.4f, atomizerParams),
                          makeTarget (5, "Finalizer", 0.5f, finalizerParams) };

    // No event has happened yet: nothing in the histories may match a real pair.
    typeHistory.fill (-1);
    targetHistory.fill (-1);
}

std::uint32_t KorruptEngine::draw() noexcept
{
    // Uses the common ANSI C rand multiplier and increment; the product wraps modulo 2^32 through
    // unsigned overflow.
    const auto state = lcgState.load (std::memory_order_relaxed) * 1103515245u + 12345u;
    lcgState.store (state, std::memory_order_relaxed);
    return state;
}

float KorruptEngine::beatSeconds() const noexcept
{
    // Tempos below 60 BPM are raised to 60, so a beat never lasts more than 1 s; 120 BPM gives 0.5
    // s.
    return 60.0f / std::max (tempoBpm.load (std::memory_order_relaxed), 60.0f);
}

void KorruptEngine::mirrorControlState() noexcept
{
    // The tick reads character, zone, targetZone, zoneBlend and behaviourGain only through these
    // mirror atomics, so new values take effect on the first tick after this runs.
    for (size_t i = 0; i < character.size(); ++i)
        mirror.character[i].store (character[i], std::memory_order_relaxed);

    mirror.zone.store (zone, std::memory_order_relaxed);
    mirror.targetZone.store (targetZone, std::memory_order_relaxed);
    mirror.zoneBlend.store (zoneBlend, std::memory_order_relaxed);
    mirror.behaviourGain.store (behaviourGain, std::memory_order_relaxed);
}

//==============================================================================
void KorruptEngine::setModulationTargets (const TargetFields& fields) noexcept
{
    // i carries on across groups, so the registration order here must match the value order in
    // pushTargets and the firstField offsets.
    size_t i = 0;
    const auto add = [this, &i] (const auto& group)
    {
        for (auto* field : group)
            targetFields[i++].store (field, std::memory_order_relaxed);
    };

    add (fields.stereoUtility);
    add (fields.delayVerb);
    add (fields.distortion);
    add (fields.atomizer);
    add (fields.finalizer);
}

void KorruptEngine::applyModulationTargets() noexcept
{
    // Writes the last published set again, whether it came from a running tick or an idle one,
    // without computing anything.
    pushTargets (published.acquire());
}

void KorruptEngine::pushTargets (const TargetSet& set) noexcept
{
    const auto& o = set.offsets;
    // Flattened in field order: 4 stereo, 4 delay, 3 distortion and 3 atomizer values, then 6
    // finalizer widths and 6 finalizer distortions, 26 in all, matched to targetFields by index.
    const std::array<float, numTargetFields> values {
        o.stereoWidth, o.stereoRotation, o.stereoBalance, o.stereoMix,
        o.delayTime, o.delayFeedback, o.delayReverbMix, o.delayMix,
        o.distortionDrive, o.distortionBitDepth, o.distortionMix,
        o.atomizerIntensity, o.atomizerFeedback, o.atomizerMix,
        o.finalizerBandWidth[0], o.finalizerBandWidth[1], o.finalizerBandWidth[2],
        o.finalizerBandWidth[3], o.finalizerBandWidth[4], o.finalizerBandWidth[5],
        o.finalizerBandDist[0], o.finalizerBandDist[1], o.finalizerBandDist[2],
        o.finalizerBandDist[3], o.finalizerBandDist[4], o.finalizerBandDist[5]
    };

    // Start index of each group, followed by numTargetFields as an end marker, so group t covers
    // firstField[t] up to but not including firstField[t + 1].
    constexpr int firstField[] = { stereoUtilityField, delayVerbField, distortionField, atomizerField,
                                   finalizerField, numTargetFields };

    for (int t = 0; t < 5; ++t)
    {
        // A group whose first field is not registered is skipped whole, and its other fields are
        // not touched either.
        if (targetFields[(size_t) firstField[t]].load (std::memory_order_relaxed) == nullptr)
            continue;

        // At intensity 0.01 or below the group's fields get 0 instead of the offsets, so a target
        // that has faded out adds nothing.
        const bool moving = set.intensity[(size_t) t] > 0.01f;

        for (int f = firstField[t]; f < firstField[t + 1]; ++f)
            if (auto* field = targetFields[(size_t) f].load (std::memory_order_relaxed))
                field->store (moving ? values[(size_t) f] : 0.0f, std::memory_order_relaxed);
    }
}

void KorruptEngine::pushZeros() noexcept
{
    // Goes through the same group walk as a real set, so unregistered groups are skipped here too.
    pushTargets (TargetSet {});
}

void KorruptEngine::publishTargets (bool push)
{
    // Each publish is numbered, idle ones included.
    publishedByTick.tick = ++tickCount;
    publishedByTick.intensity = targetIntensity;
    publishedByTick.offsets = targetOffsets;
    published.publish (publishedByTick);

    if (push)
        pushTargets (publishedByTick);
}

//==============================================================================
void KorruptEngine::timerTick()
{
    // An inactive engine and an amount under 0.001 both count as idle.
    if (! active.load (std::memory_order_relaxed) || amount.load (std::memory_order_relaxed) < 0.001f)
    {
        clearControlForIdle();
        return;
    }

    // zoneEnergy, zoneSustain and zoneTension must be current before intensities and the scheduler
    // read them. scheduleEvents also steps the wobbles, which stepEvents then adds through
    // applyWobbles.
    updateZoneValues();
    updateTargetIntensities();
    scheduleEvents (controlTickSeconds);
    stepEvents (controlTickSeconds);
    stepGestures (controlTickSeconds);
    publishTargets (true);
    // Load drains by 1/60 per tick, 0.5 per second, so a weight-2 event holds part of maxEventLoad
    // for about 4 s.
    eventLoad = std::max (eventLoad - 1.0f / 60.0f, 0.0f);
}

void KorruptEngine::clearControlForIdle()
{
    targetIntensity.fill (0.0f);

    // Gestures stop and their slots are marked free; the event queue and the wobbles are left as
    // they are.
    for (auto& g : gestures)
    {
        g.running = false;
        g.free = true;
    }

    gestureClock = 0.0f;
    activeGestureCount = 0;
    eventLoad = 0.0f;

    // Nothing is pushed here, but the audio side must see the zero intensities: it pushes the
    // last published set while the amount is above 0 and would otherwise keep moving the
    // effects with the intensities of the last running tick.
    publishTargets (false);
}

void KorruptEngine::updateZoneValues()
{
    // Zones out of range clamp to the first or last row.
    const auto row = [] (int z) -> const ZoneRow& { return zoneTable[(size_t) std::clamp (z, 0, 5)]; };
    const float b = mirror.zoneBlend.load (std::memory_order_relaxed);
    const auto& from = row (mirror.zone.load (std::memory_order_relaxed));
    const auto& to = row (mirror.targetZone.load (std::memory_order_relaxed));

    // Linear blend: b = 0.25 between energies 1.0 and 0.6 gives 0.9. The 0.5 floor keeps energy
    // and sustain from going lower, whatever the rows hold.
    zoneEnergy = std::max (0.5f, (1.0f - b) * from.energy + b * to.energy);
    zoneSustain = std::max (0.5f, (1.0f - b) * from.sustain + b * to.sustain);
    // e.g. energy 1.0 and sustain 0.6 give 0.3 + 0.3 - 0.12 = 0.48; energy raises tension and
    // sustain lowers it.
    zoneTension = std::clamp (0.3f * zoneEnergy + 0.3f - 0.2f * zoneSustain, 0.0f, 1.0f);
}

void KorruptEngine::updateTargetIntensities()
{
    const float a = amount.load (std::memory_order_relaxed);
    const float gain = mirror.behaviourGain.load (std::memory_order_relaxed);
    // From amount 0.8 the smoothing step grows from 0.1 to 0.3 and the oscillator rate triples.
    const bool fast = a >= 0.8f;

    for (size_t k = 0; k < 5; ++k)
    {
        const float th = modulationTargets[k].threshold;
        // A nudge's raise of the goal since the last tick is replaced here, not added.
        const float goal = a < th ? 0.0f : std::pow ((a - th) / (1.0f - th), intensityExponents[k]) * gain;
        // Worked: Distortion (threshold 0.3, exponent 0.9) at amount 0.7 gives (0.4 / 0.7)^0.9 ≈
        // 0.60 times gain. It is 0 at the threshold and equals gain at amount 1.
        targetIntensityGoal[k].store (goal, std::memory_order_relaxed);
        // One-pole smoothing per tick: 10% of the gap normally, so a step in goal is about 96%
        // reached after 30 ticks, one second.
        targetIntensity[k] += (goal - targetIntensity[k]) * (fast ? 0.3f : 0.1f);
    }

    // Cycles per tick: amount 0.5 gives (1.0 + 0.2) / 30 = 0.04, which is 1.2 Hz before the
    // per-target speed factor.
    const float rate = (2.0f * a + 0.2f) * (fast ? 3.0f : 1.0f) / 30.0f;
    const auto c = [this] (int i) { return mirror.character[(size_t) i].load (std::memory_order_relaxed); };
    // Each speed is a base plus 0.4 times one character entry (6, 7, 8, 9, then 0), so the targets
    // drift apart in phase.
    const float speeds[] = { 0.8f + 0.4f * c (6), 1.0f + 0.4f * c (7), 0.7f + 0.4f * c (8),
                             1.2f + 0.4f * c (9), 0.5f + 0.4f * c (0) };

    for (size_t k = 0; k < 5; ++k)
    {
        targetLfoPhase[k] += rate * speeds[k];
        if (targetLfoPhase[k] > 1.0f)
            targetLfoPhase[k] -= 1.0f;
        // The jump clocks grow on every tick whether or not a target is moving, and are reset only
        // when a jump check fires in applyOscillators.
        targetJumpClock[k] += controlTickSeconds;
    }

    applyOscillators (a, targetIntensity[0], targetIntensity[1], targetIntensity[2], targetIntensity[3],
                      targetIntensity[4]);
}

void KorruptEngine::applyOscillators (float a, float i1, float i2, float i3, float i4, float i5)
{
    auto& o = targetOffsets;
    // Mix offsets scale with m, which runs from 0.25 at amount 0 to 0.75 at amount 1.
    const float m = 0.5f * a + 0.25f;
    // Keeps the jump intervals finite at amount 0; e.g. amount 0.9 makes the stereo interval 2 /
    // 1.0 = 2 s.
    const float aPlus = a + 0.1f;
    const auto& phase = targetLfoPhase;
    auto& clock = targetJumpClock;

    // Clearing here is what starts each tick from nothing, so events, wobbles and gestures must
    // run after this call.
    o = {};

    // Each target block runs only above intensity 0.01, the same gate pushTargets uses.
    if (i1 > 0.01f)
    {
        const float s = wave (phase[0]), t = wave (2.3f * phase[0]);
        o.stereoWidth = 50.0f * s * i1;
        o.stereoBalance = 30.0f * t * i1;
        o.stereoMix = 100.0f * m * i1;
        // Rotation mixes the two waves 70/30, so it mostly follows width but is bent by the 2.3×
        // wave.
        o.stereoRotation = 45.0f * (0.7f * s + 0.3f * t) * i1;

        // At amount 0.9 the check comes every 2 s with a 36% chance. A hit replaces the width
        // offset with -100..99 times intensity for this tick only, because the next tick rebuilds
        // all offsets.
        if (clock[0] > 2.0f / aPlus && a >= 0.7f)
        {
            clock[0] = 0.0f;
            const auto r = draw();
            if ((int) (r16 (r) % 100u) < (int) (40.0f * a))
                o.stereoWidth = centred (r8 (r), 200u, 100) * i1;
        }
    }

    if (i2 > 0.01f)
    {
        const float s = wave (phase[1]), u = wave (1.7f * phase[1]);
        o.delayTime = 300.0f * s * i2;
        // Both waves are lifted to 0..1 here, so feedback and reverb mix only ever add.
        o.delayFeedback = 45.0f * (0.5f * s + 0.5f) * i2;
        o.delayReverbMix = 60.0f * (0.5f * u + 0.5f) * i2;
        o.delayMix = 100.0f * m * i2;

        // Chance is 50 × amount percent, and a hit sets feedback to 40..69 without scaling by
        // intensity.
        if (clock[1] > 1.5f / aPlus && a >= 0.7f)
        {
            clock[1] = 0.0f;
            const auto r = draw();
            if ((int) (r16 (r) % 100u) < (int) (50.0f * a))
                o.delayFeedback = (float) (r8 (r) % 30u) + 40.0f;
        }
    }

    if (i3 > 0.01f)
    {
        // 0.7 × wave + 0.3 spans -0.4..1, so drive can dip a little below its base value.
        o.distortionDrive = 8.0f * (0.7f * wave (phase[2]) + 0.3f) * i3;
        o.distortionBitDepth = -12.0f * i3;
        o.distortionMix = 100.0f * m * i3;

        // Checked every 1 / (amount + 0.1) s from amount 0.6; a hit sets drive to 10..15
        // regardless of intensity.
        if (clock[2] > 1.0f / aPlus && a >= 0.6f)
        {
            clock[2] = 0.0f;
            const auto r = draw();
            if ((int) (r16 (r) % 100u) < (int) (60.0f * a))
                o.distortionDrive = (float) (r8 (r) % 6u) + 10.0f;
        }
    }

    if (i4 > 0.01f)
    {
        o.atomizerIntensity = 50.0f * (0.5f * wave (phase[3]) + 0.5f) * i4;
        o.atomizerFeedback = 40.0f * (0.7f * wave (3.1f * phase[3]) + 0.3f) * i4;
        o.atomizerMix = 100.0f * m * i4;
    }

    if (i5 > 0.01f)
    {
        // The shared wave b gives all bands 75% of their movement. Each band adds 25% from its own
        // wave, and band n runs at 1 + 0.3n times the phase.
        const float b = wave (phase[4]);
        for (int n = 0; n < 6; ++n)
        {
            const float sn = wave ((1.0f + 0.3f * (float) n) * phase[4]);
            o.finalizerBandWidth[(size_t) n] = 60.0f * i5 * (0.25f * sn + 0.75f * b);
            o.finalizerBandDist[(size_t) n] = 25.0f * (0.5f * sn + 0.5f) * i5;
        }

        // No chance roll here: each time the clock passes 0.6 / (amount + 0.1) s, one value d of
        // -30..69 times intensity times 0.6 is added to all six widths.
        if (a >= 0.6f && clock[4] > 0.6f / aPlus)
        {
            clock[4] = 0.0f;
            const float d = centred (r8 (draw()), 100u, 30) * i5 * 0.6f;
            for (auto& width : o.finalizerBandWidth)
                width += d;
        }
    }
}

//==============================================================================
// Events and wobbles

void KorruptEngine::scheduleEvents (float dt)
{
    const float a = amount.load (std::memory_order_relaxed);
    // This guard has a higher floor than timerTick's: below amount 0.01 neither events nor wobbles
    // advance.
    if (! active.load (std::memory_order_relaxed) || a < 0.01f)
        return;

    scheduleClock += dt;
    // e.g. amount 0.5 allows 2.5 units of event weight in flight.
    maxEventLoad = 3.0f * a + 1.0f;
    // Events per second: amount 1 with energy 1 and sustain 0.5 gives 6.0 × 1.3 × 0.85 ≈ 6.6. The
    // rate never falls below 0.1.
    const float rate = std::max (0.1f, (5.8f * std::pow (a, 1.5f) + 0.2f) * (0.6f * zoneEnergy + 0.7f)
                                           * (1.0f - 0.3f * zoneSustain));

    // When the interval has elapsed, the clock and a fresh interval are set even if the load or
    // the chance roll blocks the event.
    if (scheduleClock >= scheduleInterval)
    {
        if (maxEventLoad > eventLoad)
        {
            const auto r = draw();
            const int count = eventCount.load (std::memory_order_relaxed);

            // The chance is (0.5a + 0.4) / 2, which is 45% at amount 1; the queue holds at most 16
            // events.
            if ((float) (r16 (r) % 100u) / 100.0f < (0.5f * a + 0.4f) * 0.5f && count < 16)
            {
                int type = chooseEventType();
                int target = chooseEventTarget();

                // Looks back three entries in the 8-slot ring, with + 8 keeping the index
                // non-negative. A match redraws both once; the redrawn pair is not checked again.
                for (int back = 1; back <= 3; ++back)
                {
                    const auto p = (size_t) ((historyPos - back + 8) % 8);
                    if (typeHistory[p] == type && targetHistory[p] == target)
                    {
                        type = chooseEventType();
                        target = chooseEventTarget();
                        break;
                    }
                }

                Event event;
                event.type = type;
                event.target = target;
                configureEvent (event);

                // The count is read again here, and the event goes in at that index, so the queue
                // stays packed from 0.
                const int placed = eventCount.load (std::memory_order_relaxed);
                if (placed < 16)
                {
                    eventQueue[(size_t) placed] = event;
                    eventCount.store (placed + 1, std::memory_order_relaxed);
                }

                // The history and the load are updated even when the queue had no room at
                // placement.
                typeHistory[(size_t) historyPos] = type;
                targetHistory[(size_t) historyPos] = target;
                historyPos = (historyPos + 1) % 8;
                eventLoad += event.weight;
            }
        }

        scheduleClock = 0.0f;
        // The interval is 0.75 to 1.245 times 1 / rate, e.g. 0.11 to 0.19 s at rate 6.6.
        scheduleInterval = (0.75f + 0.5f * (float) (r16 (draw()) % 100u) / 100.0f) / rate;
    }

    // Wobbles step on every call that gets past the guard, not only when an event check fires.
    stepWobbles (dt);
}

int KorruptEngine::chooseEventType()
{
    const float x = (float) (r16 (draw()) % 1000u) / 1000.0f;
    const float e = 0.4f * zoneEnergy, s = 0.3f * zoneSustain;

    // Cumulative cut points over x in 0..0.999. With energy 1, sustain 0.5 and tension 0.48 they
    // are 0.23, 0.31, 0.39, 0.5225, 0.615, 0.7216, 0.8 and 0.9, so type 6 takes 23% and types 4
    // and 7 take 10% each. Energy widens the first three types, sustain types 1 and 5, and tension
    // type 3.
    if (x < 0.2f * e + 0.15f)                  return 6;
    if (x < 0.15f * e + 0.25f)                 return 2;
    if (x < 0.1f * e + 0.35f)                  return 9;
    if (x < 0.15f * s + 0.5f)                  return 1;
    if (x < 0.1f * s + 0.6f)                   return 5;
    if (x < 0.045f * zoneTension + 0.7f)       return 3;
    if (x < 0.8f)                              return 0;
    if (x < 0.9f)                              return 4;
    return 7;
}

int KorruptEngine::chooseEventTarget()
{
    const float a = amount.load (std::memory_order_relaxed);
    std::array<int, 5> ids {};
    std::uint32_t count = 0;

    // Only enabled targets at or below the amount qualify, so the choice widens as the amount
    // passes each threshold. A return of 0 means none, and later steps skip target 0.
    for (const auto& t : modulationTargets)
        if (t.enabled && t.threshold <= a)
            ids[count++] = t.id;

    if (count == 0)
        return 0;

    return ids[r16 (draw()) % count];
}

void KorruptEngine::configureEvent (Event& event)
{
    const float a = amount.load (std::memory_order_relaxed);
    const auto sr = (float) mirror.sampleRate.load (std::memory_order_relaxed);
    const float beat = beatSeconds();
    // Lengths become samples at the mirrored sample rate, and stepEvents divides by the same rate
    // to get seconds back.
    const auto samples = [sr] (float seconds) { return (int) (seconds * sr); };

    // Depth runs from 0.3 at amount 0 to 1.0 at amount 1; jitter grows with zone energy.
    event.depth = 0.7f * a + 0.3f;
    event.jitter = 0.3f * zoneEnergy;

    // (attack s, release s, weight) by type.
    struct Lengths { float attack, release, weight; };
    // Indexed by type 0..9, with times in seconds and weight being what the event adds to
    // eventLoad. At 120 BPM (beat 0.5 s), type 1 attacks over 1 s and releases over 0.5 s.
    const Lengths table[] = {
        { 0.05f, 0.1f, 0.5f },           { 2.0f * beat, beat, 1.0f },   { 0.5f * beat, 0.01f, 1.5f },
        { beat, 0.02f, 2.0f },           { 0.3f, 0.2f, 1.5f },          { beat, 0.5f * beat, 1.0f },
        { 0.4f * a + 0.1f, 0.05f, 1.5f }, { 2.0f * beat, 0.3f, 2.0f },  { 2.0f, 1.0f, 0.3f },
        { 0.2f, 0.05f, 2.5f },
    };

    // Types out of range clamp to the first or last row.
    const auto& row = table[(size_t) std::clamp (event.type, 0, 9)];
    event.attackSamples = samples (row.attack);
    event.releaseSamples = samples (row.release);
    event.weight = row.weight;

    // entry stays null for target 0, and n is then 0, so no case below dereferences it.
    const bool hasEntry = event.target >= 1 && event.target <= 5;
    const auto* entry = hasEntry ? &modulationTargets[(size_t) event.target - 1] : nullptr;
    const int n = entry != nullptr ? entry->paramCount : 0;

    switch (event.type)
    {
        case 0:
            fillEventSlots (event);
            break;

        case 1:
            // One random parameter of the target, swinging from depth × swingLow to depth ×
            // swingHigh, with a smoothstep attack.
            event.attackCurve = 4;
            if (n > 0)
            {
                const auto& p = entry->params[(size_t) (r16 (draw()) % (std::uint32_t) n)];
                event.slots[0] = { p.index, event.depth * p.swingLow, event.depth * p.swingHigh };
                event.slotCount = 1;
            }
            break;

        case 5:
            // Only the Distortion target gets slots here: drive from 10 to 40 and bit depth from
            // -4 to -8, both times depth.
            if (event.target == 3)
            {
                event.slots[0] = { 0, 10.0f * event.depth, 40.0f * event.depth };
                event.slots[1] = { 1, -4.0f * event.depth, -8.0f * event.depth };
                event.slotCount = 2;
            }
            break;

        case 8:
            // Depth is cut to 30%, and no slots are assigned in this function.
            event.depth *= 0.3f;
            break;

        case 9:
            event.jitter = 0.8f;
            // Takes the first parameters in table order, at most four, with a swing 1.5 times
            // wider and a fixed heavy jitter.
            event.slotCount = std::min (n, 4);
            for (int i = 0; i < event.slotCount; ++i)
            {
                const auto& p = entry->params[(size_t) i];
                event.slots[(size_t) i] = { p.index, 1.5f * event.depth * p.swingLow, 1.5f * event.depth * p.swingHigh };
            }
            break;

        default:
            break;
    }

    // updateZoneValues floors zoneSustain at 0.5, so once it has run this always applies and
    // lengthens release 1.5 to 2 times; sustain 0.6 gives 1.6×.
    if (zoneSustain > 0.3f)
        event.releaseSamples = (int) ((zoneSustain + 1.0f) * (float) event.releaseSamples);

    event.running = true;
    // Both progress values start at 0, which stepEvents treats as the attack phase.
    event.attackProgress = event.releaseProgress = 0.0f;
}

void KorruptEngine::fillEventSlots (Event& event)
{
    if (event.target < 1 || event.target > 5)
        return;

    const auto& entry = modulationTargets[(size_t) event.target - 1];
    const auto n = (std::uint32_t) entry.paramCount;
    if (n == 0)
        return;

    // Gives 1 to min(n, 3) slots; e.g. Delay/Verb with 4 parameters gets 1, 2 or 3.
    event.slotCount = (int) (r16 (draw()) % std::min (n, 3u)) + 1;

    for (int i = 0; i < event.slotCount; ++i)
    {
        // Parameters are drawn with replacement, so two slots can name the same parameter and both
        // add.
        const auto& p = entry.params[r16 (draw()) % n];
        event.slots[(size_t) i] = { p.index, event.depth * p.swingLow, event.depth * p.swingHigh };
    }
}

void KorruptEngine::stepEvents (float dt)
{
    const double sr = mirror.sampleRate.load (std::memory_order_relaxed);
    const int count = eventCount.load (std::memory_order_relaxed);

    for (int i = 0; i < count; ++i)
    {
        auto& e = eventQueue[(size_t) i];
        if (! e.running)
            continue;

        // Each tick adds dt divided by the length in seconds, with the length floored at 1 ms, so
        // a 0.5 s attack takes 15 ticks. Release only starts on the tick after attack reaches 1.
        if (e.attackProgress < 1.0f)
            e.attackProgress = std::min (1.0f, e.attackProgress + dt / std::max ((float) (e.attackSamples / sr), 0.001f));
        else
            e.releaseProgress = std::min (1.0f, e.releaseProgress + dt / std::max ((float) (e.releaseSamples / sr), 0.001f));

        const float attack = envelopeShape (e.attackCurve, std::clamp (e.attackProgress, 0.0f, 1.0f));
        const float release = envelopeShape (e.releaseCurve, std::clamp (e.releaseProgress, 0.0f, 1.0f));
        // At attack 1 and release 0 the value is 1; at the end of release it is 0.
        float v = e.attackProgress < 1.0f ? attack : 1.0f - release;

        // Adds noise of -1..0.99 × jitter × 0.2, drawn fresh each tick; jitter 0.3 gives about
        // ±0.06.
        if (e.jitter > 0.01f)
            v += centred (r16 (draw()), 200u, 100) / 100.0f * e.jitter * 0.2f;

        // envelope stays within 0..depth; at envelope 0 a slot still yields its from value, not
        // zero.
        e.envelope = std::clamp (v, 0.0f, 1.0f) * e.depth;
        applyEventToTargets (e);

        // The event is applied on the tick its release completes, and is dropped by the compaction
        // below.
        if (e.releaseProgress >= 1.0f)
        {
            e.running = false;
            e.finished = true;
        }
    }

    // Compaction keeps the surviving events in their order, packed from index 0.
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto& e = eventQueue[(size_t) i];
        if (e.running || ! e.finished)
            eventQueue[(size_t) kept++] = e;
    }
    eventCount.exchange (kept);

    // Wobbles are added after all events, on top of the offsets the events left.
    applyWobbles();
}

void KorruptEngine::applyEventToTargets (const Event& event)
{
    // An event on a target with intensity under 0.01 adds nothing, although its envelope keeps
    // running.
    if (event.target < 1 || event.target > 5 || event.slotCount <= 0
        || targetIntensity[(size_t) event.target - 1] < 0.01f)
        return;

    auto& o = targetOffsets;

    for (int i = 0; i < std::min (event.slotCount, 4); ++i)
    {
        const auto& slot = event.slots[(size_t) i];
        // Linear between the slot ends: from -30 to 40 at envelope 0.5 gives 5.
        const float v = slot.from + (slot.to - slot.from) * event.envelope;

        switch (event.target)
        {
            case 1:
                switch (slot.paramIndex)
                {
                    case 0: addClamped (o.stereoWidth, v, -200.0f, 200.0f); break;
                    case 1: addClamped (o.stereoRotation, v, -180.0f, 180.0f); break;
                    case 2: addClamped (o.stereoBalance, v, -100.0f, 100.0f); break;
                    // Mix parameters take half the slot value, for every target.
                    case 3: addClamped (o.stereoMix, 0.5f * v, 0.0f, 100.0f); break;
                    default: break;
                }
                break;

            case 2:
                switch (slot.paramIndex)
                {
                    case 0: addClamped (o.delayTime, v, -1000.0f, 1000.0f); break;
                    case 1: addClamped (o.delayFeedback, v, -80.0f, 80.0f); break;
                    case 2: addClamped (o.delayReverbMix, v, -50.0f, 100.0f); break;
                    case 3: addClamped (o.delayMix, 0.5f * v, 0.0f, 100.0f); break;
                    default: break;
                }
                break;

            case 3:
                switch (slot.paramIndex)
                {
                    case 0: addClamped (o.distortionDrive, v, -20.0f, 60.0f); break;
                    case 1: addClamped (o.distortionBitDepth, v, -12.0f, 0.0f); break;
                    case 2: addClamped (o.distortionMix, 0.5f * v, 0.0f, 100.0f); break;
                    default: break;
                }
                break;

            case 4:
                switch (slot.paramIndex)
                {
                    case 0: addClamped (o.atomizerIntensity, v, -50.0f, 100.0f); break;
                    case 1: addClamped (o.atomizerFeedback, v, -50.0f, 80.0f); break;
                    case 2: addClamped (o.atomizerMix, 0.5f * v, 0.0f, 100.0f); break;
                    default: break;
                }
                break;

            default:
            {
                // A band is drawn per slot on every tick, so a Finalizer event scatters over the
                // six bands instead of holding one.
                const auto band = (size_t) (r16 (draw()) % 6u);
                if (slot.paramIndex == 0)
                    addClamped (o.finalizerBandWidth[band], v, -1.0f, 2.0f);
                else if (slot.paramIndex == 1)
                    addClamped (o.finalizerBandDist[band], v, -20.0f, 60.0f);
                break;
            }
        }
    }
}

void KorruptEngine::stepWobbles (float dt)
{
    const float a = amount.load (std::memory_order_relaxed);
    // e.g. amount 1 and sustain 1 give k = 0.225; at amount 0, k is 0.
    const float k = (0.5f * zoneSustain + 1.0f) * a * 0.15f;

    for (auto& w : wobbles)
    {
        w.phase += dt * w.rateHz;
        if (w.phase > 1.0f)
            w.phase -= 1.0f;
        // Eases toward targetDepth at 2 per second, about 6.7% of the gap per 1/30 s step.
        w.depth += (w.targetDepth - w.depth) * 2.0f * dt;

        // A new draw happens only while depth is under 0.01. It sets a target depth of 0.5 to
        // 0.995 times k and a rate of 0.05 to 0.248 Hz.
        if (w.depth < 0.01f && k > 0.01f)
        {
            const auto r = draw();
            w.targetDepth = ((float) (r16 (r) % 100u) / 200.0f + 0.5f) * k;
            w.rateHz = (float) (r8 (r) % 100u) / 500.0f + 0.05f;

            std::array<int, 5> ids {};
            std::uint32_t count = 0;
            for (const auto& t : modulationTargets)
                if (t.enabled && t.threshold <= a)
                    ids[count++] = t.id;

            if (count > 0)
            {
                // The same draw r picks the target, the depth and the rate, and its top byte picks
                // the parameter within that target's count.
                w.target = ids[r16 (r) % count];
                const auto params = (std::uint32_t) modulationTargets[(size_t) w.target - 1].paramCount;
                // params is never zero, because every target built in buildModulationTargets has
                // at least two rows.
                w.paramIndex = (int) ((r >> 24) % params);
            }
        }
    }
}

void KorruptEngine::applyWobbles()
{
    auto& o = targetOffsets;

    for (const auto& w : wobbles)
    {
        if (w.depth < 0.001f || w.target < 1 || w.target > 5 || targetIntensity[(size_t) w.target - 1] < 0.01f)
            continue;

        // 6.28318 is about 2π, so phase 0..1 is one cycle.
        const float s = std::sin (6.28318f * w.phase) * w.depth;

        // The key is target × 10 + paramIndex; e.g. Delay/Verb feedback gives 21. Pairs without a
        // case, such as stereo balance (12), add nothing.
        switch (w.target * 10 + w.paramIndex)
        {
            case 10: o.stereoWidth += 10.0f * s; break;
            case 11: o.stereoRotation += 15.0f * s; break;
            case 20: o.delayTime += 50.0f * s; break;
            case 21: o.delayFeedback += 5.0f * s; break;
            case 30: o.distortionDrive += 5.0f * s; break;
            case 40: o.atomizerIntensity += 10.0f * s; break;
            default:
                // Every Finalizer wobble adds to a band width, with the band taken from paramIndex
                // mod 6, kept non-negative.
                if (w.target == 5)
                    o.finalizerBandWidth[(size_t) (((w.paramIndex % 6) + 6) % 6)] += 0.2f * s;
                break;
        }
    }
}
