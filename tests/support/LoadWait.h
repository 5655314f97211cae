#pragma once

#include "MessagePump.h"

// Audio files load on threads of their own and their owners never wait for them; a test that
// needs the loaded state runs the message loop until the newest choice has arrived and been
// applied (or refused), or the time is up (false).
namespace test_support
{
    /** The main window (anything with isAudioLoading()). */
    template <typename Window>
    bool waitForAudioLoad (const Window& window, int timeoutMs = 30000)
    {
        return pumpUntil ([&] { return ! window.isAudioLoading(); }, timeoutMs);
    }

    /** The finalizer's wave player (anything with isPlayerLoading()). */
    template <typename Finalizer>
    bool waitForPlayerLoad (const Finalizer& finalizer, int timeoutMs = 30000)
    {
        return pumpUntil ([&] { return ! finalizer.isPlayerLoading(); }, timeoutMs);
    }
}
