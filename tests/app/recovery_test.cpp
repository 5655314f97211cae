#include "app/Recovery.h"

#include "main/automation/AutomationFile.h"
#include "platform/AudioFileGuard.h"
#include "platform/Folders.h"
#include "support/AudioFixtures.h"
#include "support/ScopedHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace recovery_test
{

// What a lost display would lose, written as the process ends: where the files go, what stderr
// says, the bound on a disk that does not answer, and the next start's notice, said once.

namespace
{
    struct Rescue
    {
        Rescue()
        {
            for (size_t i = 0; i < left.size(); ++i)
            {
                left[i] = 0.5f * std::sin (0.01f * (float) i);
                right[i] = (float) i / (float) left.size();
            }

            work.left = left.data();
            work.right = right.data();
            work.frames = left.size();
            work.sampleRate = 48000;
            events = { { 0, 1, 0.25f }, { 4800, 1, 0.5f }, { 9600, 3, 0.75f } };
            work.automation = automationfile::toText (events).toStdString();
            work.automationEvents = events.size();
        }

        std::vector<float> left = std::vector<float> (48000 * 2 + 5), right = std::vector<float> (48000 * 2 + 5);
        std::vector<AutomationEvent> events;
        recovery::Work work;
    };

    /** Runs `body` in a child process with a 64 kB tmpfs of its own mounted on `mountPoint`
        (`flags`: MS_RDONLY for a read-only one), which a user may mount in a user namespace of
        their own; what `body` returned, or nothing when the system gives no such namespace. */
    std::optional<std::string> inTmpfs (const juce::File& mountPoint, unsigned long flags, const std::function<std::string()>& body)
    {
        int pipe[2];
        if (::pipe2 (pipe, O_CLOEXEC) != 0)
            return std::nullopt;

        const auto uid = ::getuid();
        const auto gid = ::getgid();
        const pid_t child = ::fork();

        if (child == 0)
        {
            ::close (pipe[0]);
            const auto writeText = [] (const char* path, const std::string& text)
            {
                const int fd = ::open (path, O_WRONLY | O_CLOEXEC);
                const bool ok = fd >= 0 && ::write (fd, text.data(), text.size()) == (ssize_t) text.size();
                if (fd >= 0)
                    ::close (fd);
                return ok;
            };

            std::string said = "\x01";
            if (::unshare (CLONE_NEWUSER | CLONE_NEWNS) == 0
                && writeText ("/proc/self/uid_map", std::to_string (uid) + " " + std::to_string (uid) + " 1\n")
                && writeText ("/proc/self/setgroups", "deny")
                && writeText ("/proc/self/gid_map", std::to_string (gid) + " " + std::to_string (gid) + " 1\n")
                && ::mount ("none", mountPoint.getFullPathName().toRawUTF8(), "tmpfs", flags, "size=64k,mode=0700") == 0)
                said = body();

            [[maybe_unused]] const auto n = ::write (pipe[1], said.data(), said.size());
            ::_exit (0);
        }

        ::close (pipe[1]);
        std::string said;
        char bytes[4096];
        for (ssize_t n; (n = ::read (pipe[0], bytes, sizeof (bytes))) != 0;)
            if (n > 0)
                said.append (bytes, (size_t) n);
            else if (errno != EINTR)
                break;
        ::close (pipe[0]);

        int status = 0;
        ::waitpid (child, &status, 0);

        if (child < 0 || said.empty() || said[0] == '\x01')
            return std::nullopt;

        return said;
    }

    /** The path stderr names after "`what` ... was kept in ", up to the line's end. */
    juce::String keptPath (const juce::String& said, const juce::String& what)
    {
        for (const auto& line : juce::StringArray::fromLines (said))
            if (line.contains (what) && line.contains (" was kept in "))
                return line.fromFirstOccurrenceOf (" was kept in ", false, false).upToFirstOccurrenceOf (" (not in ", false, false);
        return {};
    }
}

TEST (Recovery, TheTakeAndTheAutomationAreKeptInTheDataFolderAndTheNextStartSaysSoOnce)
{
    test_support::ScopedHome home;
    ::unsetenv ("XDG_DATA_HOME");
    const auto folder = recovery::folder();
    EXPECT_EQ (folder, home.home.getChildFile (".local/share/TavroFx/recovered"));
    ASSERT_FALSE (folder.exists()) << "made by the rescue, with its parents";

    Rescue rescue;
    const juce::String said (recovery::save (rescue.work, { { folder.getFullPathName().toStdString() } }, std::chrono::seconds (30)));

    const juce::File take (keptPath (said, "recording"));
    const juce::File knobs (keptPath (said, "automation"));
    ASSERT_TRUE (take.existsAsFile()) << said;
    ASSERT_TRUE (knobs.existsAsFile()) << said;
    EXPECT_EQ (take.getParentDirectory(), folder);
    EXPECT_TRUE (said.contains ("96005 frames, 2.00 s at 48000 Hz")) << said;
    EXPECT_TRUE (said.contains ("(3 events)")) << said;
    EXPECT_TRUE (take.getFileName().startsWith ("Take_") && take.getFileName().endsWith (".wav"));
    EXPECT_TRUE (knobs.getFileName().startsWith ("Automation_") && knobs.getFileName().endsWith (".json"));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, ".*.part"), 0) << "a hidden file left";

    // The take reads back frame for frame, the automation as the same events.
    auto reader = platform::AudioFileGuard::openReader (audiofixtures::formats(), take);
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, (juce::int64) rescue.left.size());
    EXPECT_EQ (reader->sampleRate, 48000.0);
    juce::AudioBuffer<float> back (2, (int) rescue.left.size());
    ASSERT_TRUE (reader->read (&back, 0, back.getNumSamples(), 0, true, true));
    int wrong = 0;
    for (int i = 0; i < back.getNumSamples(); ++i)
        wrong += back.getSample (0, i) != rescue.left[(size_t) i] || back.getSample (1, i) != rescue.right[(size_t) i];
    EXPECT_EQ (wrong, 0);

    const auto events = automationfile::readFile (knobs);
    ASSERT_TRUE (events.has_value());
    ASSERT_EQ (events->size(), 3u);
    EXPECT_EQ ((*events)[2].knob, 3);

    // The next start: the box names both files and the folder; the start after says nothing.
    const auto paths = recovery::claimNotice (folder);
    ASSERT_TRUE (paths.has_value());
    ASSERT_EQ (paths->size(), 2);
    EXPECT_EQ ((*paths)[0], take.getFullPathName());
    EXPECT_EQ ((*paths)[1], knobs.getFullPathName());
    const auto box = recovery::noticeText (*paths);
    EXPECT_EQ (box.title, "Work Recovered");
    EXPECT_TRUE (box.message.contains (take.getFileName()) && box.message.contains (knobs.getFileName())) << box.message;
    EXPECT_TRUE (box.message.contains (folder.getFullPathName())) << box.message;
    EXPECT_FALSE (recovery::claimNotice (folder).has_value()) << "said twice";
    EXPECT_TRUE (take.existsAsFile()) << "the files stay once said";
}

TEST (Recovery, TheDataHomeIsFollowedAndOnlyWhatIsUnsavedIsWritten)
{
    test_support::ScopedHome home;
    const auto data = home.home.getChildFile ("data");
    ::setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
    const auto folder = recovery::folder();
    ::unsetenv ("XDG_DATA_HOME");
    EXPECT_EQ (folder, data.getChildFile ("TavroFx/recovered"));

    Rescue rescue;
    auto knobsOnly = rescue.work;
    knobsOnly.frames = 0;
    const juce::String said (recovery::save (knobsOnly, { { folder.getFullPathName().toStdString() } }, std::chrono::seconds (30)));
    EXPECT_FALSE (said.contains ("recording")) << said;
    EXPECT_TRUE (juce::File (keptPath (said, "automation")).existsAsFile()) << said;
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.wav"), 0);

    EXPECT_EQ (recovery::save ({}, { { folder.getFullPathName().toStdString() } }, std::chrono::seconds (30)),
               "TavroFx: nothing unsaved was lost.\n");
}

TEST (Recovery, APlaceThatCannotTakeTheWorkHandsItToTheNextAndTheNextStartFindsItThere)
{
    test_support::ScopedHome home;
    ASSERT_TRUE (home.home.getChildFile ("file").replaceWithText ("not a folder"));
    const auto blocked = home.home.getChildFile ("file/recovered").getFullPathName().toStdString();
    const auto open = home.home.getChildFile ("open").getFullPathName().toStdString();
    const auto last = home.home.getChildFile ("last").getFullPathName().toStdString();

    // A shared folder by the right name that others may enter: not used, and not read at the
    // next start.
    const auto sharedPath = home.home.getChildFile ("shared");
    ASSERT_TRUE (sharedPath.createDirectory());
    ::chmod (sharedPath.getFullPathName().toRawUTF8(), 0755);
    const recovery::Place shared { sharedPath.getFullPathName().toStdString(), true };

    struct Case
    {
        const char* what;
        std::vector<recovery::Place> places;
        std::string expected;     // where both files land
        const char* passedOver;   // what stderr says of the places before it
    };
    const Case cases[] = {
        { "a first folder that cannot be made", { { blocked }, { open }, { last } }, open,
          "(not in /file/recovered: the folder could not be made (Not a directory))" },
        { "two that cannot, then one that can", { { blocked }, shared, { last } }, last,
          "(not in /file/recovered: the folder could not be made (Not a directory); /shared: the folder is not this user's alone)" },
        { "a private shared folder is used", { { blocked }, { sharedPath.getChildFile ("mine").getFullPathName().toStdString(), true } },
          sharedPath.getChildFile ("mine").getFullPathName().toStdString(), "(not in /file/recovered" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rescue rescue;
        const juce::String said (recovery::save (rescue.work, c.places, std::chrono::seconds (30)));
        const juce::File take (keptPath (said, "recording"));
        const juce::File knobs (keptPath (said, "automation"));
        ASSERT_TRUE (take.existsAsFile()) << said;
        EXPECT_EQ (take.getParentDirectory().getFullPathName().toStdString(), c.expected);
        EXPECT_EQ (knobs.getParentDirectory(), take.getParentDirectory()) << "the automation beside the take";
        EXPECT_EQ (take.getSize(), (juce::int64) (58 + 8 * rescue.left.size()));
        EXPECT_TRUE (said.replace (home.home.getFullPathName(), "").contains (c.passedOver)) << said;

        // The next start looks in every place and names the folder the files are in.
        const auto found = recovery::claimNotices (c.places);
        ASSERT_TRUE (found.has_value());
        EXPECT_EQ (found->joinIntoString ("\n"), take.getFullPathName() + "\n" + knobs.getFullPathName());
        EXPECT_TRUE (recovery::noticeText (*found).message.contains ("in " + take.getParentDirectory().getFullPathName()));
        EXPECT_FALSE (recovery::claimNotices (c.places).has_value()) << "said twice";
    }

    // A notice in the open shared folder is someone else's to plant: never read.
    ASSERT_TRUE (recovery::noticeFile (sharedPath).replaceWithText ("/etc/passwd\n"));
    EXPECT_FALSE (recovery::claimNotices ({ shared }).has_value());

    // Nowhere to go: stderr says the work is lost, and why at each place.
    Rescue rescue;
    const juce::String said (recovery::save (rescue.work, { { blocked }, shared }, std::chrono::seconds (30)));
    EXPECT_TRUE (said.contains ("the unsaved recording (96005 frames, 2.00 s at 48000 Hz) was lost: no folder could take it ("))
        << said;
    EXPECT_TRUE (said.contains ("the unsaved knob automation (3 events) was lost")) << said;
    EXPECT_TRUE (said.contains ("Not a directory") && said.contains ("not this user's alone")) << said;
    EXPECT_FALSE (said.contains ("was kept")) << said;
}

TEST (Recovery, AFullOrReadOnlyDiskHandsTheTakeToTheNextPlaceAndKeepsNoPartOfIt)
{
    // A small file system of the test's own (a user namespace lets a user mount one): its real
    // "No space left on device" part-way through the take, and its real read-only refusal.
    test_support::ScopedHome home;
    const auto mount = home.home.getChildFile ("disk");
    ASSERT_TRUE (mount.createDirectory());
    const auto second = home.home.getChildFile ("second").getFullPathName().toStdString();
    const std::vector<recovery::Place> places { { mount.getChildFile ("TavroFx/recovered").getFullPathName().toStdString() },
                                                { second } };

    struct Case { const char* what; unsigned long flags; const char* reason; };
    const Case cases[] = {
        { "full", 0, "No space left on device" },
        { "read-only", MS_RDONLY, "the folder could not be made (Read-only file system)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rescue rescue;
        const auto result = inTmpfs (mount, c.flags, [&]
        {
            const auto said = recovery::save (rescue.work, places, std::chrono::seconds (30));
            // What the small disk holds after: no partial file, no take.
            const auto kept = juce::File (places[0].path).findChildFiles (juce::File::findFilesAndDirectories, false, "*");
            return said + "left on the small disk: " + std::to_string (kept.size());
        });

        if (! result)
            GTEST_SKIP() << "no user namespace to mount a file system in";

        const juce::String said (*result);
        const juce::File take (keptPath (said.upToFirstOccurrenceOf ("left on", false, false), "recording"));
        ASSERT_TRUE (take.existsAsFile()) << said;
        EXPECT_EQ (take.getParentDirectory().getFullPathName().toStdString(), second);
        EXPECT_EQ (take.getSize(), (juce::int64) (58 + 8 * rescue.left.size()));
        EXPECT_TRUE (said.contains ("(not in " + juce::String (places[0].path) + ": " + c.reason + ")")) << said;
        EXPECT_TRUE (said.endsWith ("left on the small disk: 0")) << said;
        EXPECT_TRUE (juce::File (keptPath (said, "automation")).existsAsFile()) << said;
        ASSERT_TRUE (take.deleteFile());
    }
}

TEST (Recovery, ADiskThatStopsAnsweringHoldsTheEndNoLongerThanTheBound)
{
    // The notice is a pipe nobody reads: its open does not return, as a write to a share that
    // stopped answering does not. The save returns at its bound all the same, and says what was
    // in place by then and what was not.
    test_support::ScopedHome home;
    const auto folder = home.home.getChildFile ("recovered");
    ASSERT_TRUE (folder.createDirectory());
    const auto notice = recovery::noticeFile (folder);
    ASSERT_EQ (::mkfifo (notice.getFullPathName().toRawUTF8(), 0600), 0);

    Rescue rescue;
    const juce::String said (recovery::save (rescue.work, { { folder.getFullPathName().toStdString() } }, std::chrono::milliseconds (300)));
    EXPECT_TRUE (said.contains ("the unsaved recording (96005 frames")) << said;
    EXPECT_TRUE (said.contains ("the unsaved knob automation (3 events) was not written within 0.30 s (the disk did not answer)"))
        << said;

    // The disk answers: the held writer goes on and lists both files, whole.
    const int reader = ::open (notice.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE (reader, 0);
    juce::String listed;
    for (int i = 0; i < 30000 && listed.retainCharacters ("\n").length() < 2; ++i)
    {
        char bytes[4096];
        const auto n = ::read (reader, bytes, sizeof (bytes));
        if (n > 0)
            listed += juce::String::fromUTF8 (bytes, (int) n);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ::close (reader);

    const auto takes = folder.findChildFiles (juce::File::findFiles, false, "Take_*.wav");
    const auto knobs = folder.findChildFiles (juce::File::findFiles, false, "Automation_*.json");
    ASSERT_EQ (takes.size(), 1);
    ASSERT_EQ (knobs.size(), 1);
    EXPECT_EQ (listed, takes[0].getFullPathName() + "\n" + knobs[0].getFullPathName() + "\n");
    EXPECT_EQ (takes[0].getSize(), (juce::int64) (58 + 8 * rescue.left.size()));
}
}  // namespace recovery_test
