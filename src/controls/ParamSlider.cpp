#include "controls/ParamSlider.h"

#include <cmath>

ParamSlider::ParamSlider()
{
    getValueObject().addListener (this);
    storeMirror();
}

ParamSlider::ParamSlider (SliderStyle style, TextEntryBoxPosition textBoxPosition)
    : juce::Slider (style, textBoxPosition)
{
    getValueObject().addListener (this);
    storeMirror();
}

ParamSlider::~ParamSlider()
{
    getValueObject().removeListener (this);
}

void ParamSlider::setValueSilently (double newValue)
{
    setValue (newValue, juce::dontSendNotification);
    storeMirror();
}

void ParamSlider::setValueNotifyingLater (double newValue)
{
    // The slider calls valueChanged() at once even for an asynchronous notification; the value
    // listener, which runs from the message loop, writes the target.
    auto* const target = linked;
    linked = nullptr;
    setValue (newValue, juce::sendNotificationAsync);
    linked = target;
}

void ParamSlider::valueChanged()
{
    storeMirror();
}

void ParamSlider::valueChanged (juce::Value&)
{
    storeMirror();
}

void ParamSlider::linkMirror (std::atomic<float>* target) noexcept
{
    // Building a panel must not move its processor: the knob takes the value the sound already
    // has (held to the knob's range) and writes nothing back now.
    linked = nullptr;

    if (target != nullptr)
    {
        const auto current = target->load (std::memory_order_relaxed);
        if (std::isfinite (current))
            setValue ((double) current, juce::dontSendNotification);
    }

    mirror.store ((float) getValue(), std::memory_order_relaxed);
    linked = target;
}

void ParamSlider::storeMirror() noexcept
{
    const auto value = (float) getValue();
    mirror.store (value, std::memory_order_relaxed);
    if (linked != nullptr)
        linked->store (value, std::memory_order_relaxed);
}

//==============================================================================
void ParamToggle::setToggleStateAndMirror (bool shouldBeOn, juce::NotificationType notification)
{
    storeMirror (shouldBeOn);
    setToggleState (shouldBeOn, notification);
}

void ParamToggle::linkMirror (std::atomic<bool>* target) noexcept
{
    // As for the slider: the button takes the state the sound has and writes nothing now.
    linked = nullptr;

    if (target != nullptr)
        setToggleState (target->load (std::memory_order_relaxed), juce::dontSendNotification);

    mirror.store (getToggleState(), std::memory_order_relaxed);
    linked = target;
}

void ParamToggle::clicked()
{
    juce::ToggleButton::clicked();
    storeMirror (getToggleState());
}

void ParamToggle::buttonStateChanged()
{
    juce::ToggleButton::buttonStateChanged();
    storeMirror (getToggleState());
}

void ParamToggle::storeMirror (bool state) noexcept
{
    mirror.store (state, std::memory_order_relaxed);
    if (linked != nullptr)
        linked->store (state, std::memory_order_relaxed);
}
