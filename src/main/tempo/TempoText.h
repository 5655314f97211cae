#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** How the tempo box writes a tempo and reads what the user typed into it. */
namespace tempo
{
    /** The tempo in as few decimals (none to three) as keep it within 1 % of itself: whole
        beats per minute for every usual tempo (127.5 reads "128"), "0.25" and "2.5" for slow
        ones, which whole numbers would show as 0 or 3. */
    juce::String tempoText (float bpm);

    /** The typed text as a tempo: plain digits with at most one point and one digit at least,
        from `lowest` to `highest`. Anything else ("-5", "1e9", "1.2.3", "999", an empty box) is
        no tempo. Digits typed into the untouched placeholder "---", wherever the caret stood,
        are read without its dashes. */
    std::optional<float> typedTempo (const juce::String& text, float lowest, float highest);
}
