// Writes the seed corpora into <seeds>/<target>/. The decode target's: a few frames of every
// format, and the damaged files the tests build, each behind the byte that picks its extension.
// The preset and automation targets': the written forms, and the shapes the reader must refuse. The document
// target's: each scanner's ordinary input and the shapes its edge cases take, and the tests' real documents;
// the Word 97 target's: the tests' LibreOffice file, marked encrypted and cut short. The layer-file
// target's: the model reader's test cases. The image target's: a small picture of each format
// and the headers the reader must refuse. The MIDI mapping target's: the written forms and the
// entries the reader must skip. The saved audio device's: the states a start writes and the
// damaged ones it must refuse. The reader's word split's: prose, affixes and non-ASCII words,
// broken UTF-8 and tokens about the length whose records are kept, each behind the byte that
// picks how the rest becomes text.
#include "fuzz/DecodeFuzzInput.h"
#include "effects/finalizer/LayerFileFixtures.h"
#include "main/PresetFile.h"
#include "main/automation/AutomationFile.h"
#include "main/midi/MidiMappings.h"
#include "platform/ImageFixtures.h"
#include "support/MalformedAudio.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
    /** Seeds whose bytes no framework string may hold (overlong forms and the like). */
    bool writeByteSeeds (const juce::File& folder, std::initializer_list<std::pair<const char*, std::string>> seeds)
    {
        for (const auto& [name, bytes] : seeds)
            if (! folder.getChildFile (name).replaceWithData (bytes.data(), bytes.size()))
                return false;

        return true;
    }

    bool writePresetSeeds (const juce::File& folder)
    {
        folder.createDirectory();

        const presetfile::State state { 100.0f / 3.0f, 25.0f, 18, 40.0f, 0.1f, 5.0f, -1.5f, -0.25f, 128.0f, true };
        const auto json = presetfile::toJson (state);

        const std::pair<const char*, juce::String> seeds[] = {
            { "dialog-form",    presetfile::toText (json, true) },
            { "quick-form",     presetfile::toText (json, false) },
            { "minimal",        R"({"toneMax": 50})" },
            { "strings",        R"({"toneMax": "12.5", "pan": " -0.5 ", "bpm": "90", "freeze": 1})" },
            { "out-of-range",   R"({"toneMax": 1e30, "masterPro": -3, "pitch": 99, "pan": -7, "bpm": -1})" },
            { "wrong-types",    R"({"toneMax": true, "pan": "left", "freeze": "yes", "pitch": null})" },
            { "array",          R"([{"toneMax": 50}, 1, "x", [2]])" },
            { "no-tonemax",     R"({"spatialMax": 60, "version": 1})" },
            { "nested",         R"({"toneMax": 5, "x": {"y": [[[{"z": "[{\"}"}]]]}})" },
            { "truncated",      presetfile::toText (json, true).dropLastCharacters (9) },
            { "trailing",       R"({"toneMax": 50} {"toneMax": 60})" },
            { "escapes",        R"({"toneMax": 5, "n": "\u00e4\n\t\\\"\/"})" },
        };

        for (const auto& [name, text] : seeds)
            if (! folder.getChildFile (name).replaceWithText (text, false, false, nullptr))
                return false;

        // An overlong colon and overlong brackets, which the parser would read as the characters.
        return writeByteSeeds (folder, { { "overlong-string", "{\"toneMax\": 50, \"name\": \"a\xc0\xba\xe0\x80\xba\xf0\x80\x80\xba\"}" },
                                         { "overlong-brackets", "{\"toneMax\": 50, \"x\": [\xc1\x9b\xc1\x9b\xc1\x9d\xc1\x9d]}" },
                                         { "surrogate", "{\"toneMax\": 50, \"name\": \"\xed\xa0\x80\"}" } });
    }

    bool writeDeviceStateSeeds (const juce::File& folder)
    {
        folder.createDirectory();

        const juce::String head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";
        const std::pair<const char*, std::string> seeds[] = {
            { "alsa-default", (head + "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Default ALSA Output (currently PipeWire Media Server)\"\n"
                                      "             audioInputDeviceName=\"\" audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"512\"\n"
                                      "             outputIsAlsaDefault=\"1\"/>\n").toStdString() },
            { "jack", (head + "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\"\n"
                              "             audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"1024\" audioDeviceInChans=\"11\"\n"
                              "             audioDeviceOutChans=\"11\"/>\n").toStdString() },
            { "older-one-name", "<DEVICESETUP deviceType=\"ALSA\" audioDeviceName=\"hw:Card\" inputIsAlsaDefault=\"1\"/>" },
            { "truncated", (head + "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Default ALSA Out").toStdString() },
            { "other-tag", "<PRESET toneMax=\"50\"/>" },
            { "not-text", "<DEVICESETUP deviceType=\"\xff\xfe\"/>" },
            { "entities", "<DEVICESETUP deviceType=\"&amp;&lt;&#x41;&#0;\" audioOutputDeviceName=\"&unknown;\">"
                          "<MIDIINPUT name=\"x\"/><![CDATA[ ]]></DEVICESETUP>" },
            { "blank-cdata", "<DEVICESETUP deviceType=\"ALSA\"><MIDIINPUT name=\"x\"><![CDATA[ ]]></MIDIINPUT></DEVICESETUP>" },
            { "instruction-before-text", "<DEVICESETUP deviceType=\"ALSA\"><?x?>t</DEVICESETUP>" },
            { "overlong", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"hw\xc0\xba" "Card\"/>" },
            { "nul-inside", std::string ("<DEVICESETUP deviceType=\"ALSA\">\0</DEVICESETUP>", 46) },
            { "empty", "" },
        };

        for (const auto& [name, bytes] : seeds)
            if (! folder.getChildFile (name).replaceWithData (bytes.data(), bytes.size()))
                return false;

        return true;
    }

    bool writeAutomationSeeds (const juce::File& folder)
    {
        folder.createDirectory();

        const std::vector<AutomationEvent> events { { 0, 0, 37.5f }, { 44032, 2, 7.0f }, { 44032, 5, 100.0f / 3.0f } };

        const std::pair<const char*, juce::String> seeds[] = {
            { "written",        automationfile::toText (events) },
            { "empty",          "[]" },
            { "unsorted",       R"([{"pos": 900, "knob": 1, "value": 2}, {"pos": -5, "knob": 9, "value": 1.5}])" },
            { "defaults",       R"([{}, 1, "x", [2], null, {"pos": 3}])" },
            { "wrong-types",    R"([{"pos": "12", "knob": true, "value": null}])" },
            { "out-of-range",   R"([{"pos": 1e300, "knob": 3e9, "value": 1e39}])" },
            { "object",         R"({"pos": 0, "knob": 0, "value": 1})" },
            { "truncated",      automationfile::toText (events).dropLastCharacters (12) },
            { "trailing",       "[] []" },
        };

        for (const auto& [name, text] : seeds)
            if (! folder.getChildFile (name).replaceWithText (text, false, false, nullptr))
                return false;

        return writeByteSeeds (folder, { { "overlong", "[{\"pos\": 0, \"knob\": 0, \"value\": 1, \"note\": \"a\xc0\xba\xe0\x80\xba\"}]" } });
    }

    bool writeMappingSeeds (const juce::File& folder)
    {
        folder.createDirectory();

        midimapping::Maps maps;
        maps.assign (21, 0);
        maps.assign (74, 3);
        maps.assign (127, 5);

        const std::pair<const char*, juce::String> seeds[] = {
            { "written",     midimapping::toText (maps) },
            { "empty",       midimapping::toText ({}) },
            { "skipped",     R"({"CC21": 0, "pitch": 1, "cc22": 7, "cc23": -1, "cc24": 2.9, "cc128": 1, "cc-1": 2})" },
            { "atoi-names",  R"({"cc 5": 1, "cc007": 2, "cc9x": 3, "cc": 4, "cc+12": 5, "cc99999999999999999999": 0})" },
            { "wrong-types", R"({"cc1": "3", "cc2": true, "cc3": [1], "cc4": {"a": 1}, "cc5": null, "cc6": 1e300})" },
            { "shared-knob", R"({"cc40": 1, "cc30": 1, "cc40": 2})" },
            { "array",       R"([{"cc21": 0}])" },
            { "truncated",   midimapping::toText (maps).dropLastCharacters (4) },
        };

        for (const auto& [name, text] : seeds)
            if (! folder.getChildFile (name).replaceWithText (text, false, false, nullptr))
                return false;

        // Overlong digits, which the parser would read as "cc21".
        return writeByteSeeds (folder, { { "overlong-name", "{\"cc\xc0\xb2\xc0\xb1\": 0, \"cc22\": 1}" } });
    }

    bool writeLayerSeeds (const juce::File& folder)
    {
        folder.createDirectory();
        for (const auto& [name, bytes] : layer_files::cases())
            if (! folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()))
                return false;

        return true;
    }
}

namespace
{
    std::string zipped (std::initializer_list<std::pair<const char*, std::string>> entries)
    {
        juce::ZipFile::Builder builder;
        for (const auto& [name, content] : entries)
            builder.addEntry (new juce::MemoryInputStream (content.data(), content.size(), true), 6, name, juce::Time());
        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return std::string ((const char*) out.getData(), out.getDataSize());
    }

    /** The documents LibreOffice wrote for the reader's tests, as bytes. */
    std::string documentFixture (const juce::File& seedsRoot, const char* name)
    {
        juce::MemoryBlock block;
        seedsRoot.getParentDirectory().getParentDirectory().getChildFile ("data/documents").getChildFile (name).loadFileAsData (block);
        return std::string ((const char*) block.getData(), block.getSize());
    }

    bool writeWord97Seeds (const juce::File& seedsRoot, const juce::File& folder)
    {
        folder.createDirectory();
        const auto doc = documentFixture (seedsRoot, "reader-fixture.doc");
        if (doc.empty())
            return false;

        // The same file with its text marked encrypted, and cut off inside its directory.
        auto encrypted = doc;
        for (std::size_t at = 512; at + 16 < doc.size(); at += 512)
            if ((std::uint8_t) doc[at] == 0xec && (std::uint8_t) doc[at + 1] == 0xa5)
                encrypted[at + 0x0b] = (char) (encrypted[at + 0x0b] | 0x01);

        const std::pair<const char*, std::string> seeds[] = {
            { "libreoffice-doc", doc },
            { "encrypted",       encrypted },
            { "cut-short",       doc.substr (0, doc.size() - 700) },
        };
        for (const auto& [name, bytes] : seeds)
            if (! folder.getChildFile (name).replaceWithData (bytes.data(), bytes.size()))
                return false;
        return true;
    }

    bool writeDocumentSeeds (const juce::File& seedsRoot, const juce::File& folder)
    {
        folder.createDirectory();

        const std::string xml = R"(<w:document><w:p><w:r><w:t>Hello</w:t></w:r><w:tab/><w:t xml:space="preserve">world</w:t></w:p></w:document>)";
        const std::string zero (1, '\0');

        // The first byte picks the scanner: 0 text, 1 Word package, 2 old Word file, 3 PDF.
        const std::pair<const char*, std::string> seeds[] = {
            { "text-utf8",        std::string ("\0", 1) + "gr\xc3\xbc\xc3\x9f" "e text" },
            { "text-utf16",       std::string ("\0\xff\xfeh\0i\0", 7) },
            { "text-1252",        std::string ("\0", 1) + "caf\xe9" },
            { "text-overlong",    zero + "ab\xc0\xba\xe0\x80\xba\xf0\x80\x80\xba\xed\xa0\x80" "cd" },
            { "text-utf16-pairs", zero + std::string ("\xff\xfe" "a\0\x3d\xd8\x00\xde\x00\xd8" "b\0", 12) },
            { "docx-overlong",    "\1" + zipped ({ { "word/document.xml", "<w:t>ab\xc0\xba" "cd</w:t>" } }) },
            { "docx",             "\1" + zipped ({ { "word/document.xml", xml } }) },
            { "docx-rels-first",  "\1" + zipped ({ { "word/_rels/document.xml.rels", "<r/>" }, { "word/document.xml", xml } }) },
            { "docx-unclosed",    "\1" + zipped ({ { "word/document.xml", "<w:t>a</w:t><w:t>b<w:t x>" } }) },
            { "doc-runs",         "\2" + zero + "abc" + zero + "hello world" + zero + "1234567" },
            { "pdf-blocks",       "\3%PDF-1.4\nBT /F1 12 Tf (Hello) Tj (W\\(or\\nld) Tj ET\nBT (x ET\n%%EOF\n" },
            { "pdf-zero-first",   "\3%PDF-1.4\n" + zero + "BT (hidden) ET\x01trailer\n%%EOF\n" },
            { "pdf-unclosed",     "\3BT BT (((( ET BT" },
            { "libreoffice-docx", "\1" + documentFixture (seedsRoot, "reader-fixture.docx") },
            { "libreoffice-doc",  "\2" + documentFixture (seedsRoot, "reader-fixture.doc") },
            { "libreoffice-pdf",  "\3" + documentFixture (seedsRoot, "reader-fixture.pdf") },
            { "locked-pdf",       "\3" + documentFixture (seedsRoot, "locked.pdf") },
            { "picture-only-pdf", "\3" + documentFixture (seedsRoot, "picture-only.pdf") },
        };

        for (const auto& [name, bytes] : seeds)
            if (! folder.getChildFile (name).replaceWithData (bytes.data(), bytes.size()))
                return false;

        return true;
    }
}

namespace
{
    bool writeImageSeeds (const juce::File& folder)
    {
        using namespace image_fixtures;
        folder.createDirectory();

        const std::pair<const char*, Bytes> seeds[] = {
            { "png",            encode (juce::PNGImageFormat(), 24, 16) },
            { "jpeg",           encode (juce::JPEGImageFormat(), 24, 16) },
            { "gif",            tinyGif },
            { "gif-control",    gif (1, 1, true) },
            { "png-claims",     png (24, 16, 16384, 16384) },
            { "jpeg-claims",    jpeg (8000, 8000) },
            { "gif-claims",     gif (4000, 4000, true) },
            { "png-truncated",  [] { auto b = encode (juce::PNGImageFormat(), 24, 16); b.resize (b.size() / 2); return b; }() },
            { "png-sliver",     encode (juce::PNGImageFormat(), 1, 20000) },
            { "png-interlaced", pngOfScanlines (2, 2, 8, 0, { 0, 0x10, 0, 0x20, 0, 0x30, 0x40 }, true) },
            { "png-short-window", [] { Bytes lines;   // the same noisy row four times: matches 301 bytes back
                                       for (int y = 0; y < 4; ++y)
                                           for (std::uint32_t x = 0, n = 12345; x <= 300; ++x, n = n * 1664525u + 1013904223u)
                                               lines.push_back ((std::uint8_t) (x == 0 ? 0 : n >> 24));
                                       return pngDeclaringWindow (300, 4, 8, 0, lines, 8); }() },
            { "jpeg-progressive", jpegOfRows (24, 16, true, true, [] (int y, std::uint8_t* row)
                                  { for (int x = 0; x < 24; ++x, row += 3) { row[0] = (std::uint8_t) (x * 10); row[1] = (std::uint8_t) (y * 15); row[2] = 128; } }) },
            { "png-lying-tEXt", pngWithLyingChunk ("tEXt", 1800000000u) },
            { "png-lying-zTXt", pngWithLyingChunk ("zTXt", 1800000000u) },
            { "png-lying-iTXt", pngWithLyingChunk ("iTXt", 1800000000u) },
            { "png-lying-pCAL", pngWithLyingChunk ("pCAL", 1800000000u) },
            { "png-lying-sPLT", pngWithLyingChunk ("sPLT", 1800000000u) },
            { "png-lying-sCAL", pngWithLyingChunk ("sCAL", 1800000000u) },
            { "gif-entries",    [] { GifPicture p; p.width = 4; p.height = 2; p.stream = lzwBlocks (2, { { 4, 3 }, { 1, 3 }, { 6, 3 }, { 6, 3 }, { 7, 4 }, { 5, 4 } }); return p.file(); }() },
            { "gif-interlaced", [] { GifPicture p; p.width = 2; p.height = 5; p.interlaced = p.localPalette = true; p.transparent = 0;
                                     p.stream = lzwBlocks (2, literalCodes (2, { 0, 1, 1, 0, 1, 1, 0, 0, 1, 0 })); return p.file(); }() },
            { "gif-wide-codes", [] { GifPicture p; p.width = 16; p.height = 16; p.palette.resize (256 * 3, 128);
                                     std::vector<int> indices;
                                     for (int i = 0; i < 256; ++i) indices.push_back ((i * 37) & 255);
                                     p.stream = lzwBlocks (8, literalCodes (8, indices)); return p.file(); }() },
        };

        for (const auto& [name, bytes] : seeds)
            if (! folder.getChildFile (name).replaceWithData (bytes.data(), bytes.size()))
                return false;

        return true;
    }
}

namespace
{
    bool writeWordSeeds (const juce::File& folder)
    {
        folder.createDirectory();

        const auto repeated = [] (const std::string& piece, int times)
        {
            std::string s;
            for (int i = 0; i < times; ++i)
                s += piece;
            return s;
        };

        // The first byte: even takes the rest's bytes unchecked, odd decodes them as a file.
        const std::pair<const char*, std::string> seeds[] = {
            { "prose",        std::string (1, '\0') + "The unkindness of NASA's quickly-running McDonald, in 2024; don't (well-known) [a/b] {c*d}\\e!" },
            { "prose-file",   std::string (1, '\1') + "good\nday good \nday\r\n\tWord word WORD \"Stop!\" she said... -- ?" },
            { "affixes",      std::string (1, '\0') + "Unhappiness international undo overpaid hyperactive transport replay singer hopeful red reed" },
            { "non-ascii",    std::string (1, '\0') + "\xc3\x84rger \xd0\x9c\xd0\xb8\xd1\x80 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 \xc4\xb0stanbul don\xe2\x80\x99t a\xe2\x80\x94" "b \xc2\xa0x\xe3\x80\x80y" },
            { "broken-utf8",  std::string (1, '\0') + "ab\xc3\ncd \xa9z \xe2\x41 \xf0\x9f\x98 q\x80r \xc0\x80s \xf8\x88\x80\x80t \xff\xfe u\tv" },
            { "long-tokens",  std::string (1, '\0') + "un" + repeated ("a", 4090) + "ness x " + repeated ("Ab", 2100) + "ly " + repeated ("\v", 4100) + " z" },
        };

        for (const auto& [name, bytes] : seeds)
            if (! folder.getChildFile (name).replaceWithData (bytes.data(), bytes.size()))
                return false;

        return true;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <seeds folder>\n", argv[0]);
        return 2;
    }

    const juce::File seedsRoot (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! writePresetSeeds (seedsRoot.getChildFile ("preset_fuzz"))
        || ! writeLayerSeeds (seedsRoot.getChildFile ("tavroai_layers_fuzz"))
        || ! writeAutomationSeeds (seedsRoot.getChildFile ("automation_fuzz"))
        || ! writeMappingSeeds (seedsRoot.getChildFile ("midi_mapping_fuzz"))
        || ! writeDeviceStateSeeds (seedsRoot.getChildFile ("device_state_fuzz")))
        return 1;

    if (! writeDocumentSeeds (seedsRoot, seedsRoot.getChildFile ("document_fuzz"))
        || ! writeWord97Seeds (seedsRoot, seedsRoot.getChildFile ("word97_fuzz"))
        || ! writeImageSeeds (seedsRoot.getChildFile ("image_fuzz"))
        || ! writeWordSeeds (seedsRoot.getChildFile ("reader_words_fuzz")))
        return 1;

    const auto folder = seedsRoot.getChildFile ("decode_fuzz");
    folder.createDirectory();

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    struct Seed { const char* name; int extension; malformed::Bytes bytes; };
    const Seed seeds[] = {
        { "wav16-stereo",    0, malformed::encoded (wav, 64, 2, 16) },
        { "wav24-mono",      0, malformed::encoded (wav, 64, 1, 24) },
        { "wav-float",       0, malformed::encoded (wav, 64, 1, 32) },
        { "wav-huge-bext",   0, malformed::wavWithHugeChunk ("bext") },
        { "wav-72-bit",      0, malformed::wavWithHugeSamples() },
        { "aiff16",          1, malformed::encoded (aiff, 64, 2, 16) },
        { "aiff-zero-size",  1, malformed::aiffWithZeroSampleSize() },
        { "flac16",          2, malformed::encoded (flac, 600, 1, 16) },
        { "flac-stereo24",   2, malformed::encoded (flac, 300, 2, 24) },
        { "flac-claims",     2, malformed::flacClaiming (400000000) },
        { "ogg",             3, malformed::encoded (ogg, 2000, 1, 16) },
        { "mp3",             4, malformed::mpegFrames (3) },
        { "mp3-xing",        4, malformed::mpegFrames (2, 0x7fffffff) },
    };

    for (const auto& s : seeds)
    {
        juce::MemoryBlock bytes;
        const auto selector = (char) s.extension;
        bytes.append (&selector, 1);
        bytes.append (s.bytes.getData(), s.bytes.getSize());

        if (! folder.getChildFile (s.name).replaceWithData (bytes.getData(), bytes.getSize()))
            return 1;
    }

    // The shrinking file's target: the same files after its three bytes of where and when to cut.
    const auto shrinking = seedsRoot.getChildFile ("shrink_fuzz");
    shrinking.createDirectory();
    const std::uint8_t cuts[][3] = { { 128, 64, 0 }, { 200, 10, 1 }, { 0, 0, 2 }, { 255, 128, 3 } };
    juce::StringArray names;

    for (const auto& s : seeds)
        names.add (s.name);

    names.sort (false);

    for (int i = 0; i < names.size(); ++i)
    {
        const auto& s = *std::find_if (std::begin (seeds), std::end (seeds), [&] (const Seed& x) { return names[i] == x.name; });
        juce::MemoryBlock bytes;
        const auto selector = (char) s.extension;
        bytes.append (&selector, 1);
        bytes.append (cuts[i % 4], 3);
        bytes.append (s.bytes.getData(), s.bytes.getSize());

        if (! shrinking.getChildFile (s.name).replaceWithData (bytes.getData(), bytes.getSize()))
            return 1;
    }

    return 0;
}
