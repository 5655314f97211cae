#include "main/MacroKnobMenus.h"

#include "knobs/MetaControlKnob.h"
#include "knobs/SpatialMaxKnob.h"
#include "knobs/ToneMaxEngines.h"
#include "main/ParameterRandomiser.h"

namespace macromenus
{
namespace
{
    // One readout line: a float target shown with `places` decimals (-1: the integer part), or a
    // switch target. id 0 stands for a separator.
    template <typename Targets>
    struct Readout
    {
        int id;
        const char* label;
        float Targets::* value;
        int places;
        const char* unit;
        float scale = 1.0f;
        bool Targets::* flag = nullptr;
        const char* offText = nullptr;
    };

    template <typename Targets>
    juce::String readoutText (const Readout<Targets>& r, const Targets& t)
    {
        if (r.flag != nullptr)
        {
            const bool on = t.*(r.flag);
            return on ? switchText (true, r.label) : switchText (false, r.offText != nullptr ? r.offText : r.label);
        }

        const auto v = t.*(r.value) * r.scale;
        const auto number = r.places < 0 ? juce::String ((int) v) : juce::String (v, r.places);
        return juce::String (r.label) + number + r.unit;
    }

    template <typename Targets>
    void addReadouts (juce::PopupMenu& menu, const char* name, std::initializer_list<Readout<Targets>> rows, const Targets& t)
    {
        juce::PopupMenu sub;
        for (const auto& r : rows)
        {
            if (r.id == 0)
                sub.addSeparator();
            else
                sub.addItem (r.id, readoutText (r, t), false);
        }
        menu.addSubMenu (name, sub);
    }

    using S = SpaceTargets;
    using T = TimeProTargets;
    constexpr int whole = -1;

    Readout<T> flagRow (int id, const char* label, bool T::* flag, const char* offText = nullptr)
    {
        return { id, label, nullptr, 0, "", 1.0f, flag, offText };
    }

    const Readout<S> separatorS { 0, "", nullptr, 0, "" };
    const Readout<T> separatorT { 0, "", nullptr, 0, "" };

    /** A switch item: its id, its state and its text without the state prefix. */
    struct Switch { int id; bool on; const char* text; };

    /** The title line, by level: above 0.7, above 0.3, or the rest. */
    struct Titles { const char* top; const char* middle; const char* low; };

    // The ToneMax, SpatialMax and TexturePro menus open alike: a disabled title chosen by the
    // knob's level, the MODE switches, then the LOCK switches where the knob has any.
    juce::PopupMenu openKnobMenu (float level, const Titles& titles, std::initializer_list<Switch> modes,
                                  std::initializer_list<Switch> locks = {})
    {
        juce::PopupMenu menu;
        menu.addItem (1, level > 0.7f ? titles.top : level > 0.3f ? titles.middle : titles.low, false);
        menu.addSeparator();
        menu.addSectionHeader ("MODE");
        for (const auto& m : modes)
            menu.addItem (m.id, switchText (m.on, m.text));

        if (locks.size() > 0)
        {
            menu.addSeparator();
            menu.addSectionHeader ("LOCK (Protect from randomization)");
            for (const auto& l : locks)
                menu.addItem (l.id, switchText (l.on, l.text));
            menu.addSeparator();
        }
        return menu;
    }

    void addPresets (juce::PopupMenu& menu, std::initializer_list<const char*> names, const char* reset)
    {
        menu.addSeparator();
        menu.addSectionHeader ("PRESETS");
        int id = 100;
        for (auto* n : names)
            menu.addItem (id++, n);
        menu.addSeparator();
        menu.addItem (200, reset);
    }
}

juce::String switchText (bool on, const juce::String& text)
{
    return (on ? "[X] " : "[ ] ") + text;
}

juce::PopupMenu buildToneMax (const ToneMaxState& s)
{
    auto menu = openKnobMenu (s.coupling, { "TONEMAX: CATASTROPHIC MODE", "TONEMAX: CHAOS COUPLING ACTIVE", "TONEMAX: MINIMAL" },
                              { { 5, s.eqOverdrive, "OVERDRIVE (Extreme Ranges)" } });
    tonemaxengines::addEngineItems (menu, s.korruptActive, s.mashEnabled);
    addPresets (menu, { "Gentle Coupling (25%)", "Moderate Chaos (50%)", "Intense Fusion (75%)", "FULL TONEMAX (100%)" },
                "Reset TONEMAX");
    return menu;
}

juce::PopupMenu buildMasterPro (const MasterProState& s)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("MASTER CONTROL");
    menu.addItem (1, "PitchReactiveMacro", true, s.pitchReactive);
    menu.addSeparator();
    menu.addItem (2, "OVERDRIVE (All Macros)", true, s.overdriveAll);
    return menu;
}

juce::PopupMenu buildSpatialMax (const SpatialMaxState& s)
{
    auto menu = openKnobMenu (s.value / 100.0f, { "SPATIALMAX: MAXIMUM DEPTH", "SPATIALMAX: IMMERSIVE", "SPATIALMAX: SUBTLE" },
                              { { 5, s.overdrive, "OVERDRIVE (Extreme Ranges)" }, { 6, s.midSide, "Mid/Side Processing" },
                                { 7, s.linkStereo, "Link Stereo (L/R)" } },
                              { { 20, s.lockBassWidth, "Lock Bass Width" }, { 21, s.lockCrossovers, "Lock Crossovers" },
                                { 22, s.lockMidSideGains, "Lock M/S Gains" } });

    const auto& t = s.targets;
    addReadouts<S> (menu, "Delay", {
        { 300, "Time: ", &S::delayTime, whole, " ms" }, { 301, "Feedback: ", &S::delayFeedback, whole, "%" },
        { 302, "Mix: ", &S::delayMix, whole, "%" }, { 303, "HPF: ", &S::delayHpf, whole, " Hz" },
        { 304, "Stereo: ", &S::delayStereo, 1, " ms" }, { 305, "Mod Depth: ", &S::delayModDepth, 1, " ms" },
        { 306, "Mod Rate: ", &S::delayModRate, 2, " Hz" }, { 307, "Duck: ", &S::delayDuck, whole, " dB" },
        { 308, "Pan: ", &S::delayPan, 2, "" }, { 309, "Ping-Pong: ", &S::pingPong, whole, "%", 100.0f } }, t);
    addReadouts<S> (menu, "Reverb", {
        { 310, "Size: ", &S::reverbSize, 2, "" }, { 311, "Decay: ", &S::reverbDecay, 1, " s" },
        { 312, "Mix: ", &S::reverbMix, whole, "%" }, { 313, "Lo Cut: ", &S::reverbLoCut, whole, " Hz" },
        { 314, "Hi Cut: ", &S::reverbHiCut, whole, " Hz" }, { 315, "Mod Rate: ", &S::reverbModRate, 2, " Hz" },
        { 316, "Duck: ", &S::reverbDuck, whole, " dB" } }, t);
    addReadouts<S> (menu, "Stereo FX", {
        { 320, "WIDTH: ", &S::width, whole, "%" }, { 321, "BALANCE: ", &S::balance, whole, "" },
        { 322, "PAN: ", &S::pan, 2, "" }, { 323, "Rotation: ", &S::rotation, whole, " deg" }, separatorS,
        { 324, "Mid Gain: ", &S::midGain, 1, " dB" }, { 325, "Side Gain: ", &S::sideGain, 1, " dB" }, separatorS,
        { 326, "Mono Freq: ", &S::monoFreq, whole, " Hz" }, { 327, "Lo Xover: ", &S::loXover, whole, " Hz" },
        { 328, "Hi Xover: ", &S::hiXover, whole, " Hz" }, separatorS,
        { 329, "Lo Width: ", &S::loWidth, whole, "%" }, { 330, "Mid Width: ", &S::midWidth, whole, "%" },
        { 331, "Hi Width: ", &S::hiWidth, whole, "%" } }, t);
    addReadouts<S> (menu, "Binaural/Interaural", {
        { 340, "ILD: ", &S::ild, 1, " dB" }, { 341, "ITD: ", &S::itd, whole, " us" },
        { 342, "IACC: ", &S::iacc, whole, "%" }, { 343, "L Delay: ", &S::leftDelay, whole, " us" },
        { 344, "R Delay: ", &S::rightDelay, whole, " us" }, { 345, "Phase Rot: ", &S::phaseRotation, whole, " deg" } }, t);
    addReadouts<S> (menu, "Atomizer", {
        { 350, "Intensity: ", &S::atomIntensity, whole, "%" }, { 351, "Depth: ", &S::atomDepth, 1, " ms" },
        { 352, "Feedback: ", &S::atomFeedback, whole, "%" }, { 353, "Rate: ", &S::atomRate, 2, " Hz" }, separatorS,
        { 354, "Excite: ", &S::atomExcite, whole, "%" }, { 355, "Char: ", &S::atomChar, whole, "%" },
        { 356, "St.Offset: ", &S::atomStereoOffset, whole, " deg" }, { 357, "Tone: ", &S::atomTone, 1, " dB" } }, t);
    addReadouts<S> (menu, "Dynamics", {
        { 360, "Threshold: ", &S::dynThreshold, whole, " dB" }, { 361, "Ratio: ", &S::dynRatio, 1, ":1" },
        { 362, "Attack: ", &S::dynAttack, whole, " ms" }, { 363, "Release: ", &S::dynRelease, whole, " ms" } }, t);

    addPresets (menu, { "Subtle Space (25%)", "Medium Depth (50%)", "Deep Immersion (75%)", "FULL SPATIALMAX (100%)" },
                "Reset SPATIALMAX");
    return menu;
}

juce::PopupMenu buildTexturePro (const TextureProState& s)
{
    auto menu = openKnobMenu (s.value / 100.0f, { "TEXTUREPRO: MAXIMUM TEXTURE", "TEXTUREPRO: TRANSFORMING", "TEXTUREPRO: SUBTLE" },
                              { { 5, s.overdrive, "OVERDRIVE (Extreme Ranges)" } },
                              { { 20, s.lockHalfTime, "Lock Half Time" }, { 21, s.lockSlicer, "Lock Slicer" },
                                { 22, s.lockStutter, "Lock Stutter" }, { 23, s.lockDynamics, "Lock Dynamics" },
                                { 24, s.lockCharacter, "Lock Character" } });

    const auto& t = s.targets;
    addReadouts<T> (menu, "Half Time", {
        { 300, "Time: ", &T::halfTime, 2, "x" }, { 301, "Smooth: ", &T::halfSmooth, whole, "%" },
        { 302, "Trans: ", &T::halfTrans, whole, "%" }, { 303, "Char: ", &T::halfChar, whole, "%" },
        { 304, "Mix: ", &T::halfMix, whole, "%" }, flagRow (305, "Tape", &T::tape) }, t);
    addReadouts<T> (menu, "Slicer", {
        { 310, "Length: ", &T::slicerLength, whole, " ms" }, { 311, "Rate: ", &T::slicerRate, 1, "" },
        { 312, "Mix: ", &T::slicerMix, whole, "%" }, flagRow (313, "Trigger", &T::slicerTrigger),
        flagRow (314, "Latch", &T::slicerLatch) }, t);
    addReadouts<T> (menu, "Stutter", {
        { 320, "Length: ", &T::stutterLength, whole, " ms" }, { 321, "Rate: ", &T::stutterRate, 1, "" },
        { 322, "Decay: ", &T::stutterDecay, whole, "%" }, { 323, "Mix: ", &T::stutterMix, whole, "%" },
        flagRow (324, "Trigger", &T::stutterTrigger), flagRow (325, "Latch", &T::stutterLatch) }, t);
    addReadouts<T> (menu, "Dynamics", {
        { 330, "Slope: ", &T::slope, whole, " dB/oct" }, { 331, "Trim: ", &T::trim, 1, " dB" },
        { 332, "Threshold: ", &T::threshold, whole, " dB" }, { 333, "Attack: ", &T::attack, whole, " ms" },
        { 334, "Attenuation: ", &T::attenuation, whole, " dB" }, { 335, "Release: ", &T::release, whole, " ms" },
        separatorT, flagRow (336, "Dyn ON", &T::dynamicsOn, "Dyn OFF") }, t);
    addReadouts<T> (menu, "Character", {
        { 340, "Drive: ", &T::drive, whole, "%" }, { 341, "Character: ", &T::character, whole, "%" },
        { 342, "Air: ", &T::air, whole, "%" }, { 343, "Density: ", &T::density, whole, "%" },
        { 344, "Saturation: ", &T::saturation, whole, "%" }, separatorT,
        flagRow (345, "Soft Clip", &T::softClip), flagRow (346, "Tube", &T::tube) }, t);
    addReadouts<T> (menu, "Modulation", {
        { 350, "Dry: ", &T::dry, whole, "%" }, { 351, "LFO Rate: ", &T::lfoRate, 2, " Hz" },
        { 352, "Rate Curve: ", &T::rateCurve, whole, "%" }, { 353, "Rate Fine: ", &T::rateFine, 1, "%" },
        { 354, "Res Q: ", &T::resQ, 1, "" }, { 355, "Res Intensity: ", &T::resIntensity, whole, "%" }, separatorT,
        flagRow (356, "Motion", &T::motion), flagRow (357, "BPM Sync", &T::bpmSync) }, t);
    addReadouts<T> (menu, "Content Mode", {
        flagRow (360, "Vocal Mode", &T::vocalMode), flagRow (361, "Drum Mode", &T::drumMode),
        flagRow (362, "Bass Mode", &T::bassMode) }, t);

    addPresets (menu, { "Subtle Texture (25%)", "Medium Transform (50%)", "Deep Texture (75%)", "FULL TEXTUREPRO (100%)" },
                "Reset TEXTUREPRO");
    return menu;
}

juce::PopupMenu buildMetaControl (const MetaControlState& s)
{
    const auto v = s.value / 100.0f;
    juce::PopupMenu menu;
    menu.addItem (1, juce::String ("METACONTROL: ") + (v > 0.8f ? "PULSE DEMON MODE" : v > 0.5f ? "FEEDBACK ACTIVE"
                                                     : v > 0.2f ? "COUPLING ON" : "DORMANT"), false);
    menu.addItem (2, "Energy: " + juce::String ((int) s.energy) + "% | Coupling: " + juce::String ((int) s.coupling) + "%", false);
    menu.addSeparator();
    menu.addSectionHeader ("MODE");
    for (int m = 0; m < 8; ++m)
        menu.addItem (10 + m, switchText (m == s.mode, MetaControlKnob::getModeItemText (m)));
    menu.addSeparator();
    menu.addSectionHeader ("PRESETS");
    const char* presets[] = { "Ambient Drift (Morphing 100%)", "Harmonic Mutation (Constraint 80%)", "Orchestral Swell (Morphing 70%)",
                              "Glitch Engine (Distribution 90%)", "Polyrhythmic Chaos (Morph 80%)", "Feedback Spiral (Feedback 90%)",
                              "Probabilistic Drift (Distribution 60%)", "Recursive Harmonics (Spectral 80%)", "Tidal Cycle (Decay 30%)",
                              "Explosion Sequence (Feedback 100%)", "Theatrical Expression (Cross-Mod 80%)",
                              "Cellular Automaton (Distribution 80%)", "Nocturne Mode (Damping 90%)", "Mechanical Mode (Distribution 20%)" };
    for (int i = 0; i < 14; ++i)
        menu.addItem (100 + i, presets[i]);
    menu.addSeparator();
    menu.addSectionHeader ("SAFETY");
    menu.addItem (200, "Reset Energy (0%)");
    menu.addItem (201, s.limitProtection ? "[X] Limit Protection (Auto-clamp)" : "[ ] Limit Protection");
    menu.addSeparator();
    menu.addItem (300, "Open HUD (Energy Monitor)");
    return menu;
}

MetaPreset metaPreset (int id) noexcept
{
    // Three of the labels promise a different mode and amount from what the preset applies;
    // the menu is kept as it always was, since nothing reaches it.
    static constexpr MetaPreset table[] = { { 0, 100 }, { 2, 80 }, { 0, 70 }, { 3, 90 }, { 4, 90 }, { 3, 60 }, { 4, 80 },
                                            { 7, 80 }, { 6, 30 }, { 4, 100 }, { 1, 80 }, { 3, 80 }, { 5, 90 }, { 3, 20 } };
    if (id < 100 || id > 113)
        return { -1, 0.0f };
    return table[id - 100];
}

void applySpatialMaxResult (int id, SpatialMaxKnob& knob, ParameterRandomiser& r)
{
    auto toggle = [] (bool& flag) { flag = ! flag; };

    switch (id)
    {
        case 5:   knob.setOverdrive (! knob.isOverdrive()); break;
        case 6:   toggle (r.midSideProcessing); break;
        case 7:   toggle (r.linkStereo); break;
        case 20:  toggle (r.lockBassWidth); break;
        case 21:  toggle (r.lockCrossovers); break;
        case 22:  toggle (r.lockMidSideGains); break;
        default:
            if ((id >= 100 && id <= 103) || id == 200)
            {
                // The randomiser keeps its amount until the knob itself reports a change.
                knob.slider.setValue (id == 200 ? 0.0 : 25.0 * (id - 99), juce::dontSendNotification);
                knob.updateTitle();
            }
            break;
    }

    knob.repaint();
}

void applyMetaControlResult (int id, MetaControlKnob& knob, ParameterRandomiser& r)
{
    if (id >= 10 && id <= 17)
    {
        r.metaControlMode = knob.mode = id - 10;
    }
    else if (const auto preset = metaPreset (id); preset.mode >= 0)
    {
        r.metaControlMode = knob.mode = preset.mode;
        knob.slider.setValue (preset.value, juce::dontSendNotification);
        knob.updateTitle();
    }
    else if (id == 200)
    {
        r.metaEnergy = 0.0f;
        r.metaOverloadSeconds = 0.0f;
        knob.energy = 0.0f;
    }
    else if (id == 201)
    {
        r.limitProtection = ! r.limitProtection;
    }

    knob.repaint();
}
}
