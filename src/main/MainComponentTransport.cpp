#include "main/MainComponent.h"

#include "controls/OnScreen.h"
#include "controls/RampPlayback.h"
#include "main/ui/MainTimerSteps.h"
#include "main/ui/OwnedMenu.h"
#include "platform/FileNames.h"
#include "platform/RefusalWords.h"

#include <cmath>
#include <utility>

// Loading a file, play, pause and stop, the playback modes, the tempo fan-out and the controls
// that feed the transport and the output stages. Message thread throughout; the transport
// engine hands every change to the audio thread whole.

//==============================================================================
void MainComponent::loadAudioFile (const juce::File& file, LoadDone onDone)
{
    ++fileChoices;

    if (file.getFullPathName().isEmpty())
    {
        if (onDone)
            onDone (LoadEnd::refused);
        return;
    }

    // The file is decoded on the loader's thread; the old one plays on until the new one is
    // ready, and a newer choice replaces this one. Whoever waited on the replaced choice hears
    // so once this one is on its way, so nothing it does can come between.
    auto replaced = std::exchange (pendingLoadDone, std::move (onDone));
    audioLoader.load (file, DecodedAudio::maxMemoryFrames);
    refusalShown = false;
    fileLabel.setText (platform::loadingText (file.getFullPathName()), juce::dontSendNotification);

    if (replaced)
        replaced (LoadEnd::superseded);
}

void MainComponent::endPendingLoad (LoadEnd end)
{
    // Taken out first: the caller may start another load from its answer.
    if (auto done = std::exchange (pendingLoadDone, nullptr))
        done (end);
}

void MainComponent::audioFileLoaded (audiofile::Loader::Outcome outcome)
{
    using audiofile::LoadFailure;

    switch (outcome.result.failure)
    {
        case LoadFailure::none:
            applyLoadedAudio (outcome.file, std::move (outcome.result));
            endPendingLoad (LoadEnd::loaded);
            return;

        case LoadFailure::stopped:
            showLoadedFileName();
            endPendingLoad (LoadEnd::superseded);
            return;

        case LoadFailure::notAFile:     // gone or a folder by now: nothing happens, as for a cancelled choice
            showLoadedFileName();
            break;

        case LoadFailure::notRegular:
        case LoadFailure::noReader:
        case LoadFailure::noAudio:
        case LoadFailure::tooLong:
        case LoadFailure::outOfMemory:
        case LoadFailure::unreadable:
        case LoadFailure::cutShort:
            // A decode that took memory and gave it back leaves pages to hand back.
            if (outcome.result.foundReader())
                memoryReturnAtMs = -1.0;

            refuseAudioFile (platform::refusedFileText (outcome.file.getFullPathName(), outcome.result.failure,
                                                        outcome.result.refusal));
            break;
    }

    endPendingLoad (LoadEnd::refused);
}

void MainComponent::refuseAudioFile (const juce::String& text)
{
    // Whatever played plays on, untouched; the label names the refused file and why until the
    // user's next action.
    fileLabel.setText (text, juce::dontSendNotification);
    refusalShown = true;
}

void MainComponent::endRefusalNotice()
{
    if (refusalShown && ! audioLoader.isLoading())
        showLoadedFileName();
}

void MainComponent::showLoadedFileName()
{
    refusalShown = false;
    fileLabel.setText (loadedFile.getFullPathName().isEmpty() ? juce::String ("No file loaded")
                                                             : platform::fileNameOf (loadedFile.getFullPathName()),
                       juce::dontSendNotification);
}

void MainComponent::applyLoadedAudio (const juce::File& file, audiofile::LoadResult decoded)
{
    const bool wasReady = audioReady.exchange (false);
    clearAllRamps();

    // One decoded copy, read-only from here on, shared by every reader of the file. The swap is
    // a pointer: the old file played until now, and goes once the audio thread has let go.
    const SharedDecodedAudio audio = std::move (decoded.audio);
    transport.setSource (audio, std::move (decoded.reader));
    releaseDecodedCopies();

    loadedFile = file;
    loadedFileSampleRate = audio->sampleRate;
    loadedFileSeconds = audio->getLengthSeconds();
    loadedFileExists = true;
    loadedFilePresence.watch (file);

    playButton.setEnabled (true);
    stopButton.setEnabled (true);
    bpmDetectButton.setEnabled (true);
    playButton.setButtonText ("PLAY");

    showLoadedFileName();

    // The tempo belonged to the old file, and so did the grid drawn from it.
    clearTempo();
    waveformView.regionSelectMode = false;
    waveformView.repaint();

    loopRangeActive = false;
    loopStart = loopEnd = 0.0;
    transport.setLoopRange (false, 0.0, 0.0);
    loopButton.setButtonText ("LOOP");

    for (auto* view : { &waveformView, &finalizerPanel.waveformView })
    {
        view->loadFile (file, audio);
        view->setPlayPosition (0.0, loadedFileSeconds);
    }

    finalizer.loadWavePlayerFile (file, audio);
    finalizer.restartLoudness();
    transportPaused = false;

    // The notes of the old file end with it, held keys too.
    sampler.allNotesOff (KeyboardSampler::Producer::message);

    if (keysOn.load())
        loadSamplerBuffer();
    finalizerPanel.slavedToMain = true;
    finalizerPanel.titleLabel.setText (FinalizerPanel::slavedTitle, juce::dontSendNotification);

    movePitch (0.0f);

    memoryReturnAtMs = -1.0;
    audioReady = wasReady;
}

void MainComponent::releaseDecodedCopies()
{
    for (auto* view : { &waveformView, &finalizerPanel.waveformView })
        view->releaseDecodedAudio();

    finalizer.getWavePlayer().setSource (nullptr, 0);
    sampler.publishCopy (nullptr);

    // The audio thread lets go of the old file at its next block; the main timer releases it.
    transport.releaseOldSources();
}


bool MainComponent::loadReversedBuffer()
{
    // Reversed playback reads the one decoded copy backwards; there is nothing to build.
    return transport.isReversedReady();
}

//==============================================================================
void MainComponent::playButtonClicked()
{
    const bool wasPlaying = transport.isPlaying();

    // With no output, starting would only turn the caption: the notice says why instead.
    if (! wasPlaying && deviceOwner.view().lacksOutput)
        return showAudioNotice();

    const bool nowPlaying = transport.togglePlayPause();
    playButton.setButtonText (nowPlaying ? "PAUSE" : "PLAY");

    if (nowPlaying)
        transportStarted (wasPlaying);
    else
        transportHalted (wasPlaying, true);
}

void MainComponent::transportStarted (bool wasPlaying)
{
    if (! transport.isPlaying())
        return;

    if (! wasPlaying && ! transportPaused)
        finalizer.restartLoudness();

    transportPaused = false;
}

void MainComponent::transportHalted (bool wasPlaying, bool paused)
{
    // A pause only counts as one when it halted something; pausing a halted transport keeps
    // whatever halted it.
    if (wasPlaying || ! paused)
        transportPaused = paused;
}

void MainComponent::stopButtonClicked()
{
    transportHalted (transport.isPlaying(), false);
    transport.stopAndRewind();
    waveformView.setPlayPosition (0.0, loadedFileSeconds);
    playButton.setButtonText ("PLAY");
}

bool MainComponent::isPlaying() const
{
    return transport.isPlaying();
}

double MainComponent::getPlaybackPosition() const
{
    return transport.getPlaybackPosition();
}

void MainComponent::finishMemoryPlayback()
{
    // The audio thread stopped the transport at the end; a PLAY pressed since then stands.
    if (! transport.isPlaying())
        playButton.setButtonText ("PLAY");
}

void MainComponent::finishPlayRev()
{
    transport.finishPlayRevPass();
    finishMemoryPlayback();
}

void MainComponent::pollTransportNotices()
{
    switch (transport.takeEndNotice())
    {
        case TransportEngine::EndNotice::memoryPlayback: finishMemoryPlayback(); break;
        case TransportEngine::EndNotice::playRev:        finishPlayRev(); break;
        case TransportEngine::EndNotice::none:           break;
    }

    // Another program shortened the file while it streamed: playback went as far as the file
    // now reaches, and the message line says why it ended early.
    if (transport.takeCutNotice())
    {
        const bool stopped = ! transport.isPlaying();
        const auto name = platform::fileNameOf (loadedFile.getFullPathName());

        // The ruler reads the length the file has now, and a click lands inside it.
        loadedFileSeconds = juce::jmin (loadedFileSeconds, transport.getEndSeconds());

        if (stopped)
        {
            playButton.setButtonText ("PLAY");
            waveformView.setPlayPosition (transport.getEndSeconds(), loadedFileSeconds);
        }

        refuseAudioFile (name + (stopped ? " changed on disk: playback stopped at its new end"
                                         : " changed on disk: it now ends sooner"));
    }

    // The audio thread cannot look at the disk, and this thread must not wait for it: the
    // finalizer's player learns whether the main file is still there from the watcher's answer.
    loadedFileExists = loadedFilePresence.exists();


    transport.setLoopSelectionShown (waveformView.selectionActive);

    transport.releaseOldSources();

    // Shortcuts and other code may change these without going through their click handlers.
    transport.setLoopEnabled (loopButton.getToggleState());
    recordingWindowShown = recordingWindow.isVisible();
}

//==============================================================================
void MainComponent::revButtonClicked()
{
    transport.setReverseMode (revButton.getToggleState());
}

void MainComponent::playRevButtonClicked()
{
    const bool on = playRevButton.getToggleState();
    transport.setPlayRevMode (on);

    if (on)
        playRevButton.setButtonText (transport.getPlayRevOrder() == 1 ? "REVPLAY" : "PLAYREV");
}

juce::String MainComponent::playRevMenuItemText (int itemId, int order)
{
    const bool ticked = (itemId == 1 && order == 0) || (itemId == 2 && order == 1);
    const auto text = itemId == 1 ? juce::String::fromUTF8 ("PlayRev (Forward \xe2\x86\x92 Reverse)")
                                  : juce::String::fromUTF8 ("RevPlay (Reverse \xe2\x86\x92 Forward)");
    return ticked ? juce::String::fromUTF8 ("\xe2\x9c\x93 ") + text : text;
}

void MainComponent::showPlayRevMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("PlayRev Mode");
    menu.addItem (1, playRevMenuItemText (1, transport.getPlayRevOrder()));
    menu.addItem (2, playRevMenuItemText (2, transport.getPlayRevOrder()));

    showOwnedMenu (std::move (menu), playRevButton, *this, &MainComponent::handlePlayRevMenuResult);
}

void MainComponent::handlePlayRevMenuResult (int id)
{
    if (id == 1)
        playRevButton.setButtonText ("PLAYREV");
    else if (id == 2)
        playRevButton.setButtonText ("REVPLAY");

    transport.choosePlayRevOrder (id);
}

//==============================================================================
void MainComponent::setBpm (float newBpm)
{
    beatClock.setTargetTempo (juce::jlimit (BeatClock::minTempo, BeatClock::maxTempo, newBpm));

    stereoUtilityMax.bpm = newBpm;
    delayVerb.bpm = newBpm;
    atomizer.tempoBpm = newBpm;
    imager.bpm = newBpm;

    if (imager.tempoSyncEnabled.load())
        imager.updateTempoSync();

    timePro.bpm = newBpm;
    dictionaryReader.bpm = newBpm;
    chainTempo = newBpm;
    stutterKnob.tempoBpm = newBpm;
    randomiser.setTempo (newBpm);
}

//==============================================================================
void MainComponent::volumeChanged (float value)
{
    // The knob's own mapping, which its bubble reads out in dB.
    float gain = VolumeKnob::gainFor (value);

    if (value < 0.0f)
        gain = 0.0f;

    gain = juce::jlimit (0.0f, 4.0f, gain);
    volumeGain = std::isfinite (gain) ? gain : 1.0f;
}

void MainComponent::applyPitch (float octaves, bool preserveLength)
{
    const float ratio = juce::jlimit (0.25f, 4.0f, std::pow (2.0f, octaves));

    if (preserveLength)
    {
        transport.setPitchPlaybackRate (1.0f);
        pitchRatio = ratio;
        pitchSpectralProcessor.setPitchShift (juce::jlimit (-24.0f, 24.0f, 12.0f * octaves));
        pitchSpectralProcessor.enabled = std::abs (12.0f * octaves) > 0.01f;
        waveformView.setPlaybackSpeed (1.0f);

        if (finalizerPanel.slavedToMain)
            finalizerPanel.waveformView.setPlaybackSpeed (1.0f);
    }
    else
    {
        transport.setPitchPlaybackRate (ratio);
        pitchRatio = 1.0f;
        pitchSpectralProcessor.enabled = false;
        waveformView.setPlaybackSpeed (juce::jlimit (0.1f, 4.0f, ratio));

        if (finalizerPanel.slavedToMain)
            finalizerPanel.waveformView.setPlaybackSpeed (ratio);
    }

    waveformView.repaint();

    if (finalizerPanel.slavedToMain)
        finalizerPanel.waveformView.repaint();
}

void MainComponent::pitchChanged (float octaves)
{
    applyPitch (octaves, pitchKnob.getPreserveLength());
}

void MainComponent::movePitch (float octaves)
{
    pitchKnob.setValue (octaves);
    pitchChanged (pitchKnob.getValue());
}

void MainComponent::movePan (float pan)
{
    panKnob.setPan (pan);
    panChanged (panKnob.getPan());
}

void MainComponent::pitchModeChanged (bool preserveLength)
{
    applyPitch (pitchKnob.getValue(), preserveLength);
}

void MainComponent::panChanged (float pan)
{
    if (! std::isfinite (pan))
        return;

    // The same mapping as the pan automation's, so a drag and a ramp agree at every position.
    const auto gains = panGainsFor (pan);
    outputGainLeft = gains.gainLeft;
    outputGainRight = gains.gainRight;
}

void MainComponent::widthChanged (float width)
{
    if (std::isfinite (width))
        stereoWidth = width;
}

void MainComponent::meterButtonClicked()
{
    const bool on = meterButton.getToggleState();
    levelMeter.setEnabled (on);
    startTimer (MainTimerSteps::periodMs (on));

    if (! on)
        meterButton.setButtonText ("METER");
}

void MainComponent::waveformSeek (double seconds)
{
    transport.seek (seconds);
}

void MainComponent::waveformMarkersMoved()
{
    // A drag moves one marker and may push the other along: both are sent, and both shown on
    // the finalizer's view of the same file.
    const auto in = waveformView.getMarker (WaveformView::loopInMarker).time;
    const auto out = waveformView.getMarker (WaveformView::loopOutMarker).time;
    transport.setLoopMarkers (in, out);

    if (finalizerPanel.slavedToMain)
    {
        finalizerPanel.waveformView.setMarkerTime (WaveformView::loopInMarker, in);
        finalizerPanel.waveformView.setMarkerTime (WaveformView::loopOutMarker, out);
    }
}

void MainComponent::waveformLoopRange (double start, double end)
{
    if (end > start + 0.01)
    {
        loopStart = start;
        loopEnd = end;
        loopRangeActive = true;
    }
    else
    {
        loopRangeActive = false;
    }

    transport.setLoopRange (loopRangeActive, loopStart, loopEnd);
    transport.setLoopSelectionShown (waveformView.selectionActive);
}
