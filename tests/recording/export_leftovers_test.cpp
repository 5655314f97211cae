#include <gtest/gtest.h>

#include "platform/SafeFiles.h"
#include "platform/SaveQueue.h"
#include "recording/TakeFileWriter.h"
#include "support/AudioFixtures.h"

// An export ended mid-write (a quit while the share stalled) leaves its hidden partial file in
// the folder; the next export or small save there removes such leftovers of the program's own,
// and nothing that a user may have named so or a newer write could be.
namespace export_leftovers_test
{
namespace
{
    struct Case { const char* name; bool old; bool removed; };

    const Case leftoverCases[] = {
        { ".take1.wav.tavrofx-part-1a2b3c4d5e6f7081",      true,  true },
        { ".Mix Down.flac.tavrofx-part-00000000deadbeef",  true,  true },
        { ".TavroFx_QuickPreset.tavro.tmp-9f3c2a7b1e",     true,  true },    // an older Ctrl+S's, held at a quit
        { ".TavroFx_MidiMappings.json.tmp-7",              true,  true },
        { ".take3.wav.tavrofx-part-1234567890abcdef",      false, false },   // written since this run began: maybe another copy's
        { ".mix_temp1.wav",                                true,  false },   // the user's own, named like older partial files
        { ".vocals_tempface.flac",                         true,  false },
        { ".take1_temp1a2b3c4d.wav",                       true,  false },
        { ".notes.txt.tmp-1a2b",                           true,  false },   // not a file of the program's
        { ".take.wav.tavrofx-part-1A2B3C4D5E6F7081",       true,  false },   // not the digits it writes
        { ".take.wav.tavrofx-part-1a2b3c",                 true,  false },
        { "take1.wav.tavrofx-part-1a2b3c4d5e6f7081",       true,  false },   // not hidden
        { "user.wav",                                      true,  false },
    };

    void makeCases (const audiofixtures::ScratchFolder& scratch)
    {
        const auto hourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (2);

        for (const auto& c : leftoverCases)
        {
            const auto file = scratch.file (c.name);
            ASSERT_TRUE (file.replaceWithText ("RIFF"));
            if (c.old)
            {
                ASSERT_TRUE (file.setLastModificationTime (hourAgo));
            }
        }
    }

    void expectOnlyLeftoversRemoved (const audiofixtures::ScratchFolder& scratch)
    {
        for (const auto& c : leftoverCases)
            EXPECT_EQ (scratch.file (c.name).existsAsFile(), ! c.removed) << c.name;
    }
}

TEST (ExportLeftovers, AnExportRemovesOnlyThePartialFilesAnEarlierRunLeft)
{
    audiofixtures::ScratchFolder scratch;
    makeCases (scratch);

    const auto frames = std::vector<float> (4096, 0.25f);
    const auto take = takefile::TakeAudio::copyOf (frames.data(), frames.data(), frames.size(), 44100);
    ASSERT_TRUE (takefile::write (*take, (int) takefile::ExportFormat::Wav16, scratch.file ("out.wav")));

    expectOnlyLeftoversRemoved (scratch);

    // The export's own partial file went into its target.
    EXPECT_TRUE (scratch.file ("out.wav").existsAsFile());
    const auto hidden = scratch.folder.findChildFiles (juce::File::findFiles, false, ".out*");
    EXPECT_TRUE (hidden.isEmpty());
}

TEST (ExportLeftovers, ASmallSaveRemovesThemByTheSameRule)
{
    audiofixtures::ScratchFolder scratch;
    makeCases (scratch);

    ASSERT_TRUE (platform::SaveQueue::writeFile (scratch.file ("TavroFx_QuickPreset.tavro"), juce::MemoryBlock ("{}", 2)));

    expectOnlyLeftoversRemoved (scratch);
    EXPECT_EQ (scratch.file ("TavroFx_QuickPreset.tavro").loadFileAsString(), "{}");
}

TEST (ExportLeftovers, AFailedWriteLeavesNoPartialFileAndTheOldTargetWhole)
{
    audiofixtures::ScratchFolder scratch;
    const auto target = scratch.file ("keep.wav");
    ASSERT_TRUE (target.replaceWithText ("the user's own bytes"));

    const auto frames = std::vector<float> (100000, 0.5f);
    const auto take = takefile::TakeAudio::copyOf (frames.data(), frames.data(), frames.size(), 44100);
    takefile::WriteOptions options;
    int chunks = 0;
    options.shouldStop = [&] { return ++chunks > 1; };

    EXPECT_FALSE (takefile::write (*take, (int) takefile::ExportFormat::Wav24, target, options));
    EXPECT_EQ (target.loadFileAsString(), "the user's own bytes");
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}
}
