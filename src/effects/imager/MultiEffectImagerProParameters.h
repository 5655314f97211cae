#pragma once

#include "dsp/PodSnapshot.h"

#include <array>
#include <atomic>
#include <cstddef>

/** What a picture (or FRAZZLE, MUTATE and the motion tracker) says about the sound: the ten
    features, the colour shares, the motion values and the pan modulation depth. The message
    thread publishes them as one set, so no block mixes two sets. */
struct ImagerFeatures
{
    float panX = 0.0f, panAmount = 0.0f, rateFactor = 1.0f;
    float brightness = 0.5f, contrast = 0.5f, saturation = 0.5f, edgeDensity = 0.5f;
    float complexity = 0.5f, depth = 0.5f, warmth = 0.5f;

    float redShare = 0.33f, greenShare = 0.33f, blueShare = 0.33f;
    float motionAmount = 0.0f, motionX = 0.0f, motionFlow = 0.0f;
    float lfoDepth = 0.3f;

    static constexpr int numFeatures = 10;

    /** The ten features panX .. warmth, in that order, for code that walks them. */
    float& feature (int index) noexcept { return this->*featureMembers()[(size_t) index]; }
    float feature (int index) const noexcept { return this->*featureMembers()[(size_t) index]; }

    static const std::array<float ImagerFeatures::*, numFeatures>& featureMembers() noexcept
    {
        static const std::array<float ImagerFeatures::*, numFeatures> members {
            &ImagerFeatures::panX, &ImagerFeatures::panAmount, &ImagerFeatures::rateFactor,
            &ImagerFeatures::brightness, &ImagerFeatures::contrast, &ImagerFeatures::saturation,
            &ImagerFeatures::edgeDensity, &ImagerFeatures::complexity, &ImagerFeatures::depth,
            &ImagerFeatures::warmth
        };
        return members;
    }

    /** The lowest and highest value of feature `index`. */
    static float minimum (int index) noexcept { return index == 0 ? -1.0f : (index == 2 ? 0.5f : 0.0f); }
    static float maximum (int index) noexcept { return index == 2 ? 2.0f : 1.0f; }

    /** The ten features back to their values before any picture (the rest stays). */
    void resetFeatures() noexcept
    {
        const ImagerFeatures start;
        for (int i = 0; i < numFeatures; ++i)
            feature (i) = start.feature (i);
    }
};

/** Everything the image effect's sound reads that other threads set: knobs, stage switches,
    modes, tempo and the feature set. Scalars are relaxed atomics (the panel's knobs and toggles
    mirror into them on every change); the features come as one published set. */
struct MultiEffectImagerProParameters
{
    /** The knobs the sound reads, besides MASTER. */
    enum Knob { lfoRate, drive, delay, feedback, verb, width, azimuth, exciter, pan, numKnobs };

    /** The stage switches, in the order of their buttons. */
    enum Stage { panStage, distortionStage, delayStage, reverbStage, exciterStage, hrtfStage, midSideStage,
                 colourToFrequencyStage, numStages };

    MultiEffectImagerProParameters() noexcept
    {
        static constexpr float starts[numKnobs] = { 1.0f, 30.0f, 25.0f, 40.0f, 35.0f, 100.0f, 0.0f, 20.0f, 0.0f };
        for (size_t i = 0; i < knobs.size(); ++i)
            knobs[i].store (starts[i], std::memory_order_relaxed);
        for (auto& s : stages)
            s.store (false, std::memory_order_relaxed);
    }

    std::atomic<bool> bypassed { false };
    std::atomic<bool> imageLoaded { false };
    std::atomic<bool> manualMode { false };
    std::atomic<bool> videoSourceActive { false };
    std::atomic<bool> chaosMode { false };
    std::atomic<bool> tempoSyncEnabled { false };

    /** Beats per minute as the main window hands it over, unclamped. */
    std::atomic<float> bpm { 120.0f };

    /** MASTER, 0..100: the wet share in percent. */
    std::atomic<float> master { 50.0f };

    /** QUALITY, 0..100: below 50 the cheap distortion and exciter, below 75 the smaller reverb. */
    std::atomic<int> analysisQuality { 75 };

    /** The shape of the three oscillators, an ImagerLfoShape number. */
    std::atomic<int> lfoShape { 0 };

    /** Set by the message thread when the tempo or SYNC changed: the next block takes the
        oscillator rates from the tempo. Only the audio thread writes the rates. */
    std::atomic<bool> ratesDirty { false };

    std::array<std::atomic<float>, numKnobs> knobs;
    std::array<std::atomic<bool>, numStages> stages;

    PodSnapshot<ImagerFeatures> features;

    float knob (Knob k) const noexcept { return knobs[(size_t) k].load (std::memory_order_relaxed); }
    void setKnob (Knob k, float value) noexcept { knobs[(size_t) k].store (value, std::memory_order_relaxed); }
    bool stage (Stage s) const noexcept { return stages[(size_t) s].load (std::memory_order_relaxed); }
    void setStage (Stage s, bool on) noexcept { stages[(size_t) s].store (on, std::memory_order_relaxed); }
};
