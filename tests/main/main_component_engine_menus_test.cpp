#include <gtest/gtest.h>

#include "main/MainComponentEnginesAccess.h"

#include <cmath>
#include <functional>
#include <tuple>

namespace main_component_engine_menus_test
{

// The engine knobs' menu results, id by id, against the engines and knobs they change. Settings
// change at once; resets, fades, slot clears and analysis-module changes only at the next block.

namespace
{
    using Window = EnginesTestWindow;

    unsigned typeMask (const MashEngine& m)
    {
        unsigned mask = 0;
        for (int t = 0; t < MashEngine::numEventTypes; ++t)
            mask |= (m.eventTypeEnabled[(size_t) t].load() ? 1u : 0u) << t;
        return mask;
    }

    bool sameDetector (const TransientDetector& a, const TransientDetector& b)
    {
        return a.onThreshold == b.onThreshold && a.offThreshold == b.offThreshold && a.refractoryMs == b.refractoryMs
               && a.refractorySamples == b.refractorySamples && a.cusumHigh == b.cusumHigh
               && a.envelope.attackMs == b.envelope.attackMs && a.envelope.releaseMs == b.envelope.releaseMs;
    }

    /** The Korrupt settings a menu id may touch, for "nothing changed" checks. */
    auto korruptSettings (KorruptEngine& k)
    {
        return std::make_tuple (k.active.load(), k.amountCap.load(), k.outputTrim.load(), k.wetMix.load(),
                                k.tempo.load(), k.fading.load(), k.periodicityOn.load(), k.governorOn.load());
    }
}

//==============================================================================
TEST (MainComponentEngineMenus, KorruptSettings)
{
    Window w;
    auto& a = w.a;
    auto& k = a.korrupt();

    // Output trim and wet mix, one id each.
    const std::pair<int, float> trims[] = { { 10, 0.0f }, { 11, -1.0f }, { 12, -3.0f }, { 13, -6.0f }, { 14, -12.0f }, { 15, -24.0f } };
    for (const auto& [id, dB] : trims)
    {
        a.korruptMenu (id);
        EXPECT_FLOAT_EQ (k.outputTrim.load(), std::pow (10.0f, dB / 20.0f)) << id;
    }

    const std::pair<int, float> mixes[] = { { 310, 0.0f }, { 311, 0.1f }, { 312, 0.25f }, { 313, 0.5f }, { 314, 0.75f }, { 315, 1.0f } };
    for (const auto& [id, mix] : mixes)
    {
        a.korruptMenu (id);
        EXPECT_EQ (k.wetMix.load(), mix) << id;
    }

    // The engine's tempo from the main tempo, kept within 30..300 (0: no tempo known).
    const std::pair<float, float> tempos[] = { { 200.0f, 200.0f }, { 0.0f, 30.0f }, { 480.0f, 300.0f }, { 29.5f, 30.0f } };
    for (const auto& [main, expected] : tempos)
    {
        a.setMainTempo (main);
        a.korruptMenu (330);
        EXPECT_EQ (k.tempo.load(), expected) << main;
    }

    // The amount cap flips each time.
    a.korruptMenu (1);
    EXPECT_FALSE (k.amountCap.load());
    a.korruptMenu (1);
    EXPECT_TRUE (k.amountCap.load());

    // Ids without a command, listed or not, change nothing.
    const auto before = korruptSettings (k);
    for (const int id : { 0, 3, 16, 300, 316, 401 })
    {
        a.korruptMenu (id);
        EXPECT_EQ (korruptSettings (k), before) << id;
    }
}

TEST (MainComponentEngineMenus, KorruptSwitchFadeAndResetReachTheEngineAtTheNextBlock)
{
    Window w;
    auto& a = w.a;
    auto& k = a.korrupt();

    // 20 switches on; the knob rule then sets a level; 20 again switches off and the soft
    // reset clears the level one block later.
    a.korruptMenu (20);
    ASSERT_TRUE (k.active.load());
    a.korruptKnob().setValue (60.0f);
    a.toneMax (0.0f);
    ASSERT_EQ (k.level.load(), 6);
    a.korruptMenu (20);
    EXPECT_FALSE (k.active.load());
    EXPECT_EQ (k.level.load(), 6);
    a.block();
    EXPECT_EQ (k.level.load(), 0);

    // 2: the panic fade, asked for now, running from the next block; the knob goes to 0.
    a.korruptKnob().setValue (50.0f);
    a.korruptMenu (2);
    EXPECT_EQ (a.korruptKnob().getValue(), 0.0f);
    EXPECT_FALSE (k.fading.load());
    a.block();
    EXPECT_TRUE (k.fading.load());
    EXPECT_EQ (k.fadeGain, 1.0f);

    // 100: factory defaults. The settings at once, the running state at the next block.
    a.korruptMenu (20);
    k.amountCap = false;
    k.setOutputTrimDb (-6.0f);
    k.wetMix = 0.1f;
    k.hardMode = true;
    a.korruptKnob().setValue (70.0f);
    a.korruptMenu (100);
    EXPECT_FALSE (k.active.load());
    EXPECT_TRUE (k.amountCap.load());
    EXPECT_EQ (k.outputTrim.load(), 1.0f);
    EXPECT_EQ (k.wetMix.load(), 0.75f);
    EXPECT_EQ (a.korruptKnob().getValue(), 0.0f);
    EXPECT_TRUE (k.hardMode);
    a.block();
    EXPECT_FALSE (k.hardMode);
    EXPECT_FALSE (k.fading.load());
}

TEST (MainComponentEngineMenus, KorruptXYWindowIsMadeOnceAndShownAgain)
{
    Window w;
    auto& a = w.a;
    EXPECT_EQ (a.xyWindow(), nullptr);

    a.korruptMenu (400);
    auto* window = a.xyWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getName(), "KORRUPT XY Matrix");
    ASSERT_NE (a.xyGrid(), nullptr);
    EXPECT_EQ (a.xyGrid()->getParentComponent(), window);

    // Moving the point changes nothing in the engine.
    const auto before = korruptSettings (a.korrupt());
    a.xyGrid()->onPositionChange (0.1f, 0.9f);
    EXPECT_EQ (korruptSettings (a.korrupt()), before);

    window->setVisible (false);
    a.korruptMenu (400);
    EXPECT_EQ (a.xyWindow(), window);
    EXPECT_TRUE (window->isVisible());
}

//==============================================================================
TEST (MainComponentEngineMenus, MashEventTypes)
{
    Window w;
    auto& a = w.a;
    auto& m = a.mash();

    // (id, types enabled afterwards, starting from all on; Mash knob value afterwards, -1: kept at 0).
    struct Row { int id; unsigned mask; float knob; };
    const Row rows[] = { { 100, 0xfeu, -1.0f }, { 103, 0xf7u, -1.0f }, { 107, 0x7fu, -1.0f },
                         { 110, 0xffu, -1.0f }, { 111, 0x00u, -1.0f }, { 112, 0x01u, -1.0f }, { 113, 0xc0u, -1.0f },
                         { 200, 0x01u, 30.0f }, { 201, 0x04u, 50.0f }, { 202, 0x22u, 40.0f }, { 203, 0x08u, 60.0f },
                         { 204, 0x10u, 50.0f }, { 205, 0xc0u, 80.0f }, { 206, 0xc0u, 70.0f }, { 207, 0xffu, 50.0f },
                         { 108, 0xffu, -1.0f }, { 114, 0xffu, -1.0f }, { 208, 0xffu, -1.0f } };

    for (const auto& row : rows)
    {
        a.mashMenu (110);
        a.mashKnob().setValue (0.0f);
        a.mashMenu (row.id);
        EXPECT_EQ (typeMask (m), row.mask) << row.id;
        EXPECT_EQ (a.mashKnob().getValue(), row.knob < 0.0f ? 0.0f : row.knob) << row.id;
    }

    // 204 stores 45, which the knob shows as 50.
    a.mashMenu (204);
    EXPECT_EQ (a.mashKnob().getRawValue(), 45.0f);

    // Inverting twice restores.
    a.mashMenu (110);
    a.mashMenu (105);
    a.mashMenu (105);
    EXPECT_EQ (typeMask (m), 0xffu);
}

TEST (MainComponentEngineMenus, MashDivisionStyleAndDensity)
{
    Window w;
    auto& a = w.a;
    auto& m = a.mash();

    // (id, fixed division on, the division; -1 where the id leaves it as it was).
    struct Division { int id; bool fixed; int division; };
    const Division divisions[] = { { 401, true, 0 }, { 408, true, 7 }, { 410, true, 8 }, { 412, true, 10 },
                                   { 420, true, 11 }, { 422, true, 13 }, { 400, false, 13 },
                                   { 409, false, 13 }, { 413, false, 13 }, { 423, false, 13 }, { 405, true, 4 } };
    for (const auto& d : divisions)
    {
        a.mashMenu (d.id);
        EXPECT_EQ (m.useFixedDivision.load(), d.fixed) << d.id;
        EXPECT_EQ (m.fixedDivision.load(), d.division) << d.id;
    }

    // Styles: each enables every type again and gives its weights, normalised.
    static constexpr float raw[5][8] = { { 0.35f, 0.1f, 0.05f, 0.0f, 0.3f, 0.2f, 0.0f, 0.0f },
                                         { 0.05f, 0.1f, 0.125f, 0.2f, 0.05f, 0.125f, 0.3f, 0.3f },
                                         { 0.1f, 0.05f, 0.5f, 0.2f, 0.125f, 0.15f, 0.125f, 0.125f },
                                         { 0.15f, 0.3f, 0.125f, 0.25f, 0.125f, 0.125f, 0.2f, 0.1f },
                                         { 0.3f, 0.125f, 0.1f, 0.125f, 0.2f, 0.4f, 0.0f, 0.0f } };
    for (int style = 0; style <= 5; ++style)
    {
        a.mashMenu (111);
        a.mashMenu (500 + style);
        EXPECT_EQ (m.style.load(), style);
        EXPECT_EQ (typeMask (m), 0xffu) << style;
        float sum = 0.0f;
        for (int t = 0; t < 8; ++t)
            sum += style == 0 ? 0.125f : raw[style - 1][t];
        for (int t = 0; t < 8; ++t)
            EXPECT_NEAR (m.baseWeights[(size_t) t], (style == 0 ? 0.125f : raw[style - 1][t]) / sum, 1.0e-6f) << style;
    }

    const std::pair<int, float> densities[] = { { 701, 0.75f }, { 702, 0.5f }, { 703, 0.25f }, { 700, 1.0f }, { 704, 1.0f } };
    for (const auto& [id, density] : densities)
    {
        a.mashMenu (id);
        EXPECT_EQ (m.eventDensity.load(), density) << id;
    }

    // Ids that only set fields nothing reads change none of these.
    a.mashMenu (703);
    for (const int id : { 600, 601, 710, 711, 712, 713 })
    {
        a.mashMenu (id);
        EXPECT_EQ (m.eventDensity.load(), 0.25f) << id;
        EXPECT_EQ (m.style.load(), 5) << id;
        EXPECT_EQ (m.fixedDivision.load(), 4) << id;
    }
}

TEST (MainComponentEngineMenus, MashSwitchAndResetsReachTheEngineAtTheNextBlock)
{
    Window w;
    auto& a = w.a;
    auto& m = a.mash();

    a.mashMenu (1);
    ASSERT_TRUE (m.enabled.load());
    m.slots[1].active = true;
    a.mashMenu (1);
    EXPECT_FALSE (m.enabled.load());
    EXPECT_TRUE (m.slots[1].active);
    a.block();
    EXPECT_FALSE (m.slots[1].active);

    // 300: the engine's reset, at the next block.
    m.writePos = 500;
    a.mashMenu (300);
    EXPECT_EQ (m.writePos, 500);
    a.block();
    EXPECT_EQ (m.writePos, 0);

    // 301: everything the menu sets back, the reset again at the next block.
    a.mashMenu (111);
    a.mashMenu (403);
    a.mashMenu (502);
    a.mashMenu (702);
    a.mashKnob().setValue (90.0f);
    m.writePos = 500;
    a.mashMenu (301);
    EXPECT_EQ (typeMask (m), 0xffu);
    EXPECT_FALSE (m.useFixedDivision.load());
    EXPECT_EQ (m.style.load(), 0);
    EXPECT_EQ (m.baseWeights[6], 0.125f);
    EXPECT_EQ (m.eventDensity.load(), 1.0f);
    EXPECT_EQ (a.mashKnob().getValue(), 0.0f);
    EXPECT_EQ (m.writePos, 500);
    a.block();
    EXPECT_EQ (m.writePos, 0);
}

//==============================================================================
TEST (MainComponentEngineMenus, PandoraSwitchesBothEngines)
{
    // (Korrupt on, Mash on) before id 1 -> after: either running turns both off, neither turns both on.
    struct Row { bool korrupt, mash, korruptAfter, mashAfter; };
    const Row rows[] = { { true, true, false, false }, { true, false, false, false },
                         { false, true, false, false }, { false, false, true, true } };

    for (const auto& row : rows)
    {
        Window w;
        auto& a = w.a;
        if (row.korrupt) a.korruptMenu (20);
        if (row.mash)    a.mashMenu (1);
        a.pandoraMenu (1);
        EXPECT_EQ (a.korrupt().active.load(), row.korruptAfter) << row.korrupt << row.mash;
        EXPECT_EQ (a.mash().enabled.load(), row.mashAfter) << row.korrupt << row.mash;
    }

    Window w;
    auto& a = w.a;
    a.pandoraMenu (10);
    a.pandoraMenu (11);
    EXPECT_TRUE (a.korrupt().active.load());
    EXPECT_TRUE (a.mash().enabled.load());

    // Switching Korrupt off asks for its soft reset: the level goes at the next block.
    a.korruptKnob().setValue (40.0f);
    a.toneMax (0.0f);
    a.mash().slots[2].active = true;
    a.pandoraMenu (1);
    EXPECT_EQ (a.korrupt().level.load(), 4);
    a.block();
    EXPECT_EQ (a.korrupt().level.load(), 0);
    EXPECT_FALSE (a.mash().slots[2].active);
}

TEST (MainComponentEngineMenus, PandoraKnobStyleTempoBoostAndCap)
{
    Window w;
    auto& a = w.a;
    auto& p = a.pandoraKnob();
    p.setValue (70.0f);
    p.boost = 0.6f;

    const auto mappingMatches = [&p]
    {
        const auto expected = PandoraMapping::of (p.getValue() / 100.0f, p.styleA, p.styleB, p.styleC, p.styleD, p.boost);
        const auto& m = p.getMapping();
        return m.curve == expected.curve && m.korruptShare == expected.korruptShare && m.mashShare == expected.mashShare
               && m.jitter == expected.jitter;
    };

    struct Style { int id; float a, b, c, d; };
    const Style styles[] = { { 100, 0.9f, 0.1f, 0.3f, 0.2f }, { 101, 0.2f, 0.9f, 0.4f, 0.6f }, { 102, 0.4f, 0.3f, 0.9f, 0.2f },
                             { 103, 0.3f, 0.6f, 0.2f, 0.9f }, { 104, 0.5f, 0.5f, 0.5f, 0.5f } };
    for (const auto& s : styles)
    {
        a.pandoraMenu (s.id);
        EXPECT_EQ (std::make_tuple (p.styleA, p.styleB, p.styleC, p.styleD), std::make_tuple (s.a, s.b, s.c, s.d)) << s.id;
        EXPECT_TRUE (mappingMatches()) << s.id;
        EXPECT_EQ (p.boost, 0.6f);
    }

    const std::pair<int, float> tempos[] = { { 300, 60.0f }, { 301, 90.0f }, { 302, 120.0f }, { 303, 140.0f },
                                             { 304, 160.0f }, { 305, 180.0f }, { 306, 180.0f } };
    for (const auto& [id, tempo] : tempos)
    {
        a.pandoraMenu (id);
        EXPECT_EQ (p.tempoBpm, tempo) << id;
        EXPECT_TRUE (mappingMatches()) << id;
    }

    a.pandoraMenu (201);
    EXPECT_EQ (p.boost, 0.0f);
    EXPECT_EQ (p.getValue(), 70.0f);
    EXPECT_TRUE (mappingMatches());

    a.pandoraMenu (202);
    EXPECT_FALSE (a.korrupt().amountCap.load());
    a.pandoraMenu (202);
    EXPECT_TRUE (a.korrupt().amountCap.load());

    // 200: Korrupt fades and Mash resets at the next block; boost and knob at once.
    p.boost = 0.5f;
    a.mash().writePos = 300;
    a.pandoraMenu (200);
    EXPECT_EQ (p.getValue(), 0.0f);
    EXPECT_EQ (p.boost, 0.0f);
    EXPECT_TRUE (mappingMatches());
    EXPECT_FALSE (a.korrupt().fading.load());
    EXPECT_EQ (a.mash().writePos, 300);
    a.block();
    EXPECT_TRUE (a.korrupt().fading.load());
    EXPECT_EQ (a.mash().writePos, 0);
}

TEST (MainComponentEngineMenus, PandoraAnalysisModulesInBothEnginesAtTheNextBlock)
{
    Window w;
    auto& a = w.a;
    auto& k = a.korrupt();
    auto& m = a.mash();

    const std::pair<int, int> states[] = { { 400, 5 }, { 401, 0 }, { 402, 1 }, { 403, 2 }, { 404, 3 }, { 405, 4 } };
    for (const auto& [id, state] : states)
    {
        k.intensityGovernor.state = m.intensityGovernor.state = state == 3 ? 1 : 3;
        a.pandoraMenu (id);
        EXPECT_NE (k.intensityGovernor.state, state) << "not before the block: " << id;
        a.block();
        EXPECT_EQ (k.intensityGovernor.state, state) << id;
        EXPECT_EQ (m.intensityGovernor.state, state) << id;
    }

    // Detector presets and sensitivities: both engines' detectors as a reference given the same
    // changes in the same order (the first, a preset, sets every field compared).
    struct Detector { int id; int preset; float sensitivity; };
    const Detector detectors[] = { { 510, 0, -1.0f }, { 513, 3, -1.0f }, { 520, -1, 0.2f }, { 521, -1, 0.5f },
                                   { 522, -1, 0.8f }, { 511, 1, -1.0f }, { 512, 2, -1.0f } };
    TransientDetector reference;
    reference.prepare (48000.0);
    for (const auto& d : detectors)
    {
        if (d.preset >= 0) reference.applyPreset (d.preset);
        else               reference.setSensitivity (d.sensitivity);

        a.pandoraMenu (d.id);
        a.block();
        EXPECT_TRUE (sameDetector (k.transientDetector, reference)) << d.id;
        EXPECT_TRUE (sameDetector (m.transientDetector, reference)) << d.id;
    }

    // Module switches: each id flips its module in both engines and leaves the others.
    struct Switch { int id; std::atomic<bool> KorruptEngine::* korrupt; std::atomic<bool> MashEngine::* mash; };
    const Switch switches[] = { { 500, &KorruptEngine::periodicityOn, &MashEngine::periodicityOn },
                                { 600, &KorruptEngine::governorOn, &MashEngine::governorOn },
                                { 700, &KorruptEngine::gestureGeneratorOn, &MashEngine::gestureGeneratorOn } };
    for (const auto& s : switches)
    {
        a.pandoraMenu (s.id);
        for (const auto& other : switches)
        {
            EXPECT_EQ ((k.*(other.korrupt)).load(), other.id != s.id) << s.id << " / " << other.id;
            EXPECT_EQ ((m.*(other.mash)).load(), other.id != s.id) << s.id << " / " << other.id;
        }
        a.pandoraMenu (s.id);
        EXPECT_TRUE ((k.*(s.korrupt)).load());
        EXPECT_TRUE ((m.*(s.mash)).load());
    }
}

//==============================================================================
TEST (MainComponentEngineMenus, StutterModeAndValue)
{
    Window w;
    auto& a = w.a;
    auto& knob = a.stutterKnob();
    int fired = 0;
    knob.onValueChange = [&fired] (float) { ++fired; };

    for (int id = 10; id <= 15; ++id)
    {
        a.stutterMenu (id);
        EXPECT_EQ (knob.stutterMode, id - 10);
    }

    // (id, value): set without notification, the label rewritten for it; the mode stays.
    const std::pair<int, double> values[] = { { 100, 15.0 }, { 101, 35.0 }, { 102, 60.0 }, { 103, 95.0 }, { 200, 0.0 } };
    for (const auto& [id, value] : values)
    {
        a.stutterMenu (id);
        EXPECT_EQ (knob.slider.getValue(), value) << id;
        const auto shown = knob.valueLabel.getText();
        knob.updateTitle();
        EXPECT_EQ (shown, knob.valueLabel.getText()) << id;
        EXPECT_EQ (knob.stutterMode, 5) << id;
    }
    EXPECT_EQ (fired, 0);

    // Ids without a command leave mode and value.
    for (const int id : { 9, 16, 104, 201 })
    {
        a.stutterMenu (id);
        EXPECT_EQ (knob.stutterMode, 5) << id;
        EXPECT_EQ (knob.slider.getValue(), 0.0) << id;
    }
}
}  // namespace main_component_engine_menus_test
