#include "main/tempo/TempoText.h"

#include "main/tempo/TempoMath.h"

#include <cmath>

namespace tempo
{
    juce::String tempoText (float bpm)
    {
        double scale = 1.0;

        for (int decimals = 0;; ++decimals, scale *= 10.0)
        {
            const double shown = (double) roundHalfAway ((double) bpm * scale) / scale;

            if (decimals == 3 || std::abs (shown - (double) bpm) <= 0.01 * std::abs ((double) bpm))
                return decimals == 0 ? juce::String ((int) shown) : juce::String (shown, decimals);
        }
    }

    std::optional<float> typedTempo (const juce::String& text, float lowest, float highest)
    {
        auto number = text.trim();

        // The placeholder's three dashes, all still there around what was typed.
        if (number.removeCharacters ("0123456789.") == "---")
            number = number.removeCharacters ("-");

        if (number.isEmpty() || ! number.containsOnly ("0123456789.") || ! number.containsAnyOf ("0123456789")
            || number.indexOfChar ('.') != number.lastIndexOfChar ('.'))
            return std::nullopt;

        const auto value = number.getFloatValue();

        if (! (value >= lowest && value <= highest))
            return std::nullopt;

        return value;
    }
}
