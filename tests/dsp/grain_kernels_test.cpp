#include <gtest/gtest.h>

#include "FloatBits.h"
#include "support/LibraryForms.h"
#include "dsp/GrainKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace grain_kernels_test
{

namespace
{
    /** The grain's phase walk as TimePro's playGrain wrote it (and the reader's loop, one
        sample of every grain at a time) before the walk took whole runs of steps
        at once: one float sum per sample. */
    int literalWalk (float& phase, float increment, float end, int limit, float* out, bool& finished)
    {
        float p = phase;
        int count = 0;
        finished = false;
        while (count < limit)
        {
            out[count++] = p;
            p += increment;
            if (p >= end)
            {
                finished = true;
                break;
            }
        }
        phase = p;
        return count;
    }

    /** The grain's reads as TimePro's playGrain wrote them before they went eight samples at a
        time; with weights, as the reader's loop took each grain's frame. */
    void literalReads (const dsp::grains::Source& src, const float* phase, const float* window, int count, int from,
                       int start, float panLeft, float panRight, float* sumLeft, float* sumRight,
                       const float* weightLeft = nullptr, const float* weightRight = nullptr)
    {
        for (int j = 0; j < count; ++j)
        {
            const int i = from + j;
            int k = (int) phase[j] + start;
            if (k >= src.frames)
                k -= src.frames;
            int ahead = k - src.firstWrite;
            if (ahead < 0)
                ahead += src.frames;
            const bool old = ahead > i && ahead < src.written;
            const float l = old ? src.oldLeft[ahead] : src.ring[k * 2];
            const float r = old ? src.oldRight[ahead] : src.ring[k * 2 + 1];
            if (weightLeft != nullptr)
            {
                sumLeft[i] += weightLeft[j] * l;
                sumRight[i] += weightRight[j] * r;
            }
            else
            {
                sumLeft[i] += window[j] * l * panLeft;
                sumRight[i] += window[j] * r * panRight;
            }
        }
    }
}

TEST (GrainKernels, PhaseWalkGivesTheRunningSumsBitForBit)
{
    // Whole grains walked in stretches of several sizes: increments of the pitch range (powers
    // of two, where every sum is exact, and between), an increment that rounds to a tie (from
    // a phase whose last bit is set the first tie goes the other way), one too small to move the
    // phase at all, and starts away from zero.
    struct Case { float start, increment, end; };
    const Case cases[] = {
        { 0.0f, 0.25f, 5760.0f }, { 0.0f, 1.0f, 4800.0f }, { 0.0f, 16.0f, 96000.0f },
        { 0.0f, std::pow (2.0f, -23.7f / 12.0f), 5184.0f }, { 0.0f, std::pow (2.0f, 4.3f / 12.0f), 4321.0f },
        { 0.0f, 0.33333334f, 100.0f }, { 0.0f, 1.0000001f, 3000.0f }, { 0.0f, 3.9999f, 60000.0f },
        { 0.0f, 0x1.8p-23f, 1.0e-3f }, { 1.0f, 0x1.8p-23f, 1.0001f }, { 0x1.000002p+0f, 0x1.8p-23f, 1.0001f }, { 1.0f, 0x1.fffffep-25f, 1.001f },
        { 37.5f, 0.7071068f, 5000.0f }, { 0.0f, 1.0e-30f, 1.0f },
    };

    for (const auto& c : cases)
        for (int stretch : { 1, 7, 64, 256 })
        {
            SCOPED_TRACE (c.increment);
            SCOPED_TRACE (stretch);
            float ours = c.start, theirs = c.start;
            std::vector<float> ourPhases ((size_t) stretch), theirPhases ((size_t) stretch);
            int samples = 0;
            for (bool done = false; ! done && samples < 400000; )
            {
                bool ourEnd = false, theirEnd = false;
                const int ourCount = dsp::grains::walkPhases (ours, c.increment, c.end, stretch, ourPhases.data(), ourEnd);
                const int theirCount = literalWalk (theirs, c.increment, c.end, stretch, theirPhases.data(), theirEnd);
                ASSERT_EQ (ourCount, theirCount) << samples;
                ASSERT_EQ (ourEnd, theirEnd) << samples;
                ASSERT_TRUE (floatbits::sameResult (ours, theirs)) << samples << ": " << ours << " vs " << theirs;
                for (int j = 0; j < ourCount; ++j)
                    ASSERT_TRUE (floatbits::sameResult (ourPhases[(size_t) j], theirPhases[(size_t) j])) << samples + j;
                samples += ourCount;
                done = theirEnd;
            }
        }
}

TEST (GrainKernels, ReadsAddTheSameProductsAsThePlainLoop)
{
    // A small ring with a stretch written across its end, grains reading behind the write, at
    // its frames, just ahead of it (the frames it overwrote, as they were) and across the wrap,
    // at several speeds and offsets into the stretch; in both forms of the products.
    constexpr int frames = 1000, stretch = 256;
    std::mt19937 random (5);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::vector<float> ring (frames * 2), oldLeft (stretch), oldRight (stretch), window (stretch);
    for (auto* v : { &ring, &oldLeft, &oldRight, &window })
        for (auto& x : *v)
            x = value (random);

    dsp::grains::Source src;
    src.ring = ring.data();
    src.frames = frames;
    src.oldLeft = oldLeft.data();
    src.oldRight = oldRight.data();
    src.written = 200;

    struct Case { int start, from; float increment; };
    const Case cases[] = {
        { 100, 0, 0.25f }, { 895, 0, 1.0f }, { 900, 0, 0.5f }, { 950, 13, 0.75f }, { 999, 3, 2.0f },
        { 700, 0, 4.0f }, { 880, 100, 1.3f }, { 0, 40, 0.9f }, { 905, 250, 1.0f }, { 10, 0, 2.0f },
        { 744, 0, 1.0f }, { 745, 0, 1.0f },
    };

    // The stretch written across the ring's end, and in its middle (runs up to the end then
    // read clear of it); at each width of reads the processor has.
    const int chosenLanes = dsp::grains::readLanes();
    for (const int lanes : { 16, 8, 1 })
    {
        if (! dsp::grains::useReadLanes (lanes))
            continue;
        SCOPED_TRACE (std::to_string (lanes) + " lanes");
        for (const int firstWrite : { 900, 300 })
            for (const auto& c : cases)
            {
                SCOPED_TRACE (firstWrite);
                SCOPED_TRACE (c.start);
                src.firstWrite = firstWrite;
                float phase[stretch];
                float p = 0.0f;
                bool finished = false;
                const int count = literalWalk (p, c.increment, (float) (frames - 1), stretch - c.from, phase, finished);

                for (bool weighted : { false, true })
                {
                    SCOPED_TRACE (weighted);
                    std::vector<float> ourLeft (stretch), ourRight (stretch), weightLeft (stretch), weightRight (stretch);
                    for (int i = 0; i < stretch; ++i)
                    {
                        ourLeft[(size_t) i] = ourRight[(size_t) i] = value (random);
                        weightLeft[(size_t) i] = 0.7f * window[(size_t) i];
                        weightRight[(size_t) i] = 0.3f * window[(size_t) i];
                    }
                    auto theirLeft = ourLeft, theirRight = ourRight;

                    if (weighted)
                    {
                        dsp::grains::addWeightedGrain (src, phase, weightLeft.data(), weightRight.data(), count, c.from, c.start,
                                                       ourLeft.data(), ourRight.data());
                        literalReads (src, phase, nullptr, count, c.from, c.start, 0.0f, 0.0f, theirLeft.data(), theirRight.data(),
                                      weightLeft.data(), weightRight.data());
                    }
                    else
                    {
                        dsp::grains::addGrain (src, phase, window.data(), count, c.from, c.start, 0.7f, 0.3f, ourLeft.data(), ourRight.data());
                        literalReads (src, phase, window.data(), count, c.from, c.start, 0.7f, 0.3f, theirLeft.data(), theirRight.data());
                    }

                    for (int i = 0; i < stretch; ++i)
                    {
                        ASSERT_TRUE (floatbits::sameResult (ourLeft[(size_t) i], theirLeft[(size_t) i])) << i;
                        ASSERT_TRUE (floatbits::sameResult (ourRight[(size_t) i], theirRight[(size_t) i])) << i;
                    }
                }
            }
    }
    dsp::grains::useReadLanes (chosenLanes);
}

namespace
{
    struct WalkedGrain
    {
        float length;
        std::vector<float> phases, windows;
    };

    /** Whole grains walked at speeds of the pitch range, over grain lengths from the shortest
        to the longest (every quadrant, its edges and the runs of eight that straddle them), with
        their windows as hannWindows gives them under the forms in use. */
    std::vector<WalkedGrain> walkedGrains()
    {
        std::vector<WalkedGrain> grains;
        for (const float length : { 100.0f, 1920.0f, 5761.0f, 96000.0f })
            for (const float increment : { 0.25f, 0.2973f, 1.0f, 1.37f, 4.0f, 16.0f })
            {
                WalkedGrain g { length, {}, {} };
                for (float p = 0.0f; p < length; p += increment)
                    g.phases.push_back (p);
                g.windows.resize (g.phases.size());
                dsp::grains::hannWindows (g.phases.data(), length, g.windows.data(), (int) g.phases.size());
                grains.push_back (std::move (g));
            }
        return grains;
    }
}

TEST (GrainKernels, HannWindowsAreTheLibraryCosineToTheBitUnderTheLibraryForms)
{
    const LibraryForms libraryForms;
    const auto literal = [] (float phase, float length) { return (1.0f - std::cos (6.2831855f * phase / length)) * 0.5f; };

    for (const auto& grain : walkedGrains())
        for (size_t j = 0; j < grain.phases.size(); ++j)
            ASSERT_TRUE (floatbits::sameResult (grain.windows[j], literal (grain.phases[j], grain.length)))
                << grain.length << " " << grain.phases[j];

    // Arguments near zero (the library answers 1 below 2^-12), at the quadrant edges, out of a
    // grain's range (120 and beyond, where the library reduces otherwise), negative and NaN; in
    // place.
    std::vector<float> odd { 0.0f, 1.0e-30f, 1.0e-9f, 1.0e-4f, 0.015f, 12.5f, 25.0f, 37.5f, 50.0f, 62.5f, 75.0f,
                             87.5f, 99.99999f, 100.0f, 1000.0f, 1.0e6f, -3.0f, -0.01f,
                             std::numeric_limits<float>::quiet_NaN(), 3.0f };
    for (float edge = 12.4999f; edge < 100.0f; edge += 12.5f)
        for (int ulps = -3; ulps <= 3; ++ulps)
            odd.push_back (std::nextafter (edge, ulps < 0 ? 0.0f : 200.0f) + (float) ulps * 1.0e-5f);
    auto inPlace = odd;
    dsp::grains::hannWindows (inPlace.data(), 100.0f, inPlace.data(), (int) inPlace.size());
    for (size_t j = 0; j < odd.size(); ++j)
        ASSERT_TRUE (floatbits::sameResult (inPlace[j], literal (odd[j], 100.0f))) << odd[j];
}

TEST (GrainKernels, HannWindowsInTheCloseFormsStayWithinATenthOfAMillionthOfTheLibrarys)
{
    // Summed over the forty grains a stretch can hold, that keeps a grain cloud within a
    // millionth of the literal one even where every window errs the same way.
    const auto literal = [] (float phase, float length) { return (1.0f - std::cos (6.2831855f * phase / length)) * 0.5f; };
    float worst = 0.0f;
    for (const auto& grain : walkedGrains())
        for (size_t j = 0; j < grain.phases.size(); ++j)
            worst = std::max (worst, std::abs (grain.windows[j] - literal (grain.phases[j], grain.length)));
    EXPECT_LE (worst, 1.0e-7f);

    // Non-finite phases still give what the library gives.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    float odd[3] = { nan, inf, -inf }, out[3];
    dsp::grains::hannWindows (odd, 100.0f, out, 3);
    for (int j = 0; j < 3; ++j)
        EXPECT_TRUE (std::isnan (out[j])) << j;
}
}  // namespace grain_kernels_test
