/*
 * Sets up a finalizer panel at a chosen size with its timer stopped, and feeds it hand-made mouse,
 * wheel and audio input. The HUD is declared before the pointer so it exists when its address is
 * handed over, and fin is bound only after the pointer it reads.
 */
#pragma once

#include "effects/finalizer/TavroFinalizer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A full panel laid out at a given size, with synthetic mouse events for it.
struct FullPanelRig
{
    TavroFinalizerHUD hud;
    std::unique_ptr<TavroFinalizer> finalizer = std::make_unique<TavroFinalizer> (&hud);
    TavroFinalizer& fin = *finalizer;

    explicit FullPanelRig (int width = 900, int height = 600)
    {
        // Stopped so that timer-driven work runs only when a test calls it.
        fin.stopTimer();
        fin.setSize (width, height);
    }

    juce::MouseEvent event (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        // The panel is both the event and originating component, and the mouse-down spot and time
        // equal the event's own: one click, no drag.
        return juce::MouseEvent (source, at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &fin, &fin, now, at, now, 1, false);
    }

    void wheel (juce::Point<float> at, float deltaY, juce::ModifierKeys mods = {})
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        fin.mouseWheelMove (event (at, mods), details);
    }

    /** Gives the player `frames` frames of a quiet stereo file. */
    void loadFrames (int frames, double rate = 48000.0)
    {
        auto audio = std::make_shared<DecodedAudio>();
        audio->sampleRate = rate;
        audio->fileChannels = 2;
        audio->samples.setSize (2, frames);
        audio->samples.clear();
        fin.loadWavePlayerFile (juce::File(), audio);
    }
};
