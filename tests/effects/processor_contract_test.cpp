/*
 * Checks that each processor returns only finite samples when its settings are stored as NaN and
 * its input carries NaN, infinities or ±1e6. Each case builds a processor prepared at 48 kHz with
 * 512-sample blocks, then runs its own setup. It hands back a Process callback that refers to the
 * processor, plus a shared_ptr that keeps the processor alive while the callback is used.
 * firstNonFinite pushes every bad value through a dirty block and then a clean one, and reports
 * the first non-finite sample as text. Each case runs at block sizes 1, 64 and 512.
 */
#include <gtest/gtest.h>

#include "effects/atomizer/AtomizerProcessor.h"
#include "effects/delayverb/DelayVerbProcessor.h"
#include "effects/dictionary/DictionaryReaderProcessor.h"
#include "effects/distortion/DistortionSuiteProcessor.h"
#include "effects/finalizer/FinalizerProcessor.h"
#include "effects/imager/MultiEffectImagerProProcessor.h"
#include "effects/smarteq/SmartEQProcessor.h"
#include "effects/stereoutility/StereoUtilityMaxProcessor.h"
#include "effects/timepro/HeightAndWeightProcessor.h"
#include "engines/KorruptEngine.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace processor_contract_test
{

// The processor contract on its own, with no road around it: whatever a processor is handed (settings that are not numbers, input that is not a number or is far
// out of range), every sample it gives back is finite. The road's safety stage would catch
// what slips through; these cases make sure nothing relies on it.

namespace
{
    // The two non-finite values: qnan goes into settings and samples, and inf is fed to the
    // samples with both signs.
    constexpr float qnan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    /** Stores NaN into every float of the list. */
    void poison (std::initializer_list<std::atomic<float>*> fields)
    {
        // The list holds pointers, so each named field is overwritten in place on the processor
        // itself.
        for (auto* f : fields)
            f->store (qnan);
    }

    // N is deduced, so one overload covers knob and offset arrays of any length.
    template <size_t N>
    void poison (std::array<std::atomic<float>, N>& fields)
    {
        for (auto& f : fields)
            f.store (qnan);
    }

    /** The bad inputs, each spread through a quiet sine so that the good samples around them
        are processed too, then one plain sine block that must also come out finite. */
    std::vector<float> badValues() { return { qnan, inf, -inf, 1.0e6f, -1.0e6f }; }

    /** Runs the blocks through `process`; the first sample that is not finite, or -1. */
    using Process = std::function<void (float* left, float* right, int n)>;

    // For each bad value, round 0 puts the value into the left channel and its negation into the
    // right at samples 0, 7, 14 and so on, with a 0.25 sine/cosine elsewhere. Round 1 is all sine.
    // A message such as "input inf, block 1, sample 3" means the clean block still came out bad.
    // The same processor carries its state from one bad value to the next.
    juce::String firstNonFinite (const Process& process, int blockSize)
    {
        for (float bad : badValues())
        {
            // The clean second round shows whether state left by the bad block, such as a filter
            // or delay memory, keeps producing non-finite output.
            for (int round = 0; round < 2; ++round)
            {
                // New buffers each round, because the callback processes in place and overwrites
                // them.
                std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
                for (int i = 0; i < blockSize; ++i)
                {
                    // Sample 0 is always injected, so even a block of 1 gets one bad sample in
                    // round 0.
                    const bool injected = round == 0 && i % 7 == 0;
                    left[(size_t) i] = injected ? bad : 0.25f * std::sin (0.05f * (float) i);
                    // Negating gives the right channel the opposite sign for ±inf and ±1e6, so
                    // both polarities reach the processor in one pass.
                    right[(size_t) i] = injected ? -bad : 0.25f * std::cos (0.05f * (float) i);
                }

                process (left.data(), right.data(), blockSize);

                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (left[(size_t) i]) || ! std::isfinite (right[(size_t) i]))
                        return "input " + juce::String (bad) + ", block " + juce::String (round) + ", sample "
                             + juce::String (i);
            }
        }
        // The empty string means every sample in every block was finite, and callers test it with
        // isEmpty.
        return {};
    }

    Process through (EffectProcessor& p)
    {
        // p is captured by reference, so the callback is valid only while the processor lives.
        return [&p] (float* l, float* r, int n) { processStereoPointers (p, l, r, n); };
    }

    struct Case
    {
        const char* name;
        // The shared_ptr<void> erases the processor type so cases of different types fit in one
        // array.
        std::function<std::shared_ptr<void> (Process&)> build;   // keeps the processor alive
    };

    template <typename P, typename Setup>
    Case effect (const char* name, Setup setup)
    {
        return { name, [setup] (Process& process)
        {
            // prepare runs before setup, so the NaNs stored by setup are not overwritten by
            // preparing.
            auto p = std::make_shared<P>();
            p->prepare (48000.0, 512);
            setup (*p);
            process = through (*p);
            // The aliasing constructor shares ownership with p and points at the same object.
            return std::shared_ptr<void> (p, p.get());
        } };
    }

    /** Every setting NaN. MIX NaN makes the chain count the effect as off, but a processor
        driven directly (a test, a bench, a later caller) must hold all the same. */
    void distortionWithNaNs (DistortionSuiteProcessor& p, int mode)
    {
        // The mode is chosen first, so poisoning covers the settings as that mode sees them.
        p.setMode (mode);
        poison (p.parameters.values);
        poison (p.parameters.korruptOffsets);
        poison (p.parameters.randomiserOffsetTargets);
    }

    /** Active as the chain sees it: MIX up, every other setting NaN. */
    void distortionActiveWithNaNs (DistortionSuiteProcessor& p, int mode)
    {
        distortionWithNaNs (p, mode);
        // MIX is set after the poisoning, so it is the only finite setting. If isActive is false,
        // ASSERT_TRUE records a failure and leaves only this helper, and the case still runs.
        p.setParameter (DistortionSuiteParameters::mix, 100.0f);
        ASSERT_TRUE (p.isActive());
    }
}

TEST (ProcessorContract, EveryActiveProcessorGivesFiniteOutputForNaNSettingsAndBadInput)
{
    using DP = DistortionSuiteParameters;
    const Case cases[] = {
        effect<DistortionSuiteProcessor> ("Distorter", [] (auto& p) { distortionWithNaNs (p, 0); }),
        effect<DistortionSuiteProcessor> ("Bitcrush", [] (auto& p) { distortionWithNaNs (p, 1); }),
        effect<DistortionSuiteProcessor> ("Kompressor", [] (auto& p) { distortionWithNaNs (p, 2); }),
        effect<DistortionSuiteProcessor> ("Distorter active", [] (auto& p) { distortionActiveWithNaNs (p, 0); }),
        effect<DistortionSuiteProcessor> ("Bitcrush active", [] (auto& p) { distortionActiveWithNaNs (p, 1); }),
        effect<DistortionSuiteProcessor> ("Kompressor active", [] (auto& p) { distortionActiveWithNaNs (p, 2); }),
        effect<DistortionSuiteProcessor> ("Distortion offsets only", [] (auto& p)
        {
            // Only MIX is set; the main values keep what the constructor gave, and only the two
            // offset arrays hold NaN.
            p.setParameter (DP::mix, 50.0f);
            poison (p.parameters.korruptOffsets);
            poison (p.parameters.randomiserOffsetTargets);
        }),
        effect<DictionaryReaderProcessor> ("Reader at MIX 0", [] (auto& p)
        {
            // Only reading and the word count are set; MIX keeps its constructed value.
            p.parameters.reading = true;
            p.parameters.wordCount = 3;
        }),
        effect<DictionaryReaderProcessor> ("Reader at MIX NaN", [] (auto& p)
        {
            p.parameters.reading = true;
            p.parameters.wordCount = 3;
            p.parameters.microPitch = p.parameters.granular = p.parameters.halfTime = true;
            // All three engines are on and only MIX is NaN.
            poison ({ &p.parameters.mix });
        }),
        effect<DictionaryReaderProcessor> ("Reader engines NaN", [] (auto& p)
        {
            p.parameters.reading = true;
            p.parameters.wordCount = 3;
            p.parameters.mix = 100.0f;
            p.parameters.microPitch = p.parameters.granular = p.parameters.halfTime = true;
            auto& q = p.parameters;
            // MIX is at 100, so the engines' own mix, pitch, time and drive values are the NaNs in
            // play.
            poison ({ &q.mpMix, &q.grMix, &q.htMix, &q.mpDetune, &q.grPitch, &q.htTime, &q.verbDrive });
        }),
        effect<AtomizerProcessor> ("Atomizer", [] (auto& p)
        {
            poison (p.parameters.knobs);
            // Restored after the knob array is poisoned; in the other order it would be NaN too.
            p.parameters.setKnob (AtomizerParameters::leftMix, 50.0f);
            poison (p.parameters.korruptOffsets);
            poison (p.parameters.randomiserOffsetTargets);
        }),
        effect<MultiEffectImagerProProcessor> ("Imager", [] (auto& p)
        {
            // No setting is NaN here, so this case tests only the bad input, with an image loaded
            // and master at 50.
            p.parameters.imageLoaded = true;
            p.parameters.master = 50.0f;
        }),
        effect<DelayVerbProcessor> ("DelayVerb", [] (auto& p)
        {
            poison (p.parameters.knobs);
            poison (p.parameters.korruptOffsets);
            poison (p.parameters.randomiserOffsetTargets);
            poison ({ &p.parameters.note, &p.parameters.type, &p.parameters.bpm, &p.parameters.delayPan,
                      &p.parameters.pingPong });
        }),
        effect<StereoUtilityMaxProcessor> ("Stereo Utility Max", [] (auto& p)
        {
            poison (p.parameters.knobs);
            p.parameters.leftMix = 50.0f;
            auto& q = p.parameters;
            poison ({ &q.randomWidthTarget, &q.randomBalanceTarget, &q.randomMixTarget, &q.modWidthOffset,
                      &q.modRotationOffset, &q.modBalanceOffset, &q.modMixOffset });
        }),
        effect<HeightAndWeightProcessor> ("TimePro", [] (auto& p)
        {
            poison (p.parameters.knobs);
            p.parameters.mix = 50.0f;
            // Mode 1 at MIX 50 with only the tempo NaN on top of the knobs.
            p.parameters.mode = 1;
            poison ({ &p.parameters.bpm });
        }),
        effect<SmartEQProcessor> ("Smart EQ", [] (auto& p)
        {
            // Only the two global values are poisoned; the bands keep their constructed settings.
            poison ({ &p.globalParameters.outputGainDb, &p.globalParameters.globalMixPct });
        }),
    };

    for (const auto& c : cases)
    {
        // Tags every failure below with the case name.
        SCOPED_TRACE (c.name);
        Process process;
        // Must outlive every call to process, which points into the object it owns.
        const auto keep = c.build (process);

        // One processor serves all three sizes in turn, so sizes 64 and 512 start from the state
        // that earlier blocks left.
        for (int blockSize : { 1, 64, 512 })
        {
            const auto failure = firstNonFinite (process, blockSize);
            EXPECT_TRUE (failure.isEmpty()) << c.name << ", block of " << blockSize << ": " << failure;
        }
    }
}

TEST (ProcessorContract, FinalizerWithNaNSettingsGivesFiniteOutput)
{
    // The settings live outside the processor and are given to it at construction. They are
    // poisoned after prepare, through the same object.
    FinalizerSettings settings;
    FinalizerProcessor p (settings);
    p.prepare (48000.0, 512);
    poison ({ &settings.inputGainDb, &settings.width, &settings.asymmetryDeg, &settings.rotateDeg,
              &settings.ceilingDb, &settings.densityAmount, &settings.articAmount, &settings.residueAmount,
              &settings.motionAmount, &settings.aboveAmount, &settings.belowAmount, &settings.outputGainDb,
              &settings.leftMix, &settings.rightMix });
    poison (settings.bandWidth);
    poison (settings.bandDrive);

    for (int blockSize : { 1, 64, 512 })
        EXPECT_TRUE (firstNonFinite (through (p), blockSize).isEmpty()) << blockSize;
}

TEST (ProcessorContract, KorruptEngineGivesFiniteOutputFromItsFirstBlockAfterPrepare)
{
    // Switched on and given an amount, then fed at once: no control tick has run yet.
    for (int blockSize : { 1, 64, 512 })
    {
        // A new engine for each block size, so every size tests the first block after prepare.
        KorruptEngine engine;
        // A fixed seed makes any failure repeat from run to run.
        engine.setClockSeed (99ull);
        engine.prepare (48000.0, 512);
        engine.active = true;
        engine.amount = 0.5f;

        // The engine is driven through its own process method rather than processStereoPointers.
        const auto failure = firstNonFinite ([&engine] (float* l, float* r, int n) { engine.process (l, r, n); },
                                             blockSize);
        EXPECT_TRUE (failure.isEmpty()) << "block of " << blockSize << ": " << failure;
    }
}
}  // namespace processor_contract_test
