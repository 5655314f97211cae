#include "main/tempo/DrumAnalysis.h"
#include "TempoFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace drum_analysis_test
{

using namespace tempo;

namespace
{
    DrumOnset onsetAt (double time, DrumHitKind kind)
    {
        DrumOnset o;
        o.time = time;
        o.samplePosition = (int) (time * 44100.0);
        o.kind = kind;
        o.strength = 0.9f;
        return o;
    }

    /** A piano-like line on every eighth note at `bpm`: struck tones whose harmonics reach far
        above 2 kHz and fade, a low note under each beat, no drums. `chords` stacks a third and
        a fifth on each tone. */
    std::vector<float> pianoLine (double bpm, double sampleRate, double seconds, bool chords)
    {
        std::vector<float> s ((size_t) (seconds * sampleRate), 0.0f);
        const double eighth = 30.0 / bpm, pi = juce::MathConstants<double>::pi;
        constexpr int scaleSize = 8;
        const double scale[scaleSize] = { 261.6, 329.6, 392.0, 523.3, 440.0, 349.2, 293.7, 392.0 };
        const auto noteLength = (size_t) (0.6 * sampleRate);

        // Each of the eight tones is made once, each partial by a rotating, decaying phasor.
        std::vector<std::vector<float>> notes;

        for (const double root : scale)
        {
            std::vector<double> tones { root };

            if (chords)
                tones.insert (tones.end(), { root * 1.26, root * 1.5 });

            std::vector<float> note (noteLength, 0.0f);

            for (const double f : tones)
            {
                for (int h = 1; h * f < 12000.0; ++h)
                {
                    const std::complex<double> step = std::exp (std::complex<double> (-(2.0 + 0.5 * h) / sampleRate,
                                                                                     2.0 * pi * h * f / sampleRate));
                    std::complex<double> phasor (0.0, -1.0 / h);

                    for (size_t i = 0; i < noteLength; ++i, phasor *= step)
                        note[i] += (float) -phasor.real();
                }
            }

            for (size_t i = 0; i < noteLength; ++i)
                note[i] *= (float) (0.15 * juce::jmin (1.0, (double) i / sampleRate / 0.002));

            notes.push_back (std::move (note));
        }

        for (int n = 0; n * eighth < seconds - 0.5; ++n)
        {
            const auto start = (size_t) (n * eighth * sampleRate);
            const auto& note = notes[(size_t) (n % scaleSize)];

            for (size_t i = 0; i < noteLength && start + i < s.size(); ++i)
                s[start + i] += note[i];

            // A low note under each beat.
            if (n % 2 == 0)
                for (size_t i = 0; i < noteLength && start + i < s.size(); ++i)
                {
                    const double t = (double) i / sampleRate;
                    s[start + i] += (float) (0.15 * juce::jmin (1.0, t / 0.002) * std::exp (-2.0 * t)
                                             * std::sin (2.0 * pi * scale[n % scaleSize] / 4.0 * t));
                }
        }

        return s;
    }

    /** Magnitude response of a coefficient set at frequency f. */
    double responseAt (const dsp::BiquadCoefficients& c, double f, double sr)
    {
        const std::complex<double> z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / sr);
        const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
        return std::abs ((b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z));
    }

    struct KindCounts { int kicks = 0, snares = 0, hats = 0; };

    /** The onsets of a track by kind; a clap counts with the snares, as the style grid takes it. */
    KindCounts countKinds (const std::vector<float>& track, double sr)
    {
        KindCounts n;
        for (const auto& o : extractDrumOnsets (track, sr))
        {
            n.kicks += o.kind == DrumHitKind::Kick;
            n.snares += (o.kind == DrumHitKind::Snare || o.kind == DrumHitKind::Clap);
            n.hats += o.kind == DrumHitKind::HiHat;
        }
        return n;
    }
}

TEST (DrumAnalysis, BandFiltersAreCookbookSectionsAtQ0707)
{
    for (const double sr : { 44100.0, 48000.0 })
    {
        const auto low = makeLowPassBiquad (150.0f, sr);
        const auto high = makeHighPassBiquad (2000.0f, sr);

        EXPECT_NEAR (responseAt (low, 1.0, sr), 1.0, 1e-3);
        EXPECT_NEAR (responseAt (low, 150.0, sr), std::sqrt (0.5), 2e-3);   // -3 dB at the corner
        EXPECT_LT (responseAt (low, 1500.0, sr), 0.011);                      // 12 dB per octave
        EXPECT_NEAR (responseAt (high, sr / 2.0 - 1.0, sr), 1.0, 1e-3);
        EXPECT_NEAR (responseAt (high, 2000.0, sr), std::sqrt (0.5), 2e-3);
        EXPECT_FLOAT_EQ (low.b0, low.b2);
        EXPECT_FLOAT_EQ (low.b1, 2.0f * low.b0);
        EXPECT_FLOAT_EQ (high.b1, -2.0f * high.b0);
    }
}

TEST (DrumAnalysis, HitKindsFollowTheBandShares)
{
    struct Case { float k, s, h; DrumHitKind kind; float strength; };
    const Case cases[] = {
        { 0.8f, 0.1f, 0.1f, DrumHitKind::Kick, 0.8f },
        { 0.5f, 0.3f, 0.2f, DrumHitKind::Kick, 0.5f },
        { 0.1f, 0.2f, 0.7f, DrumHitKind::HiHat, 0.7f },
        { 0.2f, 0.4f, 0.4f, DrumHitKind::Snare, 0.4f },
        { 0.1f, 0.4f, 0.5f, DrumHitKind::HiHat, 0.5f },      // hat rule comes before clap
        { 0.12f, 0.45f, 0.43f, DrumHitKind::Snare, 0.44f },  // a low share above 0.1 makes it a snare
        { 0.05f, 0.5f, 0.45f, DrumHitKind::Clap, 0.45f },
        { 0.3f, 0.5f, 0.2f, DrumHitKind::LowMid, 0.5f },
        { 0.4f, 0.3f, 0.3f, DrumHitKind::Snare, 0.3f },
        { 0.0f, 0.0f, 0.0f, DrumHitKind::Unclassified, 0.3f },
    };

    for (const auto& c : cases)
    {
        float strength = -1.0f;
        EXPECT_EQ (classifyDrumHit (c.k, c.s, c.h, strength), c.kind) << c.k << " " << c.s << " " << c.h;
        EXPECT_NEAR (strength, c.strength, 1e-3f) << c.k << " " << c.s << " " << c.h;
    }
}

TEST (DrumAnalysis, HitKindInAMixComesFromWhatTheHitAddedBesideTheTracksOwnHits)
{
    // Levels as measured on recorded kits in a band mix: what each hit added to the kick, snare
    // and hat bands, against what the track's hits typically add there.
    const DrumBandLevels typical { 0.25f, 0.25f, 0.1f };
    struct Case { DrumBandLevels added; DrumHitKind kind; const char* what; };
    const Case cases[] = {
        { { 0.21f, 0.25f, 0.09f }, DrumHitKind::Snare, "snare over a bass note" },
        { { 0.10f, 0.19f, 0.10f }, DrumHitKind::Snare, "snare" },
        { { 0.20f, 0.13f, 0.10f }, DrumHitKind::Kick, "kick with a hat" },
        { { 0.17f, 0.22f, 0.00f }, DrumHitKind::Kick, "kick with a loud mid and no noise" },
        { { 0.04f, 0.01f, 0.05f }, DrumHitKind::HiHat, "hat over a bass note" },
        { { 0.00f, 0.02f, 0.07f }, DrumHitKind::HiHat, "hat" },
        { { 0.05f, 0.005f, 0.0f }, DrumHitKind::Unclassified, "bass note alone" },
    };

    for (const auto& c : cases)
    {
        float strength = -1.0f;
        EXPECT_EQ (classifyDrumHitInMix (c.added, typical, strength), c.kind) << c.what;
        EXPECT_GE (strength, 0.0f) << c.what;
        EXPECT_LE (strength, 1.0f) << c.what;
    }
}

TEST (DrumAnalysis, KickTempoVotesForTheIntervalItsDoubleAndHalf)
{
    std::vector<double> everyHalfSecond;

    for (int i = 0; i < 9; ++i)
        everyHalfSecond.push_back (i * 0.5);

    EXPECT_FLOAT_EQ (kickTempoFromTimes (everyHalfSecond), 120.0f);                       // 120 beats 60 and 240
    EXPECT_FLOAT_EQ (kickTempoFromTimes ({ 0.0, 0.1, 0.2, 0.3, 0.4 }), 0.0f);             // all too short: none
    EXPECT_FLOAT_EQ (kickTempoFromTimes ({ 0.0, 2.5, 5.0, 7.5 }), 0.0f);                  // all too long: none
    EXPECT_FLOAT_EQ (kickTempoFromTimes ({ 0.0, 0.5, 1.0 }), 0.0f);                       // too few kicks
    EXPECT_FLOAT_EQ (kickTempoFromTimes ({ 0.0, 0.6, 1.2, 1.8, 2.4 }), 100.0f);

    // Kicks at scattered gaps (what a pad's swells or noise leave): no gap recurs, so no tempo.
    EXPECT_FLOAT_EQ (kickTempoFromTimes ({ 0.0, 0.45, 1.25, 2.35, 2.65, 3.9, 4.6, 5.95 }), 0.0f);
    EXPECT_FLOAT_EQ (kickTempoFromTimes ({ 0.0, 0.6, 1.2, 1.8, 2.9, 3.2 }), 100.0f);      // four agree: enough
    EXPECT_FLOAT_EQ (kickTempoFromTimes ({ 0.0, 0.6, 1.2, 1.8, 3.1, 3.45 }), 0.0f);       // three agree: too few

    // A beat between whole-number keys is found where its gaps put it, not at the key: over
    // four bars a tempo off by half a beat per minute drifts a good part of a sixteenth.
    std::vector<double> offKey;

    for (int i = 0; i < 12; ++i)
        offKey.push_back (i * 60.0 / 131.4);

    EXPECT_NEAR (kickTempoFromTimes (offKey), 131.4f, 0.05f);
}

TEST (DrumAnalysis, KickTempoIsCheckedAgainstTheTwoMethods)
{
    struct Case { float kick, energy, autocorr; std::optional<float> expected; };
    const Case cases[] = {
        { 120.0f, 121.0f, 0.0f, 120.5f },
        { 120.0f, 126.0f, 113.5f, 113.5f },      // 5 % away or more: neither confirms, the methods know better
        { 112.0f, 84.0f, 84.2f, 84.2f },         // a skipping kick's four thirds: the autocorrelation's beat
        { 112.0f, 84.0f, 0.0f, 84.0f },          // ... or the energy method's when it is alone
        { 120.0f, 60.5f, 0.0f, 120.0f },         // a method at the half confirms the kick tempo
        { 120.0f, 0.0f, 241.0f, 120.0f },        // ... and one at the double
        { 120.0f, 120.0f, 118.0f, 119.0f },      // an equal candidate is skipped
        { 120.0f, 0.0f, 0.0f, 120.0f },
        { 0.0f, 100.0f, 110.0f, 105.0f },        // no kick tempo: the mean of the rest
        { 0.0f, 0.0f, 40.0f, std::nullopt },     // no candidate above 50
    };

    for (const auto& c : cases)
        EXPECT_EQ (combineDrumTempo (c.kick, c.energy, c.autocorr), c.expected) << c.kick << " " << c.energy << " " << c.autocorr;
}

TEST (DrumAnalysis, StyleScoresTheFirstFourBars)
{
    std::vector<DrumOnset> kicks;

    for (int i = 0; i < 8; ++i)
        kicks.push_back (onsetAt (i * 0.5, DrumHitKind::Kick));

    const auto house = classifyDrumStyle (kicks, 120.0f);
    EXPECT_EQ (house.name, "4/4 House");
    EXPECT_FLOAT_EQ (house.confidence, 95.0f);

    // A long track is judged by the four bars the grids saw: a kick on every beat from the start
    // of a minute of music is four-on-the-floor, not a few percent of everything.
    std::vector<DrumOnset> long4;

    for (int i = 0; i < 120; ++i)
        long4.push_back (onsetAt (i * 0.5, DrumHitKind::Kick));

    const auto longHouse = classifyDrumStyle (long4, 120.0f);
    EXPECT_EQ (longHouse.name, "4/4 House");
    EXPECT_FLOAT_EQ (longHouse.confidence, 85.0f);   // beat slots at 125 (the hit at 8 s is in) and 100 %: 0.8 x 106.25

    // Snares on beats two and four over a light kick: a backbeat.
    std::vector<DrumOnset> rock;

    for (int bar = 0; bar < 4; ++bar)
    {
        rock.push_back (onsetAt (bar * 2.0, DrumHitKind::Kick));
        rock.push_back (onsetAt (bar * 2.0 + 0.5, DrumHitKind::Snare));
        rock.push_back (onsetAt (bar * 2.0 + 1.5, DrumHitKind::Clap));
    }

    EXPECT_EQ (classifyDrumStyle (rock, 120.0f).name, "Backbeat Rock/Pop");

    // Too few onsets or too slow a tempo: nothing to say.
    const std::vector<DrumOnset> seven (kicks.begin(), kicks.begin() + 7);
    EXPECT_EQ (classifyDrumStyle (seven, 120.0f).name, "Unknown");
    EXPECT_EQ (classifyDrumStyle (seven, 120.0f).confidence, 0.0f);
    EXPECT_EQ (classifyDrumStyle (kicks, 49.0f).name, "Unknown");
}

TEST (DrumAnalysis, GeneratedPatternsGiveTheirTempoKindsAndStyle)
{
    struct Case { const char* kick; const char* snare; const char* hat; int kicks, snares, hats; const char* style; };
    const Case cases[] = {
        { "x...x...x...x...", "................", "..x...x...x...x.", 32, 0, 32, "4/4 House" },
        { "x.......x.......", "....x.......x...", "..x...x...x...x.", 16, 16, 32, "Backbeat Rock/Pop" },
    };

    for (const double sr : { 44100.0, 48000.0 })
    {
        for (const auto& c : cases)
        {
            const auto track = tempofixtures::drumTrack (120.0, sr, 8, c.kick, c.snare, c.hat);
            const auto [kicks, snares, hats] = countKinds (track, sr);

            // The very first hit rises before the first frame that can be a peak.
            EXPECT_NEAR (kicks, c.kicks, 1) << c.style << " at " << sr;
            EXPECT_EQ (snares, c.snares) << c.style << " at " << sr;
            EXPECT_EQ (hats, c.hats) << c.style << " at " << sr;

            TempoDetector detector (track, sr);
            const auto result = detectTempoDrumAnalysis (detector);
            EXPECT_NEAR (result.tempo, 120.0f, 1.0f) << c.style << " at " << sr;
            ASSERT_TRUE (result.style.has_value());
            EXPECT_EQ (result.style->name, c.style) << " at " << sr;
        }
    }
}

TEST (DrumAnalysis, OnlyAKitGetsADrumStyle)
{
    // Tonal notes with sharp attacks give the grid plenty of "kicks" and "snares"; only hits
    // that add noise above the notes are a kit's, however the band plays around them.
    const double sr = 44100.0;
    const auto mixed = [] (std::vector<float> a, const std::vector<float>& b)
    {
        for (size_t i = 0; i < juce::jmin (a.size(), b.size()); ++i)
            a[i] += b[i];

        return a;
    };
    const auto rock = tempofixtures::drumTrack (110.0, sr, 8, "x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x.");
    const auto recorded = tempofixtures::drumTrack (110.0, sr, 8, "x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x.",
                                                    tempofixtures::Kit::recorded);
    const double seconds = (double) rock.size() / sr;

    struct Case { const char* what; std::vector<float> track; bool kit; };
    const Case cases[] = {
        { "piano line", pianoLine (110.0, sr, seconds, false), false },
        { "piano chords", pianoLine (110.0, sr, seconds, true), false },
        { "synthetic kit", rock, true },
        { "recorded kit", recorded, true },
        { "kit under piano chords", mixed (recorded, pianoLine (110.0, sr, seconds, true)), true },
    };

    for (const auto& c : cases)
    {
        const auto onsets = extractDrumOnsets (c.track, sr);
        ASSERT_GE (onsets.size(), 8u) << c.what;
        EXPECT_EQ (hitsSoundLikeAKit (c.track, sr, onsets), c.kit) << c.what;

        TempoDetector detector (c.track, sr);
        const auto result = detectTempoDrumAnalysis (detector);
        EXPECT_GT (result.tempo, 0.0f) << c.what;
        ASSERT_TRUE (result.style.has_value()) << c.what;
        EXPECT_EQ (result.style->name == noKitStyleName, ! c.kit) << c.what << ": " << result.style->name;
    }

    // No hits are no kit.
    EXPECT_FALSE (hitsSoundLikeAKit (rock, sr, {}));
}

TEST (DrumAnalysis, FewerThanEightHitsReturnTheEnergyResultAndNoStyle)
{
    const double sr = 44100.0;
    std::vector<float> track ((size_t) (sr * 6.0), 0.0f);
    tempofixtures::Noise noise;

    for (int i = 0; i < 7; ++i)
        tempofixtures::addHit (track, (size_t) (i * 0.7 * sr), tempofixtures::Drum::kick, sr, noise);

    ASSERT_LT (extractDrumOnsets (track, sr).size(), 8u);

    TempoDetector detector (track, sr);
    const auto result = detectTempoDrumAnalysis (detector);
    EXPECT_EQ (result.tempo, TempoDetector (track, sr).detectTempoEnergyDifference());
    EXPECT_FALSE (result.style.has_value());

    // An empty signal gives 0; a short one has no onsets and so falls back the same way.
    const std::vector<float> empty;
    TempoDetector none (empty, sr);
    EXPECT_EQ (detectTempoDrumAnalysis (none).tempo, 0.0f);
    EXPECT_TRUE (extractDrumOnsets (std::vector<float> (4095, 0.5f), sr).empty());
}

TEST (DrumAnalysis, OneSoundIsOneHit)
{
    // A noise burst and the hits of a ringing kit, each alone in silence: one onset each, however
    // long they ring or however their low tone ripples across the frames.
    const double sr = 44100.0;
    tempofixtures::Noise noise;
    struct Case { const char* name; std::vector<float> signal; };
    std::vector<Case> cases;
    cases.push_back ({ "noise burst", tempofixtures::noiseBurst (sr, 3.0, 1.0, 0.3) });

    for (const auto drum : { tempofixtures::Drum::kick, tempofixtures::Drum::snare, tempofixtures::Drum::hat })
    {
        std::vector<float> s ((size_t) (3.0 * sr), 0.0f);
        tempofixtures::addRecordedHit (s, (size_t) sr, drum, sr, noise);
        cases.push_back ({ "recorded hit", s });
    }

    for (size_t i = 1; i < cases.size(); ++i)
        EXPECT_EQ (extractDrumOnsets (cases[i].signal, sr).size(), 1u) << cases[i].name << " " << i;

    // The low band of noise wobbles by itself all through the burst: still one hit.
    EXPECT_EQ (extractDrumOnsets (cases.front().signal, sr).size(), 1u) << cases.front().name;

    EXPECT_TRUE (extractDrumOnsets (std::vector<float> ((size_t) (3.0 * sr), 0.0f), sr).empty());
}

TEST (DrumAnalysis, RecordedKitPatternsCountEachHitOnceAndGiveTheirStyle)
{
    // Ringing hits over a bass line: each hit's kind comes from what it added, not from the
    // bass or the tail of the hit before.
    struct Case { const char* kick; const char* snare; const char* hat; int kicks, snares, hats; const char* style; };
    const Case cases[] = {
        { "x...x...x...x...", "................", "..x...x...x...x.", 32, 0, 32, "4/4 House" },
        { "x.......x.......", "....x.......x...", "..x...x...x...x.", 16, 16, 32, "Backbeat Rock/Pop" },
    };

    for (const double bpm : { 100.0, 120.0 })
    {
        for (const auto& c : cases)
        {
            const double sr = 44100.0;
            const auto track = tempofixtures::drumTrack (bpm, sr, 8, c.kick, c.snare, c.hat, tempofixtures::Kit::recorded);
            const auto [kicks, snares, hats] = countKinds (track, sr);

            EXPECT_NEAR (kicks, c.kicks, 0.25 * c.kicks) << c.style << " at " << bpm;
            EXPECT_NEAR (hats, c.hats, 0.25 * c.hats) << c.style << " at " << bpm;
            // A ringing snare is the hardest kind to tell: at least half are, enough for the backbeat.
            EXPECT_LE (snares, c.snares * 5 / 4) << c.style << " at " << bpm;
            EXPECT_GE (snares, c.snares / 2) << c.style << " at " << bpm;

            TempoDetector detector (track, sr);
            const auto result = detectTempoDrumAnalysis (detector);
            EXPECT_NEAR (result.tempo, bpm, 0.02 * bpm) << c.style << " at " << bpm;
            ASSERT_TRUE (result.style.has_value());
            EXPECT_EQ (result.style->name, c.style) << " at " << bpm;
        }
    }
}

TEST (DrumAnalysis, BassNotesUnderTheDrumsAreNoKicks)
{
    // A bass note that speaks just ahead of a snare or a hat is part of that hit's moment but not
    // of its kind: the snare keeps its noise, the hat its top, and the bass alone makes no kick.
    struct Case { const char* kick; const char* snare; const char* hat; const char* bass; int kicks, snares, hats; const char* style; };
    const Case cases[] = {
        // A rock beat: kicks on one, three and three-and, snares on two and four, eighth hats
        // (a hat with a kick or a snare is that drum), a bass note on every beat.
        { "x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", "x...x...x...x...", 24, 16, 24, "Backbeat Rock/Pop" },
        // Four on the floor with the bass and an open hat on every off-beat.
        { "x...x...x...x...", "................", "..x...x...x...x.", "..x...x...x...x.", 32, 0, 32, "4/4 House" },
    };

    for (const double bpm : { 100.0, 124.0 })
    {
        for (const auto& c : cases)
        {
            const double sr = 44100.0;
            const auto track = tempofixtures::drumTrack (bpm, sr, 8, c.kick, c.snare, c.hat, tempofixtures::Kit::recorded, c.bass);
            const auto [kicks, snares, hats] = countKinds (track, sr);

            EXPECT_NEAR (kicks, c.kicks, 0.25 * c.kicks) << c.style << " at " << bpm;
            EXPECT_NEAR (snares, c.snares, 0.25 * c.snares) << c.style << " at " << bpm;
            EXPECT_NEAR (hats, c.hats, 0.25 * c.hats) << c.style << " at " << bpm;

            TempoDetector detector (track, sr);
            const auto result = detectTempoDrumAnalysis (detector);
            EXPECT_NEAR (result.tempo, bpm, 0.02 * bpm) << c.style << " at " << bpm;
            ASSERT_TRUE (result.style.has_value());
            EXPECT_EQ (result.style->name, c.style) << " at " << bpm;
        }
    }
}
}  // namespace drum_analysis_test
