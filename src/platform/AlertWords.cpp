#include "platform/AlertWords.h"

#include <map>

namespace platform
{
    namespace
    {
        std::map<const ScopedAlertRewording*, AlertRewording>& rewordings()
        {
            static std::map<const ScopedAlertRewording*, AlertRewording> registered;
            return registered;
        }
    }

    ScopedAlertRewording::ScopedAlertRewording (AlertRewording rewording)
    {
        rewordings()[this] = std::move (rewording);
    }

    ScopedAlertRewording::~ScopedAlertRewording()
    {
        rewordings().erase (this);
    }

    void rewordAlert (juce::String& title, juce::String& message)
    {
        for (const auto& [owner, rewording] : rewordings())
            if (rewording && rewording (title, message))
                return;
    }
}
