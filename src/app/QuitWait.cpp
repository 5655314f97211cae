#include "app/QuitWait.h"

namespace
{
    constexpr int tickMs = 100;

    const juce::String questionTitle ("Still Saving");
}

/** The window's word that the quit waits: what is being written, and a way back. It takes
    neither the keyboard nor the window: everything else goes on answering. */
class QuitWait::Notice : public juce::Component
{
public:
    explicit Notice (std::function<void()> onStay)
    {
        label.setJustificationType (juce::Justification::centred);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setFont (juce::Font (15.0f, juce::Font::bold));
        addAndMakeVisible (label);

        stay.setWantsKeyboardFocus (false);
        stay.onClick = std::move (onStay);
        addAndMakeVisible (stay);
        setWantsKeyboardFocus (false);
        setSize (460, 96);
    }

    void setText (const juce::String& text)
    {
        if (label.getText() != text)
            label.setText (text, juce::dontSendNotification);
    }

    juce::String getText() const { return label.getText(); }

    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colour (0xee202830));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);
        g.setColour (juce::Colour (0xff87ceeb));
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 8.0f, 1.0f);
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced (12, 10);
        stay.setBounds (area.removeFromBottom (26).withSizeKeepingCentre (110, 26));
        label.setBounds (area);
    }

private:
    juce::Label label;
    juce::TextButton stay { "Don't Quit" };
};

//==============================================================================
QuitWait::QuitWait (juce::Component& windowToUse, Files files, std::function<void()> rest,
                    platform::Asker ask, int askAfterMs)
    : window (windowToUse), savesInFlight (std::move (files)), proceed (std::move (rest)),
      askQuestion (std::move (ask)), askAfter (askAfterMs)
{
}

QuitWait::~QuitWait()
{
    *alive = false;
    stopTimer();
}

juce::String QuitWait::savingText (const juce::Array<juce::File>& files)
{
    if (files.isEmpty())
        return {};

    juce::String text ("Saving " + files.getFirst().getFileName());

    if (files.size() > 1)
        text << " and " << (files.size() - 1) << (files.size() == 2 ? " more file" : " more files");

    return text + juce::String::fromUTF8 ("\xe2\x80\xa6") + "\nTavroFx quits once it is written.";
}

platform::Question QuitWait::lossQuestion (const juce::Array<juce::File>& files)
{
    juce::String list;

    for (const auto& file : files)
        list << "\n" << file.getFullPathName();

    const bool one = files.size() == 1;
    return { questionTitle,
             juce::String (one ? "This file is still being written; its disk has not answered yet:"
                               : "These files are still being written; their disk has not answered yet:")
                 + list + "\n\nQuitting now leaves " + (one ? "it" : "them")
                 + " unwritten: a file that was there keeps its old contents. Wait, and TavroFx quits once "
                 + (one ? "it is" : "they are") + " written.",
             { "Quit and lose it", "Wait" } };
}

bool QuitWait::isWaiting() const noexcept
{
    return notice != nullptr || waitingForBoxes;
}

juce::String QuitWait::noticeText() const
{
    return notice != nullptr ? notice->getText() : juce::String();
}

void QuitWait::request()
{
    // A second request (a second Ctrl+C, another close) while the user is being asked is the
    // same request.
    if (questionOpen)
        return;

    // Asked again while waiting: the user wants out now, and is asked at once.
    if (notice != nullptr)
        return ask();

    if (waitingForBoxes)
        return;

    const auto files = savesInFlight();

    if (files.isEmpty())
        return proceed();

    // "Don't Quit" ends the wait once its click is over: the notice and its button go with it.
    std::weak_ptr<bool> living = alive;
    notice = std::make_unique<Notice> ([this, living]
    {
        juce::MessageManager::callAsync ([this, living]
        {
            if (! living.expired())
                stopWaiting();
        });
    });
    notice->setText (savingText (files));
    window.addAndMakeVisible (*notice);
    notice->setCentrePosition (window.getLocalBounds().getCentre());
    notice->toFront (false);

    waitStarted = juce::Time::getMillisecondCounterHiRes();
    asked = false;
    startTimer (tickMs);
}

void QuitWait::timerCallback()
{
    const auto files = savesInFlight();

    if (! files.isEmpty())
    {
        if (notice != nullptr)
            notice->setText (savingText (files));

        if (! asked && ! questionOpen && juce::Time::getMillisecondCounterHiRes() - waitStarted >= askAfter)
            ask();

        return;
    }

    // Everything is written: the question has nothing left to ask about and goes by itself.
    if (questionOpen)
    {
        if (auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
            if (box->getName() == questionTitle)
                box->exitModalState (0);

        return;
    }

    // A save that failed meanwhile says so in a box: the quit waits until it has been read.
    notice.reset();

    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
    {
        waitingForBoxes = true;
        return;
    }

    goOn();
}

void QuitWait::ask()
{
    const auto files = savesInFlight();

    if (files.isEmpty() || questionOpen)
        return;

    asked = true;
    questionOpen = true;
    std::weak_ptr<bool> living = alive;

    askQuestion (lossQuestion (files), [this, living] (int button)
    {
        if (living.expired())
            return;

        questionOpen = false;

        // "Wait" (Escape, a closed box): the wait goes on, and ends by itself once written.
        if (button == 0 && isWaiting())
            goOn();
    });
}

void QuitWait::stopWaiting()
{
    stopTimer();
    notice.reset();
    waitingForBoxes = false;
    asked = false;
}

void QuitWait::goOn()
{
    stopWaiting();

    if (proceed)
        proceed();
}
