#include <gtest/gtest.h>
#include "support/LoadWait.h"

#include "main/MainComponentChainAccess.h"
#include "main/road/MainComponentRoadAccess.h"
#include "support/AudioFixtures.h"
#include "support/MessagePump.h"
#include "support/MalformedAudio.h"
#include "support/StandInReader.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace main_component_load_test
{

// LOAD WAV, a dropped file and a bounce decode on the loader's thread: the old file plays on
// while the new one loads, the window says what is loading, only the newest choice arrives,
// a pipe is refused without being opened, and only the loaded file's copy stays in memory.

namespace
{
    struct Window
    {
        Window() : access (mc)
        {
            mc.shutdownAudio();   // no device thread: the test pulls the blocks itself
            mc.prepareToPlay (512, 44100.0);
            MainComponentChainAccess (mc).keepChainOut();
        }

        juce::File write (const juce::String& name, int frames, float level)
        {
            const auto file = scratch.file (name);
            EXPECT_TRUE (audiofixtures::writeWav (file, 44100.0, 2, frames, [level] (int, int) { return level; }, 32));
            return file;
        }

        /** Readers of files named "held*" are stand-ins held at the gate (level 0.5); every
            other file opens as it would in the app. */
        void holdFilesNamedHeld()
        {
            access.audioLoader().setOpener ([g = gate] (const juce::File& file, const platform::StopCheck& stop)
            {
                if (! file.getFileName().startsWith ("held"))
                    return audiofile::open (audiofixtures::formats(), file, stop);

                audiofile::OpenedFile opened;
                opened.file = file;
                opened.reader = std::make_unique<standin::Reader> (44100, 0.5f, 0, g);
                return opened;
            });
        }

        float renderLevel()
        {
            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear();
            mc.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, 512));
            return buffer.getSample (0, 511);
        }

        audiofixtures::ScratchFolder scratch;
        MainComponent mc;
        MainComponentRoadAccess access;
        std::shared_ptr<standin::Gate> gate = std::make_shared<standin::Gate>();
    };
}

TEST (MainComponentLoad, TheOldFilePlaysOnWhileTheNewestChoiceLoads)
{
    Window w;
    auto& a = w.access;
    a.load (w.write ("playing.wav", 44100 * 4, 0.25f));
    a.click (a.playButton());
    EXPECT_FLOAT_EQ (w.renderLevel(), 0.25f);

    w.holdFilesNamedHeld();
    const auto first = w.scratch.file ("held-first.wav"), newest = w.scratch.file ("held-newest.wav");
    first.replaceWithText ("x");
    newest.replaceWithText ("x");

    // Both choices return while their reads are held: the window is free and the old file plays.
    a.chooseWithoutWaiting (first);
    ASSERT_TRUE (w.gate->waitForReader (10000));
    a.chooseWithoutWaiting (newest);
    EXPECT_EQ (a.fileLabel().getText(), juce::String::fromUTF8 ("Loading held-newest.wav\xe2\x80\xa6"));

    for (int block = 0; block < 20; ++block)
    {
        test_support::pumpFor (2);
        ASSERT_FLOAT_EQ (w.renderLevel(), 0.25f) << block;
    }

    EXPECT_TRUE (a.isPlaying());
    EXPECT_EQ (a.playButton().getButtonText(), "PAUSE");

    // Then the newest file arrives, stopped at its start, as every load leaves the transport.
    w.gate->open();
    ASSERT_TRUE (test_support::waitForAudioLoad (w.mc));
    EXPECT_EQ (a.loadedFile(), newest);
    EXPECT_EQ (a.fileLabel().getText(), "held-newest.wav");
    EXPECT_FALSE (a.isPlaying());
    EXPECT_EQ (a.playButton().getButtonText(), "PLAY");

    a.click (a.playButton());
    EXPECT_FLOAT_EQ (w.renderLevel(), 0.5f);

    // The older choice, finished since, never replaces it.
    test_support::pumpFor (100);
    EXPECT_EQ (a.loadedFile(), newest);
}

TEST (MainComponentLoad, APipeIsRefusedInWordsWithoutBeingOpenedAndTheOldFilePlaysOn)
{
    Window w;
    auto& a = w.access;
    const auto playing = w.write ("playing.wav", 44100 * 4, 0.25f);
    a.load (playing);
    a.click (a.playButton());

    const auto fifo = w.scratch.file ("pipe.wav");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // A load that opened the pipe would wait for a writer that never comes.
    w.mc.filesDropped ({ fifo.getFullPathName() }, 10, 10);
    ASSERT_TRUE (test_support::waitForAudioLoad (w.mc, 10000));

    EXPECT_EQ (a.fileLabel().getText(), "pipe.wav not loaded: it is not a regular file");
    EXPECT_EQ (a.loadedFile(), playing);
    EXPECT_TRUE (a.isPlaying());
    EXPECT_FLOAT_EQ (w.renderLevel(), 0.25f);
}

TEST (MainComponentLoad, ARefusedFileChangesNothingThatPlaysAndTheLabelSaysWhichAndWhy)
{
    Window w;
    auto& a = w.access;
    const auto playing = w.write ("playing.wav", 44100 * 4, 0.25f);

    const auto bytesFile = [&w] (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto file = w.scratch.file (name);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    };

    // A format chunk of 8 bytes where a WAV needs 16: the header breaks at the chunk, byte 12.
    malformed::Bytes shortFormat;
    malformed::appendTag (shortFormat, "RIFF"); malformed::appendLe32 (shortFormat, 20);
    malformed::appendTag (shortFormat, "WAVE"); malformed::appendTag (shortFormat, "fmt ");
    malformed::appendLe32 (shortFormat, 8); malformed::appendZeros (shortFormat, 8);

    // A header promising a minute of sound, cut off 40 bytes (10 frames) after it.
    auto cutShort = malformed::wavHeader (2, 16, 44100, 44100 * 4 * 60);
    malformed::appendZeros (cutShort, 40);

    // MPEG audio inside a WAV (format tag 0x55): a real file of a kind that is not played.
    auto compressed = malformed::wavHeader (2, 16, 44100, 4);
    static_cast<std::uint8_t*> (compressed.getData())[20] = 0x55;
    malformed::appendZeros (compressed, 4);

    const auto text = w.scratch.file ("notes.mp3");
    text.replaceWithText ("shopping list: milk, eggs, a new pair of headphones\n");
    const auto empty = w.scratch.file ("empty.wav");
    empty.create();
    const auto locked = w.write ("locked.wav", 4410, 0.5f);
    ASSERT_EQ (chmod (locked.getFullPathName().toRawUTF8(), 0), 0);

    // The superuser reads every file whatever its mode: there the open fails as it would for
    // anyone else, and the rest of the road is the app's own.
    if (geteuid() == 0)
        a.audioLoader().setOpener ([] (const juce::File& file, const platform::StopCheck& stop)
        {
            if (file.getFileName() != "locked.wav")
                return audiofile::open (audiofixtures::formats(), file, stop);

            audiofile::OpenedFile opened;
            opened.file = file;
            opened.failure = audiofile::LoadFailure::noReader;
            opened.refusal = { platform::RefusalCause::cannotOpen, -1, file.getSize() };
            return opened;
        });

    struct Case { juce::File file; juce::String why; };
    const Case cases[] = {
        { bytesFile ("header.wav", shortFormat), "it is damaged at byte 12" },
        { empty, "the file is empty" },
        { text, "it is not a WAV, MP3, AIFF or FLAC audio file" },
        { locked, "you have no permission to read it" },
        { bytesFile ("huge.wav", malformed::wavWithHugeChunk ("LIST")),
          "its header promises more than the file's 84 bytes hold (at byte 12): it is cut short or damaged" },
        { bytesFile ("mpeg.wav", compressed),
          "its sound is stored in a way that cannot be played (compressed, or an unusual sample size)" },
        { bytesFile ("silent.wav", malformed::wavHeader (2, 16, 44100, 0)), "it holds no sound" },
        { bytesFile ("cut.wav", cutShort),
          "its header promises more than the file's 84 bytes hold (at byte 36): it is cut short or damaged" },
        { bytesFile ("header-only.wav", malformed::wavCutAfterHeader()),
          "its header promises more than the file's 84 bytes hold (at byte 76): it is cut short or damaged" },
    };

    a.load (playing);
    a.setLoop (true);
    a.click (a.playButton());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        a.load (c.file);

        EXPECT_EQ (a.fileLabel().getText(), c.file.getFileName() + " not loaded: " + c.why);
        EXPECT_EQ (a.loadedFile(), playing);
        EXPECT_TRUE (a.isPlaying());
        EXPECT_TRUE (a.playButton().isEnabled());
        EXPECT_FLOAT_EQ (w.renderLevel(), 0.25f);

        for (auto* view : a.waveformViews())
            EXPECT_EQ (view->getFilePath(), playing.getFullPathName());

        // The words stay while the window only ticks, and give way at the user's next key.
        for (int i = 0; i < 5; ++i)
            a.timerTick();

        EXPECT_TRUE (a.fileLabel().getText().startsWith (c.file.getFileName()));
        a.press (juce::KeyPress (juce::KeyPress::F12Key));
        EXPECT_EQ (a.fileLabel().getText(), "playing.wav");
    }

    chmod (locked.getFullPathName().toRawUTF8(), 0600);
}

TEST (MainComponentLoad, AFileWithOneWholeFrameLoadsAndPlaysHoweverShort)
{
    Window w;
    auto& a = w.access;

    const auto written = [&w] (const juce::String& name, int frames, std::function<float (int, int)> sample)
    {
        const auto file = w.scratch.file (name);
        EXPECT_TRUE (audiofixtures::writeWav (file, 44100.0, 2, frames, std::move (sample), 32));
        return file;
    };

    // Cut off 10 ms after a header that promised a minute: the part that is there loads.
    auto cut = malformed::wavHeader (2, 16, 44100, 44100 * 4 * 60);
    malformed::appendZeros (cut, 441 * 4);
    const auto cutFile = w.scratch.file ("cut-after-10ms.wav");
    ASSERT_TRUE (cutFile.replaceWithData (cut.getData(), cut.getSize()));

    struct Case { juce::File file; int frames; float peak; };
    const Case cases[] = {
        { written ("single-cycle.wav", 64, [] (int, int i) { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * i / 64); }),
          64, 0.5f },
        { written ("sine-4.99ms.wav", 220, [] (int, int i) { return 0.5f * (float) std::sin (0.1 * i); }), 220, 0.5f },
        { written ("burst.wav", 100, [] (int, int i) { return i % 2 == 0 ? 1.0f : -1.0f; }), 100, 1.0f },
        { cutFile, 441, 0.0f },
        { written ("one-frame.wav", 1, [] (int, int) { return 0.5f; }), 1, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        a.load (c.file);

        ASSERT_EQ (a.loadedFile(), c.file) << a.fileLabel().getText();
        EXPECT_EQ (a.fileLabel().getText(), c.file.getFileName());
        EXPECT_DOUBLE_EQ (a.transport().getLengthInSeconds(), c.frames / 44100.0);

        // Looped, the file goes round many times in a block, every sample of it finite, forwards,
        // reversed and in PlayRev.
        a.setLoop (true);
        a.click (a.playButton());
        float peak = 0.0f;

        for (int block = 0; block < 12; ++block)
        {
            if (block == 4)
                a.setRev (true);

            if (block == 8)
            {
                a.setRev (false);
                a.setPlayRev (true);
            }

            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear();
            w.mc.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, 512));

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
                    peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
                }
        }

        EXPECT_NEAR (peak, c.peak, 0.02f);
        a.click (a.stopButton());
        a.setPlayRev (false);
        a.setLoop (false);

        // The stop's fade plays out before the next file comes.
        for (int block = 0; block < 4; ++block)
            w.renderLevel();
    }
}

// A click or a single cycle at a file's start is the sound itself: PLAY from the start plays
// it at the file's own level through the whole road, and PLAY again after STOP likewise.
TEST (MainComponentLoad, AClickAtAFilesStartPlaysAtItsOwnLevelFromPlay)
{
    Window w;
    auto& a = w.access;

    struct Case { const char* name; int frames; };
    for (const auto& c : { Case { "one-frame.wav", 1 }, Case { "click-64.wav", 64 } })
    {
        SCOPED_TRACE (c.name);
        const auto file = w.scratch.file (c.name);
        ASSERT_TRUE (audiofixtures::writeWav (file, 44100.0, 2, c.frames, [] (int, int i) { return i == 0 ? 0.5f : 0.0f; }, 32));
        a.load (file);
        ASSERT_EQ (a.loadedFile(), file);

        for (int attempt = 0; attempt < 2; ++attempt)
        {
            a.click (a.playButton());
            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear();
            w.mc.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, 512));

            EXPECT_NEAR (buffer.getSample (0, 0), 0.5f, 1.0e-4f) << attempt;
            EXPECT_NEAR (buffer.getSample (1, 0), 0.5f, 1.0e-4f) << attempt;
            EXPECT_NEAR (buffer.getMagnitude (0, 512), 0.5f, 1.0e-4f) << attempt;

            a.click (a.stopButton());
            for (int block = 0; block < 4; ++block)
                w.renderLevel();
        }
    }
}

TEST (MainComponentLoad, OnlyTheLoadedFilesCopyStaysInMemory)
{
    // Run after other tests in one process, their let-go readers may still be giving copies back:
    // counted from before that ends, one given back later would read as one too few.
    test_support::pumpUntil ([] { return DecodedAudio::getLiveCopies() == 0; }, 10000);
    const int copiesBefore = DecodedAudio::getLiveCopies();
    const auto bytesBefore = audiofile::getSampleBytesInUse();
    {
        Window w;
        auto& a = w.access;
        const auto views = a.waveformViews();
        const auto longer = w.write ("longer.wav", 44100 * 20, 0.25f);
        const auto shorter = w.write ("shorter.wav", 44100, 0.5f);

        // The views' workers read each copy as it arrives; every one of them has to let go.
        for (const auto& file : { longer, shorter, longer, shorter, longer, shorter })
        {
            a.load (file);
            ASSERT_EQ (a.loadedFile(), file);
            ASSERT_TRUE (test_support::pumpUntil ([&]
            {
                for (auto* view : views)
                    if (! view->isSpectrogramReady())
                        return false;
                return true;
            }, 30000));
            a.poll();
        }

        ASSERT_TRUE (test_support::pumpUntil ([&]
        {
            a.poll();
            return DecodedAudio::getLiveCopies() == copiesBefore + 1;
        }, 5000)) << DecodedAudio::getLiveCopies() - copiesBefore << " copies";

        // The short file's pages, and none of the longer file's.
        const auto copyBytes = (std::size_t) 44100 * 2 * sizeof (float);
        EXPECT_GE (audiofile::getSampleBytesInUse() - bytesBefore, copyBytes);
        EXPECT_LT (audiofile::getSampleBytesInUse() - bytesBefore, copyBytes + 65536);
    }

    EXPECT_EQ (DecodedAudio::getLiveCopies(), copiesBefore);
    EXPECT_EQ (audiofile::getSampleBytesInUse(), bytesBefore);
}
}  // namespace main_component_load_test
