#include "platform/AudioFormats.h"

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
}
