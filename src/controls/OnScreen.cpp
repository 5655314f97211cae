#include "controls/OnScreen.h"

#include <algorithm>
#include <array>

namespace controls
{
namespace
{
    struct WindowState
    {
        const juce::ComponentPeer* peer = nullptr;
        double askedAtMs = 0.0;
        bool minimised = false;
    };

    constexpr double askEveryMs = 250.0;
}

bool isOnScreen (const juce::Component& component)
{
    const juce::Component* top = &component;

    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (! c->isVisible())
            return false;

        top = c;
    }

    auto* peer = top->getPeer();

    if (peer == nullptr)
        return false;

    // A handful of windows at most (the main one, the recording window, a pop-up): the least
    // recently asked entry makes room for a new one.
    static std::array<WindowState, 4> windows;
    const auto now = juce::Time::getMillisecondCounterHiRes();
    WindowState* entry = &windows[0];

    for (auto& w : windows)
    {
        if (w.peer == peer)
        {
            entry = &w;
            break;
        }

        if (w.askedAtMs < entry->askedAtMs)
            entry = &w;
    }

    if (entry->peer != peer || now - entry->askedAtMs >= askEveryMs || now < entry->askedAtMs)
    {
        entry->peer = peer;
        entry->askedAtMs = now;
        entry->minimised = peer->isMinimised();
    }

    return ! entry->minimised;
}

void repaintUncovered (juce::Component& component, juce::Rectangle<int> area)
{
    juce::RectangleList<int> left (area.getIntersection (component.getLocalBounds()));

    for (const juce::Component* c = &component; auto* parent = c->getParentComponent(); c = parent)
    {
        // Only what the framework itself leaves out of a frame counts as hidden (opaque, whole,
        // untransformed); under a transform the mapping is not worth following.
        if (c->isTransformed())
            break;

        for (int i = parent->getIndexOfChildComponent (c) + 1; i < parent->getNumChildComponents(); ++i)
        {
            const auto* over = parent->getChildComponent (i);
            if (over->isVisible() && over->isOpaque() && over->getAlpha() >= 1.0f && ! over->isTransformed())
                left.subtract (component.getLocalArea (parent, over->getBounds()));
        }

        if (left.isEmpty())
            return;
    }

    for (const auto& part : left)
        component.repaint (part);
}

void repaintUncovered (juce::Component& component)
{
    repaintUncovered (component, component.getLocalBounds());
}

ShownTicks::ShownTicks (juce::Component& ownerToFollow, StepTimer& timerToRun, int period, int hiddenPeriod)
    : owner (ownerToFollow), timer (timerToRun), periodMs (period), hiddenPeriodMs (hiddenPeriod)
{
    owner.addComponentListener (this);
    follow();
    update();
}

ShownTicks::~ShownTicks()
{
    unfollow();
    owner.removeComponentListener (this);
}

bool ShownTicks::isShown() const
{
    for (auto* c = &owner; c->getParentComponent() != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    return true;
}

void ShownTicks::pauseWhileHidden()
{
    if (! isShown())
        timer.stopTimer();
}

void ShownTicks::resume()
{
    if (! timer.isTimerRunning())
        timer.startTimer (periodMs);
}

void ShownTicks::setPeriod (int newPeriodMs)
{
    periodMs = newPeriodMs;

    if (isShown() && timer.isTimerRunning())
        timer.startTimer (periodMs);
}

void ShownTicks::componentBeingDeleted (juce::Component& c)
{
    c.removeComponentListener (this);
}

// Every parent up to the window, besides the owner itself: a panel is hidden by its own flag, a
// view inside it by its panel's.
void ShownTicks::follow()
{
    unfollow();

    for (auto* c = owner.getParentComponent(); c != nullptr; c = c->getParentComponent())
    {
        c->addComponentListener (this);
        followed.emplace_back (c);
    }
}

void ShownTicks::unfollow()
{
    for (auto& c : followed)
        if (c != nullptr)
            c->removeComponentListener (this);

    followed.clear();
}

void ShownTicks::update()
{
    const bool shown = isShown();

    if (shown == wasShown)
        return;

    wasShown = shown;

    if (shown)
        timer.startTimer (periodMs);
    else if (hiddenPeriodMs == 0)
        timer.stopTimer();
    else if (hiddenPeriodMs > 0)
        timer.startTimer (hiddenPeriodMs);
}
}
