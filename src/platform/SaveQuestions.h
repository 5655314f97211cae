#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Questions the user answers before something of theirs is replaced or thrown away. Each is
    asked in a box of its own that returns at once (no modal loop): the answer arrives later on
    the message thread, so the caller goes on only from there. */
namespace platform
{
    struct Question
    {
        juce::String title, message;
        juce::StringArray buttons;   // the last one is the way out: Escape and a closed box answer it
    };

    /** The index of the chosen button. */
    using Answer = std::function<void (int button)>;

    /** Puts a question to the user; owners keep one as a seam so that tests can answer. */
    using Asker = std::function<void (const Question&, Answer)>;

    /** Shows the question in an alert box and returns at once; `answer` runs on the message
        thread when the box is answered. */
    void askAsync (const Question& question, Answer answer);

    /** The question before a save replaces `target`: button 0 replaces, 1 keeps the file. */
    Question replaceQuestion (const juce::File& target);

    /** Runs `proceed` on the message thread once `target` may be written: at once when the file
        dialog already asked about this very file, otherwise after looking on a thread of its
        own whether the file is there (a stalled disk holds that thread, not the window) and,
        when it is, after the user said to replace it. Nothing runs when the user keeps the
        file. `proceed` must check that its owner is still there. */
    void whenFreeToReplace (const juce::File& target, bool dialogAsked, Asker ask, std::function<void()> proceed);

    /** Looks of whenFreeToReplace whose answer has not reached the message thread yet, in the
        whole process (tests). */
    int replaceChecksPending() noexcept;

    /** The files those looks are for: saves the user asked for that are not queued yet (a quit
        waits for them as for any save). */
    juce::Array<juce::File> filesAwaitingReplaceCheck();
}
