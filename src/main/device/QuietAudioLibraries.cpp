#include "main/device/QuietAudioLibraries.h"

#include <dlfcn.h>

namespace
{
    // The libraries' handler types, declared here so that neither library's header (and its
    // macros) is needed: the framework loads the JACK library itself at run time.
    using JackMessageHandler = void (*) (const char*);
    using JackSetHandler = void (*) (JackMessageHandler);
    using AlsaErrorHandler = void (*) (const char*, int, const char*, int, const char*, ...);
    using AlsaSetHandler = int (*) (AlsaErrorHandler);

    void ignoreJackMessage (const char*) {}
    void ignoreAlsaError (const char*, int, const char*, int, const char*, ...) {}

    void* openLoaded (const char* const* names)
    {
        for (auto* name = names; *name != nullptr; ++name)
            if (auto* handle = dlopen (*name, RTLD_LAZY))
                return handle;

        return nullptr;
    }

    template <typename Function>
    Function symbolOf (void* library, const char* name)
    {
        return reinterpret_cast<Function> (dlsym (library, name));
    }

    void quietenJack()
    {
        // The same names, in the same order, as the framework's own loading of the library: the
        // handle is then the library it will use, and the handlers set here are the ones it sees.
        // The handle is kept for the process's life, as the framework keeps its own.
        static const char* const names[] = { "libjack.so.0", "libjack.so", nullptr };
        auto* jack = openLoaded (names);

        if (jack == nullptr)
            return;

        for (auto* setter : { "jack_set_error_function", "jack_set_info_function" })
            if (auto set = symbolOf<JackSetHandler> (jack, setter))
                set (ignoreJackMessage);
    }

    void quietenAlsa()
    {
        static const char* const names[] = { "libasound.so.2", "libasound.so", nullptr };
        static auto* const alsa = openLoaded (names);

        if (alsa == nullptr)
            return;

        if (auto set = symbolOf<AlsaSetHandler> (alsa, "snd_lib_error_set_handler"))
            set (ignoreAlsaError);
    }
}

void audiolibs::quietenLibraryMessages() noexcept
{
    static const bool jackQuietened = []
    {
        quietenJack();
        return true;
    }();

    (void) jackQuietened;

    // Again at every call: the framework's ALSA device type puts the library's own handler
    // back when one is destroyed.
    quietenAlsa();
}
