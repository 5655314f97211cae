#include "controls/OnScreen.h"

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
}
