#pragma once

#include "knobs/EngineAmountKnob.h"

#include <cstdint>

/** What one Pandora amount turns into: a response curve, the split between the Korrupt (K) and
    Mash (M) engines, and how much the lamp's pulse jitters. */
struct PandoraMapping
{
    float curve = 0.0f;
    float korruptShare = 1.0f;
    float mashShare = 0.0f;
    float jitter = 0.0f;

    /** The mapping of an amount 0..1 under four style weights and a boost; every input is
        clamped to 0..1 where it is used. */
    static PandoraMapping of (float amount, float styleA, float styleB, float styleC, float styleD, float boost) noexcept;
};

/** The Pandora knob: one amount over both generative engines, 0..100 in steps of 10, whose
    mapping the face shows as a K/M bar and bubble; its lamp flickers at high amounts. The main
    window builds it but never shows it; the ToneMax callback reads its stepped value. */
class PandoraKnob : public EngineAmountKnob
{
public:
    PandoraKnob();

    /** Style weights, tempo and boost, written by the owner's menu; call updateMapping() after. */
    float styleA = 0.5f, styleB = 0.5f, styleC = 0.5f, styleD = 0.5f;
    float tempoBpm = 120.0f;
    float boost = 0.0f;

    void updateMapping() noexcept;
    const PandoraMapping& getMapping() const noexcept { return mapping; }

    /** The bubble's second line: "K" and "M" with the shares in whole percent. */
    juce::String getShareText() const;

    /** The knob's own generator: advances the state and returns 0..99. */
    int draw() noexcept;
    std::uint32_t getRandomSeed() const noexcept { return randomSeed; }

    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    void valueStored() override { updateMapping(); }
    void advancePulse() noexcept override;

    void paintBody (juce::Graphics& g, const Geometry& geo);
    void paintLamp (juce::Graphics& g, const Geometry& geo);
    void paintBubble (juce::Graphics& g, const Geometry& geo);

    PandoraMapping mapping;
    std::uint32_t randomSeed = 12345u;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PandoraKnob)
};
