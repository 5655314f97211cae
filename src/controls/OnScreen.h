#pragma once

#include "controls/StepTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace controls
{
/** Whether a frame drawn now would reach the screen: the component and every parent visible, on
    a window that is not minimised. The framework's own answer asks the display server about the
    window on every call, a round trip each animation frame; this one asks at most four times a
    second per window, so a window just minimised may draw a frame or two more. Showing a hidden
    component, or restoring its window, draws it whole, so a timer that skips its frames while
    this is false loses nothing. Message thread only. */
bool isOnScreen (const juce::Component& component);

/** Asks for `area` of `component` (its own coordinates) to be drawn again, less what opaque
    components in front of it hide. The framework draws every requested area, hidden or not, and
    what lies over it with it: a knob or play head moving under an open panel would have that
    panel's own views drawn again at every frame, for pixels nobody sees. Once the cover goes, the
    framework draws the area it leaves, so nothing is lost. Message thread only. */
void repaintUncovered (juce::Component& component, juce::Rectangle<int> area);
void repaintUncovered (juce::Component& component);

/** Runs a component's refresh timer while the component is shown in its window, and stops it (or
    slows it to `hiddenPeriodMs`) while the component or one of its parents is hidden: a closed
    panel's ticks, each a message the window's thread wakes for and a wake of the framework's
    timer thread, only ask whether there is anything to draw. Showing the component starts the
    timer again at once; showing draws it whole, so no frame is lost.

    A component with no parent (one built alone, as the tests build panels) counts as shown, and
    a window that is only minimised does not stop it (isOnScreen() skips those frames). The timer
    runs at `periodMs` from construction, as it did before it was followed. Message thread only. */
class ShownTicks : private juce::ComponentListener
{
public:
    /** hiddenPeriodMs 0 stops the timer while hidden; a negative one leaves it as it is, for an
        owner that stops its timer itself once its hidden work is done (see pause()). */
    ShownTicks (juce::Component& owner, StepTimer& timer, int periodMs, int hiddenPeriodMs = 0);
    ~ShownTicks() override;

    /** The owner and each of its parents visible (the outermost, parentless one excepted). */
    bool isShown() const;

    /** Stops the timer while hidden; showing starts it again. */
    void pauseWhileHidden();

    /** Starts a paused timer again, for work that begins while the owner is hidden. */
    void resume();

    /** The period while shown; restarts a running timer at the new rate. */
    void setPeriod (int newPeriodMs);

private:
    void componentVisibilityChanged (juce::Component&) override { update(); }
    void componentParentHierarchyChanged (juce::Component&) override { follow(); update(); }
    void componentBeingDeleted (juce::Component&) override;

    void follow();
    void unfollow();
    void update();

    juce::Component& owner;
    StepTimer& timer;
    int periodMs, hiddenPeriodMs;
    bool wasShown = true;
    std::vector<juce::Component::SafePointer<juce::Component>> followed;

    JUCE_DECLARE_NON_COPYABLE (ShownTicks)
};
}
