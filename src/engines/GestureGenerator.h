#pragma once

#include <cstdint>

/** Rides the gain of an engine's output: every 10 ms it steps a mean-reverting random process
    in decibels (jumps, slew and jerk limits, a raised floor in quiet passages), blends it with a
    level-following make-up gain and glides the applied gain towards the result. */
class GestureGenerator
{
public:
    enum Style { breathe, glitch, strobe, driftStyle, chaos, reactive };

    GestureGenerator();

    void prepare (double sampleRate) noexcept;

    /** Sets the amount and the core and style amounts alike, within 0..1. */
    void setAmount (float x) noexcept;

    /** In place, once per block. */
    void process (float* left, float* right, int n) noexcept;

    /** Replaces the time-based seed of the gesture process. */
    void setSeed (std::uint64_t seed) noexcept { rngState = seed; }

    double sampleRate = 44100.0;
    float amount = 0.5f, coreAmount = 0.5f, styleAmount = 0.5f;
    int controlInterval = 441, sampleCounter = 0;

    float dt = 0.01f, gainDb = 0.0f, velocity = 0.0f, gestureDb = 0.0f, ouState = 0.0f;
    float mu = 0.0f, sigma = 0.3f, theta = 1.5f, quietBoost = 0.0f, jumpRate = 0.02f, jumpSize = 1.0f, sigmaScale = 0.25f;
    float slewDown = 60.0f, slewUp = 120.0f, jerkLimit = 500.0f;
    float floorDb = -6.0f, ceilingDb = 4.0f, quietFloorDb = -1.0f, quietThresholdDb = -30.0f;
    float lastFloorDb = -6.0f;   // the floor the last control step used
    std::uint64_t rngState = 0;

    int style = reactive;
    float strobePhase = 0.0f, driftWalk = 0.0f;
    std::uint64_t driftRng = 0xdeadbeefull;

    float fastDb = 0.0f, slowDb = 0.0f, crest = 0.0f, roughness = 0.0f, transient = 0.0f, lastLeft = 0.0f;
    float fastFollowDb = -30.0f, slowFollowDb = -30.0f, makeUp = 0.0f, makeUpDb = 0.0f;
    float blend = 0.5f, blendSmoothed = 0.5f;
    float prevGestureDb = 0.0f, targetDb = 0.0f, appliedGain = 1.0f;

    /** One control step: style, gesture process, make-up, blend and target. */
    void controlStep() noexcept;

private:
    void analyseBlock (const float* left, const float* right, int n) noexcept;
    void setStyleParameters() noexcept;
    void stepGesture (float inputDb) noexcept;
    float uniform() noexcept;
    float driftUniform() noexcept;

    float targetGain = 1.0f, targetGainFor = 0.0f;
};
