#pragma once

#include "effects/PanelKnobSpec.h"

#include <array>
#include <atomic>
#include <cstddef>

/** Everything the Atomizer's sound depends on that other threads set: its 18 knobs, BYPASS,
    SYNC, the tempo and the offsets the Korrupt engine, the ToneMax coupling and the parameter
    randomiser write.

    Each value is a relaxed atomic: writers store whole values from any thread, and the
    processor loads each one once at the start of a block. The panel's knobs mirror into
    `knobs` on every change (ParamSlider::linkMirror). */
struct AtomizerParameters
{
    /** Knob indices in panel order (the order of the panel's `getAllKnobs`). */
    enum Knob
    {
        intensity, focus, leftMix, rightMix, excite, character, rate, depth, feedback, stereoOffset,
        tone, output, sub, dynamics, scoop, air, comp, crossover,
        numKnobs
    };

    /** Caption, range, start value, unit and heads-up description of each knob, by index. */
    static const std::array<PanelKnobSpec, numKnobs>& knobTable() noexcept;

    /** The tooltip of each knob, by index. */
    static const std::array<const char*, numKnobs>& tooltips() noexcept;

    AtomizerParameters() noexcept;

    std::array<std::atomic<float>, numKnobs> knobs;

    std::atomic<bool> bypassed { false };

    /** RATE follows the tempo while set. */
    std::atomic<bool> sync { false };

    /** Beats per minute as the main window and the randomiser hand it over, unclamped. */
    std::atomic<float> tempoBpm { 120.0f };

    /** The randomiser's timing targets: [0] intensity, [1] feedback, [2] mix floor, in %. The
        processor approaches them by a small step per processed block. */
    std::array<std::atomic<float>, 3> randomiserOffsetTargets {};

    /** Written by the Korrupt engine and the ToneMax coupling: [0] added to INTNS, [1] added to
        FDBK, [2] mix floor; the last writer wins. */
    std::array<std::atomic<float>, 3> korruptOffsets {};

    float knob (Knob k) const noexcept { return knobs[(std::size_t) k].load (std::memory_order_relaxed); }
    void setKnob (Knob k, float value) noexcept { knobs[(std::size_t) k].store (value, std::memory_order_relaxed); }
};
