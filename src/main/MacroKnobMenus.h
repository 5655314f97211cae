#pragma once

#include "main/RandomiserTargets.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MetaControlKnob;
class ParameterRandomiser;
class SpatialMaxKnob;

/** The macro knobs' right-click menus as they stand at the moment they open: the owner reads
    the flags it shows, builds the menu here and handles the chosen id itself. Switch items
    carry their state as a "[X] " / "[ ] " prefix rather than a tick. */
namespace macromenus
{
    /** "[X] text" or "[ ] text". */
    juce::String switchText (bool on, const juce::String& text);

    struct ToneMaxState { float coupling; bool eqOverdrive, korruptActive, mashEnabled; };
    juce::PopupMenu buildToneMax (const ToneMaxState& s);

    /** MasterPro's menu: PitchReactiveMacro (1) and the overdrive of every group at once (2). */
    struct MasterProState { bool pitchReactive, overdriveAll; };
    juce::PopupMenu buildMasterPro (const MasterProState& s);

    struct SpatialMaxState
    {
        float value;   // 0..100
        bool overdrive, midSide, linkStereo, lockBassWidth, lockCrossovers, lockMidSideGains;
        const SpaceTargets& targets;
    };
    juce::PopupMenu buildSpatialMax (const SpatialMaxState& s);

    struct TextureProState
    {
        float value;   // 0..100
        bool overdrive, lockHalfTime, lockSlicer, lockStutter, lockDynamics, lockCharacter;
        const TimeProTargets& targets;
    };
    juce::PopupMenu buildTexturePro (const TextureProState& s);

    struct MetaControlState { float value; int mode; float energy, coupling; bool limitProtection; };
    juce::PopupMenu buildMetaControl (const MetaControlState& s);

    /** Carries out a SpatialMax menu choice: the knob's own OVERDRIVE (through its setter, so its
        callback runs), the links and locks, and the presets, which move the knob and its title
        without notification. Ends with a repaint of the knob. */
    void applySpatialMaxResult (int id, SpatialMaxKnob& knob, ParameterRandomiser& randomiser);

    /** Carries out a MetaControl menu choice on the randomiser's MetaControl state and the knob. */
    void applyMetaControlResult (int id, MetaControlKnob& knob, ParameterRandomiser& randomiser);

    /** What a MetaControl preset id (100..113) applies as (mode, value); mode -1 for other ids. */
    struct MetaPreset { int mode; float value; };
    MetaPreset metaPreset (int id) noexcept;
}
