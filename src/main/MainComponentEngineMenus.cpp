/*
 * Turns the integer ids of the Korrupt, Mash, Pandora and stutter menus into changes on the
 * engines and knobs. Each handler tests the id against fixed values or ranges, indexes a constant
 * table with the id's offset into its range, and ends by repainting its knob, so an id that
 * matches no branch changes nothing but still repaints. The Pandora handler acts on both engines
 * at once and passes every id it does not claim to applyAnalysisChoice, which sends the same
 * requests to Korrupt and Mash alike. The anonymous helpers hold the Mash type masks, presets and
 * fixed-division mapping that the Mash handler shares.
 */
#include "main/MainComponent.h"

#include <algorithm>

// The engine knobs' menu results: the commands the Korrupt, Mash, Pandora and stutter knobs'
// menus would give the engines and knobs. No control opens these menus, so nothing reaches
// them in the running window; they are kept as the vocabulary of engine commands. Everything
// here runs on the message thread. Settings go to the engines' atomics; resets, fades, slot
// clears and analysis-module changes are requests the engines take at their next block.

namespace
{
    /** Each bit n of the mask enables Mash event type n; the others are disabled. */
    void setMashEventTypes (MashEngine& mash, unsigned mask)
    {
        // Bit n of the mask decides type n, so 0xc0 enables types 6 and 7 and disables every other
        // type; bits at or above numEventTypes are never read.
        for (int type = 0; type < MashEngine::numEventTypes; ++type)
            mash.eventTypeEnabled[(size_t) type].store ((mask >> type & 1u) != 0, std::memory_order_relaxed);
    }

    // Eight set bits, matching the eight per-type ids 100..107 that the Mash menu toggles.
    constexpr unsigned allMashTypes = 0xffu;

    /** The Mash type presets 200..207: the types they enable and the knob value they set. */
    struct MashTypePreset { unsigned mask; float knobValue; };
    // Indexed by id - 200: id 202 takes { 0x22, 40 }, which enables types 1 and 5 only and sets
    // the Mash knob to 40.
    constexpr MashTypePreset mashTypePresets[] = { { 0x01u, 30.0f }, { 0x04u, 50.0f }, { 0x22u, 40.0f },
                                                   { 0x08u, 60.0f }, { 0x10u, 45.0f }, { 0xc0u, 80.0f },
                                                   { 0xc0u, 70.0f }, { allMashTypes, 50.0f } };

    /** The fixed slice division an id 401..408, 410..412 or 420..422 picks; -1 for other ids. */
    int mashFixedDivision (int id) noexcept
    {
        // The three ranges map onto one run of divisions with no gaps: 401..408 give 0..7,
        // 410..412 give 8..10 and 420..422 give 11..13, while 409 and 413..419 give -1.
        if (id >= 401 && id <= 408) return id - 401;
        if (id >= 410 && id <= 412) return id - 410 + 8;
        if (id >= 420 && id <= 422) return id - 420 + 11;
        return -1;
    }

    void toggle (std::atomic<bool>& flag) noexcept
    {
        flag.store (! flag.load (std::memory_order_relaxed), std::memory_order_relaxed);
    }

    /** The Pandora menu's analysis-module items, for both engines alike: governor states
        (400..405), module switches (500, 600, 700), detector presets (510..513) and detector
        sensitivities (520..522). Other ids change nothing. */
    void applyAnalysisChoice (int id, KorruptEngine& korrupt, MashEngine& mash)
    {
        // Indexed by id - 400, so id 400 requests state 5 and ids 401..405 request states 0..4.
        static constexpr int governorStates[] = { 5, 0, 1, 2, 3, 4 };
        static constexpr float sensitivities[] = { 0.2f, 0.5f, 0.8f };

        // The same request goes to both engines' request queues, in the order Korrupt then Mash.
        for (auto* requests : { &korrupt.analysisRequests, &mash.analysisRequests })
        {
            if (id >= 400 && id <= 405)
                requests->requestGovernorState (governorStates[id - 400]);
            else if (id >= 510 && id <= 513)
                requests->requestDetectorPreset (id - 510);
            else if (id >= 520 && id <= 522)
                requests->requestDetectorSensitivity (sensitivities[id - 520]);
        }

        // Yields the engine's flag for ids 500, 600 and 700 and null otherwise; each engine's flag
        // is flipped on its own, so two flags that differ before the toggle still differ after it.
        const auto switchFor = [id] (auto& engine) -> std::atomic<bool>*
        {
            return id == 500 ? &engine.periodicityOn
                 : id == 600 ? &engine.governorOn
                 : id == 700 ? &engine.gestureGeneratorOn
                             : nullptr;
        };

        for (auto* flag : { switchFor (korrupt), switchFor (mash) })
            if (flag != nullptr)
                toggle (*flag);
    }
}

//==============================================================================
void MainComponent::handleKorruptMenuResult (int id)
{
    // Indexed by id - 10 for ids 10..15, so id 13 sets a trim of -6 dB.
    static constexpr float trimDb[] = { 0.0f, -1.0f, -3.0f, -6.0f, -12.0f, -24.0f };
    static constexpr float wetMixes[] = { 0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 1.0f };

    if (id == 1)
    {
        toggle (korruptEngine.amountCap);
    }
    else if (id == 2)
    {
        // The fade is only requested; the knob drops to 0 at once while the engine fades at its
        // next block.
        korruptEngine.requestFade();
        korruptKnob.setValue (0.0f);
    }
    else if (id >= 10 && id <= 15)
    {
        korruptEngine.setOutputTrimDb (trimDb[id - 10]);
    }
    else if (id == 20)
    {
        korruptEngine.toggleActive();
    }
    else if (id == 100)
    {
        korruptEngine.requestFullReset();
        korruptKnob.setValue (0.0f);
    }
    else if (id >= 310 && id <= 315)
    {
        korruptEngine.wetMix.store (wetMixes[id - 310], std::memory_order_relaxed);
    }
    else if (id == 330)
    {
        // The shared tempo is clamped before it reaches the engine: a bpm of 0 stores 30, and 400
        // stores 300.
        korruptEngine.tempo.store (juce::jlimit (30.0f, 300.0f, bpm.load (std::memory_order_relaxed)),
                                   std::memory_order_relaxed);
    }
    else if (id == 400)
    {
        showKorruptXYWindow();
    }

    korruptKnob.repaint();
}

//==============================================================================
void MainComponent::handleMashMenuResult (int id)
{
    auto& mash = mashEngine;

    if (id == 1)
    {
        mash.toggleEnabled();
    }
    else if (id >= 100 && id <= 107)
    {
        toggle (mash.eventTypeEnabled[(size_t) (id - 100)]);
    }
    else if (id >= 110 && id <= 113)
    {
        // Ids 110..113: all types, none, type 0 only, and types 6 and 7.
        static constexpr unsigned masks[] = { allMashTypes, 0x00u, 0x01u, 0xc0u };
        setMashEventTypes (mash, masks[id - 110]);
    }
    else if (id >= 200 && id <= 207)
    {
        const auto& preset = mashTypePresets[id - 200];
        setMashEventTypes (mash, preset.mask);
        mashKnob.setValue (preset.knobValue);
    }
    else if (id == 300)
    {
        mash.requestReset();
    }
    else if (id == 301)
    {
        // Id 301 does the reset and also restores every setting this handler can change: all
        // types, no fixed division, style 0, full density and the knob at 0.
        mash.requestReset();
        setMashEventTypes (mash, allMashTypes);
        mash.useFixedDivision.store (false, std::memory_order_relaxed);
        mash.style.store (0, std::memory_order_relaxed);
        // applyStyle follows the style store here and at id 500..505, so the engine acts on the
        // style just written.
        mash.applyStyle();
        mash.eventDensity.store (1.0f, std::memory_order_relaxed);
        mashKnob.setValue (0.0f);
    }
    else if (id == 400)
    {
        mash.useFixedDivision.store (false, std::memory_order_relaxed);
    }
    else if (const int division = mashFixedDivision (id); division >= 0)
    {
        mash.useFixedDivision.store (true, std::memory_order_relaxed);
        mash.fixedDivision.store (division, std::memory_order_relaxed);
    }
    else if (id >= 500 && id <= 505)
    {
        mash.style.store (id - 500, std::memory_order_relaxed);
        mash.applyStyle();
    }
    else if (id >= 700 && id <= 703)
    {
        // Ids 700..703 step density down from 1 to 0.25 in quarters.
        static constexpr float densities[] = { 1.0f, 0.75f, 0.5f, 0.25f };
        mash.eventDensity.store (densities[id - 700], std::memory_order_relaxed);
    }

    mashKnob.repaint();
}

//==============================================================================
void MainComponent::handlePandoraMenuResult (int id)
{
    auto& knob = pandoraKnob;

    if (id == 1)
    {
        // Both states are read once before any toggle, so the decision is not swayed by the first
        // toggle's effect.
        const bool korruptOn = korruptEngine.active.load(), mashOn = mashEngine.enabled.load();

        // Either running: whichever runs goes off. Neither: both come on.
        if (korruptOn || mashOn)
        {
            if (korruptOn) korruptEngine.toggleActive();
            if (mashOn)    mashEngine.toggleEnabled();
        }
        else
        {
            korruptEngine.toggleActive();
            mashEngine.toggleEnabled();
        }
    }
    else if (id == 10)
    {
        korruptEngine.toggleActive();
    }
    else if (id == 11)
    {
        mashEngine.toggleEnabled();
    }
    else if (id >= 100 && id <= 104)
    {
        struct Style { float a, b, c, d; };
        static constexpr Style styles[] = { { 0.9f, 0.1f, 0.3f, 0.2f }, { 0.2f, 0.9f, 0.4f, 0.6f },
                                            { 0.4f, 0.3f, 0.9f, 0.2f }, { 0.3f, 0.6f, 0.2f, 0.9f },
                                            { 0.5f, 0.5f, 0.5f, 0.5f } };
        // Indexed by id - 100; every field is set before updateMapping, so the mapping is rebuilt
        // from one whole style.
        const auto& s = styles[id - 100];
        knob.styleA = s.a;
        knob.styleB = s.b;
        knob.styleC = s.c;
        knob.styleD = s.d;
        knob.updateMapping();
    }
    else if (id == 200)
    {
        // Id 200 silences both engines by a Korrupt fade and a Mash reset, then clears the boost
        // and the knob; id 201 clears only the boost.
        korruptEngine.requestFade();
        mashEngine.requestReset();
        knob.boost = 0.0f;
        knob.updateMapping();
        knob.setValue (0.0f);
    }
    else if (id == 201)
    {
        knob.boost = 0.0f;
        knob.updateMapping();
    }
    else if (id == 202)
    {
        toggle (korruptEngine.amountCap);
    }
    else if (id >= 300 && id <= 305)
    {
        // Ids 300..305 pick one of six fixed tempos, e.g. id 302 sets 120 BPM on the knob's
        // mapping.
        static constexpr float tempos[] = { 60.0f, 90.0f, 120.0f, 140.0f, 160.0f, 180.0f };
        knob.tempoBpm = tempos[id - 300];
        knob.updateMapping();
    }
    else
    {
        // Every id not claimed above lands here, including unknown ones, which applyAnalysisChoice
        // ignores.
        applyAnalysisChoice (id, korruptEngine, mashEngine);
    }

    knob.repaint();
}

//==============================================================================
void MainComponent::handleStutterMenuResult (int id)
{
    // Preset stutter amounts for ids 100..103, e.g. id 102 sets 60.
    static constexpr double values[] = { 15.0, 35.0, 60.0, 95.0 };

    const auto setSilently = [this] (double value)
    {
        // The value changes without notifying the slider's listeners, and the title is refreshed
        // by hand to match it.
        stutterKnob.slider.setValue (value, juce::dontSendNotification);
        stutterKnob.updateTitle();
    };

    // Ids 10..15 select stutter modes 0..5.
    if (id >= 10 && id <= 15)
        stutterKnob.stutterMode = id - 10;
    else if (id >= 100 && id <= 103)
        setSilently (values[id - 100]);
    else if (id == 200)
        setSilently (0.0);

    stutterKnob.repaint();
}

//==============================================================================
void MainComponent::showKorruptXYWindow()
{
    // The engine takes nothing from the pad's point: moving it changes no sound.
    ::showKorruptXYWindow (korruptXYGrid, korruptXYWindow, [] (float, float) {});
}
