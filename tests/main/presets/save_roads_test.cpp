#include <gtest/gtest.h>

#include "main/automation/AutomationFile.h"
#include "main/automation/MainComponentAutomationAccess.h"
#include "main/midi/MainComponentMidiAccess.h"
#include "main/presets/MainComponentPresetAccess.h"
#include "platform/FileFailure.h"
#include "support/HeldWriter.h"
#include "support/MessagePump.h"
#include "support/ScopedHome.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <unistd.h>

namespace save_roads_test
{

// The window's own saves (a preset chosen in the dialog, the quick preset, automation, the MIDI
// mappings): a file that is there is replaced only when the user says so, and no save holds
// the window while its disk is slow.

namespace
{
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    /** Answers the window's questions as the test decides; they wait until then. */
    struct Questions
    {
        explicit Questions (MainComponentTestAccess& a)
        {
            a.askQuestion() = [this] (const platform::Question& q, platform::Answer answer)
            {
                asked.push_back (q);
                answers.push_back (std::move (answer));
            };
        }

        void answer (const juce::String& button)
        {
            ASSERT_FALSE (answers.empty());
            const auto index = asked.back().buttons.indexOf (button);
            ASSERT_GE (index, 0) << button;
            auto a = std::move (answers.back());
            answers.pop_back();
            a (index);
        }

        std::vector<platform::Question> asked;
        std::vector<platform::Answer> answers;
    };

    using test_support::HeldWriter;

    const juce::KeyPress ctrlS ('s', juce::ModifierKeys::ctrlModifier, 0);

    /** A window in a home of its own, reached by every save road, whose questions wait for the
        test's answer. */
    struct Window
    {
        test_support::ScopedHome home;   // first: the window reads its files from here
        MainComponent mc;
        MainComponentPresetAccess a { mc };
        MainComponentAutomationAccess automation { mc };
        MainComponentMidiAccess midi { mc };
        Questions questions { a };
    };

    /** The roads that write the user's small files. */
    enum SmallSave { quickPreset, dialogPreset, automation, mappings };

    /** The file each road writes; the chosen ones in the Documents folder. */
    juce::File targetOf (SmallSave road, const juce::File& documents)
    {
        return road == quickPreset ? presetfile::quickPresetFile()
             : road == mappings    ? midimapping::mappingFile()
             : documents.getChildFile (road == automation ? "moves.json" : "mine.tavro");
    }

    /** Saves by `road` to its target; `dialogAsked` as for a dialog that already asked about
        replacing the file (the roads without a dialog ignore it). */
    void saveBy (Window& w, SmallSave road, const juce::File& target, bool dialogAsked = false)
    {
        switch (road)
        {
            case quickPreset:  EXPECT_TRUE (w.a.key (ctrlS)); break;
            case dialogPreset: w.a.saveToFile (target, dialogAsked); break;
            case automation:   w.automation.save (target, dialogAsked); break;
            case mappings:     w.midi.learnMenu (1); break;
        }
    }
}

TEST (SaveRoads, ADialogSaveOverAFileAsksAndKeepLeavesItByteForByte)
{
    enum Road { preset, automation };
    struct Case { const char* what; Road road; const char* name; bool dialogAsked; const char* answer; bool replaced; };
    const Case cases[] = {
        { "preset, kept", preset, "mine.tavro", false, "Keep File", false },
        { "preset, replaced", preset, "mine.tavro", false, "Replace", true },
        { "preset, the dialog asked", preset, "mine.tavro", true, nullptr, true },
        // The dialog asked about "mine", not about the "mine.tavro" the extension makes of it.
        { "preset, another name than the dialog's", preset, "mine", true, "Keep File", false },
        { "automation, kept", automation, "moves.json", false, "Keep File", false },
        { "automation, replaced", automation, "moves.json", false, "Replace", true },
        { "automation, the dialog asked", automation, "moves.json", true, nullptr, true },
    };

    const juce::MemoryBlock old ("old bytes\r\n\0\xfe", 13);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Window w;
        auto& a = w.a;
        auto& automationAccess = w.automation;
        auto& questions = w.questions;
        const auto& home = w.home;

        const auto folder = home.home.getChildFile ("saves");
        ASSERT_TRUE (folder.createDirectory());
        const auto chosen = folder.getChildFile (c.name);
        const auto target = c.road == preset ? presetfile::withPresetExtension (chosen) : chosen;
        ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));
        a.resetPresetColour();

        if (c.road == preset)
            a.saveToFile (chosen, c.dialogAsked);
        else
            automationAccess.save (chosen, c.dialogAsked);

        ASSERT_TRUE (a.waitForSaves());

        if (c.answer != nullptr)
        {
            ASSERT_EQ (questions.asked.size(), 1u);
            EXPECT_EQ (questions.asked[0].title, "Replace File?");
            EXPECT_TRUE (questions.asked[0].message.contains ("\"" + target.getFileName() + "\" already exists"));
            EXPECT_EQ (bytesOf (target), old) << "nothing is written before the answer";
            questions.answer (c.answer);
            ASSERT_TRUE (a.waitForSaves());
        }
        else
        {
            EXPECT_TRUE (questions.asked.empty());
        }

        if (c.replaced)
        {
            const auto wanted = c.road == preset ? presetfile::toText (a.createPresetJson(), true)
                                                 : automationfile::toText (automationAccess.events());
            EXPECT_EQ (target.loadFileAsString(), wanted);
        }
        else
        {
            EXPECT_EQ (bytesOf (target), old) << "the old file, byte for byte";
            EXPECT_EQ (a.presetColour(), juce::Colour (MainTimerSteps::presetNormalColour)) << "no saved flash";
        }

        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "no hidden file beside it";
        EXPECT_TRUE (a.warnings.empty());
    }
}

TEST (SaveRoads, TheQuickPresetAndTheMappingsReplaceTheirFixedFilesWithoutAQuestion)
{
    Window w;
    auto& a = w.a;
    ASSERT_TRUE (w.home.documents().createDirectory());
    const auto quick = presetfile::quickPresetFile();
    const auto mappings = midimapping::mappingFile();
    ASSERT_TRUE (quick.replaceWithText ("old quick preset"));
    ASSERT_TRUE (mappings.replaceWithText ("old mappings"));

    EXPECT_TRUE (a.key (ctrlS));
    w.midi.learnMenu (1);   // Clear All Mappings rewrites the file
    ASSERT_TRUE (a.waitForSaves());

    EXPECT_TRUE (w.questions.asked.empty());
    EXPECT_EQ (quick.loadFileAsString(), presetfile::toText (a.createPresetJson(), false));
    EXPECT_EQ (mappings.loadFileAsString(), "{\r\n}");
}

TEST (SaveRoads, AHeldWriterHoldsNeitherTheWindowNorTheFeedback)
{
    // Each road with a writer held at a gate: the message loop goes on answering, the file is
    // untouched and the button not yet flashed; once the writer goes on, the file is in place
    // and the flash (where there is one) arrives.
    struct Case { const char* what; SmallSave road; bool flashes; };
    const Case cases[] = {
        { "quick preset (Ctrl+S)", quickPreset, true },
        { "preset from the dialog", dialogPreset, true },
        { "automation", automation, false },
        { "MIDI mappings", mappings, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Window w;
        auto& a = w.a;
        HeldWriter writer;
        writer.install (a.fileSaves());
        a.resetPresetColour();

        const auto documents = w.home.documents();
        ASSERT_TRUE (documents.createDirectory());
        const auto target = targetOf (c.road, documents);

        saveBy (w, c.road, target);

        ASSERT_TRUE (test_support::pumpUntil ([&] { return writer.held() == 1; }));

        // The window answers while the disk does not (a loop that waited for the disk would
        // not come back while the write is held).
        EXPECT_TRUE (test_support::runPendingMessages());
        EXPECT_EQ (writer.held(), 1);
        EXPECT_FALSE (target.exists());
        EXPECT_EQ (a.presetColour(), juce::Colour (MainTimerSteps::presetNormalColour));

        writer.release();
        ASSERT_TRUE (a.waitForSaves());
        EXPECT_TRUE (target.existsAsFile());
        EXPECT_EQ (a.presetColour(), juce::Colour (c.flashes ? MainTimerSteps::presetSavedColour
                                                             : MainTimerSteps::presetNormalColour));
    }
}

TEST (SaveRoads, AFailedReplaceSaysSoAndKeepsTheOldFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "a read-only folder does not bind root";

    Window w;
    auto& a = w.a;
    const auto folder = w.home.home.getChildFile ("locked");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("mine.tavro");
    ASSERT_TRUE (target.replaceWithText ("old preset"));
    ::chmod (folder.getFullPathName().toRawUTF8(), 0555);

    a.saveToFile (target);
    ASSERT_TRUE (a.waitForSaves());
    w.questions.answer ("Replace");
    ASSERT_TRUE (a.waitForSaves());

    ASSERT_EQ (a.warnings.size(), 1u);
    EXPECT_EQ (a.warnings[0].title, "Save Failed");
    EXPECT_EQ (target.loadFileAsString(), "old preset");
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
}

TEST (SaveRoads, EveryFailedSaveSaysSoAndKeepsTheOldFile)
{
    // A full disk or a folder that refuses the write, on every road that writes the user's
    // small files.
    struct Case { const char* what; SmallSave road; const char* names; };
    const Case cases[] = {
        { "quick preset (Ctrl+S)", quickPreset, "preset" },
        { "preset from the dialog", dialogPreset, "preset" },
        { "automation", automation, "automation" },
        { "MIDI mappings", mappings, "MIDI mappings" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Window w;
        auto& a = w.a;
        a.fileSaves().setWriter ([] (const juce::File&, const juce::MemoryBlock&)
        {
            platform::noteFileError (ENOSPC);
            return false;
        });
        a.resetPresetColour();

        const auto documents = w.home.documents();
        ASSERT_TRUE (documents.createDirectory());
        const auto target = targetOf (c.road, documents);
        ASSERT_TRUE (target.replaceWithText ("the old file"));

        saveBy (w, c.road, target, true);

        ASSERT_TRUE (a.waitForSaves());
        ASSERT_EQ (a.warnings.size(), 1u);
        EXPECT_EQ (a.warnings[0].title, "Save Failed");
        EXPECT_TRUE (a.warnings[0].message.contains (c.names)) << a.warnings[0].message;
        EXPECT_TRUE (a.warnings[0].message.contains (target.getFullPathName())) << a.warnings[0].message;
        EXPECT_TRUE (a.warnings[0].message.endsWith ("\nThe disk is full.")) << a.warnings[0].message;
        EXPECT_EQ (target.loadFileAsString(), "the old file");
        EXPECT_EQ (a.presetColour(), juce::Colour (MainTimerSteps::presetNormalColour)) << "no flash for a failure";
    }
}

TEST (SaveRoads, EachFailedSaveSaysWhyUnderItsFirstSentenceAndPath)
{
    // Real failures where the file system gives them to anyone (root too): a folder that is
    // gone, a name past the limit; and, through the writer, a folder that refuses the write.
    enum Failure { folderGone, nameTooLong, readOnly };
    struct Case { const char* what; SmallSave road; Failure failure; const char* first; const char* reason; };
    const Case cases[] = {
        { "preset, folder gone", dialogPreset, folderGone, "Could not save preset to:", "The folder no longer exists." },
        { "preset, name too long", dialogPreset, nameTooLong, "Could not save preset to:", "The name is too long." },
        { "preset, read-only", dialogPreset, readOnly, "Could not save preset to:", "The folder is read-only." },
        { "automation, folder gone", automation, folderGone, "Could not save automation to:", "The folder no longer exists." },
        { "automation, name too long", automation, nameTooLong, "Could not save automation to:", "The name is too long." },
        { "quick preset, Documents is a file", quickPreset, folderGone, "Could not save preset to:", "The folder no longer exists." },
        { "quick preset, read-only", quickPreset, readOnly, "Could not save preset to:", "The folder is read-only." },
        { "MIDI mappings, their folder is a file", mappings, folderGone, "Could not save MIDI mappings to:", "The folder no longer exists." },
        { "MIDI mappings, read-only", mappings, readOnly, "Could not save MIDI mappings to:", "The folder is read-only." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Window w;
        auto& a = w.a;
        const auto documents = w.home.documents();
        auto target = targetOf (c.road, documents);

        if (c.failure == readOnly)
        {
            a.fileSaves().setWriter ([] (const juce::File&, const juce::MemoryBlock&)
            {
                platform::noteFileError (EROFS);
                return false;
            });
            ASSERT_TRUE (documents.createDirectory());
        }
        else if (c.failure == nameTooLong)
        {
            ASSERT_TRUE (documents.createDirectory());
            target = documents.getChildFile (juce::String::repeatedString ("n", 260) + target.getFileExtension());
        }
        else if (c.road == quickPreset || c.road == mappings)
        {
            // The folder these are made in is a plain file: it can be made no more than reached.
            ASSERT_TRUE (target.getParentDirectory().getParentDirectory().createDirectory());
            ASSERT_TRUE (target.getParentDirectory().replaceWithText ("not a folder"));
        }
        else
        {
            target = documents.getChildFile ("gone").getChildFile (target.getFileName());
        }

        saveBy (w, c.road, target, true);

        ASSERT_TRUE (a.waitForSaves());
        ASSERT_EQ (a.warnings.size(), 1u);
        EXPECT_EQ (a.warnings[0].title, "Save Failed");
        EXPECT_EQ (a.warnings[0].message, juce::String (c.first) + "\n" + target.getFullPathName() + "\n" + c.reason);
        EXPECT_FALSE (target.exists());
    }
}
}  // namespace save_roads_test
