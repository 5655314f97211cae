/*
 * Paints a rotary knob in neon green on a dark face, whose outer glow and lit centre cap brighten
 * with the slider position, and gives its value box matching colours. The centre, bezel, face and
 * cap radii, pointer angle and caption area come from KnobGeometry, and drawing stops when it
 * reports the area undrawable. Layers go back to front: drop shadow, bezel, face, sheen, glow
 * rings, cap, pointer, then the slider's name as a caption.
 */
#include "controls/NeonGreenKnobLookAndFeel.h"

#include "controls/SilverKnobLookAndFeel.h"

namespace
{
    juce::ColourGradient vertical (juce::Colour top, float x, float y1, juce::Colour bottom, float y2)
    {
        return juce::ColourGradient (top, x, y1, bottom, x, y2, false);
    }

    const juce::Colour neon (0xff00ff55);
}

NeonGreenKnobLookAndFeel::NeonGreenKnobLookAndFeel()
{
    // The knobs stand on grey panels, where neon names do not read: a deep green does.
    setColour (knobCaptionColourId, juce::Colour (0xff002e10));
}

void NeonGreenKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPos, float, float, juce::Slider& slider)
{
    const KnobGeometry k (x, y, width, height, sliderPos, 0.2f);

    if (! k.isDrawable())
        return;

    const auto cx = k.centreX, cy = k.centreY, r = k.bezelRadius, f = k.faceRadius, c = k.capRadius;
    const auto p = sliderPos;

    // The drop shadow is offset 3 right and 4 down and drawn first, so every later layer covers
    // it.
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse (cx - r + 3.0f, cy - r + 4.0f, 2.0f * r, 2.0f * r);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff44ff66), cx - r, cy - r,
                                             juce::Colour (0xff115522), cx + r, cy + r, false));
    g.fillEllipse (k.circle (r));

    juce::ColourGradient face (juce::Colour (0xff224428), cx - 0.5f * f, cy - 0.5f * f,
                               juce::Colour (0xff112214), cx + 0.7f * f, cy + 0.7f * f, false);
    face.addColour (0.35, juce::Colour (0xff1a331c));
    face.addColour (0.65, juce::Colour (0xff0f220f));
    g.setGradientFill (face);
    g.fillEllipse (k.circle (f));

    g.setGradientFill (vertical (juce::Colour (0xff66ff88).withAlpha (0.4f), cx, cy - 0.65f * f,
                                 juce::Colour (0xff44ff66).withAlpha (0.0f), cy - 0.15f * f));
    g.fillEllipse (cx - 0.65f * f, cy - 0.9f * f, 1.3f * f, 0.55f * f);

    // Glow runs from 0.3 at the minimum to 1.0 at the maximum; at sliderPos 0.5 it is 0.65, giving
    // the rings alpha 0.195 and 0.0975.
    const auto glow = 0.7f * p + 0.3f;
    g.setColour (neon.withAlpha (0.3f * glow));
    g.drawEllipse (k.circle (r + 3.0f), 4.0f);
    g.setColour (neon.withAlpha (0.15f * glow));
    g.drawEllipse (k.circle (r + 6.0f), 3.0f);

    // A dark disc one pixel larger than the cap sits behind it as its rim.
    g.setColour (juce::Colour (0xff111111));
    g.fillEllipse (k.circle (c + 1.0f));

    // Above 1 % the cap lights, with a halo and a centre spot whose alpha equals the position; at
    // or below it the cap is drawn unlit, so a knob at its minimum shows no light.
    if (p > 0.01f)
    {
        g.setColour (neon.withAlpha (0.5f * p));
        g.fillEllipse (k.circle (c + 4.0f));
        g.setGradientFill (vertical (juce::Colour (0xff88ffaa), cx, cy - 0.5f * c, juce::Colour (0xff00ff44), cy + 0.5f * c));
        g.fillEllipse (k.circle (c));
        g.setColour (juce::Colour (0xffccffdd).withAlpha (p));
        g.fillEllipse (cx - 0.35f * c, cy - 0.35f * c, 0.7f * c, 0.7f * c);
    }
    else
    {
        g.setColour (juce::Colour (0xff0a1a0a));
        g.fillEllipse (k.circle (c));
    }

    // The same white reflection is laid on the cap whether lit or not.
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.fillEllipse (cx - 0.45f * c, cy - 0.65f * c, 0.8f * c, 0.4f * c);

    // The pointer runs from half to 0.85 of the bezel radius and is stroked twice: a wide
    // translucent line for glow, then a narrow solid one.
    const auto inner = k.pointAt (k.angle, 0.5f * r);
    const auto outer = k.pointAt (k.angle, 0.85f * r);
    g.setColour (neon.withAlpha (0.5f));
    g.drawLine (inner.x, inner.y, outer.x, outer.y, 4.0f);
    g.setColour (neon);
    g.drawLine (inner.x, inner.y, outer.x, outer.y, 2.0f);

    // Read from the slider first, so the deep green set in the constructor applies unless the
    // slider sets its own caption colour.
    g.setColour (slider.findColour (knobCaptionColourId));
    g.setFont (juce::Font ("Times New Roman", 9.0f, juce::Font::bold));
    g.drawText (slider.getName(), k.captionArea, juce::Justification::centred, true);
}

juce::Label* NeonGreenKnobLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // Recolours the stock text box and makes it editable on single and double click, keeping edits
    // when focus is lost; the slider owns the returned label.
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    label->setColour (juce::Label::textColourId, juce::Colour (0xff00ff55));
    label->setColour (juce::Label::backgroundColourId, juce::Colour (0xee111811));
    label->setColour (juce::Label::outlineColourId, juce::Colour (0xff00aa33));
    label->setFont (juce::Font (10.0f));
    label->setEditable (true, true, false);
    return label;
}
