/*
 * Shows a knob's value box as a separate component that takes no clicks and is placed in the
 * knob's outermost ancestor below a window frame, so the box can reach past the knob's edges.
 * hostFor picks that host and placeIn turns the knob-relative box into host coordinates inside the
 * host's bounds. showFor combines the two, moving the bubble into a new host when needed, and then
 * repaints. paint gives the painter passed at construction the area without the shadow pixel.
 */
#include "knobs/KnobValueBubble.h"

#include <cmath>

// Clicks go to whatever lies under the box. Always-on-top keeps it above siblings that are raised
// later, and a non-opaque box lets the host show around the painted face.
KnobValueBubble::KnobValueBubble (Painter p) : painter (std::move (p))
{
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
    setOpaque (false);
}

// Leaving its host is the component base's work: it removes itself from its parent.
KnobValueBubble::~KnobValueBubble() = default;

juce::Component& KnobValueBubble::hostFor (juce::Component& knob)
{
    auto* host = &knob;

    while (auto* parent = host->getParentComponent())
    {
        if (dynamic_cast<juce::ResizableWindow*> (parent) != nullptr)
            break;

        host = parent;
    }

    return *host;
}

juce::Rectangle<int> KnobValueBubble::placeIn (juce::Rectangle<int> hostBounds, juce::Rectangle<int> knobInHost,
                                               juce::Rectangle<float> boxInKnob)
{
    const auto width = (int) std::ceil (boxInKnob.getWidth());
    const auto height = (int) std::ceil (boxInKnob.getHeight());
    auto x = knobInHost.getX() + juce::roundToInt (boxInKnob.getX());
    auto y = knobInHost.getY() + juce::roundToInt (boxInKnob.getY());

    // No room above the knob: just under it, clear of the dial the user is turning.
    if (y < hostBounds.getY())
        y = knobInHost.getBottom() + 2;

    if (y + height > hostBounds.getBottom())
        y = hostBounds.getY();

    // The upper bound is never below the host's left edge, so a box wider than the host starts at
    // its left. Example: for a host spanning 0..400 and a box 40 wide, an x of 380 becomes 360.
    x = juce::jlimit (hostBounds.getX(), juce::jmax (hostBounds.getX(), hostBounds.getRight() - width), x);
    return { x, y, width, height };
}

void KnobValueBubble::showFor (juce::Component& knob, juce::Rectangle<float> boxInKnob, bool shadow)
{
    auto& host = hostFor (knob);

    if (getParentComponent() != &host)
        host.addChildComponent (this);

    // The knob's bounds are converted into host coordinates; a knob that is its own host uses its
    // local bounds.
    const auto knobInHost = &host == &knob ? knob.getLocalBounds() : host.getLocalArea (&knob, knob.getLocalBounds());
    auto bounds = placeIn (host.getLocalBounds(), knobInHost, boxInKnob);

    withShadow = shadow;
    if (shadow)
        bounds.setSize (bounds.getWidth() + 1, bounds.getHeight() + 1);

    setBounds (bounds);

    if (! isVisible())
    {
        setVisible (true);
        toFront (false);
    }

    repaint();
}

void KnobValueBubble::hide()
{
    if (isVisible())
        setVisible (false);
}

void KnobValueBubble::paint (juce::Graphics& g)
{
    auto box = getLocalBounds().toFloat();

    if (withShadow)
        box = box.withTrimmedRight (1.0f).withTrimmedBottom (1.0f);

    if (painter)
        painter (g, box);
}
