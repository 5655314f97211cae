/*
 * Passes three kinds of request from the message thread to the audio thread through atomics that
 * apply empties. The kinds are a governor state, held as -1 while none waits, and a detector
 * preset and a sensitivity, each packed with an order stamp. The latest request of each kind
 * replaces an earlier one, and apply compares stamps so the two overlapping detector changes land
 * in the order they were asked for.
 */
#include "engines/AnalysisRequests.h"

#include "engines/IntensityGovernor.h"
#include "engines/TransientDetector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

std::uint64_t AnalysisRequests::pack (std::uint32_t stamp, std::uint32_t value) noexcept
{
    // Stamp in the high 32 bits and value in the low; stamps start at 1 and skip 0, so a waiting
    // request never packs to the 0 that means none.
    return ((std::uint64_t) stamp << 32) | value;
}

void AnalysisRequests::requestGovernorState (int state) noexcept
{
    governorState.store (std::clamp (state, 0, 5), std::memory_order_release);
}

void AnalysisRequests::requestDetectorPreset (int preset) noexcept
{
    if (preset < 0 || preset > 3)
        return;

    presetRequest.store (pack (nextStamp++, (std::uint32_t) preset), std::memory_order_release);
    // A stamp of 0 with preset 0 would pack to the empty word.
    if (nextStamp == 0)
        nextStamp = 1;
}

void AnalysisRequests::requestDetectorSensitivity (float sensitivity) noexcept
{
    if (! std::isfinite (sensitivity))
        return;

    std::uint32_t bits = 0;
    // The float's bits travel in the low word, so a sensitivity of 0.0 still packs non-zero
    // through its stamp.
    std::memcpy (&bits, &sensitivity, sizeof (bits));
    sensitivityRequest.store (pack (nextStamp++, bits), std::memory_order_release);
    if (nextStamp == 0)
        nextStamp = 1;
}

void AnalysisRequests::apply (TransientDetector& detector, IntensityGovernor& governor) noexcept
{
    // exchange reads and clears in one step, so each request is applied once.
    if (const int state = governorState.exchange (-1, std::memory_order_acquire); state >= 0)
        governor.state = state;

    const std::uint64_t preset = presetRequest.exchange (0, std::memory_order_acquire);
    const std::uint64_t sensitivity = sensitivityRequest.exchange (0, std::memory_order_acquire);
    if (preset == 0 && sensitivity == 0)
        return;

    const auto applyPreset = [&] { if (preset != 0) detector.applyPreset ((int) (preset & 0xffffffffu)); };
    const auto applySensitivity = [&]
    {
        if (sensitivity == 0)
            return;
        const auto bits = (std::uint32_t) (sensitivity & 0xffffffffu);
        float s = 0.0f;
        std::memcpy (&s, &bits, sizeof (s));
        detector.setSensitivity (s);
    };

    // The later stamp is applied last, so its thresholds are the ones that stay.
    if ((preset >> 32) < (sensitivity >> 32))
    {
        applyPreset();
        applySensitivity();
    }
    else
    {
        applySensitivity();
        applyPreset();
    }
}
