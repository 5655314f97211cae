// Reading an automation file as the load dialog does: the size limit, the shape checks, the
// framework's JSON parser and the conversion to events. A crash, a hang, a list longer than a
// list may be, a value that is not finite, or an accepted file that does not survive being
// written and read again is a finding. Every string the parser gives is copied as the app
// copies strings.
#include "fuzz/FuzzStrings.h"
#include "main/JsonText.h"
#include "main/automation/AutomationFile.h"

#include <cmath>
#include <cstdlib>

namespace
{
    void require (bool condition)
    {
        if (! condition)
            std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzzstrings::copyEveryString (jsontext::parse (data, size, automationfile::maxFileBytes, automationfile::maxDepth));
    const auto loaded = automationfile::parse (data, size);

    if (! loaded)
        return 0;

    require (loaded->size() <= KnobAutomation::maxEvents);

    for (const auto& e : *loaded)
        require (std::isfinite (e.value));

    const auto text = automationfile::toText (*loaded).toStdString();
    const auto again = automationfile::parse (text.data(), text.size());

    require (again.has_value() && *again == *loaded);
    return 0;
}
