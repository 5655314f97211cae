#pragma once

#include "BenchSupport.h"

#include "effects/atomizer/AtomizerProcessor.h"
#include "effects/delayverb/DelayVerbProcessor.h"
#include "effects/dictionary/DictionaryReader.h"
#include "effects/distortion/DistortionSuiteProcessor.h"
#include "effects/finalizer/FinalizerProcessor.h"
#include "effects/imager/MultiEffectImagerProProcessor.h"
#include "effects/smarteq/SmartEQProcessor.h"
#include "effects/stereoutility/StereoUtilityMaxProcessor.h"
#include "effects/timepro/HeightAndWeightProcessor.h"

#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

// Each effect's worst-case settings and the way its moving rows move them, shared by the rows
// of the effect alone and by the whole road, so the road runs every slot exactly as its own row
// does. `s` is the block's motion (bench::motion), in [-1, 1].
namespace bench::worst
{
    //==============================================================================
    // Distortion Suite

    using DistortionId = DistortionSuiteProcessor::ParameterId;
    using DistortionSettings = std::vector<std::pair<DistortionId, double>>;

    /** The knobs of one mode at their worst, with the input gain given (+12 and +48 dB are
        both worst cases: which is slower depends on the mode). */
    inline DistortionSettings distortion (int mode, double inputDb)
    {
        using P = DistortionSuiteParameters;
        DistortionSettings settings { { P::in, inputDb }, { P::drive, 16.0 }, { P::mix, 100.0 }, { P::out, 0.0 } };

        if (mode == DistortionSuiteProcessor::distorterMode)
            settings.insert (settings.end(), { { P::sym, 1.0 }, { P::offs, 0.5 }, { P::edge, 10.0 }, { P::knee, 2.0 },
                                               { P::even, 2.0 }, { P::odd, 2.0 }, { P::hpf, 200.0 }, { P::pres, 4.0 } });
        else if (mode == DistortionSuiteProcessor::bitcrushMode)
            settings.insert (settings.end(), { { P::bits, 3.5 }, { P::rate, 4000.0 }, { P::jitr, 1.0 }, { P::dthr, 2.0 },
                                               { P::filt, 2000.0 }, { P::res, 10.0 }, { P::drft, 1.0 } });
        else
            settings.insert (settings.end(), { { P::thrs, -60.0 }, { P::rat, 20.0 }, { P::atk, 0.01 }, { P::rel, 50.0 },
                                               { P::mkup, 12.0 }, { P::sat, 4.0 }, { P::schp, 200.0 }, { P::sclp, 5000.0 },
                                               { P::lim, -6.0 }, { P::shpe, 2.0 } });
        return settings;
    }

    inline void setUp (DistortionSuiteProcessor& fx, int mode, const DistortionSettings& settings)
    {
        fx.setMode (mode);
        for (const auto& [id, value] : settings)
            fx.setParameter (id, (float) value);
    }

    inline void move (DistortionSuiteProcessor& fx, const DistortionSettings& settings, double s)
    {
        moveKnobs (settings, s, [] (DistortionId id) -> const auto& { return DistortionSuiteProcessor::parameterInfo()[(size_t) id]; },
                   [&fx] (DistortionId id, float value) { fx.setParameter (id, value); });

        auto& p = fx.parameters;
        p.korruptOffsets[0] = (float) (2.0 * s);
        p.korruptOffsets[2] = (float) (10.0 + 10.0 * s);
        p.randomiserOffsetTargets[0] = (float) (4.0 + 4.0 * s);
        p.randomiserOffsetTargets[2] = (float) (15.0 + 15.0 * s);
    }

    //==============================================================================
    // Stereo Utility Max

    using StereoKnob = StereoUtilityMaxParameters::Knob;
    using StereoSettings = std::vector<std::pair<StereoKnob, float>>;

    /** Side dynamics compressing 4:1 or expanding 0.5:1, or the decorrelation half mixed with
        the direct sound (IACC 50): three settings that compete for the slowest. */
    enum class StereoCase { compressing, expanding, iacc };

    inline StereoSettings stereoUtility (StereoCase which)
    {
        using K = StereoKnob;
        return {
            { K::width, 200 }, { K::balance, 50 }, { K::monoBelow, 120 }, { K::lowWidth, 0 },
            { K::highWidth, 200 }, { K::mid, 6 }, { K::side, 6 }, { K::levelDifference, 12 },
            { K::timeDifference, 500 }, { K::iacc, which == StereoCase::iacc ? 50.0f : 0.0f },
            { K::leftDelay, 500 }, { K::rightDelay, 500 }, { K::phase, 180 },
            { K::dynamicsRatio, which == StereoCase::expanding ? 0.5f : 4.0f }, { K::haas, 20 }, { K::pitch, 50 },
            { K::modRate, 10 }, { K::modDepth, 100 }, { K::rotation, 45 }, { K::extraction, 100 },
            { K::room, 100 }, { K::diffusion, 100 }, { K::leftMix, 100 }, { K::rightMix, 100 }
        };
    }

    inline void setUp (StereoUtilityMaxParameters& p, const StereoSettings& settings)
    {
        for (const auto& [knob, value] : settings)
            p.setKnob (knob, value);
    }

    inline void move (StereoUtilityMaxParameters& p, const StereoSettings& settings, double s)
    {
        using P = StereoUtilityMaxParameters;
        moveKnobs (settings, s, [] (StereoKnob knob) -> const auto& { return P::knobTable()[(size_t) knob]; },
                   [&p] (StereoKnob knob, float value) { p.setKnob (knob, value); });
        p.modWidthOffset = (float) (20.0 * s);
        p.modBalanceOffset = (float) (20.0 * s);
        p.modMixOffset = (float) (10.0 + 10.0 * s);
        p.randomWidthTarget = (float) (30.0 + 30.0 * s);
        p.randomBalanceTarget = (float) (15.0 * s);
        p.randomMixTarget = (float) (10.0 + 10.0 * s);
    }

    //==============================================================================
    // DelayVerb

    using DelayKnob = DelayVerbParameters::Knob;
    using DelaySettings = std::vector<std::pair<DelayKnob, float>>;

    inline DelaySettings delayVerb()
    {
        using P = DelayVerbParameters;
        return { { P::delayLeft, 100.0f }, { P::delayRight, 100.0f }, { P::reverbLeft, 100.0f }, { P::reverbRight, 100.0f },
                 { P::feedback, 95.0f }, { P::delayMod, 20.0f }, { P::delayRate, 10.0f }, { P::size, 100.0f },
                 { P::decay, 20.0f }, { P::damp, 100.0f }, { P::late, 100.0f } };
    }

    inline void setUp (DelayVerbParameters& p, const DelaySettings& settings)
    {
        for (const auto& [knob, value] : settings)
            p.setKnob (knob, value);
        p.syncEnabled = true;
        p.bpm = 120.0f;
        p.pingPong = 1.0f;
    }

    /** The pad moves sideways every block, steady or not. */
    inline void movePad (DelayVerbParameters& p, int block)
    {
        p.delayPan = (float) std::sin (0.1 * block);
    }

    inline void move (DelayVerbParameters& p, const DelaySettings& settings, double s)
    {
        using P = DelayVerbParameters;
        moveKnobs (settings, s, [] (auto knob) -> const auto& { return P::knobTable()[(size_t) knob]; },
                   [&p] (auto knob, float value) { p.setKnob (knob, value); });
        p.korruptOffsets[1] = (float) (10.0 * s);
        p.korruptOffsets[2] = (float) (10.0 + 10.0 * s);
        p.korruptOffsets[3] = (float) (10.0 + 10.0 * s);
        p.randomiserOffsetTargets[1] = (float) (20.0 + 20.0 * s);
        p.randomiserOffsetTargets[2] = (float) (12.0 + 12.0 * s);
        p.randomiserOffsetTargets[3] = (float) (17.0 + 17.0 * s);
    }

    //==============================================================================
    // TimePro

    using TimeProKnob = HeightAndWeightParameters::Knob;
    using TimeProSettings = std::vector<std::pair<TimeProKnob, float>>;

    /** Every mode at its heaviest, fully wet: Micro-Pitch widest and fastest; Granular with
        about 40 grains in flight; Half-Time with the deepest wow and full smoothing; the loops
        at their shortest lengths with the longest fades and a decay (new passes keep coming);
        the speed modes with the longest stop; the Gate at its fastest rate with a pattern
        that switches. */
    inline TimeProSettings timePro (int mode)
    {
        using P = HeightAndWeightParameters;
        TimeProSettings settings { { P::globalMix, 100.0f }, { P::outputLevel, 0.0f } };
        switch (mode)
        {
            case 0:  settings.insert (settings.end(), { { P::microDetune, 20.0f }, { P::microDelay, 30.0f }, { P::microWidth, 150.0f },
                                                        { P::microChar, 100.0f }, { P::microMix, 100.0f } }); break;
            case 1:  settings.insert (settings.end(), { { P::grainDensity, 80.0f }, { P::grainSize, 120.0f }, { P::grainPitch, -24.0f },
                                                        { P::grainMotion, 100.0f }, { P::grainMix, 100.0f } }); break;
            case 2:  settings.insert (settings.end(), { { P::halfTime, 0.5f }, { P::halfSmooth, 100.0f }, { P::halfChar, 100.0f },
                                                        { P::halfMix, 100.0f } }); break;
            case 3: case 9: case 10:
                     settings.insert (settings.end(), { { P::repeatLength, mode == 9 ? 32.0f : 16.0f }, { P::repeatRate, 32.0f },
                                                        { P::repeatFade, 100.0f }, { P::repeatDecay, 50.0f }, { P::repeatMix, 100.0f } }); break;
            case 4:  settings.insert (settings.end(), { { P::gatePattern, 10.0f }, { P::gateRate, 32.0f }, { P::gateAttack, 2.0f },
                                                        { P::gateRelease, 10.0f }, { P::gateMix, 100.0f } }); break;
            case 5:  settings.insert (settings.end(), { { P::reverseLength, 16.0f }, { P::reverseFade, 100.0f }, { P::reverseSpeed, 200.0f },
                                                        { P::reverseRepeats, 8.0f }, { P::reverseMix, 100.0f } }); break;
            case 6:  settings.insert (settings.end(), { { P::stretchFactor, 0.25f }, { P::stretchGrain, 10.0f }, { P::stretchSmooth, 100.0f },
                                                        { P::stretchMix, 100.0f } }); break;
            default: settings.insert (settings.end(), { { P::halfTime, 4.0f }, { P::halfMix, 100.0f } }); break;
        }
        return settings;
    }

    /** The mode and its settings, with the trigger on (the modes it does not concern ignore it). */
    inline void setUp (HeightAndWeightParameters& p, int mode, const TimeProSettings& settings)
    {
        p.mode = mode;
        for (const auto& [knob, value] : settings)
            p.setKnob (knob, value);
        if (! p.triggered.load())
            p.toggleTrigger();
    }

    inline void move (HeightAndWeightParameters& p, const TimeProSettings& settings, double s)
    {
        using P = HeightAndWeightParameters;
        moveKnobs (settings, s, [] (TimeProKnob knob) -> const auto& { return P::knobTable()[(size_t) knob].spec; },
                   [&p] (TimeProKnob knob, float value) { p.setKnob (knob, value); });
    }

    //==============================================================================
    // Smart EQ

    struct EqKnobs { float dyn, sat, wid, lfo, drv, hrm; };

    /** All six bands with dynamics, saturation, width, synced motion and drive at full,
        alternating mid and side, a vocal, drum or bass boost, and different left and right gains
        (so each channel needs its own gain per sample). The drive's shape is the soft clip or
        the tube, which compete for the slowest. `s` moves the gains, frequencies and Q by 10 %
        of their ranges. */
    inline SmartEQProcessor::Bands smartEqBands (const EqKnobs& k, float s, bool tube)
    {
        static const float frequencies[smarteq::numBands] = { 48.0f, 120.0f, 450.0f, 1400.0f, 4000.0f, 10000.0f };
        static const std::int32_t types[smarteq::numBands] = { smarteq::lowCut, smarteq::bell, smarteq::bell,
                                                               smarteq::bell, smarteq::bell, smarteq::highShelf };
        SmartEQProcessor::Bands bands;
        for (int index = 0; index < smarteq::numBands; ++index)
        {
            auto& b = bands[(size_t) index];
            b.filterType = types[index];
            b.frequencyHz = frequencies[index] * (1.0f + 0.1f * s);
            b.q = 1.0f + 1.8f * s * s;
            b.gainLeftDb = 6.0f + 3.0f * s;
            b.gainRightDb = -4.0f - 3.0f * s;
            b.dynamicOn = k.dyn > 0.0f;
            b.thresholdDb = -10.0f - 0.4f * k.dyn;
            b.ratio = 1.0f + 0.05f * k.dyn;
            b.saturationPct = k.sat;
            b.widthPct = k.wid;
            b.motionOn = k.lfo > 0.0f;
            b.motionDepthPct = k.lfo;
            b.motionRateHz = 0.5f + 0.05f * k.lfo;
            b.driveAmountPct = k.drv;
            b.harmonicsPct = k.hrm;
            b.driveOn = true;
            b.softClip = ! tube;
            b.tubeMode = tube;
            b.syncBpm = true;
            b.midMode = index % 2 == 0;
            b.sideMode = index % 2 == 1;
            b.vocalMode = index % 3 == 0;
            b.drumMode = index % 3 == 1;
            b.bassMode = index % 3 == 2;
        }
        return bands;
    }

    inline constexpr EqKnobs smartEqKnobs { 100.0f, 100.0f, 200.0f, 100.0f, 100.0f, 100.0f };

    /** Each continuous knob by 10 % of its range around the worst case; publishing (and so the
        filter design) is part of the block. */
    inline void move (SmartEQProcessor& eq, double motion, bool tube)
    {
        const auto s = (float) motion;
        eq.publishBands (smartEqBands ({ 90.0f + 10.0f * s, 90.0f + 10.0f * s, 180.0f + 20.0f * s,
                                         90.0f + 10.0f * s, 90.0f + 10.0f * s, 80.0f + 20.0f * s }, s, tube));
        eq.setGlobalMixPct (90.0f + 10.0f * s);
        eq.setOutputGainDb (3.6f * s);
    }

    //==============================================================================
    // Finalizer

    struct FinalizerSetting
    {
        std::atomic<float>* parameter;
        float value, min, max;
    };

    /** Six band drives in M/S (the costliest mode), both ATOMIZE dips, every character stage,
        the DC filter, tone knobs at +-6 dB and the channels apart. */
    inline std::vector<FinalizerSetting> finalizer (FinalizerSettings& fin)
    {
        std::vector<FinalizerSetting> settings {
            { &fin.subDb, 6.0f, -6.0f, 6.0f },       { &fin.bodyDb, -6.0f, -6.0f, 6.0f },
            { &fin.presenceDb, 6.0f, -6.0f, 6.0f },  { &fin.airDb, -6.0f, -6.0f, 6.0f },
            { &fin.tameDb, -6.0f, -6.0f, 0.0f },     { &fin.tiltDb, 6.0f, -6.0f, 6.0f },
            { &fin.width, 1.8f, 0.0f, 3.0f },        { &fin.asymmetryDeg, 40.0f, -90.0f, 90.0f },
            { &fin.rotateDeg, 20.0f, -45.0f, 45.0f },
            { &fin.densityAmount, 1.0f, 0.0f, 1.0f }, { &fin.articAmount, 1.0f, 0.0f, 1.0f },
            { &fin.residueAmount, 1.0f, 0.0f, 1.0f }, { &fin.motionAmount, 0.2f, 0.0f, 0.2f },
            { &fin.aboveAmount, 1.0f, 0.0f, 1.0f },   { &fin.belowAmount, 1.0f, 0.0f, 1.0f },
            { &fin.inputGainDb, 3.0f, -18.0f, 18.0f }, { &fin.ceilingDb, -1.0f, -6.0f, 0.0f },
            { &fin.outputGainDb, -2.0f, -18.0f, 18.0f },
            { &fin.leftMix, 1.0f, 0.0f, 1.0f },       { &fin.rightMix, 0.8f, 0.0f, 1.0f },
        };
        for (size_t k = 0; k < 6; ++k)
        {
            fin.bandMode[k] = 3;
            settings.push_back ({ &fin.bandDrive[k], 2.0f, 0.0f, 2.0f });
            settings.push_back ({ &fin.bandWidth[k], k % 2 == 0 ? 0.5f : 1.6f, 0.0f, 2.0f });
        }

        for (auto& setting : settings)
            setting.parameter->store (setting.value);
        fin.dcFilter = true;
        return settings;
    }

    /** Tone moves also recompute the equaliser sets (message-thread work in the real road):
        the caller calls updateEqCoefficients after this. */
    inline void move (const std::vector<FinalizerSetting>& settings, double motion)
    {
        const auto s = (float) motion;
        for (auto& setting : settings)
            setting.parameter->store (moved (setting.value, setting.min, setting.max, s));
    }

    //==============================================================================
    // Dictionary reader (its panel holds the reading clock)

    /** A text of `words` words built from a few stems, roots and endings, with sentence breaks. */
    inline juce::String readerText (int words)
    {
        static const char* const stems[] = { "un", "over", "re", "trans", "in", "" };
        static const char* const roots[] = { "kind", "play", "port", "sing", "walk", "bright", "cat", "rhythm" };
        static const char* const ends[] = { "ness", "ly", "ing", "ed", "er", "ful", "", "tion" };

        juce::String text;
        for (int w = 0; w < words; ++w)
            text << stems[w % 6] << roots[(w / 6) % 8] << ends[(w / 48) % 8] << (w % 17 == 0 ? ".\n" : " ");
        return text;
    }

    /** A 1000-word text read at the fastest clock (AGGRO, SYNC at 240 BPM), micro-pitch,
        granular and half-time on, MIX 100. */
    inline void setUp (DictionaryReader& reader)
    {
        reader.tokenize (readerText (1000));
        reader.moodButton.onClick();   // NEUTRAL -> AGGRO
        reader.bpm = 240.0f;
        reader.mixKnob.setValue (100.0, juce::sendNotificationSync);
        for (auto* b : std::initializer_list<juce::Button*> { &reader.syncButton, &reader.microPitchButton, &reader.granularButton,
                                                               &reader.halfTimeButton, &reader.readButton })
            b->setToggleState (true, juce::sendNotificationSync);
    }

    /** The engines' targets pushed with a pitch that puts the grains between frames, and the
        fastest grain clock. */
    inline void move (DictionaryReader& reader, double s)
    {
        auto& t = reader.engineTargets;
        t.mpMix = (float) moved (0.9, 0.0, 1.0, s);
        t.grMix = (float) moved (0.5, 0.0, 0.5, s);
        t.htMix = (float) moved (0.9, 0.0, 1.0, s);
        t.mpDetune = (float) moved (15.0, -20.0, 20.0, s);
        t.grPitch = (float) moved (-13.7, -24.0, 24.0, s);
        t.htTime = (float) moved (3.0, 0.5, 4.0, s);
        reader.verbDrive = 1.0f;
    }

    //==============================================================================
    // Atomizer

    using AtomizerSettings = std::vector<std::pair<AtomizerParameters::Knob, float>>;

    /** Every stage on (INTNS 100, EXCITE 100, odd and even harmonics, the fastest and deepest
        sweep, FDBK 70, SUB 100, DYN 100 so the gate blends in too, SCOOP 90 self-oscillating,
        AIR +12, COMP 100) and the channels driven apart (R MIX below L MIX, the sweep a quarter
        cycle apart). */
    inline AtomizerSettings atomizer()
    {
        using P = AtomizerParameters;
        return { { P::intensity, 100.0f }, { P::excite, 100.0f }, { P::character, 75.0f }, { P::rate, 5.0f },
                 { P::depth, 5.0f }, { P::feedback, 70.0f }, { P::sub, 100.0f }, { P::dynamics, 100.0f },
                 { P::scoop, 90.0f }, { P::air, 12.0f }, { P::comp, 100.0f }, { P::leftMix, 100.0f },
                 { P::rightMix, 85.0f }, { P::focus, 3000.0f }, { P::stereoOffset, 90.0f }, { P::tone, 3.0f },
                 { P::output, -3.0f }, { P::crossover, 1000.0f } };
    }

    inline void setUp (AtomizerParameters& p, const AtomizerSettings& settings)
    {
        for (const auto& [knob, value] : settings)
            p.setKnob (knob, value);
    }

    /** Every continuous knob, XOVER and SCOOP included (so the notch is worked out every
        block), and the Korrupt and randomiser offsets. */
    inline void move (AtomizerParameters& p, const AtomizerSettings& settings, double s)
    {
        using P = AtomizerParameters;
        moveKnobs (settings, s, [] (auto knob) -> const auto& { return P::knobTable()[(size_t) knob]; },
                   [&p] (auto knob, float value) { p.setKnob (knob, value); });
        p.korruptOffsets[0] = (float) (10.0 * s);
        p.korruptOffsets[1] = (float) (10.0 * s);
        p.korruptOffsets[2] = (float) (10.0 + 10.0 * s);
        p.randomiserOffsetTargets[0] = (float) (20.0 + 20.0 * s);
        p.randomiserOffsetTargets[1] = (float) (15.0 + 15.0 * s);
        p.randomiserOffsetTargets[2] = (float) (15.0 + 15.0 * s);
    }

    //==============================================================================
    // Multi-effect imager

    /** What the analysis makes of full-range colour noise: bright edges everywhere, high
        contrast and complexity, a centre a little off the middle, some motion. */
    inline ImagerFeatures noisyPicture (double s)
    {
        ImagerFeatures f;
        f.panX = (float) (0.04 + 0.02 * s);
        f.panAmount = std::abs (f.panX);
        f.rateFactor = 1.99f;
        f.brightness = 0.49f;
        f.contrast = 1.0f;
        f.saturation = 0.62f;
        f.edgeDensity = 1.0f;
        f.complexity = 0.86f;
        f.depth = (float) (0.53 + 0.05 * s);
        f.warmth = 0.5f;
        f.redShare = 0.34f; f.greenShare = 0.33f; f.blueShare = 0.33f;
        f.motionAmount = 0.3f; f.motionX = (float) (0.1 * s); f.motionFlow = 0.4f;
        f.lfoDepth = 0.38f;
        return f;
    }

    /** The noisy picture with every feature moving by up to a tenth of its range. The warmth
        stays between 0.4 and 0.6, where the shaper takes the tanh of every value (below 0.4 it
        only clips, which is cheaper). */
    inline ImagerFeatures movingPicture (double s)
    {
        auto f = noisyPicture (s);
        const auto by = [s] (float value, double amount) { return (float) ((double) value + amount * s); };
        f.panAmount = by (f.panAmount, 0.02);
        f.rateFactor = by (f.rateFactor, -0.15);
        f.brightness = by (f.brightness, 0.1);
        f.contrast = by (f.contrast, -0.1);
        f.saturation = by (f.saturation, 0.1);
        f.edgeDensity = by (f.edgeDensity, -0.1);
        f.complexity = by (f.complexity, 0.1);
        f.warmth = by (f.warmth, 0.05);
        f.redShare = by (f.redShare, 0.05); f.greenShare = by (f.greenShare, -0.05);
        f.motionAmount = by (f.motionAmount, 0.1); f.motionFlow = by (f.motionFlow, 0.1);
        f.lfoDepth = by (f.lfoDepth, 0.1);
        return f;
    }

    /** The LFO's source: the two the array sine cannot fill (the smooth random shape and the
        chaos generator) are the true worst cases, with the channels apart. */
    enum class ImagerSource { sine, smoothRandom, chaos };

    struct ImagerSettings
    {
        bool manual = false;
        ImagerSource source = ImagerSource::chaos;
        std::vector<std::pair<MultiEffectImagerProParameters::Knob, float>> knobs;

        bool apart() const noexcept { return source != ImagerSource::sine; }
    };

    /** Every stage on, QUALITY 100, MASTER 100, the LFOs at 20 Hz, the noisy picture; MANUAL adds
        DRIVE, DLY, VERB and EXC at 100. */
    inline ImagerSettings imager (bool manual, ImagerSource source)
    {
        using P = MultiEffectImagerProParameters;
        ImagerSettings settings { manual, source, { { P::lfoRate, 20.0f } } };
        if (manual)
            for (auto k : { P::drive, P::delay, P::verb, P::exciter })
                settings.knobs.push_back ({ k, 100.0f });
        settings.knobs.push_back ({ P::pan, 100.0f });
        return settings;
    }

    inline void setUp (MultiEffectImagerProParameters& p, const ImagerSettings& settings)
    {
        using P = MultiEffectImagerProParameters;
        p.imageLoaded = true;
        p.manualMode = settings.manual;
        p.analysisQuality = 100;
        p.master = 100.0f;
        for (int stage = 0; stage < P::numStages; ++stage)
            p.setStage ((P::Stage) stage, true);
        p.features.publish (noisyPicture (0.0));
        p.lfoShape = settings.source == ImagerSource::smoothRandom ? (int) ImagerLfoShape::smoothRandom : (int) ImagerLfoShape::sine;
        p.chaosMode = settings.source == ImagerSource::chaos;
        for (const auto& [knob, value] : settings.knobs)
            p.setKnob (knob, value);
    }

    /** The knobs, MASTER and a new feature set every block, so the two-ear filters are designed
        anew each block. */
    inline void move (MultiEffectImagerProParameters& p, const ImagerSettings& settings, double s)
    {
        using P = MultiEffectImagerProParameters;
        struct Range { double minimum, maximum; };
        moveKnobs (settings.knobs, s,
                   [] (P::Knob k) { return k == P::lfoRate ? Range { 0.01, 20.0 } : Range { k == P::pan ? -100.0 : 0.0, 100.0 }; },
                   [&p] (P::Knob k, float value) { p.setKnob (k, value); });
        p.master = (float) moved (100.0, 0.0, 100.0, s);
        p.features.publish (settings.apart() ? movingPicture (s) : noisyPicture (s));
    }
}
