#include "main/tempo/DrumAnalysis.h"
#include "main/tempo/TempoDetector.h"
#include "TempoFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tempo_detector_test
{

using namespace tempo;

TEST (TempoDetector, SwellTracksGiveTheirTempoThroughBothCurvesAndTheConsensus)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        for (const double bpm : { 100.0, 120.0, 140.0 })
        {
            const auto signal = tempofixtures::swellTrack (bpm, rate, 16.0);
            TempoDetector detector (signal, rate);

            EXPECT_NEAR (detector.detectTempoEnergyDifference(), bpm, 1.0) << bpm << " BPM at " << rate;
            EXPECT_NEAR (detector.detectTempoAutocorrelation(), bpm, 1.0) << bpm << " BPM at " << rate;
            EXPECT_NEAR (detector.detectTempoConsensus(), bpm, 1.0) << bpm << " BPM at " << rate;
        }
    }
}

TEST (TempoDetector, ClickTracksGiveTheirTempoThroughEveryMethodAndTheConsensus)
{
    // Clicks make the sparsest onset curves: every method must still answer with the beat.
    for (const double bpm : { 90.0, 120.0, 150.0 })
    {
        const auto signal = tempofixtures::clickTrack (bpm, 44100.0, 20.0);
        TempoDetector detector (signal, 44100.0);

        for (int method = energyDifference; method <= consensus; ++method)
            EXPECT_NEAR (detector.run (method), bpm, bpm * 0.02) << bpm << " BPM, method " << method;
    }
}

TEST (TempoDetector, SpectralFluxAndBeatHistogramCountEveryBeatOnceWhateverItsAccent)
{
    // Weak beats that only the loudest hits' level would leave out make the bar the interval: two
    // thirds of the tempo in three. A rise that several windows see, or a level that wobbles as
    // it decays, is one hit and starts one interval, not one per window, each short of the beat.
    struct Case { int meter; float weakLevel; };
    const Case cases[] = { { 3, 0.4f }, { 1, 1.0f } };

    for (const auto& c : cases)
    {
        for (const double bpm : { 90.0, 120.0, 140.0 })
        {
            const auto signal = tempofixtures::accentedTrack (bpm, 44100.0, 12.0, c.meter, c.weakLevel);
            TempoDetector detector (signal, 44100.0);

            EXPECT_NEAR (detector.detectTempoSpectralFlux(), bpm, bpm * 0.02) << bpm << " BPM in " << c.meter;
            EXPECT_NEAR (detector.detectTempoBeatHistogram(), bpm, bpm * 0.02) << bpm << " BPM in " << c.meter;
            EXPECT_NEAR (detector.detectTempoConsensus(), bpm, bpm * 0.02) << bpm << " BPM in " << c.meter;
        }
    }
}

TEST (TempoDetector, TooLittleOrSilentMaterialGivesNoTempoFromAnyMethod)
{
    struct Case { const char* name; std::vector<float> signal; };
    const Case cases[] = {
        { "empty", {} },
        { "1024 samples", tempofixtures::swellTrack (120.0, 44100.0, 1024.0 / 44100.0) },
        { "silence", std::vector<float> (44100 * 5, 0.0f) },
    };

    for (const auto& c : cases)
    {
        TempoDetector detector (c.signal, 44100.0);

        for (int method = energyDifference; method <= consensus; ++method)
            EXPECT_EQ (detector.run (method), 0.0f) << c.name << ", method " << method;

        EXPECT_EQ (detector.run (drumAnalysis), 0.0f) << c.name << ": not a method of this class";
    }

    // 1025 samples have a frame but far fewer than the 200 the smoothing needs.
    const auto justOver = tempofixtures::swellTrack (120.0, 44100.0, 1025.0 / 44100.0);
    EXPECT_EQ (TempoDetector (justOver, 44100.0).detectTempoEnergyDifference(), 0.0f);
}

TEST (TempoDetector, AHeldChordWithoutABeatGivesNoTempoFromAnyMethodOrTheConsensus)
{
    // The few-sample energy frames of the autocorrelation curve follow the chord's waveform,
    // whose wobble repeats as the tones realign; a tempo read from that is made up.
    for (const double rate : { 44100.0, 48000.0 })
    {
        const auto signal = tempofixtures::padTrack (rate, 12.0);
        TempoDetector detector (signal, rate);

        for (int method = energyDifference; method <= consensus; ++method)
            EXPECT_EQ (detector.run (method), 0.0f) << "method " << method << " at " << rate;
    }
}

TEST (TempoDetector, FastPatternsAreReadAtTheLevelAListenerTaps)
{
    // Every method reads these at half their tempo: the backbeat, the snare on two and four,
    // falls on the off-beats of the slower level. A listener taps the snare's pulse.
    using tempofixtures::Kit;
    struct Case { const char* what; double bpm; const char* kick; const char* snare; const char* hat; Kit kit; };
    const Case cases[] = {
        { "rock",           160.0, "x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", Kit::synthetic },
        { "recorded rock",  160.0, "x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", Kit::recorded },
        { "drum and bass",  174.0, "x.........x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", Kit::synthetic },
        { "jungle",         160.0, "x.........x.....", "...xx.x....xx.x.", "x.x.x.x.x.x.x.x.", Kit::synthetic },
    };

    for (const auto& c : cases)
    {
        const auto track = tempofixtures::drumTrack (c.bpm, 44100.0, (int) std::ceil (16.0 * c.bpm / 240.0), c.kick,
                                                     c.snare, c.hat, c.kit);
        TempoDetector detector (track, 44100.0);

        EXPECT_NEAR (detector.detectTempoConsensus(), c.bpm, 0.03 * c.bpm) << c.what;
        EXPECT_NEAR (detectTempoDrumAnalysis (detector).tempo, c.bpm, 0.03 * c.bpm) << c.what;
    }
}

TEST (TempoDetector, BackbeatsAreReadWhereKickAndSnareAlternate)
{
    // The accents alone point an octave away here. Slow grooves with eighth hats: the hats fill
    // the off-beats, so the level of the eighths looks like a beat with empty off-beats, and
    // most methods answer it. Fast breaks whose snares outweigh their kicks: the beats alternate
    // strong and weak like a beat and its subdivision, so the half looks like the beat. In both
    // the snare falls one beat after the kick.
    using tempofixtures::Kit;
    struct Case { const char* what; double bpm; const char* kick; const char* snare; const char* hat; Kit kit; const char* bass; };
    const Case cases[] = {
        { "slow rock",                 60.0, "x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", Kit::synthetic, nullptr },
        { "slow recorded rock",        60.0, "x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", Kit::recorded, nullptr },
        { "recorded rock at 72",       72.0, "x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", Kit::recorded, nullptr },
        { "recorded hip-hop",          84.0, "x..x......x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", Kit::recorded, nullptr },
        { "hip-hop with a bass",       72.0, "x..x......x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", Kit::recorded, "x...x...x...x..." },
        { "breakbeat with ghost notes", 124.0, "x.x......xx.....", "....x..x....x..x", "x.x.x.x.x.x.x.x.", Kit::synthetic, nullptr },
        { "drum and bass",            170.0, "x.........x.....", "....x.......x..x", "x.x.x.x.x.x.x.x.", Kit::synthetic, nullptr },
        { "recorded drum and bass",   170.0, "x.........x.....", "....x.......x..x", "x.x.x.x.x.x.x.x.", Kit::recorded, nullptr },
    };

    for (const auto& c : cases)
    {
        const auto track = tempofixtures::drumTrack (c.bpm, 44100.0, (int) std::ceil (16.0 * c.bpm / 240.0), c.kick,
                                                     c.snare, c.hat, c.kit, c.bass);
        TempoDetector detector (track, 44100.0);

        EXPECT_NEAR (detector.detectTempoConsensus(), c.bpm, 0.03 * c.bpm) << c.what;
        EXPECT_NEAR (detectTempoDrumAnalysis (detector).tempo, c.bpm, 0.03 * c.bpm) << c.what;
    }
}

TEST (TempoDetector, DrumsUnderAPadTwiceTheirLevelStillGiveTheBeat)
{
    // The held chord fills every broadband curve, so no method finds a tempo; the drums' own
    // bands still rise at every hit.
    const double rate = 44100.0;
    auto track = tempofixtures::drumTrack (124.0, rate, 9, "x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x.",
                                           tempofixtures::Kit::recorded);
    const auto pad = tempofixtures::padTrack (rate, (double) track.size() / rate);
    float drumsPeak = 0.0f, padPeak = 0.0f;

    for (size_t i = 0; i < track.size(); ++i)
    {
        drumsPeak = juce::jmax (drumsPeak, std::abs (track[i]));
        padPeak = juce::jmax (padPeak, std::abs (pad[i]));
    }

    for (size_t i = 0; i < track.size(); ++i)
        track[i] += 1.6f * drumsPeak / padPeak * pad[i];

    TempoDetector detector (track, rate);
    EXPECT_NEAR (detector.detectTempoConsensus(), 124.0f, 124.0f * 0.03f);
}

TEST (TempoDetector, ScatteredNotesWithoutABeatKeepTheVotesAnswerOrGiveNone)
{
    // Short hits at irregular times: the consensus may not turn a chance alignment of a few
    // notes into a beat. It answers as the four methods' vote does, or not at all.
    const double rate = 44100.0;
    std::vector<float> track ((size_t) (40.0 * rate), 0.0f);
    tempofixtures::Noise noise, gaps;

    for (double t = 0.3; t < 39.0; t += 0.25 + 0.6 * (gaps.next() + 1.0))
        for (size_t i = 0, start = (size_t) (t * rate); i < (size_t) (0.05 * rate); ++i)
            track[start + i] += 0.6f * noise.next() * (float) std::exp (-(double) i / (0.01 * rate));

    TempoDetector detector (track, rate);
    const std::array<float, 4> results { detector.detectTempoEnergyDifference(), detector.detectTempoAutocorrelation(),
                                         detector.detectTempoSpectralFlux(), detector.detectTempoBeatHistogram() };
    const float answer = detector.detectTempoConsensus();

    EXPECT_TRUE (answer == 0.0f || answer == TempoDetector::consensusOf (results)) << answer;
}

TEST (TempoDetector, AStopRequestEndsEveryMethodWithNoResult)
{
    const auto signal = tempofixtures::swellTrack (120.0, 44100.0, 8.0);
    TempoDetector detector (signal, 44100.0, StopCheck { [] { return true; } });

    for (int method = energyDifference; method <= consensus; ++method)
        EXPECT_EQ (detector.run (method), 0.0f) << method;
}
}  // namespace tempo_detector_test
