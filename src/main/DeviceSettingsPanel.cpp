#include "main/DeviceSettingsPanel.h"

#include <cmath>

namespace
{
    constexpr int rowHeight = 26, labelWidth = 150, margin = 12;

    /** Fills a box without telling its listener: only the user's picks are requests. */
    void setItems (juce::ComboBox& box, const juce::StringArray& items, const juce::String& selected,
                   const juce::String& whenNone = {})
    {
        juce::StringArray before;
        for (int i = 0; i < box.getNumItems(); ++i)
            before.add (box.getItemText (i));

        if (before != items)
        {
            box.clear (juce::dontSendNotification);
            box.addItemList (items, 1);
        }

        box.setTextWhenNothingSelected (whenNone);
        const auto index = items.indexOf (selected);
        box.setSelectedId (index >= 0 ? index + 1 : 0, juce::dontSendNotification);
    }
}

DeviceSettingsPanel::DeviceSettingsPanel (DeviceOwner& deviceOwner, std::function<juce::String()> helpWhenNone)
    : owner (deviceOwner), helpText (std::move (helpWhenNone))
{
    const std::pair<juce::Label*, const char*> labels[] = {
        { &typeLabel, "Audio device type:" }, { &outputLabel, "Output:" }, { &inputLabel, "Input:" },
        { &channelsLabel, "Active input channels:" },
        { &rateLabel, "Sample rate:" }, { &bufferLabel, "Audio buffer size:" },
    };

    for (const auto& [label, text] : labels)
    {
        label->setText (text, juce::dontSendNotification);
        label->setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (*label);
    }

    for (auto* box : { &typeBox, &outputBox, &inputBox, &rateBox, &bufferBox })
        addAndMakeVisible (*box);

    typeBox.onChange = [this] { ask (DeviceOwner::Change::What::type, typeBox.getText()); };
    outputBox.onChange = [this] { ask (DeviceOwner::Change::What::output, outputBox.getText()); };
    inputBox.onChange = [this]
    {
        // The first item is no input at all.
        ask (DeviceOwner::Change::What::input, inputBox.getSelectedItemIndex() <= 0 ? juce::String() : inputBox.getText());
    };
    inputPair.onClick = [this] { ask (DeviceOwner::Change::What::inputPair, {}, inputPair.getToggleState() ? 1.0 : 0.0); };
    addChildComponent (inputPair);
    channelsLabel.setVisible (false);

    rateBox.onChange = [this]
    {
        if (const auto i = rateBox.getSelectedItemIndex(); i >= 0 && i < shown.rates.size())
            ask (DeviceOwner::Change::What::rate, {}, shown.rates[i]);
    };
    bufferBox.onChange = [this]
    {
        if (const auto i = bufferBox.getSelectedItemIndex(); i >= 0 && i < shown.bufferSizes.size())
            ask (DeviceOwner::Change::What::bufferSize, {}, shown.bufferSizes[i]);
    };

    // The rate and the buffer size are for those who look for them.
    for (juce::Component* row : { (juce::Component*) &rateLabel, (juce::Component*) &rateBox,
                                  (juce::Component*) &bufferLabel, (juce::Component*) &bufferBox })
        row->setVisible (false);
    addAndMakeVisible (advancedButton);
    advancedButton.onClick = [this]
    {
        for (auto* row : { (juce::Component*) &rateLabel, (juce::Component*) &rateBox,
                           (juce::Component*) &bufferLabel, (juce::Component*) &bufferBox })
            row->setVisible (true);
        advancedButton.setVisible (false);
        resized();
    };

    status.setColour (juce::Label::textColourId, juce::Colour (0xffffd080));
    help.setJustificationType (juce::Justification::topLeft);
    help.setColour (juce::Label::textColourId, juce::Colour (0xffffd080));
    help.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (status);
    addChildComponent (help);

    // The devices may have changed since the thread last looked: it looks again, and the
    // window shows what it knows meanwhile.
    asked = owner.request ({ DeviceOwner::Change::What::lookAgain, {}, 0.0 });
    // Room for the help with a long reason above it, measured once.
    helpRoom = textHeight ("No audio device is open: the device would not open; another program may be using it.\n\n"
                               + (helpText ? helpText() : juce::String()), 520 - 2 * margin);
    setSize (520, 6 * rowHeight + 3 * margin);
    refresh();
    startTimer (refreshMs);
}

DeviceSettingsPanel::~DeviceSettingsPanel()
{
    stopTimer();
}

void DeviceSettingsPanel::ask (DeviceOwner::Change::What what, const juce::String& name, double number)
{
    status.setText (lookingText(), juce::dontSendNotification);
    asked = picked = owner.request ({ what, name, number });
}

void DeviceSettingsPanel::refresh()
{
    const auto view = owner.view();

    if (view.generation == shownGeneration && shownGeneration != 0)
        return;

    shownGeneration = view.generation;
    fill (view);
}

void DeviceSettingsPanel::fill (const DeviceView& view)
{
    // The device thread says "looking" before it takes a pick up: that view, and any other from
    // before the pick, would put the old choice back under the user's pointer until the next.
    if (picked != 0 && view.changesDone < picked)
    {
        status.setText (lookingText(), juce::dontSendNotification);
        return;
    }

    picked = 0;
    fillRows (view);

    // The answer to the last pick: a device that did not open is told in a box, as the line tells it.
    if (asked != 0 && view.changesDone >= asked)
    {
        asked = 0;
        if (view.settingsError.isNotEmpty() && onFailure)
            onFailure (view.settingsError);
    }

    const auto none = ! view.hasOutput;
    juce::String line;

    if (view.looking || asked != 0)
        line = lookingText();
    else if (view.settingsError.isNotEmpty())
        line = "Did not open: " + view.settingsError + ".";
    else if (! none)
        line = "Playing through " + view.typeName + " \"" + view.deviceName + "\".";

    status.setText (line, juce::dontSendNotification);

    auto words = none ? view.noDeviceWords : juce::String();
    if (none && words.isEmpty())
        words = "No audio device is open.";

    const auto text = none ? words + (helpText ? "\n\n" + helpText() : juce::String()) : juce::String();

    if (text != help.getText() || none != help.isVisible())
    {
        help.setText (text, juce::dontSendNotification);
        help.setVisible (none);

        if (none)
            resized();
    }
}

void DeviceSettingsPanel::fillRows (const DeviceView& view)
{
    shown = view;

    juce::StringArray types;
    const DeviceView::TypeList* current = nullptr;
    for (const auto& type : view.types)
    {
        types.add (type.name);
        if (type.name == view.currentType)
            current = &type;
    }

    setItems (typeBox, types, view.currentType, types.joinIntoString (" or ") + " (none has a device now)");
    setItems (outputBox, current != nullptr ? current->outputs : juce::StringArray(), view.output,
              current != nullptr && current->outputs.isEmpty() ? "(none found)" : "");

    juce::StringArray inputs ("<< none >>");
    if (current != nullptr)
        inputs.addArray (current->inputs);
    setItems (inputBox, inputs, view.input.isEmpty() ? juce::String ("<< none >>") : view.input);

    juce::StringArray rates, sizes;
    for (auto rate : view.rates)
        rates.add (juce::String (juce::roundToInt (rate)) + " Hz");
    for (auto size : view.bufferSizes)
        sizes.add (juce::String (size) + " samples ("
                   + juce::String (view.sampleRate > 0.0 ? 1000.0 * size / view.sampleRate : 0.0, 1) + " ms)");

    setItems (rateBox, rates, view.sampleRate > 0.0 ? juce::String (juce::roundToInt (view.sampleRate)) + " Hz" : juce::String());
    setItems (bufferBox, sizes, view.bufferSize > 0 ? sizes[view.bufferSizes.indexOf (view.bufferSize)] : juce::String());

    const auto inputShown = view.inputChannels > 0 && view.input.isNotEmpty();
    inputPair.setToggleState (view.activeInputs > 0, juce::dontSendNotification);
    if (inputShown != inputPair.isVisible())
    {
        inputPair.setVisible (inputShown);
        channelsLabel.setVisible (inputShown);
        resized();
    }
}

void DeviceSettingsPanel::resized()
{
    auto area = getLocalBounds().reduced (margin);
    const std::pair<juce::Label*, juce::Component*> rows[] = {
        { &typeLabel, &typeBox }, { &outputLabel, &outputBox }, { &inputLabel, &inputBox },
        { &channelsLabel, &inputPair }, { &rateLabel, &rateBox }, { &bufferLabel, &bufferBox },
    };

    for (const auto& [label, box] : rows)
    {
        if (! box->isVisible())
            continue;

        auto row = area.removeFromTop (rowHeight);
        label->setBounds (row.removeFromLeft (labelWidth));
        box->setBounds (row.reduced (4, 2));
        area.removeFromTop (2);
    }

    if (advancedButton.isVisible())
        advancedButton.setBounds (area.removeFromTop (rowHeight).withSizeKeepingCentre (220, rowHeight - 4));

    status.setBounds (area.removeFromTop (rowHeight));

    // The help's room is kept whether or not it shows: the window does not change size each time
    // a server comes or goes (a resize of the window costs the X server a round of its own).
    const auto width = juce::jmax (100, area.getWidth());
    const auto room = juce::jmax (helpRoom, textHeight (help.getText(), width));
    help.setBounds (area.getX(), area.getY(), width, room);

    // The dialog follows the panel's height; it only grows (the advanced rows, a longer reason).
    if (const auto wanted = help.getBottom() + margin; getHeight() < wanted)
        setSize (getWidth(), wanted);
}

int DeviceSettingsPanel::textHeight (const juce::String& text, int width) const
{
    if (text.isEmpty())
        return 0;

    juce::AttributedString attributed;
    attributed.append (text, help.getFont());
    juce::TextLayout layout;
    layout.createLayout (attributed, (float) width - 8.0f);
    return (int) std::ceil (layout.getHeight()) + 8;
}
