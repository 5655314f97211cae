/*
 * Steps the pan oscillator and reads its dialog fields. PanLfo::step advances the phase by a fixed
 * share of a cycle on each call and maps it through the chosen waveform. The panlfo helpers build
 * an AlertWindow with rate, depth and waveform fields and later copy those fields back into a
 * PanLfo. readDialog must be given a window built by createDialog, because it finds the fields by
 * the names "rate", "depth" and "shape".
 */
#include "knobs/PanLfo.h"

#include <cmath>
#include <cstdlib>
#include <string>

float PanLfo::step()
{
    // At 0.5 Hz each call adds 1/120 of a cycle, so one full sweep takes 120 calls.
    const auto inc = rateHz / 60.0f;
    phase += inc;

    if (phase > 1.0f)
        phase -= 1.0f;

    // A huge rate walks the phase past the float range; start the cycle again rather than let
    // an infinite phase make the shapes NaN.
    if (! std::isfinite (phase))
        phase = 0.0f;

    switch (shape)
    {
        case sineShape:     return std::sin (juce::MathConstants<float>::twoPi * phase);
        // Phase 0 and 1 give +1, phase 0.5 gives -1 and phase 0.25 gives 0, so the triangle falls
        // and then rises once per cycle.
        case triangleShape: return std::abs (phase - 0.5f) * 4.0f - 1.0f;
        case squareShape:   return phase < 0.5f ? 1.0f : -1.0f;
        case randomShape:
            // The phase is below one step only on the tick right after it wraps, so a new random
            // level is drawn once per cycle and held until the next wrap.
            if (phase < inc)
                randomHold = juce::Random::getSystemRandom().nextFloat() * 2.0f - 1.0f;
            return randomHold;
        default:            return 0.0f;
    }
}

namespace panlfo
{
    namespace
    {
        /** The number in the text (0 when it holds none), or nothing when it does not fit a float. */
        bool readFinite (const juce::String& text, float& out)
        {
            // strtod, unlike the lenient string reader, sees "inf" and "nan" for what they are.
            const auto typed = text.trim().toStdString();
            char* end = nullptr;
            const auto parsed = std::strtod (typed.c_str(), &end);
            // When strtod consumes nothing, end stays at the start and the text counts as 0; "nan"
            // or "inf" parse to non-finite values, so the caller keeps its previous setting.
            const auto number = end == typed.c_str() ? 0.0f : (float) parsed;

            if (! std::isfinite (number))
                return false;

            out = number;
            return true;
        }

        juce::String editorText (juce::AlertWindow& window, const char* name)
        {
            if (auto* editor = window.getTextEditor (name))
                return editor->getText();
            return {};
        }
    }

    float readRate (const juce::String& text, float previous)
    {
        float rate = 0.0f;
        return readFinite (text, rate) ? rate : previous;
    }

    float readDepthPercent (const juce::String& text, float previous)
    {
        float percent = 0.0f;
        // The dialog shows percent, so "50" becomes a depth of 0.5.
        return readFinite (text, percent) ? percent / 100.0f : previous;
    }

    std::unique_ptr<juce::AlertWindow> createDialog (const juce::String& title, const juce::String& message,
                                                     const PanLfo& lfo, const juce::StringArray& shapes,
                                                     bool withStop)
    {
        auto window = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon);
        window->addTextEditor ("rate", juce::String (lfo.rateHz, 2), "LFO Rate (Hz):");
        window->addTextEditor ("depth", juce::String (juce::roundToInt (lfo.depth * 100.0f)), "Depth (%):");
        window->addComboBox ("shape", shapes, "Waveform:");

        // The list starts on its first entry whatever shape the oscillator currently holds.
        if (auto* box = window->getComboBoxComponent ("shape"))
            box->setSelectedItemIndex (0, juce::dontSendNotification);

        // Start returns 1, Stop 2 and Cancel 0; Return triggers Start and Escape triggers Cancel.
        window->addButton ("Start", 1, juce::KeyPress (juce::KeyPress::returnKey));

        if (withStop)
            window->addButton ("Stop", 2);

        window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        return window;
    }

    void readDialog (juce::AlertWindow& window, PanLfo& lfo)
    {
        lfo.rateHz = readRate (editorText (window, "rate"), lfo.rateHz);
        lfo.depth = readDepthPercent (editorText (window, "depth"), lfo.depth);

        // A list with nothing selected reports -1, which jmax turns into the first shape.
        if (auto* box = window.getComboBoxComponent ("shape"))
            lfo.shape = juce::jmax (0, box->getSelectedItemIndex());

        // Restarting the phase makes the new settings begin at the start of a cycle.
        lfo.phase = 0.0f;
    }
}
