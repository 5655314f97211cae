/*
 * Tests of the platform layer: a per-thread fixed random sequence, splitting file names, finding
 * user folders from the desktop's settings and the environment, making folders when many callers
 * race, reading the sound cards' running rate from the kernel's tree, scripted key state and key
 * repeats, audio format registration, and font substitution with fallback for characters a face
 * lacks. The folder tests change XDG_CONFIG_HOME in the process environment and put it back before
 * they end. The font tests draw text into small images through drawn() and judge the result by
 * counting dark pixels with ink().
 */
#include <gtest/gtest.h>

#include "platform/AudioFormats.h"
#include "platform/CrtRand.h"
#include "platform/FileNames.h"
#include "platform/Folders.h"
#include "platform/Fonts.h"
#include "platform/KeyState.h"
#include "platform/SoundServer.h"
#include "support/PixelProbe.h"
#include "support/ScopedHome.h"

#include <atomic>
#include <optional>
#include <thread>

namespace platform_test
{

TEST (CrtRand, ReproducesTheFixedSequence)
{
    // A fresh thread, because each thread keeps its own sequence: on a thread that had already
    // drawn numbers, the first draw would not be the sequence's first.
    std::thread ([] {
        const int firstTen[] = { 41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464 };
        for (int expected : firstTen)
            EXPECT_EQ (platform::crtRand(), expected);

        // Holds the last draw, so after the loop it is the 100000th value.
        int value = 0;
        // Starts at 11 because ten values were drawn above, so i equals the draw's position and
        // the checks at 1000 and 10000 test those draws.
        for (int i = 11; i <= 100000; ++i)
        {
            value = platform::crtRand();
            ASSERT_GE (value, 0);
            ASSERT_LE (value, platform::crtRandMax);
            if (i == 1000)
            {
                EXPECT_EQ (value, 12249);
            }
            if (i == 10000)
            {
                EXPECT_EQ (value, 18796);
            }
        }
        EXPECT_EQ (value, 1629);

        // Reseeding restarts this thread's sequence from the new seed, so the next draw is that
        // seed's first value.
        platform::crtSrand (12345);
        EXPECT_EQ (platform::crtRand(), 7584);
    }).join();
}

TEST (CrtRand, EachThreadStartsItsOwnSequence)
{
    std::thread ([] {
        EXPECT_EQ (platform::crtRand(), 41);
        EXPECT_EQ (platform::crtRand(), 18467);

        int firstOnNewThread = -1;
        // The inner thread starts at the sequence's first value, and the outer thread then
        // continues at its third, untouched by the inner one.
        std::thread ([&] { firstOnNewThread = platform::crtRand(); }).join();
        EXPECT_EQ (firstOnNewThread, 41);

        EXPECT_EQ (platform::crtRand(), 6334);
    }).join();
}

TEST (FileNames, SplitsAtEitherSeparator)
{
    struct Case { const char* path; const char* name; const char* extension; };
    // The extension comes back lower-cased ("song.WAV" gives ".wav") and only the last dot counts.
    // A dot in a folder name ("/a.b/") is not taken as an extension, and a backslash separates
    // just as a slash does.
    const Case cases[] = {
        { "/a.b/song.WAV",       "song.WAV",  ".wav" },
        { "/a.b/song",           "song",      ""     },
        { "C:\\x\\pic.png",      "pic.png",   ".png" },
        { "plain.flac",          "plain.flac", ".flac" },
        { "/dir/archive.tar.gz", "archive.tar.gz", ".gz" },
        { "",                    "",          ""     },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (platform::fileNameOf (c.path), juce::String (c.name)) << c.path;
        EXPECT_EQ (platform::extensionOf (c.path), juce::String (c.extension)) << c.path;
    }
}

TEST (Folders, LiveUnderHomeAndAreCreatedOnDemand)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto documents = platform::documentsFolder();

    EXPECT_TRUE (documents.isAChildOf (home)) << documents.getFullPathName();
    // Deleted first, so the next call shows that documentsFolder() only names the folder and does
    // not create it.
    documents.deleteRecursively();
    EXPECT_EQ (platform::documentsFolder(), documents) << "named whether or not it is there";

    ASSERT_TRUE (platform::ensureFolder (documents));
    EXPECT_TRUE (documents.isDirectory());

    EXPECT_TRUE (platform::musicFolder().isAChildOf (home));
    // The temp folder is exactly TMPDIR, so the test needs TMPDIR set in its environment.
    EXPECT_EQ (platform::tempFolder().getFullPathName(), juce::String (std::getenv ("TMPDIR")));
}

// The folders are read from the desktop's settings by name alone: a folder named there that is
// missing (or on a share that stopped answering) is still the one meant.
TEST (Folders, TheDesktopsSettingsNameTheFolder)
{
    // A home that need not exist: userFolderFromSettings() replaces $HOME with this argument,
    // never with the real home.
    const juce::File home ("/home/someone");
    const juce::String settings = "# written by xdg-user-dirs-update\n"
                                  "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                  "  XDG_MUSIC_DIR=\"$HOME/Tunes\"\n"
                                  "XDG_DOCUMENTS_DIR=\"/mnt/share/docs\"\n"
                                  "XDG_PICTURES_DIR=\"relative/pics\"\n"
                                  "XDG_VIDEOS_DIR=\"$HOME\"\n";

    struct Case { const char* key; juce::File wanted; };
    // Leading spaces before a key are allowed and an absolute path is kept as it is. A relative
    // path, a missing key or a key that is only a prefix (XDG_MUSIC) gives an empty File, and
    // "$HOME" alone gives the home itself.
    const Case cases[] = {
        { "XDG_MUSIC_DIR", home.getChildFile ("Tunes") },
        { "XDG_DOCUMENTS_DIR", juce::File ("/mnt/share/docs") },
        { "XDG_PICTURES_DIR", juce::File() },   // no path: the usual place instead
        { "XDG_VIDEOS_DIR", home },
        { "XDG_TEMPLATES_DIR", juce::File() },
        { "XDG_MUSIC", juce::File() },
    };
    for (const auto& c : cases)
        EXPECT_EQ (platform::userFolderFromSettings (settings, c.key, home), c.wanted) << c.key;

    // A throwaway home whose settings name a folder that does not exist; musicFolder() still
    // returns it, and documentsFolder(), which is not named there, falls back to Documents under
    // the home.
    test_support::ScopedHome scoped;
    const auto config = scoped.home.getChildFile ("config");
    // Saved so that the end of the test can restore it, or unset it when it was empty.
    const auto oldConfig = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    config.createDirectory();
    config.getChildFile ("user-dirs.dirs").replaceWithText ("XDG_MUSIC_DIR=\"$HOME/gone/Tunes\"\n");

    EXPECT_EQ (platform::musicFolder(), scoped.home.getChildFile ("gone/Tunes"));
    EXPECT_EQ (platform::documentsFolder(), scoped.home.getChildFile ("Documents"));

    if (oldConfig.isEmpty())
        ::unsetenv ("XDG_CONFIG_HOME");
    else
        ::setenv ("XDG_CONFIG_HOME", oldConfig.toRawUTF8(), 1);
}

TEST (Folders, MadeSideBySideTheyAreThereForEveryCaller)
{
    // Two panels' first bounces, or two instances', create the cache folder at the same moment:
    // the one that loses the race to mkdir still has its folder.
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("folders race");
    // Eight threads held back by the go flag and then released together, repeated for forty rounds
    // so that calls to create the same folder overlap often.
    constexpr int callers = 8;

    for (int round = 0; round < 40; ++round)
    {
        base.deleteRecursively();
        const auto folder = base.getChildFile ("cache").getChildFile ("TavroFx");
        std::atomic<bool> go { false };
        std::atomic<int> made { 0 };
        std::vector<std::thread> threads;

        for (int i = 0; i < callers; ++i)
            threads.emplace_back ([&]
            {
                while (! go.load())
                    std::this_thread::yield();

                if (platform::ensureFolder (folder))
                    ++made;
            });

        go = true;
        for (auto& t : threads)
            t.join();

        // Every caller must report success, including those whose mkdir found the folder already
        // made by another.
        ASSERT_EQ (made.load(), callers) << "round " << round;
        ASSERT_TRUE (folder.isDirectory());
    }

    base.deleteRecursively();
    // Nothing can be made under /proc, so ensureFolder() reports failure rather than success.
    EXPECT_FALSE (platform::ensureFolder (juce::File ("/proc/no such folder")));
}

TEST (Folders, SettingsFollowXdgConfigHomeElseDotConfig)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto elsewhere = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("config elsewhere");

    // The optional tells an unset variable from one set to an empty string; both must give
    // ~/.config.
    struct Case { const char* what; std::optional<juce::String> value; juce::File expected; };
    const Case cases[] = {
        { "unset", std::nullopt, home.getChildFile (".config/TavroFx") },
        { "an absolute folder", elsewhere.getFullPathName(), elsewhere.getChildFile ("TavroFx") },
        { "empty counts as unset", juce::String(), home.getChildFile (".config/TavroFx") },
        { "relative is ignored", juce::String ("relative/config"), home.getChildFile (".config/TavroFx") },
    };

    for (const auto& c : cases)
    {
        // Each case sets or unsets the variable before asking, because settingsFolder() reads it
        // at every call.
        if (c.value.has_value())
            ::setenv ("XDG_CONFIG_HOME", c.value->toRawUTF8(), 1);
        else
            ::unsetenv ("XDG_CONFIG_HOME");

        EXPECT_EQ (platform::settingsFolder().getFullPathName(), c.expected.getFullPathName()) << c.what;
    }

    ::unsetenv ("XDG_CONFIG_HOME");
}

TEST (SoundServer, TheRateIsTheOneTheCardsRunAtWhenTheyAgree)
{
    struct Case { const char* text; double rate; };
    // Only a whole-number rate within a plausible range counts: a fractional rate, one far too
    // large or far too small, a missing number, "closed" and empty text all give 0.
    const Case texts[] = {
        { "access: MMAP_INTERLEAVED\nformat: S32_LE\nchannels: 2\nrate: 48000 (48000/1)\nperiod_size: 1024\n", 48000.0 },
        { "rate: 44100 (44100/1)", 44100.0 },
        { "closed\n", 0.0 },
        { "rate: 48000.5 (97/2)", 0.0 },
        { "rate: 99999999999 (1/1)", 0.0 },
        { "rate: 12 (12/1)", 0.0 },
        { "rate:", 0.0 },
        { "", 0.0 },
    };

    for (const auto& c : texts)
        EXPECT_EQ (platform::rateInHwParams (c.text), c.rate) << c.text;

    // A tree as the kernel lays it out: playback streams that run, one closed, a capture stream
    // (not what the server plays at) and a folder that is not a card.
    const auto root = juce::File::createTempFile ("asound");
    const auto write = [&root] (const char* path, const char* text)
    {
        const auto file = root.getChildFile (path);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text));
    };

    EXPECT_EQ (platform::runningCardRate (root), 0.0) << "no such folder";
    // None of these three counts: the playback stream is closed, pcm0c is a capture stream, and
    // "cards" is not a card folder.
    write ("card0/pcm0p/sub0/hw_params", "closed\n");
    write ("card0/pcm0c/sub0/hw_params", "rate: 44100 (44100/1)\n");
    write ("cards/pcm0p/sub0/hw_params", "rate: 96000 (96000/1)\n");
    EXPECT_EQ (platform::runningCardRate (root), 0.0) << "nothing plays";

    write ("card1/pcm3p/sub0/hw_params", "format: S16_LE\nrate: 48000 (48000/1)\n");
    EXPECT_EQ (platform::runningCardRate (root), 48000.0);

    // A second card playing at the same rate leaves the answer at 48000.
    write ("card2/pcm0p/sub1/hw_params", "rate: 48000 (48000/1)\n");
    EXPECT_EQ (platform::runningCardRate (root), 48000.0) << "two cards at one rate";

    // Rewriting that card at 44100 makes the cards disagree, so no single rate is reported.
    write ("card2/pcm0p/sub1/hw_params", "rate: 44100 (44100/1)\n");
    EXPECT_EQ (platform::runningCardRate (root), 0.0) << "two cards disagree: nothing tells";

    root.deleteRecursively();
}

TEST (KeyState, TestsCanScriptHeldKeys)
{
    // The query is replaced by one that says only 'Z' is held; passing an empty function restores
    // the default query.
    platform::setKeyDownQuery ([] (int code) { return code == 'Z'; });
    EXPECT_TRUE (platform::isKeyDown ('Z'));
    EXPECT_FALSE (platform::isKeyDown ('S'));
    platform::setKeyDownQuery ({});
}

TEST (KeyState, TheServerIsAskedForRepeatsWithoutReleases)
{
    // Once a window exists the X server (here the virtual one the tests run in) agrees, and
    // releases then count at once.
    juce::Component window;
    // A window on the desktop, so that a connection to the X server exists to ask.
    window.setSize (40, 40);
    window.addToDesktop (0);
    // Set to the repeat settle time first, so that the zero checked below can only come from
    // askForRepeatsWithoutReleases() having reset it.
    platform::setReleaseSettleTime (platform::keyRepeatSettleTime);

    EXPECT_TRUE (platform::askForRepeatsWithoutReleases());
    EXPECT_EQ (platform::releaseSettleTime().count(), 0);
}

TEST (AudioFormats, EveryRoadKnowsTheSameFormats)
{
    juce::AudioFormatManager manager;
    // The same registration every path uses; each listed extension must then find a format.
    platform::registerAudioFormats (manager);

    for (const char* extension : { ".wav", ".aiff", ".flac", ".ogg", ".mp3" })
        EXPECT_NE (manager.findFormatForFileExtension (extension), nullptr) << extension;
}

TEST (Fonts, NamedFamiliesDrawWithInstalledFaces)
{
    struct Row { const char* family; juce::StringArray candidates; };
    const Row rows[] = {
        { "Times New Roman", { "Liberation Serif", "Nimbus Roman", "DejaVu Serif" } },
        { "Arial",           { "Liberation Sans", "Nimbus Sans", "DejaVu Sans" } },
        { "Courier New",     { "Liberation Mono", "Nimbus Mono PS", "DejaVu Sans Mono" } },
        { "Consolas",        { "Liberation Mono", "DejaVu Sans Mono" } },
        { "Segoe UI Symbol", { "DejaVu Sans" } },
    };

    const auto installed = juce::Font::findAllTypefaceNames();

    for (const auto& row : rows)
    {
        // The expected face is the first installed candidate in the row's order, and
        // resolveFontFamily() must pick that same one.
        juce::String expected;
        for (const auto& candidate : row.candidates)
            if (installed.contains (candidate)) { expected = candidate; break; }

        ASSERT_TRUE (expected.isNotEmpty()) << "no installed face for " << row.family;
        EXPECT_EQ (platform::resolveFontFamily (row.family), expected);

        // Every style of the named family must reach the same substituted face and give text a
        // nonzero width.
        for (int style : { (int) juce::Font::plain, (int) juce::Font::bold, (int) juce::Font::italic, juce::Font::bold | juce::Font::italic })
        {
            juce::Font font (row.family, 14.0f, style);
            auto typeface = font.getTypefacePtr();
            ASSERT_NE (typeface, nullptr);
            EXPECT_EQ (typeface->getName(), expected) << row.family << " style " << style;
            EXPECT_GT (font.getStringWidth ("Hg"), 0) << row.family << " style " << style;
        }
    }

    // A name with no substitute is passed through unchanged.
    EXPECT_EQ (platform::resolveFontFamily ("Some Unknown Face"), "Some Unknown Face");
}

namespace
{
    /** `text` in `font`, black on white, centred in 60 x 30 pixels. */
    juce::Image drawn (const juce::Font& font, const juce::String& text)
    {
        return pixel_probe::draw (60, 30, [&] (juce::Graphics& g)
        {
            g.fillAll (juce::Colours::white);
            g.setColour (juce::Colours::black);
            g.setFont (font);
            g.drawText (text, 0, 0, 60, 30, juce::Justification::centred, false);
        });
    }

    /** The dark pixels: the ink of what drawn() drew. */
    int ink (const juce::Image& image)
    {
        // Any pixel with brightness under 0.8 counts as ink, so antialiased edges count as well.
        return pixel_probe::count (image, [] (juce::Colour c) { return c.getBrightness() < 0.8f; });
    }
}

TEST (Fonts, ACharacterAFaceLacksIsDrawnFromAFaceThatHasIt)
{
    // The PlayRev menu's tick and arrow in the menus' serif italic, in the panels' sans and in the
    // default face: none may come out as what the face draws for a noncharacter (its empty box,
    // or nothing at all).
    const juce::Font fonts[] = { juce::Font ("Times New Roman", 14.0f, juce::Font::italic),
                                 juce::Font ("Arial", 14.0f, juce::Font::bold), juce::Font (14.0f) };

    for (const auto& font : fonts)
    {
        SCOPED_TRACE (font.getTypefaceName());
        // What this face draws for a noncharacter: the picture a missing glyph would give, to
        // compare against.
        const auto box = drawn (font, juce::String::charToString ((juce::juce_wchar) 0xffff));

        for (const juce::juce_wchar c : { (juce::juce_wchar) 0x2713, (juce::juce_wchar) 0x2192 })
        {
            const auto glyph = drawn (font, juce::String::charToString (c));
            // Each character needs some ink and must also differ from the box by more than five
            // pixels, so neither a blank cell nor the empty box passes.
            EXPECT_GT (ink (glyph), 5) << (int) c;
            EXPECT_GT (pixel_probe::differences (glyph, box, glyph.getBounds()), 5) << (int) c;
        }
    }
}

TEST (Fonts, ANameInAnotherScriptIsDrawnWithAnInstalledFontThatHasIt)
{
    // A file name in Chinese and Japanese, as "Export Complete" shows it: the interface's faces
    // have none of these characters, so each must come from a font that has it, never as the
    // face's empty box.
    const juce::juce_wchar characters[] = { 0x6b4c, 0x66f2, 0x3046, 0x305f, 0x30c6, 0x30b9, 0x30c8 };   // 歌曲うたテスト

    // Skipped when no installed family covers the first character, since there is then no face to
    // fall back to.
    if (platform::familyCovering (characters[0]).isEmpty())
        GTEST_SKIP() << "no installed font has Chinese characters (fonts-droid-fallback or fonts-wqy-microhei has)";

    // The alert window's message font and two of the substituted families: fallback must work from
    // each of them.
    const juce::Font fonts[] = { juce::LookAndFeel::getDefaultLookAndFeel().getAlertWindowMessageFont(),
                                 juce::Font ("Times New Roman", 15.0f, juce::Font::bold | juce::Font::italic),
                                 juce::Font ("Arial", 13.0f, juce::Font::plain) };

    for (const auto& font : fonts)
    {
        SCOPED_TRACE (font.getTypefaceName() + " " + font.getTypefaceStyle());
        const auto box = drawn (font, juce::String::charToString ((juce::juce_wchar) 0xffff));

        for (const auto c : characters)
        {
            const auto glyph = drawn (font, juce::String::charToString (c));
            // Thresholds of ten rather than five, since these characters have more strokes than
            // the tick and arrow.
            EXPECT_GT (ink (glyph), 10) << std::hex << (int) c;
            EXPECT_GT (pixel_probe::differences (glyph, box, glyph.getBounds()), 10) << std::hex << (int) c;
        }
    }
}
}  // namespace platform_test
