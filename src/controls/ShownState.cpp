#include "controls/ShownState.h"

#include "controls/BlinkingLamp.h"
#include "controls/OnScreen.h"
#include "controls/SilverKnobLookAndFeel.h"

namespace controls
{
namespace
{
    void addText (PaintInputs& inputs, const juce::String& text)
    {
        inputs.add (text.hashCode64());
    }

    void addComponent (PaintInputs& inputs, const juce::Component& c,
                       const std::function<bool (const juce::Component&)>& skip)
    {
        const auto bounds = c.getBounds();
        inputs.add (bounds.getX()).add (bounds.getY()).add (bounds.getWidth()).add (bounds.getHeight())
              .add (c.isVisible()).add (c.isEnabled()).add (c.isMouseOverOrDragging (true))
              .add (c.hasKeyboardFocus (false));

        if (! c.isVisible())
            return;

        if (auto* slider = dynamic_cast<const juce::Slider*> (&c))
            inputs.add (slider->getValue()).add (slider->getMinimum()).add (slider->getMaximum());
        else if (auto* button = dynamic_cast<const juce::Button*> (&c))
            addText (inputs.add (button->getToggleState()).add ((int) button->getState()), button->getButtonText());
        else if (auto* label = dynamic_cast<const juce::Label*> (&c))
            addText (inputs, label->getText());
        else if (auto* editor = dynamic_cast<const juce::TextEditor*> (&c))
            addText (inputs.add (editor->getCaretPosition()).add (editor->getHighlightedRegion().getStart())
                           .add (editor->getHighlightedRegion().getEnd()), editor->getText());

        for (auto* child : c.getChildren())
            if (! (skip && skip (*child)))
                addComponent (inputs, *child, skip);
    }
}

std::uint64_t shownState (const juce::Component& root, const std::function<bool (const juce::Component&)>& skip,
                          const std::function<void (PaintInputs&)>& addMore)
{
    PaintInputs inputs;
    addComponent (inputs, root, skip);
    if (addMore)
        addMore (inputs);
    return inputs.value();
}

namespace
{
    float lampPosition (juce::Slider& knob)
    {
        return (float) knob.valueToProportionOfLength (knob.getValue());
    }
}

void PanelFrames::findLamps (juce::Component& c, const std::function<bool (const juce::Component&)>& skip)
{
    for (auto* child : c.getChildren())
    {
        if (! child->isVisible() || (skip && skip (*child)))
            continue;

        if (auto* knob = dynamic_cast<juce::Slider*> (child))
            if (knob->isRotary() && dynamic_cast<SilverKnobLookAndFeel*> (&knob->getLookAndFeel()) != nullptr)
                lamps.push_back ({ knob, BlinkingLamp::isLitNow (lampPosition (*knob)) });

        findLamps (*child, skip);
    }
}

void PanelFrames::frame (juce::Component& panel, const std::function<bool (const juce::Component&)>& skip,
                         const std::function<void (PaintInputs&)>& addMore)
{
    if (! isOnScreen (panel))
        return;

    if (const auto state = shownState (panel, skip, addMore); state != shown)
    {
        shown = state;
        lamps.clear();
        findLamps (panel, skip);
        panel.repaint();
        return;
    }

    for (auto& lamp : lamps)
    {
        const bool lit = BlinkingLamp::isLitNow (lampPosition (*lamp.knob));
        if (lit == lamp.lit)
            continue;

        lamp.lit = lit;
        const auto area = panel.getLocalArea (lamp.knob, SilverKnobLookAndFeel::lampArea (*lamp.knob));
        panel.repaint (area.withRight (panel.getWidth()));
    }
}
}
