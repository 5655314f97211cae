#include <gtest/gtest.h>

#include "app/ContentViewport.h"
#include "app/PallentApplication.h"
#include "app/WindowIcon.h"
#include "app/WindowPlacement.h"
#include "main/MainComponent.h"
#include "main/MainComponentTestAccess.h"
#include "platform/BoxHost.h"
#include "platform/SaveQuestions.h"
#include "recording/RecordingWindow.h"
#include "support/MessagePump.h"
#include "support/WindowProperty.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace window_creation_test
{

using Rect = juce::Rectangle<int>;

namespace
{
    /** Boxes open inside the main window, or as windows of their own where there is none:
        every one is a top-level window either way. */
    juce::AlertWindow* findAlert (const juce::String& title)
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                if (alert->getName() == title)
                    return alert;
        return nullptr;
    }

    void dismissAlerts()
    {
        for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                alert->exitModalState (0);
        EXPECT_TRUE (test_support::runPendingMessages());
    }
}

TEST (WindowCreation, FailingContentLeavesAWindowAndAWarning)
{
    struct Case
    {
        PallentApplication::ContentFactory factory;
        const char* message;
    };

    const Case cases[] = {
        { [] () -> std::unique_ptr<juce::Component> { throw std::runtime_error ("no audio today"); },
          "Failed to create window: no audio today" },
        { [] () -> std::unique_ptr<juce::Component> { throw 42; },
          "Failed to create window: Unknown error" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        std::unique_ptr<PallentApplication::MainWindow> window;
        ASSERT_NO_THROW (window = std::make_unique<PallentApplication::MainWindow> ("TavroFx", c.factory));
        EXPECT_EQ (window->getContentComponent(), nullptr);
        EXPECT_EQ (window->getName(), "TavroFx");

        juce::AlertWindow* alert = nullptr;
        test_support::pumpUntil ([&] { return (alert = findAlert ("Window Creation Error")) != nullptr; });
        ASSERT_NE (alert, nullptr);
        EXPECT_TRUE (alert->isVisible());
        EXPECT_EQ (alert->getParentComponent(), window.get()) << "opened over the window it is about";
        dismissAlerts();
    }

    const std::runtime_error error ("disk on fire");
    EXPECT_EQ (PallentApplication::windowCreationError (&error).message, "Failed to create window: disk on fire");
    EXPECT_EQ (PallentApplication::windowCreationError (nullptr).title, "Window Creation Error");
    EXPECT_EQ (PallentApplication::initialisationError (nullptr).message, "Failed to initialize application: Unknown error");
}

TEST (WindowCreation, DefaultContentIsTheMainComponentAtTheStartSize)
{
    PallentApplication::MainWindow window ("TavroFx");
    auto* content = dynamic_cast<MainComponent*> (window.getMainContent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (MainComponent::mainComponentInstance, content);
    EXPECT_EQ (window.getWidth(), 1200);
    EXPECT_EQ (window.getHeight(), 800);
    EXPECT_TRUE (window.isResizable());
    EXPECT_TRUE (window.isVisible());
}

TEST (WindowCreation, TheNativeWindowIsMadeOnceAtItsSizeWithItsContent)
{
    // While the content is built no native window of it may exist yet: one made earlier is shown
    // by the window system at whatever size it has, a stray empty square.
    struct Case { const char* name; bool contentThrows; };
    const Case cases[] = { { "content", false }, { "failing content", true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int peersBefore = juce::ComponentPeer::getNumPeers();
        int peersWhileBuilding = -1;
        PallentApplication::ContentFactory factory = [&] () -> std::unique_ptr<juce::Component>
        {
            peersWhileBuilding = juce::ComponentPeer::getNumPeers();
            if (c.contentThrows)
                throw std::runtime_error ("no content");
            auto content = std::make_unique<juce::Component>();
            content->setSize (300, 200);
            return content;
        };

        PallentApplication::MainWindow window ("TavroFx", factory);
        EXPECT_EQ (peersWhileBuilding, peersBefore);

        int mainWindowPeers = 0;
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            if (dynamic_cast<PallentApplication::MainWindow*> (&juce::ComponentPeer::getPeer (i)->getComponent()) != nullptr)
                ++mainWindowPeers;
        EXPECT_EQ (mainWindowPeers, 1);
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        EXPECT_EQ (peer->getBounds().getWidth(), 1200);
        EXPECT_EQ (peer->getBounds().getHeight(), 800);
        EXPECT_TRUE (window.isUsingNativeTitleBar());
        EXPECT_TRUE (window.isVisible());
        EXPECT_TRUE (window.isOnDesktop());
        EXPECT_EQ (window.getContentComponent() != nullptr, ! c.contentThrows);

        if (c.contentThrows)
            dismissAlerts();
    }
}

// What a task bar and Alt+Tab show for the window: the app's own icon, in full, at every size a
// desktop picks from, not the desktop's stand-in for a window without one.
TEST (WindowCreation, TheWindowCarriesTheAppsIconAtEverySize)
{
    const auto icon = windowicon::image();
    ASSERT_TRUE (icon.isValid());
    EXPECT_EQ (icon.getWidth(), 128);
    EXPECT_EQ (icon.getHeight(), 128);

    int opaque = 0, clear = 0;
    for (int y = 0; y < icon.getHeight(); ++y)
        for (int x = 0; x < icon.getWidth(); ++x)
            (icon.getPixelAt (x, y).getAlpha() == 255 ? opaque : clear) += 1;
    EXPECT_GT (opaque, 128 * 128 / 4) << "a picture, not an empty square";
    EXPECT_GT (clear, 0) << "its margin and round corners are clear";

    const auto pictures = windowicon::images();
    std::vector<int> sizes;
    for (const auto& picture : pictures)
    {
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getWidth(), picture.getHeight());
        sizes.push_back (picture.getWidth());
    }
    EXPECT_EQ (sizes, (std::vector<int> { 16, 22, 24, 32, 48, 64, 128, 256 }));

    PallentApplication::MainWindow window ("TavroFx", [] { auto c = std::make_unique<juce::Component>(); c->setSize (300, 200); return c; });
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    // The property is the pictures one after another, each its width, its height and its pixels.
    const auto held = test_support::windowCardinals ((std::uint64_t) (juce::pointer_sized_uint) peer->getNativeHandle(), "_NET_WM_ICON");
    size_t at = 0;
    for (const auto& picture : pictures)
    {
        const auto side = picture.getWidth();
        SCOPED_TRACE (side);
        ASSERT_LE (at + 2 + (size_t) (side * side), held.size());
        EXPECT_EQ (held[at], (std::uint32_t) side);
        EXPECT_EQ (held[at + 1], (std::uint32_t) side);

        int differing = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                differing += held[at + 2 + (size_t) (y * side + x)] != picture.getPixelAt (x, y).getARGB() ? 1 : 0;
        EXPECT_EQ (differing, 0);
        at += 2 + (size_t) (side * side);
    }
    EXPECT_EQ (at, held.size()) << "nothing but the pictures";
}

TEST (WindowCreation, EveryBoxOpensInsideTheMainWindowCentredAndHoldingTheKeys)
{
    // A box that is a window of its own may open behind other programs' windows ("Export
    // Failed" did); inside the main window it cannot be anywhere else than over it.
    struct Content : juce::Component
    {
        Content()
        {
            setWantsKeyboardFocus (true);
            panel.stopTimer();
            addAndMakeVisible (panel);
            setSize (1200, 800);
        }

        void resized() override { panel.setBounds (40, 60, 500, 400); }

        RecordingWindow panel;
    };

    PallentApplication::MainWindow window ("TavroFx", [] { return std::make_unique<Content>(); });
    auto& content = dynamic_cast<Content&> (*window.getMainContent());
    ASSERT_EQ (platform::boxHost(), &window);

    struct Case { const char* title; std::function<void()> open; juce::Component* over; };
    const Case cases[] = {
        { "Save Failed", [] { juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Save Failed",
                                                                        "Could not save preset to:\n/x/y.tavro", "OK"); },
          nullptr },
        { "Replace File?", [] { platform::askAsync (platform::replaceQuestion (juce::File ("/tmp/a.wav")), [] (int) {}); },
          nullptr },
        { "Export Failed", [&content] { content.panel.showAlert (juce::MessageBoxIconType::WarningIcon, "Export Failed",
                                                                 "Could not save recording to:\n/x/take.wav"); },
          &content.panel },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        c.open();
        juce::AlertWindow* alert = nullptr;
        ASSERT_TRUE (test_support::pumpUntil ([&] { return (alert = findAlert (c.title)) != nullptr && alert->isVisible(); }));

        EXPECT_EQ (alert->getParentComponent(), &window);
        EXPECT_FALSE (alert->isOnDesktop()) << "a window of its own";
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), alert);

        const auto over = c.over != nullptr ? window.getLocalArea (c.over, c.over->getLocalBounds()) : window.getLocalBounds();
        EXPECT_LE (alert->getBounds().getCentre().getDistanceFrom (over.getCentre()), 1) << "centred";
        EXPECT_TRUE (window.getLocalBounds().contains (alert->getBounds()));

        // The window coming back to the front hands the keys to the box, not to the content.
        window.activeWindowStatusChanged();
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        {
            EXPECT_TRUE (focused == alert || alert->isParentOf (focused));
        }
        EXPECT_FALSE (content.hasKeyboardFocus (false));

        dismissAlerts();
        EXPECT_EQ (findAlert (c.title), nullptr);
    }
}

//==============================================================================
// The window opens inside the work area the window manager announces on the root window (the
// screen less its panels), title bar included, at its design size where that fits and as large
// as fits where not; every control stays within reach on the smallest screens it is meant for.
// The WorkArea suite writes the root window's properties, so it runs on an X server of its own
// (tests/CMakeLists.txt), a 1600 x 1000 screen.

namespace
{
    /** What a window manager announces on the root window for as long as it lives: the work
        area of each desktop, four numbers a desktop, and the desktop shown; nothing where a list
        is empty. */
    struct AnnouncedDesktops
    {
        AnnouncedDesktops (const std::vector<std::uint32_t>& workAreas, const std::vector<std::uint32_t>& current)
        {
            test_support::setRootCardinals ("_NET_WORKAREA", workAreas);
            test_support::setRootCardinals ("_NET_CURRENT_DESKTOP", current);
        }

        ~AnnouncedDesktops()
        {
            test_support::setRootCardinals ("_NET_WORKAREA", {});
            test_support::setRootCardinals ("_NET_CURRENT_DESKTOP", {});
        }
    };

    Rect mainScreen()
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        return display != nullptr ? display->totalArea : Rect();
    }
}

TEST (WorkArea, TheWindowOpensInsideTheAreaTheWindowManagerLeaves)
{
    ASSERT_EQ (mainScreen(), Rect (0, 0, 1600, 1000)) << "the suite's table is for the screen its X server has";

    const juce::BorderSize<int> titleBar (28, 2, 2, 2);   // a window manager's frame
    const juce::BorderSize<int> none;                     // no window manager

    struct Case
    {
        const char* desktop;
        std::vector<std::uint32_t> workAreas, current;
        juce::BorderSize<int> frame;
        Rect expected;
        Rect inside;   // where the whole frame must lie; empty where the window cannot fit
    };

    const Case cases[] = {
        { "nothing announced: the whole screen", {}, {}, titleBar, { 200, 113, 1200, 800 }, { 0, 0, 1600, 1000 } },
        { "a 26-px panel below", { 0, 0, 1600, 974 }, { 0 }, titleBar, { 200, 100, 1200, 800 }, { 0, 0, 1600, 974 } },
        { "1024 x 600 less a 26-px panel", { 0, 0, 1024, 574 }, { 0 }, titleBar, { 2, 28, 1020, 544 }, { 0, 0, 1024, 574 } },
        { "1280 x 720 less a 26-px panel", { 0, 0, 1280, 694 }, { 0 }, titleBar, { 40, 28, 1200, 664 }, { 0, 0, 1280, 694 } },
        { "1366 x 768 less a 26-px panel", { 0, 0, 1366, 742 }, { 0 }, titleBar, { 83, 28, 1200, 712 }, { 0, 0, 1366, 742 } },
        { "1280 x 720 under a 32-px panel", { 0, 32, 1280, 688 }, { 0 }, titleBar, { 40, 60, 1200, 658 }, { 0, 32, 1280, 688 } },
        { "1280 x 800", { 0, 0, 1280, 800 }, {}, titleBar, { 40, 28, 1200, 770 }, { 0, 0, 1280, 800 } },
        { "1000 x 700", { 0, 0, 1000, 700 }, {}, titleBar, { 2, 28, 996, 670 }, { 0, 0, 1000, 700 } },
        { "the second desktop's, shown now", { 0, 0, 1600, 1000, 0, 40, 1024, 560 }, { 1 }, titleBar, { 2, 68, 1020, 530 }, { 0, 40, 1024, 560 } },
        { "one reaching onto a screen to the right", { 600, 0, 2600, 1000 }, { 0 }, titleBar, { 602, 113, 996, 800 }, { 600, 0, 1000, 1000 } },
        { "one on another screen only", { 1600, 0, 1280, 720 }, { 0 }, titleBar, { 200, 113, 1200, 800 }, { 0, 0, 1600, 1000 } },
        { "three numbers, not four", { 0, 0, 1024 }, { 0 }, titleBar, { 200, 113, 1200, 800 }, { 0, 0, 1600, 1000 } },
        { "a desktop shown with no area of its own", { 0, 0, 1024, 574 }, { 2 }, titleBar, { 200, 113, 1200, 800 }, { 0, 0, 1600, 1000 } },
        { "640 x 480, under the smallest window", { 0, 0, 640, 480 }, { 0 }, titleBar, { 2, 28, 800, 480 }, {} },
        { "1280 x 720 without a window manager", { 0, 0, 1280, 720 }, {}, none, { 40, 0, 1200, 720 }, { 0, 0, 1280, 720 } },
        { "1024 x 600 without a window manager", { 0, 0, 1024, 600 }, {}, none, { 0, 0, 1024, 600 }, { 0, 0, 1024, 600 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.desktop);
        const AnnouncedDesktops announced (c.workAreas, c.current);
        const auto bounds = PallentApplication::MainWindow::startBounds (c.frame);
        EXPECT_EQ (bounds, c.expected) << bounds.toString();

        // The title bar's top-left corner is always on the screen; where the window fits, all of
        // its frame is inside the work area.
        const auto outer = c.frame.addedTo (bounds);
        EXPECT_TRUE (mainScreen().contains (outer.getTopLeft()));
        if (! c.inside.isEmpty())
        {
            EXPECT_TRUE (c.inside.contains (outer)) << outer.toString();
        }
    }
}

TEST (WorkArea, ANewWindowTakesItsPlaceFromTheWindowManagersArea)
{
    // Where no window manager frames it (this X server has none), the window's own bounds are
    // where it opens: inside a work area that the whole screen's centre would miss.
    const AnnouncedDesktops announced ({ 0, 0, 1600, 1000, 100, 300, 1500, 700 }, { 1 });
    PallentApplication::MainWindow window ("TavroFx", [] { return std::make_unique<juce::Component>(); });
    EXPECT_EQ (window.getBounds(), Rect (250, 300, 1200, 700)) << window.getBounds().toString();
}

TEST (WindowPlacement, TheContentKeepsItsSmallestSizeBesideTheScrollBarsItNeeds)
{
    const juce::Point<int> smallest { 1160, 600 };
    constexpr int bar = 10;

    struct Case { juce::Point<int> area, expected; };
    const Case cases[] = {
        { { 1200, 800 }, { 1200, 800 } },   // no bar: the content is the viewport
        { { 1165, 605 }, { 1165, 605 } },
        { { 1020, 570 }, { 1160, 600 } },   // both bars
        { { 1100, 700 }, { 1160, 690 } },   // one bar across, room left above it
        { { 1200, 590 }, { 1190, 600 } },   // one bar down, room left beside it
        { { 1165, 595 }, { 1160, 600 } },   // the bar down makes the one across needed
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString());
        EXPECT_EQ (ContentViewport::contentSize (c.area, smallest, bar), c.expected);
    }
}

TEST (WindowPlacement, EveryControlIsWithinReachOnA1024By600Screen)
{
    const Rect screen (0, 0, 1024, 600);
    const juce::BorderSize<int> frame (28, 2, 2, 2);

    PallentApplication::MainWindow window ("TavroFx");
    window.setBounds (windowplacement::startBounds (screen, frame, PallentApplication::MainWindow::sizes()));
    EXPECT_TRUE (screen.contains (frame.addedTo (window.getBounds())));

    // Maximised, the window fills the screen rather than stopping at a minimum wider than it.
    ASSERT_NE (window.getConstrainer(), nullptr);
    EXPECT_LE (window.getConstrainer()->getMinimumWidth(), screen.getWidth() - frame.getLeftAndRight());
    EXPECT_LE (window.getConstrainer()->getMinimumHeight(), screen.getHeight() - frame.getTopAndBottom());

    auto* viewport = dynamic_cast<juce::Viewport*> (window.getContentComponent());
    auto* main = dynamic_cast<MainComponent*> (window.getMainContent());
    ASSERT_NE (viewport, nullptr);
    ASSERT_NE (main, nullptr);
    EXPECT_EQ (main->getWidth(), MainComponent::minimumWidth);
    EXPECT_EQ (main->getHeight(), MainComponent::minimumHeight);
    EXPECT_TRUE (viewport->getHorizontalScrollBar().isVisible());
    EXPECT_TRUE (viewport->getVerticalScrollBar().isVisible());

    // Each part of each control can be scrolled into view, and a click at its middle reaches it.
    int controls = 0;
    for (auto* control : main->getChildren())
    {
        if (! control->isVisible())
            continue;

        ++controls;
        const auto area = control->getBounds();
        SCOPED_TRACE (control->getName() + " " + area.toString() + " " + typeid (*control).name());
        EXPECT_TRUE (main->getLocalBounds().contains (area));

        const juce::Point<int> points[] = { area.getCentre(), area.getTopLeft(), area.getBottomRight() - juce::Point<int> (1, 1),
                                            { area.getRight() - 1, area.getY() }, { area.getX(), area.getBottom() - 1 } };
        for (const auto point : points)
        {
            viewport->setViewPosition (point - juce::Point<int> (viewport->getViewWidth() / 2, viewport->getViewHeight() / 2));
            EXPECT_TRUE (viewport->getViewArea().contains (point)) << point.toString();
        }

        bool clicksHere = false, clicksInside = false;
        control->getInterceptsMouseClicks (clicksHere, clicksInside);
        if (! clicksHere && ! clicksInside)
            continue;

        viewport->setViewPosition (area.getCentre() - juce::Point<int> (viewport->getViewWidth() / 2, viewport->getViewHeight() / 2));
        auto* hit = window.getComponentAt (window.getLocalPoint (main, area.getCentre()));
        EXPECT_TRUE (hit == control || control->isParentOf (hit)) << (hit != nullptr ? hit->getName() : juce::String ("nothing"));
    }

    EXPECT_GT (controls, 40);
}

TEST (WindowPlacement, AtItsDesignSizeTheContentFillsTheWindowWithoutScrollBars)
{
    PallentApplication::MainWindow window ("TavroFx");
    auto* viewport = dynamic_cast<juce::Viewport*> (window.getContentComponent());
    auto* main = window.getMainContent();
    ASSERT_NE (viewport, nullptr);
    ASSERT_NE (main, nullptr);

    for (const auto& size : { juce::Point<int> (1200, 800), juce::Point<int> (MainComponent::minimumWidth, MainComponent::minimumHeight) })
    {
        SCOPED_TRACE (size.toString());
        window.setSize (size.x, size.y);
        EXPECT_EQ (main->getBounds(), window.getLocalBounds());
        EXPECT_FALSE (viewport->getHorizontalScrollBar().isVisible());
        EXPECT_FALSE (viewport->getVerticalScrollBar().isVisible());
    }
}
}  // namespace window_creation_test
