#pragma once

#include "effects/EffectProcessor.h"

#include <atomic>
#include <vector>

/** What the SMART GAIN knob sets: its value / 100. At or below 0.01 the conditioner is off. */
struct SmartGainParameters
{
    std::atomic<float> amount { 0.0f };
};

/** The recording panel's SMART GAIN conditioner: make-up gain of up to +24 dB, a gentle tone
    shaping that follows how hard the limiter works (less low end, a little more presence), and a
    peak limiter with a ceiling of 0.9886 and a 3 ms look-ahead.

    It works on the capture's private copy of each block, so it changes what is recorded,
    metered and shown, never the audio output. While the amount is at or below 0.01 the block
    passes untouched and the state waits, so turning it up again continues from where it was.

    Threads: `prepare` while no block runs; `apply` / `process` on the audio thread, allocation
    and lock free. The amount is read once per block; the make-up gain glides across the block
    to a new value so a knob move does not click. */
class SmartGainProcessor : public EffectProcessor
{
public:
    static constexpr float ceiling = 0.9886f;
    static constexpr int maxLookahead = 2048;

    void prepare (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept override;
    bool isActive() const noexcept override { return parameters.amount.load (std::memory_order_relaxed) > 0.01f; }

    /** Conditions two channels in place. */
    void apply (float* left, float* right, int numSamples) noexcept;

    int getLookaheadSamples() const noexcept { return lookaheadSamples; }
    float getLimiterGain() const noexcept { return limiterGain; }
    float getLimiterActivity() const noexcept { return limiterActivity; }

    SmartGainParameters parameters;

private:
    struct ChannelState
    {
        float low0 = 0.0f, low1 = 0.0f;            // two-stage low band
        float presence0 = 0.0f, presence1 = 0.0f;  // two-stage presence reference
    };

    float shape (float x, ChannelState& s, float lowWeight, float presence, float makeUp) noexcept;
    void clearNonFiniteState (bool linesMayHoldInfinity) noexcept;

    int lookaheadSamples = 132;
    std::vector<float> delayLeft = std::vector<float> (132, 0.0f), delayRight = std::vector<float> (132, 0.0f);
    int writeIndex = 0;
    float limiterGain = 1.0f, limiterActivity = 0.0f;
    float attackCoeff = 0.797f, releaseCoeff = 0.9995f;
    float currentMakeUp = -1.0f;   // the make-up gain the last block ended on; < 0 before the first
    ChannelState leftState, rightState;
};
