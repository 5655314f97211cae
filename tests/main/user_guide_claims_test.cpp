#include <gtest/gtest.h>

#include "main/MacroKnobMenus.h"
#include "main/audio/DeviceChoice.h"
#include "main/audio/RoadDeviceManager.h"
#include "main/keys/MainComponentKeysAccess.h"
#include "platform/AudioFileGuard.h"
#include "platform/AudioFormats.h"
#include "platform/RefusalWords.h"
#include "recording/TakeFileWriter.h"
#include "support/SilentRoad.h"
#include "support/StandInDevices.h"
#include "support/UserGuide.h"

#include <set>

namespace user_guide_claims_test
{

// What the user guide quotes of the app, read from the app: the red line's words, the items of
// the menus it names, the file types its dialogs take, the export formats. A change on either
// side fails here until the other says the same. (The key tables are held in shortcut_guide_test.)

namespace
{
    using test_support::userguide::row;
    using test_support::userguide::section;

    bool quotes (const juce::String& text, const juce::String& words) { return text.contains ("\"" + words); }

    /** Every item text of a menu and its submenus, without the "[X] " / "[ ] " switch prefix. */
    void collectItems (const juce::PopupMenu& menu, std::vector<juce::String>& out)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            if (it.getItem().isSectionHeader || it.getItem().isSeparator)
                continue;
            auto text = it.getItem().text;
            if (text.startsWith ("[X] ") || text.startsWith ("[ ] "))
                text = text.substring (4);
            if (text.isNotEmpty())
                out.push_back (text);
        }
    }

    std::vector<juce::String> items (const juce::PopupMenu& menu)
    {
        std::vector<juce::String> out;
        collectItems (menu, out);
        return out;
    }

    bool has (const std::vector<juce::String>& all, const juce::String& text)
    {
        return std::find (all.begin(), all.end(), text) != all.end();
    }

    struct Start { bool lacksOutput; juce::String notice; };

    /** What the window's device choice makes of `machine` when the program starts on it, with
        nothing asked of a sound server. */
    Start startOn (test_support::StandInMachine& machine, const juce::File& settings)
    {
        test_support::SilentRoad road;
        RoadDeviceManager manager (test_support::standInTypes (machine));
        manager.setRoad (&road);
        DeviceChoice choice (manager, settings.getChildFile ("audio-device.xml"));
        choice.serverRate = nullptr;
        choice.open();
        Start start { choice.lacksOutput(), choice.notice() };
        choice.close();
        return start;
    }
}

// A start on a desktop whose sound server is not running: the red line the guide shows as its
// example is the one the window shows, word for word, and every reason it names is one the
// app gives.
TEST (UserGuideClaims, TheRedLineReadsAsTheGuideQuotesIt)
{
    const auto noSound = section ("### When there is no sound");
    ASSERT_TRUE (noSound.isNotEmpty());

    test_support::StandInMachine machine;
    const juce::String serversDefault = "Default ALSA Output (currently PipeWire Media Server)";
    machine.alsaOutputs = { serversDefault };
    machine.openErrors[serversDefault] = "no channels";   // what the framework says with no server behind it

    const auto settings = juce::File::createTempFile ("settings");
    {
        const auto start = startOn (machine, settings);
        ASSERT_TRUE (start.lacksOutput);
        EXPECT_TRUE (quotes (noSound, start.notice)) << "the guide should quote the window's line:\n" << start.notice;
    }

    // A computer with no sound output at all.
    {
        test_support::StandInMachine none;
        none.alsaOutputs.clear();
        const auto why = startOn (none, settings).notice.fromFirstOccurrenceOf ("No audio output: ", false, false)
                                                        .upToFirstOccurrenceOf (".", false, false);
        EXPECT_TRUE (quotes (noSound, why)) << "the guide does not name the reason \"" << why << "\"";
    }
    settings.deleteRecursively();

    // The reasons the guide's table names, each as the framework's words turn into the app's.
    struct Reason { const char* frameworkSays; const char* type; bool soundServers; };
    const Reason reasons[] = {
        { "no channels", "ALSA", true },
        { "No JACK client running", "JACK", false },
        { "Error opening pcm: Device or resource busy (-16)", "ALSA", false },
    };
    for (const auto& r : reasons)
    {
        const auto words = DeviceChoice::inPlainWords (r.frameworkSays, r.type, r.soundServers);
        EXPECT_TRUE (quotes (noSound, words)) << "the guide does not name the reason \"" << words << "\"";
    }
}

// The macro knobs' table says which knob's right-click menu holds what; the menus are the app's.
TEST (UserGuideClaims, EachMenuItemTheGuideNamesIsInThatKnobsMenu)
{
    const auto knobs = section ("## The macro knobs");
    ASSERT_TRUE (knobs.isNotEmpty());

    const auto toneMax = items (macromenus::buildToneMax ({ 0.0f, false, false, false }));
    const auto masterPro = items (macromenus::buildMasterPro ({ false, false }));

    struct Claim { const char* knob; const std::vector<juce::String>& menu; const char* named; };
    const Claim claims[] = {
        { "MasterPro", masterPro, "PitchReactiveMacro" },
        { "MasterPro", masterPro, "OVERDRIVE (All Macros)" },
        { "ToneMax", toneMax, "OVERDRIVE (Extreme Ranges)" },
        { "ToneMax", toneMax, "KORRUPT: Inactive" },
        { "ToneMax", toneMax, "MASH: Inactive" },
    };
    for (const auto& c : claims)
    {
        SCOPED_TRACE (juce::String (c.knob) + ": " + c.named);
        EXPECT_TRUE (has (c.menu, c.named)) << "the app's menu lacks it";
        const auto line = row (knobs, c.knob);
        ASSERT_TRUE (line.isNotEmpty());
        EXPECT_TRUE (line.contains (juce::String (c.named).upToFirstOccurrenceOf (":", false, false)))
            << "the guide's row does not name it:\n" << line;
    }

    // A name the guide gives one knob's menu is in no other knob's row.
    EXPECT_FALSE (row (knobs, "ToneMax").contains ("PitchReactiveMacro"));
    EXPECT_FALSE (has (toneMax, "PitchReactiveMacro"));

    // KEYS's menu: how a player moves the octave and comes back to the start.
    const auto keys = section ("## KEYS, the keyboard sampler");
    for (const auto& item : items (MainComponentKeysAccess::keysMenu (false)))
        EXPECT_TRUE (keys.contains (item)) << "the KEYS section does not name its menu's " << item;
}

// The file types: what LOAD WAV's dialog and a drop take, what a refused file's line says, and
// the recording panel's export formats and the bounce's file.
TEST (UserGuideClaims, TheFormatsAreTheApps)
{
    const auto files = section ("## Files it opens");
    const auto loadRow = row (files, "LOAD WAV, a file dropped on the window");
    ASSERT_TRUE (loadRow.isNotEmpty());

    std::set<juce::String> named;
    for (auto rest = loadRow; rest.contains ("`.");)
    {
        rest = rest.fromFirstOccurrenceOf ("`.", false, false);
        named.insert ("." + rest.upToFirstOccurrenceOf ("`", false, false));
        rest = rest.fromFirstOccurrenceOf ("`", false, false);
    }
    const auto& openable = platform::openableAudioExtensions();
    EXPECT_EQ (named, std::set<juce::String> (openable.begin(), openable.end())) << loadRow;

    // The line over a refused file says what the window opens, as the guide quotes it.
    const auto refusal = platform::refusedFileText ("/tmp/notes.txt", audiofile::LoadFailure::noReader,
                                                    { platform::RefusalCause::notAudio, -1, 100 });
    const auto why = refusal.fromFirstOccurrenceOf (": ", false, false);
    EXPECT_TRUE (quotes (section ("## The main window"), why)) << "the guide should quote \"" << why << "\"";

    const auto capture = section ("## SIGNAL CAPTURE");
    const auto bounceRow = row (files, "SIGNAL CAPTURE's bounce");
    for (int f = 0; f < takefile::numFormats; ++f)
    {
        const auto& info = takefile::infoFor (f);
        EXPECT_TRUE (capture.contains (info.headerName)) << "SIGNAL CAPTURE does not name the export format " << info.headerName;
        EXPECT_TRUE (bounceRow.contains ("`" + takefile::extensionFor (f) + "`"))
            << "the bounce is written as " << takefile::extensionFor (f) << " in this format:\n" << bounceRow;
    }
}
}  // namespace user_guide_claims_test
