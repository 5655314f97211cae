#include <gtest/gtest.h>

#include "main/MainComponentTestAccess.h"
#include "main/MainWindowOnDesktop.h"
#include "support/MessagePump.h"
#include "support/PeerClicks.h"
#include "support/PixelProbe.h"

#include <memory>

namespace main_component_tooltip_test
{

// The window shows a control's tooltip once the pointer rests on it, as a desktop application
// does, and takes it away on a move or a click. The display's own pointer is moved (the
// framework follows where it really is), and the click comes through the window's native window.

namespace
{
    enum class Outcome { passed, disturbed };

    struct Attempt
    {
        Outcome outcome = Outcome::disturbed;
        bool shownAfterTheRest = false;
        juce::uint32 restMs = 0;
        int pixelsUnlikeTheTip = -1;
        bool goneAfterAMove = false;
        bool backAfterAnotherRest = false;
        bool goneAfterAClick = false;
        bool stillGoneAfterTheClick = false;
    };

    /** The tooltip on the screen, if one shows. */
    juce::TooltipWindow* shownTip()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* tip = dynamic_cast<juce::TooltipWindow*> (desktop.getComponent (i)); tip != nullptr && tip->isVisible())
                return tip;

        return nullptr;
    }

    /** One try on a fresh window. Disturbed when another window took the display's focus (the
        tooltip shows only for the application in front) or the real pointer moved over ours:
        tests run side by side on one display. */
    Attempt restOnAKnob()
    {
        Attempt attempt;
        auto mc = test_support::mainWindowOnDesktop();
        MainComponentTestAccess access (*mc);
        auto* peer = mc->getPeer();

        if (peer == nullptr)
        {
            ADD_FAILURE() << "no native window";
            return attempt;
        }

        if (! test_support::pumpUntil ([&] { peer->grabFocus(); return peer->isFocused(); }, 2000))
            return attempt;

        access.togglePanel (3);
        auto* knob = access.atomizer().findKnob ("SUB");
        EXPECT_NE (knob, nullptr);

        if (knob == nullptr || ! knob->isShowing())
        {
            ADD_FAILURE() << "the Atomizer's SUB knob is not on screen";
            return attempt;
        }

        const auto onKnob = mc->getLocalPoint (knob, knob->getLocalBounds().getCentre()).toFloat();
        const auto offKnob = onKnob.withY (onKnob.y - 200.0f);   // the waveform, which has no tooltip
        auto time = juce::Time::currentTimeMillis();
        const auto moveTo = [&] (juce::Point<float> at)
        {
            juce::Desktop::setMousePosition (mc->localPointToGlobal (at).roundToInt());
        };

        const auto undisturbed = [&] (juce::Component* expectedUnderPointer)
        {
            return peer->isFocused()
                && juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() == expectedUnderPointer;
        };

        const auto restOn = [&]
        {
            moveTo (onKnob);
            const auto start = juce::Time::getMillisecondCounter();
            const bool shown = test_support::pumpUntil ([&] { return shownTip() != nullptr; });
            attempt.restMs = juce::Time::getMillisecondCounter() - start;
            return shown && undisturbed (knob);
        };

        attempt.shownAfterTheRest = restOn();

        if (! undisturbed (knob))
            return attempt;

        if (auto* shown = shownTip(); attempt.shownAfterTheRest && shown != nullptr)
        {
            auto& tip = *shown;
            // The tip is drawn as the look and feel draws this knob's text at the tip's size.
            const auto w = tip.getWidth(), h = tip.getHeight();
            juce::Image expected (juce::Image::RGB, w, h, true);
            {
                juce::Graphics g (expected);
                tip.getLookAndFeel().drawTooltip (g, knob->getTooltip(), w, h);
            }
            attempt.pixelsUnlikeTheTip = pixel_probe::differences (tip.createComponentSnapshot (tip.getLocalBounds()),
                                                                   expected, { w, h });
        }

        moveTo (offKnob);
        attempt.goneAfterAMove = test_support::pumpUntil ([&] { return shownTip() == nullptr; });

        if (! undisturbed (mc->getComponentAt (offKnob.roundToInt())))
            return attempt;

        // Back after the last tip has gone for good, so it has to wait for a full rest again.
        test_support::pumpFor (600);
        attempt.backAfterAnotherRest = restOn();

        if (! undisturbed (knob))
            return attempt;

        test_support::clickThroughPeer (*peer, onKnob, time);
        attempt.goneAfterAClick = test_support::pumpUntil ([&] { return shownTip() == nullptr; });
        test_support::pumpFor (MainComponent::tooltipDelayMs * 2);
        attempt.stillGoneAfterTheClick = shownTip() == nullptr;

        if (undisturbed (knob))
            attempt.outcome = Outcome::passed;

        return attempt;
    }
}

TEST (MainComponentTooltips, AControlsTooltipShowsAfterARestAndGoesOnAMoveOrAClick)
{
    // The display's pointer goes back where it was for the tests that come after.
    const auto pointerBefore = juce::Desktop::getMousePosition();
    const juce::ScopeGuard putPointerBack { [pointerBefore] { juce::Desktop::setMousePosition (pointerBefore); } };

    for (int tries = 0; tries < 10; ++tries)
    {
        const auto attempt = restOnAKnob();

        if (attempt.outcome == Outcome::disturbed)
            continue;

        EXPECT_TRUE (attempt.shownAfterTheRest);
        EXPECT_GE (attempt.restMs + 20, (juce::uint32) MainComponent::tooltipDelayMs);
        EXPECT_EQ (attempt.pixelsUnlikeTheTip, 0);
        EXPECT_TRUE (attempt.goneAfterAMove);
        EXPECT_TRUE (attempt.backAfterAnotherRest);
        EXPECT_TRUE (attempt.goneAfterAClick);
        EXPECT_TRUE (attempt.stillGoneAfterTheClick);
        return;
    }

    FAIL() << "other windows took the display's focus or moved the pointer during every attempt";
}
}  // namespace main_component_tooltip_test
