#include <gtest/gtest.h>

#include "platform/Utf8.h"

#include <juce_core/juce_core.h>

#include <string>

namespace utf8_test
{

namespace
{
    /** The character in exactly `length` bytes, the way an overlong form is made. */
    std::string encodedIn (char32_t c, int length)
    {
        if (length == 1)
            return std::string (1, (char) c);
        std::string bytes ((std::size_t) length, '\0');
        for (int k = length - 1; k > 0; --k, c >>= 6)
            bytes[(std::size_t) k] = (char) (0x80 | (c & 0x3f));
        bytes[0] = (char) ((0xff00 >> length) | c);
        return bytes;
    }
}

TEST (Utf8, WellFormedAsUnicodeTablesIt)
{
    struct Case { const char* name; std::string bytes; bool wellFormed; };
    const Case cases[] = {
        { "empty", "", true },
        { "ASCII over two words", "abcdefghijklmnopq", true },
        { "a zero byte is a character", std::string ("a\0b", 3), true },
        { "lowest two-byte", "\xc2\x80", true },
        { "last before the surrogates", "\xed\x9f\xbf", true },
        { "first after the surrogates", "\xee\x80\x80", true },
        { "highest character", "\xf4\x8f\xbf\xbf", true },
        { "overlong two bytes", "\xc0\xba", false },
        { "overlong two bytes, C1", "\xc1\xbf", false },
        { "overlong zero", "\xc0\x80", false },
        { "overlong three bytes", "\xe0\x80\x80", false },
        { "overlong three bytes, highest", "\xe0\x9f\xbf", false },
        { "overlong four bytes", "\xf0\x80\x80\xba", false },
        { "overlong four bytes, highest", "\xf0\x8f\xbf\xbf", false },
        { "high surrogate", "\xed\xa0\x80", false },
        { "low surrogate", "\xed\xbf\xbf", false },
        { "above U+10FFFF", "\xf4\x90\x80\x80", false },
        { "F5 lead", "\xf5\x80\x80\x80", false },
        { "stray continuation", "\x80", false },
        { "cut at the end", "\xe2\x82", false },
        { "cut before a letter", "\xe2\x82x", false },
        { "one continuation too many", "\xc3\xa9\xa9", false },
        { "never a lead", "\xfe\xff", false },
        // The eight-byte ASCII skip passes over no byte wherever it falls.
        { "overlong right after a word", "abcdefgh\xc0\xba", false },
        { "overlong inside the second word", "abcdefghij\xc0\xbaklmnop", false },
        { "stray byte last of a word", "abcdefg\x80", false },
        { "character across words", "abcdefg\xc3\xa9xyz", true },
        { "overlong after a zero byte", std::string ("a\0\xc0\xba", 4), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (platform::isWellFormedUtf8 (c.bytes), c.wellFormed) << c.name;
}

TEST (Utf8, EveryCharacterInItsShortestFormAndNothingElse)
{
    for (char32_t c = 0; c < 0x110000; ++c)
    {
        std::string shortest;
        platform::appendUtf8 (shortest, c);
        const bool surrogate = c >= 0xd800 && c < 0xe000;
        const auto length = (int) shortest.size();

        // The encoder's bytes decode back to the character, and an overlong form one byte
        // longer is never well-formed.
        const bool right = length == (c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4)
                        && (c == 0 || (char32_t) *juce::CharPointer_UTF8 (shortest.c_str()) == c)
                        && platform::isWellFormedUtf8 (shortest) == ! surrogate
                        && (length == 4 || ! platform::isWellFormedUtf8 (encodedIn (c, length + 1)));
        if (! right)
        {
            ADD_FAILURE() << "U+" << std::hex << (unsigned) c;
            return;
        }
    }
}
}  // namespace utf8_test
