// The Korrupt engine's slow texture: the random walks, mean reverters, effect slots, biases,
// focus, random events, mutation and cellular automaton that weight the effect levels, and the
// block-rate machines (zones, behaviour, nudges, character rates) that give it its changes.

#include "engines/KorruptEngine.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
    // Upper sixteen bits of a 32-bit draw: 0x12345678 gives 0x1234.
    constexpr std::uint32_t r (std::uint32_t x) noexcept { return x >> 16; }
}

//==============================================================================
float KorruptEngine::unitOf (std::uint64_t s) noexcept
{
    // Top 32 bits over 2^32 give a value in [0, 1), so a top word of 0x80000000 gives 0.5.
    // Rounding to float can make the largest words exactly 1.0f.
    return (float) ((double) (s >> 32) / 4294967296.0);
}

// Every pcgStep here moves the shared generator, so adding or reordering a draw shifts every later
// value taken from it.
void KorruptEngine::updateWalks (float dt) noexcept
{
    for (auto& walk : walks)
    {
        const float u = unitOf (pcgStep());
        walk.velocity = (2.0f * u - 1.0f) * walk.noise * dt * 10.0f + walk.damping * walk.velocity;
        const float v = walk.value + walk.velocity * dt;
        // Soft walls: a tentative value past ±1 takes half its overshoot off the velocity, so v =
        // 1.2 removes 0.1. The value itself may sit up to ±1.5.
        if (v > 1.0f)
            walk.velocity -= (v - 1.0f) * 0.5f;
        if (v < -1.0f)
            walk.velocity -= (v + 1.0f) * 0.5f;
        walk.value = std::clamp (v, -1.5f, 1.5f);

        // A damping above 1 outgrows the pull-back; the walk stays a bounded, finite wander.
        walk.velocity = std::clamp (walk.velocity, -10.0f, 10.0f);
        if (! std::isfinite (walk.value) || ! std::isfinite (walk.velocity))
            walk.value = walk.velocity = 0.0f;
    }

    // Noise scales with the square root of dt, and the pull toward the mean with rate·dt. Value
    // 0.5, mean 0, rate 2, dt 0.01 and a zero kick give 0.49.
    const float rootDt = std::sqrt (dt);
    for (auto& reverter : meanReverters)
    {
        const float u = unitOf (pcgStep());
        reverter.value = std::clamp (reverter.value + (2.0f * u - 1.0f) * rootDt * reverter.spread
                                         + (reverter.mean - reverter.value) * reverter.rate * dt,
                                     -1.0f, 1.0f);
    }

    walkEventClock += dt;
    // An exponential threshold with mean 1/walkEventRate, drawn afresh on each call. Flooring u at
    // 0.0001 keeps the log finite and caps the threshold near 9.21/walkEventRate.
    if (walkEventClock >= -std::log (std::max (unitOf (pcgStep()), 0.0001f)) / walkEventRate)
    {
        lastWalkEventTime = engineTime;
        walkEventClock = 0.0f;
        // Twenty kinds fold onto ten actions, and action 0 does nothing.
        lastWalkEventKind = (int) (pcgStep() % 20u);
        runWalkEvent (lastWalkEventKind % 10);
    }

    boostClock += dt;
    if (boostClock > (float) (pcgState % 100u) / 1000.0f + 0.05f)
    {
        boostClock = 0.0f;
        // 1 − 3·state wraps in unsigned arithmetic, and its low four bits give a slot 0 to 15 that
        // slot() raises by up to 30 %.
        focusIndex = (int) ((1ull - 3ull * pcgState) % 16u);
        focusBoost = 0.3f * unitOf (pcgStep());
    }

    biasDriftClock += dt;
    if (biasDriftClock > (float) (pcgState % 1000u) / 50.0f + 10.0f)
    {
        biasDriftClock = 0.0f;
        for (int i = 0; i < 10; ++i)
            biases[(size_t) i] = std::clamp (biases[(size_t) i] + (unitOf (pcgStep()) - 0.5f) * 0.1f, -0.3f, 0.3f);
        biases[10] = std::clamp (biases[10] + (unitOf (pcgStep()) - 0.5f) * 0.15f, 0.0f, 1.0f);
    }

    mutationClock += dt;
    if (mutationClock > (float) (pcgState % 500u) / 100.0f + 5.0f)
    {
        mutationClock = 0.0f;
        mutate();
    }

    // Steps while the integer part of 2·engineTime is even: at engineTime 0.3 it steps, at 0.7 it
    // does not.
    if (((int) (2.0f * engineTime)) % 2 == 0)
        stepAutomaton();
}

void KorruptEngine::runWalkEvent (int action) noexcept
{
    switch (action)
    {
        case 1: mutate(); break;
        case 2: biases[10] = std::clamp (biases[10] + (unitOf (pcgStep()) - 0.5f) * 0.2f, 0.0f, 1.0f); break;
        case 3:
            for (auto& reverter : meanReverters)
                reverter.mean = unitOf (pcgStep()) * 0.6f - 0.3f;
            break;
        // A forced update starts at probability 1, above any draw of 0 to 0.999, so a target zone
        // is always picked.
        case 4: updateZone (true); break;
        // The slot a boost or cut picks is the generator's low bits, which the event's kind ties
        // down: a boost (an odd kind) always lands on an even slot and a cut on an odd one. Held
        // to the range a mutation keeps, or the even slots' gains (and every level they weigh)
        // grow without end.
        case 5: scaleSlotGain (pcgStep(), 1.5f); break;
        case 6: scaleSlotGain (pcgStep(), 0.7f); break;
        case 7: walkEventRate = unitOf (pcgStep()) * 1.5f + 0.2f; break;
        case 8: stepAutomaton(); break;
        case 9:
        {
            // Moves slot c2's gain a random fraction f toward slot c1's, so f = 0.25 goes a
            // quarter of the way. The same slot drawn twice leaves the gain unchanged.
            const auto c1 = pcgStep(), c2 = pcgStep(), c3 = pcgStep();
            auto& target = effectSlots[(size_t) (c2 % 16u)];
            const float f = unitOf (c3);
            target.gain = f * effectSlots[(size_t) (c1 % 16u)].gain + (1.0f - f) * target.gain;
            break;
        }
        default: break;
    }
}

void KorruptEngine::scaleSlotGain (std::uint64_t step, float factor) noexcept
{
    auto& gain = effectSlots[(size_t) (step % 16u)].gain;
    gain = std::clamp (gain * factor, slotGainLow, slotGainHigh);
}

// The slot comes from the unstepped state, and repeating the last slot moves one on, 15 wrapping
// to 0. As 1 − 3a ≡ 1 + a (mod 4), a toggle (a % 4 = 1) hits a slot ≡ 2 mod 4 and a gain change
// one ≡ 3 mod 4, before that shift. Cases 0 and 3 only spend a draw.
void KorruptEngine::mutate() noexcept
{
    const auto a = pcgState;
    int c = (int) ((1ull - 3ull * a) % 16u);
    if (c == mutationIndex)
        c = (c + 1) % 16;
    mutationIndex = c;
    pcgStep();
    pcgStep();

    auto& slot = effectSlots[(size_t) c];
    switch (a % 4u)
    {
        case 1: slot.enabled = ! slot.enabled; break;
        case 2: slot.gain = std::clamp (slot.gain + (unitOf (pcgStep()) - 0.5f) * 0.4f, slotGainLow, slotGainHigh); break;
        default: pcgStep(); break;
    }
}

// Rule 30 over a 64-bit ring: pattern packs left, self and right neighbour, and the new bit is bit
// pattern of 30, so pattern 1 gives 1. An all-zero word stays zero. XORing into the generator
// makes each step change later draws as well.
void KorruptEngine::stepAutomaton() noexcept
{
    const auto old = automatonWord;
    std::uint64_t next = 0;
    for (int i = 0; i < 64; ++i)
    {
        const auto bit = [old] (int k) { return (int) ((old >> ((k + 64) % 64)) & 1u); };
        const int pattern = 4 * bit (i + 1) + 2 * bit (i) + bit (i - 1);
        next |= (std::uint64_t) ((30 >> pattern) & 1) << i;
    }
    pcgState ^= next;
    automatonWord = next;
}

// Level x is scaled by slot n's gain (0.7 when disabled, at least 0.5) and by walk n. Slots 0–7
// also take reverter n and add bias n; 8 and 9 add bias n only. Then come focus and biases[14 + n
// % 5], floored at 0. For n = 3, gain 1, x = 0.5, walk and reverter 0, bias 0.1 and biases[17] =
// 0, the result is 0.6·0.7 = 0.42.
float KorruptEngine::slot (int n, float x) const noexcept
{
    if (n > 15 || n < 0)
        return x;

    const auto& effectSlot = effectSlots[(size_t) n];
    const float g = effectSlot.enabled ? effectSlot.gain : 0.7f;
    float c = std::max (g, 0.5f) * x * (walks[(size_t) n].value * 0.3f + 1.0f);
    if (n < 8)
        c = c * (meanReverters[(size_t) n].value * 0.2f + 1.0f) + biases[(size_t) n];
    else if (n < 10)
        c = c + biases[(size_t) n];
    if (n == focusIndex)
        c = c * (focusBoost + 1.0f);
    return std::max ((biases[(size_t) (14 + n % 5)] * 0.6f + 0.7f) * c, 0.0f);
}

//==============================================================================
void KorruptEngine::updateZone (bool forced) noexcept
{
    // Rows are zones, and columns go by draw: 0–29 column 0, 30–79 columns 1–5 at ten each, 80–99
    // column 6. From zone 2, draw 45 gives column 2 and zone 0.
    static constexpr int next[6][7] = { { 1, 1, 5, 5, 4, 4, 2 }, { 2, 2, 2, 3, 3, 5, 5 }, { 3, 0, 0, 4, 4, 5, 5 },
                                        { 0, 0, 2, 2, 4, 4, 4 }, { 5, 5, 0, 0, 1, 1, 2 }, { 4, 0, 0, 1, 1, 2, 2 } };

    // The unforced chance is 0.08 + 0.15·amount, plus 0.2 on an onset and 0.3 after more than 0.5
    // of silence. A chance of 1 or more always passes.
    float p = forced ? 1.0f : amount.load (std::memory_order_relaxed) * 0.15f + 0.08f;
    if (onsetFlag)
        p += 0.2f;
    if (silenceTime > 0.5f)
        p += 0.3f;

    if (p > (float) (r (draw()) % 1000u) / 1000.0f)
    {
        const int c = (int) (r (draw()) % 100u);
        const int column = c < 80 ? c / 10 - 2 : 6;
        targetZone = next[std::clamp (zone, 0, 5)][std::max (column, 0)];
        // Each accepted pick restarts the crossfade, even mid-fade or when the target is the
        // current zone.
        zoneBlend = 0.0f;
    }

    advanceZoneBlend();
}

void KorruptEngine::advanceZoneBlend() noexcept
{
    if (targetZone != zone)
    {
        // Fifty steps of 0.02 sum to a float just short of 1; the crossfade is fifty updates long.
        zoneBlend += 0.02f;
        if (zoneBlend >= 1.0f - 1.0e-4f)
        {
            zone = targetZone;
            zoneBlend = 0.0f;
        }
    }
}

void KorruptEngine::stepBehaviour (int numSamples) noexcept
{
    const float a = amount.load (std::memory_order_relaxed);
    behaviourTime += (float) numSamples / (float) sampleRate;
    const float t = behaviourTime;
    // Amount 0 makes states last up to 0.6·behaviourLength, amount 1 only 0.1·behaviourLength.
    const float length = ((1.0f - a) * 0.5f + 0.1f) * behaviourLength;
    const float pi = juce::MathConstants<float>::pi;

    int leaveTo = -1;
    switch (behaviourState)
    {
        case 0:
            behaviourGain = 0.7f + 0.3f * std::sin (3.0f * t);
            // State 0 idles for 1/(5a + 0.5): 2 at amount 0, about 0.18 at amount 1. Leaving draws
            // a behaviourLength in [0.3, about 1.71].
            if (t > 1.0f / (5.0f * a + 0.5f))
            {
                const auto x = draw();
                behaviourLength = (float) ((x >> 8) % 100u) / 70.0f + 0.3f;
                const float u = (float) (r (x) % 1000u) / 1000.0f;
                // Cumulative cut-offs: at amount 1, u below 0.3 goes to 3, below 0.45 to 7, below
                // 0.6 to 5, below 0.75 to 6, else to 1. At amount 0 the cut-offs are 0.1, 0.25,
                // 0.45 and 0.65.
                leaveTo = u < 0.2f * a + 0.1f ? 3 : u < 0.2f * a + 0.25f ? 7 : u < 0.15f * a + 0.45f ? 5 : u < 0.1f * a + 0.65f ? 6 : 1;
            }
            break;
        case 1:
            behaviourGain = 0.85f + 0.15f * std::sin (25.0f * t);
            if (t > 0.4f * length)
                leaveTo = r (draw()) % 3u == 0 ? 7 : 5;
            break;
        case 3:
            behaviourGain = 1.0f;
            if (t > 0.02f && ! glitchActive)
            {
                glitchActive = true;
                glitchTime = 0.0f;
            }
            if (t > 0.8f * length)
            {
                static constexpr int to[3] = { 7, 6, 1 };
                leaveTo = to[r (draw()) % 3u];
            }
            break;
        case 5:
            // Half a sine over 0.6·length: gain climbs from 0.6 to 1.0 mid-state and falls back to
            // 0.6.
            behaviourGain = 0.6f + 0.4f * std::sin (pi * t / (0.6f * length));
            if (t > 0.6f * length)
                leaveTo = (draw() & 0x10000u) != 0 ? 1 : 6;
            break;
        case 6:
            behaviourGain = std::sin (50.0f * t) > 0.0f ? 1.0f : 0.5f;
            if (t > 0.4f * length)
                leaveTo = r (draw()) % 3u != 0 ? 7 : 0;
            break;
        case 7:
            behaviourGain = 0.75f + 0.25f * (float) (r (draw()) % 100u) / 100.0f;
            if (t > 0.5f * length)
            {
                static constexpr int to[4] = { 0, 1, 5, 3 };
                leaveTo = to[(draw() >> 16) & 3u];
            }
            break;
        default:
            // States 2 and 4 have no pattern; nothing enters them, and one found here restarts.
            behaviourGain = 1.0f;
            leaveTo = 0;
            break;
    }

    if (leaveTo >= 0)
    {
        behaviourState = leaveTo;
        behaviourTime = 0.0f;
    }
}

void KorruptEngine::stepNudges (float dt) noexcept
{
    const float a = amount.load (std::memory_order_relaxed);
    // The cooldown stops at exactly zero, which the == test below needs.
    nudgeCooldown = std::max (nudgeCooldown - dt, 0.0f);

    int kept = 0;
    for (int i = 0; i < nudgeCount; ++i)
    {
        const auto nudge = nudges[(size_t) i];
        if (nudge.time > engineTime)
        {
            nudges[(size_t) kept++] = nudge;
            continue;
        }

        if (nudge.index < 10)
        {
            character[(size_t) nudge.index] = std::clamp (character[(size_t) nudge.index] + 0.5f * nudge.amount, -1.0f, 1.0f);
        }
        else if (nudge.index < 15)
        {
            // The tick may set the goal at the same moment: add without losing either write.
            auto& goal = targetIntensityGoal[(size_t) (nudge.index - 10)];
            float current = goal.load (std::memory_order_relaxed);
            while (! goal.compare_exchange_weak (current, current + 0.3f * nudge.amount, std::memory_order_relaxed))
            {
            }
        }
        else if (! glitchActive)
        {
            glitchActive = true;
            glitchTime = 0.0f;
        }
    }
    nudgeCount = kept;

    // At most seven may be pending before an add, so at most eight after it. The chance per call
    // is 0.3·amount·nudgeChance against a 0 to 0.999 draw.
    if (nudgeCooldown == 0.0f && nudgeCount <= 7)
    {
        if (a * 0.3f * nudgeChance > (float) (r (draw()) % 1000u) / 1000.0f)
        {
            const auto x2 = draw(), x3 = draw(), x4 = draw();
            // This draw's value goes unused; each new nudge costs five draws in all.
            draw();
            // Due 0.1 to about 2.1 ahead, with an index of 0–19 and an amount of 0.3 to about 1.0.
            nudges[(size_t) nudgeCount++] = { engineTime + 0.1f + (float) (r (x2) % 1000u) / 500.0f, (int) (r (x3) % 20u),
                                              (float) (r (x4) % 1000u) / 1428.0f + 0.3f };
            nudgeCooldown = a * 0.5f + 0.2f;
        }
    }
}

// Eight draws are taken and five used, so the generator always moves eight places. Ranges:
// driftRate 0.5–2.498, nudgeChance 0.3–2.298, shapeExponent 0–0.999, the two gains 0.3 to about
// 1.73.
void KorruptEngine::drawCharacterRates() noexcept
{
    std::array<std::uint32_t, 8> x {};
    for (auto& v : x)
        v = r (draw());
    driftRate = (float) (x[0] % 1000u) / 500.0f + 0.5f;
    nudgeChance = (float) (x[1] % 1000u) / 500.0f + 0.3f;
    shapeExponent = (float) (x[2] % 1000u) / 1000.0f;
    warbleGain = (float) (x[3] % 1000u) / 700.0f + 0.3f;
    crushGain = (float) (x[4] % 1000u) / 700.0f + 0.3f;
}
