#include "platform/AudioFormats.h"

#include "platform/FileNames.h"
#include "platform/MpegReader.h"

namespace platform
{
    void registerAudioFormats (juce::AudioFormatManager& manager)
    {
        if (manager.getNumKnownFormats() != 0)
            return;

        manager.registerFormat (new juce::WavAudioFormat(), true);
        manager.registerFormat (new juce::AiffAudioFormat(), false);
        manager.registerFormat (new juce::FlacAudioFormat(), false);
        manager.registerFormat (new juce::OggVorbisAudioFormat(), false);
        manager.registerFormat (new MpegAudioFormat(), false);
    }

    const juce::StringArray& openableAudioExtensions()
    {
        static const juce::StringArray endings { ".wav", ".mp3", ".aiff", ".flac" };
        return endings;
    }

    juce::String openableAudioPatterns()
    {
        juce::StringArray patterns;
        for (const auto& ending : openableAudioExtensions())
            patterns.add ("*" + ending);
        for (const auto& ending : openableAudioExtensions())
            patterns.add ("*" + ending.toUpperCase());
        return patterns.joinIntoString (";");
    }

    bool isOpenableAudioName (const juce::String& path)
    {
        return openableAudioExtensions().contains (extensionOf (path));
    }
}
