/*
 * Holds the fixed description of the Atomizer's eighteen knobs and starts each parameter at its
 * default. Both tables are indexed by the AtomizerParameters::Knob enum, so each entry's position
 * must match its enum value. The constructor reads knobTable to seed the atomics.
 */
#include "effects/atomizer/AtomizerParameters.h"

const std::array<PanelKnobSpec, AtomizerParameters::numKnobs>& AtomizerParameters::knobTable() noexcept
{
    // A function-local static is built once, on the first call, and the language makes that
    // initialisation happen only once even across threads, so every caller gets the same array.
    // Each row gives the caption, minimum, maximum, default, unit and heads-up text.
    static const std::array<PanelKnobSpec, numKnobs> table {{
        { "INTNS", 0, 100, 50, "%", "Macro: exciter drive + flanger depth" },
        { "FOCUS", 1000, 10000, 3000, "Hz", "Frequency region to excite" },
        { "L MIX", 0, 100, 0, "%", "Dry/wet blend" },
        { "R MIX", 0, 100, 0, "%", "Dry/wet blend" },
        { "EXCITE", 0, 100, 40, "%", "Harmonic generation strength" },
        { "CHAR", 0, 100, 50, "%", "Even/odd harmonic balance" },
        { "RATE", 0.05, 5, 0.5, "Hz", "Speed of harmonic motion" },
        { "DEPTH", 0.1, 5, 1, "ms", "Comb filtering strength" },
        { "FDBK", 0, 70, 30, "%", "Flanger resonance intensity" },
        { "STOFF", 0, 180, 90, "degrees", "Stereo phase spread" },
        { "TONE", -6, 6, 0, "dB", "Post brightness trim" },
        { "OUT", -12, 12, 0, "dB", "Output gain compensation" },
        { "SUB", 0, 100, 15, "%", "Lorenz chaos sub-bass oscillator" },
        { "DYN", 0, 100, 50, "%", "Transient+Compressor+Gate blend" },
        { "SCOOP", 0, 100, 30, "%", "Resonant mid-cut depth (self-osc at 90%+)" },
        { "AIR", -12, 12, 3, "dB", "Harmonic reconstruction + exciter" },
        { "COMP", 0, 100, 40, "%", "3-band parallel compression" },
        { "XOVER", 200, 4000, 1000, "Hz", "Crossover freq for SCOOP & COMP" },
    }};
    return table;
}

const std::array<const char*, AtomizerParameters::numKnobs>& AtomizerParameters::tooltips() noexcept
{
    // Kept in the same order as knobTable. These strings are separate from, and sometimes longer
    // than, the table's heads-up descriptions.
    static const std::array<const char*, numKnobs> texts {{
        "Macro control: exciter drive + flanger depth",
        "Frequency region to excite",
        "Left dry/wet blend",
        "Right dry/wet blend",
        "Harmonic generation strength",
        "Even vs odd harmonics",
        "Speed of harmonic motion",
        "Comb filtering strength",
        "Flanger resonance/intensity",
        "Stereo phase spread",
        "Post brightness trim",
        "Output gain compensation",
        "Phase-chaotic sub-harmonic (Lorenz attractor)",
        "Hysteresis dynamics (Schmitt + lookahead)",
        "Resonant mid-cut (self-oscillates at 90%+)",
        "Spectral tilt + harmonic reconstruction",
        "Multiband parallel compression",
        "Adaptive Q morphing crossover",
    }};
    return texts;
}

AtomizerParameters::AtomizerParameters() noexcept
{
    const auto& table = knobTable();
    // Relaxed stores are enough because no other thread can see the object during construction.
    // INTNS, for example, starts at 50 and FOCUS at 3000.
    for (std::size_t i = 0; i < knobs.size(); ++i)
        knobs[i].store ((float) table[i].defaultValue, std::memory_order_relaxed);
}
