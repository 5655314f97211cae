#include <gtest/gtest.h>

#include "effects/delayverb/DelayVerb.h"
#include "support/HoverPanel.h"

#include <cmath>

namespace delayverb_sync_echo_test
{

// SYNC's readout against what the delay line does: a click rendered through the panel's own
// processor, the echo found in the output and its time set beside the milliseconds the NOTE
// readout names, at slow, middle and fast tempi for every note and type.

namespace
{
    constexpr double rate = 48000.0;

    struct HoverPanel : hover_probe::HoverPanel<DelayVerb, GreenHeadsUpDisplay>
    {
        HoverPanel() : hover_probe::HoverPanel<DelayVerb, GreenHeadsUpDisplay> (1134, [] (DelayVerb& p) { p.updateHoverLabel(); })
        {
            panel.prepare (rate);
            panel.syncButton.setToggleState (true, juce::sendNotificationSync);
            panel.delayLeftKnob.setValue (100.0, juce::sendNotificationSync);
            panel.feedbackKnob.setValue (0.0, juce::sendNotificationSync);
        }
    };

    /** The milliseconds in the readout's brackets: the first figure after "(". */
    double readoutMs (const juce::String& text)
    {
        return text.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf ("ms", false, false).getDoubleValue();
    }

    struct Echo
    {
        int at = 0;
        float level = 0.0f;
    };

    /** A click of 0.5 on the left, rendered in 512-sample blocks up to `frames`; the loudest
        left sample after the first millisecond (the dry click). */
    Echo renderClick (DelayVerb& panel, int frames)
    {
        juce::AudioBuffer<float> block (2, 512);
        Echo loudest;

        for (int start = 0; start < frames; start += 512)
        {
            block.clear();
            if (start == 0)
                block.setSample (0, 0, 0.5f);
            panel.process (block);

            for (int i = 0; i < 512; ++i)
            {
                const float x = std::abs (block.getSample (0, i));
                if (start + i > (int) (rate / 1000.0) && x > loudest.level)
                    loudest = { start + i, x };
            }
        }
        return loudest;
    }
}

//==============================================================================
TEST (DelayVerbSync, EveryNoteEchoesWhenItsReadoutSays)
{
    // The wobble (D MOD 2 ms at its start value) moves the echo by at most 2 ms either way.
    constexpr double wobbleMs = 2.0 + 1000.0 / rate;
    const float echoLevel = std::tanh (0.7f * std::cos (0.7853982f) * 0.5f);
    const char* const typeNames[] = { "normal", "dotted", "triplet" };

    for (const float bpm : { 40.0f, 70.0f, 120.0f })
        for (int note = 0; note <= 5; ++note)
            for (int type = 0; type <= 2; ++type)
            {
                SCOPED_TRACE (juce::String (bpm) + " BPM, " + delayverb::noteName ((float) note) + " " + typeNames[type]);
                HoverPanel h;
                auto& p = h.panel;
                p.noteKnob.setValue (note, juce::sendNotificationSync);
                p.typeKnob.setValue (type, juce::sendNotificationSync);
                p.bpm = bpm;
                h.point (&p.noteKnob);

                const auto text = p.hoverLabel.getText();
                const double shownMs = readoutMs (text);
                const double noteMs = delayverb::syncedDelayMs (bpm, (float) note, (float) type);
                const bool beyondTheLine = noteMs > p.getProcessor().getLongestDelayMs();

                // A note longer than the line says so and names the line's longest.
                EXPECT_EQ (text.contains ("the longest the line holds"), beyondTheLine) << text;
                EXPECT_NEAR (shownMs, beyondTheLine ? 5000.0 : noteMs, 0.06) << text;   // shown to a tenth

                const auto echo = renderClick (p, (int) ((shownMs + 50.0) * rate / 1000.0));
                EXPECT_GT (echo.level, 0.9f * echoLevel) << text;
                EXPECT_NEAR (echo.at * 1000.0 / rate, shownMs, wobbleMs) << text;
            }
}

TEST (DelayVerbSync, TheDeepestWobbleNeverReadsRoundTheLine)
{
    // D MOD 20 ms at a quarter of a hertz: five seconds after the click the wobble is at its
    // longest. A note at the line's longest then stays there (the wobble only shortens it),
    // and a short note never reads ahead of the writes: one echo, where the readout says.
    struct Case { float bpm; int note, type; };
    for (const auto& c : { Case { 20.0f, 5, 1 }, Case { 70.0f, 5, 1 }, Case { 48.0f, 5, 0 }, Case { 120.0f, 4, 0 },
                           Case { 400.0f, 0, 2 } })
    {
        SCOPED_TRACE (juce::String (c.bpm) + " BPM, note " + juce::String (c.note) + ", type " + juce::String (c.type));
        HoverPanel h;
        auto& p = h.panel;
        p.findKnob ("D MOD")->setValue (20.0, juce::sendNotificationSync);
        p.findKnob ("D RATE")->setValue (0.25, juce::sendNotificationSync);
        p.noteKnob.setValue (c.note, juce::sendNotificationSync);
        p.typeKnob.setValue (c.type, juce::sendNotificationSync);
        p.bpm = c.bpm;
        h.point (&p.noteKnob);
        const double shownMs = readoutMs (p.hoverLabel.getText());

        const auto echo = renderClick (p, (int) ((shownMs + 50.0) * rate / 1000.0));
        const double echoMs = echo.at * 1000.0 / rate;
        EXPECT_GT (echo.level, 0.9f * std::tanh (0.7f * std::cos (0.7853982f) * 0.5f));
        EXPECT_NEAR (echoMs, shownMs, 20.0 + 1000.0 / rate);
        EXPECT_LE (echoMs, 5000.0);
    }
}

TEST (DelayVerbSync, TheNoteReadoutFollowsTheTempoOnceTheMouseHasMovedOn)
{
    HoverPanel h;
    auto& p = h.panel;
    p.noteKnob.setValue (3, juce::sendNotificationSync);
    p.bpm = 120.0f;
    h.point (&p.noteKnob);
    EXPECT_EQ (p.hoverLabel.getText(), "NOTE: 1/4 (500.0ms @ 120.0 BPM)");

    h.point (nullptr);
    p.bpm = 60.0f;
    h.point (nullptr);
    EXPECT_EQ (p.hoverLabel.getText(), "NOTE: 1/4 (1000.0ms @ 60.0 BPM)");

    p.noteKnob.setValue (5, juce::sendNotificationSync);
    p.typeKnob.setValue (1, juce::sendNotificationSync);
    p.bpm = 40.0f;
    h.point (nullptr);
    EXPECT_EQ (p.hoverLabel.getText(), "NOTE: 1/1 (5000.0ms, the longest the line holds; the note is 9000.0ms @ 40.0 BPM)");

    // Another knob's readout stays as it was left.
    h.point (p.findKnob ("FDBK"));
    p.bpm = 90.0f;
    h.point (nullptr);
    EXPECT_EQ (p.hoverLabel.getText(), "FDBK: 0.00% / 95%");
}

}  // namespace delayverb_sync_echo_test
