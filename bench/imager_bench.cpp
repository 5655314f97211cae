// The multi-effect imager alone at its worst case, 48 kHz, 64- and 512-sample blocks: every
// stage on (PAN, DIST, DLY, VERB, EXC, HRTF, M/S, C>F), QUALITY 100, MASTER 100, the LFOs at
// 20 Hz, with the features of a noisy picture handed over through the published set the
// analysis uses; a second case runs MANUAL with DRIVE, DLY, VERB and EXC at 100. The moving
// rows move the knobs and publish a new feature set every block, so the two-ear filters are
// designed anew each block. The true worst case adds the two modulation sources that cannot be
// filled through the array sine: the smooth random shape and the chaos generator, each with
// every feature moving and the channels apart (the right one 6 dB down).

#include "BenchSupport.h"

#include "effects/imager/MultiEffectImagerProProcessor.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{
    using P = MultiEffectImagerProParameters;

    struct Range { double minimum, maximum; };

    /** What the analysis makes of full-range colour noise: bright edges everywhere, high
        contrast and complexity, a centre a little off the middle, some motion. */
    ImagerFeatures noisyPicture (double s)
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
    ImagerFeatures movingPicture (double s)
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

    enum class Source { sine, smoothRandom, chaos };

    void runImager (benchmark::State& state, bool manual, bool moving, Source source = Source::sine)
    {
        const int blockSize = (int) state.range (0);

        MultiEffectImagerProProcessor fx;
        fx.prepare (bench::sampleRate, blockSize);

        auto& p = fx.parameters;
        p.imageLoaded = true;
        p.manualMode = manual;
        p.analysisQuality = 100;
        p.master = 100.0f;
        for (int s = 0; s < P::numStages; ++s)
            p.setStage ((P::Stage) s, true);
        p.features.publish (noisyPicture (0.0));
        p.lfoShape = source == Source::smoothRandom ? (int) ImagerLfoShape::smoothRandom : (int) ImagerLfoShape::sine;
        p.chaosMode = source == Source::chaos;
        const bool apart = source != Source::sine;

        std::vector<std::pair<P::Knob, float>> worst { { P::lfoRate, 20.0f } };
        if (manual)
            for (auto k : { P::drive, P::delay, P::verb, P::exciter })
                worst.push_back ({ k, 100.0f });
        worst.push_back ({ P::pan, 100.0f });
        for (const auto& [knob, value] : worst)
            p.setKnob (knob, value);

        juce::AudioBuffer<float> buffer (2, blockSize);

        auto processBlock = [&] (int block)
        {
            const int start = bench::blockStart (block, blockSize);

            if (moving)
            {
                const auto s = bench::motion (start);
                bench::moveKnobs (worst, s,
                                  [] (P::Knob k) { return k == P::lfoRate ? Range { 0.01, 20.0 } : Range { k == P::pan ? -100.0 : 0.0, 100.0 }; },
                                  [&p] (P::Knob k, float value) { p.setKnob (k, value); });
                p.master = (float) bench::moved (100.0, 0.0, 100.0, s);
                p.features.publish (apart ? movingPicture (s) : noisyPicture (s));
            }

            bench::copyBlock (buffer, start, blockSize);
            if (apart)
                buffer.applyGain (1, 0, blockSize, 0.5f);
            fx.process (buffer, 0, blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        };

        bench::measureEffect (state, blockSize, processBlock);
    }

    void BM_Imager_Steady (benchmark::State& state)        { runImager (state, false, false); }
    void BM_Imager_Moving (benchmark::State& state)        { runImager (state, false, true); }
    void BM_Imager_Manual_Steady (benchmark::State& state) { runImager (state, true, false); }
    void BM_Imager_Manual_Moving (benchmark::State& state) { runImager (state, true, true); }
    void BM_Imager_Random_Moving (benchmark::State& state) { runImager (state, false, true, Source::smoothRandom); }
    void BM_Imager_Chaos_Moving (benchmark::State& state)  { runImager (state, false, true, Source::chaos); }
}

BENCHMARK (BM_Imager_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_Imager_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_Imager_Manual_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_Imager_Manual_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_Imager_Random_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_Imager_Chaos_Moving)->Apply (bench::audioCase);
