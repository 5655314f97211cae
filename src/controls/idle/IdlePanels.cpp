/*
 * Two placeholder panels that draw a heading and place child components the caller supplies.
 * TavroUIComponent pins up to two children at fixed spots near its right edge, one borrowed and
 * one owned. It can also keep an object alive and deletes it before the owned child.
 * EffectParametersComponent draws a title from the effect name and lays borrowed knobs out in a
 * grid under a 50-pixel heading; every child setter re-runs resized so new children get bounds at
 * once.
 */
#include "controls/idle/IdlePanels.h"

#include "main/Colours.h"

//==============================================================================
TavroUIComponent::~TavroUIComponent()
{
    // Resetting by hand fixes the order: the owned object goes first, then the second child, both
    // before the Component base is torn down.
    ownedHolder.reset();
    secondChild.reset();
}

void TavroUIComponent::setFirstChild (juce::Component* child)
{
    // The old first child is only detached, never deleted.
    if (firstChild != nullptr)
        removeChildComponent (firstChild);

    firstChild = child;

    if (firstChild != nullptr)
        addAndMakeVisible (firstChild);

    resized();
}

void TavroUIComponent::setSecondChild (std::unique_ptr<juce::Component> child)
{
    // Move-assignment deletes any previous second child; a null argument just leaves the slot
    // empty.
    secondChild = std::move (child);

    if (secondChild != nullptr)
        addAndMakeVisible (secondChild.get());

    resized();
}

void TavroUIComponent::setOwnedObject (std::unique_ptr<OwnedObject> object)
{
    // Each call replaces the holder, deleting the object handed in before; a null object leaves an
    // empty holder.
    ownedHolder = std::make_unique<Holder>();
    ownedHolder->object = std::move (object);
}

void TavroUIComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (TavroColours::background));

    g.setColour (juce::Colour (TavroColours::titleText));
    g.setFont (juce::Font (16.0f));
    g.drawText (title, 0, 0, getWidth(), 30, juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (TavroColours::frame));
    g.drawRect (getLocalBounds(), 2);
}

void TavroUIComponent::resized()
{
    const int w = getWidth();

    // With a width of 400 the first child spans x 330 to 390 and the second 240 to 320.
    if (firstChild != nullptr)
        firstChild->setBounds (w - 70, 40, 60, 200);

    if (secondChild != nullptr)
        secondChild->setBounds (w - 160, 90, 80, 100);
}

//==============================================================================
void EffectParametersComponent::setEffectName (const juce::String& name)
{
    effectName = name;
    repaint();
}

juce::String EffectParametersComponent::getTitleText() const
{
    // "Reverb" gives "Reverb Parameters"; an empty name shows the placeholder title.
    return effectName.isEmpty() ? juce::String (placeholderTitle) : effectName + " Parameters";
}

void EffectParametersComponent::setKnobs (const juce::Array<juce::Component*>& newKnobs)
{
    // Knobs kept in the new list stay attached; dropped ones are detached, and none is deleted.
    for (auto* knob : knobs)
        if (knob != nullptr && ! newKnobs.contains (knob))
            removeChildComponent (knob);

    knobs = newKnobs;

    for (auto* knob : knobs)
        if (knob != nullptr)
            addAndMakeVisible (knob);

    resized();
}

int EffectParametersComponent::columnsFor (int numKnobs) noexcept
{
    // Zero knobs give zero columns; resized returns before dividing in that case.
    if (numKnobs <= 4)
        return numKnobs;

    return numKnobs <= 6 ? 3 : 4;
}

void EffectParametersComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();

    g.fillAll (juce::Colour (TavroColours::panelBackground));

    g.setColour (juce::Colour (TavroColours::titleText));
    g.setFont (juce::Font (14.0f));
    g.drawText (getTitleText(), 0, 0, w, 25, juce::Justification::centred, true);

    g.setColour (juce::Colour (TavroColours::secondaryText));
    g.setFont (juce::Font (11.0f));
    g.drawText (subtitle, 0, 25, w, 20, juce::Justification::centred, true);

    g.setColour (juce::Colour (TavroColours::frame));
    g.drawRect (getLocalBounds(), 2);
}

void EffectParametersComponent::resized()
{
    const int n = knobs.size();
    const int w = getWidth();
    const int available = juce::jmax (0, getHeight() - headingHeight);

    if (n <= 0 || w <= 0 || available <= 0)
        return;

    const int columns = columnsFor (n);
    // Ceiling division: 7 knobs in 4 columns need 2 rows.
    const int rows = (n + columns - 1) / columns;
    // For 7 knobs in a 400 x 300 panel: cells are max(80, 360/4) = 90 wide and max(100, 226/2) =
    // 113 tall, and left below is (400 - 392 + 8)/2 = 8, one gap in.
    const int cellWidth = juce::jmax (80, (w - gap * columns - gap) / columns);
    const int cellHeight = juce::jmax (100, (available - gap * rows - gap) / rows);
    // Centred; with cells at their minimum the grid may start left of the panel.
    const int left = (w - columns * (cellWidth + gap) + gap) / 2;

    // Knobs fill rows left to right; in that example knob 5 lands in column 1, row 1, at x 106, y
    // 179.
    for (int i = 0; i < n; ++i)
        if (auto* knob = knobs.getUnchecked (i))
            knob->setBounds (left + (i % columns) * (cellWidth + gap),
                             headingHeight + gap + (i / columns) * (cellHeight + gap),
                             cellWidth, cellHeight);
}
