/*
 * Draws fresh target values for the EQ, space and TimePro groups from one seeded Mersenne Twister,
 * and steps the MetaControl energy. Each amount setter stores its amount and, unless freezeLock is
 * set, redraws its group at once; the master setter redraws every group whose amount is above
 * zero. step rotates through the three groups on successive ticks and redraws one by chance. Every
 * redraw sets that group's pending flag for the caller to collect. The energy step runs separately
 * from the group draws and only changes the energy, the overload clock and, optionally, the
 * overdrive flags.
 */
#include "main/ParameterRandomiser.h"

#include <algorithm>
#include <cmath>

namespace
{
    std::uint32_t freshSeed()
    {
        // One draw from the system device seeds the engine; it is not consulted again.
        std::random_device device;
        return device();
    }
}

ParameterRandomiser::ParameterRandomiser (std::optional<std::uint32_t> seed)
    : engine (seed ? *seed : freshSeed())
{
}

float ParameterRandomiser::nextRandom()
{
    // 24 bits fit a float's mantissa exactly, so the largest result is 16777215/16777216 and never
    // rounds up to 1.0.
    return (float) (engine() >> 8) * (1.0f / 16777216.0f);
}

float ParameterRandomiser::masterFactor() const noexcept
{
    // Scales every span: a master amount of 0 gives 1, 50 gives 2 and 100 gives 3.
    return 1.0f + 2.0f * masterAmount.load (std::memory_order_relaxed) / 100.0f;
}

float ParameterRandomiser::tempoForSync() const noexcept
{
    return std::max (tempo.load (std::memory_order_relaxed), 20.0f);
}

//==============================================================================
void ParameterRandomiser::setEqAmount (float amount)
{
    eqAmount = amount;

    if (! freezeLock)
        randomiseEqGroup();
}

void ParameterRandomiser::setSpaceAmount (float amount)
{
    spaceAmount = amount;

    if (! freezeLock)
        randomiseSpaceGroup();
}

void ParameterRandomiser::setTimeProAmount (float amount)
{
    timeProAmount = amount;

    if (! freezeLock)
        randomiseTimeProGroup();
}

void ParameterRandomiser::setMasterAmount (float amount)
{
    masterAmount = amount;

    if (freezeLock)
        return;

    // A group at amount 0 is left as it stands rather than reset again.
    if (eqAmount.load() > 0.0f)       randomiseEqGroup();
    if (spaceAmount.load() > 0.0f)    randomiseSpaceGroup();
    if (timeProAmount.load() > 0.0f)  randomiseTimeProGroup();
}

void ParameterRandomiser::setMetaControlValue (float value)
{
    // NaN would pass through std::clamp and then poison the energy and every bent target.
    metaControlValue = std::isfinite (value) ? std::clamp (value, 0.0f, 100.0f) : 0.0f;
    metaPending = true;

    // Mode 1 makes the coupling follow the value. Mode 4 accumulates instead: a value of 50 adds
    // 1.0 to the energy on each call, capped at 100.
    if (metaControlMode == 1)
        metaCoupling = metaControlValue;
    else if (metaControlMode == 4)
        metaEnergy = std::clamp (metaEnergy + metaControlValue / 100.0f * 2.0f, 0.0f, 100.0f);

    // A value of 0 is still stored and marked pending, but bends nothing.
    if (! freezeLock && metaControlValue > 0.0f)
        applyMetaControl();
}

//==============================================================================
void ParameterRandomiser::randomiseEqGroup()
{
    const float a = eqAmount.load() / 100.0f;

    if (a < 0.01f)
    {
        eqTargetAmount = 0.0f;
        eqGains.fill (0.0f);
        eqPending = true;
        return;
    }

    eqTargetAmount = 100.0f * a;
    // Example: amount 50, no overdrive, master 0 gives a span of 12 × 0.5 × 1 = 6 dB, so each band
    // lands in [-6, 6). Overdrive at amount 100 with master 100 gives 54 dB.
    const float span = (eqOverdrive ? 18.0f : 12.0f) * a * masterFactor();

    for (size_t band = 0; band < eqGains.size(); ++band)
    {
        const float gain = signedRandom() * span;
        // Only the two top bands are bounded here; the low bands get floors below instead,
        // so that a wide span can cut deep but never leave only the treble standing.
        eqGains[band] = band >= 4 ? std::clamp (gain, -12.0f, 12.0f) : gain;
    }

    const auto raiseLowBandsTo = [this] (float floor)
    {
        for (size_t band = 0; band < 4; ++band)
            eqGains[band] = std::max (eqGains[band], floor);
    };

    if (eqOverdrive)
    {
        raiseLowBandsTo (-3.0f);
    }
    else
    {
        // A bright, hollow result (both top bands boosted, all four lows below -6 dB) is undone by
        // a coin flip: either the treble goes flat or the lows rise to -5 dB.
        const bool trebleUp = eqGains[4] > 0.0f && eqGains[5] > 0.0f;
        const bool lowsDeep = std::all_of (eqGains.begin(), eqGains.begin() + 4, [] (float g) { return g < -6.0f; });

        if (trebleUp && lowsDeep)
        {
            if (nextRandom() < 0.5f)
                eqGains[4] = eqGains[5] = 0.0f;
            else
                raiseLowBandsTo (-5.0f);
        }
    }

    eqPending = true;
}

//==============================================================================
void ParameterRandomiser::step()
{
    const float master = masterAmount.load();

    if (freezeLock || ! enabled.load() || master <= 0.0f)
        return;

    // Counted before the modulo, so the first tick tries space, the second TimePro and the third
    // EQ.
    ++stepCount;
    const float p = master / 100.0f * 0.3f;

    switch (stepCount % 3)
    {
        case 1:
            if (nextRandom() < p && spaceAmount.load() > 0.0f)
                randomiseSpaceGroup();
            break;

        case 2:
            if (nextRandom() < p && timeProAmount.load() > 0.0f)
                randomiseTimeProGroup();
            break;

        default:
            // EQ needs a second draw as well: at master 100 its chance is 0.3 × 0.25 = 0.075 per
            // EQ turn.
            if (nextRandom() < p && nextRandom() >= 0.75f && eqAmount.load() > 0.0f)
                randomiseEqGroup();
            break;
    }
}

void ParameterRandomiser::updateMetaEnergy()
{
    // A fixed 1/30 s per call; the overdrive flags survive an overload here.
    stepMetaEnergy (1.0f / 30.0f, false);
}

float ParameterRandomiser::updateEnergy (float dt)
{
    return stepMetaEnergy (dt, true);
}

float ParameterRandomiser::stepMetaEnergy (float dt, bool clearOverdrivesOnOverload)
{
    if (metaControlMode == 4 && metaControlValue >= 50.0f)
    {
        if (metaEnergy >= 94.0f)
        {
            // Counted in single precision on purpose: 1/30 summed as a float first reaches 30
            // on the 901st tick, which is how long an overload is allowed to ring.
            metaOverloadSeconds += dt;

            if (metaOverloadSeconds >= metaOverloadLimitSeconds)
            {
                metaEnergy = 0.0f;
                metaOverloadSeconds = 0.0f;

                if (clearOverdrivesOnOverload)
                    eqOverdrive = spaceOverdrive = timeProOverdrive = false;
            }
        }
        else
        {
            // Dropping below 94 restarts the overload clock, so only an unbroken overload counts.
            metaOverloadSeconds = 0.0f;
        }

        // The cap of 96 still lies above 94, so a capped energy keeps counting towards the
        // overload.
        if (limitProtection && metaEnergy > 96.0f)
            metaEnergy = 96.0f;
    }
    else
    {
        // Decays by 2 % per call: 100 becomes 98, then 96.04.
        metaEnergy *= 0.98f;
        metaOverloadSeconds = 0.0f;
    }

    return metaEnergy;
}

float ParameterRandomiser::energyReadout() const noexcept    { return std::clamp (metaEnergy, 0.0f, 100.0f); }
float ParameterRandomiser::couplingReadout() const noexcept  { return std::clamp (metaCoupling, 0.0f, 100.0f); }

void ParameterRandomiser::setTempo (float bpm)
{
    // NaN or infinity falls back to 120 rather than reaching the synced targets.
    tempo = std::isfinite (bpm) ? std::clamp (bpm, 20.0f, 300.0f) : 120.0f;
}
