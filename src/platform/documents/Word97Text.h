#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The text of a Word 97-2003 document (".doc"): the compound file's WordDocument stream, its
// file information block and the piece table in its table stream, which says where each run
// of characters lies and whether it is stored as single bytes or as UTF-16. Read in character
// order: the body, then footnotes, headers, comments, endnotes and text boxes.
namespace platform::word97
{
    enum class Outcome
    {
        notWord97,   // not a compound file, no WordDocument stream, an older format, or tables that do not fit
        encrypted,   // a Word document whose text is encrypted or obfuscated
        read
    };

    struct Text
    {
        Outcome outcome = Outcome::notWord97;
        std::string utf8;   // paragraph, line, cell and page ends as spaces; field codes left out
    };

    /** The document's text. No stream larger than maxBytes is held, and the text never has more
        characters than the WordDocument stream has bytes. */
    Text readText (const std::uint8_t* data, std::size_t size, std::size_t maxBytes);
}
