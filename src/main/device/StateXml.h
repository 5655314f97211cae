#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

/** Reads back the XML the framework writes for a small state (`XmlElement::toString`): an
    optional declaration, then elements with attributes, nested a few deep, with the named
    entities and numeric references it escapes with. Anything else (text, comments, CDATA,
    a document type, an instruction past the declaration, an unknown entity, a reference to
    NUL or a surrogate, a duplicated attribute) is refused whole.

    The framework's own parser is not used on a file from outside: it loops for ever on an
    instruction before text and reads past its strings' ends on some entities. The bytes must
    be well-formed UTF-8 already; this reader allocates only the elements it returns. */
namespace statexml
{
    constexpr int maxDepth = 8;

    std::unique_ptr<juce::XmlElement> parse (const char* text, std::size_t size);
}
