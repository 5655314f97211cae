#include "effects/finalizer/TavroFinalizer.h"

#include "platform/AudioFormats.h"
#include "platform/FileNames.h"
#include "platform/Folders.h"

#include <algorithm>
#include <cmath>

audiofile::LoadResult TavroFinalizer::decodeForPlayer (const juce::File& file) const
{
    juce::AudioFormatManager manager;
    platform::registerAudioFormats (manager);
    return audiofile::decode (manager, file, maxPlayerFrames);
}

void TavroFinalizer::loadWavePlayerFile (const juce::File& file)
{
    auto decoded = decodeForPlayer (file);

    if (! decoded.foundReader())
        return;

    // A file the reader accepted but that holds nothing playable still replaces the old audio.
    wavePlayer.setSource (std::move (decoded.audio), maxPlayerFrames);
    if (decoded.sampleRate > 0.0)
        playerSampleRate.store ((int) decoded.sampleRate);
}

void TavroFinalizer::loadWavePlayerFile (const juce::File& file, SharedDecodedAudio decoded)
{
    if (decoded == nullptr)
    {
        loadWavePlayerFile (file);
        return;
    }

    // The main window's copy is read in place: nothing is decoded or copied a second time.
    wavePlayer.setSource (std::move (decoded), maxPlayerFrames);
}

juce::String TavroFinalizer::loadPatterns()
{
    return "*.wav;*.aiff;*.aif;*.flac;*.mp3;*.ogg;*.WAV;*.AIFF;*.AIF;*.FLAC;*.MP3;*.OGG";
}

void TavroFinalizer::openLoadChooser()
{
    // The previous chooser goes with its dialog; the callback cannot outlive this finalizer,
    // which owns the chooser.
    loadChooser = std::make_unique<platform::FileDialog> ("Load Pre-Master Audio", platform::musicFolder(),
                                                       loadPatterns());
    loadChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [this] (const platform::FileDialog& chooser) { loadChosenFile (chooser); });
}

void TavroFinalizer::loadChosenFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return;

    // Decoded on the loader's thread; the old audio plays on until the new one arrives.
    playerLoader.load (file, maxPlayerFrames);
    repaint();
}

juce::String TavroFinalizer::fileBoxText() const
{
    if (playerLoader.isLoading())
        return platform::loadingText (playerLoader.getLoadingFile().getFullPathName());

    return loadedFileName.isEmpty() ? juce::String ("No file loaded") : loadedFileName;
}

void TavroFinalizer::playerFileLoaded (audiofile::Loader::Outcome outcome)
{
    // Name, overview and callback follow only a file the player can actually play, so a failed
    // choice never labels the old audio with the new name.
    auto& decoded = outcome.result;
    if (decoded.audio == nullptr)
    {
        repaint();
        return;
    }

    loadedFileName = platform::fileNameOf (outcome.file.getFullPathName());
    // The loader made the overview while the samples were at hand; the window's thread only
    // builds one for a copy made elsewhere.
    const auto& audio = *decoded.audio;
    const bool madeByLoad = audio.peaks.size() == (size_t) overviewPoints && audio.getLength() <= maxPlayerFrames;
    waveOverview = madeByLoad ? audio.peaks : buildOverview (audio, std::min<std::int64_t> (audio.getLength(), maxPlayerFrames));

    wavePlayer.setSource (std::move (decoded.audio), maxPlayerFrames);
    playButton.setToggleState (false, juce::dontSendNotification);

    mixAnalyser.resetForNewFile();
    issueMarkers.clear();
    repaint();

    if (onFileLoaded)
        onFileLoaded (outcome.file);
}

std::vector<float> TavroFinalizer::buildOverview (const DecodedAudio& audio, std::int64_t frames)
{
    // Whole segments only: a file shorter than the overview draws flat, and the frames past
    // the last whole segment are not drawn.
    std::vector<float> overview ((size_t) overviewPoints, 0.0f);
    const auto segment = frames / overviewPoints;
    if (segment <= 0)
        return overview;

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const float* samples = audio.samples.getReadPointer (ch);
        for (int k = 0; k < overviewPoints; ++k)
        {
            const auto begin = (std::int64_t) k * segment;
            const auto range = juce::FloatVectorOperations::findMinAndMax (samples + begin, (int) segment);
            overview[(size_t) k] = std::max ({ overview[(size_t) k], std::abs (range.getStart()), std::abs (range.getEnd()) });
        }
    }
    return overview;
}
