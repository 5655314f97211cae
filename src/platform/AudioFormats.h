#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace platform
{
    /** Registers WAV, AIFF, FLAC, Ogg Vorbis and MP3 (MP3 through the system's decoder, see
        MpegReader), so every road that opens audio files accepts the same ones. */
    void registerAudioFormats (juce::AudioFormatManager& manager);

    /** The name endings, lower case, that LOAD WAV's dialog lists and a drop on the window takes.
        The formats registered above read more (Ogg Vorbis, AIFF as .aif): a name typed into the
        dialog reaches them, but the window offers only these. */
    const juce::StringArray& openableAudioExtensions();

    /** The same endings as a dialog's patterns, in lower and upper case ("*.wav;*.WAV;..."). */
    juce::String openableAudioPatterns();

    /** Whether the path ends in one of those endings, in any case. */
    bool isOpenableAudioName (const juce::String& path);
}
