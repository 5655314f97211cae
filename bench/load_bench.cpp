// Loading a five-minute 44.1 kHz stereo file through the window's own chooser road, from the
// choice to PLAY enabled with both waveform views' overviews complete and the main one painted.
// The decode runs off the window's thread; the hold rows time what the window itself spends
// (every turn of its message loop) from the choice until the views have drawn the file, and the
// memory row what stays resident after many loads. One hold row chooses a file while both views'
// builds of the playing file are held by a share that does not answer.
// WAV and FLAC are written from the benchmark stimulus; the MP3 repeats the test fixture's
// audio frames, as the framework cannot encode MP3. Besides the time, each row reports the
// process's resident memory once the load (spectrograms included) has settled, and its peak
// during the load, against the decoded size.

#include "BenchSupport.h"
#include "ProcessMemory.h"

#include "../tests/main/road/MainComponentRoadAccess.h"
#include "../tests/support/Mp3Fixture.h"
#include "controls/WaveformSpectrogram.h"
#include "platform/AudioFileDecode.h"
#include "platform/AudioFormats.h"
#include "platform/JobThread.h"
#include "platform/Residency.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>

namespace
{
    constexpr double fileRate = 44100.0;
    constexpr int fileFrames = (int) (300 * fileRate);
    constexpr double mib = 1024.0 * 1024.0;

    juce::File benchFolder()
    {
        static const juce::File folder = []
        {
            auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tavrofx-load", "", false);
            f.createDirectory();
            return f;
        }();
        return folder;
    }

    /** `frames` of the stimulus, looped, as 16-bit stereo through the given format. */
    juce::File writeStimulus (juce::AudioFormat& format, const juce::String& name, int frames = fileFrames)
    {
        const auto file = benchFolder().getChildFile (name);
        const auto& stim = bench::stimulus();
        auto stream = std::make_unique<juce::FileOutputStream> (file);

        if (! stream->openedOk())
            return {};

        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), fileRate, 2, 16, {}, 0));
        if (writer == nullptr)
            return {};

        stream.release();

        for (int written = 0; written < frames;)
        {
            const int start = written % stim.numSamples();
            const int count = std::min (frames - written, stim.numSamples() - start);
            const float* const channels[] = { stim.left.data() + start, stim.right.data() + start };
            writer->writeFromFloatArrays (channels, 2, count);
            written += count;
        }

        return file;
    }

    /** The fixture's audio frames repeated for at least `frameCount` frames. */
    juce::File writeMp3 (const juce::String& name = "load.mp3", int frameCount = fileFrames)
    {
        const auto file = benchFolder().getChildFile (name);
        return mp3fixture::writeRepeated (file, (double) frameCount / fileRate) ? file : juce::File();
    }

    const juce::File& fileFor (int kind)
    {
        static const juce::File wav = [] { juce::WavAudioFormat f; return writeStimulus (f, "load.wav"); }();
        static const juce::File flac = [] { juce::FlacAudioFormat f; return writeStimulus (f, "load.flac"); }();
        static const juce::File mp3 = writeMp3();
        return kind == 0 ? wav : kind == 1 ? flac : mp3;
    }

    using bench::resetPeak;
    using bench::statusMib;

    bool pumpUntil (const std::function<bool()>& done, double timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        while (! done())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        return true;
    }

    /** A window with no file and no device, as a user's first choice finds it. */
    std::unique_ptr<MainComponent> emptyWindow()
    {
        auto mc = std::make_unique<MainComponent>();
        mc->shutdownAudio();
        mc->setSize (1600, 1000);
        return mc;
    }

    void runLoad (benchmark::State& state, int kind, double aimSeconds)
    {
        const auto& file = fileFor (kind);

        if (! file.existsAsFile())
        {
            state.SkipWithError ("could not write the file");
            return;
        }

        // Loading spreads over the loader's and the views' threads, which take this thread's mask.
        bench::unpin();

        std::vector<double> seconds;
        double peak = 0.0, residentAfter = 0.0, residentBefore = 0.0;

        for (auto _ : state)
        {
            // Each run starts from a window with nothing loaded, as a user's first choice does.
            state.PauseTiming();
            auto mc = emptyWindow();
            MainComponentRoadAccess road (*mc);
            const auto views = road.waveformViews();
            const auto overviewsDone = [&]
            {
                for (auto* view : views)
                    if (! view->isFileLoaded() || ! view->isOverviewComplete())
                        return false;
                return true;
            };
            const auto spectrogramsDone = [&]
            {
                for (auto* view : views)
                    if (! view->isSpectrogramReady())
                        return false;
                return true;
            };

            residentBefore = statusMib ("VmRSS");
            resetPeak();
            state.ResumeTiming();

            const auto start = juce::Time::getMillisecondCounterHiRes();
            road.chooserResult (file);
            const bool playable = road.playButton().isEnabled() && road.loadedFile() == file && pumpUntil (overviewsDone, 30000.0);
            benchmark::DoNotOptimize (views[0]->createComponentSnapshot (views[0]->getLocalBounds()));
            const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - start) * 1.0e-3;

            if (! playable)
            {
                state.SkipWithError ("the file did not become playable");
                return;
            }

            state.SetIterationTime (elapsed);
            seconds.push_back (elapsed);

            // The display's own work goes on after PLAY; memory is read once it has finished.
            pumpUntil (spectrogramsDone, 60000.0);
            peak = std::max (peak, statusMib ("VmHWM"));
            residentAfter = std::max (residentAfter, statusMib ("VmRSS"));
        }

        std::sort (seconds.begin(), seconds.end());
        const double decoded = (double) fileFrames * 2 * sizeof (float) / mib;
        const double allowance = 150.0e6 / mib;
        state.counters["load_s"] = seconds.empty() ? 0.0 : seconds[seconds.size() / 2];
        // The slowest run beside the median: an occasional slow load hides behind a median.
        state.counters["load_worst_s"] = seconds.empty() ? 0.0 : seconds.back();
        state.counters["aim_s"] = aimSeconds;
        state.counters["decoded_mib"] = decoded;
        state.counters["resident_before_mib"] = residentBefore;
        state.counters["resident_after_mib"] = residentAfter;
        state.counters["peak_mib"] = peak;
        // The aim for what the app holds once the load has settled: the one decoded copy, a
        // fifth of it again, and 150 MB for the rest of the app.
        state.counters["resident_aim_mib"] = 1.2 * decoded + allowance;
        state.counters["memory_ok"] = residentAfter <= 1.3 * decoded + allowance && peak <= 1.5 * decoded + allowance ? 1.0 : 0.0;
    }
}

namespace
{
    /** The decode alone (the loader's share of the message thread's wait), from the same files. */
    void runDecode (benchmark::State& state, int kind)
    {
        const auto& file = fileFor (kind);
        juce::AudioFormatManager formats;
        platform::registerAudioFormats (formats);

        for (auto _ : state)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            auto result = audiofile::decode (formats, file);
            state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes() - start) * 1.0e-3);

            if (result.audio == nullptr)
            {
                state.SkipWithError ("the file did not decode");
                return;
            }

            benchmark::DoNotOptimize (result.audio.get());
        }
    }
}

namespace
{
    /** The hour-long WAV (635 MB), written once per run of the benchmark. */
    const juce::File& hourWav()
    {
        static const juce::File wav = [] { juce::WavAudioFormat f; return writeStimulus (f, "hour.wav", (int) (3600 * fileRate)); }();
        return wav;
    }

    const juce::File& hourMp3()
    {
        static const juce::File mp3 = writeMp3 ("hour.mp3", (int) (3600 * fileRate));
        return mp3;
    }

    const juce::File& tenSecondWav()
    {
        static const juce::File wav = [] { juce::WavAudioFormat f; return writeStimulus (f, "ten.wav", (int) (10 * fileRate)); }();
        return wav;
    }

    struct HoldFigures
    {
        double longestHoldMs = 0.0, longestPaintMs = 0.0, loadedSeconds = 0.0, filledSeconds = 0.0;
        double firstPaintMs = -1.0;   // the main view's first paint with the file in it
        double swapTurnMs = 0.0;   // the turn that took the loaded file in
        bool loaded = false;
    };

    /** Chooses the file as the LOAD WAV chooser does and runs the message loop as the window
        would until the file is loaded and both views have drawn it (overview and spectrogram):
        each turn of the loop, and a paint of the main view every 50 ms as the screen would ask
        for, is timed. The longest of them is what the window's user waits for at worst. */
    HoldFigures loadAndWatchTheLoop (MainComponent& mc, const juce::File& file)
    {
        MainComponentRoadAccess road (mc);
        const auto views = road.waveformViews();
        const auto viewsDone = [&]
        {
            for (auto* view : views)
                if (! view->isFileLoaded() || ! view->isOverviewComplete() || ! view->isSpectrogramReady())
                    return false;
            return true;
        };

        // The window paints into a backing image it keeps; so does this loop.
        juce::Image screen (juce::Image::ARGB, views[0]->getWidth(), views[0]->getHeight(), true);

        HoldFigures figures;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        road.chooseWithoutWaiting (file);
        figures.longestHoldMs = juce::Time::getMillisecondCounterHiRes() - start;
        auto lastPaint = start;

        while (juce::Time::getMillisecondCounterHiRes() - start < 180000.0)
        {
            if (! figures.loaded && road.loadedFile() == file && road.playButton().isEnabled())
            {
                figures.loaded = true;
                figures.loadedSeconds = (juce::Time::getMillisecondCounterHiRes() - start) * 1.0e-3;
            }

            if (figures.loaded && viewsDone())
                break;

            const auto turn = juce::Time::getMillisecondCounterHiRes();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            const auto after = juce::Time::getMillisecondCounterHiRes();

            // The turn waits up to 1 ms for messages; what exceeds that is work.
            figures.longestHoldMs = std::max (figures.longestHoldMs, after - turn - 1.0);

            if (! figures.loaded && road.loadedFile() == file)
                figures.swapTurnMs = after - turn - 1.0;

            if (after - lastPaint >= 50.0)
            {
                const bool withTheFile = views[0]->isFileLoaded();
                {
                    juce::Graphics g (screen);
                    views[0]->paintEntireComponent (g, false);
                }
                lastPaint = juce::Time::getMillisecondCounterHiRes();
                figures.longestPaintMs = std::max (figures.longestPaintMs, lastPaint - after);

                if (withTheFile && figures.firstPaintMs < 0.0)
                    figures.firstPaintMs = lastPaint - after;
            }
        }

        figures.filledSeconds = (juce::Time::getMillisecondCounterHiRes() - start) * 1.0e-3;
        return figures;
    }

    /** The longest hold of the message thread from the choice of a file until it plays and
        both views have drawn it, each run from a fresh window; the first run of the row is a
        process's first load of that file (`first_hold_ms`). The file's time to playable is
        the row's time. */
    void runLoadHold (benchmark::State& state, int kind)
    {
        const auto& file = kind == 0 ? fileFor (0) : kind == 1 ? hourWav() : hourMp3();

        if (! file.existsAsFile())
        {
            state.SkipWithError ("could not write the file");
            return;
        }

        bench::unpin();
        std::vector<double> holds;
        double longestPaint = 0.0, firstPaint = 0.0, filled = 0.0, residentAfter = 0.0, swapTurn = 0.0;

        for (auto _ : state)
        {
            state.PauseTiming();
            auto mc = emptyWindow();
            state.ResumeTiming();

            const auto figures = loadAndWatchTheLoop (*mc, file);

            if (! figures.loaded)
            {
                state.SkipWithError ("the file did not become playable");
                return;
            }

            state.SetIterationTime (figures.loadedSeconds);
            holds.push_back (std::max (figures.longestHoldMs, figures.longestPaintMs));
            longestPaint = std::max (longestPaint, figures.longestPaintMs);
            firstPaint = std::max (firstPaint, figures.firstPaintMs);
            swapTurn = std::max (swapTurn, figures.swapTurnMs);
            filled = std::max (filled, figures.filledSeconds);

            state.PauseTiming();
            const MainComponentRoadAccess road (*mc);
            for (int i = 0; ! road.memoryReturned() && i < 500; ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            residentAfter = std::max (residentAfter, statusMib ("VmRSS"));
            mc.reset();
            state.ResumeTiming();
        }

        state.counters["first_hold_ms"] = holds.empty() ? 0.0 : holds.front();
        state.counters["longest_hold_ms"] = holds.empty() ? 0.0 : *std::max_element (holds.begin(), holds.end());
        state.counters["longest_paint_ms"] = longestPaint;
        state.counters["first_paint_ms"] = firstPaint;
        state.counters["aim_paint_ms"] = 1000.0 / 60.0 / 2.0;   // half a frame
        state.counters["swap_turn_ms"] = swapTurn;
        state.counters["aim_hold_ms"] = 50.0;
        state.counters["views_filled_s"] = filled;
        state.counters["resident_after_mib"] = residentAfter;
    }

    /** Resident memory of one window through a user's evening: the first hour-long file, then
        20 loads alternating between a five-minute and the hour-long file (ending on the hour),
        then a ten-second file. Each load waits until both views have drawn the file. */
    void runAlternatingLoads (benchmark::State& state)
    {
        if (! hourWav().existsAsFile() || ! fileFor (0).existsAsFile() || ! tenSecondWav().existsAsFile())
        {
            state.SkipWithError ("could not write the files");
            return;
        }

        bench::unpin();
        double idle = 0.0, firstHour = 0.0, alternating = 0.0, shortAfter = 0.0, longestHold = 0.0;

        for (auto _ : state)
        {
            auto mc = emptyWindow();
            MainComponentRoadAccess road (*mc);
            const auto jobsAtRest = platform::JobThread::getRunning();
            const auto settle = [&]
            {
                // The main timer lets go of what the audio thread no longer reads, and a second
                // after a load has settled gives back what it freed.
                for (int i = 0; i < 5 || (! road.memoryReturned() && i < 500); ++i)
                {
                    road.poll();
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
                }

                // Builds of earlier files that were let go still hold their buffers until they
                // end, which on a busy machine can be after the window's return: what is kept is
                // read once they have ended and their memory was handed back too.
                for (int i = 0; i < 3000 && platform::JobThread::getRunning() > jobsAtRest; ++i)
                {
                    road.poll();
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
                }

                platform::returnFreedMemory();
                return statusMib ("VmRSS");
            };

            idle = settle();
            longestHold = std::max (longestHold, loadAndWatchTheLoop (*mc, hourWav()).longestHoldMs);
            firstHour = settle();

            for (int i = 0; i < 20; ++i)
                longestHold = std::max (longestHold, loadAndWatchTheLoop (*mc, i % 2 == 0 ? fileFor (0) : hourWav()).longestHoldMs);

            alternating = settle();
            longestHold = std::max (longestHold, loadAndWatchTheLoop (*mc, tenSecondWav()).longestHoldMs);
            shortAfter = settle();
        }

        state.counters["idle_mib"] = idle;
        state.counters["first_hour_mib"] = firstHour;
        state.counters["after_20_loads_mib"] = alternating;
        state.counters["aim_after_20_loads_mib"] = firstHour + 20.0;
        state.counters["after_10s_file_mib"] = shortAfter;
        state.counters["aim_after_10s_file_mib"] = idle + 130.0;
        state.counters["longest_hold_ms"] = longestHold;
        state.counters["memory_ok"] = alternating <= firstHour + 20.0 && shortAfter <= idle + 130.0 ? 1.0 : 0.0;
    }
}

BENCHMARK_CAPTURE (runLoadHold, Load_Hold_Wav5min, 0)->Iterations (5)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runLoadHold, Load_Hold_Wav60min, 1)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runLoadHold, Load_Hold_Mp360min, 2)->Iterations (2)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (runAlternatingLoads)->Name ("Load_Memory_Alternating")->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runDecode, Load_Decode_Wav, 0)->Iterations (5)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runDecode, Load_Decode_Flac, 1)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runDecode, Load_Decode_Mp3, 2)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runLoad, Load_Wav, 0, 0.5)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runLoad, Load_Flac, 1, 1.0)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runLoad, Load_Mp3, 2, 1.2)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);

namespace
{
    /** A pipe with no writer in place of a long file's rest: opening it waits as a read of a
        hung share does, until a writer comes and goes. */
    struct StalledShare
    {
        juce::File pipe = benchFolder().getNonexistentChildFile ("stalled", ".wav", false);
        bool made = mkfifo (pipe.getFullPathName().toRawUTF8(), 0600) == 0;

        ~StalledShare() { pipe.deleteFile(); }

        void answer() const
        {
            const int writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close (writer);
        }
    };

    /** The first second of an hour-long file in memory; the rest lies on the stalled share. */
    SharedDecodedAudio copyOfAStalledFile()
    {
        auto audio = std::make_shared<DecodedAudio>();
        audio->sampleRate = fileRate;
        audio->fileChannels = 2;
        audio->samples.setSize (2, (int) fileRate);
        audio->samples.clear();
        audio->fileFrames = (std::int64_t) (3600 * fileRate);
        return audio;
    }

    /** A file chosen while both views' builds of the playing file are held by a stalled share:
        the longest hold of the message thread from the choice until the new file plays and both
        views have drawn it (aim 50 ms), and the turn that takes the file in. */
    void runLoadWhileTheViewsAreHeld (benchmark::State& state)
    {
        if (! fileFor (0).existsAsFile())
        {
            state.SkipWithError ("could not write the file");
            return;
        }

        bench::unpin();
        double longestHold = 0.0, swapTurn = 0.0;

        for (auto _ : state)
        {
            state.PauseTiming();
            auto mc = emptyWindow();
            MainComponentRoadAccess road (*mc);
            const StalledShare share;

            if (! share.made)
            {
                state.SkipWithError ("could not make the pipe");
                return;
            }

            const auto copy = copyOfAStalledFile();
            const auto views = road.waveformViews();
            for (auto* view : views)
                view->loadFile (share.pipe, copy);

            // Both builds have drawn the copy's whole overview blocks and wait for the share (one reads,
            // one waits for it).
            const bool held = pumpUntil ([&]
            {
                for (auto* view : views)
                    if (view->getOverview() == nullptr || view->getOverview()->getFramesDone() < (copy->getLength() / 512) * 512)
                        return false;
                return true;
            }, 10000);
            pumpUntil ([] { return false; }, 100);
            state.ResumeTiming();

            if (! held)
            {
                state.SkipWithError ("the views' builds did not reach the share");
                return;
            }

            const auto figures = loadAndWatchTheLoop (*mc, fileFor (0));
            state.SetIterationTime (figures.loadedSeconds);
            longestHold = std::max ({ longestHold, figures.longestHoldMs, figures.longestPaintMs });
            swapTurn = std::max (swapTurn, figures.swapTurnMs);

            state.PauseTiming();
            mc.reset();
            pumpUntil ([&] { share.answer(); return WaveformSpectrogramWorker::getKeptBuilds() == 0; }, 10000);
            state.ResumeTiming();
        }

        state.counters["longest_hold_ms"] = longestHold;
        state.counters["swap_turn_ms"] = swapTurn;
        state.counters["aim_hold_ms"] = 50.0;
    }
}

BENCHMARK (runLoadWhileTheViewsAreHeld)->Name ("Load_Hold_ViewsHeldByAStalledShare")->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
