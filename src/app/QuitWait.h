#pragma once

#include "platform/SaveQuestions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** A quit while saves are still being written: the quit waits for them, with the window saying
    "Saving <name>…" and answering meanwhile, and goes on (to the unsaved-work question, then the
    quit) once every file is in place. A save still not written after a short while, or a second
    quit request while waiting, asks "Quit and lose it" or "Wait", naming each file that would
    not be written. Nothing is dropped without the user's say.

    Message thread only. */
class QuitWait : private juce::Timer
{
public:
    using Files = std::function<juce::Array<juce::File>()>;

    /** `window`: where the notice shows; `savesInFlight`: what is still being written;
        `proceed`: the rest of the quit, run once nothing is in flight or the user let it go. */
    QuitWait (juce::Component& window, Files savesInFlight, std::function<void()> proceed,
              platform::Asker ask = platform::askAsync, int askAfterMs = 2000);
    ~QuitWait() override;

    /** A quit request: goes on at once when nothing is in flight; otherwise waits, or asks when
        it is waiting already. A request while the question is open changes nothing. */
    void request();

    bool isWaiting() const noexcept;
    bool isAsking() const noexcept { return questionOpen; }

    /** The notice's text ("Saving <name>…"); empty when none shows. */
    juce::String noticeText() const;

    /** The question for the files still being written. */
    static platform::Question lossQuestion (const juce::Array<juce::File>& files);

    /** "Saving <name>…" for the files. */
    static juce::String savingText (const juce::Array<juce::File>& files);

private:
    class Notice;

    void timerCallback() override;
    void ask();
    void stopWaiting();
    void goOn();

    juce::Component& window;
    Files savesInFlight;
    std::function<void()> proceed;
    platform::Asker askQuestion;
    const int askAfter;

    std::unique_ptr<Notice> notice;
    double waitStarted = 0.0;
    bool asked = false;           // the question came once in this wait: it does not come by itself again
    bool questionOpen = false;
    bool waitingForBoxes = false; // the saves ended; a box they raised ("Save Failed") is read first
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
