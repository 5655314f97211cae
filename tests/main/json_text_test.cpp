#include <gtest/gtest.h>

#include "main/JsonText.h"
#include "platform/Utf8.h"

#include <string>

namespace json_text_test
{

namespace
{
    juce::var parsed (const std::string& bytes)
    {
        return jsontext::parse (bytes.data(), bytes.size(), 4096, 4);
    }

    std::string repeated (const std::string& s, int times)
    {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += s;
        return out;
    }
}

TEST (JsonText, BytesThatAreNotWellFormedUtf8AreRefusedWhole)
{
    // The framework's own check passes most of these, and its parser reads each overlong form
    // as the character it stands for.
    struct Case { const char* name; std::string bytes; };
    const Case cases[] = {
        { "overlong two bytes in a string", "{\"a\": \"x\xc0\xbay\"}" },
        { "overlong three bytes in a string", "{\"a\": \"x\xe0\x80\xbay\"}" },
        { "overlong four bytes in a string", "{\"a\": \"x\xf0\x80\x80\xbay\"}" },
        { "overlong in a name", "{\"cc\xc0\xb2\xc0\xb1\": 0}" },
        { "surrogate in a string", "{\"a\": \"x\xed\xa0\x80y\"}" },
        { "above U+10FFFF in a string", "{\"a\": \"x\xf4\x90\x80\x80y\"}" },
        { "zero byte in a string", std::string ("{\"a\": \"x\0y\"}", 12) },
        // Brackets the shape check cannot see would nest past the depth it allows.
        { "overlong brackets past the depth", "[" + repeated ("\xc1\x9b", 8) + repeated ("\xc1\x9d", 8) + "]" },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (parsed (c.bytes).isVoid()) << c.name;

    // Well-formed characters of every length are read, and the string read is sound.
    const std::string name = "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5";
    const auto json = parsed ("\xef\xbb\xbf{\"name\": \"" + name + "\"}");
    const auto text = json.getProperty ("name", {}).toString();
    EXPECT_EQ (text, juce::String::fromUTF8 (name.data(), (int) name.size()));
    EXPECT_TRUE (platform::isWellFormedUtf8 (text.toRawUTF8()));
    EXPECT_EQ ((" " + text).trimStart().substring (1).toLowerCase(), text.substring (1));
}
}  // namespace json_text_test
