#include <gtest/gtest.h>

#include "platform/FileFailure.h"
#include "platform/SafeFiles.h"
#include "recording/TakeFileWriter.h"
#include "support/AudioFixtures.h"

#include <cerrno>
#include <string>
#include <thread>

// A save that fails says why in words a user can act on; and every name the folder takes can be
// saved, however long (the hidden file a save fills first has a short name of its own).
namespace file_failure_test
{
TEST (FileFailure, EachErrorReadsAsItsReason)
{
    struct Case { int error; const char* words; };
    const Case cases[] = {
        { ENOSPC, "The disk is full." },
        { EDQUOT, "The disk is full." },
        { EROFS, "The folder is read-only." },
        { EACCES, "The folder is read-only." },
        { EPERM, "The folder is read-only." },
        { ENOENT, "The folder no longer exists." },
        { ENOTDIR, "The folder no longer exists." },
        { ENAMETOOLONG, "The name is too long." },
        { EISDIR, "A folder has that name." },
        { EIO, "The disk could not be written (input/output error)." },
        { 0, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (platform::failureReason (c.error), c.words) << c.error;

    // The rarer ones in the system's words, still a sentence of their own.
    const auto other = platform::failureReason (ETIMEDOUT);
    EXPECT_TRUE (other.startsWith ("The system said: ")) << other;
    EXPECT_TRUE (other.endsWith (".")) << other;

    const juce::File file ("/home/u/Documents/mine.tavro");
    EXPECT_EQ (platform::failureMessage ("Could not save preset to:", file, ENOSPC),
               "Could not save preset to:\n/home/u/Documents/mine.tavro\nThe disk is full.");
    EXPECT_EQ (platform::failureMessage ("Could not save preset to:", file, 0),
               "Could not save preset to:\n/home/u/Documents/mine.tavro");
}

TEST (FileFailure, EveryNameTheFolderTakesSavesAndOneItRefusesSaysItIsTooLong)
{
    audiofixtures::ScratchFolder scratch;
    const auto frames = std::vector<float> (2048, 0.25f);
    const auto take = takefile::TakeAudio::copyOf (frames.data(), frames.data(), frames.size(), 44100);

    // Names of 250, 254 and 255 bytes: plain letters, and two-byte letters that end on the
    // limit; with the extension a take or a preset saves under.
    const auto nameOf = [] (int bytes, const juce::String& extension, const juce::String& letter)
    {
        juce::String name;
        const int room = bytes - (int) extension.getNumBytesAsUTF8();
        while ((int) name.getNumBytesAsUTF8() + (int) letter.getNumBytesAsUTF8() <= room)
            name += letter;
        while ((int) name.getNumBytesAsUTF8() < room)
            name += "x";
        return name + extension;
    };

    struct Case { int bytes; const char* extension; const char* letter; };
    const Case cases[] = {
        { 250, ".wav", "a" }, { 255, ".wav", "a" }, { 255, ".flac", "a" },
        { 250, ".tavro", "a" }, { 255, ".tavro", "a" }, { 254, ".json", "\xc3\xa9" }, { 255, ".json", "\xc3\xa9" },
    };

    for (const auto& c : cases)
    {
        const auto name = nameOf (c.bytes, c.extension, juce::String::fromUTF8 (c.letter));
        ASSERT_EQ ((int) name.getNumBytesAsUTF8(), c.bytes);
        const auto target = scratch.file (name);
        SCOPED_TRACE (c.bytes);

        if (juce::String (c.extension) == ".wav" || juce::String (c.extension) == ".flac")
        {
            const int format = juce::String (c.extension) == ".wav" ? (int) takefile::ExportFormat::Wav24 : (int) takefile::ExportFormat::Flac16;
            EXPECT_TRUE (takefile::write (*take, format, target));
            // A WAV holds every frame; FLAC packs the constant take into a few frames of its own.
            if (format == (int) takefile::ExportFormat::Wav24)
                EXPECT_GE (target.getSize(), 2048 * 2 * 3);
            else
                EXPECT_TRUE (target.loadFileAsString().startsWith ("fLaC"));
        }
        else
        {
            EXPECT_TRUE (platform::replaceFileContents (target, "{}", 2));
            EXPECT_EQ (target.loadFileAsString(), "{}");
        }

        EXPECT_TRUE (target.deleteFile());
    }

    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 0) << "no hidden file left";

    // One byte past the limit: refused, and said so.
    platform::clearFileError();
    EXPECT_FALSE (platform::replaceFileContents (scratch.file (nameOf (256, ".tavro", "a")), "{}", 2));
    EXPECT_EQ (platform::lastFileError(), ENAMETOOLONG);
    EXPECT_EQ (platform::failureReason (platform::lastFileError()), "The name is too long.");
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 0);
}

TEST (FileFailure, ANameOnlyTheAddedExtensionMakesTooLongIsSaidSo)
{
    // The user's name fits a folder's 255 bytes; the program's ".wav" pushes it past them. A
    // name too long already, or one that still fits with the extension, is not blamed on it.
    const auto name = [] (int bytes, const char* letter)
    {
        juce::String text;
        const auto one = juce::String::fromUTF8 (letter);
        while ((int) (text + one).getNumBytesAsUTF8() <= bytes)
            text += one;
        return text + juce::String::repeatedString ("x", bytes - (int) text.getNumBytesAsUTF8());
    };

    struct Case { int typed; const char* letter; const char* extension; const char* said; };
    const Case cases[] = {
        { 252, "a", ".wav", "The name is too long once \".wav\" is added." },
        { 251, "a", ".wav", "" },                      // 255 bytes with it: saves
        { 255, "\xc3\xa9", ".flac", "The name is too long once \".flac\" is added." },
        { 250, "a", ".tavro", "The name is too long once \".tavro\" is added." },
        { 256, "a", ".wav", "" },                      // too long as typed: the plain reason
    };

    for (const auto& c : cases)
    {
        const juce::File chosen ("/home/u/Music/" + name (c.typed, c.letter));
        ASSERT_EQ ((int) chosen.getFileName().getNumBytesAsUTF8(), c.typed);
        EXPECT_EQ (platform::extensionMadeTooLong (chosen, chosen.withFileExtension (c.extension)), c.said) << c.typed;
    }
}

TEST (FileFailure, AFailedWriteNotesTheFirstReasonOnItsThread)
{
    audiofixtures::ScratchFolder scratch;

    struct Case { const char* what; juce::File target; int error; };
    ASSERT_TRUE (scratch.file ("plain").replaceWithText ("x"));
    const Case cases[] = {
        { "a folder that is gone", scratch.file ("gone").getChildFile ("mine.tavro"), ENOENT },
        { "a plain file where a folder was", scratch.file ("plain").getChildFile ("mine.tavro"), ENOTDIR },
        { "a folder in the target's place", scratch.folder, EISDIR },
    };

    for (const auto& c : cases)
    {
        platform::clearFileError();
        EXPECT_FALSE (platform::replaceFileContents (c.target, "{}", 2)) << c.what;
        EXPECT_EQ (platform::lastFileError(), c.error) << c.what;
    }

    // The first failure is the reason; what its clean-up meets after it is not.
    platform::clearFileError();
    platform::noteFileError (ENOSPC);
    platform::noteFileError (ENOENT);
    EXPECT_EQ (platform::lastFileError(), ENOSPC);

    // Each thread its own.
    int seen = -1;
    std::thread ([&seen] { seen = platform::lastFileError(); }).join();
    EXPECT_EQ (seen, 0);
    platform::clearFileError();
}
}
