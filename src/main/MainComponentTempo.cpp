/*
 * Detects a tempo on demand, applies it, and runs the loop-portion menus and stepping. A detection
 * choice sends the loaded file and the method id to the member worker. Its result may set the drum
 * style fields, then goes through applyDetectedBpm. That method sets the beat clock, shows the
 * beat grid when a device rate is known, and passes the tempo to applyTempo; clearTempo turns all
 * of this back to the clock's resting tempo. The portion menus edit the view's portions and the
 * loop sequence, and stepLoopPortions, run by the timer while playing with portions active, moves
 * the play head.
 */
#include "main/MainComponent.h"

#include "main/tempo/TempoText.h"
#include "main/ui/OwnedMenu.h"
#include "platform/BoxHost.h"
#include "platform/CrtRand.h"

#include <cmath>

// Tempo detection (menu, background run, applying the result) and the loop-portion operations.

//==============================================================================
void MainComponent::showBpmDetectionMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("BPM Detection Algorithms");
    menu.addItem (tempo::energyDifference, "Energy Difference Method");
    menu.addItem (tempo::autocorrelation, "Autocorrelation Method");
    menu.addItem (tempo::spectralFlux, "Spectral Flux Method");
    menu.addItem (tempo::beatHistogram, "Beat Histogram Method");
    menu.addSeparator();
    menu.addItem (tempo::consensus, "Auto-Detect (Consensus)");
    menu.addItem (tempo::drumAnalysis, "Drum Analysis (Recommended)");

    showOwnedMenu (std::move (menu), bpmDetectButton, *this, &MainComponent::handleBpmDetectionMenuResult);
}

void MainComponent::handleBpmDetectionMenuResult (int id)
{
    // A menu dismissed without a choice gives 0, and the editor keeps its text.
    if (id == 0)
        return;

    // The "..." stays until the result handler writes a tempo or "---".
    bpmEditor.setText ("...", juce::dontSendNotification);

    // The worker is a member, so the handler can never outlive this component.
    bpmDetection.setResultHandler ([this] (const tempo::BpmDetectionWorker::Result& r) { applyDetectionResult (r); });
    bpmDetection.request (loadedFile, id);
}

void MainComponent::applyDetectionResult (const tempo::BpmDetectionWorker::Result& result)
{
    if (result.style.has_value())
    {
        drumStyleName = result.style->name;
        drumStyleConfidence = result.style->confidence;
    }

    applyDetectedBpm (result.tempo);
}

void MainComponent::applyDetectedBpm (float tempoBpm)
{
    // The negated test also catches NaN, since every comparison with NaN is false. Zero, negative
    // and infinite results show "---" and leave the current tempo as it is.
    if (! (tempoBpm > 0.0f) || ! std::isfinite (tempoBpm))
    {
        bpmEditor.setText ("---", juce::dontSendNotification);
        return;
    }

    // The clock takes the value limited to its range; the stored and shown tempo set below is the
    // detected value as it came.
    beatClock.setTempoImmediately (juce::jlimit (BeatClock::minTempo, BeatClock::maxTempo, tempoBpm));

    if (deviceSampleRate > 0.0)
    {
        waveformView.beatGridSampleRate = deviceSampleRate;
        waveformView.showBeatGrid = true;
    }

    applyTempo (tempoBpm);
}

void MainComponent::applyTempo (float tempoBpm)
{
    bpm = tempoBpm;
    setBpm (tempoBpm);
    bpmEditor.setText (tempo::tempoText (tempoBpm), juce::dontSendNotification);

    // The grid follows a new tempo only while shown; after clearTempo hides it, a later tempo from
    // a preset leaves it hidden.
    if (waveformView.showBeatGrid)
    {
        waveformView.bpm = tempoBpm;
        waveformView.repaint();
    }
}

void MainComponent::clearTempo()
{
    // 0 means no known tempo, the same value applyPreset treats as none.
    bpm = 0.0f;
    beatClock.forgetTempo();
    setBpm (BeatClock::restingTempo);
    bpmEditor.setText ("---", juce::dontSendNotification);
    waveformView.showBeatGrid = false;
    waveformView.bpm = 0.0f;
    waveformView.repaint();
}

//==============================================================================
void MainComponent::handlePortionMenuResult (int id)
{
    // Ids above 100 carry a portion number, so 103 removes portion 3.
    if (id == 1)
        portions::addSelectionAsPortion (waveformView);
    else if (id == 2)
    {
        waveformView.selectionActive = false;
        waveformView.selectionStart = waveformView.selectionEnd = 0.0;
    }
    else if (id == 3)
        waveformView.portions.clear();
    else if (id > 100)
        portions::removePortion (waveformView.portions, id - 100);

    waveformView.repaint();
}

void MainComponent::handlePortionSequenceResult (int id)
{
    if (id == 1)
    {
        portionsRandomOrder = ! portionsRandomOrder;
    }
    else if (id == 2)
    {
        portionsActive = ! portionsActive;

        if (! portionsActive)
            return;

        // Each start of the sequence begins at its first entry, on its first repeat.
        loopSequenceIndex = loopSequenceRepeat = 0;
        int first = 0;

        if (portionsRandomOrder && ! waveformView.portions.empty())
        {
            first = pickNextPortion();

            // A pick below 1 means nothing was chosen, so nothing starts, though portionsActive
            // stays on.
            if (first < 1)
                return;
        }
        else
        {
            if (loopSequence.empty())
                return;

            first = loopSequence.front().portion;
        }

        if (auto* portion = waveformView.getPortion (first); portion != nullptr && transport.hasSource())
        {
            // Read before start() so that transportStarted can tell a fresh start from one already
            // playing.
            const bool wasPlaying = transport.isPlaying();
            jumpToPortion (*portion);
            transport.start();
            transportStarted (wasPlaying);
        }
    }
    else if (id == 3)
    {
        loopSequence.clear();
        loopSequenceIndex = loopSequenceRepeat = 0;
        portionsActive = false;
    }
    else if (id > 100)
    {
        showPortionRepeatDialog (id - 100);
    }
}

void MainComponent::showPortionRepeatDialog (int portionNumber)
{
    // The last argument to enterModalState deletes the window when it is dismissed, after the
    // callback, so the callback may still read its editor.
    auto* window = new juce::AlertWindow ("Add Portion to Loop",
                                          "How many times should Portion " + juce::String (portionNumber)
                                              + " play? (1-10)",
                                          juce::MessageBoxIconType::QuestionIcon);
    window->addTextEditor ("repeats", "1", "Repeat Count:");
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<MainComponent> safe (this);
    platform::placeBox (*window, this);
    window->enterModalState (true, juce::ModalCallbackFunction::create ([safe, window, portionNumber] (int result)
    {
        // Cancel, or a component that is gone, adds nothing; the repeat text is handed over as
        // typed.
        if (result == 1 && safe != nullptr)
            safe->addLoopSequenceEntry (portionNumber, window->getTextEditorContents ("repeats"));
    }), true);
}

void MainComponent::setPortionBias (int id)
{
    // Menu ids 1 to 8 give bias 0 to 7; any other id leaves the bias unchanged.
    if (id >= 1 && id <= 8)
        portionBias = id - 1;
}

int MainComponent::pickNextPortion()
{
    const auto& list = waveformView.portions;

    if (list.empty())
        return 0;

    portions::PortionAudio audio;

    // Only the first channel feeds the weights. Without a source, the audio stays
    // default-constructed.
    if (const auto& source = transport.getSource(); source != nullptr && source->getNumChannels() > 0)
        audio = { source->samples.getReadPointer (0), source->getLength(), source->sampleRate };

    return portions::pickPortion (portions::portionWeights (list, portionBias, audio), platform::crtRand());
}

void MainComponent::jumpToPortion (const LoopPortion& portion)
{
    transport.setPosition (portion.startSeconds);
}

void MainComponent::stepLoopPortions (double displaySeconds)
{
    auto& list = waveformView.portions;

    if (portionsRandomOrder)
    {
        // No jump while randomOrderStays allows the play head to stay. Otherwise a new weighted
        // pick is made, and a pick that names no portion does nothing.
        if (portions::randomOrderStays (list, displaySeconds, loadedFileSeconds))
            return;

        if (auto* portion = waveformView.getPortion (pickNextPortion()))
            jumpToPortion (*portion);

        return;
    }

    // A position comes back only when the sequence calls for a jump, and the transport is moved
    // only then.
    if (const auto target = portions::stepSequence (loopSequence, loopSequenceIndex, loopSequenceRepeat, list, displaySeconds))
        transport.setPosition (*target);
}
