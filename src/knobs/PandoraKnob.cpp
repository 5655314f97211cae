/*
 * Turns the Pandora amount and the owner's style weights into a PandoraMapping, and paints the
 * knob's face from that mapping. The constructor, valueStored and the double-click reset each
 * rebuild the mapping through updateMapping, which reads getValue() on a 0..100 scale. The pulse
 * advance and the lamp both take numbers from the knob's own linear congruential generator in
 * draw(), so animation and repaints advance the same seed. paint draws in layers: the body, the
 * lamp, the K/M share bar, the caption and, while the knob is hovered or dragged, the bubble.
 */
#include "knobs/PandoraKnob.h"

#include <cmath>

namespace
{
    // A non-finite input such as NaN or infinity becomes 0 rather than a bound, so a NaN amount
    // maps the same way as zero.
    float clamp01 (float v) noexcept { return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f; }

    EngineAmountKnob::Palette pandoraPalette()
    {
        using C = juce::Colour;
        return { C (0xff888888), C (0xffcccccc), C (0xffcc4444),
                 C (0xffeeeeee), C (0xffffffff),
                 C (0xffcc1122),
                 C (0xff444444), C (0xff1a1a1a),
                 C (0xffeeeef0), C (0xff888890), C (0xffdddddf), C (0xffaaaaac),
                 C (0x88ffffff), C (0xff2a2a2a),
                 C (0xff0a0505), C (0xff220505), C (0xffaa0011), C (0xffcc2233), C (0xff880011), C (0xffffcccc),
                 C (0xee0a0a0a), C (0xffaa1122), C (0xffeeeeee), C (0xffcc6666) };
    }

    const EngineAmountKnob::Palette& pandoraColours()
    {
        // Built on the first call and shared afterwards by the constructor and paintBody.
        static const auto p = pandoraPalette();
        return p;
    }
}

PandoraMapping PandoraMapping::of (float amount, float a, float b, float c, float d, float boost) noexcept
{
    PandoraMapping m;
    // Squaring the clamped amount gives a slow start: an amount of 0.5 gives a curve of 0.25, and
    // 0.9 gives 0.81.
    const auto p = clamp01 (amount) * clamp01 (amount);
    m.curve = p;
    // A logistic step centred at curve 0.65 with slope 10: a curve of 0.25 gives about 0.018, 0.65
    // gives 0.5, and 1 gives about 0.97.
    const auto logistic = 1.0f / (1.0f + std::exp (-10.0f * (p - 0.65f)));
    // Style C pushes toward Mash, while D and B pull away from it. At curve 0.25 with every style
    // at 0.5, the sum is 0.018 + 0.175 - 0.125 - 0.075 = -0.007, which is clamped to 0 and leaves
    // Korrupt at 1.
    m.mashShare = clamp01 (logistic + 0.35f * clamp01 (c) - 0.25f * clamp01 (d) - 0.15f * clamp01 (b));
    // The two shares sum to 1 by construction.
    m.korruptShare = 1.0f - m.mashShare;
    // Jitter grows with the curve, and the other three factors span 0.55..1 (style A), 0.75..1
    // (Mash share) and 0.7..1.3 (boost). With curve 1, A at 0.5, Mash at 0.97 and boost 0, it is
    // 0.775 * 0.9925 * 0.7, about 0.54.
    m.jitter = clamp01 ((0.45f * clamp01 (a) + 0.55f) * p * (0.25f * m.mashShare + 0.75f) * (0.6f * clamp01 (boost) + 0.7f));
    return m;
}

PandoraKnob::PandoraKnob()
    : EngineAmountKnob ("PANDORA", pandoraColours())
{
    // Builds the mapping from the initial value and the default styles, so paint has shares to
    // draw from the start.
    updateMapping();
}

void PandoraKnob::updateMapping() noexcept
{
    mapping = PandoraMapping::of (getValue() / 100.0f, styleA, styleB, styleC, styleD, boost);
}

juce::String PandoraKnob::getShareText() const
{
    // Each share is truncated rather than rounded, so the two figures can sum to 99: shares of
    // 0.555 and 0.445 give K55 M44.
    return "K" + juce::String ((int) (mapping.korruptShare * 100.0f)) + " M" + juce::String ((int) (mapping.mashShare * 100.0f));
}

int PandoraKnob::draw() noexcept
{
    // Unsigned 32-bit arithmetic: the wrap is the generator's modulus.
    randomSeed = randomSeed * 1103515245u + 12345u;
    // Only the upper bits of the state are used, because the low bits of this kind of generator
    // repeat with short periods; the remainder by 100 gives 0..99.
    return (int) ((randomSeed >> 16) % 100u);
}

void PandoraKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    setValue (0.0f);
    // Boost feeds the jitter factor, so the mapping is rebuilt after boost is cleared and before
    // the owner is notified.
    boost = 0.0f;
    updateMapping();
    if (onValueChange)
        onValueChange (getValue());
}

void PandoraKnob::advancePulse() noexcept
{
    // The step per tick grows with the value and the boost: at value 50 with boost 0 it is 0.8 *
    // 0.08 = 0.064, and at value 100 with boost 1 it is 1.3 * 0.08 * 1.5 = 0.156.
    auto phase = getPulsePhase() + (getValue() / 100.0f + 0.3f) * 0.08f * (0.5f * clamp01 (boost) + 1.0f);
    if (phase > 1.0f)
        phase -= 1.0f;

    // Above curve 0.7, which is an amount of about 0.84, the phase also jumps ahead by 0..0.198
    // times the jitter, after the wrap. The stored phase can therefore pass 1, and only the sine
    // in paintLamp reads it here.
    if (mapping.curve > 0.7f)
        phase += (float) draw() / 500.0f * mapping.jitter;

    setPulsePhase (phase);
}

void PandoraKnob::paintBody (juce::Graphics& g, const Geometry& geo)
{
    const auto& p = pandoraColours();
    const auto cx = geo.cx, cy = geo.cy, r = geo.r, r2 = 0.92f * r;
    const auto level = getLevel();

    // Three piecewise blends; the factors 2, 3.33 and 5 stretch the spans 0..0.5, 0.5..0.8 and
    // 0.8..1 each onto 0..1.
    drawTicks (g, geo, level, p, [] (float t, const Palette&)
    {
        return t < 0.5f ? juce::Colour (0xff888888).interpolatedWith (juce::Colour (0xffcccccc), 2.0f * t)
             : t < 0.8f ? juce::Colour (0xffcccccc).interpolatedWith (juce::Colour (0xffcc4444), (t - 0.5f) * 3.33f)
                        : juce::Colour (0xffcc4444).interpolatedWith (juce::Colour (0xffaa0011), (t - 0.8f) * 5.0f);
    });
    drawBody (g, geo, p, juce::Colours::transparentWhite);
    // Above curve 0.5 a tint disc covers the body, with its alpha rising from 0 to 0.15 at curve
    // 1.
    if (mapping.curve > 0.5f)
    {
        g.setColour (withAlpha (juce::Colour (0xffcc1122), (mapping.curve - 0.5f) * 0.3f));
        g.fillEllipse (cx - r2, cy - r2, 2.0f * r2, 2.0f * r2);
    }

    drawPointer (g, geo, getValue() / 100.0f,
                 juce::Colour (0xffeeeeee).interpolatedWith (juce::Colour (0xffcc1122), mapping.curve), juce::Colours::white);
}

void PandoraKnob::paintLamp (juce::Graphics& g, const Geometry& geo)
{
    const auto cx = geo.cx, cy = geo.cy;
    g.setColour (juce::Colour (0xff0a0505));
    g.fillEllipse (cx - 7.0f, cy - 7.0f, 14.0f, 14.0f);
    // At zero only a dim inner disc is drawn, and draw() is not called.
    if (getValue() <= 0.0f)
    {
        g.setColour (juce::Colour (0xff220505));
        g.fillEllipse (cx - 5.0f, cy - 5.0f, 10.0f, 10.0f);
        return;
    }

    const auto s = std::sin (juce::MathConstants<float>::twoPi * getPulsePhase());
    // Above curve 0.6 every repaint advances the seed, and flicker spans 0.7..0.997.
    const auto flicker = mapping.curve > 0.6f ? (float) draw() / 100.0f * 0.3f + 0.7f : 1.0f;
    // v stays within 0..1: the amount, times the sine mapped onto 0..1, times the flicker. At
    // value 60, at the sine's peak and with no flicker, v is 0.6.
    const auto v = getValue() / 100.0f * (0.5f * s + 0.5f) * flicker;
    g.setColour (withAlpha (juce::Colour (0xffaa0011), 0.5f * v));
    g.fillEllipse (cx - 13.0f, cy - 13.0f, 26.0f, 26.0f);
    g.setColour (withAlpha (juce::Colour (0xffcc1122), 0.3f * v));
    g.fillEllipse (cx - 10.0f, cy - 10.0f, 20.0f, 20.0f);
    const auto lampAlpha = 0.4f * v + 0.6f;
    g.setGradientFill ({ withAlpha (juce::Colour (0xffcc2233), lampAlpha), cx, cy - 2.5f,
                         withAlpha (juce::Colour (0xff880011), lampAlpha), cx, cy + 2.5f, false });
    g.fillEllipse (cx - 5.0f, cy - 5.0f, 10.0f, 10.0f);
    g.setColour (withAlpha (juce::Colour (0xffffcccc), 0.9f * v));
    g.fillEllipse (cx - 2.0f, cy - 2.0f, 4.0f, 4.0f);
}

void PandoraKnob::paintBubble (juce::Graphics& g, const Geometry& geo)
{
    // A 58 by 34 box whose bottom edge sits 28 px above the top of the dial.
    const juce::Rectangle<float> box (geo.cx - 29.0f, geo.cy - geo.r - 28.0f - 34.0f, 58.0f, 34.0f);
    drawBubbleBox (g, box, juce::Colour (0xee0a0a0a), juce::Colour (0xffaa1122));
    g.setColour (juce::Colour (0xffeeeeee));
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText (juce::String ((int) getValue()) + "%", box.withHeight (16.0f), juce::Justification::centred, false);
    g.setColour (juce::Colour (0xffcc6666));
    g.setFont (juce::Font (8.0f));
    g.drawText (getShareText(), box.withTrimmedTop (16.0f).withHeight (18.0f), juce::Justification::centred, false);
}

void PandoraKnob::paint (juce::Graphics& g)
{
    const auto geo = geometry();
    paintBody (g, geo);
    paintLamp (g, geo);

    // The bar appears only above zero. Korrupt fills 40 * korruptShare px, and Mash starts where
    // Korrupt ends; because the shares sum to 1, the two parts fill exactly 40 px.
    if (getValue() > 0.0f)
    {
        const juce::Rectangle<float> bar (geo.cx - 20.0f, geo.cy + geo.r + 16.0f, 40.0f, 3.0f);
        g.setColour (juce::Colour (0xff222222));
        g.fillRoundedRectangle (bar, 1.5f);
        g.setColour (juce::Colour (0xffcccccc));
        g.fillRoundedRectangle (bar.withWidth (mapping.korruptShare * 40.0f), 1.5f);
        g.setColour (juce::Colour (0xffcc2244));
        g.fillRoundedRectangle (bar.withX (bar.getX() + mapping.korruptShare * 40.0f).withWidth (mapping.mashShare * 40.0f), 1.5f);
    }

    // The callback is tested before it is called, so an unset callback draws the caption as
    // inactive.
    drawShadowAndCaption (g, geo, "PANDORA", juce::Colour (0xffcc1122), isActive && isActive());

    if (isHovered() || isDragging())
        paintBubble (g, geo);
}
