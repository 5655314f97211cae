#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The framework's own UTF-8 check takes overlong forms and surrogates, and stops at a zero byte
// as if the text ended there. A framework string holding an overlong form is unsafe: copying it
// sizes the copy by the characters it decodes to but copies the bytes, and writes past the end.
// Bytes from outside this process are checked here before they become a framework string.
namespace platform
{
    /** One step through UTF-8: the length of what starts at bytes[at] (at < size), and whether
        it is one well-formed character. An ill-formed stretch is the longest start of a
        well-formed sequence found there (at least one byte), so each such stretch stands for
        one replacement character. */
    struct Utf8Step
    {
        std::size_t length;
        bool wellFormed;
    };

    Utf8Step utf8StepAt (std::string_view bytes, std::size_t at) noexcept;

    /** Whether every byte belongs to a well-formed character: no overlong form, no surrogate,
        nothing above U+10FFFF, no stray or missing continuation byte. A zero byte is the
        character U+0000 and well-formed; whoever hands the bytes to a framework string, where
        it ends the text, decides what a zero means for their file (end it, refuse it, or
        replace it). */
    bool isWellFormedUtf8 (std::string_view bytes) noexcept;

    /** Appends the character's UTF-8; the caller keeps surrogates and codes past U+10FFFF out. */
    void appendUtf8 (std::string& out, char32_t c);
}
