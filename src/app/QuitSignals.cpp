/*
 * Turns SIGTERM, SIGHUP and SIGINT into a call of onQuit on the message thread. The handler only
 * writes one byte to a non-blocking pipe; the event loop watches the read end, and drain empties
 * it and calls onQuit. wakeFd is shared with the handler, so only the first live instance installs
 * anything.
 */
#include "app/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    // SIGINT too: the framework's own Ctrl+C handler quits without asking, and Ctrl+C in the
    // terminal TavroFx was started from must not throw away a take.
    constexpr int handledSignals[] = { SIGTERM, SIGHUP, SIGINT };
    // At -1 no instance is installed, and the handler writes nothing.
    std::atomic<int> wakeFd { -1 };
    struct sigaction previous[std::size (handledSignals)];

    extern "C" void onQuitSignal (int)
    {
        // The write may change errno, which the interrupted code would then see.
        const int savedErrno = errno;
        const char byte = 1;

        if (const int fd = wakeFd.load(); fd >= 0)
            [[maybe_unused]] auto written = ::write (fd, &byte, 1);

        errno = savedErrno;
    }
}

QuitSignals::QuitSignals (std::function<void()> callback)
    : onQuit (std::move (callback))
{
    if (wakeFd.load() >= 0 || ::pipe (pipeEnds) != 0)
        return;

    for (int fd : pipeEnds)
    {
        ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
        ::fcntl (fd, F_SETFD, FD_CLOEXEC);
    }

    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], [this] (int) { drain(); });
    // Published only after the reader is registered, so no byte is written before anyone reads it.
    wakeFd = pipeEnds[1];

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (size_t i = 0; i < std::size (handledSignals); ++i)
        ::sigaction (handledSignals[i], &action, &previous[i]);

    installed = true;
}

QuitSignals::~QuitSignals()
{
    if (installed)
    {
        for (size_t i = 0; i < std::size (handledSignals); ++i)
            ::sigaction (handledSignals[i], &previous[i], nullptr);

        wakeFd = -1;
        juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
    }

    for (int fd : pipeEnds)
        if (fd >= 0)
            ::close (fd);
}

void QuitSignals::drain()
{
    char bytes[16];
    bool signalled = false;

    // The non-blocking read stops once the pipe is empty, so several signals at once give one
    // onQuit call.
    while (::read (pipeEnds[0], bytes, sizeof (bytes)) > 0)
        signalled = true;

    if (signalled && onQuit)
        onQuit();
}
