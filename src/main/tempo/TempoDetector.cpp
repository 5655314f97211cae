#include "main/tempo/TempoDetector.h"

#include "main/tempo/MetricalLevel.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace tempo
{
    namespace
    {
        constexpr int stopCheckEvery = 65536;

        float normaliseByPeak (std::vector<float>& curve)
        {
            const float largest = curve.empty() ? 0.0f : *std::max_element (curve.begin(), curve.end());

            if (largest > 0.0001f)
                for (auto& v : curve)
                    v /= largest;

            return largest;
        }

        // The mean absolute level: the same measure as the windows that the interval methods
        // compare with it, so their threshold does not move with how peaky the material is.
        float meanMagnitude (const std::vector<float>& s)
        {
            double sum = 0.0;

            for (auto v : s)
                sum += std::abs ((double) v);

            return s.empty() ? 0.0f : (float) (sum / (double) s.size());
        }

        float frameRms (const std::vector<float>& s, size_t start, size_t length)
        {
            double sum = 0.0;

            for (size_t i = start; i < start + length; ++i)
                sum += (double) s[i] * (double) s[i];

            return (float) std::sqrt (sum / (double) length);
        }
    }

    TempoDetector::TempoDetector (const std::vector<float>& monoSignal, double rate, StopCheck stopCheck)
        : signal (monoSignal), sampleRate (rate), stop (std::move (stopCheck))
    {
    }

    float TempoDetector::run (int method)
    {
        switch (method)
        {
            case energyDifference: return detectTempoEnergyDifference();
            case autocorrelation:  return detectTempoAutocorrelation();
            case spectralFlux:     return detectTempoSpectralFlux();
            case beatHistogram:    return detectTempoBeatHistogram();
            case consensus:        return detectTempoConsensus();
            default:               return 0.0f;
        }
    }

    //==============================================================================
    float TempoDetector::detectTempoEnergyDifference()
    {
        if (! energyDifferenceResult.has_value())
        {
            const float result = computeEnergyDifference();

            if (stop())
                return 0.0f;

            energyDifferenceResult = result;
        }

        return *energyDifferenceResult;
    }

    float TempoDetector::computeEnergyDifference()
    {
        if (signal.empty() || ! (sampleRate > 0.0))
            return 0.0f;

        constexpr size_t frame = 1024, hop = 256;
        std::vector<float> rms;

        for (size_t start = 0; start + frame < signal.size(); start += hop)
        {
            if ((start % stopCheckEvery) < hop && stop())
                return 0.0f;

            rms.push_back (frameRms (signal, start, frame));
        }

        const int frames = (int) rms.size();

        if (frames < 200)
            return 0.0f;

        std::vector<float> smooth ((size_t) frames, 0.0f);

        for (int i = 3; i < frames - 3; ++i)
        {
            std::array<float, 7> window;
            std::copy_n (rms.begin() + (i - 3), 7, window.begin());
            std::nth_element (window.begin(), window.begin() + 3, window.end());
            smooth[(size_t) i] = window[3];
        }

        std::vector<float> onset ((size_t) frames - 1, 0.0f);
        float average = 0.0f;

        for (int i = 1; i < frames; ++i)
        {
            const float d = smooth[(size_t) i] - smooth[(size_t) i - 1];
            average = 0.01f * std::abs (d) + 0.99f * average;
            onset[(size_t) i - 1] = juce::jmax (0.0f, d - 0.5f * average);
        }

        normaliseByPeak (onset);
        return lagAutocorrelationTempo (onset, sampleRate / (double) hop, 0.1f, stop);
    }

    float TempoDetector::detectTempoAutocorrelation()
    {
        if (signal.empty() || ! (sampleRate > 0.0))
            return 0.0f;

        const size_t hop = (size_t) juce::jmax (1, (int) (sampleRate / 8000.0));
        std::vector<float> energy;

        for (size_t start = 0; start + 2 * hop < signal.size(); start += hop)
        {
            if ((start % stopCheckEvery) < hop && stop())
                return 0.0f;

            energy.push_back (frameRms (signal, start, 2 * hop));
        }

        if (energy.size() < 500)
            return 0.0f;

        std::vector<float> rises (energy.size(), 0.0f);

        for (size_t i = 1; i < energy.size(); ++i)
            rises[i] = juce::jmax (0.0f, energy[i] - energy[i - 1]);

        // A frame of a few samples is shorter than one period of most tones, so its level follows
        // the waveform: a held chord rises in every other frame, and as its tones realign that
        // wobble repeats at some lag as sharply as a beat does. Each entry is therefore the mean
        // rise over the last 12.5 ms, two wobbles of an 80 Hz tone and more of any higher one:
        // a steady tone averages to a flat floor, which the correlation takes off as the mean,
        // while a hit's rise, a step in level, keeps its place to within that window.
        const double framesPerSecond = sampleRate / (double) hop;
        const auto window = (size_t) juce::jmax (1, juce::roundToInt (0.0125 * framesPerSecond));
        std::vector<float> onset (rises.size(), 0.0f);
        double sum = 0.0;

        for (size_t i = 0; i < rises.size(); ++i)
        {
            sum += (double) rises[i];

            if (i >= window)
                sum -= (double) rises[i - window];

            onset[i] = (float) (juce::jmax (0.0, sum) / (double) window);
        }

        normaliseByPeak (onset);
        return lagAutocorrelationTempo (onset, framesPerSecond, 0.05f, stop);
    }

    //==============================================================================
    float TempoDetector::detectTempoSpectralFlux()
    {
        if (signal.empty() || ! (sampleRate > 0.0))
            return 0.0f;

        const size_t length = signal.size();

        // A window's mean level is measured against the track's mean level: twice the RMS sits
        // higher than twice the mean level by the crest of the material, so a track's loudest
        // hits alone passed it, and which of them passed, not the beat, made the intervals.
        const float threshold = 2.0f * meanMagnitude (signal);

        // One rise lasts over several neighbouring positions; each would start its own interval,
        // one position short of the next hit, and so pull the median off the beat. A rise within
        // 50 ms of an accepted onset belongs to it.
        const auto refractory = (int) (0.05 * sampleRate);
        std::vector<int> onsets;

        if (length > 2048)
        {
            for (size_t p = 1024; p + 1024 < length; p += 512)
            {
                if ((p % stopCheckEvery) < 512 && stop())
                    return 0.0f;

                double cur = 0.0, prev = 0.0;

                for (size_t i = 0; i < 1024; ++i)
                {
                    cur += std::abs ((double) signal[p + i]);
                    prev += std::abs ((double) signal[p - 1024 + i]);
                }

                const float curMean = (float) (cur / 1024.0), prevMean = (float) (prev / 1024.0);

                if (curMean > 1.5f * prevMean && curMean > threshold
                    && (onsets.empty() || (int) p - onsets.back() >= refractory))
                    onsets.push_back ((int) p);
            }
        }

        if (onsets.size() < 4)
            return detectTempoEnergyDifference();

        const float result = tempoFromOnsetIntervals (onsets, sampleRate);
        return result > 0.0f ? result : detectTempoEnergyDifference();
    }

    float TempoDetector::tempoFromOnsetIntervals (const std::vector<int>& onsets, double sampleRate)
    {
        std::vector<double> intervals;

        for (size_t i = 1; i < onsets.size(); ++i)
        {
            const double interval = (double) (onsets[i] - onsets[i - 1]) / sampleRate;

            if (interval > 0.15 && interval < 240.0)
                intervals.push_back (interval);
        }

        if (intervals.empty())
            return 0.0f;

        std::sort (intervals.begin(), intervals.end());
        return foldTempo ((float) (60.0 / intervals[intervals.size() / 2]));
    }

    //==============================================================================
    float TempoDetector::detectTempoBeatHistogram()
    {
        if (signal.empty() || ! (sampleRate > 0.0))
            return 0.0f;

        const size_t length = signal.size();

        // The windows' mean level is measured against the track's mean level, not its single
        // largest sample: against that, only the few loudest hits of a track stood out, and the
        // gaps between accents, a bar or two thirds of one, made the histogram.
        const float threshold = 2.0f * meanMagnitude (signal);

        // The level of one hit wobbles over its decay, each wobble a local peak; the histogram
        // counts no interval of 0.15 s or less, and a peak that close to the last one is the
        // same hit, not the start of the next interval.
        const auto refractory = (int) (0.15 * sampleRate);
        std::vector<int> peaks;

        if (length > 1024)
        {
            float previous = 0.0f, beforePrevious = 0.0f;

            for (size_t s = 512; s + 512 < length; s += 256)
            {
                if ((s % stopCheckEvery) < 256 && stop())
                    return 0.0f;

                double sum = 0.0;

                for (size_t i = s; i < s + 512; ++i)
                    sum += std::abs ((double) signal[i]);

                const float value = (float) (sum / 512.0);
                const int at = (int) (s - 256);

                if (previous > beforePrevious && previous > value && previous > threshold
                    && (peaks.empty() || at - peaks.back() > refractory))
                    peaks.push_back (at);

                beforePrevious = previous;
                previous = value;
            }
        }

        if (peaks.size() < 4)
            return detectTempoEnergyDifference();

        return tempoFromPeakHistogram (peaks, sampleRate);
    }

    float TempoDetector::tempoFromPeakHistogram (const std::vector<int>& peaks, double sampleRate)
    {
        std::map<int, int> histogram;

        for (size_t i = 1; i < peaks.size(); ++i)
        {
            const double interval = (double) (peaks[i] - peaks[i - 1]) / sampleRate;

            if (interval > 0.15 && interval < 2.0)
                ++histogram[juce::jlimit (1, 400, roundHalfAway (60.0 / interval))];
        }

        // No vote is no tempo: 0 shows as "---" and leaves the tempo the user had.
        if (histogram.empty())
            return 0.0f;

        float best = 0.0f, result = 0.0f;

        for (const auto& [key, count] : histogram)
        {
            const float bpm = foldTempo ((float) key);
            const float score = tempoPriorWeight (bpm) * (float) count;

            if (score > best)
            {
                best = score;
                result = bpm;
            }
        }

        return result;
    }

    //==============================================================================
    float TempoDetector::detectTempoConsensus()
    {
        std::array<float, 4> results {};

        for (int method = energyDifference; method <= beatHistogram; ++method)
        {
            if (stop())
                return 0.0f;

            results[(size_t) method - 1] = run (method);
        }

        const float voted = consensusOf (results);

        if (stop())
            return 0.0f;

        // Every method finds a periodicity of the music, and fast tempi as often at half their
        // rate as at their own; the vote alone cannot tell which level is the beat. The accent
        // curve's own periodicity votes too: it hears the drums' bands under a loud pad, where
        // the broadband curves hear the pad. Where no level stands out (no steady beat), the
        // vote's answer stands. Under a pad loud enough that no method finds a beat, the drums'
        // bands alone can still show one.
        const auto curve = makeAccentCurve (signal, sampleRate, stop);
        std::vector<TempoVote> votes;

        for (auto r : results)
            votes.push_back ({ r, 1.0f });

        votes.push_back ({ lagAutocorrelationTempo (curve.values, curve.framesPerSecond, 0.05f, stop), 1.0f });
        weighVotesBySteadiness (curve, votes);

        const float level = chooseMetricalLevel (curve, votes);

        return level > 0.0f ? foldTempo (level) : voted;
    }

    float TempoDetector::consensusOf (const std::array<float, 4>& results)
    {
        std::vector<float> candidates;

        for (auto r : results)
            if (r > 50.0f && r < 200.0f)
                candidates.push_back (r);

        if (candidates.empty())
            return juce::jmax (0.0f, results[0]);

        if (candidates.size() == 1)
            return candidates.front();

        std::sort (candidates.begin(), candidates.end());
        float result = candidates.front();
        size_t bestSize = 1;

        for (size_t seed = 0; seed < candidates.size(); ++seed)
        {
            double sum = candidates[seed];
            size_t size = 1;

            for (size_t j = seed + 1; j < candidates.size(); ++j)
            {
                if (std::abs ((double) candidates[j] - (double) candidates[seed]) / (double) candidates[seed] < 0.05)
                {
                    sum += candidates[j];
                    ++size;
                }
            }

            if (size > bestSize)
            {
                bestSize = size;
                result = (float) (sum / (double) size);
            }
        }

        return foldTempo (result);
    }
}
