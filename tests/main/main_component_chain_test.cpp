/*
 * Drives the main window's effect chain, timer and panel layout through MainComponentChainAccess,
 * with audio shut down so that only the test calls into the audio side. Routing-menu and editor
 * results are published, and the chain only takes them on its next runEffectChain call. The real
 * effects then run in each routing under the realtime trap, on blocks larger than the prepared
 * size. Timer ticks are stepped by hand to check the meter caption, the preset flash, the MIDI
 * lamp and the PLAY caption. Panel buttons are clicked to check the stacked bounds of panels and
 * displays.
 */
#include <gtest/gtest.h>

#include "main/MainComponentChainAccess.h"
#include "support/MessagePump.h"
#include "support/RealtimeTrap.h"

namespace main_component_chain_test
{

namespace
{
    using Rect = juce::Rectangle<int>;

    // Every layout number in the panel tests (949-wide panels, displays at x 985) follows from the
    // default 1200 by 800 size. Closing the device first keeps a device thread from calling into
    // the component while the test prepares and runs blocks itself.
    std::unique_ptr<MainComponent> makeMain (int width = 1200, int height = 800)
    {
        auto mc = std::make_unique<MainComponent>();
        mc->shutdownAudio();     // tests drive the audio side themselves
        mc->setSize (width, height);
        return mc;
    }

    // Gives a stereo sine of amplitude 0.25, with channel 1 seven samples ahead, so the two
    // channels differ. The same n always gives the same samples, so a second call serves as the
    // dry reference.
    juce::AudioBuffer<float> makeBlock (int n)
    {
        juce::AudioBuffer<float> b (2, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                b.setSample (c, i, 0.25f * std::sin (0.05f * (float) (i + 7 * c)));
        return b;
    }

    // Compares exactly, sample for sample, over a's shape only, so b must be at least as large. It
    // returns false at the first mismatch.
    bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (c, i) != b.getSample (c, i))
                    return false;
        return true;
    }
}

//==============================================================================
TEST (MainComponentChain, RoutingMenusPublishToTheChain)
{
    auto mc = makeMain();
    MainComponentChainAccess access (*mc);
    mc->prepareToPlay (512, 44100.0);

    // Nothing active: every routing leaves the block as it was.
    access.keepChainOut();

    // Each menu result must leave the chain's routing equal to the one the component holds. With
    // every effect kept out, it must also leave the block untouched.
    for (int item : { 1, 2, 3, 30, 32 })
    {
        SCOPED_TRACE (item);
        access.handleRoutingMenuResult (item);

        auto block = makeBlock (512);
        const auto dry = makeBlock (512);
        // The routing is compared only after a block has run, because running a block is what
        // takes the published routing.
        access.runEffectChain (block, 0, 512);

        EXPECT_TRUE (access.chain().routingInUse() == access.routing());
        EXPECT_TRUE (sameSamples (block, dry));
    }

    // Editors publish too: the chain's next block runs the edited order.
    access.handleRoutingMenuResult (2);
    access.handleRoutingMenuResult (20);
    // The serial-order edit is checked through routingInUse after the next block, not through the
    // editor's own state.
    access.handleSerialOrderResult (803);
    auto block = makeBlock (64);
    access.runEffectChain (block, 0, 64);
    EXPECT_EQ (access.chain().routingInUse().serialOrder[0], 8);

    access.handleRoutingMenuResult (3);
    access.handleGroupEditorResult (400 + 1000 * 0);    // nothing to split: still republished as is
    access.handleGroupEditorResult (1000 * 1 + 100 + 0); // Distortion Suite joins group 2
    access.runEffectChain (block, 0, 64);
    EXPECT_EQ (access.chain().routingInUse().groups[0].size(), 2);

    // The editors' menus opened for a person to choose from: none is left open over the next test.
    juce::PopupMenu::dismissAllActiveMenus();
    test_support::runPendingMessages();
}

TEST (MainComponentChain, RealEffectsRunInEveryRoutingWithoutAllocating)
{
    auto mc = makeMain();
    MainComponentChainAccess access (*mc);
    mc->prepareToPlay (512, 48000.0);

    // The start state: Smart EQ bands and the finalizer active.
    EXPECT_TRUE (access.isEffectActive (7));
    // These two are active from the start, so every routing below passes real processing and not a
    // bypass.
    EXPECT_TRUE (access.isEffectActive (8));

    for (int item : { 1, 2, 3 })
    {
        SCOPED_TRACE (item);
        access.handleRoutingMenuResult (item);

        auto block = makeBlock (512);
        access.runEffectChain (block, 0, 512);          // warm-up takes the routing

        // 9000 is far above the 512 prepared in prepareToPlay. The buffer is always 9000 long and
        // only its first n samples are processed, so any allocation for an oversized block is
        // caught by the trap.
        for (int n : { 64, 512, 9000 })
        {
            auto big = makeBlock (9000);
            {
                // The allocation count is asserted only where the trap is available. Elsewhere the
                // loop still checks that every processed sample is finite.
                testing_rt::RealtimeScope scope;
                access.runEffectChain (big, 0, n);
                if (testing_rt::trapAvailable())
                {
                    EXPECT_TRUE (scope.counts().clean()) << n;
                }
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (std::isfinite (big.getSample (c, i)));
        }
    }
}

//==============================================================================
TEST (MainComponentTimer, MeterReadoutAndTimerPeriod)
{
    auto mc = makeMain();
    MainComponentChainAccess access (*mc);
    // The timer runs at 33 ms normally and 50 ms while METER is on. The button's click reaches its
    // handler only through the message loop, hence the pump after each click.
    EXPECT_EQ (access.timerInterval(), 33);

    access.meterButton().triggerClick();
    EXPECT_TRUE (test_support::runPendingMessages());
    ASSERT_TRUE (access.meterButton().getToggleState());
    EXPECT_EQ (access.timerInterval(), 50);

    // The left channel swings between +0.5 and -0.5. 20·log10(0.5) ≈ -6.02, shown as -6.0dB. The
    // right channel sits at 0.1, about -20 dB, and does not set the caption.
    juce::AudioBuffer<float> half (2, 256);
    for (int i = 0; i < 256; ++i)
    {
        half.setSample (0, i, i % 2 == 0 ? 0.5f : -0.5f);
        half.setSample (1, i, 0.1f);
    }
    access.levelMeter().measure (half, 0, 256);
    access.tick();
    EXPECT_EQ (access.meterButton().getButtonText(), "-6.0dB");

    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();
    access.levelMeter().measure (silence, 0, 256);
    access.tick();
    EXPECT_EQ (access.meterButton().getButtonText(), "-INF");

    access.meterButton().triggerClick();
    EXPECT_TRUE (test_support::runPendingMessages());
    EXPECT_EQ (access.timerInterval(), 33);
    EXPECT_EQ (access.meterButton().getButtonText(), "METER");

    // With METER off the caption stays, whatever the meter holds.
    access.tick();
    EXPECT_EQ (access.meterButton().getButtonText(), "METER");
}

TEST (MainComponentTimer, PresetFlashMidiLampAndPlayCaption)
{
    auto mc = makeMain();
    MainComponentChainAccess access (*mc);
    const auto colourOf = [&] { return access.presetButton().findColour (juce::TextButton::buttonColourId).getARGB(); };

    access.presetButton().setColour (juce::TextButton::buttonColourId, juce::Colour (0xff32cd32));
    // The flash colour holds through ticks 1 to 15 and is replaced on tick 16.
    for (int tick = 1; tick <= 15; ++tick)
    {
        access.tick();
        ASSERT_EQ (colourOf(), 0xff32cd32u) << tick;
    }
    access.tick();
    EXPECT_EQ (colourOf(), 0xff87ceebu);             // back to normal after 16 ticks

    const auto lampOf = [&] { return access.midiLamp().findColour (juce::Label::backgroundColourId).getARGB(); };
    // The tick consumes the atomic flag, resetting it to false. The lamp stays lit for that tick
    // and the next two, then goes dark on the fourth.
    access.midiActivity() = true;
    access.tick();
    EXPECT_EQ (lampOf(), 0xff00ff00u);
    EXPECT_FALSE (access.midiActivity().load());
    access.tick();
    access.tick();
    EXPECT_EQ (lampOf(), 0xff00ff00u);
    access.tick();
    EXPECT_EQ (lampOf(), 0xff333344u);

    // Stopped: the caption reads PLAY.
    access.playButton().setButtonText ("PAUSE");
    // The caption is rewritten from the transport's state on every tick, so text set by hand does
    // not survive.
    access.tick();
    EXPECT_EQ (access.playButton().getButtonText(), "PLAY");
}

TEST (MainComponentTimer, AFirstTapOnlyStartsTheTapClock)
{
    auto mc = makeMain();
    MainComponentChainAccess access (*mc);

    // The clock's target is not a tapped tempo: the box and the system tempo stay unknown.
    access.beatClock().setTargetTempo (97.6f);
    access.tapButton().triggerClick();
    EXPECT_TRUE (test_support::runPendingMessages());
    // A single tap gives no interval to measure, so the tempo stays 0 and the box keeps its
    // placeholder.
    EXPECT_FLOAT_EQ (access.bpm(), 0.0f);
    EXPECT_EQ (access.bpmEditor().getText(), "---");
}

//==============================================================================
TEST (MainComponentPanels, ButtonsShowAndHidePanelsWithTheirDisplaysInStackingOrder)
{
    auto mc = makeMain();
    MainComponentChainAccess access (*mc);
    auto panels = access.toggledPanels();

    // Show all eight one after another: each lands below the ones before it, narrowed by the
    // displays' column, its display below the others in the column (which they share evenly
    // once they no longer fit it whole).
    const auto step = [] (int shown) { return shown * 105 - 5 <= 444 ? 105 : juce::jmax (26, 344 / (shown - 1)); };
    // Each panel sits at y + 2 with a 4-pixel gap after it, so y ends as the content height.
    int y = 0, huds = 0;
    for (auto& p : panels)
    {
        p.button->onClick();
        EXPECT_EQ (*p.state, 0);
        EXPECT_TRUE (p.panel->isVisible());
        EXPECT_EQ (p.panel->getBounds(), Rect (2, y + 2, 949, p.height));
        y += p.height + 4;

        if (p.hud != nullptr)
        {
            EXPECT_TRUE (p.hud->isVisible());
            ++huds;
            // Displays stack from y 341. Up to 4 fit whole, 105 apart (4·105 - 5 = 415 ≤ 444).
            // With 5 shown, 520 > 444, so the 344 pixels are shared over the 4 gaps, 86 each,
            // never less than 26.
            EXPECT_EQ (p.hud->getBounds(), Rect (985, 341 + (huds - 1) * step (huds), 210, 100));
        }
    }
    EXPECT_EQ (access.effectsContent().getHeight(), y);
    // Showing the finalizer panel alone does not show its display. That display follows the
    // panel's own HUD toggle.
    EXPECT_FALSE (access.finalizerHud().isVisible());

    // Hiding DelayVerb closes its gap and empties its display.
    panels[1].hud->setInfo ("DELAYVERB", "TIME", "250 ms", "x");
    panels[1].button->onClick();
    EXPECT_EQ (*panels[1].state, -1);
    EXPECT_FALSE (panels[1].panel->isVisible() || panels[1].hud->isVisible());
    EXPECT_TRUE (panels[1].hud->title.isEmpty() && panels[1].hud->valueText.isEmpty());
    // 165 is a 161-tall panel plus its 4-pixel gap. The next panel moves up into the hidden one's
    // place.
    EXPECT_EQ (panels[2].panel->getY(), 2 + 165);
    // The remaining displays close up, spaced by the step for one fewer display.
    EXPECT_EQ (panels[2].hud->getY(), 341 + step (huds - 1));
    EXPECT_EQ (access.effectsContent().getHeight(), y - 165);

    // FINALIZER hides the finalizer's display with the panel.
    access.finalizerHud().setVisible (true);
    panels[7].button->onClick();
    EXPECT_FALSE (access.finalizerPanel().isVisible() || access.finalizerHud().isVisible());
}

TEST (MainComponentPanels, DistortionSuiteMenuShowsItFirstInTheStack)
{
    auto mc = makeMain();
    MainComponentChainAccess access (*mc);
    access.toggledPanels()[0].button->onClick();    // Stereo Utility first

    // Menu result 3 gives mode and state 2, and 4 hides the suite, leaving state -1. Shown, the
    // suite takes the top slot whatever was shown first, and pushes Stereo Utility down to 167.
    access.handleDistortionMenuResult (3);
    EXPECT_EQ (access.distortionState(), 2);
    EXPECT_EQ (access.distortionSuite().getMode(), 2);
    EXPECT_EQ (access.distortionSuite().getBounds(), Rect (2, 2, 949, 161));
    EXPECT_EQ (access.distortionHud().getBounds(), Rect (985, 341, 210, 100));
    EXPECT_EQ (access.toggledPanels()[0].panel->getY(), 167);

    access.handleDistortionMenuResult (4);
    EXPECT_EQ (access.distortionState(), -1);
    EXPECT_FALSE (access.distortionSuite().isVisible());
    EXPECT_EQ (access.toggledPanels()[0].panel->getY(), 2);
}

TEST (MainComponentPanels, FinalizerDisplayFollowsThePanelAfterScrolling)
{
    auto mc = makeMain();
    MainComponentChainAccess access (*mc);
    auto panels = access.toggledPanels();
    panels[6].button->onClick();     // Smart EQ, so that the content scrolls
    panels[7].button->onClick();     // the finalizer panel

    auto& hud = access.finalizerHud();
    auto& panel = access.finalizerPanel();

    for (int scroll : { 0, 200 })
    {
        SCOPED_TRACE (scroll);
        access.viewport().setViewPosition (0, scroll);
        // Asserting the scroll position confirms that the Smart EQ panel made the content tall
        // enough to scroll 200 pixels.
        ASSERT_EQ (access.viewport().getViewPositionY(), scroll);

        panel.onHudToggle (true);
        ASSERT_TRUE (hud.isVisible());

        const auto r = mc->getLocalArea (&panel, panel.getLocalBounds());
        // The panel's top in the window moves up one-for-one with the scroll. The display is
        // placed 20 pixels in from the panel's top-right corner, so it tracks the panel instead of
        // keeping a fixed spot.
        EXPECT_EQ (r.getY(), 341 + 2 + 495 - scroll);
        EXPECT_EQ (hud.getRight(), r.getRight() - 20);
        EXPECT_EQ (hud.getY(), r.getY() + 20);

        panel.onHudToggle (false);
        EXPECT_FALSE (hud.isVisible());
    }
}
}  // namespace main_component_chain_test
