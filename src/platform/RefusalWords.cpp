/*
 * Builds the sentence the window shows for an audio file it refused: the file's name, then a
 * reason chosen first by the load failure and, when no reader took the file, by the refusal's
 * cause, with byte counts and offsets added when they are known.
 */
#include "platform/RefusalWords.h"

#include "platform/FileNames.h"

namespace platform
{
    namespace
    {
        // Singular only for exactly one: 1 gives "1 byte", while 0 and 2 give "0 bytes" and "2
        // bytes".
        juce::String bytes (std::int64_t n)
        {
            return juce::String (n) + (n == 1 ? " byte" : " bytes");
        }

        juce::String whyRefused (const Refusal& why)
        {
            switch (why.cause)
            {
                case RefusalCause::cannotOpen:
                    return "you have no permission to read it";

                case RefusalCause::empty:
                    return "the file is empty";

                case RefusalCause::headerTooLarge:
                {
                    auto text = juce::String ("its header promises more than the file holds");

                    // A negative fileBytes or at is left out of the sentence; fileBytes 1000 and
                    // at 44 give "its header promises more than the file's 1000 bytes hold (at
                    // byte 44): it is cut short or damaged".
                    if (why.fileBytes >= 0)
                        text = "its header promises more than the file's " + bytes (why.fileBytes) + " hold";

                    return why.at >= 0 ? text + " (at byte " + juce::String (why.at) + "): it is cut short or damaged"
                                       : text + ": it is cut short or damaged";
                }

                case RefusalCause::damaged:
                    return why.at >= 0 ? "it is damaged at byte " + juce::String (why.at) : juce::String ("it is damaged");

                case RefusalCause::unsupported:
                    return "its sound is stored in a way that cannot be played (compressed, or an unusual sample size)";

                case RefusalCause::changedWhileRead:
                    return "it changed on disk while it was read and no sound is left in it";

                // No cause, or not audio, falls through to the general sentence that names the
                // formats read.
                case RefusalCause::none:
                case RefusalCause::notAudio:
                    break;
            }

            return "it is not a WAV, MP3, AIFF or FLAC audio file";
        }
    }

    juce::String refusedFileText (const juce::String& path, audiofile::LoadFailure failure, const Refusal& why)
    {
        using audiofile::LoadFailure;
        juce::String reason;

        switch (failure)
        {
            case LoadFailure::notAFile:     reason = "it is not there, or is a folder"; break;   // not shown by the window
            case LoadFailure::notRegular:   reason = "it is not a regular file"; break;
            case LoadFailure::noAudio:      reason = "it holds no sound"; break;
            case LoadFailure::tooLong:      reason = "it is too long to load"; break;
            case LoadFailure::outOfMemory:  reason = "there is not enough free memory to load it"; break;
            case LoadFailure::unreadable:   reason = "it could not be read to its end: the file or the disk is damaged"; break;
            case LoadFailure::cutShort:     reason = "it changed on disk while it was read and no sound is left in it"; break;
            // Only a reader's refusal consults why; every other failure ignores it.
            case LoadFailure::noReader:     reason = whyRefused (why); break;
            case LoadFailure::none:
            // A load that did not fail, or was stopped, gets only the name, with no reason.
            case LoadFailure::stopped:      return fileNameOf (path);
        }

        return fileNameOf (path) + " not loaded: " + reason;
    }
}
