/*
 * Builds the Korrupt engine's amount knob: the shared EngineAmountKnob with the caption "KORRUPT"
 * and a fixed list of 24 colours, given in the order of Palette's fields.
 */
#include "knobs/KorruptKnob.h"

namespace
{
    EngineAmountKnob::Palette korruptPalette()
    {
        using C = juce::Colour;
        return { C (0xff441122), C (0xffcc2244), C (0xffff44aa),
                 C (0xffff2244), C (0xffffaacc),
                 C (0xffcc2244),
                 C (0xff332222), C (0xff110808),
                 C (0xff442233), C (0xff1a0a0a), C (0xff331122), C (0xff220a0a),
                 C (0x44ff6688), C (0xff1a0505),
                 C (0xff0a0505), C (0xff220505), C (0xffff0044), C (0xffff4466), C (0xffaa0022), C (0xffffccdd),
                 C (0xee1a0a0a), C (0xffcc2244), C (0xffff4466), C (0xffaa3344) };
    }
}

KorruptKnob::KorruptKnob()
    : EngineAmountKnob ("KORRUPT", korruptPalette())
{
}
