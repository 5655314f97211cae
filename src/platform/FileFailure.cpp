#include "platform/FileFailure.h"

#include <cerrno>
#include <cstring>

namespace platform
{
namespace
{
    // Trivially destructible: a write let go of may note its failure after the exit began.
    thread_local int noted = 0;
}

juce::String failureReason (int error)
{
    switch (error)
    {
        case ENOSPC:
        case EDQUOT:       return "The disk is full.";
        case EROFS:
        case EACCES:
        case EPERM:        return "The folder is read-only.";
        case ENOENT:
        case ENOTDIR:      return "The folder no longer exists.";
        case ENAMETOOLONG: return "The name is too long.";
        case EISDIR:       return "A folder has that name.";
        case EIO:          return "The disk could not be written (input/output error).";
        case 0:            return {};
        default:           break;
    }

    char words[256] = {};
    const char* said = ::strerror_r (error, words, sizeof (words));   // the GNU form
    return "The system said: " + juce::String::fromUTF8 (said != nullptr ? said : words) + ".";
}

juce::String failureMessage (const juce::String& firstSentence, const juce::File& file, int error)
{
    return failureMessageWithReason (firstSentence, file, failureReason (error));
}

juce::String failureMessageWithReason (const juce::String& firstSentence, const juce::File& file, const juce::String& reason)
{
    return firstSentence + "\n" + file.getFullPathName() + (reason.isNotEmpty() ? "\n" + reason : juce::String());
}

juce::String extensionMadeTooLong (const juce::File& chosen, const juce::File& target)
{
    // The longest name Linux's own file systems take; one with a shorter limit says "The name
    // is too long." when the write fails.
    constexpr size_t longestName = 255;
    const auto bytes = [] (const juce::File& file) { return file.getFileName().getNumBytesAsUTF8(); };

    if (bytes (chosen) > longestName || bytes (target) <= longestName)
        return {};

    return "The name is too long once \"" + target.getFileExtension() + "\" is added.";
}

void noteFileError (int error) noexcept
{
    if (noted == 0)
        noted = error;
}

int lastFileError() noexcept
{
    return noted;
}

void clearFileError() noexcept
{
    noted = 0;
}
}
