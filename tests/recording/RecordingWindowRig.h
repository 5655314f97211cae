#pragma once

#include "recording/RecordingWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

// A shown 900 x 500 recording panel with a fake input device and its alerts collected instead
// of shown. The panel's own timer is stopped: tests call timerCallback themselves.
struct RecordingWindowRig
{
    struct Alert
    {
        juce::MessageBoxIconType icon;
        juce::String title, message;
    };

    RecordingWindowRig()
    {
        window->stopTimer();
        window->setBounds (0, 0, 900, 500);
        window->setVisible (true);
        window->inputDeviceProbe = [this]
        {
            if (probeThrows)
                throw std::runtime_error ("device busy");
            return device;
        };
        window->showAlert = [this] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
        {
            alerts.push_back ({ icon, title, message });
        };
        window->askQuestion = [this] (const platform::Question& question, platform::Answer answer)
        {
            questions.push_back ({ question, std::move (answer) });
        };
    }

    /** Answers the oldest open question with the button that reads `button`. */
    void answer (const juce::String& button)
    {
        ASSERT_FALSE (questions.empty()) << "no question to answer with " << button;
        auto asked = std::move (questions.front());
        questions.erase (questions.begin());
        const int index = asked.question.buttons.indexOf (button);
        ASSERT_GE (index, 0) << button << " is not among " << asked.question.buttons.joinIntoString (", ");
        asked.answer (index);
    }

    /** `n` ticks of the panel. A count-in that ended before the take's room was made (on its
        worker) waits here until it is, as the panel would for further ticks, and that tick is
        taken again: a test's 150 ticks begin the take. `waitForRoom` false leaves it waiting. */
    void ticks (int n, bool waitForRoom = true)
    {
        for (int i = 0; i < n; ++i)
        {
            window->timerCallback();

            if (waitForRoom && window->countdownActive.load() && recordText() == "PREPARING...")
            {
                if (! waitUntilRoomIsMade())
                    return;
                --i;
            }
        }
    }

    bool waitUntilRoomIsMade()
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes (2);

        while (window->capture.isMakingRoom())
        {
            if (std::chrono::steady_clock::now() > giveUp)
            {
                ADD_FAILURE() << "the take's room was never made";
                return false;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return true;
    }

    /** `frames` of a constant signal through the capture path, in blocks of up to 8192. */
    void pushFrames (size_t frames, float value = 0.1f)
    {
        const std::vector<float> block (8192, value);

        while (frames > 0)
        {
            const auto n = (int) std::min<size_t> (frames, block.size());
            window->pushSamples (block.data(), block.data(), n);
            frames -= (size_t) n;
        }
    }

    juce::String recordText() const { return window->recordButton.getButtonText(); }
    juce::String status() const { return window->statusLabel.getText(); }

    RecordingWindow::InputDeviceReport device { true, true, "Test Input", 2, 44100.0 };
    bool probeThrows = false;
    std::vector<Alert> alerts;

    struct Asked
    {
        platform::Question question;
        platform::Answer answer;
    };
    std::vector<Asked> questions;   // held until answered
    std::unique_ptr<RecordingWindow> window = std::make_unique<RecordingWindow>();
};
