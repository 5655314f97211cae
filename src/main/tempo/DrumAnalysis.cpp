#include "main/tempo/DrumAnalysis.h"

#include "dsp/RealFft.h"
#include "main/tempo/MetricalLevel.h"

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

        constexpr double refractorySeconds = 0.07;

        /** How long a band's recent peak masks what follows. The low bands ring and ripple (a
            low tone slower than one frame wobbles the frames' levels), so their peak is held
            long; a hat's band is steady noise that only a new hit raises, and a closed hat
            right after an open one must not hide under the open one's peak. */
        constexpr double lowMaskSeconds = 0.15, hatMaskSeconds = 0.02;

        /** How far above its recent peak a band must grow before it counts as rising: a
            steady noise wobbles by itself in the narrow low bands; the wide hat band is steady. */
        constexpr float lowGrowthMargin = 0.25f, hatGrowthMargin = 0.0f;

        /** Frames whose windows overlap a given frame's: a hit's rise spreads over all of them. */
        constexpr int hitFrames = envelopeFrame / envelopeHop;

        /** A band's rise per frame: its level above the band's recent peak (decaying over the
            mask time) as it stood before the first window that overlaps this frame. Against the
            frame just before, a hit's rise would be split over the four overlapping windows and
            a quiet hit would never stand out; against a decaying peak, a tail and a ripple stay
            under it and only a new hit rises. `heldBefore` keeps the level before each frame. */
        struct BandRise
        {
            std::vector<float> rise, heldBefore;
        };

        BandRise maskedRises (const std::vector<float>& env, double frameRate, double maskSeconds, float growthMargin)
        {
            const auto decay = (float) std::exp (-1.0 / (maskSeconds * frameRate));
            BandRise r { std::vector<float> (env.size(), 0.0f), std::vector<float> (env.size(), 0.0f) };
            float held = env.empty() ? 0.0f : env.front();

            for (size_t j = 0; j < env.size(); ++j)
            {
                r.heldBefore[j] = held;
                held = juce::jmax (env[j], held * decay);
            }

            for (size_t j = hitFrames; j < env.size(); ++j)
                r.rise[j] = juce::jmax (0.0f, env[j] - (1.0f + growthMargin) * r.heldBefore[j + 1 - hitFrames]);

            return r;
        }

        /** The largest rise, at least a floor below which a band holds no hit worth the name. */
        float largestRise (const BandRise& r)
        {
            return juce::jmax (0.0001f, *std::max_element (r.rise.begin(), r.rise.end()));
        }

        /** What a hit whose rise began at frame `first` and peaked at `k` added to a band: the
            band's top level over the hit's windows, above what the band held before them. A
            sustained bass or the ring of an earlier hit is not part of this hit's sound. */
        float hitLevel (const std::vector<float>& env, int first, int k)
        {
            const int from = juce::jmax (0, first + 1 - hitFrames);
            float after = 0.0f;

            for (int j = from; j < juce::jmin (k + hitFrames, (int) env.size()); ++j)
                after = juce::jmax (after, env[(size_t) j]);

            return juce::jmax (0.0f, after - env[(size_t) juce::jmax (0, from - 1)]);
        }

        /** A band's rise in units of its largest, saturating: one band's loudest hit cannot
            outweigh the others' ordinary ones by more than a little. */
        float compressed (float rise, float scale)
        {
            const float v = rise / scale;
            return 2.0f * v / (1.0f + v);
        }

        /** A high percentile of what the track's hits added to each band: what a full hit of
            that band's own drum adds in this mix. */
        DrumBandLevels typicalHitLevels (const std::vector<DrumOnset>& onsets)
        {
            const auto percentile = [&onsets] (float DrumOnset::* level)
            {
                std::vector<float> v;
                v.reserve (onsets.size());

                for (const auto& o : onsets)
                    v.push_back (o.*level);

                const auto at = juce::jmin (v.size() - 1, (size_t) (0.95 * (double) v.size()));
                std::nth_element (v.begin(), v.begin() + (std::ptrdiff_t) at, v.end());
                return juce::jmax (0.0001f, v[at]);
            };

            return { percentile (&DrumOnset::kickLevel), percentile (&DrumOnset::snareLevel), percentile (&DrumOnset::hatLevel) };
        }

        struct BandEnvelopes { const std::vector<float>* kick; const std::vector<float>* snare; const std::vector<float>* hat; };

        /** The hits of an onset curve scaled to its largest entry: its local peaks above the
            floor and above their neighbourhood, grouped into one hit each, with what each hit
            added to every band. The kinds are left for the whole track's hits to judge. */
        std::vector<DrumOnset> pickHits (const std::vector<float>& curve, const BandEnvelopes& bands, double sampleRate)
        {
            const int frames = (int) curve.size();
            const auto& kick = *bands.kick;
            const auto& snare = *bands.snare;
            const auto& hat = *bands.hat;

            // Running sums make each local mean O(1); the window is frames k-50 .. k+49.
            std::vector<double> prefix ((size_t) frames + 1, 0.0);

            for (int j = 0; j < frames; ++j)
                prefix[(size_t) j + 1] = prefix[(size_t) j] + curve[(size_t) j];

            // Peaks closer than this belong to one hit: its rise spreads over the overlapping frames,
            // and a bass note or a flam just ahead of a drum is part of that drum. The hit sits at the
            // group's strongest peak, and what it added is measured from before the group began.
            const int refractory = (int) (sampleRate * refractorySeconds / envelopeHop);
            // With every band in its own saturating scale, a quiet closed hat between kicks and
            // claps peaks near a tenth of the largest entry or below; the local-mean rule keeps the
            // tails out.
            constexpr float peakFloor = 0.08f;
            int lastAccepted = -refractory, groupStart = 0;
            float groupPeak = 0.0f;
            std::vector<DrumOnset> onsets;

            for (int k = 2; k < frames - 1; ++k)
            {
                const float value = curve[(size_t) k];

                if (! (value > curve[(size_t) k - 1] && value > curve[(size_t) k + 1]))
                    continue;

                const int from = juce::jmax (0, k - 50), to = juce::jmin (k + 50, frames);
                const float mean = (float) ((prefix[(size_t) to] - prefix[(size_t) from]) / (double) (to - from));

                if (! (value > juce::jmax (peakFloor, 1.5f * mean)))
                    continue;

                const bool sameHit = k - lastAccepted < refractory;

                if (sameHit && value <= groupPeak)
                    continue;

                if (! sameHit)
                {
                    groupStart = k;
                    onsets.emplace_back();
                }

                lastAccepted = k;
                groupPeak = value;
                auto& onset = onsets.back();
                onset.samplePosition = k * envelopeHop;
                onset.time = onset.samplePosition / sampleRate;
                onset.kickLevel = hitLevel (kick, groupStart, k);
                onset.snareLevel = hitLevel (snare, groupStart, k);
                onset.hatLevel = hitLevel (hat, groupStart, k);
            }

            return onsets;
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

    DrumHitKind classifyDrumHitInMix (const DrumBandLevels& added, const DrumBandLevels& typical, float& strength) noexcept
    {
        const float kick = juce::jmax (0.0f, added.kick), snare = juce::jmax (0.0f, added.snare), hat = juce::jmax (0.0f, added.hat);
        const float k = kick / juce::jmax (0.0001f, typical.kick);
        const float s = snare / juce::jmax (0.0001f, typical.snare);
        const float h = hat / juce::jmax (0.0001f, typical.hat);

        // A snare's noise fills the middle band at least as much as the low one and reaches
        // into the top; a bass note sounding with it adds low energy but no noise.
        if (snare > 0.8f * kick && hat > 0.2f * snare && s > 0.4f)
        {
            strength = juce::jmin (1.0f, (s + h) / 2.0f);
            return DrumHitKind::Snare;
        }

        if (k > 0.45f)
        {
            strength = juce::jmin (1.0f, k);
            return DrumHitKind::Kick;
        }

        if (h > 0.2f && h > s && k < 0.25f)
        {
            strength = juce::jmin (1.0f, h);
            return DrumHitKind::HiHat;
        }

        // A low share far below the track's kicks is a bass note or a tom's tail, not a kick.
        const auto kind = classifyDrumHit (kick, snare, hat, strength);

        if (kind != DrumHitKind::Kick)
            return kind;

        strength = 0.3f;
        return DrumHitKind::Unclassified;
    }

    //==============================================================================
    namespace
    {
        /** Power per bin of a Hann-windowed stretch of the signal, bins 0..size/2. */
        struct PowerSpectrum
        {
            explicit PowerSpectrum (int order) : fft (order), window ((size_t) fft.getSize()), buffer (2 * (size_t) fft.getSize())
            {
                const int n = fft.getSize();

                for (int i = 0; i < n; ++i)
                    window[(size_t) i] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) n);
            }

            const std::vector<float>& of (const std::vector<float>& signal, int start)
            {
                const int n = fft.getSize();

                for (int i = 0; i < n; ++i)
                    buffer[(size_t) i] = signal[(size_t) (start + i)] * window[(size_t) i];

                std::fill (buffer.begin() + n, buffer.end(), 0.0f);
                fft.performFrequencyOnlyForwardTransform (buffer.data(), true);

                for (int k = 0; k <= n / 2; ++k)
                    buffer[(size_t) k] *= buffer[(size_t) k];

                return buffer;
            }

            dsp::RealFft fft;
            std::vector<float> window, buffer;
        };

        /** Whether what a hit added above 2 kHz is noise: most bins rose by half again or more
            and the added power is nearly flat (its geometric mean a fifth of its mean or more).
            Flatness alone would call a steady noise's wobble a hit; the share of rising bins
            alone would call a chord's dense harmonics one. */
        bool addedNoise (const std::vector<float>& before, const std::vector<float>& after, int lo, int hi)
        {
            double meanAfter = 0.0;

            for (int k = lo; k < hi; ++k)
                meanAfter += (double) after[(size_t) k];

            meanAfter /= (double) (hi - lo);

            // Bins that did not rise count as a thousandth of the spectrum's level, not as nothing:
            // one silent bin would otherwise zero the geometric mean.
            const double floor = 1.0e-3 * meanAfter + 1.0e-20;
            double logSum = 0.0, sum = 0.0;
            int rising = 0;

            for (int k = lo; k < hi; ++k)
            {
                const double a = (double) after[(size_t) k], b = (double) before[(size_t) k];
                const double added = std::max (0.0, a - b) + floor;
                logSum += std::log (added);
                sum += added;
                rising += a > 2.0 * b ? 1 : 0;
            }

            const double bins = (double) (hi - lo);
            const double flatness = std::exp (logSum / bins) / (sum / bins);
            return flatness > 0.2 && (double) rising > 0.6 * bins;
        }
    }

    bool hitsSoundLikeAKit (const std::vector<float>& signal, double sampleRate,
                            const std::vector<DrumOnset>& onsets, const StopCheck& stop)
    {
        if (onsets.empty() || ! (sampleRate > 0.0))
            return false;

        // 1024 points at 44.1 kHz: fine enough that a note's harmonics above 2 kHz stand apart as
        // peaks, short enough to hold one hit.
        const int order = sampleRate > 64000.0 ? 11 : 10;
        PowerSpectrum before (order), after (order);
        const int n = before.fft.getSize();
        const int lo = (int) (2000.0 * n / sampleRate), hi = juce::jmin (n / 2, (int) (12000.0 * n / sampleRate));

        // A hit's peak frame lies up to a few frames after its sound began: the stretch before
        // ends ahead of that, the stretch after starts just before the peak frame.
        const int leadIn = (hitFrames - 1) * envelopeHop, settle = envelopeHop;
        int noisy = 0;

        for (size_t i = 0; i < onsets.size(); ++i)
        {
            if (i % 64 == 0 && stop())
                return false;

            const int first = onsets[i].samplePosition - leadIn - n, start = onsets[i].samplePosition - settle;

            if (first < 0 || start + n > (int) signal.size())
                continue;

            noisy += addedNoise (before.of (signal, first), after.of (signal, start), lo, hi) ? 1 : 0;
        }

        constexpr int fewestNoisyHits = 4;
        return noisy >= fewestNoisyHits && (double) noisy >= 0.02 * (double) onsets.size();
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
        const auto kickRise = maskedRises (kick, frameRate, lowMaskSeconds, lowGrowthMargin);
        const auto snareRise = maskedRises (snare, frameRate, lowMaskSeconds, lowGrowthMargin);
        const auto hatRise = maskedRises (hat, frameRate, hatMaskSeconds, hatGrowthMargin);
        std::vector<float> curve ((size_t) frames, 0.0f);

        // Each band's rises count against the band's own largest: a hat is far quieter than a
        // kick in any mix, and measured in one scale it would never clear the threshold. A band
        // far below the others (a quarter of the loudest) holds no hits of its own, and blowing
        // up its wobbles would make hits of them.
        const float loudest = juce::jmax (largestRise (kickRise), largestRise (snareRise), largestRise (hatRise));
        const auto scaleOf = [loudest] (const BandRise& r) { return juce::jmax (largestRise (r), 0.25f * loudest); };
        const float kickScale = scaleOf (kickRise), snareScale = scaleOf (snareRise), hatScale = scaleOf (hatRise);

        for (size_t j = 1; j < (size_t) frames; ++j)
            curve[j] = 1.5f * compressed (kickRise.rise[j], kickScale) + compressed (snareRise.rise[j], snareScale)
                       + 0.8f * compressed (hatRise.rise[j], hatScale);

        const float largest = *std::max_element (curve.begin(), curve.end());

        if (largest < 0.0001f)
            return {};

        for (auto& v : curve)
            v /= largest;

        auto onsets = pickHits (curve, { &kick, &snare, &hat }, sampleRate);

        // A hit's kind is judged against what this mix's hits add: a kick that is loud in one
        // track is quiet in another, and a bass note is only small beside the kicks around it.
        if (! onsets.empty())
        {
            const auto typical = typicalHitLevels (onsets);

            for (auto& o : onsets)
                o.kind = classifyDrumHitInMix ({ o.kickLevel, o.snareLevel, o.hatLevel }, typical, o.strength);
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

        if (! (result > 0.0f && histogram[(int) result] >= fewestAgreeingIntervals))
            return 0.0f;

        // The whole-number key is only the bin: a tempo a little off it drifts across the style
        // grid's four bars. The gaps that voted for it (as themselves, doubled or halved) say
        // where in the bin the beat lies.
        double sum = 0.0;
        int voters = 0;

        for (size_t i = 1; i < kickTimes.size(); ++i)
        {
            const double d = kickTimes[i] - kickTimes[i - 1];

            if (! (d > 0.2 && d < 2.0))
                continue;

            for (const double multiple : { 1.0, 2.0, 0.5 })
            {
                const double tempo = multiple * 60.0 / d;

                if (std::abs (tempo - (double) result) < 0.03 * (double) result)
                {
                    sum += tempo;
                    ++voters;
                    break;
                }
            }
        }

        return voters > 0 ? (float) (sum / voters) : result;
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

            // A kick pattern that skips beats (a hip-hop or half-time kick, a waltz's one kick a
            // bar) votes for a tempo in the ratio of its gaps, four thirds or two thirds of the
            // beat. Unless a method sees the same pulse, or its double or half, the methods,
            // which see every hit, know the beat better.
            const auto sameOrOctave = [kickTempo] (float c)
            {
                return c > 50.0f && (std::abs (c - 2.0f * kickTempo) < 2.0f * kickTempo * 0.05f
                                     || std::abs (c - 0.5f * kickTempo) < 0.5f * kickTempo * 0.05f);
            };

            if (sameOrOctave (energyDifference) || sameOrOctave (autocorrelation))
                return kickTempo;

            for (auto c : { autocorrelation, energyDifference })
                if (c > 50.0f)
                    return c;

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

        const StopCheck stop { [&detector] { return detector.stopped(); } };
        const auto onsets = extractDrumOnsets (signal, detector.getSampleRate(), stop);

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

        // The kicks of a pattern that skips beats, and the two methods, share the consensus's
        // uncertainty about the metrical level; the same choice settles it.
        float bpm = foldTempo (*combined);
        const auto curve = makeAccentCurve (signal, detector.getSampleRate(), stop);
        std::vector<TempoVote> votes { { kickTempo, 1.0f }, { energy, 1.0f }, { autocorr, 1.0f }, { *combined, 1.0f } };
        weighVotesBySteadiness (curve, votes);
        const float level = chooseMetricalLevel (curve, votes);

        if (level > 0.0f)
            bpm = foldTempo (level);

        // A band without drums still has onsets that the grid sorts into kicks and snares (a bass
        // note, a chord's attack); a style named from them would describe drums nobody played.
        const bool kit = hitsSoundLikeAKit (signal, detector.getSampleRate(), onsets, stop);

        if (detector.stopped())
            return {};

        if (! kit)
            return { bpm, DrumStyle { noKitStyleName, 0.0f } };

        return { bpm, classifyDrumStyle (onsets, bpm) };
    }
}
