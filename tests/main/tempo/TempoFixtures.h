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

    /** A 5 ms click of decaying noise on every beat from a quarter second on: the sparsest
        onset curve a beat can make. */
    inline std::vector<float> clickTrack (double bpm, double sampleRate, double seconds)
    {
        std::vector<float> s ((size_t) (seconds * sampleRate), 0.0f);
        Noise noise;
        const auto clickLength = (size_t) (0.005 * sampleRate);

        for (double t = 0.25; t < seconds; t += 60.0 / bpm)
            for (size_t i = 0, start = (size_t) (t * sampleRate); i < clickLength && start + i < s.size(); ++i)
                s[start + i] = 0.8f * noise.next() * (float) std::exp (-(double) i / (0.0015 * sampleRate));

        return s;
    }

    /** A held chord without a beat: three steady tones. Its loudness never moves, while its
        waveform wobbles through every frame of a few samples and repeats as the tones realign. */
    inline std::vector<float> padTrack (double sampleRate, double seconds)
    {
        const double pi = juce::MathConstants<double>::pi;
        std::vector<float> s ((size_t) (seconds * sampleRate));

        for (size_t i = 0; i < s.size(); ++i)
        {
            const double t = (double) i / sampleRate;
            double v = 0.0;
            int k = 0;

            for (const double f : { 220.0, 277.2, 329.6 })
                v += std::sin (2.0 * pi * f * t + 0.9 * ++k);

            s[i] = (float) (0.1 * v);
        }

        return s;
    }

    /** A hit of noise on every beat from a quarter second on, rising over 20 ms and dying away
        over the next 60 ms: a rise that several neighbouring analysis windows see. The first beat
        of every `meter` beats is at full level, the others at `weakLevel` of it. */
    inline std::vector<float> accentedTrack (double bpm, double sampleRate, double seconds, int meter, float weakLevel)
    {
        std::vector<float> s ((size_t) (seconds * sampleRate), 0.0f);
        Noise noise;
        int beat = 0;

        for (double t = 0.25; t < seconds; t += 60.0 / bpm, ++beat)
        {
            const float level = beat % meter == 0 ? 0.8f : 0.8f * weakLevel;

            for (size_t i = 0, start = (size_t) (t * sampleRate); i < (size_t) (0.3 * sampleRate) && start + i < s.size(); ++i)
            {
                const double u = (double) i / sampleRate;
                const double envelope = u < 0.02 ? u / 0.02 : std::exp (-(u - 0.02) / 0.06);
                s[start + i] = level * noise.next() * (float) envelope;
            }
        }

        return s;
    }

    /** `seconds` of silence with one burst of white noise at `start`. */
    inline std::vector<float> noiseBurst (double sampleRate, double seconds, double start, double length)
    {
        std::vector<float> s ((size_t) (seconds * sampleRate), 0.0f);
        Noise noise;

        for (size_t i = (size_t) (start * sampleRate); i < (size_t) ((start + length) * sampleRate) && i < s.size(); ++i)
            s[i] = 0.5f * noise.next();

        return s;
    }

    /** Hits placed in a sixteenth-note grid. */
    enum class Drum { kick, snare, hat };

    /** How the hits sound: `synthetic` hits end within a sixteenth; `recorded` ones ring as a
        kit does, a kick with a falling pitch and a low tail longer than an analysis frame and
        slower than one, a snare with a ringing noise tail, and a bass note under every beat. */
    enum class Kit { synthetic, recorded };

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

    /** Adds one hit of the recorded kit starting at `start`. */
    inline void addRecordedHit (std::vector<float>& s, size_t start, Drum drum, double sampleRate, Noise& noise)
    {
        const double pi = juce::MathConstants<double>::pi;
        double phase = 0.0;
        float previousNoise = 0.0f;

        for (size_t i = 0; i < (size_t) (0.45 * sampleRate) && start + i < s.size(); ++i)
        {
            const double t = i / sampleRate;
            const float n = noise.next();
            float v = 0.0f;

            if (drum == Drum::kick)
            {
                phase += 2.0 * pi * (50.0 + 60.0 * std::exp (-t / 0.008)) / sampleRate;
                v = (float) (0.9 * std::exp (-t / 0.18) * std::sin (phase) + 0.3 * std::exp (-t / 0.002) * n);
            }
            else if (drum == Drum::snare)
            {
                v = (float) (0.35 * std::exp (-t / 0.05) * std::sin (2.0 * pi * 190.0 * t)
                             + 0.45 * std::exp (-t / 0.12) * n);
            }
            else
            {
                v = (float) (0.5 * std::exp (-t / 0.04)) * (n - previousNoise);
            }

            previousNoise = n;
            s[start + i] += v;
        }
    }

    /** Adds a plucked bass note at `start`: a low tone that speaks at once and rings for a
        beat, with no noise above it. */
    inline void addBassNote (std::vector<float>& s, size_t start, double frequency, double sampleRate)
    {
        const double pi = juce::MathConstants<double>::pi;

        for (size_t i = 0; i < (size_t) (0.4 * sampleRate) && start + i < s.size(); ++i)
        {
            const double t = i / sampleRate;
            s[start + i] += (float) (0.15 * juce::jmin (1.0, t / 0.002) * std::exp (-t / 0.25) * std::sin (2.0 * pi * frequency * t));
        }
    }

    /** Bars of a 4/4 pattern at `bpm`: each string lists 16 sixteenths, 'x' a hit (`bass`, when
        given, a plucked bass note). The hits sit
        20 ms after their grid points: a hit is found at the start of the analysis frame that
        first sees it, a few milliseconds early, and the style grid truncates to its sixteenth. */
    inline std::vector<float> drumTrack (double bpm, double sampleRate, int bars, const char* kick,
                                         const char* snare, const char* hat, Kit kit = Kit::synthetic,
                                         const char* bass = nullptr)
    {
        const double sixteenth = 60.0 / bpm / 4.0;
        std::vector<float> s ((size_t) ((bars * 16 * sixteenth + 0.5) * sampleRate), 0.0f);
        Noise noise;
        const auto addHitOf = kit == Kit::recorded ? addRecordedHit : addHit;

        if (kit == Kit::recorded)
        {
            // A sustained bass, a note on beats one and three, a fifth apart bar by bar: the low band is never quiet.
            const double pi = juce::MathConstants<double>::pi;

            for (size_t i = 0; i < s.size(); ++i)
            {
                const double t = i / sampleRate;
                const double f = ((int) (t / (16 * sixteenth)) % 2 == 0) ? 55.0 : 82.4;
                const double attack = std::fmod (t, 8 * sixteenth) / 0.01;
                s[i] += (float) (0.25 * juce::jmin (1.0, attack) * std::sin (2.0 * pi * f * t));
            }
        }

        for (int bar = 0; bar < bars; ++bar)
        {
            for (int step = 0; step < 16; ++step)
            {
                const auto start = (size_t) (((bar * 16 + step) * sixteenth + 0.02) * sampleRate);

                if (kick[step] == 'x')  addHitOf (s, start, Drum::kick, sampleRate, noise);
                if (snare[step] == 'x') addHitOf (s, start, Drum::snare, sampleRate, noise);
                if (hat[step] == 'x')   addHitOf (s, start, Drum::hat, sampleRate, noise);

                // A played bass speaks a little ahead of the drums, as a bass player's does.
                if (bass != nullptr && bass[step] == 'x')
                    addBassNote (s, start - (size_t) (0.025 * sampleRate), bar % 2 == 0 ? 55.0 : 73.4, sampleRate);
            }
        }

        return s;
    }
}
