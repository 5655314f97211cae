#include <gtest/gtest.h>

#include "platform/Fonts.h"
#include "support/PixelProbe.h"

#include <fontconfig/fontconfig.h>

#include <map>

namespace font_collection_test
{

namespace
{
    const juce::juce_wchar han = 0x6771;   // 東

    /** `text` in `font`, black on white, centred in 60 x 30 pixels. */
    juce::Image drawnIn (const juce::Font& font, const juce::String& text)
    {
        return pixel_probe::draw (60, 30, [&] (juce::Graphics& g)
        {
            g.fillAll (juce::Colours::white);
            g.setColour (juce::Colours::black);
            g.setFont (font);
            g.drawText (text, 0, 0, 60, 30, juce::Justification::centred, false);
        });
    }

    int inkOf (const juce::Image& image)
    {
        return pixel_probe::count (image, [] (juce::Colour c) { return c.getBrightness() < 0.8f; });
    }

    /** The files of the installed scalable fonts fontconfig lists, with whether each has `c`. */
    std::map<juce::String, bool> installedFontFiles (juce::juce_wchar c)
    {
        std::map<juce::String, bool> files;
        auto* pattern = FcPatternCreate();
        FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
        auto* objects = FcObjectSetBuild (FC_FILE, FC_CHARSET, nullptr);

        if (auto* fonts = FcFontList (nullptr, pattern, objects))
        {
            for (int i = 0; i < fonts->nfont; ++i)
            {
                FcChar8* file = nullptr;
                FcCharSet* characters = nullptr;
                if (FcPatternGetString (fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                    continue;

                const auto has = FcPatternGetCharSet (fonts->fonts[i], FC_CHARSET, 0, &characters) == FcResultMatch
                              && FcCharSetHasChar (characters, (FcChar32) c);
                auto& entry = files[juce::String::fromUTF8 ((const char*) file)];
                entry = entry || has;
            }
            FcFontSetDestroy (fonts);
        }

        FcObjectSetDestroy (objects);
        FcPatternDestroy (pattern);
        return files;
    }

    /** One collection (.ttc) with Chinese characters from each folder that holds any: a
        package's regular face where it brings several. */
    juce::StringArray installedHanCollections()
    {
        std::map<juce::String, juce::String> byFolder;
        for (const auto& [path, hasHan] : installedFontFiles (han))
        {
            const juce::File file (path);
            if (! hasHan || ! file.hasFileExtension ("ttc"))
                continue;

            auto& chosen = byFolder[file.getParentDirectory().getFullPathName()];
            if (chosen.isEmpty() || (path.contains ("Regular") && ! chosen.contains ("Regular")))
                chosen = path;
        }

        juce::StringArray collections;
        for (const auto& [folder, path] : byFolder)
            collections.add (path);
        return collections;
    }

    /** Every folder of installed fonts except those of fonts with Chinese characters: what the
        framework may list in a process where only the collection is to draw them. */
    juce::String foldersWithoutHan()
    {
        std::map<juce::String, bool> folders;
        for (const auto& [path, hasHan] : installedFontFiles (han))
        {
            auto& holdsHan = folders[juce::File (path).getParentDirectory().getFullPathName()];
            holdsHan = holdsHan || hasHan;
        }

        juce::StringArray kept;
        for (const auto& [folder, holdsHan] : folders)
            if (! holdsHan)
                kept.add (folder);
        return kept.joinIntoString (";");
    }
}

// Run only by the test below, in a process of its own whose fontconfig knows nothing but the
// collection it was given and whose framework lists no font with Chinese characters: what a
// machine with only the package's recommended fonts gives it.
TEST (FontCollections, DISABLED_EveryScriptReadsWithOnlyTheCollectionGiven)
{
    const auto collection = juce::SystemStats::getEnvironmentVariable ("TAVRO_TEST_COLLECTION", {});
    ASSERT_TRUE (collection.isNotEmpty());

    const auto covering = platform::faceCovering (han);
    ASSERT_EQ (covering.file, collection) << covering.family;
    ASSERT_FALSE (covering.listed) << covering.family;

    struct Sample
    {
        const char* script;
        const char* text;
        int minimumInk;
    };
    const Sample samples[] = {
        { "Chinese, Japanese, Korean", "\xe6\x9d\xb1\xe4\xba\xac\xe9\x9f\xb3\xe6\xa5\xbd\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4", 10 },
        { "Cyrillic", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", 4 },
        { "Greek", "\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1", 4 },
        { "Arabic", "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7", 3 },
        { "Hebrew", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", 3 },
        { "accented Latin", "caf\xc3\xa9 \xc3\x9cn\xc3\xaf" "c\xc3\xb6" "d\xc3\xa9", 4 },
    };

    const juce::Font fonts[] = { juce::LookAndFeel::getDefaultLookAndFeel().getAlertWindowMessageFont(),
                                 juce::Font ("Times New Roman", 15.0f, juce::Font::bold | juce::Font::italic),
                                 juce::Font ("Arial", 13.0f, juce::Font::plain), juce::Font (14.0f) };

    for (const auto& font : fonts)
    {
        SCOPED_TRACE (font.getTypefaceName() + " " + font.getTypefaceStyle());
        const auto box = drawnIn (font, juce::String::charToString ((juce::juce_wchar) 0xffff));

        for (const auto& sample : samples)
        {
            const auto text = juce::String::fromUTF8 (sample.text);
            for (const auto c : text)
            {
                if (c == ' ')
                    continue;

                const auto glyph = drawnIn (font, juce::String::charToString (c));
                EXPECT_GT (inkOf (glyph), sample.minimumInk) << sample.script << " " << std::hex << (int) c;
                EXPECT_GT (pixel_probe::differences (glyph, box, glyph.getBounds()), sample.minimumInk)
                    << sample.script << " " << std::hex << (int) c;
            }
        }
    }
}

TEST (FontCollections, EveryScriptReadsWhereOnlyACollectionHasChineseJapaneseAndKorean)
{
    // The fonts the package recommends for these scripts come as collections of faces in one
    // file, which the framework's own font list leaves out. Each collection installed here is
    // tried alone, with every other font that has Chinese characters out of sight.
    const auto collections = installedHanCollections();
    if (collections.isEmpty())
        GTEST_SKIP() << "no font collection with Chinese characters is installed (fonts-wqy-microhei has one)";

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto frameworkFolders = foldersWithoutHan();

    for (const auto& path : collections)
    {
        SCOPED_TRACE (path);
        const auto scratch = juce::File::createTempFile ("fonts");
        ASSERT_TRUE (scratch.getChildFile ("fonts").createDirectory());
        const auto link = scratch.getChildFile ("fonts").getChildFile (juce::File (path).getFileName());
        ASSERT_TRUE (juce::File (path).createSymbolicLink (link, false));

        const auto config = scratch.getChildFile ("fonts.conf");
        ASSERT_TRUE (config.replaceWithText ("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                                             "<fontconfig>\n  <dir>" + link.getParentDirectory().getFullPathName() + "</dir>\n"
                                             "  <cachedir>" + scratch.getChildFile ("cache").getFullPathName() + "</cachedir>\n"
                                             "</fontconfig>\n"));

        juce::ChildProcess child;
        ASSERT_TRUE (child.start (juce::StringArray { "/usr/bin/env", "FONTCONFIG_FILE=" + config.getFullPathName(),
                                                      "JUCE_FONT_PATH=" + frameworkFolders,
                                                      "TAVRO_TEST_COLLECTION=" + link.getFullPathName(),
                                                      self.getFullPathName(), "--gtest_also_run_disabled_tests",
                                                      "--gtest_filter=FontCollections.DISABLED_EveryScriptReadsWithOnlyTheCollectionGiven" }));
        const auto output = child.readAllProcessOutput();
        ASSERT_TRUE (child.waitForProcessToFinish (60000));
        EXPECT_EQ (child.getExitCode(), 0u) << output;
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
        scratch.deleteRecursively();
    }
}
}  // namespace font_collection_test
