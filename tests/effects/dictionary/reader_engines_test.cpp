/*
 * Tests for a processor that runs three engines (micro-pitch, granular, half-time) and then a tanh
 * output stage. A small Reader helper prepares the processor with reading switched on and words
 * present, and feeds it buffers in fixed-size blocks. Seeded noise and a bit-for-bit comparison
 * let the tests check several things: sizes derived from the sample rate, grain timing,
 * pass-through cases, handling of non-finite input, equality with a plain reference form, reset
 * requests and allocation-free processing. Wherever a render draws random numbers,
 * platform::crtSrand(1) is called first so that both renders see the same sequence. KitReader
 * exposes the same processor to effect_kit's generic checks.
 */
#include <gtest/gtest.h>

#include "effects/dictionary/DictionaryReaderProcessor.h"
#include "support/EffectTestKit.h"
#include "support/LibraryForms.h"
#include "support/RealtimeTrap.h"
#include "support/RenderComparison.h"
#include "ReaderLiteral.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <functional>

namespace reader_engines_test
{

namespace
{
    // Holds one processor set up so that every block sounds: clearing any of reading, wordCount or
    // mix leaves the block untouched.
    struct Reader
    {
        // Each Reader is prepared for 512-sample blocks at the given rate; the size tests read
        // their values from this preparation.
        explicit Reader (double rate = 44100.0)
        {
            processor.prepare (rate, 512);
            p.reading = true;
            p.wordCount = 3;
            p.mix = 100.0f;
        }

        void engines (bool micro, bool granular, bool halfTime)
        {
            p.microPitch = micro;
            p.granular = granular;
            p.halfTime = halfTime;
        }

        // Splits the buffer into consecutive blocks, the last one taking the remainder: for
        // example, 20000 samples in blocks of 512 give 39 full blocks and one of 32.
        void run (juce::AudioBuffer<float>& b, int block = 512)
        {
            for (int start = 0; start < b.getNumSamples(); start += block)
                processor.process (b, start, std::min (block, b.getNumSamples() - start));
        }

        DictionaryReaderProcessor processor;
        // A reference into the processor's own parameters. It is declared after processor, so it
        // binds to an object that is already constructed.
        DictionaryReaderParameters& p = processor.parameters;
    };

    // Stereo noise, uniform in [-level, level). The same seed gives the same buffer, which lets
    // two renders start from identical input.
    juce::AudioBuffer<float> noise (int n, int seed = 3, float level = 0.5f)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> b (2, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                b.setSample (c, i, level * (random.nextFloat() * 2.0f - 1.0f));
        return b;
    }

    // Compares bit patterns with memcmp, not values, so identical NaNs count as equal while -0 and
    // +0 do not. b must have at least a's channels and samples.
    bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }
}

TEST (ReaderEngines, SizesFollowTheSampleRate)
{
    Reader r (44100.0);
    EXPECT_EQ (r.processor.getMicroPitchLength(), 1543);
    EXPECT_EQ (r.processor.getMicroPitchDelay(), 661);
    // At 44.1 kHz the grain ring holds 352800 values (eight seconds' worth) and a grain is 1764
    // samples (40 ms). The interval of 2940 samples gives 15 grains a second at 0, and 35 a second
    // at 1.
    EXPECT_EQ (r.processor.getGrainRingValues(), 352800);
    EXPECT_EQ (r.processor.getGrainLength(), 1764);
    EXPECT_EQ (r.processor.getGrainInterval (0.0f), 2940.0);
    EXPECT_NEAR (r.processor.getGrainInterval (1.0f), 44100.0 / 35.0, 1e-9);

    // Half-time plays no faster than at 1.2; slower factors divide the speed.
    EXPECT_NEAR (DictionaryReaderProcessor::halfTimeSpeed (0.5f, 0.0), 1.0 / 1.2, 1e-7);
    EXPECT_NEAR (DictionaryReaderProcessor::halfTimeSpeed (1.0f, 0.0), 0.8333333, 1e-6);
    EXPECT_NEAR (DictionaryReaderProcessor::halfTimeSpeed (3.0f, 0.0), 1.0 / 3.0, 1e-7);
}

TEST (ReaderEngines, GrainsStartOnTheirClockAndReadAtTheirPitch)
{
    // One grain every 2940 samples at 44.1 kHz; at +12 semitones it reads twice as fast and is
    // done after 882 samples; a later pitch change leaves the running grain's speed alone.
    Reader r;
    r.engines (false, true, false);
    r.p.grPitch = 12.0f;

    auto b = noise (2940);
    // 2939 samples leave the grain clock one short; the next single sample is the one that starts
    // the grain.
    r.processor.process (b, 0, 2939);
    EXPECT_EQ (r.processor.getLiveGrainCount(), 0);
    r.processor.process (b, 2939, 1);
    ASSERT_EQ (r.processor.getLiveGrainCount(), 1);
    const auto& g = r.processor.getGrain (0);
    EXPECT_EQ (g.length, 1764);
    EXPECT_EQ (g.speed, 2.0f);
    // The read start lies speed × length = 3528 samples behind the clock, wrapped into 176400:
    // 2940 − 3528 = −588, which becomes 175812.
    EXPECT_EQ (g.start, (2940 - 2 * 1764 + 176400) % 176400);
    EXPECT_GE (g.pan, 0.35f);
    EXPECT_LE (g.pan, 0.65f);

    r.p.grPitch = 0.0f;
    auto more = noise (1000, 4);
    // 880 samples later the grain is still live and keeps speed 2, even though grPitch is back at
    // 0; one more sample ends it.
    r.processor.process (more, 0, 880);
    ASSERT_EQ (r.processor.getLiveGrainCount(), 1);
    EXPECT_EQ (r.processor.getGrain (0).speed, 2.0f);
    r.processor.process (more, 880, 1);
    EXPECT_EQ (r.processor.getLiveGrainCount(), 0);   // played on samples 1..882
}

TEST (ReaderEngines, LeavesTheBlockAloneWhenNotSounding)
{
    struct Case
    {
        const char* name;
        std::function<void (DictionaryReaderParameters&)> set;
    };
    // Each case silences the processor in a different way, while the other settings stay sounding.
    const Case cases[] = {
        { "bypassed", [] (DictionaryReaderParameters& p) { p.bypassed = true; } },
        { "no words", [] (DictionaryReaderParameters& p) { p.wordCount = 0; } },
        { "not reading", [] (DictionaryReaderParameters& p) { p.reading = false; } },
        { "MIX 0", [] (DictionaryReaderParameters& p) { p.mix = 0.0f; } },
    };

    for (const auto& c : cases)
    {
        Reader r;
        // All engines are on, so the case's own setting is the only thing that can keep the block
        // unprocessed.
        r.engines (true, true, true);
        c.set (r.p);
        auto b = noise (4096, 5, 3.0f);   // beyond tanh's knee, so any processing would show
        const juce::AudioBuffer<float> input (b);
        r.run (b);
        EXPECT_TRUE (sameBits (b, input)) << c.name;
    }
}

TEST (ReaderEngines, WithEveryEngineOffTheMixStillEndsInTanh)
{
    Reader r;
    r.p.mix = 50.0f;
    juce::AudioBuffer<float> b (2, 4);
    const float in[] = { 10.0f, -10.0f, 0.5f, 0.0f };
    for (int i = 0; i < 4; ++i)
    {
        b.setSample (0, i, in[i]);
        // The right channel carries the negated input, so the checks below also show that both
        // channels are treated alike.
        b.setSample (1, i, -in[i]);
    }

    r.processor.process (b, 0, 4);
    // An input of 10 comes out as tanh(4), not tanh(10), while 0.5 comes out as tanh(0.5): large
    // values are held at ±4 before the tanh, and at MIX 50 with no engine on the tanh is the only
    // change.
    EXPECT_FLOAT_EQ (b.getSample (0, 0), std::tanh (4.0f));
    EXPECT_NEAR (b.getSample (0, 0), 0.9993f, 1e-4f);
    EXPECT_FLOAT_EQ (b.getSample (0, 1), -std::tanh (4.0f));
    EXPECT_FLOAT_EQ (b.getSample (0, 2), std::tanh (0.5f));
    EXPECT_FLOAT_EQ (b.getSample (1, 0), -std::tanh (4.0f));
    EXPECT_EQ (b.getSample (0, 3), 0.0f);
}

TEST (ReaderEngines, NonFiniteInputCountsAsSilence)
{
    // A bad sample upstream reads as 0 and leaves nothing behind in the rings.
    Reader poisoned, clean;
    for (auto* r : { &poisoned, &clean })
        r->engines (true, true, true);

    auto a = noise (8192, 9);
    auto b = a;
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (int k = 0; k < 3; ++k)
    {
        // Each bad value in the poisoned copy sits at the same position as a zero in the clean
        // copy, on each channel.
        a.setSample (0, 100 + k, bad[k]);
        a.setSample (1, 3000 + k, bad[k]);
        b.setSample (0, 100 + k, 0.0f);
        b.setSample (1, 3000 + k, 0.0f);
    }

    // Both processors are reseeded before their own run so that random draws match and only the
    // input can differ.
    platform::crtSrand (1);
    poisoned.run (a);
    platform::crtSrand (1);
    clean.run (b);
    EXPECT_TRUE (sameBits (a, b));
}

TEST (ReaderEngines, MatchTheLiteralFormBitForBit)
{
    // Every engine alone and all three, at the rest values and pushed ones (a pitch that puts
    // grains between frames, a fast grain clock, a slow half-time), at two rates and with a
    // one-channel block: the same samples as the plain form, whose windows are the library's
    // cosine, as the processor's are under the library forms.
    const LibraryForms libraryForms;
    struct Case
    {
        const char* name;
        double rate;
        bool micro, granular, halfTime;
        ReaderEngineParams engine;
        float verbDrive, mix;
    };

    ReaderEngineParams pushed;
    pushed.mpMix = 0.9f;
    pushed.grMix = 0.5f;
    pushed.htMix = 0.8f;
    pushed.mpDetune = -17.0f;
    pushed.grPitch = -7.3f;
    pushed.htTime = 3.1f;

    ReaderEngineParams farDetune;
    farDetune.mpMix = 0.8f;
    farDetune.mpDetune = -3000.0f;  // a left delay longer than its line: reads wrap, sample by sample

    ReaderEngineParams deep, octaveUp;
    deep.grMix = octaveUp.grMix = 0.5f;
    deep.grPitch = -48.0f;     // grains sixteen times longer than their frames: the most in flight
    octaveUp.grPitch = 12.0f;  // every other frame, from the window table

    const Case cases[] = {
        { "micro-pitch", 44100.0, true, false, false, {}, 0.0f, 1.0f },
        { "micro-pitch detuned past its line", 48000.0, true, false, false, farDetune, 0.0f, 1.0f },
        { "granular four octaves down", 48000.0, false, true, false, deep, 1.0f, 1.0f },
        { "granular an octave up", 44100.0, false, true, false, octaveUp, 0.3f, 1.0f },
        { "granular", 44100.0, false, true, false, {}, 0.0f, 1.0f },
        { "half-time", 44100.0, false, false, true, {}, 0.0f, 1.0f },
        { "all at rest", 48000.0, true, true, true, {}, 0.0f, 0.6f },
        { "all pushed", 48000.0, true, true, true, pushed, 1.0f, 1.0f },
        { "all pushed 96k", 96000.0, true, true, true, pushed, 0.4f, 0.37f },
    };

    for (const auto& c : cases)
    {
        Reader r (c.rate);
        r.engines (c.micro, c.granular, c.halfTime);
        r.p.storeEngineParams (c.engine);
        r.p.verbDrive = c.verbDrive;
        // The processor takes MIX in percent, while the literal form takes a fraction: for
        // example, 0.6 becomes 60.
        r.p.mix = c.mix * 100.0f;

        reader_literal::Reader literal (c.rate);
        reader_literal::Settings s { c.mix, c.micro, c.granular, c.halfTime, c.engine, c.verbDrive };

        auto ours = noise ((int) c.rate, 11);   // a second: grains overlap, the rings wrap
        auto theirs = ours;

        // Both sides get the same seed and the same 480-sample blocks; 44100 samples split into 91
        // blocks of 480 and one of 420.
        platform::crtSrand (1);
        r.run (ours, 480);
        platform::crtSrand (1);
        for (int start = 0; start < theirs.getNumSamples(); start += 480)
        {
            const int n = std::min (480, theirs.getNumSamples() - start);
            literal.process (theirs.getWritePointer (0, start), theirs.getWritePointer (1, start), n, s);
        }

        EXPECT_TRUE (sameBits (ours, theirs)) << c.name;
    }
}

TEST (ReaderEngines, CloseGrainWindowsStayWithinAMillionthOfTheLibraryWindows)
{
    // Grains between frames (the windows worked out rather than read from the table), the most
    // in flight, every engine pushed, on full-scale noise with a NaN and an infinity in it.
    ReaderEngineParams pushed;
    pushed.mpMix = 0.9f;
    pushed.grMix = 1.0f;
    pushed.htMix = 0.8f;
    pushed.grPitch = -47.3f;

    // Builds a fresh processor each time, so the two renders differ only in the LibraryForms flag.
    const auto render = [&pushed] (bool literal, int block)
    {
        const LibraryForms forms (literal);
        Reader r (48000.0);
        r.engines (true, true, true);
        r.p.storeEngineParams (pushed);
        r.p.verbDrive = 1.0f;
        auto b = noise (96000, 21, 1.0f);
        b.setSample (0, 30001, std::numeric_limits<float>::quiet_NaN());
        b.setSample (1, 60002, std::numeric_limits<float>::infinity());
        platform::crtSrand (1);
        r.run (b, block);
        return b;
    };

    // Two block sizes put block boundaries at different places within the same input.
    for (const int block : { 64, 512 })
    {
        SCOPED_TRACE (block);
        const auto literal = render (true, block), close = render (false, block);
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
        {
            // The test requires both index fields to come back as −1 on each channel, and it keeps
            // the largest difference across the two channels.
            const auto c = compareCloseRender (literal.getReadPointer (ch), close.getReadPointer (ch), (size_t) literal.getNumSamples());
            EXPECT_EQ (c.finitenessDiffers, -1) << ch;
            EXPECT_EQ (c.outOfRange, -1) << ch;
            worst = std::max (worst, c.worst);
        }
        EXPECT_LE (worst, 1.0e-6f);
        EXPECT_GT (worst, 0.0f);   // the close windows are in use
    }
}

TEST (ReaderEngines, OneChannelBlocksSoundLikeTheLeftOfAPair)
{
    Reader mono, stereo;
    for (auto* r : { &mono, &stereo })
        r->engines (true, true, true);

    auto pair = noise (20000, 12);
    // The right channel is copied from the left, so the pair carries one signal twice, the same
    // signal as the single-channel buffer.
    for (int i = 0; i < pair.getNumSamples(); ++i)
        pair.setSample (1, i, pair.getSample (0, i));
    juce::AudioBuffer<float> single (1, pair.getNumSamples());
    single.copyFrom (0, 0, pair, 0, 0, pair.getNumSamples());

    platform::crtSrand (1);
    stereo.run (pair);
    platform::crtSrand (1);
    mono.run (single);

    // Only the left channel of the pair is compared with the one-channel output.
    EXPECT_EQ (std::memcmp (single.getReadPointer (0), pair.getReadPointer (0), sizeof (float) * 20000), 0);
}

TEST (ReaderEngines, GrainWindowTableIsTheCosineItself)
{
    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
    {
        Reader r (rate);
        const int g = r.processor.getGrainLength();
        for (int k = 0; k < g; ++k)
        {
            const float literal = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) k / (float) g));
            // An exact float comparison at every index of the table, for four rates; the ASSERT
            // stops the test at the first mismatch.
            ASSERT_EQ (DictionaryReaderProcessor::hannWindow ((float) k, g), literal) << rate << " " << k;
        }
    }
}

TEST (ReaderEngines, RevertRequestSendsPositionsBackToTheStart)
{
    Reader r;
    r.engines (true, true, true);
    auto b = noise (10000, 13);
    // 10000 samples move the half-time read and phase away from zero first, and the ASSERTs make
    // sure of it, so the zero checks below mean something.
    r.run (b);
    ASSERT_GT (r.processor.getHalfTimeRead(), 0.0);
    ASSERT_GT (r.processor.getHalfTimePhase(), 0.0);

    // The request is a counter bumped from outside the audio call; the following one-sample block
    // is where it is taken.
    r.p.engineResetRequests.fetch_add (1);
    r.p.reading = false;   // the request is taken even by a block that does nothing else
    r.processor.process (b, 0, 1);
    EXPECT_EQ (r.processor.getHalfTimeRead(), 0.0);
    EXPECT_EQ (r.processor.getHalfTimePhase(), 0.0);
    EXPECT_EQ (r.processor.getGrainClock(), 0.0f);
    EXPECT_EQ (r.processor.getLiveGrainCount(), 0);
}

TEST (ReaderEngines, ReadingWithEveryEngineAllocatesNothing)
{
    // Blocks up to the dry copies' size and well past it, from 1 and 2 channels, grains busy.
    Reader r (48000.0);
    r.engines (true, true, true);
    r.p.verbDrive = 1.0f;
    // An octave pitched down by two octaves keeps several grains in flight, so the final check can
    // require more than one live grain.
    r.p.grPitch = -24.0f;
    auto b = noise (20000, 14);
    // This first block runs before the realtime scope opens, so only the blocks that follow are
    // counted.
    r.processor.process (b, 0, 64);

    juce::AudioBuffer<float> single (1, 3000);
    single.clear();

    testing_rt::RealtimeScope scope;
    for (int n : { 64, 512, 8192, 20000 })
        r.processor.process (b, 0, n);
    // A one-channel block of 3000 samples, counted as well.
    r.processor.process (single, 0, 3000);
    EXPECT_TRUE (scope.counts().clean());
    EXPECT_GT (r.processor.getLiveGrainCount(), 1);
}

//==============================================================================
namespace
{
    struct KitReader
    {
        // The setter and getter lambdas capture the atomic by reference, so it must outlive the
        // Parameter. Here each atomic is a field of processor.parameters, owned by this KitReader.
        effect_kit::Parameter atomic (const char* name, double lo, double hi, std::atomic<float>& v)
        {
            return { name, lo, hi, [&v] (double x) { v.store ((float) x); }, [&v] { return (double) v.load(); }, {} };
        }

        // The returned adapter reaches this KitReader's processor (prepare captures this), so the
        // KitReader must outlive it. Reading, four words and all three engines are switched on
        // before any check runs.
        effect_kit::EffectAdapter adapter()
        {
            auto fx = effect_kit::processorAdapter ("Dictionary reader", processor);
            auto& p = processor.parameters;
            p.reading = true;
            p.wordCount = 4;
            p.microPitch = p.granular = p.halfTime = true;

            // MIX 0 hands the block on untouched (its own test); from MIX 1 on the tanh bounds it.
            fx.parameters = { atomic ("MIX", 1.0, 100.0, p.mix),
                              atomic ("mpMix", 0.0, 1.0, p.mpMix), atomic ("grMix", 0.0, 0.5, p.grMix),
                              atomic ("htMix", 0.0, 1.0, p.htMix), atomic ("mpDetune", -20.0, 20.0, p.mpDetune),
                              atomic ("grPitch", -24.0, 24.0, p.grPitch), atomic ("htTime", 0.5, 4.0, p.htTime),
                              atomic ("verbDrive", 0.0, 1.0, p.verbDrive) };
            // Every prepare is followed by a reset, so each check starts from positions at zero.
            fx.prepare = [this] (double rate, int block) { processor.prepare (rate, block); processor.reset(); };
            fx.neutral = [] {};
            // The same tanh(4) bound, near 0.9993, that the mix test checks sample by sample.
            fx.outputBound = std::tanh (4.0f);
            return fx;
        }

        DictionaryReaderProcessor processor;
    };
}

TEST (ReaderKit, OutputStaysFiniteWithinTanhOfFour)
{
    KitReader k;
    effect_kit::RobustnessOptions options;
    // Blocks of 1, 512 and 10000 samples, the last one well past the 512 the processor was first
    // prepared for.
    options.blockSizes = { 1, 512, 10000 };
    const auto report = effect_kit::checkRobustness (k.adapter(), options);
    EXPECT_TRUE (report.ok()) << report.summary();
}

TEST (ReaderKit, SilenceStaysSilent)
{
    KitReader k;
    // checkSilence is given the adapter with every engine on, so silent input must stay silent
    // through all three.
    const auto report = effect_kit::checkSilence (k.adapter());
    EXPECT_TRUE (report.ok()) << report.summary();
}

TEST (ReaderKit, AllocatesNothingAndTakesNoLock)
{
    KitReader k;
    // The realtime check runs the same adapter, with reading and all engines on.
    const auto report = effect_kit::checkRealtime (k.adapter());
    EXPECT_TRUE (report.ok()) << report.summary();
}

TEST (ReaderKit, ParameterStepsJumpNoFurtherThanTheSteadyOutputsDiffer)
{
    KitReader k;
    // The adapter is kept in a local first; its parameters write straight into k's processor.
    auto fx = k.adapter();
    const auto report = effect_kit::checkSmoothness (fx);
    EXPECT_TRUE (report.ok()) << report.summary();
}
}  // namespace reader_engines_test
