#include "main/tempo/MetricalLevel.h"

#include "main/tempo/DrumAnalysis.h"

#include <algorithm>
#include <cmath>

namespace tempo
{
    namespace metrical
    {
        constexpr double analysisRate = 11025.0;
        constexpr double framesPerSecondWanted = 172.0;

        /** Levels in decibels below the band's loud level that count as silence: a fade's
            last whisper must not rise like a hit out of nothing. */
        constexpr double floorDecibels = 50.0;

        /** The band's loud level: the level this share of its frames stays below. The single
            loudest frame is one crash, one click at the start or one clipped hit, and a floor
            measured from it sits wherever that outlier puts it, track by track. */
        constexpr double loudFrameShare = 0.99;

        /** A rise of a frame's level over the level three frames before: the analysis window
            spans four frames, so a step reaches its full height over them. */
        constexpr int riseSpan = 3;

        /** How many beats one phase fit covers, and how far the windows move: a tempo that
            drifts or ramps stays on a grid this long. */
        constexpr int beatsPerWindow = 8, beatsPerWindowHop = 4;

        /** Hits land a few milliseconds off the grid (a player's timing): an accent counts at
            its grid point when it lies within this many frames of it. */
        constexpr int jitterFrames = 2;

        /** How far a window's best phase must stand above the mean of all its phases to count. */
        constexpr double clearPhaseMargin = 2.0;

        /** The levels weighed, unfolded: a pulse's double or half may lie outside the fold. */
        constexpr float slowestLevel = 40.0f, fastestLevel = 260.0f;

        /** How much more often kick and snare must lie a beat of another level apart than a
            beat of the chosen one for that level to be the beat instead. */
        constexpr float clearlyMoreBackbeat = 2.0f;

        /** The level `loudFrameShare` of the frames stay below. Not empty. */
        template <typename Level>
        Level loudLevel (std::vector<Level> levels)
        {
            const auto loudAt = levels.begin() + (std::ptrdiff_t) ((double) (levels.size() - 1) * loudFrameShare);
            std::nth_element (levels.begin(), loudAt, levels.end());
            return *loudAt;
        }

        /** Empty when stopped. */
        std::vector<float> bandLevelsInDecibels (std::vector<float> band, const dsp::BiquadCoefficients* filters,
                                                 int filterCount, int hop, int window, const StopCheck& stop)
        {
            for (int f = 0; f < filterCount; ++f)
                if (! filterInPlace (band, filters[f], stop))
                    return {};

            std::vector<double> meanSquares;

            for (size_t start = 0; start + (size_t) window <= band.size(); start += (size_t) hop)
            {
                double sum = 0.0;

                for (size_t i = start; i < start + (size_t) window; ++i)
                    sum += (double) band[i] * (double) band[i];

                meanSquares.push_back (sum / window);
            }

            std::vector<float> levels (meanSquares.size());

            if (meanSquares.empty())
                return levels;

            const double floor = juce::jmax (1.0e-12, loudLevel (meanSquares) * std::pow (10.0, -floorDecibels / 10.0));

            // The floor is added, not taken as a minimum: a level just above it rises from it
            // as smoothly as it falls back, with no corner where a small wobble becomes a rise.
            for (size_t j = 0; j < meanSquares.size(); ++j)
                levels[j] = (float) (10.0 * std::log10 (floor + meanSquares[j]));

            return levels;
        }

        /** What each frame added to a band's amplitude over the frame `riseSpan` before, in
            units of the band's loud amplitude. Amplitude, not decibels: a quiet ghost note
            after a silence adds little, however far it rises from that silence. */
        std::vector<float> amplitudeAdded (const std::vector<float>& levelsInDecibels)
        {
            std::vector<float> amplitude (levelsInDecibels.size()), added (levelsInDecibels.size(), 0.0f);

            for (size_t j = 0; j < amplitude.size(); ++j)
                amplitude[j] = std::pow (10.0f, levelsInDecibels[j] / 20.0f);

            if (amplitude.empty())
                return added;

            const float loud = juce::jmax (1.0e-9f, loudLevel (amplitude));

            for (size_t j = (size_t) riseSpan; j < amplitude.size(); ++j)
                added[j] = juce::jmax (0.0f, amplitude[j] - amplitude[j - (size_t) riseSpan]) / loud;

            return added;
        }

        /** The largest value within `jitterFrames` of each frame: a hit counts at a grid point
            or a lag it lies a player's timing away from. */
        std::vector<float> nearestPeaks (const std::vector<float>& curve)
        {
            const auto n = (int) curve.size();
            std::vector<float> near ((size_t) n, 0.0f);

            for (int j = 0; j < n; ++j)
                for (int d = -jitterFrames; d <= jitterFrames; ++d)
                    if (j + d >= 0 && j + d < n)
                        near[(size_t) j] = juce::jmax (near[(size_t) j], curve[(size_t) (j + d)]);

            return near;
        }

        float sampleAt (const std::vector<float>& curve, double position)
        {
            const auto j = (long) std::lround (position);
            return j >= 0 && j < (long) curve.size() ? curve[(size_t) j] : 0.0f;
        }

        bool sameOctaveFamily (float a, float b) noexcept
        {
            if (! (a > 0.0f && b > 0.0f))
                return false;

            const double octaves = std::log2 ((double) a / (double) b);
            return std::abs (octaves - std::round (octaves)) < std::log2 (1.04);
        }
    }

    //==============================================================================
    AccentCurve makeAccentCurve (const std::vector<float>& signal, double sampleRate, const StopCheck& stop)
    {
        using namespace metrical;

        if (! (sampleRate > 0.0) || signal.empty())
            return {};

        // The accents lie in the level's envelope, not in the waveform's detail: a quarter of
        // the samples keeps the hats' band and costs a quarter of the filtering.
        const int factor = juce::jmax (1, (int) std::lround (sampleRate / analysisRate));
        const double rate = sampleRate / factor;
        std::vector<float> reduced (signal.size() / (size_t) factor);

        for (size_t k = 0; k < reduced.size(); ++k)
        {
            float sum = 0.0f;

            for (int i = 0; i < factor; ++i)
                sum += signal[k * (size_t) factor + (size_t) i];

            reduced[k] = sum / (float) factor;
        }

        const int hop = juce::jmax (1, (int) std::lround (rate / framesPerSecondWanted));
        const int window = 4 * hop;

        if (reduced.size() < (size_t) (2.0 * rate) || stop())
            return {};

        // The window spans about 23 ms, a period of the lowest bass notes: a shorter one follows
        // a low tone's waveform and makes a rise of every wobble.
        const dsp::BiquadCoefficients low[] = { makeLowPassBiquad (150.0f, rate) };
        const dsp::BiquadCoefficients mid[] = { makeHighPassBiquad (150.0f, rate), makeLowPassBiquad (2000.0f, rate) };
        const dsp::BiquadCoefficients high[] = { makeHighPassBiquad (2000.0f, rate) };
        const auto lowLevels = bandLevelsInDecibels (reduced, low, 1, hop, window, stop);
        const auto midLevels = bandLevelsInDecibels (reduced, mid, 2, hop, window, stop);
        const auto highLevels = bandLevelsInDecibels (reduced, high, 1, hop, window, stop);

        if (stop() || lowLevels.empty() || midLevels.size() != lowLevels.size() || highLevels.size() != lowLevels.size())
            return {};

        AccentCurve curve;
        curve.framesPerSecond = rate / hop;
        curve.values.assign (lowLevels.size(), 0.0f);

        const auto rise = [] (const std::vector<float>& levels, size_t j)
        {
            return juce::jlimit (0.0f, 30.0f, levels[j] - levels[j - (size_t) riseSpan]);
        };

        for (size_t j = (size_t) riseSpan; j < curve.values.size(); ++j)
            curve.values[j] = rise (lowLevels, j) + rise (midLevels, j) + 0.5f * rise (highLevels, j);

        const auto lowAdded = amplitudeAdded (lowLevels), midAdded = amplitudeAdded (midLevels);
        curve.kicks.assign (curve.values.size(), 0.0f);
        curve.snares.assign (curve.values.size(), 0.0f);

        for (size_t j = 0; j < curve.values.size(); ++j)
        {
            curve.kicks[j] = juce::jmax (0.0f, lowAdded[j] - midAdded[j]);
            curve.snares[j] = juce::jmax (0.0f, midAdded[j] - lowAdded[j]);
        }

        return curve;
    }

    //==============================================================================
    BeatSupport measureBeatSupport (const AccentCurve& curve, float bpm)
    {
        using namespace metrical;

        if (! (bpm > 0.0f) || ! (curve.framesPerSecond > 0.0))
            return {};

        const double period = curve.framesPerSecond * 60.0 / (double) bpm;
        const auto n = (int) curve.values.size();

        if (period < 2.0 || (double) n < beatsPerWindow * period)
            return {};

        const auto near = nearestPeaks (curve.values);
        double mean = 0.0;

        for (const auto v : curve.values)
            mean += (double) v;

        mean /= n;

        if (! (mean > 0.0))
            return {};

        double beats = 0.0, off = 0.0, even = 0.0, odd = 0.0, previousPhase = 0.0, phaseBeforePrevious = 0.0;
        int windows = 0, steadyWindows = 0;

        for (double start = 0.0; start + beatsPerWindow * period <= (double) n; start += beatsPerWindowHop * period)
        {
            double bestSum = -1.0, bestPhase = 0.0, allPhases = 0.0;
            int phases = 0;

            for (double phase = 0.0; phase < period; phase += 1.0, ++phases)
            {
                double sum = 0.0;

                for (int k = 0; k < beatsPerWindow; ++k)
                    sum += (double) sampleAt (near, start + phase + k * period);

                allPhases += sum;

                if (sum > bestSum)
                {
                    bestSum = sum;
                    bestPhase = phase;
                }
            }

            // A few scattered notes leave many phases nearly as good as the best, and the first
            // of them wins wherever the notes fall: such a window has no phase of its own.
            const bool clearPhase = bestSum >= clearPhaseMargin * allPhases / juce::jmax (1, phases);

            // Which beat of a pair comes first depends on where the window starts: the stronger
            // of the two alternate sets is the one the pair's accent falls on.
            double first = 0.0, second = 0.0;

            for (int k = 0; k < beatsPerWindow; ++k)
            {
                const double at = (double) sampleAt (near, start + bestPhase + k * period);
                (k % 2 == 0 ? first : second) += at;
                beats += at;
                off += (double) sampleAt (near, start + bestPhase + (k + 0.5) * period);
            }

            even += juce::jmax (first, second);
            odd += juce::jmin (first, second);

            // Steadiness compares a window with the last one that shares no notes with it:
            // notes two windows share would give both the same best phase by themselves.
            if (windows > 1)
            {
                const double drift = std::abs (bestPhase - phaseBeforePrevious);
                steadyWindows += clearPhase && juce::jmin (drift, period - drift) <= juce::jmax (3.0, period / 8.0) ? 1 : 0;
            }

            phaseBeforePrevious = previousPhase;
            previousPhase = bestPhase;
            ++windows;
        }

        const double perBeat = (double) windows * beatsPerWindow * mean;
        return { (float) (beats / perBeat), (float) (off / perBeat), (float) (2.0 * even / perBeat), (float) (2.0 * odd / perBeat),
                 windows > 2 ? (float) steadyWindows / (float) (windows - 2) : 0.0f };
    }

    float levelSalience (const BeatSupport& s) noexcept
    {
        return juce::jmax (0.0f, s.beats - s.offBeats - 0.5f * std::abs (s.evenBeats - s.oddBeats));
    }

    namespace metrical
    {
        /** The kicks and snares as a hit counts at a lag: each frame's largest within a player's
            timing. Found once for every level weighed. */
        struct NearHits
        {
            explicit NearHits (const AccentCurve& curve)
                : kicks (nearestPeaks (curve.kicks)), snares (nearestPeaks (curve.snares)) {}

            std::vector<float> kicks, snares;
        };

        float backbeatStrength (const AccentCurve& curve, const NearHits& near, float bpm)
        {
            const auto n = curve.kicks.size();

            if (! (bpm > 0.0f) || ! (curve.framesPerSecond > 0.0) || curve.snares.size() != n)
                return 0.0f;

            const double beat = curve.framesPerSecond * 60.0 / (double) bpm;

            if (! (beat >= 1.0 && beat < (double) n))
                return 0.0f;

            const auto lag = (size_t) std::lround (beat);

            if (lag >= n)
                return 0.0f;

            double together = 0.0, kicks = 0.0, snares = 0.0, nearK = 0.0, nearS = 0.0;

            for (size_t j = 0; j + lag < n; ++j)
            {
                together += (double) curve.kicks[j] * (double) near.snares[j + lag] + (double) curve.snares[j] * (double) near.kicks[j + lag];
                kicks += (double) curve.kicks[j];
                snares += (double) curve.snares[j];
                nearK += (double) near.kicks[j + lag];
                nearS += (double) near.snares[j + lag];
            }

            const double pairs = (double) (n - lag);
            const double chance = (kicks * nearS + snares * nearK) / pairs;
            return chance > 0.0 ? (float) (together / chance) : 0.0f;
        }
    }

    float backbeatStrength (const AccentCurve& curve, float bpm)
    {
        return metrical::backbeatStrength (curve, metrical::NearHits (curve), bpm);
    }

    float listenerPreference (float bpm) noexcept
    {
        if (! (bpm > 0.0f))
            return 0.0f;

        constexpr double centre = 120.0, spreadInOctaves = 0.8;
        const double octaves = std::log2 ((double) bpm / centre) / spreadInOctaves;
        return (float) std::exp (-0.5 * octaves * octaves);
    }

    void weighVotesBySteadiness (const AccentCurve& curve, std::vector<TempoVote>& votes)
    {
        for (auto& vote : votes)
            if (vote.bpm > 0.0f)
                vote.weight *= 0.25f + measureBeatSupport (curve, foldTempo (vote.bpm)).steadiness;
    }

    //==============================================================================
    namespace metrical
    {
        /** The level of `chosen`'s octave family at which kick and snare alternate, when that is
            clearly another than `chosen`: a backbeat puts the snare one beat after the kick and
            the kick one beat after the snare. The grid's accents alone cannot tell a backbeat
            from its half when the snare outweighs the kick (its beats then alternate strong and
            weak like a beat and its subdivision), nor from its double when hats fill the eighths
            (those then look like the beats of a level with empty off-beats). */
        float backbeatLevel (const AccentCurve& curve, float chosen)
        {
            const NearHits near (curve);
            const float atChosen = backbeatStrength (curve, near, chosen);
            float result = chosen, best = 0.0f;

            for (const float ratio : { 0.25f, 0.5f, 2.0f, 4.0f })
            {
                const float level = chosen * ratio;

                if (level < slowestLevel || level > fastestLevel)
                    continue;

                // More often than by chance, or it is no backbeat at all. Where kicks on every
                // beat and snares on every other make a backbeat of two levels at once, the one
                // listeners prefer to tap is the beat.
                const float strength = backbeatStrength (curve, near, level);
                const float score = strength * listenerPreference (level);

                if (strength > clearlyMoreBackbeat * atChosen && strength > 1.0f && score > best)
                {
                    best = score;
                    result = level;
                }
            }

            return result;
        }
    }

    //==============================================================================
    float chooseMetricalLevel (const AccentCurve& curve, const std::vector<TempoVote>& votes)
    {
        using namespace metrical;

        std::vector<float> candidates;
        float totalWeight = 0.0f;

        for (const auto& vote : votes)
        {
            if (! (vote.bpm > 0.0f && vote.weight > 0.0f))
                continue;

            totalWeight += vote.weight;
            const float folded = foldTempo (vote.bpm);

            for (const float ratio : { 1.0f, 2.0f, 0.5f, 1.5f, 2.0f / 3.0f })
            {
                const float c = folded * ratio;
                const bool known = std::any_of (candidates.begin(), candidates.end(),
                                                [c] (float o) { return std::abs (o - c) < 0.02f * c; });

                if (c >= slowestLevel && c <= fastestLevel && ! known)
                    candidates.push_back (c);
            }
        }

        if (candidates.empty())
            return 0.0f;

        float best = 0.0f, result = 0.0f, bestSalience = 0.0f, bestSteadiness = 0.0f;

        for (const float c : candidates)
        {
            float family = 0.0f;

            for (const auto& vote : votes)
                if (vote.weight > 0.0f && sameOctaveFamily (vote.bpm, c))
                    family += vote.weight;

            const auto support = measureBeatSupport (curve, c);
            const float salience = levelSalience (support);
            const float score = salience * listenerPreference (c) * (0.25f + family / totalWeight);

            if (score > best)
            {
                best = score;
                result = c;
                bestSalience = salience;
                bestSteadiness = support.steadiness;
            }
        }

        // A beat's accents stand well above the curve's mean; the best phase of a random curve
        // reaches a little above it at any level. Scattered notes (a rubato piano, swelling
        // strings) find a strong phase in each window, but a different one each time.
        constexpr float leastSalience = 0.5f, leastSteadiness = 0.45f;

        if (! (bestSalience >= leastSalience && bestSteadiness >= leastSteadiness))
            return 0.0f;

        return backbeatLevel (curve, result);
    }
}
