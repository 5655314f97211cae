#include <gtest/gtest.h>

#include "main/audio/TransportEngine.h"
#include "support/AudioFixtures.h"
#include "support/StressDeadline.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace transport_stream_stress
{

// A long file's stream under everything a user does at once: clicks anywhere (each read as a
// landing while the sound plays on), speed, REV, PlayRev, LOOP between moved markers, pause and
// stop, while its reader now and then stalls as a hung share does. The
// file's second channel is the first one negated, so a frame read while the reader overwrites
// its slot (or half-written) shows as a pair that is not; the sanitizer builds watch the ring's
// hand-over between the two threads.
namespace
{
    constexpr std::int64_t totalFrames = 2000000;   // four rings' worth past the copy
    constexpr int memoryFrames = 50000;

    float frameValue (std::int64_t i) { return (float) (i + 1) / (float) totalFrames; }

    class SignedCounterReader : public juce::AudioFormatReader
    {
    public:
        // The flag is shared: the stream lets go of its reading thread without waiting, so a read
        // may still ask it after the test has returned.
        explicit SignedCounterReader (std::shared_ptr<const std::atomic<bool>> stall)
            : juce::AudioFormatReader (nullptr, "Counter"), stalled (std::move (stall))
        {
            sampleRate = 44100.0;
            lengthInSamples = totalFrames;
            numChannels = 2;
            bitsPerSample = 32;
            usesFloatingPointData = true;
        }

        bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int count) override
        {
            while (stalled->load())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            for (int c = 0; c < numDest; ++c)
                if (dest[c] != nullptr)
                    for (int i = 0; i < count; ++i)
                        reinterpret_cast<float*> (dest[c])[offset + i] = (c == 0 ? 1.0f : -1.0f) * frameValue (start + i);
            return true;
        }

    private:
        std::shared_ptr<const std::atomic<bool>> stalled;
    };
}

TEST (TransportStreamStress, JumpsSpeedAndDirectionChangesAndAStalledReaderWhileRendering)
{
    const auto stalled = std::make_shared<std::atomic<bool>> (false);
    TransportEngine engine;
    engine.prepareToPlay (512, 44100.0);
    auto audio = audiofixtures::decoded (2, memoryFrames, 44100.0,
                                         [] (int c, int i) { return (c == 0 ? 1.0f : -1.0f) * frameValue (i); });
    audio->fileFrames = totalFrames;
    engine.setSource (std::move (audio), std::make_unique<SignedCounterReader> (stalled));
    ASSERT_TRUE (engine.isStreaming());
    engine.start();

    std::atomic<bool> controlDone { false };
    std::atomic<int> blocksRendered { 0 }, badPairs { 0 }, soundingBlocks { 0 };
    const stress::Deadline deadline;

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::ScopedNoDenormals noDenormals;

        for (int block = 0; ! controlDone.load() || block < 20000; ++block)
        {
            const int n = block % 5 == 0 ? 64 : 512;
            engine.hasSourceForAudio();
            engine.renderBlock (juce::AudioSourceChannelInfo (&buffer, 0, n));
            engine.handleLoopAndEnd();

            const float* left = buffer.getReadPointer (0);
            const float* right = buffer.getReadPointer (1);
            bool sounding = false;

            for (int i = 0; i < n; ++i)
            {
                if (! std::isfinite (left[i]) || std::abs (left[i]) > 1.0f || right[i] != -left[i])
                    badPairs.fetch_add (1);

                sounding = sounding || left[i] != 0.0f;
            }

            if (sounding)
                soundingBlocks.fetch_add (1);

            blocksRendered.fetch_add (1);
        }
    });

    bool stuck = ! deadline.waitFor (blocksRendered, 1);
    std::uint32_t seed = 12345;
    const auto next = [&seed] (std::uint32_t range) { seed = seed * 1664525u + 1013904223u; return (seed >> 8) % range; };
    const float rates[] = { 1.0f, 0.5f, 0.94387f, 1.32f, 2.0f, 3.7f };

    for (int round = 0; round < 3000 && ! deadline.passed(); ++round)
    {
        switch (next (12))
        {
            case 10: case 11:
            {
                const auto a = (double) next ((std::uint32_t) totalFrames) / 44100.0;
                const auto b = (double) next ((std::uint32_t) totalFrames) / 44100.0;
                engine.setLoopMarkers (juce::jmin (a, b), juce::jmax (a, b));
                engine.setLoopEnabled (true);
                break;
            }

            case 0: case 1: case 2:
                engine.seek ((double) next ((std::uint32_t) totalFrames) / 44100.0);
                break;
            case 3: engine.setReverseMode (next (2) == 0); break;
            case 4: engine.setPlayRevMode (next (3) == 0); break;
            case 5: engine.choosePlayRevOrder (1 + (int) next (2)); break;
            case 6: engine.setPitchPlaybackRate (rates[next (6)]); break;
            case 7: engine.setLoopEnabled (next (2) == 0); break;
            case 8: engine.togglePlayPause(); break;
            default:
                if (next (4) == 0)
                    engine.stopAndRewind();
                else if (! engine.isPlaying())
                    engine.togglePlayPause();
                break;
        }

        engine.takeEndNotice();

        // Now and then the file stops answering for a while: the blocks go on regardless.
        if (round % 500 == 250)
        {
            *stalled = true;
            stuck |= ! deadline.waitFor (blocksRendered, blocksRendered.load() + 300);
            *stalled = false;
        }

        const int target = blocksRendered.load() + 3;
        stuck |= ! deadline.waitFor (blocksRendered, target);
    }

    controlDone = true;
    audioThread.join();

    EXPECT_FALSE (stuck) << "the renderer stopped making progress";
    EXPECT_EQ (badPairs.load(), 0);
    EXPECT_GT (soundingBlocks.load(), 1000);
    EXPECT_GE (blocksRendered.load(), 20000);
}
}  // namespace transport_stream_stress
