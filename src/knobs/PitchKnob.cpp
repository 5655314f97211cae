/*
 * Holds a pitch offset in octaves, clamped to plus or minus rangeSemitones / 12, and paints it as
 * a dial with one tick per octave. setValue and setRange store the value and repaint without
 * notifying anyone. changeByUser, which the base class calls, and menu picks through
 * handleRangeMenuResult go through setValue and then fire onValueChange. A right press or a
 * popup-menu click opens an asynchronous menu, and its result is handled only if the knob still
 * exists.
 */
#include "knobs/PitchKnob.h"

#include "knobs/SimpleKnobDesign.h"

#include <cmath>

PitchKnob::PitchKnob()
    : BubbleValueKnob ({ 0.02f, 0.25f, 0.0f }, false)
{
}

PitchKnob::~PitchKnob() = default;

void PitchKnob::setValue (float octaves)
{
    // NaN or infinite input is dropped, leaving the value, the display and the bubble unchanged.
    if (! std::isfinite (octaves))
        return;

    // The value is clamped to the current range: with a range of 24, an input of 3 octaves is
    // stored as 2.
    value = juce::jlimit (-limit(), limit(), octaves);
    repaint();
    refreshBubble();
}

void PitchKnob::setRange (int semitones)
{
    rangeSemitones = semitones;
    // Re-running setValue clamps the stored value into the new range, so going from 48 to 12 turns
    // 3 octaves into 1.
    setValue (value);
}

void PitchKnob::setPreserveLength (bool shouldPreserve)
{
    preserveLength = shouldPreserve;
    repaint();
    // Unlike setValue and setRange, this setter notifies, so menu items 1 and 2 reach the owner
    // through onModeChange.
    if (onModeChange)
        onModeChange (preserveLength);
}

void PitchKnob::changeByUser (float octaves)
{
    setValue (octaves);
    if (onValueChange)
        onValueChange (value);
}

juce::Rectangle<float> PitchKnob::bubbleBox() const
{
    const auto geo = simpleknob::Geometry::of (getWidth(), getHeight());
    return { geo.cx - 25.0f, geo.cy - geo.r - 29.0f, 50.0f, 18.0f };
}

void PitchKnob::mouseDown (const juce::MouseEvent& e)
{
    // isPopupMenu also covers modifier-clicks that stand for a right click; for such a press the
    // base class's handling is skipped.
    if (e.mods.isRightButtonDown() || e.mods.isPopupMenu())
    {
        showRangeMenu();
        return;
    }

    BubbleValueKnob::mouseDown (e);
}

void PitchKnob::released()
{
    if (onRelease)
        onRelease();
    repaint();
}

juce::String PitchKnob::valueText (float octaves)
{
    // Anything within 0.01 of zero reads "0 oct". Other values show two decimals, for example
    // "+0.50 oct", and the minus sign comes from the number itself.
    if (std::abs (octaves) < 0.01f)
        return "0 oct";

    return (octaves > 0.0f ? "+" : "") + juce::String (octaves, 2) + " oct";
}

juce::PopupMenu PitchKnob::createRangeMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Pitch Mode");
    // handleRangeMenuResult dispatches on these IDs: 1..7 for modes, the reset and the jumps, and
    // 10..12 for ranges.
    menu.addItem (1, "LengthChangeOn (Varispeed)", true, ! preserveLength);
    menu.addItem (2, "LengthChangeOff (Preserve Length)", true, preserveLength);
    menu.addSeparator();

    juce::PopupMenu ranges;
    // A tick marks the current range; a range other than 12, 24 or 48 ticks none.
    ranges.addItem (10, "+/- 12 semitones (1 octave)", true, rangeSemitones == 12);
    ranges.addItem (11, "+/- 24 semitones (2 octaves)", true, rangeSemitones == 24);
    ranges.addItem (12, "+/- 48 semitones (4 octaves)", true, rangeSemitones == 48);
    menu.addSubMenu ("ModularPitch", ranges);
    menu.addSeparator();
    menu.addItem (3, "Reset to 0");
    menu.addSeparator();
    menu.addItem (4, "Set to -1 Octave");
    menu.addItem (5, "Set to +1 Octave");
    menu.addItem (6, "Set to -12 Semitones");
    menu.addItem (7, "Set to +12 Semitones");
    return menu;
}

void PitchKnob::showRangeMenu()
{
    // The knob can be deleted while the menu is open; the SafePointer then reads null, and the
    // result is dropped.
    juce::Component::SafePointer<PitchKnob> safeThis (this);
    createRangeMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [safeThis] (int id)
    {
        if (safeThis != nullptr)
            safeThis->handleRangeMenuResult (id);
    });
}

void PitchKnob::handleRangeMenuResult (int id)
{
    switch (id)
    {
        case 1:  setPreserveLength (false); break;
        case 2:  setPreserveLength (true); break;
        case 3:  setValue (0.0f); break;
        case 4:
        // Twelve semitones are one octave, so items 4 and 6 both land on -1, and items 5 and 7
        // both land on +1.
        case 6:  setValue (-1.0f); break;
        case 5:
        case 7:  setValue (1.0f); break;
        case 10:
        case 11:
        case 12:
        {
            // A narrower range that pulls the value in moves the pitch with it; else nothing fires.
            const auto before = value;
            setRange (id == 10 ? 12 : id == 11 ? 24 : 48);

            if (value == before)
                return;

            break;
        }
        // A dismissed menu (ID 0) and any unknown ID return without notifying.
        default: return;
    }

    // Mode items also reach this point, so they fire onValueChange with the unchanged value as
    // well as onModeChange.
    if (onValueChange)
        onValueChange (value);
}

void PitchKnob::paint (juce::Graphics& g)
{
    paintScale (g);
    paintBody (g);

    const auto geo = simpleknob::Geometry::of (getWidth(), getHeight());
    simpleknob::drawCaption (g, geo, "PITCH");

    if (preserveLength)
    {
        const juce::Rectangle<float> badge (geo.cx + geo.r - 4.0f, geo.cy - geo.r - 4.0f, 16.0f, 10.0f);
        g.setColour (juce::Colour (0xff00cc66));
        g.fillRoundedRectangle (badge, 3.0f);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (7.0f, juce::Font::bold));
        g.drawText ("LP", badge, juce::Justification::centred, false);
    }
}

void PitchKnob::paintScale (juce::Graphics& g) const
{
    const auto geo = simpleknob::Geometry::of (getWidth(), getHeight());
    const auto radius = geo.r + 8.0f;
    simpleknob::drawTrack (g, geo, radius);

    // Integer division: a range of 48 gives 4 octaves, so nine ticks run from -4 to 4.
    const auto octaves = rangeSemitones / 12;

    for (int i = -octaves; i <= octaves; ++i)
    {
        const auto centre = i == 0;
        // Tick i sits at position (i + octaves) / (2 * octaves): the lowest tick is at 0, zero is
        // at 0.5 (straight up), and the highest is at 1.
        const auto angle = simpleknob::Geometry::angleFor ((float) (i + octaves) / (float) (2 * octaves));
        g.setColour (centre ? juce::Colour (0xff00ff88) : juce::Colour (0xff666688));
        simpleknob::drawRadialLine (g, geo, angle, radius - 2.0f - (centre ? 6.0f : 4.0f), radius - 2.0f,
                                    centre ? 2.0f : 1.0f);
    }
}

void PitchKnob::paintBody (juce::Graphics& g) const
{
    const auto geo = simpleknob::Geometry::of (getWidth(), getHeight());

    simpleknob::drawRoundBody (g, geo, juce::Colour (0xff88ddee), juce::Colour (0xff66aacc), juce::Colour (0xff446688),
                               juce::Colour (0xff334455));
    // The pointer maps -limit..limit onto 0..1: with a range of 24, a value of 1 gives (1 + 2) / 4
    // = 0.75. Within 0.05 octave of zero the dot takes its centre colour.
    simpleknob::drawPointerAndDot (g, geo, simpleknob::Geometry::angleFor ((value + limit()) / (2.0f * limit())),
                                   juce::Colour::fromRGBA (0x00, 0xff, 0xaa, 128), juce::Colour (0xff00ffcc),
                                   std::abs (value) < 0.05f ? juce::Colour (0xff00ff88) : juce::Colour (0xffffaa00));
}

void PitchKnob::paintBubble (juce::Graphics& g, juce::Rectangle<float> box) const
{
    simpleknob::drawValueBox (g, box, juce::Colour (0xff00ddff), valueText (value));
}
