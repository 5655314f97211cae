#include "app/PallentApplication.h"

#include "app/CommandLine.h"
#include "app/ContentViewport.h"
#include "app/QuitGuard.h"
#include "app/WindowIcon.h"
#include "main/MainComponent.h"
#include "main/device/DeviceOwner.h"
#include "main/device/QuitBound.h"
#include "platform/BoxHost.h"
#include "platform/Folders.h"
#include "platform/Fonts.h"
#include "platform/FontStart.h"
#include "platform/KeyState.h"
#include "platform/Leftovers.h"
#include "platform/Locale.h"
#include "platform/LostDisplay.h"
#include "platform/PostingJob.h"
#include "platform/Residency.h"
#include "platform/WindowManager.h"
#include "platform/Spawner.h"
#include "platform/documents/PdfTextProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace
{
    juce::String describe (const std::exception* error)
    {
        return error != nullptr ? juce::String (error->what()) : juce::String ("Unknown error");
    }

    void showWarning (const PallentApplication::AlertText& text)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, text.title, text.message);
    }

    std::unique_ptr<juce::Component> makeMainComponent()
    {
        return std::make_unique<MainComponent>();
    }
}

PallentApplication::ContentFactory& PallentApplication::contentFactory()
{
    static ContentFactory factory;
    return factory;
}

PallentApplication::AlertText PallentApplication::initialisationError (const std::exception* error)
{
    return { "Initialization Error", "Failed to initialize application: " + describe (error) };
}

PallentApplication::AlertText PallentApplication::windowCreationError (const std::exception* error)
{
    return { "Window Creation Error", "Failed to create window: " + describe (error) };
}

const char* PallentApplication::noDisplayMessage()
{
    return "TavroFx cannot start: no display to open its window on (is DISPLAY set to a running X server?)";
}

//==============================================================================
PallentApplication::MainWindow::MainWindow (const juce::String& name, const ContentFactory& makeContent)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel()
                          .findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons,
                      false)
{
    // Every box opens inside this window from now on, those about a failed start too.
    platform::setBoxHost (this);

    // The native window is made only once the window has its title bar, content, size and
    // place: switching the title bar on a window already on the desktop re-creates and shows
    // it at whatever size it has then, an empty black square for as long as the content takes
    // to build.
    try
    {
        setUsingNativeTitleBar (true);
        auto content = makeContent ? makeContent() : makeMainComponent();
        setContentOwned (new ContentViewport (std::move (content), { MainComponent::minimumWidth, MainComponent::minimumHeight }),
                         false);
    }
    catch (const std::exception& e)
    {
        showWarning (windowCreationError (&e));
    }
    catch (...)
    {
        showWarning (windowCreationError (nullptr));
    }

    setResizable (true, true);
    // Smaller than the screens it is meant for, title bar and panels included: a window smaller
    // than the main component's layout needs scrolls it.
    setResizeLimits (smallestWidth, smallestHeight, 16384, 16384);
    placeOnScreen();

    // Without them on the server, the window would never say it takes the window manager's
    // close: a close would be dropped, or the manager would cut the connection to close it.
    platform::completeWindowManagerAtoms();
    addToDesktop();

    // Without it a task bar and Alt+Tab show the desktop's stand-in for a window with no icon.
    if (auto* peer = getPeer())
        windowicon::applyTo (*peer);

    queuedEvents = std::make_unique<platform::QueuedWindowEvents> (*this);
    // The animations' and meters' ticks ride the window's frames.
    frameCarrier = std::make_unique<controls::FrameCarrier> (*this);

    setVisible (true);
    focusContentIfNothingHasFocus();
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

PallentApplication::MainWindow::~MainWindow()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    if (platform::boxHost() == this)
        platform::setBoxHost (nullptr);
}

juce::Component* PallentApplication::MainWindow::getMainContent() const noexcept
{
    auto* viewport = dynamic_cast<ContentViewport*> (getContentComponent());
    return viewport != nullptr ? &viewport->content() : nullptr;
}

juce::Rectangle<int> PallentApplication::MainWindow::startBounds (juce::BorderSize<int> frame)
{
    // The framework's displays are made once; the window manager's work area is asked for each
    // time, a panel that came up meanwhile leaving less.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto workArea = display != nullptr ? platform::workAreaOf (*display) : juce::Rectangle<int> (designWidth, designHeight);
    return windowplacement::startBounds (workArea, frame, sizes());
}

void PallentApplication::MainWindow::placeOnScreen()
{
    // The window manager tells the frame it puts around the window only once the window is on
    // the screen; until then a title bar of the usual height is assumed.
    awaitingFrame = platform::windowManagerRunning();
    assumedFrame = awaitingFrame ? juce::BorderSize<int> (assumedTitleBar, 0, 0, 0) : juce::BorderSize<int>();

    // A new window's position is where the window manager puts its frame's top-left corner.
    setBounds (startBounds (assumedFrame).translated (-assumedFrame.getLeft(), -assumedFrame.getTop()));
}

void PallentApplication::MainWindow::fitToKnownFrame()
{
    auto* peer = awaitingFrame ? getPeer() : nullptr;
    const auto frame = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();

    if (! frame)
        return;

    awaitingFrame = false;

    if (*frame == assumedFrame)
        return;

    // Not from inside the window system's own report of the window's move.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainWindow> (this), bounds = startBounds (*frame)]
    {
        if (safe != nullptr)
            safe->setBounds (bounds);
    });
}

void PallentApplication::MainWindow::resized()
{
    DocumentWindow::resized();
    platform::recentreBoxes (*this);
    fitToKnownFrame();
}

void PallentApplication::MainWindow::moved()
{
    DocumentWindow::moved();
    fitToKnownFrame();
}

void PallentApplication::MainWindow::activeWindowStatusChanged()
{
    DocumentWindow::activeWindowStatusChanged();

    if (isActiveWindow())
        focusContentIfNothingHasFocus();
}

void PallentApplication::MainWindow::focusGained (FocusChangeType)
{
    // The window system's focus lands on the window itself (and so does a text field's return
    // of focus to the top level); the keys belong to the content.
    focusContentIfNothingHasFocus();
}

void PallentApplication::MainWindow::globalFocusChanged (juce::Component* focused)
{
    // Only while this window has the window system's focus: a grab from any other moment would
    // take that focus from the window the user is in (another program's, or another of ours).
    auto* peer = focused == nullptr && isShowing() ? getPeer() : nullptr;

    if (peer != nullptr && peer->isFocused())
        focusContentIfNothingHasFocus();
}

void PallentApplication::MainWindow::focusContentIfNothingHasFocus()
{
    // Keys go to the focused component, or to the window itself when none is: without this the
    // shortcuts would wait for a first click inside the window.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const bool nothingInside = focused == nullptr || focused == this || ! isParentOf (focused);

    // An open box in this window keeps the keys until it is answered.
    if (auto* box = juce::Component::getCurrentlyModalComponent(); box != nullptr && isParentOf (box))
    {
        if (nothingInside || (focused != box && ! box->isParentOf (focused)))
            box->grabKeyboardFocus();

        return;
    }

    if (! nothingInside)
        return;

    if (auto* holder = platform::takeKeysBeforeBoxes())
        return holder->grabKeyboardFocus();

    auto* content = getMainContent();

    if (content != nullptr && content->getWantsKeyboardFocus() && content->isShowing())
        content->grabKeyboardFocus();
}

void PallentApplication::MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

//==============================================================================
PallentApplication::~PallentApplication()
{
    quitWait.reset();
    mainWindow.reset();
}

const juce::String PallentApplication::getApplicationName()    { return "TavroFx"; }
const juce::String PallentApplication::getApplicationVersion() { return "1.0.0"; }
bool PallentApplication::moreThanOneInstanceAllowed()           { return true; }

void PallentApplication::initialise (const juce::String&)
{
    // --help, --version and the install's check answer without a display, like any command.
    if (const auto answer = commandline::answer (getCommandLineParameterArray(),
                                                 juce::File (platform::runningExecutable()),
                                                 getApplicationVersion(), [] { return documenttext::pdfTextProgram(); }))
    {
        std::fputs (answer->out.c_str(), stdout);
        std::fputs (answer->err.c_str(), stderr);
        std::fflush (stdout);
        setApplicationReturnValue (answer->status);
        quit();
        return;
    }

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::fprintf (stderr, "%s\n", noDisplayMessage());
        setApplicationReturnValue (1);
        quit();
        return;
    }

    // Before any file of the user's is open and before the audio thread exists: the children
    // it starts hold none of this process's files, and it shares few pages with this one.
    platform::startSpawner();

    // Before any thread of ours allocates: threads take their heap at their first allocation.
    platform::setAllocatorPolicy();

    // A logout or `kill` takes the same road as closing the window.
    quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); });

    platform::initialiseLocale();
    // The user's font folders may lie on a share that stopped answering: read off this thread.
    platform::startFonts();
    platform::installDefaultLookAndFeel();

    try
    {
        mainWindow = std::make_unique<MainWindow> (getApplicationName(), contentFactory());

        // A held note key must not read its key's repeats as releases (the keyboard sampler).
        platform::askForRepeatsWithoutReleases();

        // The framework's handler for a lost display, in place since its display opened, only
        // ends the process: this one keeps what is unsaved first.
        recoveryPlaces = recovery::places();
        platform::onLostDisplay ([]
        {
            if (auto* app = dynamic_cast<PallentApplication*> (juce::JUCEApplicationBase::getInstance()))
                app->rescueUnsaved();
        });

        announceRecovered();
    }
    catch (const std::exception& e)
    {
        showWarning (initialisationError (&e));
    }
    catch (...)
    {
        showWarning (initialisationError (nullptr));
    }

    // What an earlier run's writes left when it ended before them (a quit while a share held a
    // save or a bounce) goes now, on a thread of its own: that share may still not answer.
    platform::cleanUpAfterEarlierRuns();
}

void PallentApplication::rescueUnsaved()
{
    std::string said = "TavroFx: the connection to the display was lost; TavroFx ends.\n";
    auto* guard = mainWindow != nullptr ? dynamic_cast<QuitGuard*> (mainWindow->getMainContent()) : nullptr;

    if (guard != nullptr)
        said += recovery::save (guard->unsavedWork(), recoveryPlaces, std::chrono::milliseconds (rescueWaitMs));

    [[maybe_unused]] const auto n = ::write (STDERR_FILENO, said.data(), said.size());
}

void PallentApplication::announceRecovered()
{
    struct Found { juce::StringArray paths; };

    // Every place the rescue may have used: a take the data folder could not hold is elsewhere.
    recoveredReader = platform::runThenPost (recoveredLink, [places = recovery::places()] (const platform::StopCheck&)
    {
        auto paths = recovery::claimNotices (places);

        if (! paths)
            return std::shared_ptr<Found>();

        std::fprintf (stderr, "TavroFx: kept when the display was lost in an earlier run:\n");

        for (const auto& path : *paths)
            std::fprintf (stderr, "  %s\n", path.toRawUTF8());

        std::fflush (stderr);
        return std::make_shared<Found> (Found { *paths });
    },
    [] (platform::OwnerLink&, std::shared_ptr<Found> found)
    {
        const auto said = recovery::noticeText (found->paths);
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, said.title, said.message);
    });
}

void PallentApplication::shutdown()
{
    // The quit waits for the sound servers within one bound, the device's close with the window
    // and the wait below together; from its decision, or from here when it came another way.
    auto& bound = QuitBound::process();
    bound.start (QuitBound::Clock::now());

    recoveredLink->cut();
    recoveredReader.reset();
    quitSignals.reset();
    quitWait.reset();
    mainWindow.reset();
    platform::removeDefaultLookAndFeel();

    // A write given up at quit (its share stalled) removes its hidden file once the share
    // answers, and this run's record of writes goes after it; the exit waits for that within the
    // same bound as for the devices (the next start cleans up what is still there past it).
    platform::finishWritesBy (bound.deadline());

    // The window let a device slow to close go on closing on its own thread; with the window gone
    // that close is given what is left of the bound, so that a sound server never sees a client
    // vanish in the middle of leaving. A server that never answers is not waited for past it,
    // and the process then ends without taking the libraries apart under a thread still inside
    // one, as it does at once for a call inside a library that holds nothing of ours.
    if (! DeviceOwner::waitForThreadsLeftBehind (bound.deadline()))
    {
        std::fflush (nullptr);
        std::_Exit (0);
    }
}

void PallentApplication::anotherInstanceStarted (const juce::String&) {}

void PallentApplication::systemRequestedQuit()
{
    // Whichever way the quit came: saves still being written are waited for (or the user says
    // to drop them), then what the user recorded and never saved is asked about.
    auto* content = mainWindow != nullptr ? mainWindow->getMainContent() : nullptr;
    auto* guard = dynamic_cast<QuitGuard*> (content);

    // Once decided, the quit's waits for the sound servers run on one bound from that moment.
    const auto quitNow = []
    {
        QuitBound::process().start (QuitBound::Clock::now());
        juce::JUCEApplicationBase::quit();
    };

    if (guard == nullptr)
        return quitNow();

    if (quitWait == nullptr)
        quitWait = std::make_unique<QuitWait> (*mainWindow, [guard] { return guard->savesInFlight(); },
                                               [guard, quitNow] { guard->askBeforeQuit (quitNow); });

    quitWait->request();
}
