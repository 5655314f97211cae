/*
 * Runs an effect, reached only through an EffectAdapter's prepare and process functions, its
 * parameters and its variants, through four checks that each return a Report of failures and cases
 * run. Parameters from plain lists, atomics or sliders all become set and get functions plus a
 * range, so settings and sweeps treat them alike. The robustness check feeds hostile inputs and
 * then a normal block; the silence check wants exact zeros out of zeros; the realtime check counts
 * allocations and locks inside a RealtimeScope; the smoothness check compares knob steps against
 * runs held at fixed values. Each check calls prepare itself, and the objects the adapter and
 * parameters refer to must outlive the calls.
 */
#include "support/EffectTestKit.h"

#include "support/RealtimeTrap.h"

#include "effects/EffectProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

namespace effect_kit
{
    namespace
    {
        // Deterministic noise independent of any generator the effect itself may use.
        struct Lcg
        {
            // The whole generator state; the same starting value always gives the same sequence.
            std::uint32_t state;
            float next() noexcept   // uniform in [-1, 1)
            {
                state = state * 1664525u + 1013904223u;
                // The top 24 bits span [0, 2^24); dividing by 2^23 gives [0, 2), and the shift
                // gives [-1, 1). A top value of 0 gives -1, and 16777215 gives about 0.99999988.
                return (float) (state >> 8) / 8388608.0f - 1.0f;
            }
        };

        // With no variants, one unnamed variant whose select does nothing stands in, so every loop
        // over variants runs exactly once.
        std::vector<Variant> variantsOf (const EffectAdapter& fx)
        {
            if (! fx.variants.empty())
                return fx.variants;

            return { { "", [] {} } };
        }

        void select (const Variant& v)
        {
            if (v.select)
                v.select();
        }

        // An empty variant name adds nothing, so single-variant effects are labelled by the
        // effect's name alone.
        juce::String label (const EffectAdapter& fx, const Variant& v)
        {
            return v.name.isEmpty() ? fx.name : fx.name + " " + v.name;
        }

        /** First sample that is non-finite or outside the bound, as text; empty when none. */
        std::string findOutOfBound (const juce::AudioBuffer<float>& buffer, float bound)
        {
            // Channels are scanned in order, so the reported sample is the first bad one of the
            // lowest channel; callers treat an empty string as a pass.
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                const auto* data = buffer.getReadPointer (ch);
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    if (! std::isfinite (data[i]) || std::abs (data[i]) > bound)
                    {
                        std::ostringstream s;
                        s << "channel " << ch << " sample " << i << " = " << data[i] << " (bound " << bound << ")";
                        return s.str();
                    }
                }
            }

            return {};
        }

        float largestJumpInside (const juce::AudioBuffer<float>& block)
        {
            float largest = 0.0f;
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
            {
                const auto* data = block.getReadPointer (ch);
                // Starts at the second sample, so a one-sample block has no inside jump and gives
                // 0.
                for (int i = 1; i < block.getNumSamples(); ++i)
                    largest = std::max (largest, std::abs (data[i] - data[i - 1]));
            }

            return largest;
        }

        /** Jump from the last sample of one block to the first of the next. */
        float jumpAcross (const juce::AudioBuffer<float>& before, const juce::AudioBuffer<float>& after)
        {
            float largest = 0.0f;
            // Only channels both buffers have are compared, one last-to-first pair per channel.
            for (int ch = 0; ch < std::min (before.getNumChannels(), after.getNumChannels()); ++ch)
                largest = std::max (largest, std::abs (after.getSample (ch, 0) - before.getSample (ch, before.getNumSamples() - 1)));

            return largest;
        }

        float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
        {
            float largest = 0.0f;
            // Walks a's shape, so b must have at least as many channels and samples as a.
            for (int ch = 0; ch < a.getNumChannels(); ++ch)
                for (int i = 0; i < a.getNumSamples(); ++i)
                    largest = std::max (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

            return largest;
        }

        std::string number (double v)
        {
            std::ostringstream s;
            s << v;
            return s.str();
        }

        // The parameters, then the knobs in the form the kit moves them.
        std::vector<Parameter> withKnobs (std::vector<Parameter> all, const std::vector<juce::Slider*>& knobs)
        {
            // The list is taken by value, so the adapter's own parameter list is not changed by
            // the appended knobs.
            for (auto* knob : knobs)
                all.push_back (sliderParameter (*knob));
            return all;
        }

        std::vector<Parameter> continuousParametersOf (const EffectAdapter& fx)
        {
            // With neither continuous list set, every parameter and knob is swept for smoothness.
            if (fx.continuousParameters.empty() && fx.continuousKnobs.empty())
                return parametersOf (fx);

            return withKnobs (fx.continuousParameters, fx.continuousKnobs);
        }
    }

    //==============================================================================
    double Parameter::valueAt (double proportion) const
    {
        // A custom mapping wins, as for a slider with a skewed scale; otherwise the value is
        // linear, so minimum 20, maximum 20000 at 0.5 gives 10010.
        if (valueAtProportion)
            return valueAtProportion (proportion);

        return minimum + (maximum - minimum) * proportion;
    }

    Parameter atomicKnobParameter (const PanelKnobSpec& spec, std::atomic<float>& value)
    {
        // Both lambdas hold a reference to the atomic, so it must outlive the Parameter; the empty
        // last field leaves valueAt linear between the caption's minimum and maximum.
        return { spec.caption, spec.minimum, spec.maximum,
                 [&value] (double v) { value.store ((float) v, std::memory_order_relaxed); },
                 [&value] { return (double) value.load (std::memory_order_relaxed); },
                 {} };
    }

    Parameter sliderParameter (juce::Slider& knob)
    {
        Parameter p;
        p.name = knob.getName();
        p.minimum = knob.getMinimum();
        p.maximum = knob.getMaximum();
        // Going through setKnob fires the slider's listeners synchronously, so the effect sees the
        // new value before set returns.
        p.set = [&knob] (double value) { setKnob (knob, value); };
        p.get = [&knob] { return knob.getValue(); };
        // Uses the slider's own proportion mapping, so random settings and smoothness sweeps
        // follow the slider's scale rather than a linear one.
        p.valueAtProportion = [&knob] (double proportion) { return knob.proportionOfLengthToValue (proportion); };
        return p;
    }

    EffectAdapter processorAdapter (const juce::String& name, EffectProcessor& processor)
    {
        EffectAdapter fx;
        fx.name = name;
        // The processor is held by reference and must outlive the adapter; each call processes the
        // whole buffer from sample 0.
        fx.prepare = [&processor] (double sampleRate, int maxBlockSize) { processor.prepare (sampleRate, maxBlockSize); };
        fx.process = [&processor] (juce::AudioBuffer<float>& buffer) { processor.process (buffer, 0, buffer.getNumSamples()); };
        return fx;
    }

    //==============================================================================
    void Report::fail (std::string what)
    {
        failures.push_back (std::move (what));
    }

    std::string Report::summary (size_t maxLines) const
    {
        std::ostringstream s;
        s << failures.size() << " failure(s) in " << casesRun << " case(s)";
        // With 5 failures and maxLines 3, the header is followed by three failure lines and then a
        // line with "...".
        for (size_t i = 0; i < std::min (maxLines, failures.size()); ++i)
            s << "\n  " << failures[i];
        if (failures.size() > maxLines)
            s << "\n  ...";
        return s.str();
    }

    //==============================================================================
    const std::vector<InputKind>& allInputKinds()
    {
        // Built once on first call and shared; the order here is the order the robustness check
        // tries the inputs in.
        static const std::vector<InputKind> kinds { InputKind::silence, InputKind::noise, InputKind::nan,
                                                    InputKind::positiveInfinity, InputKind::negativeInfinity,
                                                    InputKind::positiveHuge, InputKind::negativeHuge,
                                                    InputKind::denormal };
        return kinds;
    }

    const char* describe (InputKind kind)
    {
        switch (kind)
        {
            case InputKind::silence:           return "silence";
            case InputKind::noise:             return "full-scale noise";
            case InputKind::nan:               return "NaN";
            case InputKind::positiveInfinity:  return "+Inf";
            case InputKind::negativeInfinity:  return "-Inf";
            case InputKind::positiveHuge:      return "+1e6";
            case InputKind::negativeHuge:      return "-1e6";
            case InputKind::denormal:          return "denormals";
        }

        // Reached only for a value outside the listed kinds.
        return "?";
    }

    void fillInput (juce::AudioBuffer<float>& buffer, InputKind kind, std::uint32_t seed)
    {
        // The seed is mixed before use; seed 0 still gives a nonzero starting state of 1.
        Lcg random { seed * 2654435761u + 1u };

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto* data = buffer.getWritePointer (ch);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                switch (kind)
                {
                    case InputKind::silence:          data[i] = 0.0f; break;
                    case InputKind::noise:            data[i] = random.next(); break;
                    case InputKind::nan:              data[i] = std::numeric_limits<float>::quiet_NaN(); break;
                    case InputKind::positiveInfinity: data[i] = std::numeric_limits<float>::infinity(); break;
                    case InputKind::negativeInfinity: data[i] = -std::numeric_limits<float>::infinity(); break;
                    case InputKind::positiveHuge:     data[i] = 1.0e6f; break;
                    case InputKind::negativeHuge:     data[i] = -1.0e6f; break;
                    case InputKind::denormal:
                        // The sign flips every sample and the size every two: samples 0 to 3 are
                        // +1e-40, -1e-40, +1e-44, -1e-44, all below the smallest normal float.
                        data[i] = ((i & 1) != 0 ? -1.0f : 1.0f) * ((i & 2) != 0 ? 1.0e-44f : 1.0e-40f);
                        break;
                }
            }
        }
    }

    void fillSine (juce::AudioBuffer<float>& buffer, double sampleRate, float frequency, float level,
                   std::int64_t startSample)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                // The index counts from startSample, so successive blocks given running start
                // positions join into one unbroken sine; every channel gets the same wave.
                const auto n = (double) (startSample + i);
                buffer.setSample (ch, i, level * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * n / sampleRate));
            }
    }

    //==============================================================================
    std::vector<Setting> standardSettings()
    {
        // The seeds give three distinct random settings; the minimum and maximum settings never
        // read theirs.
        return { { "minimum", SettingKind::minimum, 0 },
                 { "maximum", SettingKind::maximum, 0 },
                 { "random 1", SettingKind::random, 1 },
                 { "random 2", SettingKind::random, 2 },
                 { "random 3", SettingKind::random, 3 } };
    }

    void setKnob (juce::Slider& knob, double value)
    {
        // Synchronous notification makes any listener wired to the slider update the effect before
        // this returns.
        knob.setValue (value, juce::sendNotificationSync);
    }

    std::vector<Parameter> parametersOf (const EffectAdapter& fx)
    {
        return withKnobs (fx.parameters, fx.knobs);
    }

    void applySetting (const EffectAdapter& fx, const Setting& setting)
    {
        // Seed 1 gives 7936, so a setting draws the same values on every run; values are drawn one
        // per parameter in list order, so adding a parameter shifts the draws of those after it.
        juce::Random random ((juce::int64) setting.seed * 7919 + 17);

        for (const auto& parameter : parametersOf (fx))
        {
            switch (setting.kind)
            {
                case SettingKind::minimum: parameter.set (parameter.minimum); break;
                case SettingKind::maximum: parameter.set (parameter.maximum); break;
                case SettingKind::random:  parameter.set (parameter.valueAt (random.nextDouble())); break;
            }
        }
    }

    //==============================================================================
    void processInBlocks (const EffectAdapter& fx, juce::AudioBuffer<float>& buffer, int blockSize)
    {
        // The last block takes what is left: 1000 samples in blocks of 256 are processed as 256,
        // 256, 256 and 232.
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const int n = std::min (blockSize, buffer.getNumSamples() - start);
            // Refers to the caller's memory; the channel pointers fit the buffer's own small array.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            // The effect writes in place into the caller's buffer through the view.
            fx.process (view);
        }
    }

    float peakOrInfinity (const juce::AudioBuffer<float>& buffer)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto v = buffer.getSample (ch, i);
                // Any NaN or infinity returns at once, so a non-finite sample can never be hidden
                // behind a finite maximum.
                if (! std::isfinite (v))
                    return std::numeric_limits<float>::infinity();
                peak = std::max (peak, std::abs (v));
            }

        return peak;
    }

    //==============================================================================
    Report checkRobustness (const EffectAdapter& fx, const RobustnessOptions& options)
    {
        Report report;
        // Preparing with the largest size lets every tested block size fit; blockSizes must not be
        // empty.
        const int largestBlock = *std::max_element (options.blockSizes.begin(), options.blockSizes.end());

        std::map<int, juce::AudioBuffer<float>> buffers;
        // One two-channel buffer per size, reused across all cases of that size.
        for (auto size : options.blockSizes)
            buffers[size].setSize (2, size);

        std::uint32_t seed = 1;

        for (const auto& variant : variantsOf (fx))
        {
            for (auto sampleRate : options.sampleRates)
            {
                // Prepared once per sample rate only, so state carries through every setting,
                // input and block size that follows, which is what makes the follow-up blocks
                // meaningful.
                fx.prepare (sampleRate, largestBlock);

                for (const auto& setting : options.settings)
                {
                    // The variant is selected before the setting is applied, each time the setting
                    // changes.
                    select (variant);
                    applySetting (fx, setting);

                    for (auto input : options.inputs)
                    {
                        for (auto size : options.blockSizes)
                        {
                            auto& buffer = buffers[size];
                            const auto where = label (fx, variant).toStdString() + " at " + number (sampleRate)
                                             + " Hz, " + setting.name.toStdString() + ", " + describe (input)
                                             + ", block " + std::to_string (size) + ": ";
                            // One case per variant, sample rate, setting, input and block size.
                            ++report.casesRun;

                            // The seed rises with every fill, so no two blocks get the same noise.
                            fillInput (buffer, input, ++seed);
                            fx.process (buffer);
                            if (auto bad = findOutOfBound (buffer, fx.outputBound); ! bad.empty())
                                report.fail (where + bad);

                            // A bad block must not poison the state the next one starts from.
                            fillInput (buffer, InputKind::noise, ++seed);
                            // Halving keeps the follow-up noise within plus or minus 0.5.
                            buffer.applyGain (0.5f);
                            fx.process (buffer);
                            if (auto bad = findOutOfBound (buffer, fx.outputBound); ! bad.empty())
                                report.fail (where + "following normal block: " + bad);
                        }
                    }
                }
            }
        }

        return report;
    }

    Report checkSilence (const EffectAdapter& fx, const SilenceOptions& options)
    {
        Report report;
        juce::AudioBuffer<float> buffer (2, options.blockSize);

        for (const auto& variant : variantsOf (fx))
        {
            for (auto sampleRate : options.sampleRates)
            {
                // Each sample rate gets a fresh prepare, then the variant and the neutral state,
                // so silence is tested from a known start.
                fx.prepare (sampleRate, options.blockSize);
                select (variant);
                if (fx.neutral)
                    fx.neutral();

                ++report.casesRun;
                for (int block = 0; block < options.blocks; ++block)
                {
                    buffer.clear();
                    fx.process (buffer);
                    // Any nonzero sample fails, even a tiny denormal tail; only the first failing
                    // block per sample rate is reported.
                    if (const auto peak = peakOrInfinity (buffer); peak != 0.0f)
                    {
                        report.fail (label (fx, variant).toStdString() + " at " + number (sampleRate) + " Hz: block "
                                     + std::to_string (block) + " of silence gives peak " + number (peak));
                        break;
                    }
                }
            }
        }

        return report;
    }

    Report checkRealtime (const EffectAdapter& fx, const RealtimeOptions& options)
    {
        Report report;
        // Without the trap the report has no cases and no failures, so the check passes by
        // default.
        if (! testing_rt::trapAvailable())
            return report;

        std::map<int, juce::AudioBuffer<float>> buffers;
        for (auto size : options.blockSizes)
            buffers[size].setSize (2, size);

        juce::AudioBuffer<float> warmUp (2, options.preparedBlockSize);

        // The first entry tests the parameters as they stand: it is never applied, so its kind and
        // seed go unused.
        std::vector<Setting> settings { { "as set", SettingKind::minimum, 0 } };
        settings.insert (settings.end(), options.settings.begin(), options.settings.end());

        for (const auto& variant : variantsOf (fx))
        {
            for (size_t s = 0; s < settings.size(); ++s)
            {
                // Prepared again for every setting, so each starts from the same state.
                fx.prepare (options.sampleRate, options.preparedBlockSize);
                select (variant);
                if (s > 0)
                    applySetting (fx, settings[s]);

                fillInput (warmUp, InputKind::noise, 3);
                // One block is processed before the scope opens, so work done on the first block
                // after prepare is not counted.
                fx.process (warmUp);

                // Inputs are filled before the scope, so filling is not counted; the map yields
                // the sizes in ascending order.
                for (auto& entry : buffers)
                    fillInput (entry.second, InputKind::noise, (std::uint32_t) entry.first);

                ++report.casesRun;
                testing_rt::Counts counts;
                {
                    testing_rt::RealtimeScope scope;
                    for (auto& entry : buffers)
                        fx.process (entry.second);
                    // Read while the scope is still open, so the counts cover just the processed
                    // blocks.
                    counts = scope.counts();
                }

                if (! counts.clean())
                    report.fail (label (fx, variant).toStdString() + ", " + settings[s].name.toStdString() + ": "
                                 + std::to_string (counts.allocations) + " allocation(s), "
                                 + std::to_string (counts.releases) + " release(s), "
                                 + std::to_string (counts.locks) + " lock(s)");
            }
        }

        return report;
    }

    //==============================================================================
    namespace
    {
        /** The output of a steady run at one block, and the largest jump that block holds. */
        struct SteadyBlock
        {
            // Copy of the effect's output at this block, compared against stepped output when the
            // knob does not smooth.
            juce::AudioBuffer<float> output;
            // Largest jump this steady block holds, inside it and, with steadyAtEachStep, across
            // its start.
            float jump = 0.0f;
        };

        struct SmoothnessRun
        {
            // All three are references; the run must not outlive the caller's adapter, options or
            // report.
            const EffectAdapter& fx;
            const SmoothnessOptions& options;
            Report& report;
            juce::AudioBuffer<float> previous, current;

            float allowed (float allowance) const
            {
                // Allowance 0.1 with relativeSlack 0.2 and absoluteSlack 0.01 allows 0.13.
                return allowance * (1.0f + options.relativeSlack) + options.absoluteSlack;
            }

            void restart (const Variant& variant)
            {
                // Every run begins the same way: fresh prepare, then the base setting, then the
                // variant.
                fx.prepare (options.sampleRate, options.blockSize);
                if (options.baseSetting)
                    options.baseSetting();
                select (variant);
            }

            void processBlock (int block)
            {
                // The block index fixes the sine's start, so the input never jumps between blocks
                // and any jump comes from the effect.
                fillSine (current, options.sampleRate, options.frequency, options.level,
                          (std::int64_t) block * options.blockSize);
                fx.process (current);
            }

            /** The knob standing at one value from the start: its edge jumps against its inside
                jumps near the end of settling, and its output at each block a reference is kept for. */
            std::vector<SteadyBlock> steadyRun (const Variant& variant, const Parameter& parameter, double value,
                                                int referenceBlocks, const std::string& where)
            {
                restart (variant);
                parameter.set (value);

                std::vector<SteadyBlock> references ((size_t) referenceBlocks);
                float edgeJump = 0.0f, insideJump = 0.0f;
                for (int block = 0; block < options.settleBlocks + referenceBlocks; ++block)
                {
                    processBlock (block);

                    // With settleBlocks 8, inside jumps are taken over blocks 6, 7 and 8, and edge
                    // jumps at 6 to 7 and 7 to 8.
                    if (block >= options.settleBlocks - 2 && block <= options.settleBlocks)
                    {
                        insideJump = std::max (insideJump, largestJumpInside (current));
                        if (block > options.settleBlocks - 2)
                            edgeJump = std::max (edgeJump, jumpAcross (previous, current));
                    }

                    if (block >= options.settleBlocks)
                    {
                        // Reference 0 is block settleBlocks, reference 1 the next, and so on, up
                        // to referenceBlocks of them.
                        auto& reference = references[(size_t) (block - options.settleBlocks)];
                        reference.output.makeCopyOf (current, true);
                        reference.jump = largestJumpInside (current);
                        if (options.steadyAtEachStep)
                            reference.jump = std::max (reference.jump, jumpAcross (previous, current));
                    }

                    previous.makeCopyOf (current, true);
                }

                // At a fixed value, block edges should jump no more than the block interiors do;
                // more means processing in blocks itself breaks the signal.
                if (edgeJump > allowed (insideJump))
                    report.fail (where + " standing at " + number (value) + ": jump " + number (edgeJump)
                                 + " at a block edge, only " + number (insideJump) + " inside blocks");
                return references;
            }

            /** One new value per block after settling at the first, each step held to the steady
                runs at its old and new value. */
            void steppingRun (const Variant& variant, const Parameter& parameter,
                              const std::vector<std::vector<SteadyBlock>>& steady, const std::string& where)
            {
                const int values = (int) steady.size();
                // With 5 values the proportions are 0, 0.25, 0.5, 0.75 and 1; checkSmoothness
                // makes values at least 2, so this never divides by zero.
                const auto valueAt = [&] (int k) { return parameter.valueAt ((double) k / (values - 1)); };

                restart (variant);
                parameter.set (valueAt (0));
                // Blocks 0 to settleBlocks - 1 settle at the first value, matching the steady
                // runs' settling.
                for (int block = 0; block < options.settleBlocks; ++block)
                {
                    processBlock (block);
                    previous.makeCopyOf (current, true);
                }

                for (int k = 1; k < values; ++k)
                {
                    parameter.set (valueAt (k));
                    // Step k lands in block settleBlocks + k - 1, the block of steady reference k
                    // - 1 when there is one per step.
                    processBlock (options.settleBlocks + k - 1);

                    // With a single reference, every step is held against the blocks at the end of
                    // settling.
                    const auto r = (size_t) (options.steadyAtEachStep ? k - 1 : 0);
                    const auto& before = steady[(size_t) k - 1][r];
                    const auto& after = steady[(size_t) k][r];
                    // A smooth step should jump no more than either steady value does on its own.
                    auto allowance = std::max (before.jump, after.jump);
                    // A knob without smoothing may change the output at once, so the whole gap
                    // between the two steady outputs is allowed on top.
                    if (! fx.smoothsKnobs)
                        allowance += largestDifference (before.output, after.output);
                    if (options.extraStepAllowance)
                        allowance += options.extraStepAllowance (parameter, valueAt (k - 1), valueAt (k),
                                                                 peakOrInfinity (before.output));

                    // The step may show at the block edge or inside the block, so both are
                    // measured.
                    const auto jump = std::max (jumpAcross (previous, current), largestJumpInside (current));
                    if (jump > allowed (allowance))
                        report.fail (where + " stepping " + number (valueAt (k - 1)) + " -> " + number (valueAt (k))
                                     + ": jump " + number (jump) + ", allowed " + number (allowed (allowance)));

                    previous.makeCopyOf (current, true);
                }
            }
        };
    }

    Report checkSmoothness (const EffectAdapter& fx, const SmoothnessOptions& options)
    {
        Report report;
        // At least two values, so a sweep always runs from minimum proportion to maximum.
        const int values = std::max (2, options.values);
        // Either one reference block at the end of settling, or one for every block the steps land in.
        const int referenceBlocks = options.steadyAtEachStep ? values - 1 : 1;

        SmoothnessRun run { fx, options, report, juce::AudioBuffer<float> (2, options.blockSize),
                            juce::AudioBuffer<float> (2, options.blockSize) };

        for (const auto& variant : variantsOf (fx))
        {
            for (const auto& parameter : continuousParametersOf (fx))
            {
                // The value found is restored after the sweep, so the parameter is left as it was.
                const auto original = parameter.get();
                const auto where = label (fx, variant).toStdString() + ", " + parameter.name.toStdString();
                // One case per variant and parameter, however many runs it takes.
                ++report.casesRun;

                std::vector<std::vector<SteadyBlock>> steady;
                for (int k = 0; k < values; ++k)
                    steady.push_back (run.steadyRun (variant, parameter, parameter.valueAt ((double) k / (values - 1)),
                                                     referenceBlocks, where));

                run.steppingRun (variant, parameter, steady, where);
                parameter.set (original);
            }
        }

        return report;
    }
}
