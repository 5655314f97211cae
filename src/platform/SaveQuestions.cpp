#include "platform/SaveQuestions.h"

#include "platform/BoxHost.h"
#include "platform/OffWindow.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform
{
namespace
{
    // Trivially destructible: a look let go of may end after the process's exit began.
    std::atomic<int> checksPending { 0 };

    /** The files those looks are for. Made once and never destroyed, for the same reason. */
    struct CheckedFiles
    {
        std::mutex lock;
        std::vector<juce::String> paths;
    };

    CheckedFiles& checkedFiles()
    {
        static auto* files = new CheckedFiles();
        return *files;
    }
}

juce::Array<juce::File> filesAwaitingReplaceCheck()
{
    auto& files = checkedFiles();
    const std::lock_guard<std::mutex> hold (files.lock);
    juce::Array<juce::File> result;

    for (const auto& path : files.paths)
        result.addIfNotAlreadyThere (juce::File (path));

    return result;
}

int replaceChecksPending() noexcept
{
    return checksPending.load (std::memory_order_relaxed);
}

void askAsync (const Question& question, Answer answer)
{
    auto* box = new juce::AlertWindow (question.title, question.message, juce::MessageBoxIconType::QuestionIcon);
    const int last = question.buttons.size() - 1;

    // The box answers 1 + the button's index, and 0 when it goes without a button. Only the way
    // out has a key: a Return still meant for the file dialog must not replace or discard anything.
    for (int i = 0; i <= last; ++i)
        box->addButton (question.buttons[i], i + 1,
                        i == last ? juce::KeyPress (juce::KeyPress::escapeKey) : juce::KeyPress());

    // The framework gives the keyboard to the first button, where a Return clicks it: the way out
    // comes first instead, so that a Return keeps whatever the question is about.
    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->setExplicitFocusOrder (button->getButtonText() == question.buttons[last] ? 1 : 2);

    placeBox (*box);
    box->enterModalState (true, juce::ModalCallbackFunction::create ([answer = std::move (answer), last] (int result)
    {
        if (answer)
            answer (result >= 1 ? result - 1 : juce::jmax (0, last));
    }), true);
}

Question replaceQuestion (const juce::File& target)
{
    return { "Replace File?",
             "\"" + target.getFileName() + "\" already exists in\n" + target.getParentDirectory().getFullPathName()
                 + "\n\nReplace it? The file that is there now will be lost.",
             { "Replace", "Keep File" } };
}

void whenFreeToReplace (const juce::File& target, bool dialogAsked, Asker ask, std::function<void()> proceed)
{
    if (dialogAsked)
        return proceed();

    // Counted until the answer lands, or until its post is dropped because the loop has gone.
    struct Counted
    {
        explicit Counted (const juce::File& target) : path (target.getFullPathName())
        {
            checksPending.fetch_add (1, std::memory_order_relaxed);
            auto& files = checkedFiles();
            const std::lock_guard<std::mutex> hold (files.lock);
            files.paths.push_back (path);
        }

        ~Counted()
        {
            {
                auto& files = checkedFiles();
                const std::lock_guard<std::mutex> hold (files.lock);
                const auto found = std::find (files.paths.begin(), files.paths.end(), path);

                if (found != files.paths.end())
                    files.paths.erase (found);
            }

            checksPending.fetch_sub (1, std::memory_order_relaxed);
        }

        Counted (const Counted&) = delete;
        Counted& operator= (const Counted&) = delete;

        const juce::String path;
    };

    // The look may wait on a disk for as long as it stalls: it holds its own thread only.
    thenOnWindow<bool> ([target] { return target.existsAsFile(); },
                        [target, ask = std::move (ask), proceed = std::move (proceed),
                         counted = std::make_shared<Counted> (target)] (bool there) mutable
    {
        counted.reset();

        if (! there)
            return proceed();

        const auto answer = [proceed] (int button)
        {
            if (button == 0)
                proceed();
        };

        if (ask)
            ask (replaceQuestion (target), answer);
        else
            askAsync (replaceQuestion (target), answer);
    });
}
}
