#pragma once

#include "main/device/DeviceOwner.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The audio settings window's content: the device's type, output, input, rate and buffer size.

    It shows what the device thread last told (DeviceOwner::view) and hands each choice to that
    thread, so it never waits for a sound server: while a look runs it says "looking…", and the
    rows follow once the look has answered. While no device plays it says why and what to do. */
class DeviceSettingsPanel final : public juce::Component,
                                  private juce::Timer
{
public:
    DeviceSettingsPanel (DeviceOwner& owner, std::function<juce::String()> helpWhenNone);
    ~DeviceSettingsPanel() override;

    void resized() override;

    /** Takes the latest view now (its timer does so every refreshMs). */
    void refresh();

    /** A device picked here did not open: why, in the user's words (the window shows a box). */
    std::function<void (const juce::String& reason)> onFailure;

    static constexpr int refreshMs = 100;
    static juce::String lookingText() { return juce::String::fromUTF8 ("looking\xe2\x80\xa6"); }   // "looking…"

    juce::ComboBox typeBox, outputBox, inputBox, rateBox, bufferBox;
    juce::ToggleButton inputPair { "1 + 2" };   // the input's first pair of channels
    juce::Label status, help;
    juce::TextButton advancedButton { "Show advanced settings..." };   // the rate and buffer rows

private:
    void timerCallback() override { refresh(); }
    void fill (const DeviceView& view);
    void fillRows (const DeviceView& view);
    int textHeight (const juce::String& text, int width) const;
    void ask (DeviceOwner::Change::What what, const juce::String& name, double number = 0.0);

    DeviceOwner& owner;
    std::function<juce::String()> helpText;
    juce::Label typeLabel, outputLabel, inputLabel, channelsLabel, rateLabel, bufferLabel;
    std::uint64_t shownGeneration = 0;
    int helpRoom = 0;
    DeviceView shown;
    std::uint64_t asked = 0;   // the last request handed over; done once the view's count reaches it
    std::uint64_t picked = 0;  // the user's last pick, shown in the rows until the view has taken it

    JUCE_DECLARE_NON_COPYABLE (DeviceSettingsPanel)
};
