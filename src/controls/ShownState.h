#pragma once

#include "controls/PaintInputs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace controls
{
/** A fingerprint of what the framework's controls under `root` show: each one's place,
    visibility, enablement and pointer state, and a slider's value and range, a button's text and
    state, a label's or an editor's text. A panel whose timer used to repaint it whole every frame repaints it
    only when this (with whatever else its own paint reads, added by `addMore`) moved: the frame
    it draws then is the one it drew before, and a frame in which nothing moved would have drawn
    the same pixels again. Children for which `skip` answers true (a view with its own refresh)
    are left out with their children. Message thread only. */
std::uint64_t shownState (const juce::Component& root,
                          const std::function<bool (const juce::Component&)>& skip = {},
                          const std::function<void (PaintInputs&)>& addMore = {});

/** The frames of a panel whose timer used to repaint it whole: the whole panel when anything
    it shows moved (shownState), and otherwise only where a silver knob's blinking lamp changed,
    a strip of the lamp's rows from the lamp to the panel's right side. (The renderer holds a
    shape's edge that lies beyond the clip's right side just inside it, which shades that column
    a step differently; a strip that ends where the panel ends is clipped there as the whole
    panel is.)
    Nothing while the panel is off screen: showing it draws it whole. Message thread only. */
class PanelFrames
{
public:
    void frame (juce::Component& panel, const std::function<bool (const juce::Component&)>& skip = {},
                const std::function<void (PaintInputs&)>& addMore = {});

private:
    struct Lamp
    {
        juce::Slider* knob;
        bool lit;
    };

    std::uint64_t shown = 0;
    std::vector<Lamp> lamps;

    void findLamps (juce::Component& c, const std::function<bool (const juce::Component&)>& skip);
};
}
