#include "platform/AlertWords.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace platform
{
    namespace
    {
        // Kept in the order they were registered, so which rewording wins does not hang on
        // where each owner happens to live in memory.
        using Registered = std::vector<std::pair<const ScopedAlertRewording*, AlertRewording>>;

        Registered& rewordings()
        {
            static Registered registered;
            return registered;
        }
    }

    ScopedAlertRewording::ScopedAlertRewording (AlertRewording rewording)
    {
        rewordings().emplace_back (this, std::move (rewording));
    }

    ScopedAlertRewording::~ScopedAlertRewording()
    {
        auto& all = rewordings();
        all.erase (std::remove_if (all.begin(), all.end(), [this] (const auto& entry) { return entry.first == this; }),
                   all.end());
    }

    void rewordAlert (juce::String& title, juce::String& message)
    {
        for (const auto& [owner, rewording] : rewordings())
            if (rewording && rewording (title, message))
                return;
    }
}
