/*
 * Parses a small, strict subset of XML into a juce::XmlElement tree: an optional declaration, then
 * one root made only of elements and quoted attributes, with whitespace between them. Reader walks
 * the text once by a single position, and each step either consumes what it expects or fails. Any
 * failure returns null rather than a partial tree: text content, a comment, a mismatched end tag,
 * a duplicate attribute, nesting past maxDepth, or anything after the root. Attribute values are
 * decoded from the five named entities and numeric references into UTF-8 before they become
 * strings.
 */
#include "main/device/StateXml.h"

#include "platform/Utf8.h"

#include <string_view>

namespace statexml
{
    namespace
    {
        // Only XML's four whitespace bytes; every other byte, any non-ASCII byte included, is
        // never skipped.
        bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

        // ASCII only: a name starting with a digit, '-', '.' or any non-ASCII byte is refused.
        bool isNameStart (char c) noexcept
        {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
        }

        bool isNameChar (char c) noexcept
        {
            return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
        }

        // A character a reference may stand for: not NUL, which ends the framework's strings,
        // and not a surrogate or past the last code, which no UTF-8 holds.
        bool isReferable (std::uint32_t code) noexcept
        {
            return code != 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        }

        class Reader
        {
        public:
            explicit Reader (std::string_view textToRead) : text (textToRead) {}

            // The declaration is skipped up to its first '?>' without reading what it declares; a
            // declaration with no end fails the whole parse.
            std::unique_ptr<juce::XmlElement> document()
            {
                skipSpace();

                if (startsWith ("<?xml"))
                {
                    const auto end = text.find ("?>", pos);

                    if (end == std::string_view::npos)
                        return nullptr;

                    pos = end + 2;
                    skipSpace();
                }

                auto root = element (1);
                skipSpace();
                // Whitespace after the root is allowed, and nothing else is: '<a/>x' has a root
                // but stops short of the end, so the result is null.
                return root != nullptr && pos == text.size() ? std::move (root) : nullptr;
            }

        private:
            std::string_view text;
            std::size_t pos = 0;

            bool atEnd() const noexcept { return pos >= text.size(); }
            char peek() const noexcept { return atEnd() ? '\0' : text[pos]; }
            bool startsWith (std::string_view s) const noexcept { return text.substr (pos, s.size()) == s; }

            void skipSpace() noexcept
            {
                while (! atEnd() && isSpace (text[pos]))
                    ++pos;
            }

            bool take (char c) noexcept
            {
                if (peek() != c)
                    return false;

                ++pos;
                return true;
            }

            std::string_view name() noexcept
            {
                const auto start = pos;

                if (! isNameStart (peek()))
                    return {};

                while (! atEnd() && isNameChar (text[pos]))
                    ++pos;

                return text.substr (start, pos - start);
            }

            // Depth starts at 1 for the root and rises by one per level, so a document nested
            // deeper than maxDepth fails instead of recursing without bound.
            std::unique_ptr<juce::XmlElement> element (int depth)
            {
                if (depth > maxDepth || ! take ('<'))
                    return nullptr;

                const auto tag = name();

                if (tag.empty())
                    return nullptr;

                auto result = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (tag.data(), (int) tag.size()));

                if (! attributes (*result))
                    return nullptr;

                // '<a/>' ends here; '<a />' does too, since attributes stops at the '/' after
                // skipping space.
                if (take ('/'))
                    return take ('>') ? std::move (result) : nullptr;

                if (! take ('>'))
                    return nullptr;

                // Only whitespace may stand between children. Text, a comment or a processing
                // instruction fails in the recursive call, since it is not a '<' followed by a
                // name, and running out of text fails the same way.
                for (;;)
                {
                    skipSpace();

                    if (startsWith ("</"))
                        break;

                    auto child = element (depth + 1);

                    if (child == nullptr)
                        return nullptr;

                    result->addChildElement (child.release());
                }

                // Steps over the '</' found above. The end tag must repeat the start tag byte for
                // byte, so '<a></b>' fails, and space is allowed only after the name.
                pos += 2;

                if (name() != tag)
                    return nullptr;

                skipSpace();
                return take ('>') ? std::move (result) : nullptr;
            }

            bool attributes (juce::XmlElement& into)
            {
                for (;;)
                {
                    // The position before the space is kept so the check below can require
                    // whitespace before each attribute: '<a x="1"y="2"/>' fails at y.
                    const auto before = pos;
                    skipSpace();

                    if (peek() == '/' || peek() == '>')
                        return true;

                    // Attributes stand apart from the tag and from each other.
                    if (pos == before)
                        return false;

                    const auto attributeName = name();

                    if (attributeName.empty())
                        return false;

                    skipSpace();

                    if (! take ('='))
                        return false;

                    skipSpace();
                    juce::String value;

                    if (! quoted (value))
                        return false;

                    const auto key = juce::String::fromUTF8 (attributeName.data(), (int) attributeName.size());

                    // A second attribute of the same name fails the parse rather than overwriting
                    // the first.
                    if (into.hasAttribute (key))
                        return false;

                    into.setAttribute (juce::Identifier (key), value);
                }
            }

            bool quoted (juce::String& value)
            {
                const auto quote = peek();

                if (quote != '"' && quote != '\'')
                    return false;

                ++pos;
                std::string bytes;

                // Bytes other than '<' and '&' are kept as they are, so UTF-8 in a value passes
                // through, and the other kind of quote may stand inside, as in "it's". An
                // unterminated value runs to the end and fails at take.
                while (! atEnd() && text[pos] != quote)
                {
                    const auto c = text[pos];

                    if (c == '<')
                        return false;

                    if (c == '&')
                    {
                        if (! reference (bytes))
                            return false;

                        continue;
                    }

                    bytes.push_back (c);
                    ++pos;
                }

                if (! take (quote))
                    return false;

                value = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
                return true;
            }

            bool reference (std::string& bytes)
            {
                // Only the five predefined entities are known; any other named reference, such as
                // '&nbsp;', fails.
                static constexpr std::pair<std::string_view, char> named[] = {
                    { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&apos;", '\'' },
                };

                for (const auto& [entity, character] : named)
                {
                    if (startsWith (entity))
                    {
                        bytes.push_back (character);
                        pos += entity.size();
                        return true;
                    }
                }

                if (! startsWith ("&#"))
                    return false;

                pos += 2;
                // Only a lowercase 'x' marks hex: '&#x41;' and '&#65;' both give 'A', while
                // '&#X41;' fails because 'X' is not a digit.
                const bool hex = take ('x');
                std::uint32_t code = 0;
                int digits = 0;

                for (; ! atEnd() && text[pos] != ';'; ++pos, ++digits)
                {
                    const auto c = text[pos];
                    const int digit = c >= '0' && c <= '9'         ? c - '0'
                                    : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                    : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                  : -1;

                    // Eight digits at most. The largest values, 0xffffffff and 99999999, still fit
                    // in 32 bits, so code never wraps before isReferable rejects anything past
                    // 0x10ffff; a ninth digit fails.
                    if (digit < 0 || digits >= 8)
                        return false;

                    code = code * (hex ? 16u : 10u) + (std::uint32_t) digit;
                }

                // '&#;' fails for having no digits, and a reference with no ';' before the end
                // fails at take.
                if (digits == 0 || ! take (';') || ! isReferable (code))
                    return false;

                platform::appendUtf8 (bytes, (char32_t) code);
                return true;
            }
        };
    }

    std::unique_ptr<juce::XmlElement> parse (const char* text, std::size_t size)
    {
        // The size is passed in, so the text need not end in NUL; a null pointer gives null
        // whatever the size.
        if (text == nullptr)
            return nullptr;

        return Reader ({ text, size }).document();
    }
}
