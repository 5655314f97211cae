#include "platform/BoxHost.h"

namespace platform
{
namespace
{
    juce::Component::SafePointer<juce::Component>& host()
    {
        static juce::Component::SafePointer<juce::Component> window;
        return window;
    }

    /** Remembers what a box was opened over, so that a resize centres it there again. */
    const juce::Identifier overKey ("tavroBoxOver");

    void centre (juce::Component& box, juce::Component& window, juce::Component* over)
    {
        const auto area = window.getLocalBounds();
        const auto middle = over != nullptr && over != &window && window.isParentOf (over) && over->isShowing()
                          ? window.getLocalArea (over, over->getLocalBounds()).getCentre()
                          : area.getCentre();

        box.setBounds (box.getLocalBounds().withCentre (middle).constrainedWithin (area.reduced (12)));
    }

    /** A component that lives as long as the box's property points at it. */
    struct Marker : juce::ReferenceCountedObject
    {
        explicit Marker (juce::Component* c) : over (c) {}
        juce::Component::SafePointer<juce::Component> over;
    };
}

void setBoxHost (juce::Component* window)
{
    host() = window;
}

juce::Component* boxHost() noexcept
{
    return host().getComponent();
}

void placeBox (juce::Component& box, juce::Component* over)
{
    auto* window = boxHost();

    if (window == nullptr || &box == window || box.isParentOf (window))
        return;

    // A box about another window of its own (the framework's file dialog asking before it
    // replaces a file) stays over that window.
    if (over != nullptr && over->getTopLevelComponent() != window)
        return;

    // A part of the window: it no longer appears as a window of its own (nor in the task bar).
    window->addChildComponent (box);
    box.getProperties().set (overKey, new Marker (over));
    centre (box, *window, over);
    box.toFront (false);
}

void recentreBoxes (juce::Component& window)
{
    for (auto* child : window.getChildren())
    {
        if (! child->getProperties().contains (overKey))
            continue;

        juce::Component* over = nullptr;

        if (auto* marker = dynamic_cast<Marker*> (child->getProperties()[overKey].getObject()))
            over = marker->over.getComponent();

        centre (*child, window, over);
    }
}
}
