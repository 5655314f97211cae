#include <gtest/gtest.h>

#include "dsp/ApproxMath.h"
#include "main/SpectralProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace spectral_processor_approx_test
{

// The pitch stage with its synthesis sines and cosines and its closing soft clip in the close
// forms, against the same stage with the library's forms (the literal one): full-scale signals
// over the whole range of shifts, both block sizes, a few seconds each, every sample within
// 1e-6. The measured phases take no approximation, so nothing drifts apart from frame to frame.
namespace
{
    constexpr double approxRate = 48000.0;

    enum class Fixture { sine, sweep, noise, poisoned };

    /** Channel c, sample t of the fixture: near full scale, the right channel another signal. */
    float fixtureSample (Fixture f, int c, int t, std::uint32_t& seed)
    {
        const double s = t / approxRate;
        switch (f)
        {
            case Fixture::sine:
                return (float) (0.99 * std::sin (2.0 * juce::MathConstants<double>::pi * (c == 0 ? 440.0 : 97.0) * s));
            case Fixture::sweep:
                return (float) (0.95 * std::sin (2.0 * juce::MathConstants<double>::pi * (30.0 * s + 2000.0 * s * s)));
            case Fixture::noise:
            case Fixture::poisoned:
            default:
            {
                seed = seed * 1664525u + 1013904223u;
                if (f == Fixture::poisoned && t % 5000 == 17)
                    return c == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
                return (float) (seed >> 8) / 8388608.0f - 1.0f;
            }
        }
    }

    std::vector<float> render (bool literal, Fixture f, float semitones, float stretch, int block, int total)
    {
        dsp::approx::useLibraryForms (literal);
        SpectralProcessor p;
        p.prepare (approxRate, block);
        p.setMix (100.0f);
        p.setPitchShift (semitones);
        p.setTimeStretch (stretch);

        std::vector<float> out;
        out.reserve ((size_t) (2 * total));
        juce::AudioBuffer<float> buffer (2, block);
        std::uint32_t seed = 5;

        for (int done = 0; done < total; done += block)
        {
            for (int i = 0; i < block; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, fixtureSample (f, c, done + i, seed));

            p.process (buffer);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    out.push_back (buffer.getSample (c, i));
        }

        dsp::approx::useLibraryForms (false);
        return out;
    }
}

TEST (SpectralProcessorApprox, CloseFormsStayWithinAMillionthOfTheLiteralStage)
{
    struct Case { Fixture fixture; float semitones, stretch; int block; };
    const Case cases[] = {
        { Fixture::sine, 7.0f, 1.0f, 512 },     { Fixture::sine, 7.0f, 1.0f, 64 },
        { Fixture::sine, 0.0f, 1.0f, 512 },     { Fixture::sweep, -24.0f, 1.0f, 512 },
        { Fixture::sweep, 12.0f, 1.0f, 64 },    { Fixture::noise, 24.0f, 1.0f, 512 },
        { Fixture::noise, -5.0f, 1.0f, 480 },   { Fixture::noise, 0.0f, 4.0f, 512 },
        { Fixture::poisoned, 7.0f, 1.0f, 512 }, { Fixture::poisoned, -12.0f, 0.25f, 64 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.fixture) + ": " + juce::String (c.semitones) + " semitones, stretch "
                      + juce::String (c.stretch) + ", blocks of " + juce::String (c.block));

        const int total = 4 * 48000;
        const auto literal = render (true, c.fixture, c.semitones, c.stretch, c.block, total);
        const auto close = render (false, c.fixture, c.semitones, c.stretch, c.block, total);
        ASSERT_EQ (literal.size(), close.size());

        double worst = 0.0, peak = 0.0;
        bool finite = true, bounded = true;
        for (size_t i = 0; i < literal.size(); ++i)
        {
            worst = std::max (worst, std::abs ((double) literal[i] - (double) close[i]));
            peak = std::max (peak, (double) std::abs (literal[i]));
            finite = finite && std::isfinite (close[i]);
            bounded = bounded && std::abs (close[i]) <= 1.0f;
        }

        // The same latency: the first sound comes at the same sample.
        const auto firstSound = [] (const std::vector<float>& x)
        {
            return std::find_if (x.begin(), x.end(), [] (float v) { return v != 0.0f; }) - x.begin();
        };
        EXPECT_EQ (firstSound (literal), firstSound (close));

        EXPECT_LE (worst, 1.0e-6);
        EXPECT_GT (peak, 0.5);   // the fixture reached the output at full scale
        EXPECT_TRUE (finite);
        EXPECT_TRUE (bounded);
    }
}
}  // namespace spectral_processor_approx_test
