#pragma once

#include <juce_core/juce_core.h>

// Why a file could not be written, in words a user can act on. The writes of the user's files
// run on threads of their own; each notes the system's error of its first failure on the thread
// it runs on, and whoever reports the failure takes it from there.
namespace platform
{
    /** One line that says why, from the system's error number (errno): "The disk is full.",
        "The folder is read-only.", "The folder no longer exists.", "The name is too long.", or
        the system's own words for the rarer ones; empty for 0 (no error was noted). */
    juce::String failureReason (int error);

    /** The message of a failure box: its first sentence and the path, then why (when known). */
    juce::String failureMessage (const juce::String& firstSentence, const juce::File& file, int error);

    /** Notes `error` (nonzero) as the reason of the failing write on this thread, unless one
        was noted since the last clearFileError. */
    void noteFileError (int error) noexcept;

    /** The error noted on this thread since the last clear, else 0. */
    int lastFileError() noexcept;

    void clearFileError() noexcept;
}
