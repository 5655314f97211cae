/*
 * Builds the Mash engine's amount knob: the shared EngineAmountKnob with the caption "MASH" and
 * its own fixed list of 24 colours, given in the order of Palette's fields.
 */
#include "knobs/MashKnob.h"

namespace
{
    EngineAmountKnob::Palette mashPalette()
    {
        using C = juce::Colour;
        return { C (0xff221144), C (0xff7722aa), C (0xffcc44ff),
                 C (0xff9922ff), C (0xffccaaff),
                 C (0xff9944cc),
                 C (0xff222233), C (0xff080811),
                 C (0xff332244), C (0xff0a0a1a), C (0xff221133), C (0xff0a0a22),
                 C (0x448866ff), C (0xff050518),
                 C (0xff050510), C (0xff110522), C (0xff9900ff), C (0xffaa66ff), C (0xff6600aa), C (0xffddccff),
                 C (0xee1a0a1a), C (0xff9944cc), C (0xffbb66ee), C (0xff8844aa) };
    }
}

MashKnob::MashKnob()
    : EngineAmountKnob ("MASH", mashPalette())
{
}
