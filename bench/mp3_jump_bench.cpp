// What a jump in an MP3 costs the reader that makes it: the thread's CPU time and the bytes it reads
// from the file, for the first jump after the file is opened and for jumps at random positions in an
// hour of 44.1 kHz stereo (the tests' CBR 128 kbit/s fixture and their VBR -V 6 encode, each
// repeated). Each jump reads one 512-frame block, as the transport's stream would. The open row
// is the decoder's one walk over the frames, which checks them and builds the index; the row
// "OpenAgain" is another reader of the same file in the same load (a view's build), which takes
// that walk's index. The decode row reads the whole hour from the start in 32,768-frame chunks,
// as a load does.
//
//   build/test/bench/TavroFxBench --benchmark_filter=Mp3Jump

#include "BenchSupport.h"

#include "../tests/support/Mp3Fixture.h"
#include "../tests/support/IoCounters.h"
#include "platform/AudioFileGuard.h"
#include "platform/AudioFormats.h"
#include "platform/CrtRand.h"
#include "platform/MpegReader.h"

#include <fstream>
#include <string>

namespace
{
    constexpr double hourSeconds = 3600.0;
    constexpr int block = 512;

    juce::AudioFormatManager& formats()
    {
        static juce::AudioFormatManager manager;
        [[maybe_unused]] static const bool registered = (platform::registerAudioFormats (manager), true);
        return manager;
    }

    /** The hour of MP3 made from one of the tests' encodes. */
    juce::File hourOf (int kind)
    {
        static const juce::File folder = []
        {
            auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tavrofx-mp3jump", "", false);
            f.createDirectory();
            return f;
        }();

        static juce::File files[2];

        if (files[kind] == juce::File())
        {
            const auto source = kind == 0 ? mp3fixture::halfSecondSine()
                                          : juce::File (juce::String (TAVRO_TEST_DATA_DIR) + "/mp3/vbr_v6.mp3");
            const auto f = folder.getChildFile (kind == 0 ? "cbr128.mp3" : "vbr_v6.mp3");
            files[kind] = mp3fixture::writeRepeated (f, hourSeconds, source) ? f : juce::File ("/nonexistent");
        }

        return files[kind];
    }

    struct Cost
    {
        double cpuMs = 0.0;
        double bytes = 0.0;
    };

    Cost readAt (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, juce::int64 position)
    {
        const auto bytes = test_support::bytesReadByThisThread();
        const auto cpu = bench::threadCpuMicros();
        reader.read (&buffer, 0, block, position, true, true);
        return { (bench::threadCpuMicros() - cpu) * 1.0e-3, (double) (test_support::bytesReadByThisThread() - bytes) };
    }

    void runOpen (benchmark::State& state, int kind, bool again)
    {
        const auto file = hourOf (kind);

        if (again)
            platform::AudioFileGuard::openReader (formats(), file);

        Cost total;
        std::int64_t jumps = 0;

        for (auto _ : state)
        {
            const auto bytes = test_support::bytesReadByThisThread();
            const auto cpu = bench::threadCpuMicros();
            // Walked afresh each time (openReader keeps the walk for the file's later readers).
            auto reader = again ? platform::AudioFileGuard::openReader (formats(), file)
                                : std::unique_ptr<juce::AudioFormatReader> (platform::MpegReader::open (
                                      std::make_unique<platform::StreamByteSource> (std::make_unique<juce::FileInputStream> (file))));
            const auto ms = (bench::threadCpuMicros() - cpu) * 1.0e-3;
            state.SetIterationTime (ms * 1.0e-3);
            total.cpuMs += ms;
            total.bytes += (double) (test_support::bytesReadByThisThread() - bytes);
            ++jumps;

            if (dynamic_cast<platform::MpegReader*> (reader.get()) == nullptr)
                state.SkipWithError ("the file was not indexed");
        }

        state.counters["cpu_ms"] = total.cpuMs / (double) jumps;
        state.counters["MB_read"] = total.bytes / (double) jumps / 1.0e6;
        state.counters["file_MB"] = (double) file.getSize() / 1.0e6;
    }

    /** The whole file decoded from the start by one reader, opened (and walked) first; the
        framework's row is its own MP3 decoder, which decoded every load before. */
    void runDecode (benchmark::State& state, int kind, bool framework)
    {
        const auto file = hourOf (kind);
        juce::AudioBuffer<float> chunk (2, 32768);

        for (auto _ : state)
        {
            const auto bytes = test_support::bytesReadByThisThread();
            const auto cpu = bench::threadCpuMicros();
            juce::MP3AudioFormat mp3;
            std::unique_ptr<juce::AudioFormatReader> reader (
                framework ? mp3.createReaderFor (new juce::FileInputStream (file), true)
                          : platform::MpegReader::open (std::make_unique<platform::StreamByteSource> (
                                std::make_unique<juce::FileInputStream> (file))).release());

            if (reader == nullptr)
            {
                state.SkipWithError ("no reader");
                return;
            }

            for (juce::int64 at = 0; at < reader->lengthInSamples; at += chunk.getNumSamples())
                reader->read (&chunk, 0, (int) juce::jmin ((juce::int64) chunk.getNumSamples(), reader->lengthInSamples - at), at, true, true);

            const auto ms = (bench::threadCpuMicros() - cpu) * 1.0e-3;
            state.SetIterationTime (ms * 1.0e-3);
            state.counters["cpu_ms"] = ms;
            state.counters["MB_read"] = (double) (test_support::bytesReadByThisThread() - bytes) / 1.0e6;
            state.counters["file_MB"] = (double) file.getSize() / 1.0e6;
        }
    }

    void runJumps (benchmark::State& state, int kind, bool firstAfterOpening)
    {
        const auto file = hourOf (kind);
        auto reader = platform::AudioFileGuard::openReader (formats(), file);

        if (dynamic_cast<platform::MpegReader*> (reader.get()) == nullptr)
        {
            state.SkipWithError ("the file was not indexed");
            return;
        }

        juce::AudioBuffer<float> buffer (2, block);
        platform::crtSrand (7);
        Cost total, worst;
        std::int64_t jumps = 0;

        for (auto _ : state)
        {
            if (firstAfterOpening)
            {
                state.PauseTiming();
                reader = platform::AudioFileGuard::openReader (formats(), file);
                state.ResumeTiming();
            }

            const auto target = firstAfterOpening
                ? (juce::int64) (2400.0 * 44100.0) + 60 * 44100 * (jumps % 10)
                : (juce::int64) ((double) platform::crtRand() / platform::crtRandMax * (double) (reader->lengthInSamples - block));
            const auto cost = readAt (*reader, buffer, target);
            state.SetIterationTime (cost.cpuMs * 1.0e-3);
            total.cpuMs += cost.cpuMs;
            total.bytes += cost.bytes;
            worst.cpuMs = juce::jmax (worst.cpuMs, cost.cpuMs);
            worst.bytes = juce::jmax (worst.bytes, cost.bytes);
            ++jumps;
        }

        state.counters["cpu_ms"] = total.cpuMs / (double) jumps;
        state.counters["worst_cpu_ms"] = worst.cpuMs;
        state.counters["bytes"] = total.bytes / (double) jumps;
        state.counters["worst_bytes"] = worst.bytes;
    }
}

BENCHMARK_CAPTURE (runOpen, Mp3Jump_Open_Cbr128Hour, 0, false)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runOpen, Mp3Jump_Open_VbrV6Hour, 1, false)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runOpen, Mp3Jump_OpenAgain_Cbr128Hour, 0, true)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runOpen, Mp3Jump_OpenAgain_VbrV6Hour, 1, true)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runDecode, Mp3Jump_Decode_Cbr128Hour, 0, false)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runDecode, Mp3Jump_Decode_VbrV6Hour, 1, false)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runDecode, Mp3Jump_Decode_FrameworkReader_Cbr128Hour, 0, true)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runDecode, Mp3Jump_Decode_FrameworkReader_VbrV6Hour, 1, true)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runJumps, Mp3Jump_FirstAfterOpen_Cbr128Hour, 0, true)->Iterations (10)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runJumps, Mp3Jump_FirstAfterOpen_VbrV6Hour, 1, true)->Iterations (10)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runJumps, Mp3Jump_Random_Cbr128Hour, 0, false)->Iterations (500)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runJumps, Mp3Jump_Random_VbrV6Hour, 1, false)->Iterations (500)->UseManualTime()->Unit (benchmark::kMicrosecond);
