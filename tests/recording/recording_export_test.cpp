#include "RecordingWindowRig.h"

#include "platform/AudioFileDecode.h"
#include "platform/AudioFileGuard.h"
#include "platform/FileFailure.h"
#include "platform/Folders.h"
#include "support/AudioFixtures.h"
#include "support/MessagePump.h"
#include "support/RealtimeTrap.h"
#include "support/StandInReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <thread>
#include <unistd.h>

namespace recording_export_test
{

// Saving and bouncing the take: the five formats read back, the names, the menu, the texts,
// the failures that must keep an old file, and the bounce's hand-over to the main window.

namespace
{
    using Format = RecordingWindow::ExportFormat;

    float leftAt (size_t i) { return 0.6f * std::sin (0.013f * (float) i); }
    float rightAt (size_t i) { return 0.4f * std::cos (0.029f * (float) i) - 0.1f; }

    struct ExportRig : RecordingWindowRig
    {
        ExportRig (size_t frames = 3000, int rate = 48000)
        {
            if (frames > 0)
                makeTake (frames, rate);
        }

        void makeTake (size_t frames, int rate)
        {
            std::vector<float> left (frames), right (frames);
            for (size_t i = 0; i < frames; ++i)
            {
                left[i] = leftAt (i);
                right[i] = rightAt (i);
            }

            auto& w = *window;
            w.capture.beginTake();
            for (size_t done = 0; done < frames; done += 8192)
            {
                const auto n = (int) std::min<size_t> (8192, frames - done);
                w.pushSamples (left.data() + done, right.data() + done, n);
            }
            w.capture.endTake();
            w.sampleRate = rate;
            w.hasTake = true;
            w.exportButton.setEnabled (true);
        }

        /** Runs the message loop until the running write has reported. */
        bool waitForReport (size_t alertsBefore)
        {
            return test_support::pumpUntil ([&] { return ! window->isExporting() && alerts.size() > alertsBefore; });
        }

        const Alert& lastAlert() const { return alerts.back(); }

        audiofixtures::ScratchFolder scratch;
    };

    juce::Array<juce::File> bounceFilesIn (const juce::File& folder)
    {
        return folder.findChildFiles (juce::File::findFiles, false, "TavroFx_Bounce_*");
    }

    /** Every file in the folder, hidden ones included. */
    int filesIn (const juce::File& folder)
    {
        return folder.getNumberOfChildFiles (juce::File::findFiles, "*");
    }


    struct MenuItemView
    {
        juce::String text;
        int id;
        bool ticked;
        const juce::PopupMenu* subMenu;
    };

    std::vector<MenuItemView> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuItemView> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (! item.isSeparator)
                items.push_back ({ item.text, item.itemID, item.isTicked, item.subMenu.get() });
        }
        return items;
    }
}

TEST (RecordingExport, EveryFormatReadsBackAsTheTakeWithTwoChannelsAtItsRate)
{
    struct Case { Format format; const char* name; int bits; bool isFloat; float tolerance; };
    const Case cases[] = {
        { Format::Wav16, "take.wav", 16, false, 1.0f / 32767.0f },
        { Format::Wav24, "take.wav", 24, false, 1.0f / 8388607.0f },
        { Format::Wav32Float, "take.wav", 32, true, 0.0f },
        { Format::Flac16, "take.flac", 16, false, 1.0f / 32767.0f },
        { Format::Flac24, "take.flac", 24, false, 1.0f / 8388607.0f },
    };

    const size_t frames = 70001;   // more than one write chunk, not a whole number of them
    ExportRig rig (frames, 48000);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name + juce::String (" ") + juce::String (c.bits));
        rig.window->exportFormat = (int) c.format;
        const auto before = rig.alerts.size();
        rig.window->saveChosenFile (rig.scratch.file ("take"));
        ASSERT_TRUE (rig.waitForReport (before));

        const auto file = rig.scratch.file (c.name);
        EXPECT_EQ (rig.lastAlert().title, "Export Complete");
        EXPECT_EQ (rig.lastAlert().message, "Recording saved to:\n" + file.getFullPathName());
        EXPECT_EQ (rig.lastAlert().icon, juce::MessageBoxIconType::InfoIcon);

        auto reader = platform::AudioFileGuard::openReader (audiofixtures::formats(), file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), c.format >= Format::Flac16 ? "FLAC file" : "WAV file");
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_EQ (reader->lengthInSamples, (juce::int64) frames);
        EXPECT_EQ (reader->bitsPerSample, (unsigned int) c.bits);
        EXPECT_EQ (reader->usesFloatingPointData, c.isFloat);
        EXPECT_EQ (reader->metadataValues.size(), 0);

        juce::AudioBuffer<float> back (2, (int) frames);
        ASSERT_TRUE (reader->read (&back, 0, (int) frames, 0, true, true));
        float worst = 0.0f;
        for (size_t i = 0; i < frames; ++i)
        {
            worst = std::max (worst, std::abs (back.getSample (0, (int) i) - leftAt (i)));
            worst = std::max (worst, std::abs (back.getSample (1, (int) i) - rightAt (i)));
        }
        EXPECT_LE (worst, c.tolerance);
        if (c.isFloat)
        {
            EXPECT_EQ (worst, 0.0f) << "floats are stored unchanged";
        }

        reader.reset();
        file.deleteFile();
    }

    // Nothing else is left in the folder: no hidden temporary files.
    EXPECT_EQ (rig.scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 0);
    EXPECT_EQ (rig.scratch.folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
}

TEST (RecordingExport, TheMenuTicksTheFormatAndAChoiceOfFormatWritesNothing)
{
    ExportRig rig;
    auto& w = *rig.window;

    const auto checkMenu = [&] (const char* header, const char* ticked)
    {
        const auto menu = w.buildExportMenu();
        const auto items = itemsOf (menu);
        ASSERT_EQ (items.size(), 4u);
        EXPECT_EQ (items[0].text, header);
        ASSERT_NE (items[0].subMenu, nullptr);
        EXPECT_EQ (items[1].text, "Save to Computer...");
        EXPECT_EQ (items[1].id, 1);
        EXPECT_EQ (items[2].text, "Bounce to WaveDisplay");
        EXPECT_EQ (items[2].id, 2);
        EXPECT_EQ (items[3].text, "Cancel");
        EXPECT_EQ (items[3].id, 3);

        const auto formats = itemsOf (*items[0].subMenu);
        const char* const names[] = { "WAV 16-bit", "WAV 24-bit (Recommended)", "WAV 32-bit float",
                                      "FLAC 16-bit (Lossless)", "FLAC 24-bit (Lossless)" };
        ASSERT_EQ (formats.size(), 5u);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (formats[(size_t) i].text, names[i]);
            EXPECT_EQ (formats[(size_t) i].id, 10 + i);
            EXPECT_EQ (formats[(size_t) i].ticked, formats[(size_t) i].text == ticked) << names[i];
        }
    };

    checkMenu ("Export Format: WAV 24-bit", "WAV 24-bit (Recommended)");

    w.handleExportMenuResult (14);
    EXPECT_EQ (w.exportFormat, (int) Format::Flac24);
    checkMenu ("Export Format: FLAC 24-bit", "FLAC 24-bit (Lossless)");
    test_support::pumpFor (50);
    EXPECT_FALSE (w.isExporting());
    EXPECT_TRUE (bounceFilesIn (platform::scratchFolder()).isEmpty());
    EXPECT_TRUE (rig.alerts.empty());

    for (const int dismissed : { 0, 3, 99 })
        w.handleExportMenuResult (dismissed);
    EXPECT_EQ (w.exportFormat, (int) Format::Flac24);
    EXPECT_FALSE (w.isExporting());

    // Without a take the button's menu is only the box.
    ExportRig empty (0);
    empty.window->showExportMenu();
    ASSERT_EQ (empty.alerts.size(), 1u);
    EXPECT_EQ (empty.alerts[0].title, "Nothing to Export");
    EXPECT_EQ (empty.alerts[0].message, "No recording available. Record some audio first.");
    EXPECT_EQ (empty.alerts[0].icon, juce::MessageBoxIconType::WarningIcon);
    empty.window->handleExportMenuResult (1);
    empty.window->handleExportMenuResult (2);
    EXPECT_FALSE (empty.window->isExporting());
    EXPECT_FALSE (empty.window->hasPendingChooser());
}

TEST (RecordingExport, NamesFolderAndExtensions)
{
    ExportRig rig;
    auto& w = *rig.window;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // prefix, the date as eight digits, '_', the time as six digits, extension
    const auto stamped = [] (const juce::String& name, const juce::String& prefix, const juce::String& extension)
    {
        if (! name.startsWith (prefix) || ! name.endsWith (extension))
            return false;
        const auto stamp = name.substring (prefix.length(), name.length() - extension.length());
        return stamp.length() == 15 && stamp[8] == '_' && stamp.substring (0, 8).containsOnly ("0123456789")
               && stamp.substring (9).containsOnly ("0123456789");
    };

    // In the Music folder, named whether or not it is there: the dialog opens at home when it
    // is missing, and the window never asks the disk.
    const auto music = home.getChildFile ("Music");
    music.deleteRecursively();
    EXPECT_EQ (w.defaultSaveFile().getParentDirectory(), music);
    ASSERT_TRUE (music.createDirectory());
    auto name = w.defaultSaveFile();
    EXPECT_EQ (name.getParentDirectory(), music);
    EXPECT_TRUE (stamped (name.getFileName(), "Recording_", ".wav")) << name.getFileName();
    music.deleteRecursively();

    // Bounces go to the program's own folder in the user's cache, each under a name of its own
    // made there at once: the stamp, then _2, _3 ... within the same second. A file already at
    // a name is never touched.
    const auto scratch = home.getChildFile (".cache/TavroFx");
    EXPECT_EQ (platform::scratchFolder(), scratch);
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d_%H%M%S");
        ASSERT_TRUE (platform::ensureFolder (scratch));
        const auto existing = scratch.getChildFile ("TavroFx_Bounce_" + stamp + ".wav");
        ASSERT_TRUE (existing.replaceWithText ("another instance's bounce"));
        const auto first = RecordingWindow::nextBounceFile ((int) Format::Wav24);
        const auto second = RecordingWindow::nextBounceFile ((int) Format::Wav24);
        const auto flac = RecordingWindow::nextBounceFile ((int) Format::Flac16);
        const bool sameSecond = juce::Time::getCurrentTime().formatted ("%Y%m%d_%H%M%S") == stamp;

        EXPECT_EQ (existing.loadFileAsString(), "another instance's bounce");
        for (const auto& made : { first, second, flac })
        {
            EXPECT_EQ (made.getParentDirectory(), scratch);
            EXPECT_TRUE (made.existsAsFile()) << "made when named";
            EXPECT_EQ (made.getSize(), 0);
        }
        EXPECT_NE (first, second);
        EXPECT_TRUE (stamped (flac.getFileName(), "TavroFx_Bounce_", ".flac")) << flac.getFileName();

        for (const auto& f : { existing, first, second, flac })
            f.deleteFile();

        if (! sameSecond)
            continue;   // the second turned over in between
        EXPECT_EQ (first.getFileName(), "TavroFx_Bounce_" + stamp + "_2.wav");
        EXPECT_EQ (second.getFileName(), "TavroFx_Bounce_" + stamp + "_3.wav");
        break;
    }

    // With XDG_CACHE_HOME set, that folder; a relative one does not count.
    const auto cache = rig.scratch.file ("cache");
    ::setenv ("XDG_CACHE_HOME", cache.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (platform::scratchFolder(), cache.getChildFile ("TavroFx"));
    const auto inCache = RecordingWindow::nextBounceFile ((int) Format::Wav24);
    EXPECT_EQ (inCache.getParentDirectory(), cache.getChildFile ("TavroFx"));
    EXPECT_TRUE (inCache.existsAsFile());
    ::setenv ("XDG_CACHE_HOME", "relative/cache", 1);
    EXPECT_EQ (platform::scratchFolder(), scratch);
    ::unsetenv ("XDG_CACHE_HOME");

    EXPECT_TRUE (stamped (w.defaultSaveFile().getFileName(), "Recording_", ".wav"));
    w.exportFormat = (int) Format::Flac16;
    EXPECT_TRUE (stamped (w.defaultSaveFile().getFileName(), "Recording_", ".flac"));

    // A chosen file gets the format's extension unless it has it in any letter case.
    struct Case { Format format; const char* chosen; const char* written; };
    const Case cases[] = {
        { Format::Wav24, "take.mp3", "take.wav" },
        { Format::Wav24, "take", "take.wav" },
        { Format::Wav16, "TAKE.WAV", "TAKE.WAV" },
        { Format::Flac24, "take.wav", "take.flac" },
        { Format::Flac16, "Take.FLAC", "Take.FLAC" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (takefile::withFormatExtension (rig.scratch.file (c.chosen), (int) c.format),
                   rig.scratch.file (c.written)) << c.chosen;

    EXPECT_EQ (takefile::chooserPatternFor ((int) Format::Wav32Float), "*.wav;*.WAV");
    EXPECT_EQ (takefile::chooserPatternFor ((int) Format::Flac24), "*.flac;*.FLAC");

    // Through the save: take.mp3 is written as take.wav, and a file already there is replaced
    // once the user says so (the dialog asked about take.mp3, not about take.wav).
    w.exportFormat = (int) Format::Wav16;
    ASSERT_TRUE (rig.scratch.file ("take.wav").replaceWithText ("old"));
    w.saveChosenFile (rig.scratch.file ("take.mp3"), true);
    ASSERT_TRUE (test_support::pumpUntil ([&] { return ! rig.questions.empty(); }));
    rig.answer ("Replace");
    ASSERT_TRUE (rig.waitForReport (0));
    EXPECT_EQ (rig.lastAlert().title, "Export Complete");
    EXPECT_FALSE (rig.scratch.file ("take.mp3").exists());
    EXPECT_NE (platform::AudioFileGuard::openReader (audiofixtures::formats(), rig.scratch.file ("take.wav")), nullptr);

    // A cancelled chooser writes nothing.
    w.saveChosenFile (juce::File());
    EXPECT_FALSE (w.isExporting());
    EXPECT_EQ (rig.alerts.size(), 1u);
}

TEST (RecordingExport, AFailedWriteIsReportedAndKeepsTheFileThatWasThere)
{
    ExportRig rig;
    auto& w = *rig.window;

    // A folder that cannot exist: its parent is a plain file.
    ASSERT_TRUE (rig.scratch.file ("plain").replaceWithText ("x"));
    const auto impossible = rig.scratch.file ("plain").getChildFile ("take.wav");
    w.saveChosenFile (impossible);
    ASSERT_TRUE (rig.waitForReport (0));
    EXPECT_EQ (rig.lastAlert().title, "Export Failed");
    EXPECT_EQ (rig.lastAlert().message, "Could not save recording to:\n" + impossible.getFullPathName()
                                            + "\nThe folder no longer exists.");
    EXPECT_EQ (rig.lastAlert().icon, juce::MessageBoxIconType::WarningIcon);

    // A name past the file system's limit; a disk that fills up part-way (the stream fails as a
    // full disk's write does).
    const auto tooLong = rig.scratch.file (juce::String::repeatedString ("t", 260) + ".wav");
    auto before = rig.alerts.size();
    w.saveChosenFile (tooLong);
    ASSERT_TRUE (rig.waitForReport (before));
    EXPECT_EQ (rig.lastAlert().message, "Could not save recording to:\n" + tooLong.getFullPathName() + "\nThe name is too long.");

    // A name that fits until ".wav" is added: refused, the words blaming the extension; a byte
    // shorter, the name with ".wav" fits and saves.
    const auto typed = rig.scratch.file (juce::String::repeatedString ("n", 252));
    before = rig.alerts.size();
    w.saveChosenFile (typed);
    ASSERT_TRUE (rig.waitForReport (before));
    EXPECT_EQ (rig.lastAlert().title, "Export Failed");
    EXPECT_EQ (rig.lastAlert().message, "Could not save recording to:\n" + typed.getFullPathName()
                                            + ".wav\nThe name is too long once \".wav\" is added.");
    const auto fits = rig.scratch.file (juce::String::repeatedString ("n", 251));
    before = rig.alerts.size();
    w.saveChosenFile (fits);
    ASSERT_TRUE (rig.waitForReport (before));
    EXPECT_EQ (rig.lastAlert().title, "Export Complete");
    EXPECT_TRUE (fits.withFileExtension ("wav").existsAsFile());

    struct FullDisk : juce::MemoryOutputStream
    {
        bool write (const void* data, size_t bytes) override
        {
            if (getDataSize() + bytes <= 4096)
                return juce::MemoryOutputStream::write (data, bytes);
            platform::noteFileError (ENOSPC);
            return false;
        }
    };
    w.openExportStream = [] (const juce::File&) { return std::make_unique<FullDisk>(); };
    const auto full = rig.scratch.file ("full.wav");
    before = rig.alerts.size();
    w.saveChosenFile (full);
    ASSERT_TRUE (rig.waitForReport (before));
    EXPECT_EQ (rig.lastAlert().title, "Export Failed");
    EXPECT_EQ (rig.lastAlert().message, "Could not save recording to:\n" + full.getFullPathName() + "\nThe disk is full.");
    EXPECT_FALSE (full.exists());
    w.openExportStream = nullptr;

    // A read-only folder (permissions bind only a user without root's rights).
    if (::geteuid() != 0)
    {
        const auto locked = rig.scratch.file ("locked");
        ASSERT_TRUE (locked.createDirectory());
        ASSERT_TRUE (locked.getChildFile ("take.wav").replaceWithText ("old take"));
        ASSERT_TRUE (locked.setReadOnly (true, false));
        ::chmod (locked.getFullPathName().toRawUTF8(), 0555);
        const auto before = rig.alerts.size();
        w.saveChosenFile (locked.getChildFile ("take.wav"));
        ASSERT_TRUE (test_support::pumpUntil ([&] { return ! rig.questions.empty(); }));
        rig.answer ("Replace");
        ASSERT_TRUE (rig.waitForReport (before));
        EXPECT_EQ (rig.lastAlert().title, "Export Failed");
        EXPECT_EQ (locked.getChildFile ("take.wav").loadFileAsString(), "old take");
        ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
    }

    // The writer itself, for failures the file system will not produce on demand: the old file
    // stays and no hidden file is left beside it.
    const auto take = takefile::TakeAudio::copyOf (w.capture.leftSamples(), w.capture.rightSamples(), 3000, 44100);
    const auto target = rig.scratch.file ("kept.wav");

    struct FailingStream : juce::MemoryOutputStream
    {
        bool write (const void* data, size_t bytes) override
        {
            return getDataSize() + bytes <= 4096 && juce::MemoryOutputStream::write (data, bytes);
        }
    };

    struct Case { const char* what; int format; takefile::TakeAudio take; takefile::WriteOptions options; };
    std::vector<Case> cases;
    cases.push_back ({ "a stream that fails part-way", 1, *take, {} });
    cases.back().options.openStream = [] (const juce::File&) { return std::make_unique<FailingStream>(); };
    cases.push_back ({ "a stream that fails part-way, FLAC", 4, *take, {} });
    cases.back().options.openStream = cases[0].options.openStream;
    cases.push_back ({ "a write stopped half-way", 2, *take, {} });
    cases.back().options.shouldStop = [calls = std::make_shared<int> (0)] { return ++*calls > 0; };
    cases.push_back ({ "no usable sample rate", 4, *take, {} });
    cases.back().take.sampleRate = 0;

    for (const auto& c : cases)
    {
        ASSERT_TRUE (target.replaceWithText ("old take"));
        EXPECT_FALSE (takefile::write (c.take, c.format, target, c.options)) << c.what;
        EXPECT_EQ (target.loadFileAsString(), "old take") << c.what;
        EXPECT_EQ (rig.scratch.folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << c.what;
    }

    // A folder in the target's place is not replaced.
    const auto folderTarget = rig.scratch.file ("folder.wav");
    ASSERT_TRUE (folderTarget.createDirectory());
    EXPECT_FALSE (takefile::write (*take, 1, folderTarget));
    EXPECT_TRUE (folderTarget.isDirectory());
}

TEST (RecordingExport, ALongTakeIsWrittenBehindTheWindowAndAClosingWindowLeavesNoFile)
{
    ExportRig rig (48000 * 20, 48000);
    auto& w = *rig.window;
    w.exportFormat = (int) Format::Flac24;
    const auto target = rig.scratch.file ("long.flac");

    w.saveChosenFile (target);
    EXPECT_TRUE (test_support::pumpUntil ([&] { return w.isExporting(); })) << "the call returns while the file is written";
    EXPECT_FALSE (target.exists());
    EXPECT_TRUE (w.exportButton.isEnabled()) << "a write running never stands in the way of another";
    EXPECT_TRUE (w.infoLabel.getText().contains (" | SAVING ")) << w.infoLabel.getText();

    ASSERT_TRUE (rig.waitForReport (0));
    EXPECT_EQ (rig.lastAlert().title, "Export Complete");
    EXPECT_TRUE (w.exportButton.isEnabled());
    EXPECT_FALSE (w.infoLabel.getText().contains ("SAVING"));
    auto reader = platform::AudioFileGuard::openReader (audiofixtures::formats(), target);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 48000 * 20);
    reader.reset();
    target.deleteFile();

    // The window goes while its file is being written: no file, no hidden file, no report. The
    // writer is let go of and stops at its next chunk.
    // (As a dialog that asked already: the write starts at once, with no message loop run
    // before the window goes.)
    const int runningBefore = TakeWriteJob::getRunning();
    w.saveChosenFile (target, true);
    ASSERT_TRUE (w.isExporting());
    rig.window.reset();
    EXPECT_TRUE (test_support::pumpUntil ([&] { return TakeWriteJob::getRunning() == runningBefore; }));
    test_support::runPendingMessages();
    EXPECT_FALSE (target.exists());
    EXPECT_EQ (rig.scratch.folder.findChildFiles (juce::File::findFiles, false, "*").size(), 0);
    EXPECT_EQ (rig.alerts.size(), 1u);
}

TEST (RecordingExport, ATakeAtTheCapSavesWholeInEveryWavFormat)
{
    // The longest take the panel holds (300 s at 48 kHz, 115 MB of samples) through the same
    // save a user makes: every frame arrives and the header says how many.
    const size_t frames = TakeCapture::maxTakeFrames;
    ExportRig rig (frames, 48000);
    ASSERT_EQ (rig.window->capture.takeLength(), frames);

    struct Case { Format format; int bits; };
    for (const auto& c : { Case { Format::Wav24, 24 }, Case { Format::Wav32Float, 32 }, Case { Format::Wav16, 16 } })
    {
        SCOPED_TRACE (c.bits);
        rig.window->exportFormat = (int) c.format;
        const auto before = rig.alerts.size();
        const auto file = rig.scratch.file ("long.wav");
        rig.window->saveChosenFile (file);
        ASSERT_TRUE (test_support::pumpUntil ([&] { return ! rig.window->isExporting() && rig.alerts.size() > before; },
                                              300000));
        EXPECT_EQ (rig.lastAlert().title, "Export Complete") << rig.lastAlert().message;

        auto reader = platform::AudioFileGuard::openReader (audiofixtures::formats(), file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_EQ (reader->bitsPerSample, (unsigned int) c.bits);
        EXPECT_EQ (reader->lengthInSamples, (juce::int64) frames);
        const auto dataBytes = (juce::int64) frames * 2 * c.bits / 8;
        EXPECT_GE (file.getSize(), dataBytes + 44);
        EXPECT_LT (file.getSize(), dataBytes + 512);

        // The last frames are the take's last frames.
        juce::AudioBuffer<float> back (2, 64);
        ASSERT_TRUE (reader->read (&back, 0, 64, (juce::int64) frames - 64, true, true));
        for (int i = 0; i < 64; ++i)
        {
            EXPECT_NEAR (back.getSample (0, i), leftAt (frames - 64 + (size_t) i), 1.0f / 32000.0f);
            EXPECT_NEAR (back.getSample (1, i), rightAt (frames - 64 + (size_t) i), 1.0f / 32000.0f);
        }

        reader.reset();
        file.deleteFile();
    }
}

TEST (RecordingExport, ANewTakeBegunWhileTheLastIsSavedLeavesTheSavedTakeWhole)
{
    // The save reads the take where it was recorded: nothing take-sized is copied on the
    // window's thread. While the save's disk stalls, the user discards the take and records a
    // new one of the same length through the panel, stops it and closes the panel: the file
    // that arrives is the first take, every frame of it.
    const size_t frames = 48000 * 20;
    ExportRig rig (frames, 48000);
    auto& w = *rig.window;
    w.exportFormat = (int) Format::Wav32Float;
    auto gate = std::make_shared<standin::Gate>();
    w.openExportStream = [gate] (const juce::File& file) -> std::unique_ptr<juce::OutputStream>
    {
        return std::make_unique<standin::StalledFileStream> (file, gate);
    };
    const auto target = rig.scratch.file ("first.wav");

    {
        testing_rt::RealtimeScope scope;
        w.saveChosenFile (target, true);

        if (testing_rt::trapAvailable())
        {
            EXPECT_LT (scope.counts().largestAllocation, 1u << 20) << "the take was copied on the window's thread";
        }
    }

    ASSERT_TRUE (w.isExporting());
    ASSERT_TRUE (gate->waitForReader (60000));

    w.toggleRecording();
    rig.answer ("Discard and Record");
    rig.ticks (150);
    ASSERT_TRUE (w.isRecording.load());
    rig.pushFrames (frames, 0.9f);
    w.toggleRecording();
    rig.ticks (150);
    ASSERT_FALSE (w.isRecording.load());
    ASSERT_EQ (w.capture.takeLength(), frames);
    EXPECT_GT (w.capture.leftSamples()[frames / 2], 0.5f) << "the new take holds the new signal";
    w.close();

    const auto before = rig.alerts.size();
    gate->open();
    ASSERT_TRUE (rig.waitForReport (before));
    EXPECT_EQ (rig.lastAlert().title, "Export Complete") << rig.lastAlert().message;

    auto reader = platform::AudioFileGuard::openReader (audiofixtures::formats(), target);
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, (juce::int64) frames);

    int wrong = 0;
    juce::AudioBuffer<float> back (2, 8192);
    for (size_t done = 0; done < frames; done += 8192)
    {
        const auto n = (int) std::min<size_t> (8192, frames - done);
        ASSERT_TRUE (reader->read (&back, 0, n, (juce::int64) done, true, true));
        for (int i = 0; i < n; ++i)
            wrong += back.getSample (0, i) != leftAt (done + (size_t) i) || back.getSample (1, i) != rightAt (done + (size_t) i);
    }
    EXPECT_EQ (wrong, 0) << "frames of the saved file that are not the first take's";
}

TEST (RecordingExport, ASaveThatCannotStartSaysSoWithItsPath)
{
    // The take chosen is gone (a new one began while the target was looked at): the user is
    // told the save failed, not left with no file and no word.
    ExportRig rig;
    auto& w = *rig.window;
    const auto target = rig.scratch.file ("gone.wav");

    w.saveChosenFile (target);
    w.capture.beginTake();
    ASSERT_TRUE (rig.waitForReport (0));
    EXPECT_EQ (rig.lastAlert().title, "Export Failed");
    EXPECT_EQ (rig.lastAlert().message, "Could not save recording to:\n" + target.getFullPathName());   // no disk's reason
    EXPECT_FALSE (target.exists());
}

TEST (RecordingExport, ClosingTheWindowWithTheChooserOpenWritesNothing)
{
    ExportRig rig;
    auto& w = *rig.window;
    std::vector<std::function<void (const juce::File&, bool)>> launched;
    w.launchSaveChooser = [&] (platform::FileDialog&, std::function<void (const juce::File&, bool)> onChosen)
    {
        launched.push_back (std::move (onChosen));
    };

    // A second save replaces the first chooser: only the latest may complete.
    w.saveRecording();
    w.saveRecording();
    ASSERT_EQ (launched.size(), 2u);
    EXPECT_TRUE (w.hasPendingChooser());
    launched[0] (rig.scratch.file ("first.wav"), false);
    EXPECT_FALSE (w.isExporting());

    w.close();
    EXPECT_FALSE (w.hasPendingChooser());
    launched[1] (rig.scratch.file ("second.wav"), false);
    test_support::pumpFor (50);
    EXPECT_FALSE (w.isExporting());
    EXPECT_EQ (rig.scratch.folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 0);
    EXPECT_TRUE (rig.alerts.empty());
}

TEST (RecordingExport, ABounceIsHandedToTheMainWindowOnceBeforeItsBox)
{
    ExportRig rig (5000, 44100);
    auto& w = *rig.window;
    const auto bounceFolder = platform::scratchFolder();

    std::vector<juce::File> handed;
    size_t alertsWhenHanded = 99;
    bool accept = true;
    w.onFileBounced = [&] (const juce::File& file, RecordingWindow::BounceDone done)
    {
        handed.push_back (file);
        alertsWhenHanded = rig.alerts.size();
        // The main window's one loader, which answers later, on the message thread.
        auto loaded = audiofile::decode (audiofixtures::formats(), file);
        const bool ok = accept && loaded.audio != nullptr && loaded.audio->getLength() == 5000;
        juce::MessageManager::callAsync ([done, ok]
        {
            done (ok ? RecordingWindow::BounceLoad::loaded : RecordingWindow::BounceLoad::refused);
        });
    };

    // A FLAC bounce is named .flac, so the loader takes it.
    w.exportFormat = (int) Format::Flac24;
    w.bounceToWaveDisplay();
    ASSERT_TRUE (rig.waitForReport (0));
    ASSERT_EQ (handed.size(), 1u);
    EXPECT_EQ (alertsWhenHanded, 0u) << "loaded before the box";
    EXPECT_EQ (handed[0].getFileExtension(), ".flac");
    EXPECT_EQ (handed[0].getParentDirectory(), bounceFolder);
    EXPECT_EQ (rig.lastAlert().title, "Bounce Complete");
    EXPECT_EQ (rig.lastAlert().message,
               "Recording bounced to WaveDisplay!\n\nThe recording is now loaded in the main waveform view.");
    EXPECT_EQ (rig.lastAlert().icon, juce::MessageBoxIconType::InfoIcon);

    // Three bounces leave only the one that is loaded.
    w.exportFormat = (int) Format::Wav24;
    for (int i = 0; i < 2; ++i)
    {
        const auto before = rig.alerts.size();
        w.bounceToWaveDisplay();
        ASSERT_TRUE (rig.waitForReport (before));
    }
    ASSERT_EQ (handed.size(), 3u);
    // The earlier ones go on a thread of their own, so that a stalled disk holds that, not the window.
    EXPECT_TRUE (test_support::pumpUntil ([&] { return bounceFilesIn (bounceFolder).size() == 1; }));
    const auto left = bounceFilesIn (bounceFolder);
    ASSERT_EQ (left.size(), 1);
    EXPECT_EQ (left[0], handed[2]);

    // A bounce the main window refuses is a failed bounce, and its file goes.
    accept = false;
    auto before = rig.alerts.size();
    w.bounceToWaveDisplay();
    ASSERT_TRUE (rig.waitForReport (before));
    EXPECT_EQ (rig.lastAlert().title, "Bounce Failed");
    EXPECT_EQ (rig.lastAlert().message, "Could not bounce recording to WaveDisplay.");
    EXPECT_EQ (rig.lastAlert().icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_TRUE (test_support::pumpUntil ([&] { return ! handed.back().exists(); }));
    EXPECT_EQ (bounceFilesIn (bounceFolder).size(), 1) << "the loaded one";

    // A load that a newer choice replaced is no failure: no box, and its file stays until a
    // later bounce is in use.
    std::vector<RecordingWindow::BounceDone> answers;
    w.onFileBounced = [&] (const juce::File& file, RecordingWindow::BounceDone done)
    {
        handed.push_back (file);
        answers.push_back (std::move (done));
    };
    before = rig.alerts.size();
    w.bounceToWaveDisplay();
    ASSERT_TRUE (test_support::pumpUntil ([&] { return ! w.isExporting() && answers.size() == 1; }));
    const auto replaced = handed.back();
    answers[0] (RecordingWindow::BounceLoad::superseded);
    test_support::runPendingMessages();
    EXPECT_EQ (rig.alerts.size(), before);
    EXPECT_TRUE (replaced.existsAsFile());

    // Not loaded at all, because a file was chosen there while this one was written: the box
    // says so, and the file stays as a replaced bounce's does.
    w.bounceToWaveDisplay();
    ASSERT_TRUE (test_support::pumpUntil ([&] { return ! w.isExporting() && answers.size() == 2; }));
    const auto overtaken = handed.back();
    answers[1] (RecordingWindow::BounceLoad::overtaken);
    ASSERT_EQ (rig.alerts.size(), before + 1);
    EXPECT_EQ (rig.lastAlert().title, "Bounce Not Loaded");
    EXPECT_EQ (rig.lastAlert().icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_TRUE (overtaken.existsAsFile());
    EXPECT_TRUE (replaced.existsAsFile());

    // With no main window to hand it to, the box shows all the same.
    w.onFileBounced = nullptr;
    before = rig.alerts.size();
    w.bounceToWaveDisplay();
    ASSERT_TRUE (rig.waitForReport (before));
    EXPECT_EQ (rig.lastAlert().title, "Bounce Complete");

    // The panel takes its last bounce with it (removed off the window's thread, so waited for).
    rig.window.reset();
    EXPECT_TRUE (test_support::pumpUntil ([&] { return bounceFilesIn (bounceFolder).isEmpty(); }));
}

TEST (RecordingExport, TwoPanelsBouncingInTheSameSecondWriteTwoFilesAndEachTakesOnlyItsOwn)
{
    // Two instances of the program, or two bounces of one, within one second: each file is its
    // own, and the first panel to go leaves the other's file where it is.
    const auto bounceFolder = platform::scratchFolder();

    for (int attempt = 0; attempt < 5; ++attempt)
    {
        ExportRig first (3000, 44100), second (3000, 44100);
        // The two writes run side by side and may end in either order: each panel's own slot.
        std::vector<juce::File> handed (2);
        for (int i = 0; i < 2; ++i)
            (i == 0 ? first : second).window->onFileBounced = [&handed, i] (const juce::File& file, RecordingWindow::BounceDone done)
            {
                handed[(size_t) i] = file;
                done (RecordingWindow::BounceLoad::loaded);
            };

        const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d_%H%M%S");
        first.window->bounceToWaveDisplay();
        second.window->bounceToWaveDisplay();
        ASSERT_TRUE (first.waitForReport (0));
        ASSERT_TRUE (second.waitForReport (0));
        ASSERT_NE (handed[0], juce::File());
        ASSERT_NE (handed[1], juce::File());
        EXPECT_EQ (first.lastAlert().title, "Bounce Complete");
        EXPECT_EQ (second.lastAlert().title, "Bounce Complete");
        EXPECT_NE (handed[0], handed[1]);
        EXPECT_EQ (bounceFilesIn (bounceFolder).size(), 2);

        for (const auto& file : handed)
            EXPECT_NE (audiofile::decode (audiofixtures::formats(), file).audio, nullptr) << file.getFileName();

        first.window.reset();
        EXPECT_TRUE (test_support::pumpUntil ([&] { return ! handed[0].exists(); }));
        EXPECT_TRUE (handed[1].existsAsFile()) << "the other panel's bounce stays";
        second.window.reset();
        EXPECT_TRUE (test_support::pumpUntil ([&] { return bounceFilesIn (bounceFolder).isEmpty(); }));

        if (handed[0].getFileName().contains (stamp) && handed[1].getFileName().contains (stamp))
            break;   // otherwise the second turned over between the two: try again
    }
}

TEST (RecordingExport, AClosingWindowLetsAStalledWriteGoAndTheWriterRemovesItsOwnFile)
{
    // A save to a share that stalls, and a bounce whose disk does: the panel goes (the app
    // quits) without waiting for it, nothing is left under the chosen or the bounce's name, and once
    // the disk answers the let-go writer removes what it had written, hidden file and all.
    struct Case { const char* what; bool bounce; };
    for (const auto& c : { Case { "save", false }, Case { "bounce", true } })
    {
        SCOPED_TRACE (c.what);
        ExportRig rig (48000 * 2, 48000);
        auto gate = std::make_shared<standin::Gate>();
        rig.window->openExportStream = [gate] (const juce::File& file) -> std::unique_ptr<juce::OutputStream>
        {
            return std::make_unique<standin::StalledFileStream> (file, gate);
        };
        rig.window->onFileBounced = [] (const juce::File&, RecordingWindow::BounceDone done) { done (RecordingWindow::BounceLoad::loaded); };

        // However the panel's end goes, the disk answers in the end (a panel that waited for it
        // goes only then, and fails).
        std::promise<void> ended;
        auto answer = std::async (std::launch::async, [gate, until = ended.get_future()]
        {
            until.wait_for (std::chrono::seconds (30));
            gate->open();
        });

        const auto folder = c.bounce ? platform::scratchFolder() : rig.scratch.folder;
        const auto target = rig.scratch.file ("held.wav");
        const int runningBefore = TakeWriteJob::getRunning();

        if (c.bounce)
            rig.window->bounceToWaveDisplay();
        else
            rig.window->saveChosenFile (target);

        ASSERT_TRUE (test_support::pumpUntil ([&] { return rig.window->isExporting(); }));
        ASSERT_TRUE (gate->waitForReader (10000));
        const auto written = c.bounce ? bounceFilesIn (folder) : juce::Array<juce::File> { target };
        ASSERT_EQ (written.size(), 1);

        rig.window.reset();
        EXPECT_TRUE (gate->stillShut()) << "the panel waited for the disk";
        EXPECT_FALSE (written[0].exists());

        gate->open();
        EXPECT_TRUE (test_support::pumpUntil ([&] { return TakeWriteJob::getRunning() == runningBefore; }));
        test_support::runPendingMessages();
        EXPECT_FALSE (written[0].exists());
        EXPECT_EQ (filesIn (folder), 0) << "the writer's hidden file";
        EXPECT_TRUE (rig.alerts.empty());
        ended.set_value();
    }
}

TEST (RecordingExport, ASaveDroppedAtQuitLeavesNoPartialFileWhileItsDiskStillStalls)
{
    // The user chose "Quit and lose it" while a save waited on a share: the process may end
    // before the share ever answers the write, so the hidden file goes by its name now.
    ExportRig rig (48000 * 2, 48000);
    auto gate = std::make_shared<standin::Gate>();
    rig.window->openExportStream = [gate] (const juce::File& file) -> std::unique_ptr<juce::OutputStream>
    {
        return std::make_unique<standin::StalledFileStream> (file, gate);
    };

    const auto target = rig.scratch.file ("held.wav");
    const int runningBefore = TakeWriteJob::getRunning();
    rig.window->saveChosenFile (target);
    ASSERT_TRUE (test_support::pumpUntil ([&] { return rig.window->isExporting(); }));
    ASSERT_TRUE (gate->waitForReader (10000));
    EXPECT_EQ (rig.window->savingTo(), target) << "a quit names the file still being written";
    ASSERT_EQ (filesIn (rig.scratch.folder), 1) << "the hidden file being written";

    rig.window.reset();
    EXPECT_TRUE (test_support::pumpUntil ([&] { return filesIn (rig.scratch.folder) == 0; }))
        << "the partial file stayed while its write was held";
    EXPECT_FALSE (target.exists());

    gate->open();
    EXPECT_TRUE (test_support::pumpUntil ([&] { return TakeWriteJob::getRunning() == runningBefore; }));
    EXPECT_EQ (filesIn (rig.scratch.folder), 0);
}

TEST (RecordingExport, ARescueSaveIsWrittenWhileAnEarlierWriteIsHeldByItsDisk)
{
    // A save to a share that stopped answering holds its writer; the user saves the take again
    // to the local disk (as "Save Take..." in the quit's "Keep This Recording?" does). The
    // rescue is written and said, the held save stays named for the quit, and once the share
    // answers its own save completes and is said too. A second rescue to a missing folder
    // fails with its own report, not the held one's.
    ExportRig rig (48000 * 3, 48000);
    auto& w = *rig.window;
    w.exportFormat = (int) Format::Wav24;
    auto gate = std::make_shared<standin::Gate>();
    const auto share = rig.scratch.file ("share");
    ASSERT_TRUE (share.createDirectory());
    w.openExportStream = [gate, share] (const juce::File& file) -> std::unique_ptr<juce::OutputStream>
    {
        if (file.isAChildOf (share))
            return std::make_unique<standin::StalledFileStream> (file, gate);
        return std::make_unique<juce::FileOutputStream> (file);
    };

    const auto held = share.getChildFile ("held.wav");
    w.saveChosenFile (held, true);
    ASSERT_TRUE (gate->waitForReader (10000));

    const auto rescue = rig.scratch.file ("rescue.wav");
    std::function<void (const juce::File&, bool)> chosen;
    w.launchSaveChooser = [&chosen] (platform::FileDialog&, std::function<void (const juce::File&, bool)> onChosen)
    {
        chosen = std::move (onChosen);
    };
    w.saveBeforeQuit();   // the quit's Save Take..., its dialog answered with the local disk
    ASSERT_TRUE (chosen);
    chosen (rescue, true);
    EXPECT_TRUE (w.isExporting());
    EXPECT_EQ (w.savesRunning(), (juce::Array<juce::File> { held, rescue }));

    ASSERT_TRUE (test_support::pumpUntil ([&] { return rig.alerts.size() == 1; }));
    EXPECT_EQ (rig.lastAlert().title, "Export Complete") << rig.lastAlert().message;
    EXPECT_TRUE (rig.lastAlert().message.contains (rescue.getFullPathName()));
    EXPECT_FALSE (w.takeIsUnsaved()) << "the rescue saved the take";
    auto reader = platform::AudioFileGuard::openReader (audiofixtures::formats(), rescue);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 48000 * 3);
    reader.reset();

    EXPECT_TRUE (gate->stillShut());
    EXPECT_EQ (w.savingTo(), held) << "a quit still names the held save";
    EXPECT_FALSE (held.exists());

    const auto missing = rig.scratch.file ("gone/rescue.wav");
    w.saveChosenFile (missing, true);
    ASSERT_TRUE (test_support::pumpUntil ([&] { return rig.alerts.size() == 2; }));
    EXPECT_EQ (rig.lastAlert().title, "Export Failed");
    EXPECT_TRUE (rig.lastAlert().message.contains (missing.getFullPathName())) << rig.lastAlert().message;

    gate->open();
    ASSERT_TRUE (rig.waitForReport (2));
    EXPECT_EQ (rig.lastAlert().title, "Export Complete");
    EXPECT_TRUE (rig.lastAlert().message.contains (held.getFullPathName()));
    EXPECT_TRUE (held.existsAsFile());
    EXPECT_FALSE (w.isExporting());
}

TEST (RecordingExport, ABouncesFileIsMadeOnTheWritingThreadSoAStalledCacheHoldsOnlyTheWrite)
{
    // The cache folder on a share that stalls: making the bounce's file (the folder, then an
    // exclusive name) waits, the window does not, and the bounce completes once the disk answers.
    ExportRig rig (48000, 48000);
    auto answered = std::make_shared<std::atomic<bool>> (false);
    auto madeOnTheWindowsThread = std::make_shared<std::atomic<int>> (-1);
    rig.window->makeBounceFile = [answered, madeOnTheWindowsThread] (int format)
    {
        madeOnTheWindowsThread->store (juce::MessageManager::existsAndIsCurrentThread() ? 1 : 0);
        for (int i = 0; i < 500 && ! answered->load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        return RecordingWindow::nextBounceFile (format);
    };
    std::vector<juce::File> handed;
    rig.window->onFileBounced = [&handed] (const juce::File& file, RecordingWindow::BounceDone done)
    {
        handed.push_back (file);
        done (RecordingWindow::BounceLoad::loaded);
    };

    rig.window->bounceToWaveDisplay();
    EXPECT_NE (madeOnTheWindowsThread->load(), 1) << "the window waited for the folder";
    EXPECT_TRUE (rig.window->isExporting());

    answered->store (true);
    ASSERT_TRUE (rig.waitForReport (0));
    EXPECT_EQ (madeOnTheWindowsThread->load(), 0);
    EXPECT_EQ (rig.lastAlert().title, "Bounce Complete");
    ASSERT_EQ (handed.size(), 1u);
    EXPECT_EQ (handed[0].getParentDirectory(), platform::scratchFolder());
    EXPECT_GT (handed[0].getSize(), 0);

    // The panel's own file goes with the panel.
    rig.window.reset();
    EXPECT_FALSE (handed[0].exists());
}

TEST (RecordingExport, IntegerExportsRoundToNearestAndHoldAtFullScale)
{
    // A slow ramp through every LSB fraction, a noise take and the values around full scale.
    std::vector<float> ramp, noise, edges = { 1.0f, -1.0f, 1.5f, -1.5f, 0.99999994f, -0.99999994f, 0.0f,
                                              std::numeric_limits<float>::infinity(),
                                              std::numeric_limits<float>::quiet_NaN() };
    for (int i = 0; i < 40000; ++i)
        ramp.push_back (-0.99f + 1.98f * (float) i / 39999.0f);
    juce::Random random (63);
    for (int i = 0; i < 40000; ++i)
        noise.push_back (0.9f * (2.0f * random.nextFloat() - 1.0f));

    takefile::TakeAudio take;
    take.left = ramp;
    take.left.insert (take.left.end(), edges.begin(), edges.end());
    take.right = noise;
    take.right.insert (take.right.end(), edges.rbegin(), edges.rend());
    take.sampleRate = 44100;
    const auto frames = (int) take.left.size();

    audiofixtures::ScratchFolder scratch;
    struct Case { Format format; const char* name; int bits; };
    for (const auto& c : { Case { Format::Wav16, "r16.wav", 16 }, Case { Format::Wav24, "r24.wav", 24 },
                           Case { Format::Flac16, "r16.flac", 16 }, Case { Format::Flac24, "r24.flac", 24 } })
    {
        SCOPED_TRACE (c.name);
        const auto file = scratch.file (c.name);
        ASSERT_TRUE (takefile::write (take, (int) c.format, file));
        auto reader = platform::AudioFileGuard::openReader (audiofixtures::formats(), file);
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> back (2, frames);
        ASSERT_TRUE (reader->read (&back, 0, frames, 0, true, true));

        const double lsb = std::ldexp (1.0, c.bits - 1);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& sent = ch == 0 ? take.left : take.right;
            const int measured = ch == 0 ? (int) ramp.size() : (int) noise.size();
            double sum = 0.0, worst = 0.0;
            for (int i = 0; i < measured; ++i)
            {
                const double error = ((double) back.getSample (ch, i) - (double) sent[(size_t) i]) * lsb;
                sum += error;
                worst = std::max (worst, std::abs (error));
            }
            EXPECT_LE (std::abs (sum / measured), 0.1) << "channel " << ch << ": a bias of the rounding";
            EXPECT_LE (worst, 0.5 + 1.0e-6) << "channel " << ch;

            // Full scale holds at the largest code either way; what is not a number is silence.
            for (int i = measured; i < frames; ++i)
            {
                const float x = sent[(size_t) i];
                const double expected = std::isnan (x) ? 0.0 : std::clamp ((double) x, -1.0, (lsb - 1.0) / lsb);
                EXPECT_NEAR (back.getSample (ch, i), expected, 0.5 / lsb + 1.0e-9) << "channel " << ch << " value " << x;
            }
        }
    }
}

TEST (RecordingExport, TheFloatWavCarriesTheFullFloatHeader)
{
    audiofixtures::ScratchFolder scratch;
    takefile::TakeAudio take;
    for (int i = 0; i < 1001; ++i)
    {
        take.left.push_back (leftAt ((size_t) i) * 1.7f);   // beyond full scale too: floats keep it
        take.right.push_back (rightAt ((size_t) i));
    }
    take.sampleRate = 96000;
    const auto file = scratch.file ("f.wav");
    ASSERT_TRUE (takefile::write (take, (int) Format::Wav32Float, file));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    const auto u16 = [b] (size_t at) { return (int) juce::ByteOrder::littleEndianShort (b + at); };
    const auto u32 = [b] (size_t at) { return (juce::uint32) juce::ByteOrder::littleEndianInt (b + at); };
    const auto name = [b] (size_t at) { return juce::String ((const char*) b + at, 4); };

    ASSERT_EQ (bytes.getSize(), (size_t) (12 + 26 + 12 + 8 + 1001 * 8));
    EXPECT_EQ (name (0), "RIFF");
    EXPECT_EQ (u32 (4), (juce::uint32) bytes.getSize() - 8);
    EXPECT_EQ (name (8), "WAVE");
    EXPECT_EQ (name (12), "fmt ");
    EXPECT_EQ (u32 (16), 18u) << "the format chunk with its extension size";
    EXPECT_EQ (u16 (20), 3) << "IEEE float";
    EXPECT_EQ (u16 (22), 2);
    EXPECT_EQ (u32 (24), 96000u);
    EXPECT_EQ (u32 (28), 96000u * 8);
    EXPECT_EQ (u16 (32), 8);
    EXPECT_EQ (u16 (34), 32);
    EXPECT_EQ (u16 (36), 0);
    EXPECT_EQ (name (38), "fact");
    EXPECT_EQ (u32 (42), 4u);
    EXPECT_EQ (u32 (46), 1001u);
    EXPECT_EQ (name (50), "data");
    EXPECT_EQ (u32 (54), 1001u * 8);

    auto reader = platform::AudioFileGuard::openReader (audiofixtures::formats(), file);
    ASSERT_NE (reader, nullptr);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_EQ (reader->lengthInSamples, 1001);
    juce::AudioBuffer<float> back (2, 1001);
    ASSERT_TRUE (reader->read (&back, 0, 1001, 0, true, true));
    for (int i = 0; i < 1001; ++i)
    {
        ASSERT_EQ (back.getSample (0, i), take.left[(size_t) i]) << i;
        ASSERT_EQ (back.getSample (1, i), take.right[(size_t) i]) << i;
    }
    reader.reset();

    // The main window's loader takes it, from the mapped file as from the reader.
    auto loaded = audiofile::decode (audiofixtures::formats(), file);
    ASSERT_NE (loaded.audio, nullptr);
    EXPECT_EQ (loaded.audio->getLength(), 1001);
}
TEST (RecordingExport, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo)
{
    struct Case { const char* what; bool dialogAsked; const char* answer; bool replaced; };
    const Case cases[] = {
        { "kept", false, "Keep File", false },
        { "replaced", false, "Replace", true },
        { "the dialog asked already", true, nullptr, true },
    };

    const juce::MemoryBlock old ("old take\0\x01\xff", 11);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ExportRig rig;
        auto& w = *rig.window;
        const auto target = rig.scratch.file ("take.wav");
        ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));

        w.saveChosenFile (target, c.dialogAsked);

        if (c.answer != nullptr)
        {
            ASSERT_TRUE (test_support::pumpUntil ([&] { return ! rig.questions.empty(); }));
            EXPECT_EQ (rig.questions[0].question.title, "Replace File?");
            EXPECT_TRUE (rig.questions[0].question.message.contains ("\"take.wav\" already exists"));
            EXPECT_FALSE (w.isExporting()) << "nothing is written before the answer";
            rig.answer (c.answer);
        }

        if (c.replaced)
        {
            ASSERT_TRUE (rig.waitForReport (0));
            EXPECT_EQ (rig.lastAlert().title, "Export Complete");
            EXPECT_NE (platform::AudioFileGuard::openReader (audiofixtures::formats(), target), nullptr);
        }
        else
        {
            test_support::pumpFor (100);
            EXPECT_FALSE (w.isExporting());
            EXPECT_TRUE (rig.alerts.empty());
            juce::MemoryBlock now;
            ASSERT_TRUE (target.loadFileAsData (now));
            EXPECT_EQ (now, old) << "the old file, byte for byte";
        }

        EXPECT_TRUE (rig.questions.empty());
        EXPECT_EQ (filesIn (rig.scratch.folder), 1) << "no hidden file beside it";
    }
}

}  // namespace recording_export_test
