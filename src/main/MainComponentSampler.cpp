#include "main/MainComponent.h"

#include "main/ui/OwnedMenu.h"

// The keyboard sampler's controls: KEYS and its menu, notes in and out, the copy of the loaded
// file and the note markers on the waveform view. Message thread throughout; notes reach the
// voices through the sampler's queues, and the marker changes come back through its own.

void MainComponent::keysButtonClicked()
{
    const bool on = keysButton.getToggleState();
    keysOn = on;
    waveformView.showNoteMarkers = on;

    if (on && transport.hasSource())
    {
        loadSamplerBuffer();
    }
    else if (! on)
    {
        sampler.allNotesOff (KeyboardSampler::Producer::message);

        // Changes still on their way back belong to the markers that go now.
        sampler.takeMarkerEvents ([] (const KeyboardSampler::MarkerEvent&) {});
        waveformView.noteMarkers.clear();
        waveformView.repaint();
    }

    repaint();
}

void MainComponent::loadSamplerBuffer()
{
    // The copy shares the load's decoded frames; building it costs nothing but its frame limit.
    if (transport.hasSource())
        sampler.publishCopy (KeyboardSampler::makeCopy (transport.getSource()));
}

void MainComponent::samplerNoteOn (int note, float velocity, KeyboardSampler::Producer producer)
{
    if (keysOn.load (std::memory_order_relaxed) && samplerLength.load (std::memory_order_relaxed) > 0)
        sampler.noteOn (producer, note, velocity);
}

void MainComponent::samplerNoteOff (int note, KeyboardSampler::Producer producer)
{
    sampler.noteOff (producer, note);
}

//==============================================================================
juce::PopupMenu MainComponent::buildKeysMenu (bool preserveLength)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Keyboard Sampler Mode");
    menu.addItem (1, "LengthChangeOn (Varispeed)", true, ! preserveLength);
    menu.addItem (2, "LengthChangeOff (Preserve Length)", true, preserveLength);
    menu.addSeparator();
    menu.addItem (3, "Octave Up");
    menu.addItem (4, "Octave Down");
    menu.addItem (5, "Reset Octave (C4)");
    return menu;
}

void MainComponent::showKeysMenu()
{
    showOwnedMenu (buildKeysMenu (keysPreserveLength.load()), keysButton, *this, &MainComponent::handleKeysMenuResult);
}

void MainComponent::handleKeysMenuResult (int id)
{
    // The mode leaves the sampler's spectral processor as the last note set it.
    switch (id)
    {
        case 1: keysPreserveLength = false; keysButton.setButtonText ("KEYS"); break;
        case 2: keysPreserveLength = true;  keysButton.setButtonText ("KEYS[LP]"); break;
        case 3: if (samplerOctave < 8) ++samplerOctave; else return; break;
        case 4: if (samplerOctave > 0) --samplerOctave; else return; break;
        case 5: samplerOctave = 4; break;
        default: return;
    }

    if (id >= 3)
        noteLabel.setText ("C" + juce::String (samplerOctave), juce::dontSendNotification);
}

//==============================================================================
void MainComponent::updateSamplerMarkers()
{
    auto& markers = waveformView.noteMarkers;
    bool changed = false;

    sampler.takeMarkerEvents ([&markers, &changed] (const KeyboardSampler::MarkerEvent& e)
    {
        changed = true;

        if (! e.on)
        {
            markers.erase (std::remove_if (markers.begin(), markers.end(),
                                           [&e] (const WaveformView::NoteMarker& m) { return m.note == e.note; }),
                           markers.end());
            return;
        }

        for (auto& m : markers)
        {
            if (m.note == e.note)
            {
                m.time = 0.0;
                m.active = true;
                return;
            }
        }

        const auto colour = juce::Colour::fromHSV ((float) (((e.note % 12) + 12) % 12) / 12.0f, 0.9f, 1.0f, 1.0f);
        markers.push_back ({ 0.0, e.note, colour, true });
    });

    // Each active marker follows the first sounding voice of its note, at the time in the file
    // its voice reads, as the play head shows it: the sampler's copy is the file's beginning,
    // so a file longer than the copy does not stretch the voice's way across the whole file.
    const bool playable = samplerLength.load (std::memory_order_relaxed) > 0 && loadedFileSampleRate > 0.0;

    for (auto& m : markers)
    {
        if (! m.active || ! playable)
            continue;

        for (int i = 0; i < KeyboardSampler::numVoices; ++i)
        {
            const auto v = sampler.readVoice (i);

            if (v.active && v.note == m.note)
            {
                m.time = v.position / loadedFileSampleRate;
                changed = true;
                break;
            }
        }
    }

    if (changed)
        waveformView.repaint();
}
