#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <utility>
#include <vector>

/** Drawing and mouse helpers that the knob classes share. Each knob keeps its own face and
    animation; these cover the plain dial they start from and the usual drag and wheel rules. */
namespace knobface
{
    /** Square dial area above a title strip of the given height. */
    juce::Rectangle<float> dialArea (juce::Rectangle<int> bounds, int titleHeight);

    /** Square dial area between a strip of the given height on top and one at the bottom. */
    juce::Rectangle<float> dialBetween (juce::Rectangle<int> bounds, int topHeight, int bottomHeight);

    /** Draws text centred in the area in the given font; characters the font's face has no
        glyph for are drawn in a face that has them, so that none is left blank. */
    void drawTextWithFallback (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                               juce::Rectangle<float> area);

    /** Whether the font's own face has a glyph for the character. */
    bool faceHasGlyph (const juce::Font& font, juce::juce_wchar c);

    /** Fills the circle of the given radius around (x, y). */
    inline void fillDisc (juce::Graphics& g, float x, float y, float radius)
    {
        g.fillEllipse (x - radius, y - radius, 2.0f * radius, 2.0f * radius);
    }

    /** Strokes the circle of the given radius around c in the colour. */
    inline void strokeCircle (juce::Graphics& g, juce::Point<float> c, float radius, juce::Colour colour,
                              float thickness)
    {
        g.setColour (colour);
        g.drawEllipse (c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius, thickness);
    }

    /** Paths an animated face fills and strokes through at every frame, kept from one frame to
        the next. The renderer gets the very outlines that Graphics' own ellipse and stroke calls
        build, so the pixels are the same; only the dozens of path allocations a frame are gone.
        Message thread only, one per face. */
    class ShapeScratch
    {
    public:
        void fillEllipse (juce::Graphics& g, juce::Rectangle<float> area)
        {
            shape.clear();
            shape.setUsingNonZeroWinding (true);
            shape.addEllipse (area);
            g.fillPath (shape);
        }

        void fillDisc (juce::Graphics& g, float x, float y, float radius)
        {
            fillEllipse (g, { x - radius, y - radius, 2.0f * radius, 2.0f * radius });
        }

        void drawEllipse (juce::Graphics& g, juce::Rectangle<float> area, float thickness)
        {
            shape.clear();

            // A circle is filled as a ring between two outlines, as Graphics does it.
            if (area.getWidth() == area.getHeight())
            {
                shape.addEllipse (area.expanded (thickness * 0.5f));
                shape.addEllipse (area.reduced (thickness * 0.5f));
                shape.setUsingNonZeroWinding (false);
                g.fillPath (shape);
                return;
            }

            shape.setUsingNonZeroWinding (true);
            shape.addEllipse (area);
            strokePath (g, shape, juce::PathStrokeType (thickness));
        }

        void drawLine (juce::Graphics& g, juce::Line<float> line, float thickness)
        {
            shape.clear();
            shape.setUsingNonZeroWinding (true);
            shape.addLineSegment (line, thickness);
            g.fillPath (shape);
        }

        void strokePath (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type,
                         const juce::AffineTransform& transform = {})
        {
            type.createStrokedPath (stroke, path, transform, g.getInternalContext().getPhysicalPixelScaleFactor());
            g.fillPath (stroke);
        }

    private:
        juce::Path shape, stroke;
    };

    /** Whether an animation tick changed what a face draws by enough to be seen. At every tick
        the face marks the few numbers that say where its moving parts stand (a rim point in
        pixels, a colour in 8-bit levels, a count), each with the smallest change of it that
        shows; the tick asks for a frame only when one of them has moved by that much since the
        last frame it asked for, or their number changed. Between frames the screen is therefore
        never further from a fresh paint than those steps. Message thread only, one per face. */
    class FrameGate
    {
    public:
        /** A quarter of a pixel: the least shift of an antialiased edge that changes its pixels
            by a quarter of the edge's contrast. */
        static constexpr float quarterPixel = 0.25f;

        /** Starts this tick's marks with the face's size: a resized face always draws. */
        void begin (const juce::Component& face)
        {
            marks.clear();
            mark ((float) face.getWidth(), 0.0f);
            mark ((float) face.getHeight(), 0.0f);
        }

        /** A number and the smallest change of it that shows; 0 for "any change". */
        void mark (float value, float step) { marks.push_back ({ value, step }); }

        /** A point that shows once it has moved `step` pixels away from where it was drawn. */
        void mark (juce::Point<float> p, float step)
        {
            marks.push_back ({ p.x, step, p.y });
        }

        /** Whether this tick's marks differ visibly from the last frame's; if they do, they are
            the new frame's marks. */
        bool changed()
        {
            auto moved = [] (const Mark& now, const Mark& then)
            {
                const auto d = std::hypot (now.value - then.value, now.y - then.y);
                return d > 0.0f && d >= now.step;
            };

            bool differs = marks.size() != shown.size();
            for (size_t i = 0; ! differs && i < marks.size(); ++i)
                differs = moved (marks[i], shown[i]);

            if (differs)
                std::swap (marks, shown);
            return differs;
        }

    private:
        struct Mark { float value, step, y = 0.0f; };
        std::vector<Mark> marks, shown;
    };

    /** A plain rotary dial: track, value arc in the accent colour and a pointer. */
    void drawDial (juce::Graphics& g, juce::Rectangle<float> area, float proportion, juce::Colour accent);

    /** Title label as the macro knobs show it: "Times New Roman" 12 italic, centred. */
    void styleTitle (juce::Label& label, const juce::String& text, juce::Colour colour);

    /** Value label in the default typeface. */
    void styleValue (juce::Label& label, juce::Colour colour, float height, bool bold);

    /** The value slider of a macro knob: range 0..100 with the given step, no text box. */
    void setupSlider (juce::Slider& slider, juce::Slider::SliderStyle style, double step);

    /** Vertical drag: upward movement raises the value by perPixel for each pixel. */
    struct Drag
    {
        float lastY = 0.0f;
        bool dragging = false;

        void begin (const juce::MouseEvent& e) noexcept  { lastY = (float) e.position.y; dragging = true; }
        void end() noexcept                               { dragging = false; }

        /** The value change since the last call, and remembers the new position. */
        float take (const juce::MouseEvent& e, float perPixel) noexcept
        {
            const auto y = (float) e.position.y;
            const auto delta = (lastY - y) * perPixel;
            lastY = y;
            return delta;
        }
    };
}
