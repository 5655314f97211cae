#pragma once

#include "platform/AudioFileDecode.h"

#include <juce_core/juce_core.h>

namespace platform
{
    /** What the window says of an audio file it did not load: the file's name and why, in words a
        user can act on ("song.wav not loaded: the file is empty"). */
    juce::String refusedFileText (const juce::String& path, audiofile::LoadFailure failure, const Refusal& why);
}
