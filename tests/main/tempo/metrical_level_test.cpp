#include "main/tempo/MetricalLevel.h"
#include "TempoFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace metrical_level_test
{

using namespace tempo;

namespace
{
    constexpr double framesPerSecond = 11025.0 / 64.0;

    /** An accent curve of `seconds` with an accent of `level` at every beat position of
        `pattern` (one entry per eighth note, cycling): the shape the band rises give a kit. */
    AccentCurve eighthsCurve (double bpm, double seconds, std::initializer_list<float> pattern)
    {
        AccentCurve curve;
        curve.framesPerSecond = framesPerSecond;
        curve.values.assign ((size_t) (seconds * framesPerSecond), 0.0f);
        const std::vector<float> levels (pattern);
        const double eighth = 30.0 / bpm * framesPerSecond;

        for (int k = 0; 0.5 + k * eighth < (double) curve.values.size(); ++k)
            curve.values[(size_t) std::lround (0.5 + k * eighth)] = levels[(size_t) k % levels.size()];

        return curve;
    }
}

TEST (MetricalLevel, ListenerPreferencePeaksAt120AndFallsAlikeAnOctaveEitherSide)
{
    EXPECT_FLOAT_EQ (listenerPreference (120.0f), 1.0f);
    EXPECT_NEAR (listenerPreference (60.0f), listenerPreference (240.0f), 1e-5f);
    EXPECT_GT (listenerPreference (100.0f), listenerPreference (80.0f));
    EXPECT_GT (listenerPreference (140.0f), listenerPreference (170.0f));
    EXPECT_EQ (listenerPreference (0.0f), 0.0f);
    EXPECT_EQ (listenerPreference (-120.0f), 0.0f);
}

TEST (MetricalLevel, TheBeatStandsOutAboveItsDoubleAndItsHalf)
{
    // Kick and snare alike on every beat, a weaker hat between: the beat level has quiet
    // off-beats, its half hides a full beat between its own, its double alternates.
    struct Case { const char* what; double bpm; std::initializer_list<float> eighths; };
    const Case cases[] = {
        { "backbeat with eighth hats", 160.0, { 10.0f, 3.0f } },
        { "slow backbeat with eighth hats", 76.0, { 10.0f, 3.0f } },
        { "quarter notes alone", 120.0, { 10.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        const auto curve = eighthsCurve (c.bpm, 30.0, c.eighths);
        const float beat = levelSalience (measureBeatSupport (curve, (float) c.bpm));

        EXPECT_GT (beat, levelSalience (measureBeatSupport (curve, (float) c.bpm * 2.0f))) << c.what;
        EXPECT_GT (beat, levelSalience (measureBeatSupport (curve, (float) c.bpm / 2.0f))) << c.what;
        EXPECT_GT (beat, levelSalience (measureBeatSupport (curve, (float) c.bpm * 1.5f))) << c.what;
        EXPECT_NEAR (measureBeatSupport (curve, (float) c.bpm).steadiness, 1.0f, 1e-6f) << c.what;
    }
}

TEST (MetricalLevel, VotesInTheWrongOctaveAreMovedToTheLevelTheAccentsCarry)
{
    // Fast tempi are read at half their rate by every method; a slow one at its double.
    const auto fast = eighthsCurve (160.0, 30.0, { 10.0f, 3.0f });
    EXPECT_NEAR (chooseMetricalLevel (fast, { { 80.0f, 1.0f }, { 80.0f, 1.0f } }), 160.0f, 1.0f);

    const auto slow = eighthsCurve (76.0, 30.0, { 10.0f, 3.0f });
    EXPECT_NEAR (chooseMetricalLevel (slow, { { 152.0f, 1.0f }, { 76.0f, 1.0f } }), 76.0f, 1.0f);
}

TEST (MetricalLevel, VotesCountByHowSteadyTheirBeatIsOnTheCurve)
{
    // A method that answers the beat keeps one phase window after window; one that answers an
    // unrelated periodicity drifts across the accents and counts for less. A vote without an
    // answer and the caller's own trust are left as they are.
    const auto curve = eighthsCurve (120.0, 30.0, { 10.0f, 3.0f });
    std::vector<TempoVote> votes { { 120.0f, 1.0f }, { 111.0f, 1.0f }, { 0.0f, 1.0f }, { 60.0f, 2.0f } };
    weighVotesBySteadiness (curve, votes);

    EXPECT_NEAR (votes[0].weight, 1.25f, 0.05f);
    EXPECT_LT (votes[1].weight, 0.5f * votes[0].weight);
    EXPECT_GE (votes[1].weight, 0.25f);
    EXPECT_EQ (votes[2].weight, 1.0f);
    EXPECT_NEAR (votes[3].weight, 2.0f * votes[0].weight, 0.1f);
}

TEST (MetricalLevel, KickAndSnareAlternateAtTheBeatOnly)
{
    // A snare one beat after each kick and a kick one beat after each snare: at the beat's lag
    // the pairs come far more often than by chance; at its half or double they do not. A held
    // chord has no backbeat at all.
    using tempofixtures::Kit;
    const double rate = 44100.0;

    for (const auto kit : { Kit::synthetic, Kit::recorded })
    {
        const auto rock = makeAccentCurve (tempofixtures::drumTrack (120.0, rate, 8, "x.......x.......", "....x.......x...",
                                                                     "x.x.x.x.x.x.x.x.", kit), rate);
        const float beat = backbeatStrength (rock, 120.0f);

        EXPECT_GT (beat, 2.0f) << (int) kit;
        EXPECT_GT (beat, 2.0f * backbeatStrength (rock, 60.0f)) << (int) kit;
        EXPECT_GT (beat, 2.0f * backbeatStrength (rock, 240.0f)) << (int) kit;
    }

    const auto chord = makeAccentCurve (tempofixtures::padTrack (rate, 12.0), rate);
    EXPECT_LE (backbeatStrength (chord, 120.0f), 1.0f);
    EXPECT_EQ (backbeatStrength ({}, 120.0f), 0.0f);
    EXPECT_EQ (backbeatStrength (chord, 0.0f), 0.0f);
    EXPECT_EQ (backbeatStrength (chord, 1.0f), 0.0f);   // a beat longer than the whole curve
}

TEST (MetricalLevel, NoLevelIsChosenWithoutASteadyBeat)
{
    // Nothing to measure: no votes, an empty or silent curve.
    const auto beat = eighthsCurve (120.0, 30.0, { 10.0f, 3.0f });
    EXPECT_EQ (chooseMetricalLevel (beat, {}), 0.0f);
    EXPECT_EQ (chooseMetricalLevel ({}, { { 120.0f, 1.0f } }), 0.0f);

    AccentCurve silent;
    silent.framesPerSecond = framesPerSecond;
    silent.values.assign ((size_t) (30.0 * framesPerSecond), 0.0f);
    EXPECT_EQ (chooseMetricalLevel (silent, { { 120.0f, 1.0f } }), 0.0f);

    // Accents at scattered times: some phase of any grid catches a few in each window, but a
    // different phase each time.
    AccentCurve scattered;
    scattered.framesPerSecond = framesPerSecond;
    scattered.values.assign ((size_t) (60.0 * framesPerSecond), 0.0f);
    tempofixtures::Noise noise;

    for (double t = 0.3; t < 59.0; t += 0.25 + 0.6 * (noise.next() + 1.0))
        scattered.values[(size_t) (t * framesPerSecond)] = 10.0f;

    EXPECT_EQ (chooseMetricalLevel (scattered, { { 100.0f, 1.0f }, { 120.0f, 1.0f } }), 0.0f);
}

TEST (MetricalLevel, AccentCurveHearsHitsUnderALoudHeldChord)
{
    // Hits of noise once a beat, under a held chord twice their level: the broadband level
    // hardly moves, the hats' band rises at every hit.
    const double rate = 44100.0;
    auto track = tempofixtures::clickTrack (120.0, rate, 12.0);
    const auto pad = tempofixtures::padTrack (rate, 12.0);

    for (size_t i = 0; i < track.size(); ++i)
        track[i] += 2.0f * pad[i];

    const auto curve = makeAccentCurve (track, rate);
    ASSERT_GT (curve.framesPerSecond, 0.0);
    EXPECT_NEAR (chooseMetricalLevel (curve, { { 120.0f, 1.0f } }), 120.0f, 1.0f);
    EXPECT_TRUE (makeAccentCurve ({}, rate).values.empty());
    EXPECT_TRUE (makeAccentCurve (std::vector<float> (1000, 0.1f), rate).values.empty());
}

TEST (MetricalLevel, OneLoudFrameDoesNotMoveTheAccentsOfTheRest)
{
    // A kit whose hits start from silence, then one click 40 dB above them at the very end (a
    // dropped cable, a clipped edit). Where a band's silence begins is measured from its level
    // as a whole, so the hits before the click rise as far as they do without it.
    const double rate = 44100.0;
    const auto clean = tempofixtures::drumTrack (120.0, rate, 8, "x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x.");
    auto clicked = clean;
    tempofixtures::Noise noise;

    for (size_t i = clicked.size() - (size_t) (0.01 * rate); i < clicked.size(); ++i)
        clicked[i] = 100.0f * noise.next();

    const auto before = makeAccentCurve (clean, rate);
    const auto after = makeAccentCurve (clicked, rate);
    ASSERT_EQ (before.values.size(), after.values.size());

    // The frames the click's analysis windows reach are left out.
    const size_t compared = before.values.size() - 8;
    double difference = 0.0, total = 0.0;

    for (size_t j = 0; j < compared; ++j)
    {
        difference += std::abs ((double) before.values[j] - (double) after.values[j]);
        total += (double) before.values[j];
    }

    EXPECT_LT (difference, 0.05 * total);
    EXPECT_NEAR (chooseMetricalLevel (after, { { 120.0f, 1.0f } }), 120.0f, 1.0f);
}
}
