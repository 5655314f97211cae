#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An effect panel at its usual height whose "hovered" component is whichever the test points
// at, so hover texts can be checked without a mouse. `refresh` is what the panel's timer does
// when the pointer moves.
namespace hover_probe
{
    template <typename Panel, typename Hud>
    struct HoverPanel
    {
        using Refresh = void (*) (Panel&);

        HoverPanel (int width, Refresh refreshToUse) : refresh (refreshToUse)
        {
            panel.setSize (width, 161);
            panel.isHovered = [this] (const juce::Component& c) { return &c == pointed; };
        }

        void point (juce::Component* c)
        {
            pointed = c;
            refresh (panel);
        }

        Hud hud;
        Panel panel { &hud };
        juce::Component* pointed = nullptr;
        Refresh refresh;
    };
}
