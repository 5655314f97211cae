#include <gtest/gtest.h>

#include "recording/TakeCapture.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace take_overview_test
{

// The take's overview, kept by the capture as the take is appended, against the samples
// themselves: every block of every level, and any stretch of the take, hold the exact minimum
// and maximum of the mono mix.
namespace
{
    struct Take
    {
        std::vector<float> left, right;

        float mono (size_t i) const { return (left[i] + right[i]) * 0.5f; }

        TakeOverview::Span bruteForce (size_t from, size_t to) const
        {
            TakeOverview::Span s;
            for (size_t i = from; i < to; ++i)
                s.add (mono (i));
            return s;
        }
    };

    /** A take of `frames` frames of unlike channels, recorded in blocks of random sizes. */
    Take recordInto (TakeCapture& capture, size_t frames, juce::Random& random)
    {
        Take take;
        for (size_t i = 0; i < frames; ++i)
        {
            take.left.push_back (random.nextFloat() * 1.6f - 0.8f);
            take.right.push_back (random.nextFloat() * 0.6f - 0.3f);
        }

        capture.beginTake();
        for (size_t done = 0; done < frames;)
        {
            const auto n = std::min<size_t> ((size_t) random.nextInt ({ 1, 3000 }), frames - done);
            capture.pushSamples (take.left.data() + done, take.right.data() + done, (int) n);
            done += n;
        }
        return take;
    }

    void expectSame (const TakeOverview::Span& got, const TakeOverview::Span& want, const std::string& where)
    {
        ASSERT_EQ (got.empty, want.empty) << where;
        if (! want.empty)
        {
            EXPECT_EQ (got.lo, want.lo) << where;
            EXPECT_EQ (got.hi, want.hi) << where;
        }
    }
}

TEST (TakeOverview, EveryStretchHoldsTheSamplesMinimumAndMaximum)
{
    juce::Random random (121);
    TakeCapture capture (1'200'000);

    for (size_t frames : { (size_t) 1, (size_t) 15, (size_t) 16, (size_t) 17, (size_t) 64, (size_t) 1000,
                           (size_t) 65'539, (size_t) 1'048'577 })
    {
        const auto take = recordInto (capture, frames, random);
        ASSERT_EQ (capture.takeLength(), frames);
        const auto& tag = std::to_string (frames);

        // Stretches at the ends, single samples, block edges and random ones.
        std::vector<std::pair<size_t, size_t>> stretches = { { 0, frames }, { 0, 1 }, { frames - 1, frames },
                                                             { frames / 2, frames / 2 + 1 } };
        for (size_t edge : { (size_t) 15, (size_t) 16, (size_t) 17, (size_t) 63, (size_t) 64, (size_t) 4096, (size_t) 65'536 })
            if (edge < frames)
                stretches.insert (stretches.end(), { { edge, frames }, { 0, edge }, { edge - 1, edge + 1 } });
        for (int i = 0; i < 300; ++i)
        {
            const auto a = (size_t) random.nextInt64() % frames;
            const auto b = a + 1 + (size_t) random.nextInt64() % (frames - a);
            stretches.push_back ({ a, b });
        }

        for (const auto& [a, b] : stretches)
            expectSame (capture.monoSpan (a, b), take.bruteForce (a, b), tag + " [" + std::to_string (a) + ", " + std::to_string (b) + ")");
        EXPECT_TRUE (capture.monoSpan (frames, frames).empty);
    }
}

TEST (TakeOverview, EachLevelsBlocksAgreeWithTheSamples)
{
    juce::Random random (7);
    TakeCapture capture (300'000);
    const auto take = recordInto (capture, 299'999, random);   // the last block of each level is open

    // The overview is reached through the capture's spans; its block boundaries are where a
    // stretch made of whole blocks reads the blocks alone.
    for (int level = 0; level < TakeOverview::numLevels; ++level)
    {
        const auto size = TakeOverview::blockSize (level);
        for (size_t start = 0; start + size <= take.left.size(); start += size * 7 + size)
            expectSame (capture.monoSpan (start, start + size), take.bruteForce (start, start + size),
                        "level " + std::to_string (level) + " block at " + std::to_string (start));
    }

    // A new take starts afresh: nothing of the old one shows in it.
    capture.beginTake();
    const float quiet[] = { 0.01f, -0.02f, 0.0f };
    capture.pushSamples (quiet, quiet, 3);
    const auto s = capture.monoSpan (0, 3);
    EXPECT_EQ (s.lo, -0.02f);
    EXPECT_EQ (s.hi, 0.01f);
}

TEST (TakeOverview, SamplesPastTheCapAreLeftOut)
{
    TakeCapture capture (100);
    capture.beginTake();
    std::vector<float> quiet (100, 0.1f), loud (50, 0.9f);
    capture.pushSamples (quiet.data(), quiet.data(), 90);
    capture.pushSamples (loud.data(), loud.data(), 50);
    ASSERT_EQ (capture.takeLength(), 100u);
    EXPECT_EQ (capture.monoSpan (0, 90).hi, 0.1f);
    EXPECT_EQ (capture.monoSpan (0, 100).hi, 0.9f);
}
}  // namespace take_overview_test
