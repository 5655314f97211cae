#include <gtest/gtest.h>

#include "platform/SafeFiles.h"
#include "recording/TakeFileWriter.h"
#include "support/AudioFixtures.h"

// An export ended mid-write (a quit while the share stalled) leaves its hidden partial file in
// the folder; the next export there removes such leftovers of the program's own, and nothing
// that any other name or a newer write could be.
namespace export_leftovers_test
{
TEST (ExportLeftovers, AnExportRemovesOnlyThePartialFilesAnEarlierRunLeft)
{
    audiofixtures::ScratchFolder scratch;
    const auto hourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);

    struct Case { const char* name; bool old; bool removed; };
    const Case cases[] = {
        { ".take1_temp1a2b3c4d.wav",   true,  true },
        { ".Mix Down_tempDEADBEEF.FLAC", true, true },
        { ".take2_temp0a.wav",         true,  true },    // the shorter digits older writes used
        { ".take3_temp12345678.wav",   false, false },   // written since this run began: maybe another copy's
        { "take1_temp1a2b3c4d.wav",    true,  false },   // not hidden
        { ".take_tempxyz1.wav",        true,  false },   // not hex digits
        { ".take_temp123456789.wav",   true,  false },   // too many digits
        { ".notes_temp1234.txt",       true,  false },   // not an export's extension
        { "._temp1234.wav",            true,  false },   // no name before the marker
        { "user.wav",                  true,  false },
    };

    for (const auto& c : cases)
    {
        const auto file = scratch.file (c.name);
        ASSERT_TRUE (file.replaceWithText ("RIFF"));
        if (c.old)
        {
            ASSERT_TRUE (file.setLastModificationTime (hourAgo));
        }
    }

    const auto frames = std::vector<float> (4096, 0.25f);
    const auto take = takefile::TakeAudio::copyOf (frames.data(), frames.data(), frames.size(), 44100);
    ASSERT_TRUE (takefile::write (*take, (int) takefile::ExportFormat::Wav16, scratch.file ("out.wav")));

    for (const auto& c : cases)
        EXPECT_EQ (scratch.file (c.name).existsAsFile(), ! c.removed) << c.name;

    // The export's own partial file went into its target.
    EXPECT_TRUE (scratch.file ("out.wav").existsAsFile());
    const auto hidden = scratch.folder.findChildFiles (juce::File::findFiles, false, ".out*");
    EXPECT_TRUE (hidden.isEmpty());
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
