#include "main/MainComponent.h"

#include "knobs/MathControlMenu.h"
#include "main/tempo/TempoMath.h"
#include "main/tempo/TempoText.h"
#include "main/ui/OwnedMenu.h"

#include <optional>

// What the main window's controls do. The constructor wires every control to one of these
// functions; each is filled in together with the behaviour it belongs to (transport and file
// loading, routing, presets, automation, MIDI, shortcuts, macro-knob wiring, panel buttons).
// Until then a control keeps its own look and state but changes nothing else.

void MainComponent::KeysButtonMouseListener::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        owner.showKeysMenu();
}

void MainComponent::NextActionListener::mouseDown (const juce::MouseEvent&)
{
    owner.endRefusalNotice();
}

//==============================================================================
// Header and second-row controls

void MainComponent::syncButtonClicked()
{
    const bool on = syncButton.getToggleState();
    midiClockSync = on;

    // The time of the last pulse stays; the count and the smoothed period start over.
    if (! on)
    {
        midiClockTickCount = 0;
        midiClockPeriodMs = 0.0;
    }
}


void MainComponent::tempoEntered()
{
    applyTypedTempo();

    if (auto* top = getTopLevelComponent())
        top->grabKeyboardFocus();
}

void MainComponent::tempoFocusLost()
{
    // The placeholder, the range a refusal put there, and the text the editor already shows for
    // the tempo (which the return key's own focus change would otherwise apply, rounding 120.6
    // to 121), change nothing.
    const auto text = bpmEditor.getText();

    if (text == "---" || text == tempoRangeText() || text == tempo::tempoText (bpm.load()))
        return;

    applyTypedTempo();
}

juce::String MainComponent::tempoRangeText()
{
    return juce::String (BeatClock::minTempo, 2) + "-" + juce::String ((int) BeatClock::maxTempo);
}

void MainComponent::applyTypedTempo()
{
    const auto text = bpmEditor.getText();

    // The untouched placeholder is no entry.
    if (text == "---")
        return;

    const auto v = tempo::typedTempo (text, BeatClock::minTempo, BeatClock::maxTempo);

    if (v.has_value())
    {
        tempoNoticeTicks = 0;
        applyTempo (*v);
        return;
    }

    // Refused: the box says what it takes for a moment, then shows the tempo in use again
    // (the timer's serviceTempoNotice).
    bpmEditor.setText (tempoRangeText(), juce::dontSendNotification);
    tempoNoticeTicks = tempoNoticeLength;
}

void MainComponent::serviceTempoNotice()
{
    if (tempoNoticeTicks == 0 || --tempoNoticeTicks > 0)
        return;

    // Whatever replaced the notice since (a tap, a detection, the user's typing) stays.
    if (bpmEditor.getText() != tempoRangeText())
        return;

    showTempoInUse();

    if (bpmEditor.hasKeyboardFocus (false))
        bpmEditor.selectAll();   // typing replaces it, as after a click into the box
}

void MainComponent::showTempoInUse()
{
    const float tempo = bpm.load();
    juce::String text ("---");

    if (tempo > 0.0f)
        text = midiClockSync.load() ? juce::String (tempo, 1) : tempo::tempoText (tempo);

    bpmEditor.setText (text, juce::dontSendNotification);
}

//==============================================================================
// Macro knobs

void MainComponent::mathControlChanged (float value)
{
    circuitBendAmount = value;
}

void MainComponent::showMathControlMenu()
{
    showOwnedMenu (mathcontrolmenu::build (mathControlKnob.slider.getValue(), mathControlKnob.getMode()),
                   mathControlKnob, *this, &MainComponent::handleMathControlMenuResult);
}

void MainComponent::handleMathControlMenuResult (int id)
{
    const auto choice = mathcontrolmenu::choiceFor (id, juce::Random::getSystemRandom());

    if (choice.mode)
        mathControlKnob.mode = *choice.mode;

    // Asynchronous, so the value callback stores the new amount on a later message.
    if (choice.value)
        mathControlKnob.slider.setValue (*choice.value, juce::sendNotificationAsync);

    mathControlKnob.repaint();
}

void MainComponent::applyPostedMacroValue (int knobIndex, float value)
{
    // Senders give 0..1; anything else must not reach the integer level or the sliders.
    if (! std::isfinite (value))
        return;

    // In float, as senders divide: a MasterPro level sent as level / 100 comes back whole.
    const float percent = 100.0f * juce::jlimit (0.0f, 1.0f, value);

    auto setSilently = [percent] (MacroSliderKnob& knob)
    {
        knob.slider.setValue (percent, juce::dontSendNotification);
        knob.updateTitle();
    };

    switch (knobIndex)
    {
        case ToneMax:     setSilently (toneMaxKnob); break;
        case SpatialMax:  setSilently (spatialMaxKnob); break;
        case TexturePro:  setSilently (textureProKnob); break;
        case MetaControl: setSilently (metaControlKnob); break;
        case MasterPro:   masterProKnob.setLevel ((int) percent); break;
        case MathControl: mathControlKnob.slider.setValue (percent, juce::sendNotificationAsync); break;
        default:          break;
    }
}

//==============================================================================
// Volume, pitch, pan, waveform view and recording window

void MainComponent::recordingWindowClosed()
{
    recordingWindowShown = false;
    captureButton.setButtonText ("CAPTURE");
    placeAudioNotice();
}

void MainComponent::bounceChosen()
{
    bounceChoice = ++fileChoices;
}

void MainComponent::recordingBounced (const juce::File& file, RecordingWindow::BounceDone done)
{
    // The bounce's file arrives when its write ends; a file the user chose after choosing the
    // bounce is the newer choice, whichever came to an end first.
    if (bounceChoice != fileChoices)
    {
        if (done)
            done (RecordingWindow::BounceLoad::overtaken);
        return;
    }

    // The loader refuses quietly; the panel learns how the bounce's load ended when it ends,
    // and this window goes on answering (and can close) while it loads.
    loadAudioFile (file, [done = std::move (done)] (LoadEnd end)
    {
        if (done)
            done (end == LoadEnd::loaded  ? RecordingWindow::BounceLoad::loaded
                : end == LoadEnd::refused ? RecordingWindow::BounceLoad::refused
                                          : RecordingWindow::BounceLoad::superseded);
    });
}
