#include <gtest/gtest.h>

#include "platform/AudioFileDecode.h"
#include "platform/AudioFileGuard.h"
#include "platform/AudioFileLoader.h"
#include "support/AudioFixtures.h"
#include "support/MessagePump.h"
#include "support/Mp3Fixture.h"
#include "support/StandInReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace audio_file_stop_test
{

// A read that is no longer wanted stops: a newer choice ends an older decode within one chunk
// of the file, the walks of an MP3 included, and a walk a stalled disk holds past the
// process's exit wakes up into nothing that the exit freed.

namespace
{
    /** The bytes of the file the page cache holds: what has been read from the disk. */
    std::int64_t residentFileBytes (const juce::File& file)
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);
        const auto size = (std::size_t) file.getSize();
        void* map = fd >= 0 ? mmap (nullptr, size, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
        std::int64_t bytes = -1;

        if (map != MAP_FAILED)
        {
            const auto page = (std::size_t) sysconf (_SC_PAGESIZE);
            std::vector<unsigned char> pages ((size + page - 1) / page);

            if (mincore (map, size, pages.data()) == 0)
            {
                bytes = 0;
                for (auto p : pages)
                    bytes += (p & 1) != 0 ? (std::int64_t) page : 0;
            }

            munmap (map, size);
        }

        if (fd >= 0)
            ::close (fd);

        return bytes;
    }

    /** Writes the file's pages out and drops them from the page cache, as if never read. */
    void dropFileFromCache (const juce::File& file)
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);
        ASSERT_GE (fd, 0);
        fdatasync (fd);
        posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close (fd);
    }

    constexpr std::int64_t longFileBytes = 64 << 20;

    /** One chunk of a decode (2 MiB of the WAV's frames, a few hundred of an MP3's) and the
        kernel's read-ahead around it, with room to spare: the whole file is four times that. */
    constexpr std::int64_t oneChunkOfReading = 16 << 20;

    juce::File writeStopTestWav (const audiofixtures::ScratchFolder& scratch)
    {
        const auto file = scratch.file ("long.wav");
        const int frames = (int) (longFileBytes / 8);
        EXPECT_TRUE (audiofixtures::writeWav (file, 44100.0, 2, frames,
                                              [] (int c, int i) { return (float) ((i * 7 + c) % 200 - 100) / 1000.0f; }, 32));
        return file;
    }

    juce::File writeStopTestMp3 (const audiofixtures::ScratchFolder& scratch)
    {
        const auto file = scratch.file ("long.mp3");
        const auto probe = scratch.file ("probe.mp3");
        EXPECT_TRUE (mp3fixture::writeRepeated (probe, 60.0));
        const double bytesPerSecond = (double) probe.getSize() / 60.0;
        EXPECT_TRUE (mp3fixture::writeRepeated (file, (double) longFileBytes / bytesPerSecond));
        return file;
    }
}

TEST (AudioFileDecode, AStopLeavesTheRestOfALongFileUnread)
{
    // Measured in bytes the disk gave, not in time: from a share at 2 ms a read, a superseded
    // hour took seconds when a whole WAV was read in before the first ask, or an MP3's walks
    // never asked at all.
    audiofixtures::ScratchFolder scratch;
    const juce::File files[] = { writeStopTestWav (scratch), writeStopTestMp3 (scratch) };

    for (const auto& file : files)
    {
        ASSERT_GE (file.getSize(), longFileBytes * 9 / 10);

        for (const int stopAtAsk : { 1, 3 })
        {
            SCOPED_TRACE (file.getFileName() + ", stopped at ask " + juce::String (stopAtAsk));
            dropFileFromCache (file);

            if (residentFileBytes (file) > oneChunkOfReading)
                GTEST_SKIP() << "the file system keeps the file cached";

            int asks = 0;
            std::int64_t residentAtStop = -1;
            const audiofile::StopCheck stop = [&]
            {
                if (++asks == stopAtAsk)
                    residentAtStop = residentFileBytes (file);

                return asks >= stopAtAsk;
            };

            const auto result = audiofile::decode (audiofile::open (audiofixtures::formats(), file, stop),
                                                   std::numeric_limits<std::int64_t>::max(), stop);

            EXPECT_EQ (result.failure, audiofile::LoadFailure::stopped);
            EXPECT_EQ (result.audio, nullptr);
            ASSERT_GE (residentAtStop, 0);
            EXPECT_LT (residentAtStop, oneChunkOfReading * stopAtAsk);
            EXPECT_LT (residentFileBytes (file) - residentAtStop, oneChunkOfReading);
        }
    }
}

//==============================================================================
namespace
{
    /** An MP3's bytes served from memory, held at the gate on the first read past `holdAt`. */
    class HeldMp3Bytes final : public platform::ByteSource
    {
    public:
        HeldMp3Bytes (juce::MemoryBlock bytes, std::int64_t holdAtOffset, standin::Gate& gateToPass)
            : data (std::move (bytes)), holdAt (holdAtOffset), gate (gateToPass) {}

        std::int64_t size() const override { return (std::int64_t) data.getSize(); }

        int read (std::int64_t offset, void* dest, int n) override
        {
            if (offset > holdAt && ! passed.exchange (true))
                gate.pass();

            const auto count = (int) juce::jlimit<std::int64_t> (0, n, size() - offset);
            std::memcpy (dest, static_cast<const char*> (data.getData()) + offset, (std::size_t) count);
            return count;
        }

    private:
        juce::MemoryBlock data;
        const std::int64_t holdAt;
        standin::Gate& gate;
        std::atomic<bool> passed { false };
    };

    // Never freed: the walk it holds may wake during the process's exit.
    std::atomic<standin::Gate*> walkGateHeldAtExit { nullptr };

    // Registered before main, so it runs after every static the process built later has been
    // destroyed (the framework's included): the held walk wakes into the exit's last stage.
    [[maybe_unused]] const int walkExitHookRegistered = std::atexit ([]
    {
        if (auto* gate = walkGateHeldAtExit.load())
        {
            gate->open();
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
        }
    });
}

// Run only by the test below, in a process of its own.
TEST (AudioFileExit, DISABLED_AWalkHeldAcrossTheExit)
{
    audiofixtures::ScratchFolder scratch;
    const auto file = scratch.file ("walked.mp3");
    ASSERT_TRUE (mp3fixture::writeRepeated (file, 600.0));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));

    auto* gate = new standin::Gate();
    auto held = std::make_shared<HeldMp3Bytes> (std::move (bytes), 4 << 20, *gate);

    auto loader = std::make_unique<audiofile::Loader> ([] (audiofile::Loader::Outcome) {});
    loader->setOpener ([held] (const juce::File& f, const platform::StopCheck& stop)
    {
        audiofile::OpenedFile opened;
        opened.file = f;
        platform::AudioFileGuard::inspect (*held, platform::Container::mp3, stop);
        return opened;
    });

    loader->load (file, 1 << 20);
    ASSERT_TRUE (gate->waitForReader (10000));

    // The window closes: the loader goes at once, the walk stays held until the exit is
    // nearly done.
    loader.reset();
    walkGateHeldAtExit.store (gate);
}

TEST (AudioFileLoader, AQuitWhileAnMp3WalkIsHeldEndsCleanly)
{
    // The walk used to ask a framework static whether to stop; the exit destroyed it first, and
    // the walk's next ask wrote to freed memory (a crash, or the sanitizer's report).
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { self.getFullPathName(), "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=AudioFileExit.DISABLED_AWalkHeldAcrossTheExit" }));
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (60000));
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}
}  // namespace audio_file_stop_test
