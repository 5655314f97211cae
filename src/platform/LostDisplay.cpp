#include "platform/LostDisplay.h"

#include <atomic>
#include <cstdlib>

#include <dlfcn.h>
#include <unistd.h>

struct _XDisplay;   // Xlib's Display, only passed through

namespace platform
{
    namespace
    {
        using IoErrorHandler = int (*) (_XDisplay*);
        using SetIoErrorHandler = IoErrorHandler (*) (IoErrorHandler);

        // Trivially destructible: read on whatever thread loses the connection.
        std::atomic<LostDisplayRescue> installedRescue { nullptr };
        std::atomic<bool> rescueBegun { false };

        void runRescue()
        {
            // Only the first thread here runs it; any other waits for the first to end the process.
            if (rescueBegun.exchange (true))
                for (;;)
                    ::pause();

            if (auto* rescue = installedRescue.load())
                rescue();
        }

        int connectionLost (_XDisplay*)
        {
            runRescue();

            // Xlib ends the process with exit() when this returns, which would run the static
            // destructors under threads that still use them: this ends it without them.
            ::_exit (1);
        }
    }

    bool onLostDisplay (LostDisplayRescue rescue)
    {
        // The framework opens the X library at run time rather than linking it, and so does this:
        // the same library, already loaded, found by its name.
        SetIoErrorHandler setHandler = nullptr;

        if (void* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
        {
            setHandler = reinterpret_cast<SetIoErrorHandler> (::dlsym (library, "XSetIOErrorHandler"));
            ::dlclose (library);   // the framework's own handle keeps it loaded
        }

        if (setHandler == nullptr)
            return false;

        installedRescue.store (rescue);
        setHandler (connectionLost);
        return true;
    }
}
