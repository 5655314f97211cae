#include "platform/Utf8.h"

#include <cstdint>
#include <cstring>

namespace platform
{
Utf8Step utf8StepAt (std::string_view bytes, std::size_t at) noexcept
{
    const auto lead = (std::uint8_t) bytes[at];
    if (lead < 0x80)
        return { 1, true };

    // The continuation bytes a lead takes, and the range of the first of them: the narrower
    // ranges rule out overlong forms (E0, F0), surrogates (ED) and codes past U+10FFFF (F4).
    // C0, C1 and F5 upwards only ever begin overlong or too large codes.
    std::size_t needed = 0;
    std::uint8_t low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf)       needed = 1;
    else if (lead == 0xe0)                  { needed = 2; low = 0xa0; }
    else if (lead == 0xed)                  { needed = 2; high = 0x9f; }
    else if (lead >= 0xe1 && lead <= 0xef)  needed = 2;
    else if (lead == 0xf0)                  { needed = 3; low = 0x90; }
    else if (lead >= 0xf1 && lead <= 0xf3)  needed = 3;
    else if (lead == 0xf4)                  { needed = 3; high = 0x8f; }

    std::size_t taken = 0;
    for (auto next = at + 1; taken < needed && next < bytes.size(); ++next, ++taken)
    {
        const auto b = (std::uint8_t) bytes[next];
        if (b < low || b > high)
            break;
        low = 0x80;
        high = 0xbf;
    }

    return { 1 + taken, needed > 0 && taken == needed };
}

bool isWellFormedUtf8 (std::string_view bytes) noexcept
{
    // Text is mostly ASCII: eight bytes at a time until one has its top bit set.
    constexpr std::uint64_t highBits = 0x8080808080808080ull;
    for (std::size_t i = 0; i < bytes.size();)
    {
        if (i + 8 <= bytes.size())
        {
            std::uint64_t word;
            std::memcpy (&word, bytes.data() + i, 8);
            if ((word & highBits) == 0)
            {
                i += 8;
                continue;
            }
        }

        const auto step = utf8StepAt (bytes, i);
        if (! step.wellFormed)
            return false;
        i += step.length;
    }
    return true;
}

void appendUtf8 (std::string& out, char32_t c)
{
    if (c < 0x80)
    {
        out.push_back ((char) c);
    }
    else if (c < 0x800)
    {
        out.push_back ((char) (0xc0 | (c >> 6)));
        out.push_back ((char) (0x80 | (c & 0x3f)));
    }
    else if (c < 0x10000)
    {
        out.push_back ((char) (0xe0 | (c >> 12)));
        out.push_back ((char) (0x80 | ((c >> 6) & 0x3f)));
        out.push_back ((char) (0x80 | (c & 0x3f)));
    }
    else
    {
        out.push_back ((char) (0xf0 | (c >> 18)));
        out.push_back ((char) (0x80 | ((c >> 12) & 0x3f)));
        out.push_back ((char) (0x80 | ((c >> 6) & 0x3f)));
        out.push_back ((char) (0x80 | (c & 0x3f)));
    }
}
}
