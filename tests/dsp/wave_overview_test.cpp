#include <gtest/gtest.h>

#include "dsp/WaveOverview.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace wave_overview_test
{

// The overview a load makes and a later read of the file's rest completes: the same levels
// whatever the chunks, nothing shown of a level still open, and a second reader that starts
// over from the beginning changes nothing.

namespace
{
    constexpr int frames = 5 * WaveOverview::framesPerLevel + 77;   // the last level is short

    float sampleAt (int channel, int i)
    {
        return (channel == 0 ? 0.9f : 0.4f) * std::sin (0.0137f * (float) i + (float) channel);
    }

    struct Signal
    {
        Signal() : left (frames), right (frames)
        {
            for (int i = 0; i < frames; ++i)
            {
                left[(size_t) i] = sampleAt (0, i);
                right[(size_t) i] = sampleAt (1, i);
            }
        }

        /** Adds [start, start + count) the way a reader hands a chunk over. */
        void add (WaveOverview& overview, int start, int count) const
        {
            const float* chunk[2] = { left.data() + start, right.data() + start };
            overview.add (chunk, 2, start, count);
        }

        juce::Range<float> expected (int channel, int first, int end) const
        {
            const auto& data = channel == 0 ? left : right;
            const auto [low, high] = std::minmax_element (data.begin() + first, data.begin() + end);
            return { *low, *high };
        }

        std::vector<float> left, right;
    };
}

TEST (WaveOverview, ChunksOfAnySizeGiveTheSameLevelsAndOnlyFinishedOnesShow)
{
    const Signal signal;

    for (const int chunk : { 1 << 16, 512, 300, 1000, 7 })
    {
        SCOPED_TRACE (chunk);
        WaveOverview overview (2, frames, 48000.0);
        EXPECT_EQ (overview.getRange (0, 0, frames), juce::Range<float>());

        for (int start = 0; start < frames; start += chunk)
        {
            const int count = std::min (chunk, frames - start);
            signal.add (overview, start, count);

            // A level is shown once all of its frames are in; the file's end closes the last.
            const auto done = overview.getFramesDone();
            EXPECT_EQ (done, start + count == frames ? frames : (start + count) / 512 * 512);
        }

        ASSERT_TRUE (overview.isComplete());

        for (int c = 0; c < 2; ++c)
            for (int level = 0; level * 512 < frames; ++level)
            {
                const int first = level * 512, end = std::min (frames, first + 512);
                EXPECT_EQ (overview.getRange (c, first + 3, first + 4), signal.expected (c, first, end)) << c << " " << level;
            }

        // A span covers every level it touches.
        EXPECT_EQ (overview.getRange (1, 600, 1600), signal.expected (1, 512, 2048));
    }
}

TEST (WaveOverview, ARestReadFromTheStartAddsOnlyWhatIsMissingAndAGapIsIgnored)
{
    const Signal signal;
    WaveOverview overview (2, frames, 44100.0);

    // The load's copy: its first 1200 frames.
    signal.add (overview, 0, 1200);
    EXPECT_EQ (overview.getFramesDone(), 1024);

    // Frames past a gap cannot be placed: nothing changes.
    signal.add (overview, 2000, 100);
    EXPECT_EQ (overview.getFramesDone(), 1024);

    // The rest's reader passes the whole file; the copy's frames are not counted twice.
    for (int start = 0; start < frames; start += 333)
        signal.add (overview, start, std::min (333, frames - start));

    ASSERT_TRUE (overview.isComplete());
    EXPECT_EQ (overview.getRange (0, 1024, 1536), signal.expected (0, 1024, 1536));
    EXPECT_EQ (overview.getRange (0, 0, frames), signal.expected (0, 0, frames));
    EXPECT_DOUBLE_EQ (overview.getLengthSeconds(), frames / 44100.0);
}
}  // namespace wave_overview_test
