#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The main window's content: the component its layout is made for, as large as the window but
    never smaller than the size at which that layout gives every control a place of its own. A
    window smaller than that (a small screen) scrolls the content instead of cutting it. */
class ContentViewport : public juce::Viewport
{
public:
    ContentViewport (std::unique_ptr<juce::Component> content, juce::Point<int> smallestSize)
        : owned (std::move (content)), smallest (smallestSize)
    {
        // The keys belong to the content; arrows it leaves unused still scroll from here.
        setWantsKeyboardFocus (false);
        setViewedComponent (owned.get(), false);
    }

    ~ContentViewport() override
    {
        setViewedComponent (nullptr, false);
    }

    juce::Component& content() const noexcept { return *owned; }

    void resized() override
    {
        const auto size = contentSize ({ getWidth(), getHeight() }, smallest, getScrollBarThickness());
        owned->setSize (size.x, size.y);
        juce::Viewport::resized();
    }

    /** The content's size in a viewport of `area`: the room left beside whichever scroll bars
        the smallest size makes necessary, never less than `smallest`. */
    static juce::Point<int> contentSize (juce::Point<int> area, juce::Point<int> least, int thickness)
    {
        // A bar along one edge takes room from the other direction, which may then need its own bar.
        bool across = area.x < least.x;
        const bool down = area.y - (across ? thickness : 0) < least.y;
        across = across || area.x - (down ? thickness : 0) < least.x;

        return { juce::jmax (least.x, area.x - (down ? thickness : 0)), juce::jmax (least.y, area.y - (across ? thickness : 0)) };
    }

private:
    std::unique_ptr<juce::Component> owned;
    juce::Point<int> smallest;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentViewport)
};
