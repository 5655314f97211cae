#pragma once

#include "dsp/Biquad.h"
#include "effects/EffectProcessor.h"
#include "effects/atomizer/AtomizerParameters.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <vector>

/** The Atomizer's sound: every sample pair runs through a fixed row of stages (dynamics, a
    chaotic sub-bass oscillator, a harmonic exciter, a modulated feedback comb, the scoop notch,
    the air stage and a three-band parallel compressor), then an output gain, a dry/wet mix per
    channel and a tanh clip held within +-0.98, which applies even with both mixes at 0.

    Parameters come from `parameters` (relaxed atomics), read once per block. Internally a block
    runs in short stretches, so that the transcendental calls of a stretch go through the vector
    forms of src/dsp (the same values as the C library's, bit for bit). */
class AtomizerProcessor final : public EffectProcessor
{
public:
    AtomizerProcessor();

    AtomizerParameters parameters;

    /** Stores the rate, sizes both delay lines to 1024 + 20 ms of samples, cleared, and returns
        every stage to its starting state. A rate that is not a positive number leaves the lines
        empty, so that blocks pass untouched until a usable prepare. */
    void prepare (double sampleRate, int maximumBlockSize) override;

    /** Clears the lines and every stage state, keeping the rate and the line length. */
    void reset() override;

    void process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept override;

    /** Not bypassed and L MIX or R MIX itself above 0.01 (offsets do not count). */
    bool isActive() const noexcept override;

    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    size_t getDelayLineLength() const noexcept { return delayLine[0].size(); }

    /** The randomiser's offsets as smoothed so far: [0] intensity, [1] feedback, [2] mix floor.
        Written by the audio thread once per processed block. */
    float getRandomiserOffset (int index) const noexcept;

    /** What a block works with, worked out once at its start from the parameters, the smoothed
        offsets and the rate. */
    struct Block
    {
        float intensity = 0.0f;                      // 0..1
        float wetLeft = 0.0f, wetRight = 0.0f;       // mix shares; floors above 100 % are kept
        float feedback = 0.0f;                       // comb feedback gain, at most 0.665
        double lfoHz = 0.0, lfoIncrement = 0.0;      // the increment is kept below one cycle
        float exciteDrive = 1.0f, exciteAmount = 0.0f, character = 0.0f;
        float depthMs = 0.0f, stereoOffset = 0.0f, samplesPerMs = 44.1f;
        float focusCoef = 0.0f, toneGain = 1.0f, outGain = 1.0f;

        float dynamics = 0.0f, transientBlend = 0.0f, compBlend = 0.0f, gateBlend = 0.0f;
        float sub = 0.0f, lorenzStep = 0.0f, rate = 44100.0f;

        float scoop = 0.0f, comp = 0.0f;
        double scoopSineStep = 0.0;                  // radians per sample of the self-oscillation
        float air = 0.0f, airGain = 1.0f, airHarmonics = 0.0f;
        float lowCoef = 0.0f, upperCoef = 0.0f, airCoef = 0.0f;
        dsp::WideBiquadCoefficients notch;

        bool dynamicsOn = false, subOn = false, scoopOn = false, scoopSineOn = false, airOn = false, compOn = false;
    };

    /** The block values the next block would use (without its smoothing step). */
    Block blockValues() noexcept;

    /** The notch of the scoop for a crossover, a scoop share and a rate: direct form with a0
        kept apart. Worked out again only when one of the three changes. */
    static dsp::WideBiquadCoefficients notchCoefficients (float crossoverHz, float scoopShare, float rate) noexcept;

    /** Samples handled per stretch. */
    static constexpr int stretch = 64;

private:

    float knobValue (AtomizerParameters::Knob k) const noexcept;
    void smoothRandomiserOffsets() noexcept;
    void toneBlockValues (Block& b, double rate) noexcept;
    void compressorTargets (const float* left, const float* right, float* target, int n) noexcept;
    /** The dynamics stage's envelopes and trigger, held in a local through a stretch. */
    struct Dynamics
    {
        float transientFast, transientSlow, comp, gate;
        bool gateOpen;
    };

    static float dynamicsGain (Dynamics& d, float level, float target, const Block& b) noexcept;
    void clearStates() noexcept;
    void processStretch (float* left, float* right, int n, const Block& b) noexcept;
    void inputAndModulation (const float* left, const float* right, int n, const Block& b) noexcept;
    void subPhases (int n, const Block& b, float phase) noexcept;
    void subAndExciterDrive (int n, const Block& b) noexcept;
    void exciterCombAndScoop (int n, const Block& b) noexcept;
    void airCompAndOutput (float* left, float* right, int n, const Block& b) noexcept;
    void compressBands (int n, const Block& b) noexcept;

    std::atomic<double> sampleRate { 44100.0 };
    std::array<std::atomic<float>, 3> randomiserOffsets {};

    // Audio thread (and prepare / reset) only.
    std::array<std::vector<float>, 2> delayLine;
    int delayWriteIndex = 0;
    float lfoPhase = 0.0f;

    Dynamics dynamicsState { 0.0f, 0.0f, 1.0f, 1.0f, true };
    bool compLatched = false;

    float lorenzX = 0.1f, lorenzY = 0.0f, lorenzZ = 0.0f, subPhase = 0.0f, subEnvelope = 0.0f;
    std::array<float, 2> focusLowpass {};

    std::array<dsp::BiquadState<dsp::BiquadForm::directUnnormalised>, 2> scoopState {};
    double scoopSinePhase = 0.0;
    std::array<float, 2> airLowpass {}, compLow {}, compUpper {};
    std::array<std::array<float, 3>, 2> bandEnvelope {};   // per channel: low, mid, high

    // The notch of the last block and what it was worked out from.
    float cachedCrossover = -1.0f, cachedScoop = -1.0f, cachedRate = -1.0f;
    dsp::WideBiquadCoefficients cachedNotch;

    // One stretch's intermediate values, between the sequential passes and the vector calls.
    // Cleared when built: the panel lives in the window's memory, and a page of it that no
    // constructor wrote would first be touched by the audio thread in the first block after
    // the user raises a mix.
    struct Scratch
    {
        using Lane = std::array<float, stretch>;
        using Pair = std::array<float, 2 * stretch>;   // left in the first half, right in the second

        Lane dryLeft, dryRight, left, right;
        Lane subSine, subSineTwice, subLevel, subPan;
        Lane lfoLeft, lfoRight, scoopSine;
        Pair first, second, airHigh;
    };

    Scratch scratch {};
};
