#pragma once

#include "engines/MelSpectrogram.h"

#include <array>
#include <cstdint>

/** The attack-hold-release envelope a detector answers with. */
struct EnvelopeFollower
{
    double sampleRate = 48000.0;
    float attackMs = 2.0f, holdMs = 10.0f, releaseMs = 80.0f;
    int attackSamples = 96, holdSamples = 480;
    float attackCoef = 0.02f, releaseCoef = 0.9999f;
    int stage = 0;      // 0 idle, 1 attack, 2 hold, 3 release
    int counter = 0;
    float value = 0.0f, peak = 1.0f;

    void setAttackMs (float ms) noexcept;
    void setHoldMs (float ms) noexcept;
    void setReleaseMs (float ms) noexcept;
    void updateCoefficients() noexcept;

    /** Starts the attack towards `peak`. */
    void trigger (float newPeak) noexcept;

    /** One sample of the envelope. */
    void step() noexcept;

    /** n samples of the envelope: the same floats as n calls of step(). */
    void stepMany (int n) noexcept;
};

/** A small fixed convolutional network scoring 16 frames of 64 mel bands for an onset; its
    weights are drawn once from a generator with a fixed seed and never trained. */
struct OnsetNetwork
{
    static constexpr int rows = 16, columns = 64, kernels = 16, hidden1 = 32, hidden2 = 64;

    OnsetNetwork();

    /** The onset probability of a 16 x 64 input, row by row; a wrong size gives 0. */
    float evaluate (const float* input, int size) const noexcept;

    /** How many kernels the convolution runs side by side on this processor (16, 8, 4 or 1). */
    static int kernelsPerPass() noexcept;

    std::array<float, kernels * 9> convWeights {};
    std::array<float, kernels> convBias {};
    std::array<float, 4608> dense1Weights {};
    std::array<float, hidden1> dense1Bias {};
    std::array<float, hidden2 * hidden1> dense2Weights {};
    std::array<float, hidden2> dense2Bias {};
    std::array<float, hidden2> outWeights {};
    float outBias = 0.0f;
    std::uint32_t seed = 42;
};

/** Finds onsets: mel frames, the network's probability, a cumulative-sum test, a hysteresis gate
    and a refractory time; answers with its envelope, the engines' onset strength. */
class TransientDetector
{
public:
    TransientDetector();

    void prepare (double sampleRate);

    /** One block: feeds the front end, runs the network on a new full history, steps the
        envelope once per sample. Returns the envelope after the block. */
    float process (const float* left, const float* right, int n) noexcept;

    /** The decision on one network result: cumulative sum, gate and refractory time. Returns
        true when it started the envelope. */
    bool decide (float networkProbability) noexcept;

    void applyPreset (int preset) noexcept;
    void setSensitivity (float s) noexcept;
    void setRefractoryMs (float ms) noexcept;

    double sampleRate = 48000.0;
    MelSpectrogram spectrogram;
    OnsetNetwork network;

    float onThreshold = 0.6f, offThreshold = 0.3f;
    bool gateOpen = false;
    float refractoryMs = 50.0f;
    std::int64_t refractorySamples = 2400, lastTriggerSample = -1000000;
    bool oneSided = true;
    float cusum = 0.0f, cusumHigh = 3.0f, cusumLow = -3.0f, cusumDrift = 0.5f;
    EnvelopeFollower envelope;
    std::array<float, OnsetNetwork::rows * OnsetNetwork::columns> networkInput {};
    float probability = 0.0f, logit = 0.0f, output = 0.0f;
    std::int64_t sampleClock = 0;

private:
    std::array<float, MelSpectrogram::hop> mono {};
};
