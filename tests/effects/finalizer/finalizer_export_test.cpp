/*
 * Exercises the finalizer panel's export flow without opening any dialog: ExportRig swaps in a
 * chooser launcher that counts launches and keeps the completion callback. exportMenuFinished
 * takes a menu item id, records a proposal of start file and pattern, and creates a chooser.
 * exportChooserFinished then hands the chosen file and the item's format values to
 * onExportRequested through the message loop, so the tests pump messages before checking. An
 * existing target goes through askQuestion before it is handed on, and cancelled or unknown
 * choices do nothing.
 */
#include <gtest/gtest.h>

#include "FullPanelFixture.h"
#include "platform/Folders.h"
#include "support/MessagePump.h"

namespace finalizer_export_test
{

namespace
{
    // One recorded call to onExportRequested, holding the file and format values it received.
    struct ExportCall
    {
        juce::File file;
        int bitDepth = 0, sampleRate = 0;
        bool cdMaster = false, flac = false;
    };

    /** A panel whose choosers never open: the last launch is kept for the test to finish. */
    struct ExportRig : FullPanelRig
    {
        // The completion callback of the latest launch; each launch replaces it.
        std::function<void (const platform::FileDialog&)> pendingResult;
        int launches = 0;

        ExportRig()
        {
            // Stands in for the file dialog: it checks the save-mode flag, counts the launch and
            // keeps the callback instead of showing anything.
            fin.chooserLauncher = [this] (platform::FileDialog&, int flags, std::function<void (const platform::FileDialog&)> done)
            {
                EXPECT_TRUE ((flags & juce::FileBrowserComponent::saveMode) != 0);
                ++launches;
                pendingResult = std::move (done);
            };
        }
    };
}

TEST (FinalizerExport, MenuItemsProposeTheirFormat)
{
    ExportRig rig;
    auto& f = rig.fin;
    std::vector<ExportCall> calls;
    f.onExportRequested = [&] (const juce::File& file, int bits, int rate, bool cd, bool flac)
    {
        calls.push_back ({ file, bits, rate, cd, flac });
    };

    struct Case { int item; const char* name; const char* pattern; int bits, rate; bool cd, flac; };
    // Items 1 to 4 propose WAV and item 10 proposes FLAC, and only item 3 marks a CD master. Items
    // 2 and 10 share a start name, so only the pattern tells them apart.
    const Case cases[] = {
        { 1,  "Master_24bit_48k", "*.wav",  24, 48000, false, false },
        { 2,  "Master_24bit_44k", "*.wav",  24, 44100, false, false },
        { 3,  "Master_16bit_44k", "*.wav",  16, 44100, true,  false },
        { 4,  "Master_32bit_96k", "*.wav",  32, 96000, false, false },
        { 10, "Master_24bit_44k", "*.flac", 24, 44100, false, true },
    };
    const auto music = platform::musicFolder();

    for (const auto& c : cases)
    {
        calls.clear();
        f.exportMenuFinished (c.item);
        const auto& proposal = f.lastExportProposal;
        EXPECT_EQ (proposal.startFile, music.getChildFile (c.name)) << c.item;
        EXPECT_EQ (proposal.pattern, c.pattern) << c.item;
        ASSERT_NE (f.exportChooser, nullptr);

        // The chosen file is passed on as chosen, with the item's values.
        const auto chosen = music.getChildFile ("mine.xyz");
        // The chosen name differs from the proposal, which shows the callback receives the file as
        // chosen rather than the proposed one.
        f.exportChooserFinished (chosen, proposal.format);
        // The request arrives asynchronously, so the message loop is pumped until a call is
        // recorded.
        ASSERT_TRUE (test_support::pumpUntil ([&] { return ! calls.empty(); })) << c.item;
        ASSERT_EQ (calls.size(), 1u) << c.item;
        EXPECT_EQ (calls[0].file, chosen);
        EXPECT_EQ (calls[0].bitDepth, c.bits);
        EXPECT_EQ (calls[0].sampleRate, c.rate);
        EXPECT_EQ (calls[0].cdMaster, c.cd);
        EXPECT_EQ (calls[0].flac, c.flac);
    }
    // One launch for each of the five menu items above.
    EXPECT_EQ (rig.launches, 5);

    // A cancelled chooser, a dismissed menu and unknown ids do nothing.
    calls.clear();
    // An empty File stands for a cancelled chooser.
    f.exportChooserFinished (juce::File(), {});
    // 0 is a dismissed menu, 5 and 11 fall between the known ids, and 100 lies beyond the list.
    for (int ignored : { 0, 5, 11, 100 })
        f.exportMenuFinished (ignored);
    test_support::runPendingMessages();
    EXPECT_TRUE (calls.empty());
    EXPECT_EQ (rig.launches, 5);
}

TEST (FinalizerExport, SettingsItemReopensTheMenu)
{
    ExportRig rig;
    auto& f = rig.fin;

    std::vector<std::pair<int, juce::String>> items;
    const auto menu = f.buildExportMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID != 0)
            items.push_back ({ it.getItem().itemID, it.getItem().text });
    const std::vector<std::pair<int, juce::String>> expected {
        { 1, "WAV 24-bit 48kHz (Label Delivery)" }, { 2, "WAV 24-bit 44.1kHz (Streaming)" },
        { 3, "WAV 16-bit 44.1kHz (CD Master)" }, { 4, "WAV 32-bit Float 96kHz (Archival)" },
        { 10, "FLAC 24-bit (Lossless Compressed)" }, { 20, "Export Settings..." },
    };
    EXPECT_EQ (items, expected);

    // Item 20 shows the menu again instead of launching a chooser, and each time it increments
    // exportMenuShows.
    f.exportMenuFinished (20);
    EXPECT_EQ (f.exportMenuShows, 1);
    f.exportMenuFinished (20);
    EXPECT_EQ (f.exportMenuShows, 2);
    EXPECT_EQ (rig.launches, 0);
    // Dismissing the reopened menu and running pending messages keeps the menu from outliving the
    // test.
    juce::PopupMenu::dismissAllActiveMenus();
    test_support::runPendingMessages();
}

TEST (FinalizerExport, ConfirmingWithoutATargetWritesNothing)
{
    ExportRig rig;
    auto& f = rig.fin;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("export-none");
    folder.deleteRecursively();
    folder.createDirectory();

    f.exportMenuFinished (3);
    ASSERT_TRUE (rig.pendingResult != nullptr);
    // This rig sets no onExportRequested, so confirming a file must leave the empty folder empty.
    f.exportChooserFinished (folder.getChildFile ("Master_16bit_44k.wav"), f.lastExportProposal.format);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // A second export replaces the first chooser.
    auto* firstChooser = f.exportChooser.get();
    f.exportMenuFinished (10);
    EXPECT_NE (f.exportChooser.get(), firstChooser);
}
TEST (FinalizerExport, AnExistingFileIsHandedOnOnlyWhenTheUserSaysToReplaceIt)
{
    // A fresh folder keeps files from an earlier run out of the cases.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("export-over", "");
    ASSERT_TRUE (folder.createDirectory());
    const auto existing = folder.getChildFile ("Master_24bit_48k.wav");
    ASSERT_TRUE (existing.replaceWithText ("old master"));

    // An answer of -1 marks the case where no question is expected; answers 0 and 1 are passed to
    // the kept callback.
    struct Case { const char* what; bool dialogAsked; int answer; bool handedOn; };
    const Case cases[] = {
        { "kept", false, 1, false },
        { "replaced", false, 0, true },
        { "the dialog asked already", true, -1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ExportRig rig;
        auto& f = rig.fin;
        int handed = 0;
        f.onExportRequested = [&] (const juce::File&, int, int, bool, bool) { ++handed; };
        std::vector<platform::Answer> asked;
        f.askQuestion = [&] (const platform::Question& q, platform::Answer a)
        {
            EXPECT_EQ (q.title, "Replace File?");
            asked.push_back (std::move (a));
        };

        // The third argument says the dialog already asked about replacing, so no question
        // follows.
        f.exportChooserFinished (existing, {}, c.dialogAsked);

        if (c.answer >= 0)
        {
            ASSERT_TRUE (test_support::pumpUntil ([&] { return ! asked.empty(); }));
            EXPECT_EQ (handed, 0) << "nothing before the answer";
            asked[0] (c.answer);
        }

        test_support::runPendingMessages();
        EXPECT_EQ (handed, c.handedOn ? 1 : 0);
        EXPECT_EQ (asked.size(), c.answer >= 0 ? 1u : 0u);
        // Handing on only calls onExportRequested, which here just counts, so the existing file
        // keeps its contents in every case.
        EXPECT_EQ (existing.loadFileAsString(), "old master");
    }

    folder.deleteRecursively();
}

}  // namespace finalizer_export_test
