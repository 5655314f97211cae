#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <vector>

// Generated rhythmic material with a known tempo.
namespace tempofixtures
{
    /** Beat envelope of a swell: a linear rise over the first 30 % of the beat, a fall over the rest. */
    inline float swellEnvelope (double seconds, double bpm)
    {
        const double beat = 60.0 / bpm;
        const double phase = std::fmod (seconds, beat) / beat;
        return (float) (phase < 0.3 ? phase / 0.3 : (1.0 - phase) / 0.7);
    }

    /** One swell per beat on a carrier at half the sample rate: every window of whole samples
        has the envelope itself as its RMS and mean level, so the short analysis frames see the
        swell and no ripple of a tone. The track opens with a quarter second of silence: the
        energy curve's smoothing starts from zero, and material that is already loud in its
        first frames makes one step there that outweighs every later rise. */
    inline float swellSample (int frame, double sampleRate, double bpm)
    {
        const double t = frame / sampleRate - 0.25;

        if (t < 0.0)
            return 0.0f;

        const float carrier = (frame & 1) != 0 ? -1.0f : 1.0f;
        return 0.8f * swellEnvelope (t, bpm) * carrier;
    }

    inline std::vector<float> swellTrack (double bpm, double sampleRate, double seconds)
    {
        std::vector<float> s ((size_t) (seconds * sampleRate));

        for (size_t i = 0; i < s.size(); ++i)
            s[i] = swellSample ((int) i, sampleRate, bpm);

        return s;
    }

    /** Deterministic white noise in -1..1 (a small LCG: the tests own their generator). */
    struct Noise
    {
        std::uint32_t state = 12345u;

        float next() noexcept
        {
            state = state * 1664525u + 1013904223u;
            return (float) ((double) (state >> 8) / 8388608.0 - 1.0);
        }
    };

    /** Hits placed in a sixteenth-note grid. */
    enum class Drum { kick, snare, hat };

    /** Adds one drum hit starting at `start`. */
    inline void addHit (std::vector<float>& s, size_t start, Drum drum, double sampleRate, Noise& noise)
    {
        const double pi = juce::MathConstants<double>::pi;
        double phase = 0.0;
        float previousNoise = 0.0f;

        for (size_t i = 0; i < (size_t) (0.25 * sampleRate) && start + i < s.size(); ++i)
        {
            const double t = i / sampleRate;
            float v = 0.0f;

            if (drum == Drum::kick)
            {
                // A short low thump: its tail is gone before the next sixteenth.
                phase += 2.0 * pi * 90.0 / sampleRate;
                v = 0.9f * (float) (std::exp (-t / 0.03) * std::sin (phase));
            }
            else if (drum == Drum::snare)
            {
                // A low body, a mid tone and white noise: some of each band, most in the middle.
                v = (float) (std::exp (-t / 0.09) * (0.25 * std::sin (2.0 * pi * 120.0 * t)
                                                     + 0.45 * std::sin (2.0 * pi * 500.0 * t) + 0.5 * noise.next()));
            }
            else
            {
                const float n = noise.next();
                v = (float) (0.6 * std::exp (-t / 0.025)) * (n - previousNoise);
                previousNoise = n;
            }

            s[start + i] += v;
        }
    }

    /** Bars of a 4/4 pattern at `bpm`: each string lists 16 sixteenths, 'x' a hit. The hits sit
        20 ms after their grid points: a hit is found at the start of the analysis frame that
        first sees it, a few milliseconds early, and the style grid truncates to its sixteenth. */
    inline std::vector<float> drumTrack (double bpm, double sampleRate, int bars, const char* kick,
                                         const char* snare, const char* hat)
    {
        const double sixteenth = 60.0 / bpm / 4.0;
        std::vector<float> s ((size_t) ((bars * 16 * sixteenth + 0.5) * sampleRate), 0.0f);
        Noise noise;

        for (int bar = 0; bar < bars; ++bar)
        {
            for (int step = 0; step < 16; ++step)
            {
                const auto start = (size_t) (((bar * 16 + step) * sixteenth + 0.02) * sampleRate);

                if (kick[step] == 'x')  addHit (s, start, Drum::kick, sampleRate, noise);
                if (snare[step] == 'x') addHit (s, start, Drum::snare, sampleRate, noise);
                if (hat[step] == 'x')   addHit (s, start, Drum::hat, sampleRate, noise);
            }
        }

        return s;
    }
}
