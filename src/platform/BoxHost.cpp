#include "platform/BoxHost.h"
#include "platform/ClosingWindows.h"
#include "platform/KeyState.h"

#include <utility>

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

    /** Where the keys were before the first of the open boxes took them. */
    juce::Component::SafePointer<juce::Component>& keysBefore()
    {
        static juce::Component::SafePointer<juce::Component> holder;
        return holder;
    }

    bool insideABox (const juce::Component& window, juce::Component* c)
    {
        for (; c != nullptr && c != &window; c = c->getParentComponent())
            if (c->getProperties().contains (overKey))
                return true;

        return false;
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

    // A box takes the keys and, as it goes, gives them to nothing (the framework's boxes let go
    // of them before they leave the window): the window hands them back to where they were, so
    // that a panel's keys still work after a box over it was answered. A box over a box leaves
    // the first one's holder as it is.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (! insideABox (*window, focused))
        keysBefore() = focused != window && window->isParentOf (focused) ? focused : nullptr;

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

juce::Component* takeKeysBeforeBoxes()
{
    auto* holder = std::exchange (keysBefore(), nullptr).getComponent();
    auto* window = boxHost();

    if (holder == nullptr || window == nullptr || ! window->isParentOf (holder) || ! holder->isShowing()
        || ! holder->getWantsKeyboardFocus() || holder->isCurrentlyBlockedByAnotherModalComponent())
        return nullptr;

    return holder;
}

//==============================================================================
// The keys after another window of the program closes (ClosingWindows.h): they go back to the
// window boxes open in, the main window.
namespace
{
    /** The framework counts a modifier key as held from its press to its release as they reach
        the program's windows. A modifier pressed in a window that then goes, and let go after,
        stays counted: the window manager's own Alt+F4 closes the window on the press (xfwm4
        does) and takes the release itself, and the pointer's crossing into the main window, while
        Alt is still down, tells the framework it is held. Until the next mouse event every key in
        the main window would come with it, F5 as Alt+F5. So for a while after such a close, a
        modifier the framework counts and the X server no longer has held is dropped: the server
        is asked every 20 ms for ten seconds (a modifier held longer is left to its own release). */
    class StaleModifiers final : private juce::Timer,
                                 private juce::DeletedAtShutdown
    {
    public:
        static void watch()
        {
            if (instance == nullptr)
                instance = new StaleModifiers();

            instance->asked = 0;
            instance->startTimer (intervalMs);
        }

        ~StaleModifiers() override
        {
            stopTimer();
            instance = nullptr;
        }

    private:
        StaleModifiers() = default;
        static inline StaleModifiers* instance = nullptr;

        static constexpr int intervalMs = 20;
        static constexpr int mostAsks = 10000 / intervalMs;

        void timerCallback() override
        {
            const int counted = juce::ModifierKeys::currentModifiers.getRawFlags() & juce::ModifierKeys::allKeyboardModifiers;

            if (const auto held = counted != 0 ? heldModifierKeys() : std::nullopt)
            {
                if (const int stale = counted & ~held->getRawFlags(); stale != 0)
                {
                    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutFlags (stale);

                    if (auto* window = boxHost(); window != nullptr && window->getPeer() != nullptr)
                        window->getPeer()->handleModifierKeysChange();
                }
            }

            if (++asked >= mostAsks)
                stopTimer();
        }

        int asked = 0;
    };

    /** Deletes itself with the window it follows. */
    class KeysBackOnClose final : private juce::ComponentListener
    {
    public:
        explicit KeysBackOnClose (juce::Component& window) { window.addComponentListener (this); }

    private:
        void componentVisibilityChanged (juce::Component& window) override
        {
            if (! window.isVisible())
                closing (window);
        }

        void componentBeingDeleted (juce::Component& window) override
        {
            window.removeComponentListener (this);

            // A window hidden before it goes has been seen closing already.
            if (window.isVisible())
                closing (window);

            delete this;
        }

        static void closing (juce::Component& window)
        {
            // A window closed while the user is in another program's window leaves that one
            // alone. The main window comes forward once the window system has seen this one go:
            // asked before, the window manager could still give the focus away after it.
            if (&window != boxHost() && window.isOnDesktop() && juce::Process::isForegroundProcess())
                juce::MessageManager::callAsync ([]
                {
                    bringMainWindowForward();
                    StaleModifiers::watch();
                });
        }
    };
}

void bringMainWindowForward()
{
    auto* window = boxHost();
    auto* peer = window != nullptr ? window->getPeer() : nullptr;

    if (peer == nullptr || ! window->isShowing() || peer->isMinimised())
        return;

    // Asks the window manager to activate the window and the window system for its keyboard;
    // the window hands the keys on to its content (or to a box open in it).
    window->toFront (true);

    if (! window->hasKeyboardFocus (true))
        window->grabKeyboardFocus();
}

void returnKeysOnClose (juce::Component& window)
{
    new KeysBackOnClose (window);
}
}
