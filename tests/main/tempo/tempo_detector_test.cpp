#include "main/tempo/TempoDetector.h"
#include "TempoFixtures.h"

#include <gtest/gtest.h>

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

TEST (TempoDetector, AStopRequestEndsEveryMethodWithNoResult)
{
    const auto signal = tempofixtures::swellTrack (120.0, 44100.0, 8.0);
    TempoDetector detector (signal, 44100.0, StopCheck { [] { return true; } });

    for (int method = energyDifference; method <= consensus; ++method)
        EXPECT_EQ (detector.run (method), 0.0f) << method;
}
}  // namespace tempo_detector_test
