#include <gtest/gtest.h>

#include "controls/WaveformSpectrogram.h"
#include "controls/WaveformTestFiles.h"
#include "controls/WaveformView.h"
#include "platform/JobThread.h"
#include "support/MessagePump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

namespace waveform_spectrogram_test
{

// The build runs on its own thread; a sanitizer build on a busy machine can take many times
// longer than a release build, and the wait ends as soon as the spectrogram is ready anyway.
static constexpr int spectrogramDeadlineMs = 60000;

namespace
{
    const juce::Colour floorColour = spectrogram::colourFor (0.0f);

    /** A reader that makes up its samples, for lengths no test wants on disk. */
    struct EndlessSilenceReader : public juce::AudioFormatReader
    {
        explicit EndlessSilenceReader (juce::int64 length) : juce::AudioFormatReader (nullptr, "generated")
        {
            sampleRate = 44100.0;
            bitsPerSample = 32;
            usesFloatingPointData = true;
            numChannels = 1;
            lengthInSamples = length;
        }

        bool readSamples (int* const* dest, int numDest, int offset, juce::int64, int num) override
        {
            ++reads;

            for (int ch = 0; ch < numDest; ++ch)
                if (dest[ch] != nullptr)
                    std::fill (dest[ch] + offset, dest[ch] + offset + num, 0);

            return true;
        }

        int reads = 0;
    };

    std::unique_ptr<WaveformView> loadedView (const juce::File& file)
    {
        auto view = std::make_unique<WaveformView>();
        view->setSize (400, 150);
        view->loadFile (file);
        return view;
    }
}

TEST (Spectrogram, FrameCountAndColourScale)
{
    EXPECT_EQ (spectrogram::frameCount (88200), 341);
    EXPECT_EQ (spectrogram::frameCount (1024), 1);
    EXPECT_EQ (spectrogram::frameCount (768), 0);
    EXPECT_EQ (spectrogram::columnCount (341), 341);
    EXPECT_EQ (spectrogram::columnCount (1000000), spectrogram::maxColumns);

    const struct { float v; juce::uint32 argb; } scale[] =
    {
        { 0.0f, 0xff0000ff }, { 0.25f, 0xff00ffff }, { 0.5f, 0xff00ff00 }, { 0.75f, 0xffffff00 }, { 1.0f, 0xffff0000 },
        { -3.0f, 0xff0000ff }, { 7.0f, 0xffff0000 },
    };

    for (const auto& c : scale)
        EXPECT_EQ (spectrogram::colourFor (c.v).getARGB(), c.argb) << c.v;
}

TEST (Spectrogram, BuiltInTheBackgroundAtOneColumnPerFrame)
{
    const auto file = waveformtest::sineWav ("spec2s.wav", 2.0, 44100.0);
    auto view = loadedView (file);

    EXPECT_FALSE (view->isSpectrogramReady()) << "loading does not wait for the spectrogram";
    ASSERT_TRUE (test_support::pumpUntil ([&] { return view->isSpectrogramReady(); }, spectrogramDeadlineMs));

    EXPECT_EQ (view->getSpectrogramImage().getWidth(), 341);
    EXPECT_EQ (view->getSpectrogramImage().getHeight(), 512);
    EXPECT_DOUBLE_EQ (view->getFileSampleRate(), 44100.0);

    // The 440 Hz tone is the loudest bin: bin 10 of 512 lands on row 501.
    const auto tone = view->getSpectrogramImage().getPixelAt (170, 511 - 10);
    EXPECT_EQ (tone.getRed(), 255);
    EXPECT_LT (tone.getGreen(), 20);

    view.reset();
    file.deleteFile();
}

TEST (Spectrogram, LongFilesFoldIntoBoundedColumnsAndKeepTheirEvents)
{
    // 60 s with one click at 30 s: more frames than the column cap.
    constexpr juce::int64 clickAt = (juce::int64) 30 * 44100;
    const auto file = waveformtest::writeWav ("spec60s.wav", 60.0, 44100.0, 1,
                                              [] (juce::int64 i, int) { return i == clickAt ? 0.9f : 0.0f; });
    auto view = loadedView (file);
    ASSERT_TRUE (test_support::pumpUntil ([&] { return view->isSpectrogramReady(); }, spectrogramDeadlineMs));

    const auto& image = view->getSpectrogramImage();
    const auto frames = spectrogram::frameCount (60 * 44100);
    ASSERT_EQ (image.getWidth(), spectrogram::maxColumns);

    // Frames 5165..5167 contain the click; they fold into the columns around 5166 x 8192 / F.
    const auto expected = 5166.0 * spectrogram::maxColumns / frames;
    int lit = 0;

    for (int x = 0; x < image.getWidth(); ++x)
    {
        if (image.getPixelAt (x, 100) != floorColour)
        {
            ++lit;
            EXPECT_NEAR ((double) x, expected, 2.0);
        }
    }

    EXPECT_GT (lit, 0);

    view.reset();
    file.deleteFile();
}

TEST (Spectrogram, SilenceShowsTheFloorAndTooShortFilesShowNothing)
{
    const auto silent = waveformtest::writeWav ("specsilent.wav", 0.5, 44100.0, 2, [] (juce::int64, int) { return 0.0f; });
    auto view = loadedView (silent);
    ASSERT_TRUE (test_support::pumpUntil ([&] { return view->isSpectrogramReady(); }, spectrogramDeadlineMs));

    const auto& image = view->getSpectrogramImage();

    for (int x = 0; x < image.getWidth(); x += 7)
        for (int y = 0; y < image.getHeight(); y += 13)
            ASSERT_EQ (image.getPixelAt (x, y), floorColour);

    const auto tiny = waveformtest::writeWav ("spectiny.wav", 700.0 / 44100.0, 44100.0, 1, [] (juce::int64, int) { return 0.5f; });
    view->loadFile (tiny);
    EXPECT_TRUE (view->isFileLoaded());
    test_support::pumpFor (200);
    EXPECT_FALSE (view->isSpectrogramReady());

    view.reset();
    silent.deleteFile();
    tiny.deleteFile();
}

TEST (Spectrogram, AViewDestroyedMidBuildIsNeverReached)
{
    const auto file = waveformtest::sineWav ("specgone.wav", 60.0, 44100.0, 2);

    for (int i = 0; i < 3; ++i)
    {
        auto view = loadedView (file);
        view->handleViewMenuResult (WaveformView::toggleSpectrogramId, 0.0);
        view.reset();                                   // joins the worker; a posted result finds no view
        test_support::pumpFor (50);
    }

    // A reload while building drops the old result: only the new file's spectrogram arrives.
    const auto shortFile = waveformtest::sineWav ("specshort.wav", 1.0, 48000.0);
    auto view = loadedView (file);
    view->loadFile (shortFile);
    ASSERT_TRUE (test_support::pumpUntil ([&] { return view->isSpectrogramReady(); }, spectrogramDeadlineMs));
    EXPECT_EQ (view->getSpectrogramImage().getWidth(), spectrogram::frameCount (48000));
    EXPECT_DOUBLE_EQ (view->getFileSampleRate(), 48000.0);

    view.reset();
    file.deleteFile();
    shortFile.deleteFile();
}

TEST (Spectrogram, ABuildStopsWhenAsked)
{
    // Twenty minutes: a stop request ends the build within its first chunk.
    EndlessSilenceReader reader ((juce::int64) 20 * 60 * 44100);
    int polls = 0;
    const auto result = spectrogram::build (reader, [&] { return ++polls > 2; });

    EXPECT_FALSE (result.image.isValid());
    EXPECT_LE (reader.reads, 2);
}

TEST (Spectrogram, ViewsOfOneDecodedCopyShareOneBuild)
{
    // Two builds of the same copy at once (the main view and the finalizer's): one transform,
    // one image for both. A build stopped early leaves the other to build for itself, and a
    // copy of other samples gets its own image.
    auto audio = std::make_shared<DecodedAudio>();
    audio->sampleRate = 44100.0;
    audio->fileChannels = 2;
    audio->samples.setSize (2, 44100 * 20);
    for (int i = 0; i < audio->samples.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            audio->samples.setSample (c, i, 0.5f * std::sin (0.01f * (float) i * (float) (c + 1)));
    const SharedDecodedAudio shared = audio;

    // Whichever asks first builds, and its build cannot end before the other has asked too.
    std::atomic<int> asked { 0 };
    const auto untilBothAsked = [&]
    {
        while (asked.load() < 2)
            std::this_thread::yield();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return false;
    };
    spectrogram::Result first, second;
    std::thread other ([&] { ++asked; second = spectrogram::buildShared (shared, untilBothAsked); });
    ++asked;
    first = spectrogram::buildShared (shared, untilBothAsked);
    other.join();

    ASSERT_TRUE (first.image.isValid());
    ASSERT_TRUE (second.image.isValid());
    EXPECT_EQ (juce::Image::BitmapData (first.image, juce::Image::BitmapData::readOnly).data,
               juce::Image::BitmapData (second.image, juce::Image::BitmapData::readOnly).data);
    const auto alone = spectrogram::build (*shared, [] { return false; });
    EXPECT_EQ (alone.image.getWidth(), first.image.getWidth());
    EXPECT_EQ (alone.image.getPixelAt (alone.image.getWidth() / 2, 300), first.image.getPixelAt (first.image.getWidth() / 2, 300));

    // Stopped at once while another waits: the waiting one still gets an image of its own.
    std::atomic<bool> stopFirst { false };
    spectrogram::Result stopped, waited;
    std::thread stopper ([&] { stopped = spectrogram::buildShared (shared, [&] { return stopFirst.load(); }); });
    std::this_thread::sleep_for (std::chrono::milliseconds (5));
    stopFirst = true;
    waited = spectrogram::buildShared (shared, [] { return false; });
    stopper.join();
    EXPECT_TRUE (waited.image.isValid());

    auto silent = std::make_shared<DecodedAudio>();
    silent->sampleRate = 44100.0;
    silent->fileChannels = 1;
    silent->samples.setSize (1, 44100);
    silent->samples.clear();
    const auto own = spectrogram::buildShared (silent, [] { return false; });
    ASSERT_TRUE (own.image.isValid());
    EXPECT_NE (juce::Image::BitmapData (own.image, juce::Image::BitmapData::readOnly).data,
               juce::Image::BitmapData (first.image, juce::Image::BitmapData::readOnly).data);
}

namespace
{
    /** A pipe with no writer: an open() of it waits the way a read of a hung share does, until
        a writer comes and goes (answer). */
    struct StalledPipe
    {
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("stalled-view", "", false);
        juce::File pipe = folder.getChildFile ("long.wav");
        bool made = folder.createDirectory() && mkfifo (pipe.getFullPathName().toRawUTF8(), 0600) == 0;

        ~StalledPipe() { folder.deleteRecursively(); }

        void answer() const
        {
            const int writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            ::close (writer);
        }
    };

    /** Builds and jobs that earlier tests in this process let go of end first, so that the
        counts a test compares do not move under it. */
    void letEarlierBuildsEnd()
    {
        test_support::pumpUntil ([] { return WaveformSpectrogramWorker::getKeptBuilds() == 0
                                             && platform::JobThread::getRunning() == 0; }, 5000);
    }

    /** A second of silence copied from a minute-long file: the rest lies past the copy. */
    SharedDecodedAudio copyShorterThanItsFile()
    {
        auto audio = std::make_shared<DecodedAudio>();
        audio->sampleRate = 44100.0;
        audio->fileChannels = 2;
        audio->samples.setSize (2, 44100);
        audio->samples.clear();
        audio->fileFrames = 44100 * 60;
        return audio;
    }
}

TEST (SpectrogramWorker, ABuildHeldByAStalledFileIsLetGoOfWhenTheViewStopsIt)
{
    // A pipe with no writer holds the worker's open() of the file the way a hung share holds a
    // read: the copy's frames are drawn, then the worker asks the file for the rest and waits.
    const StalledPipe stalled;
    ASSERT_TRUE (stalled.made);
    const auto& pipe = stalled.pipe;
    const auto audio = copyShorterThanItsFile();

    auto overview = std::make_shared<WaveOverview> (2, audio->fileFrames, 44100.0);

    letEarlierBuildsEnd();
    const int keptBefore = WaveformSpectrogramWorker::getKeptBuilds();
    {
        WaveformSpectrogramWorker worker;
        worker.start (pipe, audio, overview, 1, [] (spectrogram::Result, int) {});
        ASSERT_TRUE (test_support::pumpUntil ([&] { return overview->getFramesDone() >= 44032; }));
        test_support::pumpFor (50);

        // Stopped while held: it comes back, and the build is kept aside.
        auto stopped = std::async (std::launch::async, [&] { worker.stop(); });
        const bool returned = stopped.wait_for (std::chrono::seconds (10)) == std::future_status::ready;

        if (! returned)
            stalled.answer();

        stopped.wait();
        ASSERT_TRUE (returned);
        EXPECT_FALSE (worker.isBusy());
        EXPECT_EQ (WaveformSpectrogramWorker::getKeptBuilds(), keptBefore + 1);
    }

    // The disk answers (here: a writer comes and goes); the build ends without touching the
    // view, and is freed.
    const int writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
    EXPECT_GE (writer, 0);
    ::close (writer);
    EXPECT_TRUE (test_support::pumpUntil ([&] { return WaveformSpectrogramWorker::getKeptBuilds() == keptBefore; }));
}

TEST (SpectrogramWorker, HeldBuildsAreLetGoOfWithoutAWait)
{
    // Two builds held by the same stalled file, as the main view's and the finalizer's are when
    // a new file replaces the one a hung share holds: each stop returns with its build still
    // held, and the builds end only when the file answers.
    const StalledPipe stalled;
    ASSERT_TRUE (stalled.made);
    const auto& pipe = stalled.pipe;

    // Two copies: the builds of one copy share a single read of the file's rest.
    const auto audio = copyShorterThanItsFile(), otherAudio = copyShorterThanItsFile();

    letEarlierBuildsEnd();
    const int keptBefore = WaveformSpectrogramWorker::getKeptBuilds();
    {
        WaveformSpectrogramWorker first, second;
        auto firstOverview = std::make_shared<WaveOverview> (2, audio->fileFrames, 44100.0);
        auto secondOverview = std::make_shared<WaveOverview> (2, audio->fileFrames, 44100.0);
        first.start (pipe, audio, firstOverview, 1, [] (spectrogram::Result, int) {});
        second.start (pipe, otherAudio, secondOverview, 1, [] (spectrogram::Result, int) {});
        ASSERT_TRUE (test_support::pumpUntil ([&] { return firstOverview->getFramesDone() >= 44032
                                                           && secondOverview->getFramesDone() >= 44032; }));
        test_support::pumpFor (50);

        first.stop();
        second.stop();
        EXPECT_FALSE (first.isBusy());
        EXPECT_FALSE (second.isBusy());
        EXPECT_EQ (WaveformSpectrogramWorker::getKeptBuilds(), keptBefore + 2);
    }

    // A writer comes and goes: both held opens return, and both builds end and are freed.
    for (int i = 0; i < 2 && WaveformSpectrogramWorker::getKeptBuilds() > keptBefore; ++i)
    {
        stalled.answer();
        test_support::pumpFor (100);
    }

    EXPECT_TRUE (test_support::pumpUntil ([&] { stalled.answer(); return WaveformSpectrogramWorker::getKeptBuilds() == keptBefore; }));
}

TEST (SpectrogramWorker, BuildsOfOneCopyLetGoOfHoldEverythingTheyShare)
{
    // The main view's and the finalizer's builds of one copy: one reads the stalled file's rest,
    // the other waits for its image. Both are let go of and the views drop the copy; what the
    // two share (the wait, the image) lives with the copy they hold, not in anything of the
    // views or of the process, and goes with the copy once the file answers.
    const StalledPipe stalled;
    ASSERT_TRUE (stalled.made);
    letEarlierBuildsEnd();
    const int keptBefore = WaveformSpectrogramWorker::getKeptBuilds();
    std::weak_ptr<const DecodedAudio> held;

    {
        auto audio = copyShorterThanItsFile();
        held = audio;
        auto overview = std::make_shared<WaveOverview> (2, audio->fileFrames, 44100.0);
        std::atomic<int> delivered { 0 };
        const auto count = [&delivered] (spectrogram::Result, int) { ++delivered; };

        WaveformSpectrogramWorker reading, waiting;
        reading.start (stalled.pipe, audio, overview, 1, count);
        ASSERT_TRUE (test_support::pumpUntil ([&] { return overview->getFramesDone() >= 44032; }));
        waiting.start (stalled.pipe, audio, nullptr, 1, count);
        test_support::pumpFor (50);
        EXPECT_TRUE (reading.isBusy());
        EXPECT_TRUE (waiting.isBusy()) << "it waits for the other's image";

        reading.stop();
        waiting.stop();
        EXPECT_EQ (delivered.load(), 0);
    }

    EXPECT_FALSE (held.expired()) << "the held read still holds its copy";

    // A second pair of views of another copy is not held up by the first pair's wait.
    {
        auto other = std::make_shared<DecodedAudio>();
        other->sampleRate = 44100.0;
        other->fileChannels = 1;
        other->samples.setSize (1, 44100);
        other->samples.clear();
        const SharedDecodedAudio otherCopy = other;
        spectrogram::Result first, second;
        std::thread beside ([&] { first = spectrogram::buildShared (otherCopy, [] { return false; }); });
        second = spectrogram::buildShared (otherCopy, [] { return false; });
        beside.join();
        EXPECT_TRUE (first.image.isValid());
        EXPECT_TRUE (second.image.isValid());
    }

    EXPECT_TRUE (test_support::pumpUntil ([&]
    {
        stalled.answer();
        return held.expired() && WaveformSpectrogramWorker::getKeptBuilds() == keptBefore;
    }));
}

TEST (SpectrogramWorker, ViewsClosedWhileAStalledFileHoldsTheirBuildsGoAtOnce)
{
    // The window's two views of one copy, one build reading the stalled rest and the other
    // waiting for its image, are destroyed while the file is held. The builds outlive them,
    // hold only what they share with nobody, deliver nothing, and end with their threads once
    // the file answers: a sanitizer build sees any touch of the freed views.
    const StalledPipe stalled;
    ASSERT_TRUE (stalled.made);
    letEarlierBuildsEnd();
    const int keptBefore = WaveformSpectrogramWorker::getKeptBuilds();
    const int runningBefore = platform::JobThread::getRunning();
    std::weak_ptr<const DecodedAudio> held;

    {
        auto audio = copyShorterThanItsFile();
        held = audio;
        std::array<std::unique_ptr<WaveformView>, 2> views;

        for (auto& view : views)
        {
            view = std::make_unique<WaveformView>();
            view->setSize (400, 150);
            view->loadFile (stalled.pipe, audio);
        }

        ASSERT_TRUE (test_support::pumpUntil ([&]
        {
            for (const auto& view : views)
                if (view->getOverview() == nullptr || view->getOverview()->getFramesDone() < 44032)
                    return false;
            return true;
        }));
        test_support::pumpFor (50);

        for (const auto& view : views)
            EXPECT_TRUE (view->isSpectrogramBuilding());

        EXPECT_EQ (platform::JobThread::getRunning(), runningBefore + 2);

        for (auto& view : views)
            view.reset();

        // The waiting build ends at its next look at its stop; the reading one stays held.
        EXPECT_GE (WaveformSpectrogramWorker::getKeptBuilds(), keptBefore + 1);
        EXPECT_GE (platform::JobThread::getRunning(), runningBefore + 1);
    }

    EXPECT_FALSE (held.expired()) << "the held builds hold the copy, the views no longer do";

    EXPECT_TRUE (test_support::pumpUntil ([&]
    {
        stalled.answer();
        return held.expired() && WaveformSpectrogramWorker::getKeptBuilds() == keptBefore
                   && platform::JobThread::getRunning() == runningBefore;
    }));

    // Whatever a build might have posted runs now, against views that are gone.
    test_support::pumpFor (50);
}
}  // namespace waveform_spectrogram_test
