#pragma once

#include <juce_core/juce_core.h>

// Why a file could not be written, in words a user can act on. The writes of the user's files
// run on threads of their own; each notes the system's error of its first failure on the thread
// it runs on, and whoever reports the failure takes it from there.
namespace platform
{
    /** One line that says why, from the system's error number (errno): "The disk is full.",
        "The folder is read-only.", "The folder no longer exists.", "The name is too long.",
        "A folder has that name.", "The disk could not be written (input/output error).", or the
        system's own words for the rarer ones after "The system said:"; empty for 0 (no error
        was noted). The user guide lists each of these words. */
    juce::String failureReason (int error);

    /** The message of a failure box: its first sentence and the path, then why (when known). */
    juce::String failureMessage (const juce::String& firstSentence, const juce::File& file, int error);

    /** The same with the reason in words already. */
    juce::String failureMessageWithReason (const juce::String& firstSentence, const juce::File& file,
                                           const juce::String& reason);

    /** A save's name made longer by the extension the program adds (`target` is `chosen` with
        it): "The name is too long once ".wav" is added." when the chosen name fits the longest a
        folder takes (255 bytes) and the target's does not, so that the user knows the name they
        typed was fine; empty otherwise. */
    juce::String extensionMadeTooLong (const juce::File& chosen, const juce::File& target);

    /** Notes `error` (nonzero) as the reason of the failing write on this thread, unless one
        was noted since the last clearFileError. */
    void noteFileError (int error) noexcept;

    /** The error noted on this thread since the last clear, else 0. */
    int lastFileError() noexcept;

    void clearFileError() noexcept;
}
