#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The finalizer's floating loudness display: a draggable panel whose readouts and hover
    texts the finalizer's timer writes. It measures nothing itself. */
class TavroFinalizerHUD : public juce::Component
{
public:
    TavroFinalizerHUD();
    ~TavroFinalizerHUD() override;

    /** Shows a control's help text in place of the hint, drawn again only when it differs. */
    void setHoverText (const juce::String& name, const juce::String& range, const juce::String& description);

    /** Asks for a paint when anything the display shows differs from what it showed at the
        last call: a readout's figure as drawn (to a tenth), its colour, the held state or the
        hover text. The finalizer feeds the display every millisecond; most feeds change
        nothing that shows. */
    void repaintIfChanged();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** Where the TRUE PEAK row is drawn; a click there (not a drag) resets it. */
    juce::Rectangle<int> truePeakRowBounds() const noexcept;

    /** The colour of every readout while the readings are held. */
    static constexpr juce::uint32 heldColour = 0xff6a7a7a;

    /** Colour of the true-peak row for a given reading. */
    static juce::Colour truePeakColour (float truePeakDb) noexcept;

    std::function<void()> onClose;
    /** A click on the TRUE PEAK row. */
    std::function<void()> onTruePeakClicked;

    juce::String hoverName;
    juce::String hoverRange;
    juce::String hoverDescription;
    bool hoverActive = false;

    juce::ComponentDragger dragger;
    juce::TextButton closeButton;

    // Until the first feed the loudness rows read as silence, which is what has been measured.
    float integratedLufs = -100.0f;
    float shortTermLufs = -100.0f;
    float momentaryLufs = -100.0f;
    /** The highest true peak since PLAY, a load or a click on it. */
    float truePeakDb = -100.0f;
    float loudnessRange = 0.0f;
    /** Set while the finalizer is bypassed: the readouts are its last measurements, drawn
        greyed, and the footer says they are held. */
    bool readingsHeld = false;

private:
    bool dragging = false;
    juce::String shownWhenRepainted;

    /** Everything paint draws that the feeds change, as one text. */
    juce::String shownText() const;

    void drawReadoutRow (juce::Graphics& g, int x, int& y, const juce::String& label, float value,
                         const juce::String& unit, juce::Colour colour) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavroFinalizerHUD)
};
