#include <gtest/gtest.h>

#include "effects/delayverb/DelayVerb.h"
#include "controls/HeadsUpDisplay.h"
#include "effects/distortion/DistortionSuite.h"
#include "effects/distortion/DistortionSuiteProcessor.h"
#include "effects/finalizer/FinalizerPanel.h"
#include "effects/smarteq/SmartEQ.h"
#include "main/MacroKnobMenus.h"
#include "main/MainComponentTestAccess.h"
#include "main/MainWindowOnDesktop.h"
#include "main/audio/KeyboardSampler.h"
#include "main/ui/EffectPanelSwitch.h"
#include "main/device/DeviceChoice.h"
#include "main/device/RoadDeviceManager.h"
#include "main/keys/MainComponentKeysAccess.h"
#include "platform/AudioFileGuard.h"
#include "platform/AudioFormats.h"
#include "platform/FileFailure.h"
#include "platform/Folders.h"
#include "platform/RefusalWords.h"
#include "recording/RecordingWindow.h"
#include "recording/TakeFileWriter.h"
#include "support/AudioFixtures.h"
#include "support/SilentRoad.h"
#include "support/StandInDevices.h"
#include "support/UserGuide.h"

#include <map>
#include <set>

namespace user_guide_claims_test
{

// What the user guide quotes of the app, read from the app: the red line's words, the items of
// the menus it names, the file types its dialogs take, the export formats. A change on either
// side fails here until the other says the same. (The key tables are held in shortcut_guide_test.)

namespace
{
    using test_support::userguide::pageText;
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

    using test_support::userguide::fromUtf32;
    using test_support::userguide::utf32;

    /** How often each word (a run of letters and digits) occurs in `text`. */
    std::map<juce::String, int> wordCounts (const juce::String& text)
    {
        std::map<juce::String, int> counts;
        std::u32string word;
        for (const auto c : utf32 (text) + U' ')
        {
            if (juce::CharacterFunctions::isLetterOrDigit ((juce::juce_wchar) c))
                word.push_back (c);
            else if (! word.empty())
            {
                ++counts[fromUtf32 (word)];
                word.clear();
            }
        }
        return counts;
    }

    /** The guide as a reader sees it, before it becomes a page: its pictures, its links'
        targets and its numbered lists' numbers, which a browser does not show as text, left out. */
    juce::String shownOfMarkdown (const juce::String& text)
    {
        const auto markdown = utf32 (text);
        std::u32string out;
        for (size_t i = 0; i < markdown.size();)
        {
            const bool lineStart = i == 0 || markdown[i - 1] == U'\n';
            auto digits = i;
            while (digits < markdown.size() && markdown[digits] >= U'0' && markdown[digits] <= U'9')
                ++digits;
            if (lineStart && digits > i && markdown.compare (digits, 2, U". ") == 0)
            {
                i = digits + 2;
                continue;
            }

            const bool picture = markdown.compare (i, 2, U"![") == 0;
            const bool target = markdown.compare (i, 2, U"](") == 0;
            const auto opening = markdown.find (U"](", i);
            const auto close = opening == std::u32string::npos ? opening : markdown.find (U')', opening);
            if ((picture || target) && close != std::u32string::npos)
            {
                if (target)
                    out.push_back (U']');
                i = close + 1;
                continue;
            }
            out.push_back (markdown[i++]);
        }
        return fromUtf32 (out);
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
// The page the install puts in share/doc/tavrofx shows every word of the Markdown, the words the
// guide writes between angle brackets ("Loading <name>…") too, which a browser would take for tags.
TEST (UserGuideClaims, ThePageShowsEveryWordOfTheGuide)
{
    const auto page = pageText();
    ASSERT_TRUE (page.isNotEmpty()) << "the build made no HTML page of the guide (is python3-markdown installed?)";
    const auto markdown = test_support::userguide::text();

    int bracketed = 0;
    for (const auto& line : juce::StringArray::fromLines (markdown))
        for (int open = line.indexOfChar ('<'); open >= 0; open = line.indexOfChar (open + 1, '<'))
        {
            const auto close = line.indexOfChar (open, '>');
            const auto inside = line.substring (open + 1, close);
            if (close < 0 || inside.isEmpty() || inside.containsChar ('<'))
                continue;
            ++bracketed;
            EXPECT_TRUE (page.contains (line.substring (open, close + 1)))
                << "the page does not show \"" << line.substring (open, close + 1) << "\" of the line\n" << line;
        }
    EXPECT_GE (bracketed, 4) << "the guide's placeholders in angle brackets were not found";

    const auto shown = wordCounts (page);
    for (const auto& [word, count] : wordCounts (shownOfMarkdown (markdown)))
    {
        const auto found = shown.count (word) != 0 ? shown.at (word) : 0;
        EXPECT_GE (found, count) << "the page shows \"" << word << "\" " << found << " times, the guide writes it " << count << " times";
    }
}
// How much of a file KEYS keeps, in frames and in seconds at the common rates, as the sampler
// counts it, in the KEYS section and in the limits alike.
TEST (UserGuideClaims, KeysKeepsWhatTheGuideSays)
{
    const auto frames = KeyboardSampler::maxSamplerFrames;
    const auto inFrames = juce::String (frames / 1000000) + "," + juce::String ((frames / 1000) % 1000).paddedLeft ('0', 3)
                        + "," + juce::String (frames % 1000).paddedLeft ('0', 3) + " frames";

    struct Rate { double hz; const char* named; };
    const Rate rates[] = { { 44100.0, "44.1 kHz" }, { 48000.0, "48 kHz" }, { 96000.0, "96 kHz" }, { 192000.0, "192 kHz" } };

    for (const auto* heading : { "## KEYS, the keyboard sampler", "## Limits" })
    {
        SCOPED_TRACE (heading);
        const auto text = section (heading).replace ("\n", " ").replace ("  ", " ");
        EXPECT_TRUE (text.contains (inFrames)) << "the guide should say " << inFrames;
        for (const auto& rate : rates)
        {
            const auto seconds = std::round (frames / rate.hz * 10.0) / 10.0;
            const auto shown = seconds == std::floor (seconds) ? juce::String ((int) seconds) : juce::String (seconds, 1);
            const auto claim = shown + " seconds at " + rate.named;
            EXPECT_TRUE (text.contains (claim)) << "the guide should say \"" << claim << "\"";
        }
    }
}

// The finalizer's rows of knobs as the panel lays them out: each row's name at its left, its
// knobs at its height. The guide's table names, in each row, that row's knobs and no knob that
// only another row holds.
TEST (UserGuideClaims, TheFinalizersRowsAreThePanels)
{
    FinalizerPanel panel (nullptr);
    panel.setSize (1100, 491);

    std::map<juce::String, juce::StringArray> rows;
    for (auto* child : panel.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isVisible())
            for (const auto* name : { "WIDTH", "DIST", "ATOMIZE" })
                if (label->getText() == name)
                {
                    std::vector<juce::Component*> knobs;
                    for (auto* other : panel.getChildren())
                        if (dynamic_cast<juce::Slider*> (other) != nullptr && other->isVisible()
                            && other->getY() == label->getY() && other->getX() > label->getX())
                            knobs.push_back (other);
                    std::sort (knobs.begin(), knobs.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
                    for (auto* knob : knobs)
                        rows[name].add (knob->getName());
                }

    ASSERT_EQ (rows.size(), 3u) << "the panel's rows are not WIDTH, DIST and ATOMIZE";
    EXPECT_TRUE (rows["WIDTH"].contains ("ABOVE")) << rows["WIDTH"].joinIntoString (", ");
    EXPECT_TRUE (rows["ATOMIZE"].contains ("DENSITY")) << rows["ATOMIZE"].joinIntoString (", ");

    const auto finalizer = section ("### Finalizer");
    for (const auto& [name, knobs] : rows)
    {
        SCOPED_TRACE (name);
        const auto line = row (finalizer, name);
        ASSERT_TRUE (line.isNotEmpty()) << "the guide's table has no " << name << " row";
        for (const auto& knob : knobs)
            EXPECT_TRUE (line.contains (knob)) << "the row does not name " << knob << ":\n" << line;

        for (const auto& [otherName, others] : rows)
            for (const auto& knob : others)
                if (otherName != name && ! knobs.contains (knob))
                {
                    EXPECT_FALSE (line.contains (knob)) << "the row names " << otherName << "'s " << knob << ":\n" << line;
                }
    }
}

// Every knob of the Distortion Suite's three modes, and every labelled knob and fader of the
// Smart EQ's bands, is named in its panel's section.
TEST (UserGuideClaims, EveryDistortionAndSmartEqKnobIsNamed)
{
    const auto suite = section ("### Distortion Suite");
    for (const auto& info : DistortionSuiteProcessor::parameterInfo())
        EXPECT_TRUE (suite.contains (info.name)) << "the Distortion Suite's section does not name " << info.name;

    SmartEQ eq;
    std::set<juce::String> captions;
    for (auto* child : eq.getChildren())
        if (dynamic_cast<juce::Slider*> (child) != nullptr && child->getName().isNotEmpty())
            captions.insert (child->getName());
    EXPECT_GE (captions.size(), 25u) << "the Smart EQ's knobs were not found by their names";

    const auto smartEq = section ("### Smart EQ");
    for (const auto& caption : captions)
        EXPECT_TRUE (smartEq.contains (caption)) << "the Smart EQ's section does not name " << caption;
}

// A fresh window: the DelayVerb panel shows TIME, and NOTE and TYPE in its place once SpatialMax
// has switched SYNC on, as the guide says; F1 opens the Distortion Suite's menu every time,
// whether the panel is shown or not.
TEST (UserGuideClaims, AFreshWindowShowsWhatTheGuideSays)
{
    // On the desktop, as a user's: a menu opens only at a control that shows.
    const auto window = test_support::mainWindowOnDesktop();
    window->shutdownAudio();
    MainComponentKeysAccess access (*window);
    test_support::pumpFor (100);

    auto* delayVerb = dynamic_cast<DelayVerb*> (access.panels()[2].panel);
    ASSERT_NE (delayVerb, nullptr);
    const auto shows = [delayVerb] (const char* caption) { return delayVerb->findKnob (caption)->isVisible(); };

    const auto text = section ("### DelayVerb").replace ("\n", " ");
    for (const auto& spec : DelayVerb::knobTable())
        EXPECT_TRUE (text.contains (spec.caption)) << "the DelayVerb section does not name " << spec.caption;

    EXPECT_FALSE (delayVerb->syncButton.getToggleState());
    EXPECT_TRUE (shows ("TIME") && ! shows ("NOTE") && ! shows ("TYPE")) << "a fresh DelayVerb should show TIME";
    EXPECT_TRUE (text.contains ("SYNC is off at the start: TIME sets the delay")) << text;

    access.spatialMaxKnob().slider.setValue (20.0, juce::sendNotificationSync);
    test_support::pumpFor (50);
    EXPECT_TRUE (delayVerb->syncButton.getToggleState()) << "SpatialMax left SYNC off";
    EXPECT_TRUE (shows ("NOTE") && shows ("TYPE") && ! shows ("TIME")) << "SYNC on should show NOTE and TYPE";
    EXPECT_TRUE (text.contains ("SpatialMax switches SYNC on") && text.contains ("where TIME was")) << text;

    // F1, twice with the panel hidden and once shown: the mode menu each time, the panel as it was.
    const auto& state = *access.panels()[0].state;
    for (const bool shown : { false, false, true })
    {
        SCOPED_TRACE (shown ? "panel shown" : "panel hidden");
        if (shown)
        {
            auto* suite = dynamic_cast<DistortionSuite*> (access.panels()[0].panel);
            auto* hud = dynamic_cast<ColourHeadsUpDisplay*> (access.panels()[0].hud);
            ASSERT_TRUE (suite != nullptr && hud != nullptr);
            ASSERT_TRUE (EffectPanelSwitch::applyDistortionMenuResult (1, *access.panels()[0].state, *suite, *hud));
        }
        const auto before = state;
        EXPECT_TRUE (access.press (juce::KeyPress (juce::KeyPress::F1Key)));
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "F1 opened no menu";
        test_support::pumpFor (50);
        EXPECT_EQ (state, before) << "F1 changed the panel without the menu";
    }
}

// A new file, loaded or bounced from SIGNAL CAPTURE, plays at its own pitch and speed: the pitch
// knob goes back to 0 and the play head's speed with it, while its length mode and the pan stay
// as they were, as the main window's table says.
TEST (UserGuideClaims, ALoadOrABouncePutsThePitchBackToZeroAndKeepsThePan)
{
    const auto window = section ("## The main window");
    EXPECT_TRUE (row (window, "LOAD WAV").contains ("the pitch knob is back at 0 (its range and length mode stay as they were)"))
        << row (window, "LOAD WAV");
    EXPECT_TRUE (row (window, "pitch knob").contains ("Loading a file, or a bounce from SIGNAL CAPTURE, puts it back to 0"))
        << row (window, "pitch knob");

    auto mc = std::make_unique<MainComponent>();
    mc->setSize (1200, 800);
    mc->shutdownAudio();
    mc->prepareToPlay (512, 44100.0);
    MainComponentTestAccess access (*mc);
    auto& pitch = dynamic_cast<PitchKnob&> (access.child ("pitchKnob"));
    auto& pan = dynamic_cast<PanKnob&> (access.child ("panKnob"));
    auto& wave = dynamic_cast<WaveformView&> (access.child ("waveformView"));
    auto& capture = dynamic_cast<RecordingWindow&> (access.child ("recordingWindow"));

    const auto wav = juce::File::createTempFile (".wav");
    ASSERT_TRUE (audiofixtures::writeWav (wav, 44100.0, 2, 4410, audiofixtures::sine (440.0, 44100.0, 0.1f)));

    // A short take, as the capture leaves it, for the bounce.
    std::vector<float> left (4410, 0.25f), right (4410, -0.25f);
    capture.capture.beginTake();
    capture.pushSamples (left.data(), right.data(), (int) left.size());
    capture.capture.endTake();
    capture.sampleRate = 44100;
    capture.hasTake = true;

    const auto bounces = [] { return platform::scratchFolder().findChildFiles (juce::File::findFiles, false, "TavroFx_Bounce_*"); };
    const auto bouncesBefore = bounces();
    struct Load { const char* what; bool preserveLength; std::function<void()> load; };
    const Load loads[] = {
        { "LOAD WAV, varispeed", false, [&] { access.loadAndWait (wav); } },
        { "bounce, length kept", true, [&]
          {
              capture.bounceToWaveDisplay();
              ASSERT_TRUE (test_support::pumpUntil ([&] { return ! capture.isExporting(); }));
              test_support::waitForAudioLoad (*mc);
          } },
    };

    for (const auto& l : loads)
    {
        SCOPED_TRACE (l.what);
        const auto before = access.fileLabel().getText();
        pitch.handleRangeMenuResult (11);                           // +/- 24 semitones
        pitch.handleRangeMenuResult (l.preserveLength ? 2 : 1);
        pitch.handleRangeMenuResult (5);                            // +1 octave
        pan.handlePanMenuResult (PanKnob::hardLeftId);
        ASSERT_FLOAT_EQ (wave.getPlaybackSpeed(), l.preserveLength ? 1.0f : 2.0f);

        l.load();
        ASSERT_NE (access.fileLabel().getText(), before) << "nothing was loaded";
        EXPECT_EQ (pitch.getValue(), 0.0f);
        EXPECT_FLOAT_EQ (wave.getPlaybackSpeed(), 1.0f) << "the knob reads 0 but the file does not play at its speed";
        EXPECT_EQ (pitch.getPreserveLength(), l.preserveLength);
        EXPECT_EQ (pitch.getRangeSemitones(), 24);
        EXPECT_EQ (pan.getPan(), -1.0f) << "a load keeps the pan";
    }
    mc.reset();
    wav.deleteFile();
    for (const auto& f : bounces())
        if (! bouncesBefore.contains (f))
            f.deleteFile();
}

TEST (UserGuideClaims, TheGuideListsEveryReasonASaveGivesInItsOwnWords)
{
    // The paragraph of the failed save: the reasons it quotes, up to the words that introduce
    // the system's own.
    const auto guide = test_support::userguide::text().replace ("\n", " ");
    const auto paragraph = guide.fromFirstOccurrenceOf ("on the line under it, why: ", false, false)
                               .upToFirstOccurrenceOf ("after \"The system said:\"", false, false);
    ASSERT_TRUE (paragraph.isNotEmpty());

    // Every reason in the app's own words, over every error number, is quoted there; the rest
    // read as the system's, after the words the guide names.
    std::set<juce::String> ownWords;
    for (int error = 1; error < 134; ++error)
    {
        const auto reason = platform::failureReason (error);
        if (reason.startsWith ("The system said: "))
            continue;
        ownWords.insert (reason);
        EXPECT_TRUE (paragraph.contains ("\"" + reason + "\"")) << error << ": " << reason;
    }

    const auto tooLong = platform::extensionMadeTooLong (juce::File ("/m/" + juce::String::repeatedString ("n", 252)),
                                                         juce::File ("/m/" + juce::String::repeatedString ("n", 252) + ".wav"));
    ownWords.insert (tooLong);
    EXPECT_TRUE (paragraph.contains ("\"" + tooLong + "\"")) << tooLong;

    // And the guide promises no reason the app never gives: with the app's own words taken
    // out, nothing quoted is left.
    auto rest = paragraph;
    for (const auto& words : ownWords)
        rest = rest.replace ("\"" + words + "\"", "");
    EXPECT_FALSE (rest.contains ("\"")) << rest;
}
}  // namespace user_guide_claims_test
