#pragma once

#include "controls/StepTimer.h"
#include "controls/BackdropPaintCache.h"
#include "controls/InscriptionLookAndFeel.h"
#include "controls/OnScreen.h"
#include "controls/ParamSlider.h"
#include "effects/smarteq/SmartEQDsp.h"
#include "effects/smarteq/SmartEQProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class SmartEQHeadsUpDisplay;
class SmartEQHeadsUpDisplay2;

/** The six-band dynamic equaliser's panel: band records that the controls, the presets, the
    reset and the randomiser's macro EQ write on the message thread, and the processor it owns,
    which the effect chain runs on the audio thread.

    The audio thread never reads the band records themselves: every change publishes a copy
    of all six bands to the processor as one set, and the global knobs write its atomics. */
class SmartEQ : public juce::Component,
                private controls::StepTimer
{
public:
    static constexpr int numBands = smarteq::numBands;

    using FilterType = smarteq::FilterType;

    //==============================================================================
    // The panel's own looks. They read the paint clock (below) for the LEDs' blinking and pulsing.

    /** Grey knob with a blue pointer: the global knobs. */
    class EQKnobLnF : public juce::LookAndFeel_V4
    {
    public:
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    };

    /** The grey knob with a thinner pointer and the knob's name under it (kept, set on no control). */
    class SilverKnobLnF : public juce::LookAndFeel_V4
    {
    public:
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    };

    /** Sky-blue ring, silver cap and an LED whose state follows the position. */
    class ColoredLEDKnobLnF : public juce::LookAndFeel_V4
    {
    public:
        void setLEDColour (juce::Colour c) noexcept { ledColour = c; }
        juce::Colour getLEDColour() const noexcept { return ledColour; }

        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    private:
        juce::Colour ledColour { 0xff00ff88 };
    };

    struct FaderLedColours;

    /** Hardware fader with a layered cap and a value-coloured, pulsing LED: the gain faders. */
    class VerticalFaderLnF : public juce::LookAndFeel_V4
    {
    public:
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                               juce::Slider&) override;
        juce::Label* createSliderTextBox (juce::Slider&) override;

        /** The fader's well and scale, behind the cap. */
        static void drawTrack (juce::Graphics&, int x, int y, int width, int height);

        /** The cap with its LED, left edge `capLeft`, top `capTop`, width `capWidth`, drawn
            without the clip the fader's paint narrows to them. */
        static void drawCapAndLed (juce::Graphics&, juce::Slider&, float capLeft, float capTop, float capWidth);

        /** The panel's backdrop, over which each fader's well is kept once drawn; faders the
            panel marks clear of their siblings copy it in place of drawing it. */
        void setBackdrop (std::function<BackdropPaintCache::Backdrop()> source) { backdrop = std::move (source); }
        void setBackdropClear (const juce::Slider& fader, bool clear) { setBackdropClear (fader, clear, {}); }

        /** The same for a fader whose siblings painted before it reach into `coveredBelow`
            (whole rows, in its own coordinates): the kept pixels stay out of those rows, which
            are drawn afresh. */
        void setBackdropClear (const juce::Slider& fader, bool clear, const juce::RectangleList<int>& coveredBelow)
        {
            auto& kept = tracks[&fader];
            kept.clear = clear;
            kept.coveredBelow = coveredBelow;
        }

        /** The rows of `fader` that its last paint drew the LED through (its own coordinates,
            as wide as the fader); empty before its first paint. */
        juce::Rectangle<int> ledRows (const juce::Slider& fader) const
        {
            const auto found = ledPlaces.find (&fader);
            return found != ledPlaces.end() ? found->second.getIntersection (fader.getLocalBounds()) : juce::Rectangle<int>();
        }

        /** Lets go of the LEDs' kept looks (the panel closed); they are drawn again as needed. */
        void forgetKeptLeds()
        {
            for (auto& [fader, kept] : tracks)
                kept.leds.clear();
        }

        /** How many LED looks the faders keep between them. */
        std::size_t keptLedCount() const
        {
            std::size_t n = 0;
            for (const auto& [fader, kept] : tracks)
                n += kept.leds.size();
            return n;
        }

    private:
        /** Where a paint puts the well and the cap, and the rows the cap is drawn through. */
        struct Place
        {
            juce::Rectangle<int> track;
            float capLeft, capTop, capWidth;
            juce::Rectangle<int> capRows;

            bool operator== (const Place& o) const noexcept
            {
                return track == o.track && capLeft == o.capLeft && capTop == o.capTop
                    && capWidth == o.capWidth && capRows == o.capRows;
            }
            bool operator!= (const Place& o) const noexcept { return ! operator== (o); }
        };

        struct KeptTrack;

        /** The fader's kept well and cap, drawn over the backdrop at `place`, or null. */
        KeptTrack* keptTrackAndCap (juce::Graphics&, juce::Slider&, const Place&);
        static void drawKept (juce::Graphics&, const KeptTrack&);
        static void drawTrackAndCap (juce::Graphics&, const Place&);

        /** The LED's rows over the kept well and cap, drawn with `colours` (whose fingerprint
            is `shown`), kept from the first time they were drawn; null where they cannot be. */
        const juce::Image* keptLedRows (KeptTrack&, std::uint64_t shown, const FaderLedColours& colours);

        // A pulse runs through some 730 sets of colours (whole steps of alpha), so a fader keeps
        // them all: fewer, and a pulse that comes round again finds its colours gone.
        static constexpr std::size_t maxKeptLeds = 800;

        struct KeptLed
        {
            juce::Image pixels;   // the LED's rows, as wide as the fader
            std::uint32_t lastUse = 0;
        };

        struct KeptTrack
        {
            bool clear = false;
            juce::RectangleList<int> coveredBelow;
            juce::Rectangle<int> bounds;
            Place place {};
            const juce::ImagePixelData* backdropImage = nullptr;
            juce::Image pixels;

            // Of the LED, over these pixels: the rows it is drawn through, and its looks so far.
            juce::Rectangle<int> ledRows;
            std::unordered_map<std::uint64_t, KeptLed> leds;
            std::uint32_t ledUses = 0;
        };

        std::function<BackdropPaintCache::Backdrop()> backdrop;
        std::map<const juce::Slider*, KeptTrack> tracks;
        std::map<const juce::Slider*, juce::Rectangle<int>> ledPlaces;
    };

    /** A plain fader with a tick scale (kept, set on no control). */
    class FaderLnF : public juce::LookAndFeel_V4
    {
    public:
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                               juce::Slider&) override;
    };

    /** Dark square box with a star when on: the band switches. */
    class StarCheckboxLnF : public juce::LookAndFeel_V4
    {
    public:
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    };

    /** Glossy sky-blue plate with bold serif text: the band numbers. */
    class InscriptionLabelLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawLabel (juce::Graphics&, juce::Label&) override;
    };

    /** The framework's own look (kept, set on no control). */
    class WhiteTooltipLookAndFeel : public juce::LookAndFeel_V4 {};

    /** The clock the looks animate by, in milliseconds; tests set their own. Message thread. */
    static void setPaintClock (std::function<double()> clockMs);
    static double paintClockMs();

    struct LedState { bool lit; float brightness; };

    /** The knob LED at position 0..1 and clock reading `nowMs`. */
    static LedState ledKnobState (float position, double nowMs) noexcept;

    /** The fader LED's colour for a value in dB, and its brightness over [minimum, maximum]. */
    static juce::Colour faderLedColour (double value) noexcept;
    static float faderLedBrightness (double value, double minimum, double maximum, double nowMs) noexcept;
    static constexpr double faderPulseMoments = 128.0;   // moments a pulse shows, evenly spaced

    /** Every colour the fader LED's shapes take from its colour and brightness. The colours are
        whole steps of alpha: brightnesses a frame apart often give the same ones, and then the
        same pixels. */
    struct FaderLedColours
    {
        juce::Colour outerGlow, middleGlow, innerGlow, lensTop, lensMiddle, lensBottom, highlight, spark, rim, gleam;

        /** A fingerprint of all of them. */
        std::uint64_t fingerprint() const noexcept;
    };
    static FaderLedColours faderLedColours (juce::Colour led, float brightness) noexcept;

    /** Top of the fader cap for the slider position, kept inside the track. */
    static float faderCapTop (float sliderPos, int y, int height) noexcept;

    //==============================================================================
    /** Feeds the second heads-up display with the band and key of the control under the mouse. */
    class KnobHoverListener : public juce::MouseListener
    {
    public:
        struct Entry { std::int32_t band; juce::String key; };

        explicit KnobHoverListener (SmartEQ& panel) : owner (panel) {}
        ~KnobHoverListener() override;

        void registerControl (juce::Component& control, int band, const juce::String& key);
        const std::map<juce::Component*, Entry>& getEntries() const noexcept { return entries; }

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;

    private:
        SmartEQ& owner;
        std::map<juce::Component*, Entry> entries;
    };

    class EQGraphPopup;
    class GroupWindow;

    /** One band's settings. The filter state, the detector envelope and the motion phase belong
        to the audio thread; read them through getEnvelopeDb and getMotionPhase. */
    struct Band
    {
        bool enabled = true;
        std::int32_t filterType = smarteq::bell;
        float frequencyHz = 1000.0f;
        float gainLeftDb = 0.0f;
        float gainRightDb = 0.0f;
        float q = 1.0f;
        bool linkStereo = true;
        float mixPct = 100.0f;
        bool dynamicOn = false;
        float thresholdDb = -20.0f;
        float ratio = 2.0f;
        float attackMs = 10.0f;
        float releaseMs = 100.0f;
        float saturationPct = 0.0f;
        bool driveOn = false;
        bool softClip = false;
        bool tubeMode = false;
        float widthPct = 100.0f;
        bool motionOn = false;
        float motionRateHz = 1.0f;
        float motionDepthPct = 0.0f;
        bool syncBpm = false;
        float slopeDbPerOct = 12.0f;
        float trimDb = 0.0f;
        float dynRangeDb = 0.0f;
        float balancePct = 0.0f;
        float divergencePct = 0.0f;
        float freqPanPct = 0.0f;
        float haasMs = 0.0f;
        float phaseOffsetDeg = 0.0f;
        float driveThreshDb = -6.0f;
        float driveAmountPct = 0.0f;
        float harmonicsPct = 0.0f;
        float characterPct = 50.0f;
        float warmthPct = 50.0f;
        float airPct = 50.0f;
        float densityPct = 50.0f;
        float randomGainPct = 0.0f;
        float randomFreqPct = 0.0f;
        float randomQPct = 0.0f;
        float randomIntensityPct = 50.0f;
        bool lockBand = false;
        bool lockFreq = false;
        bool lockGain = false;
        bool linkStereo2 = false;
        bool midMode = false;
        bool sideMode = false;
        bool solo = false;
        bool vocalMode = false;
        bool drumMode = false;
        bool bassMode = false;
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        juce::Colour colour;
        std::uint32_t motionRateWrites = 0;
    };

    /** The four large knobs of a band. */
    enum MacroKnob { dynKnob = 0, satKnob, widKnob, lfoKnob, numMacroKnobs };

    /** The 25 small knobs of a band, in creation order. */
    enum BandKnob
    {
        slopeKnob = 0, mixKnob, trimKnob, thresholdKnob, rangeKnob, attackKnob, releaseKnob,
        motionRateKnob, motionDepthKnob, balanceKnob, divergenceKnob, freqPanKnob, haasKnob,
        phaseKnob, driveThreshKnob, driveAmountKnob, harmonicsKnob, characterKnob, warmthKnob,
        airKnob, densityKnob, randomGainKnob, randomFreqKnob, randomQKnob, randomIntensityKnob,
        numBandKnobs
    };

    /** The 18 toggles of a band, in creation order. */
    enum BandToggle
    {
        linkStereoToggle = 0, linkStereo2Toggle, midToggle, sideToggle, enableToggle, soloToggle,
        dynToggle, motionToggle, bpmToggle, driveToggle, softToggle, tubeToggle, lockBandToggle,
        lockFreqToggle, lockGainToggle, vocalToggle, drumToggle, bassToggle, numBandToggles
    };

    SmartEQ();
    ~SmartEQ() override;

    //==============================================================================
    // Audio engine

    /** Stores the device rate and recomputes every band's filter. Message thread (device start),
        with no block in flight. */
    void prepare (double newSampleRate);

    /** Recomputes band `band`'s coefficients from its settings and publishes them. Message thread. */
    void updateFilters (int band);

    /** Processes the block in place through the processor. Audio thread; returns at once while
        bypassed. */
    void process (float* left, float* right, int numSamples) noexcept { processor.process (left, right, numSamples); }

    /** The chain's activity test: not bypassed and at least one band on. Any thread. */
    bool isActive() const noexcept { return processor.isActive(); }

    /** The sound of this panel, for the effect chain. */
    SmartEQProcessor& getProcessor() noexcept { return processor; }

    //==============================================================================
    // Presets, reset and the randomiser's EQ group (message thread)

    void showPresetMenu();
    void applyPreset (int itemId);
    void resetToDefaults();
    void applyMacroEq (float amountPct, const std::array<float, numBands>& gainsDb);
    void applyMacroEq (float amountPct, const float* gainsDb);

    /** The macro knobs' per-band values, the same for all six bands. */
    struct MacroBandSettings
    {
        float thresholdDb, attackMs, releaseMs, drivePct, characterPct, airPct, densityPct,
              motionRateHz, motionDepthPct;
        bool dynamics;
    };

    /** Sets the nine band knobs of every band (and, with `dynamics`, the DYN knob to 50)
        without running their callbacks, and publishes the matching band records as one set.
        Each knob's range limits what it takes. */
    void applyMacroBandSettings (const MacroBandSettings& settings);

    //==============================================================================
    // Fields and controls other parts of the system read or write (message thread)

    bool isBypassed() const noexcept { return processor.isBypassed(); }
    void setBypassed (bool shouldBeBypassed);

    bool isBandEnabled (int band) const;
    void setBandEnabled (int band, bool shouldBeEnabled);

    const Band& getBand (int band) const;

    /** Changes a band's record in one step: `change (Band&)` runs, then the band's
        coefficients are recomputed and the whole set is published. */
    template <typename Fn>
    void modifyBand (int band, Fn&& change)
    {
        auto& rec = bands[(size_t) juce::jlimit (0, numBands - 1, band)];
        const auto rateBefore = rec.motionRateHz;
        change (rec);
        if (rec.motionRateHz != rateBefore)
            ++rec.motionRateWrites;
        updateFilters (band);
    }

    /** The same for all six bands at once, `change (Band&, int band)`, published as one set. */
    template <typename Fn>
    void modifyAllBands (Fn&& change)
    {
        const PublishBatch batch (*this);
        for (int b = 0; b < numBands; ++b)
            modifyBand (b, [&] (Band& rec) { change (rec, b); });
    }

    juce::Slider& getMacroKnob (int band, MacroKnob which);
    juce::Slider& getBandKnob (int band, BandKnob which);
    juce::ToggleButton& getBandToggle (int band, BandToggle which);
    juce::Slider& getGainFader (int band, bool rightSide);
    juce::Slider& getFrequencySlider (int band);
    juce::Slider& getQSlider (int band);
    juce::ComboBox& getTypeBox (int band);
    ParamSlider& getOutputGainKnob() noexcept { return outputGainKnob; }
    ParamSlider& getGlobalMixKnob() noexcept { return globalMixKnob; }
    ParamToggle& getMonoButton() noexcept { return monoButton; }
    juce::TextButton& getBypassButton() noexcept { return bypassButton; }
    /** The BYPASS lettering while the panel is bypassed. */
    static constexpr juce::uint32 bypassOnTextColour = 0xffd01818;
    juce::TextButton& getPresetsButton() noexcept { return presetsButton; }
    juce::String getStatusText() const { return statusLabel.getText(); }

    double getSampleRate() const noexcept { return processor.getSampleRate(); }

    /** What the audio thread last reported for a band's detector, oscillator and motion rate. */
    float getEnvelopeDb (int band) const noexcept   { return processor.getEnvelopeDb (band); }
    float getMotionPhase (int band) const noexcept  { return processor.getMotionPhase (band); }
    float getMotionRateHz (int band) const noexcept { return processor.getMotionRateHz (band); }

    /** The graph's approximate response at `frequencyHz`, in dB. */
    float getDisplayResponseDb (float frequencyHz) const;

    /** The set the audio thread used for its last block. Call only from the thread that runs
        process (tests check that every block ran on one whole published set). */
    const smarteq::Snapshot& getAudioSnapshot() const noexcept { return processor.getAudioSnapshot(); }

    //==============================================================================
    // Windows and displays (message thread)

    /** HUD and HUD 2: create the display on first use, then show or hide it. */
    void toggleHud();
    void toggleHud2();
    SmartEQHeadsUpDisplay* getHud() const noexcept { return hud.get(); }
    SmartEQHeadsUpDisplay2* getHud2() const noexcept { return hud2.get(); }

    /** VIEW: the modal response window, centred on the panel; it deletes itself when closed. */
    EQGraphPopup* openGraphWindow();

    /** A group button: the modal page of band `band`'s group `group`. */
    GroupWindow* openGroupWindow (int band, int group);

    KnobHoverListener& getHoverListener() noexcept { return hoverListener; }
    juce::TextButton& getViewButton() noexcept { return viewButton; }
    juce::TextButton& getHudButton() noexcept { return hudButton; }
    juce::TextButton& getHud2Button() noexcept { return hud2Button; }
    juce::TextButton& getGroupButton (int band, int group);
    juce::Label& getNumberLabel (int band);
    juce::Label& getKnobCaption (int band, BandKnob which);
    ColoredLEDKnobLnF& getLedLook (int index);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    /** A closed panel lets go of its faders' kept LED looks. */
    void visibilityChanged() override;

    /** How many LED looks the gain faders keep (each drawn once, then copied in). */
    std::size_t keptFaderLedCount() const { return verticalFaderLook.keptLedCount(); }

    /** The panel's painted background (title, columns, fader wells) drawn straight onto g, without
        the cache paint() keeps; what the cache holds must match it pixel for pixel. */
    void paintBackground (juce::Graphics& g) const;

    /** The background as paint() leaves it, for the controls that keep their pixels over it;
        none at a pixel scale other than 1. */
    BackdropPaintCache::Backdrop paintBackdrop() noexcept;

    /** Whether the controls keep their pixels between paints (on by default); off, every
        control is drawn afresh, which is what the kept pixels must match. */
    void setKeepingControlPixels (bool shouldKeep);

    /** The timer's frame: what the clock moves on screen is the gain faders' pulsing LEDs and the
        knob LEDs that blink, so each of those is repainted where its light changed since the
        last frame (a fader's LED rows, a knob whole); everything else repaints itself when it
        changes. Nothing while the panel is off screen: showing it draws it whole. */
    void repaintMovingLights();

private:
    struct BandControls
    {
        juce::Label numberLabel;
        juce::ComboBox typeBox;
        juce::Slider frequencySlider;
        juce::Slider gainLeftFader, gainRightFader;
        juce::Slider qSlider;
        std::array<juce::Slider, numMacroKnobs> macroKnobs;
        std::array<juce::Label, numMacroKnobs> macroCaptions;
        std::array<juce::Slider, numBandKnobs> knobs;
        std::array<juce::Label, numBandKnobs> knobCaptions;
        std::array<juce::ToggleButton, numBandToggles> toggles;
    };

    void timerCallback() override;

    void toggleDisplay (juce::Component& display);
    void placeNewDisplay (juce::Component& display, int xOffset);
    void centreOnPanel (juce::Component& window);
    void forgetClosedWindows();
    void registerHoverControls (int band);
    void layoutBand (int band, int x, int columnWidth, int c0, int faderHeight);

    void buildBandControls (int band);
    void buildGlobalControls();
    void onGainFaderChanged (int band, bool rightSide);
    void onMacroKnobChanged (int band, MacroKnob which);
    void onToggleClicked (int band, BandToggle which);
    void setToggleSilently (int band, BandToggle which, bool state);

    void applyFactoryPreset (int presetId);

    /** Copies all six bands into the shared slot, unless a batch is open. */
    void publish();

    struct PublishBatch
    {
        explicit PublishBatch (SmartEQ& o) : owner (o) { ++owner.batchDepth; }
        ~PublishBatch() { if (--owner.batchDepth == 0) owner.publish(); }
        SmartEQ& owner;
    };

    Band& band (int b) { return bands[(size_t) b]; }

    //==============================================================================
    // The looks come before the controls, so the controls go first.
    SilverKnobLnF silverKnobLook;
    FaderLnF faderLook;
    EQKnobLnF eqKnobLook;
    StarCheckboxLnF starLook;
    VerticalFaderLnF verticalFaderLook;
    InscriptionLabelLookAndFeel numberLabelLook;
    std::array<ColoredLEDKnobLnF, 11> ledLooks;
    InscriptionLookAndFeel inscriptionLook;
    WhiteTooltipLookAndFeel tooltipLook;

    SmartEQProcessor processor;
    std::array<Band, numBands> bands;

    std::array<BandControls, numBands> bandControls;
    std::array<int, numBands> lastGainEdited {};

    ParamSlider outputGainKnob, globalMixKnob;
    ParamToggle monoButton { "MONO" };
    juce::TextButton viewButton { "VIEW" }, bypassButton { "BYPASS" }, hudButton { "HUD" },
                     hud2Button { "HUD 2" }, presetsButton { "PRESETS" };
    juce::Label statusLabel;

    std::array<juce::TextButton, numBands * 6> groupButtons;
    std::array<juce::Label, numBands * 6> groupLabels;

    std::unique_ptr<SmartEQHeadsUpDisplay> hud;
    std::unique_ptr<SmartEQHeadsUpDisplay2> hud2;
    KnobHoverListener hoverListener { *this };

    // Windows this panel opened that may still be open; closed ones drop out as null.
    std::vector<juce::Component::SafePointer<juce::Component>> openWindows;

    int batchDepth = 0;

    // The controls whose light the clock moves, and the light each showed at the last frame.
    struct MovingLight
    {
        juce::Slider* control;
        bool fader;
        std::uint64_t shown;

        // The area last repainted for it, with the siblings reaching into it, and where the
        // control and its siblings stood then.
        juce::Rectangle<int> area;
        std::uint64_t layout = 0;
        juce::RectangleList<int> region;
    };
    std::vector<MovingLight> movingLights;
    std::vector<std::pair<const juce::Component*, std::uint64_t>> frameLayouts;
    void findMovingLights();
    void repaintWithOverlaps (MovingLight& light, juce::Rectangle<int> area);

    // The background's gradients cost more than the rest of a paint together, and they only
    // change with the panel's size or the display's pixel scale: paint() draws them from here.
    juce::Image backgroundCache;
    juce::Rectangle<int> backgroundCacheSize;
    float backgroundCacheScale = 0.0f;

    // The knobs, switches and captions keep their finished pixels over the background (they
    // are most of a paint, and change one at a time); the renders share one scratch image.
    // Which of them no sibling overlaps is worked out again whenever the children move.
    void attachPaintCaches();
    void markClearChildren();
    void markFader (juce::Slider& fader, bool clear);
    juce::Image paintScratch;
    juce::Array<juce::Component*> keptChildren;
    std::size_t childLayoutStamp = 0;
    bool keepingControlPixels = true;

    // The lights' ticks stop while the panel is closed.
    controls::ShownTicks shownTicks { *this, *this, 1000 / 120 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmartEQ)
};
