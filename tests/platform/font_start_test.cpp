#include <gtest/gtest.h>

#include "platform/FontStart.h"
#include "platform/Fonts.h"
#include "support/AudioFixtures.h"
#include "support/MessagePump.h"
#include "support/StallingShare.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cstring>

// The user's font folders can lie on a share that stopped answering; the start must not wait
// on them on the window's thread, and their fonts join once the share answers.
namespace font_start_test
{
namespace
{
    struct Entry
    {
        const char* xml;      // one entry of a fonts.conf
        const char* path;     // where the framework reads it from
        bool users;
    };

    /** A copy of DejaVu Sans whose family reads "Tavro Stall": a font no system folder holds.
        The names keep their length, so the name table needs no other change. */
    juce::MemoryBlock fontOfItsOwnFamily()
    {
        juce::MemoryBlock data;
        if (! juce::File ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").loadFileAsData (data))
            return {};

        const auto replace = [&data] (const juce::MemoryBlock& from, const juce::MemoryBlock& to)
        {
            auto* bytes = static_cast<char*> (data.getData());
            for (size_t i = 0; i + from.getSize() <= data.getSize(); ++i)
                if (std::memcmp (bytes + i, from.getData(), from.getSize()) == 0)
                    std::memcpy (bytes + i, to.getData(), to.getSize());
        };
        const auto utf16 = [] (const juce::String& s)
        {
            juce::MemoryBlock b;
            for (auto c : s)
            {
                const char pair[] = { 0, (char) c };
                b.append (pair, 2);
            }
            return b;
        };

        replace (juce::MemoryBlock ("DejaVu Sans", 11), juce::MemoryBlock ("Tavro Stall", 11));
        replace (utf16 ("DejaVu Sans"), utf16 ("Tavro Stall"));
        return data;
    }

    bool fontconfigLists (const char* family)
    {
        bool pending = false;
        auto* config = platform::fontConfigToAsk (pending);
        if (config == nullptr)
            return false;

        auto* pattern = FcPatternBuild (nullptr, FC_FAMILY, FcTypeString, (const FcChar8*) family, (char*) nullptr);
        auto* objects = FcObjectSetBuild (FC_FAMILY, (char*) nullptr);
        auto* fonts = FcFontList (config, pattern, objects);
        const auto found = fonts != nullptr && fonts->nfont > 0;
        if (fonts != nullptr)
            FcFontSetDestroy (fonts);
        FcObjectSetDestroy (objects);
        FcPatternDestroy (pattern);
        return found;
    }
}

TEST (FontFolders, TheUsersFoldersAreToldFromTheSystems)
{
    const Entry entries[] = {
        { "<dir>/usr/share/fonts</dir>",                   "/usr/share/fonts",          false },
        { "<dir prefix=\"xdg\">fonts</dir>",               "/srv/data/fonts",           true },
        { "<dir>~/.fonts</dir>",                           "~/.fonts",                  true },
        { "<dir>/home/someone/type</dir>",                 "/home/someone/type",        true },
        { "<dir>/srv/data/more-fonts</dir>",               "/srv/data/more-fonts",      true },
        { "<dir>/home/someone-else/fonts</dir>",           "/home/someone-else/fonts",  false },
        { "<dir>fonts</dir>",                              "fonts",                     false },
    };

    for (const auto& entry : entries)
    {
        const auto conf = juce::parseXML (juce::String ("<fontconfig>") + entry.xml + "</fontconfig>");
        ASSERT_NE (conf, nullptr) << entry.xml;
        const auto folders = platform::fontFoldersOf (*conf, "/home/someone", "/srv/data");
        const auto& expected = entry.users ? folders.user : folders.system;
        const auto& other = entry.users ? folders.system : folders.user;
        EXPECT_EQ (expected, juce::StringArray (entry.path)) << entry.xml;
        EXPECT_TRUE (other.isEmpty()) << entry.xml;
    }

    // Without a data home, the framework's default one (in the home folder).
    const auto conf = juce::parseXML ("<fontconfig><dir prefix=\"xdg\">fonts</dir></fontconfig>");
    EXPECT_EQ (platform::fontFoldersOf (*conf, "/home/someone", {}).user,
               juce::StringArray (juce::File ("~/.local/share/fonts").getFullPathName()));
}

TEST (FontFolders, FontconfigsSystemSetUpKeepsItsRulesWithoutTheUsersFolders)
{
    const auto conf = juce::parseXML (
        "<fontconfig><dir>/usr/share/fonts</dir><dir prefix=\"xdg\">fonts</dir><dir>~/.fonts</dir>"
        "<include ignore_missing=\"yes\">conf.d</include><include>/etc/extra.conf</include>"
        "<cachedir>/var/cache/fontconfig</cachedir><cachedir prefix=\"xdg\">fontconfig</cachedir>"
        "<cachedir>~/.fontconfig</cachedir><alias><family>serif</family></alias></fontconfig>");
    ASSERT_NE (conf, nullptr);

    const auto text = platform::systemOnlyFontConfig (*conf, "/etc/fonts", "/home/someone", "/srv/data");
    const auto result = juce::parseXML (text);
    ASSERT_NE (result, nullptr) << text;

    juce::StringArray kept;
    for (auto* e : result->getChildIterator())
        kept.add (e->getTagName() + " " + e->getAllSubText().trim());

    EXPECT_EQ (kept, juce::StringArray ({ "dir /usr/share/fonts", "include /etc/fonts/conf.d", "include /etc/extra.conf",
                                          "cachedir /var/cache/fontconfig", "alias serif" }));
}

TEST (FontStartOnStalledShare, TheStartReadsNoUserFontFolderAndItsFontsJoinOnceTheShareAnswers)
{
    const auto font = fontOfItsOwnFamily();
    if (font.isEmpty())
        GTEST_SKIP() << "DejaVu Sans is not installed";

    audiofixtures::ScratchFolder scratch;
    const test_support::StallingShare share (scratch);
    if (! share.mounted)
        GTEST_SKIP() << "no FUSE here (needs /dev/fuse, root and python3-fusepy)";

    ASSERT_TRUE (share.backing.getChildFile ("fonts").createDirectory());
    ASSERT_TRUE (share.backing.getChildFile ("fonts/TavroStall.ttf").replaceWithData (font.getData(), font.getSize()));
    ::setenv ("XDG_DATA_HOME", share.mountPoint.getFullPathName().toRawUTF8(), 1);
    share.stall();

    // A read of the share on this thread would hold it here until the share answers, which it
    // does only further down.
    platform::startFonts();
    const auto families = juce::Font::findAllTypefaceNames();
    EXPECT_TRUE (families.contains ("DejaVu Sans"));
    EXPECT_FALSE (families.contains ("Tavro Stall"));
    EXPECT_TRUE (platform::userFontFoldersAdded().isEmpty());

    // The characters of other scripts are drawn from the system's fonts meanwhile.
    ASSERT_TRUE (test_support::pumpUntil ([] { bool pending = true; platform::fontConfigToAsk (pending); return ! pending; }));
    for (const auto c : { 0x0416 /* Cyrillic */, 0x03a9 /* Greek */, 0x4e2d /* Chinese */ })
        EXPECT_TRUE (platform::familyCovering ((juce::juce_wchar) c).isNotEmpty()) << std::hex << c;
    EXPECT_FALSE (fontconfigLists ("Tavro Stall"));

    share.answer();
    const auto fonts = share.mountPoint.getChildFile ("fonts").getFullPathName();
    EXPECT_TRUE (test_support::pumpUntil ([&fonts] { return platform::userFontFoldersAdded().contains (fonts); }, 60000));
    EXPECT_TRUE (juce::Font::findAllTypefaceNames().contains ("Tavro Stall"));
    EXPECT_TRUE (test_support::pumpUntil ([] { return fontconfigLists ("Tavro Stall"); }, 60000));

    ::unsetenv ("XDG_DATA_HOME");
}
}
