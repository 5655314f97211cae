// The Korrupt engine's effect levels: once per block, one level per corruption effect from the
// shaped amount, the zone columns, the chaos sources, the character, the slot weights and the
// effect history.

#include "engines/KorruptEngine.h"

#include <algorithm>
#include <cmath>

float KorruptEngine::novelty (int effect) const noexcept
{
    int count = 0;
    for (auto entry : effectHistory)
        count += entry == effect ? 1 : 0;
    return count < 4 ? 1.3f : 0.8f;
}

// Blends the current zone's row toward the target zone's row by zoneBlend, with both indices
// clamped to 0..5, and floors each column at 0.5. For example, blend 0.25 between energies 0.4 and
// 1.2 gives 0.3 + 0.3 = 0.6, while blending two 0.2 values still returns 0.5.
KorruptEngine::ZoneRow KorruptEngine::zoneColumns() const noexcept
{
    const auto row = [] (int z) -> const ZoneRow& { return zoneTable[(size_t) std::clamp (z, 0, 5)]; };
    const auto& from = row (zone);
    const auto& to = row (targetZone);
    const float b = zoneBlend;
    const auto mix = [b] (float x, float y) { return std::max (0.5f, (1.0f - b) * x + b * y); };
    return { mix (from.energy, to.energy), mix (from.sustain, to.sustain), mix (from.drift, to.drift),
             mix (from.pulse, to.pulse), mix (from.tone, to.tone) };
}

void KorruptEngine::pushHistory (int effect) noexcept
{
    effectHistory[(size_t) effectHistoryIndex] = effect;
    // Wraps, so the ring always overwrites its oldest entry and novelty sees a fixed-length
    // window.
    effectHistoryIndex = (effectHistoryIndex + 1) % (int) effectHistory.size();
}

void KorruptEngine::computeLevels (float e) noexcept
{
    const float a = amount.load (std::memory_order_relaxed);
    // With shapeExponent 0.5 the power is 1, so P equals e. A larger shapeExponent lowers P for e
    // below 1.
    const float P = std::pow (e, shapeExponent + 0.5f);
    const float bg = behaviourGain;
    const auto z = zoneColumns();
    const float E = z.energy, S = z.sustain, Dr = z.drift, Pu = z.pulse, T = z.tone;
    // Chaos states become small exponent offsets; lorenzX of 30 gives lx = 0.3.
    const float lx = lorenzX / 30.0f * 0.3f, lz = lorenzZ / 50.0f * 0.2f, ly = lorenzY / 30.0f * 0.2f, lg = logisticX;
    const float rough = roughness * 0.4f + 0.8f, on = onsetEnvelope;
    // Floors rise with amount. At 0, o = 0.15 and t = 0.2; at 1, o = 0.25 and t = 0.35. K is only
    // passed on to the groove levels.
    const float o = a * 0.1f + 0.15f, t = a * 0.15f + 0.2f, t2 = 1.5f * t, K = a * 0.15f + 0.08f;
    const auto ch = [this] (int i) { return character[(size_t) i]; };
    // The bias trades the dk group against the D group. biases[10] = 1 gives dk = 0.75 and D = 1.
    // biases[10] = 0 gives dk = 0.525 and D = 0.7.
    const float dk = ((1.0f - biases[10]) * 0.3f + 0.7f) * 0.75f;
    const float D = biases[10] * 0.3f + 0.7f;

    const auto raw = [&] (int k, float exponent, float factor, float floor)
    {
        // Novelty scales only the shaped term, not the floor, so a damped effect still keeps its
        // floor.
        return novelty (k) * std::pow (P, exponent) * bg * factor + floor;
    };

    auto& L = levels;
    L.warble = (raw (0, 0.3f * ch (0) + 0.5f + 0.2f * lx, E * warbleGain * 2.0f, 0.0f) + 1.5f * o) * dk;
    L.crusher = raw (1, 0.5f * ch (1) + 0.6f + 0.15f * driftA, E * crushGain, o) * dk;
    L.polarity = raw (2, 0.5f * ch (2) + 0.9f + 0.2f * lg, E, 0.5f * o);
    L.ringBank = raw (3, 0.5f * ch (3) + 1.0f + 0.3f * ly, E * (2.0f * on + 1.0f), 0.3f * o) * dk;
    L.stepTremolo = raw (4, 0.5f * ch (4) + 0.8f + 0.1f * driftB, E, o);
    L.feedbackDrive = raw (5, 0.5f * ch (5) + 1.2f + 0.3f * lz, E, 0.3f * o) * dk;
    L.duckTremolo = raw (6, 0.5f * ch (6) + 1.0f + 0.15f * driftC, Pu * 0.4f, 0.3f * o);
    L.haasSmear = raw (7, 0.5f * ch (7) + 1.0f, Pu * rough * 0.4f, 0.3f * o);
    L.sweepFilter = raw (8, 0.5f * ch (8) + 0.8f + 0.3f * lx, T, o);
    L.varispeedEcho = raw (9, 0.3f * ch (9) + 0.4f + 0.1f * lg, Dr * 3.0f, 2.0f * o);

    // Unlike raw, this has no novelty factor, and every term carries the sustain column S before
    // the slot weight.
    const auto pre = [&] (float exponent, float factor, float floor) { return std::pow (P, exponent) * bg * S * factor + floor; };
    L.bandSweep = slot (0, pre (0.2f * lz + 0.5f, T * 1.4f, t));
    L.comb = slot (1, pre (0.1f * lx + 0.4f, (1.0f - 0.15f * E) * 2.5f, t2)) * D * 1.125f;
    L.phaser = slot (2, pre (0.15f * driftC + 0.4f, T * 2.5f, t2)) * 1.125f;
    L.flanger = slot (3, pre (0.1f * lg + 0.3f, 4.0f, 2.0f * t));
    L.chorus = slot (4, pre (0.1f * driftA + 0.4f, (0.2f * on + 0.8f) * 2.5f, t2)) * 1.125f;
    L.grainCloud = slot (5, pre (0.15f * ly + 0.7f, E * 1.2f, 0.5f * t));
    L.resonator = slot (6, pre (0.15f * driftB + 0.6f, T * rough * 1.3f, t));
    L.voicePanner = slot (7, pre (0.2f * lz + 0.8f, Pu * 0.5f, 0.3f * t)) * D * 1.125f;
    // Slot indices 8 and 9 are not used by these levels.
    L.driftEcho = slot (10, pre (0.2f * driftA + 0.5f, (1.0f - 0.3f * E) * 1.3f, t)) * D * 1.125f;
    L.shaper = slot (11, pre (0.15f * driftB + 0.4f, rough * 1.2f, t)) * D * 1.125f;
    L.tripleTap = slot (12, pre (0.15f * ly + 0.5f, Pu * 1.4f, t)) * D * 1.125f;
    L.exciter = slot (13, pre (0.15f * driftC + 0.6f, 1.2f, t));
    L.autoPan = slot (14, pre (0.2f * lg + 0.6f, (on + 0.6f) * 1.3f, t));
    L.doppler = slot (15, pre (0.15f * driftB + 0.5f, T * 1.2f, t));

    // Often-used effects fade back through their novelty; the drives come after the history.
    if (L.warble > 0.3f)    pushHistory (0);
    if (L.crusher > 0.3f)   pushHistory (1);
    if (L.driftEcho > 0.3f) pushHistory (10);
    if (L.tripleTap > 0.3f) pushHistory (11);
    // These drive additions come after the 0.3 checks, so a drive alone never pushes an effect
    // into the history.
    L.warble += 0.2f * delayDrive;
    L.sweepFilter += 0.15f * stereoDrive;
    L.ringBank += 0.1f * distortionDrive;

    // Passes this block's P, bg, zone columns and K, so the groove levels follow the same shaping
    // as the effect levels.
    computeGrooveLevels (P, bg, E, S, Pu, K);
}

void KorruptEngine::computeGrooveLevels (float P, float bg, float E, float S, float Pu, float K) noexcept
{
    // Constants of the block: the same expressions the chain would evaluate before every sample.
    const auto g = [] (float x) { return x * 0.85f; };
    // Recomputed with the same scalings as in computeLevels. Changing one copy without the other
    // makes the groove levels follow different chaos offsets.
    const float lx = lorenzX / 30.0f * 0.3f, lz = lorenzZ / 50.0f * 0.2f, ly = lorenzY / 30.0f * 0.2f, lg = logisticX;
    const auto ch = [this] (int i) { return character[(size_t) i]; };
    auto& G = levels.groove;
    // Only G[0], G[1], G[2], G[4] and G[5] pass through slot, using slots 0 to 4. These are the
    // same indices used by bandSweep through chorus. The other five groove levels take no slot
    // weight.
    G[0] = slot (0, g (std::pow (P, 0.2f * ch (0) + 0.7f) * bg * 0.6f + K));
    G[1] = slot (1, g (1.2f * K + std::pow (P, 0.1f * lx + 0.6f) * bg * E * 0.9f));
    G[2] = slot (2, g (std::pow (P, 0.15f * driftA + 0.8f) * bg * E * 0.7f + 0.4f * K));
    G[3] = g (std::pow (P, 0.15f * lg + 1.0f) * bg * 0.5f + 0.25f * K);
    G[4] = slot (3, g (std::pow (P, 0.15f * ch (1) + 0.6f) * bg * S * 0.9f + K));
    G[5] = slot (4, g (0.3f * K + std::pow (P, 0.1f * ly + 0.9f) * bg * 0.5f));
    G[6] = g (std::pow (P, 0.1f * driftB + 0.5f) * bg * 0.7f + 0.7f * K);
    G[7] = g (std::pow (P, 0.1f * ch (2) + 0.4f) * bg * S + 0.8f * K);
    // Only this groove level reads the pulse column. G[1], G[2] and G[9] use energy, G[4] and G[7]
    // use sustain, and the rest use no zone column.
    G[8] = g (0.5f * K + std::pow (P, 0.1f * lz + 0.7f) * bg * Pu * 0.6f);
    G[9] = g (std::pow (P, 0.15f * driftC + 1.1f) * bg * E * 0.35f + 0.15f * K);
}
