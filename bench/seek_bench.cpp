// A jump far into a long file while it plays: from the seek to the first block that plays
// again, through the transport and its stream, at 40:00 of a 60-minute 44.1 kHz stereo file.
// The memory copy holds the first 5:26.5; the jump lands in the stream, which starts a new run
// there. The WAV is written from the benchmark stimulus; the MP3 repeats the test fixture's
// frames (TAVRO_BENCH_SEEK_MP3 names another MP3 to measure instead). The framework-reader row
// streams the same MP3 through the framework's own reader, which walks the frames to a jump.
// The Stream_Block rows are the audio thread's cost of one 512-frame block played from the
// stream at 40:00 of the same WAV, at twice and half the speed and reversed (the reader thread
// filling the ring meanwhile), with the process's resident memory while each mode plays; the
// MarkerLoop rows play a two-second loop between the markers at 40:00, so a wrap every 172
// blocks goes back into the stream's head. Seek_ToSound counts the device periods from the
// click to the first block of the new place (late_blocks: the mean and the worst), while the
// old place plays on.

#include "BenchSupport.h"
#include "ProcessMemory.h"

#include "../tests/support/Mp3Fixture.h"
#include "main/audio/TransportEngine.h"
#include "platform/AudioFileDecode.h"
#include "platform/AudioFormats.h"

#include <chrono>
#include <thread>

namespace
{
    constexpr double fileRate = 44100.0;
    constexpr double fileSeconds = 3600.0;
    constexpr double jumpSeconds = 2400.0;
    constexpr int blockSize = 512;

    juce::AudioFormatManager& formats()
    {
        static juce::AudioFormatManager manager;
        [[maybe_unused]] static const bool registered = (platform::registerAudioFormats (manager), true);
        return manager;
    }

    juce::File benchFolder()
    {
        static const juce::File folder = []
        {
            auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tavrofx-seek", "", false);
            f.createDirectory();
            return f;
        }();
        return folder;
    }

    juce::File hourWav()
    {
        static const juce::File file = []
        {
            const auto f = benchFolder().getChildFile ("hour.wav");
            juce::WavAudioFormat wav;
            auto stream = std::make_unique<juce::FileOutputStream> (f);
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), fileRate, 2, 16, {}, 0));

            if (writer == nullptr)
                return juce::File();

            stream.release();
            const auto& stim = bench::stimulus();
            const auto frames = (std::int64_t) (fileSeconds * fileRate);

            for (std::int64_t written = 0; written < frames;)
            {
                const int start = (int) (written % stim.numSamples());
                const int count = (int) std::min<std::int64_t> (frames - written, stim.numSamples() - start);
                const float* const channels[] = { stim.left.data() + start, stim.right.data() + start };
                writer->writeFromFloatArrays (channels, 2, count);
                written += count;
            }

            return f;
        }();
        return file;
    }

    juce::File hourMp3()
    {
        static const juce::File file = []
        {
            const auto given = juce::SystemStats::getEnvironmentVariable ("TAVRO_BENCH_SEEK_MP3", {});

            if (given.isNotEmpty())
                return juce::File (given);

            const auto f = benchFolder().getChildFile ("hour.mp3");
            return mp3fixture::writeRepeated (f, fileSeconds) ? f : juce::File();
        }();
        return file;
    }

    /** The framework's own MP3 reader over the file, read to the copy's end as the loader would have. */
    std::unique_ptr<juce::AudioFormatReader> frameworkMp3Reader (const juce::File& file, std::int64_t from)
    {
        juce::MP3AudioFormat mp3;
        std::unique_ptr<juce::AudioFormatReader> reader (mp3.createReaderFor (new juce::FileInputStream (file), true));

        if (reader != nullptr)
        {
            juce::AudioBuffer<float> one (2, 1);
            reader->read (&one, 0, 1, from - 1, true, true);
        }

        return reader;
    }

    /** Renders until a block advances the transport; the wall time from the seek, in seconds,
        and the blocks rendered before that one. */
    double seekToSound (TransportEngine& engine, juce::AudioBuffer<float>& buffer, double seconds, int* blocks = nullptr)
    {
        const auto start = std::chrono::steady_clock::now();
        engine.seek (seconds);
        int i = 0;

        for (; i < 100000; ++i)
        {
            engine.hasSourceForAudio();
            const auto before = engine.getCurrentPosition();
            engine.renderBlock (juce::AudioSourceChannelInfo (&buffer, 0, buffer.getNumSamples()));
            engine.handleLoopAndEnd();

            if (engine.getCurrentPosition() > before)
                break;

            // A device's next block comes a period later.
            std::this_thread::sleep_for (std::chrono::microseconds ((int) (1.0e6 * blockSize / fileRate)));
        }

        if (blocks != nullptr)
            *blocks = i;

        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    void runSeek (benchmark::State& state, int kind)
    {
        const auto file = kind == 0 ? hourWav() : hourMp3();
        auto decoded = audiofile::decode (formats(), file, DecodedAudio::maxMemoryFrames);

        if (decoded.audio == nullptr || decoded.reader == nullptr)
        {
            state.SkipWithError ("no long file");
            return;
        }

        auto rest = kind == 2 ? frameworkMp3Reader (file, DecodedAudio::maxMemoryFrames) : std::move (decoded.reader);
        TransportEngine engine;
        engine.prepareToPlay (blockSize, decoded.audio->sampleRate);
        engine.setSource (SharedDecodedAudio (std::move (decoded.audio)), std::move (rest));
        juce::AudioBuffer<float> buffer (2, blockSize);
        engine.start();
        int round = 0, lateBlocks = 0, worstBlocks = 0;
        double worst = 0.0;

        for (auto _ : state)
        {
            // Each round lands on a minute the stream has not read: a jump from memory, a jump back.
            state.PauseTiming();
            seekToSound (engine, buffer, 10.0);
            state.ResumeTiming();

            int blocks = 0;
            const auto seconds = seekToSound (engine, buffer, jumpSeconds + 60.0 * (round++ % 10), &blocks);
            worst = std::max (worst, seconds);
            lateBlocks += blocks;
            worstBlocks = std::max (worstBlocks, blocks);
            state.SetIterationTime (seconds);
        }

        state.counters["worst_ms"] = worst * 1000.0;
        state.counters["late_blocks"] = (double) lateBlocks / std::max (1, round);
        state.counters["late_blocks_worst"] = worstBlocks;
    }
}

namespace
{
    struct StreamMode { float rate; bool reverse, playRev; double loopSeconds = 0.0; };

    void runStreamBlock (benchmark::State& state, StreamMode mode)
    {
        auto decoded = audiofile::decode (formats(), hourWav(), DecodedAudio::maxMemoryFrames);

        if (decoded.audio == nullptr || decoded.reader == nullptr)
        {
            state.SkipWithError ("no long file");
            return;
        }

        TransportEngine engine;
        engine.prepareToPlay (blockSize, decoded.audio->sampleRate);
        engine.setSource (SharedDecodedAudio (std::move (decoded.audio)), std::move (decoded.reader));
        engine.setPitchPlaybackRate (mode.rate);
        engine.setReverseMode (mode.reverse);
        engine.setPlayRevMode (mode.playRev);
        engine.seek (jumpSeconds);

        if (mode.loopSeconds > 0.0)
        {
            engine.setLoopMarkers (jumpSeconds, jumpSeconds + mode.loopSeconds);
            engine.setLoopEnabled (true);
        }

        engine.start();
        juce::AudioBuffer<float> buffer (2, blockSize);

        const auto position = [&] { return engine.getForwardPosition() + engine.getReversePosition() + engine.getCurrentPosition(); };
        const auto render = [&]
        {
            engine.hasSourceForAudio();
            const auto before = position();
            const auto start = std::chrono::steady_clock::now();
            engine.renderBlock (juce::AudioSourceChannelInfo (&buffer, 0, blockSize));
            engine.handleLoopAndEnd();
            const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            return std::make_pair (seconds, position() != before);
        };

        // Until the stream has the frames there; then blocks at the device's pace.
        for (int i = 0; i < 100000 && ! render().second; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        const auto period = std::chrono::microseconds ((int) (1.0e6 * blockSize / fileRate));
        int waits = 0;
        double worst = 0.0;

        for (auto _ : state)
        {
            const auto [seconds, played] = render();
            waits += played ? 0 : 1;
            worst = std::max (worst, seconds);
            state.SetIterationTime (seconds);
            std::this_thread::sleep_for (period / 4);
        }

        state.counters["waits"] = waits;
        state.counters["worst_us"] = worst * 1.0e6;
        state.counters["rss_mib"] = bench::statusMib ("VmRSS");
    }
}

BENCHMARK_CAPTURE (runStreamBlock, Stream_Block_Wav60_2x, StreamMode { 2.0f, false, false })
    ->Iterations (4000)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runStreamBlock, Stream_Block_Wav60_Half, StreamMode { 0.5f, false, false })
    ->Iterations (4000)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runStreamBlock, Stream_Block_Wav60_Reverse, StreamMode { 1.0f, true, false })
    ->Iterations (4000)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runStreamBlock, Stream_Block_Wav60_PlayRev, StreamMode { 1.0f, false, true })
    ->Iterations (4000)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runStreamBlock, Stream_Block_Wav60_Normal, StreamMode { 1.0f, false, false })
    ->Iterations (4000)->UseManualTime()->Unit (benchmark::kMicrosecond);

BENCHMARK_CAPTURE (runStreamBlock, Stream_Block_Wav60_MarkerLoop, StreamMode { 1.0f, false, false, 2.0 })
    ->Iterations (4000)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runStreamBlock, Stream_Block_Wav60_MarkerLoopReverse, StreamMode { 1.0f, true, false, 2.0 })
    ->Iterations (4000)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runStreamBlock, Stream_Block_Wav60_MarkerLoop2x, StreamMode { 2.0f, false, false, 2.0 })
    ->Iterations (4000)->UseManualTime()->Unit (benchmark::kMicrosecond);

BENCHMARK_CAPTURE (runSeek, Seek_ToSound_Wav60, 0)->Iterations (10)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runSeek, Seek_ToSound_Mp360, 1)->Iterations (10)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runSeek, Seek_ToSound_Mp360_FrameworkReader, 2)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
