#include "main/portions/LoopPortions.h"
#include "platform/CrtRand.h"

#include <gtest/gtest.h>

#include <cmath>

namespace loop_portions_test
{

using namespace portions;

namespace
{
    std::vector<LoopPortion> threePortions()
    {
        return { { 0.0, 1.0, 1, colourForNumber (1) }, { 2.0, 2.5, 2, colourForNumber (2) }, { 4.0, 6.0, 3, colourForNumber (3) } };
    }
}

TEST (LoopPortions, AddingTakesTheSelectionAndNumbersAndColoursInTurn)
{
    WaveformView view;

    // Too short: nothing is added and the selection stays.
    view.selectionActive = true;
    view.selectionStart = 1.0;
    view.selectionEnd = 1.005;
    EXPECT_FALSE (addSelectionAsPortion (view));
    EXPECT_TRUE (view.portions.empty());
    EXPECT_TRUE (view.selectionActive);

    for (int i = 0; i < 11; ++i)
    {
        view.selectionActive = true;
        view.selectionStart = i;
        view.selectionEnd = i + 0.5;
        ASSERT_TRUE (addSelectionAsPortion (view)) << i;
        EXPECT_FALSE (view.selectionActive);
        EXPECT_EQ (view.selectionStart, 0.0);
        EXPECT_EQ (view.selectionEnd, 0.0);
    }

    ASSERT_EQ (view.portions.size(), 11u);
    EXPECT_EQ (view.portions[10].number, 11);
    EXPECT_EQ (view.portions[10].colour, 0xcc9933ffu);   // the eleventh wears the first colour again
    EXPECT_EQ (view.portions[1].colour, 0xcc33ff66u);
    EXPECT_EQ (view.portions[9].colour, 0xccff66b2u);

    // An inactive selection adds nothing.
    view.selectionStart = 0.0;
    view.selectionEnd = 5.0;
    EXPECT_FALSE (addSelectionAsPortion (view));
}

TEST (LoopPortions, RemovingRenumbersAndRecoloursTheRest)
{
    auto list = threePortions();
    removePortion (list, 2);
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[1].startSeconds, 4.0);
    EXPECT_EQ (list[1].number, 2);
    EXPECT_EQ (list[1].colour, portionPalette[1]);

    for (const int missing : { 0, 3, -1 })
    {
        removePortion (list, missing);
        EXPECT_EQ (list.size(), 2u) << missing;
    }
}

TEST (LoopPortions, WeightsFollowTheBias)
{
    const double sr = 1000.0;
    std::vector<float> file (7000, 0.0f);

    // Portion 1 (0..1 s): quiet 10 Hz sine. Portion 2 (2..2.5 s): loud 200 Hz sine.
    // Portion 3 (4..6 s): silence with two bursts.
    for (int i = 0; i < 1000; ++i)
        file[(size_t) i] = 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 10.0 * (i + 0.5) / sr);
    for (int i = 2000; i < 2500; ++i)
        file[(size_t) i] = 0.8f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * (i + 0.5) / sr);
    for (int i = 4600; i < 4700; ++i)
        file[(size_t) i] = 0.5f;
    for (int i = 5200; i < 5300; ++i)
        file[(size_t) i] = 0.9f;

    const PortionAudio audio { file.data(), (int) file.size(), sr };
    const auto list = threePortions();
    const std::vector<float> frames1 (file.begin(), file.begin() + 1000);
    const std::vector<float> frames2 (file.begin() + 2000, file.begin() + 2500);
    const std::vector<float> frames3 (file.begin() + 4000, file.begin() + 6000);

    const auto zcr = [sr] (const std::vector<float>& f) { return portionZeroCrossingRate (f, sr); };

    struct Case { int bias; std::array<double, 3> expected; };
    const Case cases[] = {
        { 0, { 1.0, 1.0, 1.0 } },
        { 1, { 1.0 / 1.1, 1.0 / 0.6, 1.0 / 2.1 } },
        { 2, { 1.0, 0.5, 2.0 } },
        { 3, { 1.0, 1.0, 3.0 } },   // two rising bursts in portion 3; portion 2 is shorter than a window
        { 4, { zcr (frames1) / 1000.0, zcr (frames2) / 1000.0, zcr (frames3) / 1000.0 } },
        { 5, { 10000.0 / (zcr (frames1) + 100.0), 10000.0 / (zcr (frames2) + 100.0), 10000.0 / (zcr (frames3) + 100.0) } },
        { 6, { portionLoudness (frames1), portionLoudness (frames2), portionLoudness (frames3) } },
        { 7, { 1.0 / (portionLoudness (frames1) + 0.01), 1.0 / (portionLoudness (frames2) + 0.01),
               1.0 / (portionLoudness (frames3) + 0.01) } },
    };

    for (const auto& c : cases)
    {
        const auto w = portionWeights (list, c.bias, audio);
        ASSERT_EQ (w.size(), 3u);

        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR (w[k], c.expected[k], 1e-6 * std::abs (c.expected[k]) + 1e-9) << "bias " << c.bias << " portion " << k + 1;
    }

    // The measures by hand: a 0.8 sine has RMS 0.566 -> loudness 5.757; 200 Hz crosses 400 times a second.
    EXPECT_NEAR (portionLoudness (frames2), 0.8 / std::sqrt (2.0) * 10.0 + 0.1, 1e-3);
    EXPECT_NEAR (portionZeroCrossingRate (frames2, sr), 400.0, 2.0);
    EXPECT_NEAR (portionZeroCrossingRate (frames1, sr), 20.0, 2.0);
    EXPECT_EQ (portionTransientCount (frames3), 2);

    // Without audio every measured bias weighs 1.
    for (int bias = 3; bias <= 7; ++bias)
        for (const auto w : portionWeights (list, bias, PortionAudio {}))
            EXPECT_EQ (w, 1.0) << bias;
}

TEST (LoopPortions, TransientWindowsAndReadLimits)
{
    // Windows of 512: quiet, loud, louder than twice (counts), same (does not), and a last
    // window ending exactly at the end is not examined.
    std::vector<float> frames (512 * 4, 0.0f);
    std::fill (frames.begin() + 512, frames.begin() + 1024, 0.2f);    // 0.04 > 0.01 and > 0: counts
    std::fill (frames.begin() + 1024, frames.begin() + 1536, 0.2f);   // not above twice the last
    std::fill (frames.begin() + 1536, frames.end(), 0.9f);            // ends exactly at n: skipped
    EXPECT_EQ (portionTransientCount (frames), 1);

    // A read stops at 44,100 frames and pads past the file's end with zeros.
    std::vector<float> file (50000, 0.25f);
    const PortionAudio audio { file.data(), (int) file.size(), 1000.0 };
    EXPECT_EQ (readPortion (audio, { 0.0, 100.0, 1, 0 }).size(), 44100u);
    const auto tail = readPortion (audio, { 49.5, 50.5, 1, 0 });
    ASSERT_EQ (tail.size(), 1000u);
    EXPECT_EQ (tail[499], 0.25f);
    EXPECT_EQ (tail[500], 0.0f);
    EXPECT_TRUE (readPortion (audio, { 3.0, 3.0, 1, 0 }).empty());
}

TEST (LoopPortions, PickingFollowsTheRunningWeights)
{
    EXPECT_EQ (pickPortion ({}, 100), 0);

    struct Case { std::vector<double> weights; int random; int expected; };
    const Case cases[] = {
        { { 1.0, 1.0, 1.0 }, 0, 1 },
        { { 1.0, 1.0, 1.0 }, 10922, 1 },        // 10922 / 32767 x 3 = 0.99997
        { { 1.0, 1.0, 1.0 }, 10923, 2 },
        { { 1.0, 1.0, 1.0 }, 32767, 3 },
        { { 0.0, 0.0, 0.0 }, 16000, 3 },        // total 0 counts as 1: no running sum reaches it
        { { 0.0, 0.0, 0.0 }, 0, 1 },
        { { 1.0, 3.0 }, 16383, 2 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (pickPortion (c.weights, c.random), c.expected) << c.random;

    // Even weights with the C runtime's generator: each portion about a third of the time.
    platform::crtSrand (1);
    std::array<int, 3> counts {};

    for (int i = 0; i < 30000; ++i)
        ++counts[(size_t) pickPortion ({ 1.0, 1.0, 1.0 }, platform::crtRand()) - 1];

    for (const int count : counts)
        EXPECT_NEAR (count, 10000, 300);
}

TEST (LoopPortions, SequenceCountsRepeatsThenMovesOnAndWraps)
{
    const auto list = threePortions();
    const std::vector<SequenceEntry> sequence { { 1, 2 }, { 3, 1 } };
    int index = 0, repeat = 0;

    struct Step { double at; std::optional<double> jump; int index, repeat; };
    const Step steps[] = {
        { 0.5, std::nullopt, 0, 0 },    // inside portion 1: nothing
        { 1.0, 0.0, 0, 1 },             // end of portion 1: first repeat, back to its start
        { 0.99, std::nullopt, 0, 1 },
        { 1.2, 4.0, 1, 0 },             // second pass done: on to portion 3
        { 3.95, std::nullopt, 1, 0 },   // within 0.1 s before its start: still waiting
        { 3.85, 0.0, 0, 0 },            // more than 0.1 s before: counts and wraps to the first entry
    };

    for (const auto& s : steps)
    {
        EXPECT_EQ (stepSequence (sequence, index, repeat, list, s.at), s.jump) << s.at;
        EXPECT_EQ (index, s.index) << s.at;
        EXPECT_EQ (repeat, s.repeat) << s.at;
    }

    // An entry whose portion is gone, or an empty sequence, never moves.
    index = repeat = 0;
    EXPECT_EQ (stepSequence ({ { 7, 1 } }, index, repeat, list, 10.0), std::nullopt);
    EXPECT_EQ (stepSequence ({}, index, repeat, list, 10.0), std::nullopt);

    // Random order stays inside any portion, but not near the file's end.
    EXPECT_TRUE (randomOrderStays (list, 2.2, 10.0));
    EXPECT_FALSE (randomOrderStays (list, 1.5, 10.0));
    EXPECT_FALSE (randomOrderStays (list, 5.97, 6.0));
}
}  // namespace loop_portions_test
