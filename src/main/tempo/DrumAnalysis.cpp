#include "main/tempo/DrumAnalysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace tempo
{
    namespace
    {
        constexpr int envelopeFrame = 512, envelopeHop = 128;
        constexpr size_t stopCheckInterval = 65536;

        struct Shape
        {
            float w0cos, alpha;
        };

        Shape shapeFor (float frequency, double sampleRate) noexcept
        {
            const float w0 = juce::MathConstants<float>::twoPi * frequency / (float) sampleRate;
            return { std::cos (w0), std::sin (w0) / 1.414f };
        }

        bool filterInPlace (std::vector<float>& s, const dsp::BiquadCoefficients& c, const StopCheck& stop)
        {
            dsp::BiquadState<dsp::BiquadForm::direct> state;

            for (size_t i = 0; i < s.size(); ++i)
            {
                if (i % stopCheckInterval == 0 && stop())
                    return false;

                s[i] = state.process (c, s[i]);
            }

            return true;
        }

        constexpr double refractorySeconds = 0.05, maskSeconds = 0.15;

        /** A band's rise per frame, measured against the band's recent peak decaying over
            `maskSeconds` rather than against the frame before. The tail of a hit, and the ripple
            a low tone slower than one frame leaves on the frames' levels, stay under that peak:
            only a new hit rises. `heldBefore` keeps the level each frame was measured against. */
        struct BandRise
        {
            std::vector<float> rise, heldBefore;
        };

        BandRise maskedRises (const std::vector<float>& env, double frameRate)
        {
            const auto decay = (float) std::exp (-1.0 / (maskSeconds * frameRate));
            BandRise r { std::vector<float> (env.size(), 0.0f), std::vector<float> (env.size(), 0.0f) };
            float held = env.empty() ? 0.0f : env.front();

            for (size_t j = 1; j < env.size(); ++j)
            {
                r.heldBefore[j] = held;
                r.rise[j] = juce::jmax (0.0f, env[j] - held);
                held = juce::jmax (env[j], held * decay);
            }

            return r;
        }

        /** The largest rise, at least a floor below which a band holds no hit worth the name. */
        float largestRise (const BandRise& r)
        {
            return juce::jmax (0.0001f, *std::max_element (r.rise.begin(), r.rise.end()));
        }

        /** What a hit starting in frame k added to a band: the band's top level over the frames
            whose windows hold the hit's start, above what the band held before it. A sustained
            bass or the ring of an earlier hit is not part of this hit's sound. */
        constexpr int hitFrames = envelopeFrame / envelopeHop;

        float hitLevel (const std::vector<float>& env, const BandRise& r, int k)
        {
            float after = 0.0f;

            for (int j = k; j < juce::jmin (k + hitFrames, (int) env.size()); ++j)
                after = juce::jmax (after, env[(size_t) j]);

            return juce::jmax (0.0f, after - r.heldBefore[(size_t) k]);
        }

        std::vector<float> envelope (const std::vector<float>& band)
        {
            std::vector<float> env;

            for (size_t start = 0; start + envelopeFrame < band.size(); start += envelopeHop)
            {
                double sum = 0.0;

                for (size_t i = start; i < start + envelopeFrame; ++i)
                    sum += (double) band[i] * (double) band[i];

                env.push_back ((float) std::sqrt (sum / envelopeFrame));
            }

            return env;
        }
    }

    dsp::BiquadCoefficients makeLowPassBiquad (float frequency, double sampleRate) noexcept
    {
        const auto [cosw, alpha] = shapeFor (frequency, sampleRate);
        const float a0 = 1.0f + alpha;
        dsp::BiquadCoefficients c;
        c.b0 = c.b2 = (1.0f - cosw) / 2.0f / a0;
        c.b1 = (1.0f - cosw) / a0;
        c.a1 = -2.0f * cosw / a0;
        c.a2 = (1.0f - alpha) / a0;
        return c;
    }

    dsp::BiquadCoefficients makeHighPassBiquad (float frequency, double sampleRate) noexcept
    {
        const auto [cosw, alpha] = shapeFor (frequency, sampleRate);
        const float a0 = 1.0f + alpha;
        dsp::BiquadCoefficients c;
        c.b0 = c.b2 = (1.0f + cosw) / 2.0f / a0;
        c.b1 = -(1.0f + cosw) / a0;
        c.a1 = -2.0f * cosw / a0;
        c.a2 = (1.0f - alpha) / a0;
        return c;
    }

    DrumHitKind classifyDrumHit (float kick, float snare, float hat, float& strength) noexcept
    {
        const float v = kick + snare + hat + 0.0001f;
        const float a = kick / v, b = snare / v, c = hat / v;

        if (a > 0.45f && c < 0.25f)                          { strength = a; return DrumHitKind::Kick; }
        if (c > 0.45f && a < 0.2f)                           { strength = c; return DrumHitKind::HiHat; }
        if (b > 0.25f && c > 0.25f && a > 0.1f && a < 0.4f)  { strength = (b + c) / 2.0f; return DrumHitKind::Snare; }
        if (b > 0.3f && c > 0.35f && a < 0.15f)              { strength = c; return DrumHitKind::Clap; }
        if (b > 0.4f && a > 0.25f && c < 0.25f)              { strength = b; return DrumHitKind::LowMid; }

        strength = 0.3f;
        return DrumHitKind::Unclassified;
    }

    //==============================================================================
    std::vector<DrumOnset> extractDrumOnsets (const std::vector<float>& signal, double sampleRate, const StopCheck& stop)
    {
        if (signal.size() < 4096 || ! (sampleRate > 0.0))
            return {};

        auto kickBand = signal, snareBand = signal, hatBand = signal;

        if (! filterInPlace (kickBand, makeLowPassBiquad (150.0f, sampleRate), stop)
            || ! filterInPlace (snareBand, makeHighPassBiquad (150.0f, sampleRate), stop)
            || ! filterInPlace (snareBand, makeLowPassBiquad (2000.0f, sampleRate), stop)
            || ! filterInPlace (hatBand, makeHighPassBiquad (2000.0f, sampleRate), stop))
            return {};

        const auto kick = envelope (kickBand);
        const auto snare = envelope (snareBand);
        const auto hat = envelope (hatBand);
        const int frames = (int) kick.size();

        if (frames < 10 || stop())
            return {};

        const double frameRate = sampleRate / envelopeHop;
        const auto kickRise = maskedRises (kick, frameRate);
        const auto snareRise = maskedRises (snare, frameRate);
        const auto hatRise = maskedRises (hat, frameRate);
        std::vector<float> curve ((size_t) frames, 0.0f);

        // Each band's rises count against the band's own largest: a hat is far quieter than a
        // kick in any mix, and measured in one scale it would never clear the threshold. A band
        // far below the others (a quarter of the loudest) holds no hits of its own, and blowing
        // up its wobbles would make hits of them.
        const float loudest = juce::jmax (largestRise (kickRise), largestRise (snareRise), largestRise (hatRise));
        const auto scaleOf = [loudest] (const BandRise& r) { return juce::jmax (largestRise (r), 0.25f * loudest); };
        const float kickScale = scaleOf (kickRise), snareScale = scaleOf (snareRise), hatScale = scaleOf (hatRise);

        for (size_t j = 1; j < (size_t) frames; ++j)
            curve[j] = 1.5f * kickRise.rise[j] / kickScale + snareRise.rise[j] / snareScale + 0.8f * hatRise.rise[j] / hatScale;

        const float largest = *std::max_element (curve.begin(), curve.end());

        if (largest < 0.0001f)
            return {};

        for (auto& v : curve)
            v /= largest;

        // Running sums make each local mean O(1); the window is frames k-50 .. k+49.
        std::vector<double> prefix ((size_t) frames + 1, 0.0);

        for (int j = 0; j < frames; ++j)
            prefix[(size_t) j + 1] = prefix[(size_t) j] + curve[(size_t) j];

        // Peaks closer than this belong to one hit: its rise spreads over the overlapping frames.
        const int refractory = (int) (sampleRate * refractorySeconds / envelopeHop);
        int lastAccepted = -refractory;
        std::vector<DrumOnset> onsets;

        for (int k = 2; k < frames - 1; ++k)
        {
            const float value = curve[(size_t) k];

            if (! (value > curve[(size_t) k - 1] && value > curve[(size_t) k + 1]))
                continue;

            const int from = juce::jmax (0, k - 50), to = juce::jmin (k + 50, frames);
            const float mean = (float) ((prefix[(size_t) to] - prefix[(size_t) from]) / (double) (to - from));

            if (! (value > juce::jmax (0.15f, 1.5f * mean)) || k - lastAccepted < refractory)
                continue;

            lastAccepted = k;
            DrumOnset onset;
            onset.samplePosition = k * envelopeHop;
            onset.time = onset.samplePosition / sampleRate;
            onset.kickLevel = hitLevel (kick, kickRise, k);
            onset.snareLevel = hitLevel (snare, snareRise, k);
            onset.hatLevel = hitLevel (hat, hatRise, k);
            onset.kind = classifyDrumHit (onset.kickLevel, onset.snareLevel, onset.hatLevel, onset.strength);
            onsets.push_back (onset);
        }

        return onsets;
    }

    //==============================================================================
    float kickTempoFromTimes (const std::vector<double>& kickTimes)
    {
        if (kickTimes.size() < 4)
            return 0.0f;

        std::map<int, int> histogram;

        for (size_t i = 1; i < kickTimes.size(); ++i)
        {
            const double d = kickTimes[i] - kickTimes[i - 1];

            if (d > 0.2 && d < 2.0)
            {
                const int c = roundHalfAway (60.0 / d);
                ++histogram[c];
                ++histogram[2 * c];
                ++histogram[c / 2];
            }
        }

        float result = 0.0f;
        int best = 0;

        for (const auto& [key, count] : histogram)
        {
            const int score = (int) (tempoPriorWeight ((float) key) * (float) count);

            if (score > best && key >= 60 && key <= 180)
            {
                best = score;
                result = (float) key;
            }
        }

        // A tempo is a gap that recurs. Kicks read into a pad's swells or into noise fall at
        // scattered gaps, and a key that only one or two of them reach is no beat: it would
        // outvote both methods however little stands behind it.
        constexpr int fewestAgreeingIntervals = 4;
        return result > 0.0f && histogram[(int) result] >= fewestAgreeingIntervals ? result : 0.0f;
    }

    std::optional<float> combineDrumTempo (float kickTempo, float energyDifference, float autocorrelation)
    {
        std::vector<float> candidates;

        for (auto c : { kickTempo, energyDifference, autocorrelation })
            if (c > 50.0f)
                candidates.push_back (c);

        if (candidates.empty())
            return std::nullopt;

        if (kickTempo > 50.0f)
        {
            for (auto c : candidates)
                if (c != kickTempo && std::abs (c - kickTempo) < kickTempo * 0.05f)
                    return (kickTempo + c) / 2.0f;

            return kickTempo;
        }

        float sum = 0.0f;

        for (auto c : candidates)
            sum += c;

        return sum / (float) candidates.size();
    }

    //==============================================================================
    DrumStyle classifyDrumStyle (const std::vector<DrumOnset>& onsets, float bpm)
    {
        if (onsets.size() < 8 || bpm < 50.0f)
            return {};

        const double beat = 60.0 / (double) bpm, bar = 4.0 * beat;
        std::array<int, 16> kick {}, snare {}, hat {};

        for (const auto& onset : onsets)
        {
            if (onset.time > 16.0 * beat)
                break;

            const int slot = ((int) (std::fmod (onset.time, bar) / (beat / 4.0))) % 16;

            if (slot < 0)
                continue;

            switch (onset.kind)
            {
                case DrumHitKind::Kick:   ++kick[(size_t) slot]; break;
                case DrumHitKind::Snare:
                case DrumHitKind::Clap:   ++snare[(size_t) slot]; break;
                case DrumHitKind::HiHat:  ++hat[(size_t) slot]; break;
                case DrumHitKind::LowMid:
                case DrumHitKind::Unclassified: break;
            }
        }

        // Percentages are of the bars the grids saw (at most four), not of the whole track: over
        // a long track every slot would otherwise read a few percent, whatever was played.
        const double seen = juce::jmin (onsets.back().time, 16.0 * beat);
        const int bars = juce::jmax (1, (int) (seen / bar));
        const auto pct = [bars] (const std::array<int, 16>& grid, int slot) { return grid[(size_t) slot] * 100 / bars; };

        const float four = (float) (pct (kick, 0) + pct (kick, 8) + pct (kick, 4) + pct (kick, 12)) * 0.25f;
        const float back = (float) (pct (snare, 4) + pct (snare, 12)) * 0.5f;
        float hatSum = 0.0f;

        for (int slot = 0; slot < 16; ++slot)
            hatSum += (float) pct (hat, slot);

        const float hats = hatSum * 0.0625f * 0.7f;

        const std::array<std::pair<const char*, float>, 5> scores {{
            { "4/4 House",         (back > 30.0f ? 1.2f : 0.8f) * four },
            { "Backbeat Rock/Pop", (four < 60.0f ? 1.1f : 0.9f) * back },
            { "Breakbeat",         (float) (pct (kick, 6) + pct (kick, 10) + pct (kick, 2) + pct (kick, 14)) * 0.25f * 0.5f
                                       + (100.0f - four) * 0.3f },
            { "Trap/Hip-Hop",      hats + (pct (kick, 0) > 50 ? 20.0f : 0.0f) + (pct (kick, 6) > 30 ? 15.0f : 0.0f) },
            { "Drum & Bass",       ((float) pct (snare, 6) * 0.35f + (float) pct (kick, 0) * 0.3f + (float) pct (snare, 14) * 0.35f)
                                       * (bpm > 160.0f && bpm < 185.0f ? 1.5f : 1.0f) }
        }};

        DrumStyle style;
        float best = 25.0f;

        for (const auto& [name, score] : scores)
        {
            if (score > best)
            {
                best = score;
                style.name = name;
            }
        }

        style.confidence = juce::jmin (best, 95.0f);
        return style;
    }

    //==============================================================================
    DrumAnalysisResult detectTempoDrumAnalysis (TempoDetector& detector)
    {
        const auto& signal = detector.getSignal();

        if (signal.empty())
            return {};

        const auto onsets = extractDrumOnsets (signal, detector.getSampleRate(), StopCheck { [&detector] { return detector.stopped(); } });

        if (detector.stopped())
            return {};

        if (onsets.size() < 8)
            return { detector.detectTempoEnergyDifference(), std::nullopt };

        std::vector<double> kickTimes;

        for (const auto& onset : onsets)
            if (onset.kind == DrumHitKind::Kick && onset.strength > 0.4f)
                kickTimes.push_back (onset.time);

        const float kickTempo = kickTempoFromTimes (kickTimes);
        const float energy = detector.detectTempoEnergyDifference();
        const float autocorr = detector.detectTempoAutocorrelation();
        const auto combined = combineDrumTempo (kickTempo, energy, autocorr);

        if (! combined.has_value())
            return {};

        const float bpm = foldTempo (*combined);
        return { bpm, classifyDrumStyle (onsets, bpm) };
    }
}
