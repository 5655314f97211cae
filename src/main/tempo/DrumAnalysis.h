#pragma once

#include "dsp/Biquad.h"
#include "main/tempo/TempoDetector.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace tempo
{
    enum class DrumHitKind { Kick = 0, Snare = 1, HiHat = 2, Clap = 3, LowMid = 4, Unclassified = 5 };

    /** One detected hit: where its analysis frame starts, its kind and what it added to each band. */
    struct DrumOnset
    {
        int samplePosition = 0;
        double time = 0.0;
        DrumHitKind kind = DrumHitKind::Unclassified;
        float strength = 0.0f;
        float kickLevel = 0.0f, snareLevel = 0.0f, hatLevel = 0.0f;
    };

    struct DrumStyle
    {
        juce::String name { "Unknown" };
        float confidence = 0.0f;
    };

    /** The style's name for a track whose hits are no drum kit's (a band without drums): it
        says so rather than leaving the previous track's style standing. */
    inline constexpr const char* noKitStyleName = "No Kit";

    /** The drum analysis's answer: the tempo, and a style only when the analysis got as far as
        classifying one (otherwise the previous style stands). */
    struct DrumAnalysisResult
    {
        float tempo = 0.0f;
        std::optional<DrumStyle> style;
    };

    /** Cookbook second-order low-pass and high-pass at Q 0.707, in single precision. */
    dsp::BiquadCoefficients makeLowPassBiquad (float frequency, double sampleRate) noexcept;
    dsp::BiquadCoefficients makeHighPassBiquad (float frequency, double sampleRate) noexcept;

    /** Runs one section over the samples in place, from a cleared state. False when `stop`
        asked to end (checked every 65536 samples); the samples are then part filtered. */
    bool filterInPlace (std::vector<float>& samples, const dsp::BiquadCoefficients& coefficients, const StopCheck& stop = {});

    /** Sorts a hit by its band shares; writes the kind's strength. */
    DrumHitKind classifyDrumHit (float kick, float snare, float hat, float& strength) noexcept;

    /** Levels in the kick, snare and hat bands. */
    struct DrumBandLevels
    {
        float kick = 0.0f, snare = 0.0f, hat = 0.0f;
    };

    /** Sorts a hit by what it added to each band, judged against what the track's hits
        typically add (`typical`): a snare is a mid burst with broadband noise above it, a
        kick a low burst as large as the track's kicks, a hat a high burst with little
        below it. A low addition without either burst (a bass note) is no kick. Other
        shapes fall back to the band shares. Writes the strength, 0 to 1. */
    DrumHitKind classifyDrumHitInMix (const DrumBandLevels& added, const DrumBandLevels& typical, float& strength) noexcept;

    /** Whether the hits are a drum kit's. A snare, a hat or a cymbal adds broadband noise above
        2 kHz: the spectrum there rises across most of its bins at once and what it added is
        nearly flat. A piano, a guitar or a pad's note adds its harmonics' peaks, and a steady
        noise adds nothing. A kit is a handful of hits (four at least, and 2 % of them) of the
        first kind; a band without drums has next to none. */
    bool hitsSoundLikeAKit (const std::vector<float>& signal, double sampleRate,
                            const std::vector<DrumOnset>& onsets, const StopCheck& stop = {});

    /** Kick, snare and hat bands, their envelopes, a weighted onset curve and its peaks, each
        peak classified. Empty for short, silent or stopped material. */
    std::vector<DrumOnset> extractDrumOnsets (const std::vector<float>& signal, double sampleRate,
                                              const StopCheck& stop = {});

    /** Histogram of successive kick intervals (strictly 0.2..2 s), each counted at its tempo,
        double and half; the prior-weighted best key in 60..180. 0 with fewer than four kicks,
        no usable interval, or fewer than four intervals voting for that key. */
    float kickTempoFromTimes (const std::vector<double>& kickTimes);

    /** Checks the kick tempo against the two method results: the mean with the first other
        candidate within 5 %; the mean of every candidate when no kick tempo exists. Candidates
        are values above 50. Empty when there is no candidate at all. Not folded. */
    std::optional<float> combineDrumTempo (float kickTempo, float energyDifference, float autocorrelation);

    /** The groove of the first four bars, scored against five styles. */
    DrumStyle classifyDrumStyle (const std::vector<DrumOnset>& onsets, float bpm);

    /** The whole drum analysis over the detector's signal; tempo 0 and no style when no tempo
        was found; the style named `noKitStyleName` when the hits are no kit's. */
    DrumAnalysisResult detectTempoDrumAnalysis (TempoDetector& detector);
}
