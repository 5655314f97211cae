#include "main/device/StateXml.h"

#include <gtest/gtest.h>

namespace state_xml_test
{

namespace
{
    std::unique_ptr<juce::XmlElement> read (const std::string& text)
    {
        return statexml::parse (text.data(), text.size());
    }
}

// Whatever the framework writes for a state is read back as the same state: names beyond ASCII,
// which it writes as numeric references, control characters, both quotes, the characters it
// escapes by name, children, and lines it wraps.
TEST (StateXml, ReadsBackWhatTheFrameworkWrites)
{
    juce::XmlElement state ("DEVICESETUP");
    state.setAttribute ("deviceType", "ALSA");
    state.setAttribute ("audioOutputDeviceName", juce::String::fromUTF8 ("Caf\xc3\xa9 \xf0\x9f\x8e\xa7 <Card> & \"USB\" 'n'"));
    state.setAttribute ("audioInputDeviceName", juce::String::charToString ((juce::juce_wchar) 0x14) + "\t\r\nx");
    state.setAttribute ("audioDeviceRate", 48000.0);

    for (int i = 0; i < 20; ++i)
        state.setAttribute ("wrapsTheLine" + juce::String (i), juce::String::repeatedString ("long ", 8));

    auto* midi = state.createNewChildElement ("MIDIINPUT");
    midi->setAttribute ("name", "Keys");
    midi->createNewChildElement ("INNER")->setAttribute ("x", "1");
    state.createNewChildElement ("MIDIOUTPUT");

    for (const auto& text : { state.toString().toStdString(),
                              state.toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()).toStdString() })
    {
        const auto back = read (text);
        ASSERT_NE (back, nullptr) << text;
        EXPECT_TRUE (back->isEquivalentTo (&state, false)) << back->toString();
    }
}

// Anything the framework would not have written is refused whole, including the shapes on which
// the framework's own parser loops for ever or reads past a string's end.
TEST (StateXml, RefusesWhatTheFrameworkDoesNotWrite)
{
    const std::pair<const char*, std::string> cases[] = {
        { "nothing", "" },
        { "only a declaration", "<?xml version=\"1.0\"?>" },
        { "text inside", "<A>t</A>" },
        { "an instruction before text", "<A><?x?>t</A>" },
        { "an instruction past the declaration", "<?xml version=\"1.0\"?><?x?><A/>" },
        { "a comment", "<A><!-- c --></A>" },
        { "CDATA", "<A><![CDATA[ ]]></A>" },
        { "a document type", "<!DOCTYPE A><A/>" },
        { "an unknown entity", "<A b=\"&unknown;\"/>" },
        { "an entity without its end", "<A b=\"&amp\"/>" },
        { "a reference to NUL", "<A b=\"&#0;\"/>" },
        { "a reference to a surrogate", "<A b=\"&#xD800;\"/>" },
        { "a reference past the last code", "<A b=\"&#x110000;\"/>" },
        { "a reference of no digits", "<A b=\"&#;\"/>" },
        { "a reference too long", "<A b=\"&#000000001;\"/>" },
        { "a raw '<' in a value", "<A b=\"<\"/>" },
        { "an attribute twice", "<A b=\"1\" b=\"2\"/>" },
        { "attributes run together", "<A b=\"1\"c=\"2\"/>" },
        { "a value without quotes", "<A b=1/>" },
        { "a close of another name", "<A><B/></C>" },
        { "cut short", "<A b=\"1\"><B/>" },
        { "a second element", "<A/><B/>" },
        { "text after the element", "<A/>x" },
        { "nested too deep", "<A><A><A><A><A><A><A><A><A/></A></A></A></A></A></A></A></A>" },
    };

    for (const auto& [what, text] : cases)
        EXPECT_EQ (read (text), nullptr) << what;

    EXPECT_NE (read ("<A><A><A><A><A><A><A><A/></A></A></A></A></A></A></A>"), nullptr) << "as deep as allowed";
    EXPECT_NE (read ("  <A b = 'x' c=\"&#x41;&#66;\" >\n  <B/>\n</A >\n"), nullptr) << "spaces where the syntax allows them";
}
}  // namespace state_xml_test
