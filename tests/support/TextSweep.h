#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <map>
#include <typeinfo>
#include <vector>

// Finds text a user cannot read whole in a painted component tree: every glyph drawn is caught
// on its way to the renderer, with the component whose paint drew it, where its ink lies and
// the clip it was drawn under. A glyph whose ink leaves the clip is cut at its component's
// bounds; a glyph that a component painted later covers with pixels of its own is hidden
// under that control; glyphs one paint laid over each other belong to texts that overlap; a
// label or button whose text is cut short shows the three dots of an ellipsis its own text
// does not have.
namespace text_sweep
{
    struct Glyph
    {
        juce::Component* painter = nullptr;
        int order = 0;                      // the painter's place in the paint order
        juce::Rectangle<float> ink;         // window coordinates
        juce::Rectangle<float> clip;        // window coordinates
        bool isDot = false;
        int glyphNumber = -1;
        juce::FillType fill;                // what the glyph was drawn with, opacity included
        juce::Point<float> origin;          // the painter's origin in window coordinates
        juce::Point<float> pen;             // where the glyph was placed, painter's coordinates
        juce::Font font;
        std::vector<juce::Point<int>> marked;   // window pixels its drawing changed, when watched
    };

    struct Finding
    {
        juce::String what;
        juce::Component* painter = nullptr;
    };

    /** A component's short description for a finding: its class, name, text and bounds. */
    inline juce::String describe (const juce::Component* c)
    {
        if (c == nullptr)
            return "(none)";

        juce::String s = typeid (*c).name();
        if (c->getName().isNotEmpty())
            s << " '" << c->getName() << "'";
        if (auto* b = dynamic_cast<const juce::Button*> (c))
            s << " \"" << b->getButtonText() << "\"";
        if (auto* l = dynamic_cast<const juce::Label*> (c))
            s << " \"" << l->getText() << "\"";
        s << " at " << c->getScreenBounds().toString();
        return s;
    }

    /** The software renderer, watching the glyphs go by. */
    class Recorder : public juce::LowLevelGraphicsSoftwareRenderer
    {
    public:
        /** With `drawText` false every glyph is recorded but none is drawn: the image shows what
            lies behind the texts. With `watchMarks` each glyph drawn keeps the pixels it changed. */
        Recorder (const juce::Image& image, juce::Component& root, bool drawText = true, bool watchMarks = false)
            : juce::LowLevelGraphicsSoftwareRenderer (image), canvas (image), inkGlyphs (drawText),
              watching (drawText && watchMarks)
        {
            states.push_back ({ {}, &root, true });
            orderOf[&root] = nextOrder++;
            lastChildPainted[&root] = -1;
        }

        std::vector<Glyph> glyphs;
        std::map<juce::Component*, int> orderOf;

        void saveState() override
        {
            states.push_back (states.back());
            juce::LowLevelGraphicsSoftwareRenderer::saveState();
        }

        void restoreState() override
        {
            if (states.size() > 1)
                states.pop_back();
            juce::LowLevelGraphicsSoftwareRenderer::restoreState();
        }

        void setOrigin (juce::Point<int> delta) override
        {
            // A parent paints its children in order, each after moving the origin to the child's
            // position: the next of its showing children placed there paints from now on.
            auto& s = states.back();
            s.origin += delta;

            if (auto* parent = s.component)
            {
                auto& last = lastChildPainted[parent];
                for (int i = last + 1; i < parent->getNumChildComponents(); ++i)
                {
                    auto* child = parent->getChildComponent (i);
                    if (child->isVisible() && child->getPosition() == delta)
                    {
                        last = i;
                        s.component = child;
                        lastChildPainted[child] = -1;
                        if (orderOf.count (child) == 0)
                            orderOf[child] = nextOrder++;
                        break;
                    }
                }
            }

            juce::LowLevelGraphicsSoftwareRenderer::setOrigin (delta);
        }

        void setFill (const juce::FillType& f) override
        {
            states.back().fill = f;
            juce::LowLevelGraphicsSoftwareRenderer::setFill (f);
        }

        void setOpacity (float opacity) override
        {
            states.back().fill.setOpacity (opacity);
            juce::LowLevelGraphicsSoftwareRenderer::setOpacity (opacity);
        }

        void addTransform (const juce::AffineTransform& t) override
        {
            if (t.isOnlyTranslation())
                states.back().origin += juce::Point<int> ((int) t.getTranslationX(), (int) t.getTranslationY());
            else
                states.back().simple = false;
            juce::LowLevelGraphicsSoftwareRenderer::addTransform (t);
        }

        void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
        {
            const auto& s = states.back();
            const auto font = getFont();

            if (s.simple && t.isOnlyTranslation())
            {
                juce::Path outline;
                if (auto face = font.getTypefacePtr())
                    face->getOutlineForGlyph (glyphNumber, outline);

                const auto h = font.getHeight();
                const auto ink = outline.getBoundsTransformed (juce::AffineTransform::scale (h * font.getHorizontalScale(), h)
                                                                   .followedBy (t));
                if (! ink.isEmpty())
                {
                    const auto o = s.origin.toFloat();
                    glyphs.push_back ({ s.component, orderOf[s.component], ink + o, getClipBounds().toFloat() + o,
                                        glyphNumber == dotGlyph (font), glyphNumber, s.fill, o,
                                        { t.getTranslationX(), t.getTranslationY() }, font, {} });

                    if (watching)
                    {
                        // The smoothing reaches a pixel past the outline's box.
                        const auto& glyph = glyphs.back();
                        const auto area = glyph.ink.expanded (1.0f).getSmallestIntegerContainer()
                                              .getIntersection (glyph.clip.getSmallestIntegerContainer())
                                              .getIntersection (canvas.getBounds());
                        const auto before = pixelsIn (area);
                        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
                        const auto after = pixelsIn (area);
                        for (size_t i = 0; i < before.size(); ++i)
                            if (before[i] != after[i])
                                glyphs.back().marked.push_back ({ area.getX() + (int) i % area.getWidth(),
                                                                  area.getY() + (int) i / area.getWidth() });
                        return;
                    }
                }
            }

            if (inkGlyphs)
                juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
        }

    private:
        struct State
        {
            juce::Point<int> origin;
            juce::Component* component = nullptr;
            bool simple = true;
            juce::FillType fill { juce::Colours::black };
        };

        static int dotGlyph (const juce::Font& font)
        {
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            font.getGlyphPositions (".", glyphs, offsets);
            return glyphs.isEmpty() ? -1 : glyphs.getFirst();
        }

        /** The image's pixels in `area`, row by row. A glyph drawn inside a transparency layer
            changes none of them until the layer ends. */
        std::vector<juce::uint32> pixelsIn (juce::Rectangle<int> area) const
        {
            std::vector<juce::uint32> out;
            if (area.isEmpty())
                return out;
            const juce::Image::BitmapData data (canvas, juce::Image::BitmapData::readOnly);
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    out.push_back (data.getPixelColour (x, y).getARGB());
            return out;
        }

        std::vector<State> states;
        std::map<juce::Component*, int> lastChildPainted;
        juce::Image canvas;
        int nextOrder = 0;
        bool inkGlyphs = true, watching = false;
    };

    /** Lets every component in the tree paint itself afresh: kept images would draw their
        glyphs into renders of their own, out of sight. */
    inline void dropKeptImages (juce::Component& c)
    {
        c.setCachedComponentImage (nullptr);
        for (auto* child : c.getChildren())
            dropKeptImages (*child);
    }

    inline bool isWithin (const juce::Component* c, const juce::Component* ancestor)
    {
        for (auto* p = c; p != nullptr; p = p->getParentComponent())
            if (p == ancestor)
                return true;
        return false;
    }

    inline void collect (juce::Component& c, std::vector<juce::Component*>& out)
    {
        for (auto* child : c.getChildren())
        {
            if (! child->isVisible())
                continue;
            out.push_back (child);
            collect (*child, out);
        }
    }

    /** Whether `c`'s own drawing (children included) leaves any pixel that is not see-through in
        `area` (window coordinates). */
    inline bool paintsOver (juce::Component& c, juce::Component& root, juce::Rectangle<int> area)
    {
        const auto local = area - root.getLocalPoint (&c, juce::Point<int>());
        const auto inside = local.getIntersection (c.getLocalBounds());
        if (inside.isEmpty())
            return false;

        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        {
            juce::Graphics g (image);
            c.paintEntireComponent (g, true);
        }

        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (int y = inside.getY(); y < inside.getBottom(); ++y)
            for (int x = inside.getX(); x < inside.getRight(); ++x)
                if (pixels.getPixelColour (x, y).getAlpha() > 64)
                    return true;
        return false;
    }

    /** Paints `root` as the window would and lists every glyph cut at its clip, every glyph a
        later control paints over, and every label or button whose text ends in dots it does not
        have. */
    inline std::vector<Finding> sweep (juce::Component& root)
    {
        dropKeptImages (root);

        juce::Image image (juce::Image::ARGB, juce::jmax (1, root.getWidth()), juce::jmax (1, root.getHeight()), true);
        Recorder recorder (image, root);
        {
            juce::Graphics g (recorder);
            root.paintEntireComponent (g, true);
        }

        std::vector<juce::Component*> shown;
        collect (root, shown);

        std::vector<Finding> findings;
        std::map<juce::Component*, std::vector<const Glyph*>> byPainter;
        std::map<std::pair<juce::Component*, juce::Component*>, bool> reported;

        for (const auto& glyph : recorder.glyphs)
        {
            byPainter[glyph.painter].push_back (&glyph);

            // Half a pixel of the smoothing may fall outside; a stroke more is cut.
            if (! glyph.clip.expanded (0.75f).contains (glyph.ink))
            {
                if (! reported[{ glyph.painter, nullptr }])
                    findings.push_back ({ "text cut at its bounds: " + describe (glyph.painter) + ", a letter's ink at "
                                            + glyph.ink.toString() + " past " + glyph.clip.toString(), glyph.painter });
                reported[{ glyph.painter, nullptr }] = true;
            }

            // What the clip let through; a cut glyph is reported as cut, not again as covered.
            const auto seen = glyph.ink.getIntersection (glyph.clip).reduced (0.5f);
            if (seen.isEmpty())
                continue;

            const auto inkArea = seen.getSmallestIntegerContainer();
            for (auto* other : shown)
            {
                // Drawn after the glyph's painter, and not part of it or of what holds it.
                const auto it = recorder.orderOf.find (other);
                if (it == recorder.orderOf.end() || it->second <= glyph.order
                    || isWithin (glyph.painter, other) || reported[{ glyph.painter, other }])
                    continue;

                const auto bounds = root.getLocalArea (other, other->getLocalBounds()).toFloat();
                if (! bounds.intersects (seen))
                    continue;

                if (paintsOver (*other, root, inkArea))
                {
                    reported[{ glyph.painter, other }] = true;
                    findings.push_back ({ "text of " + describe (glyph.painter) + " lies under " + describe (other),
                                          glyph.painter });
                }
            }
        }

        // Two texts one paint put over each other: letters of one string stand side by side,
        // touching at most by a slanted stroke, and a letter drawn again just beside itself is
        // its own shadow.
        for (const auto& [painter, list] : byPainter)
        {
            bool found = false;
            for (size_t i = 0; i < list.size() && ! found; ++i)
            {
                for (size_t j = i + 1; j < list.size() && ! found; ++j)
                {
                    const auto a = list[i]->ink, b = list[j]->ink;

                    // The same letter again a few pixels off is its shadow, glow or engraving.
                    if (list[i]->glyphNumber == list[j]->glyphNumber
                        && std::abs (a.getX() - b.getX()) <= 4.5f && std::abs (a.getY() - b.getY()) <= 4.5f)
                        continue;

                    const auto common = a.getIntersection (b);
                    const auto smaller = juce::jmin (a.getWidth() * a.getHeight(), b.getWidth() * b.getHeight());
                    // Neighbours in one string may share some of their boxes (a "V" over the "o"
                    // after it), but each starts well right of where the one before it started.
                    const bool neighbours = j == i + 1 && b.getX() >= a.getX() + 0.5f * a.getWidth();
                    found = ! neighbours && common.getWidth() * common.getHeight() > 0.4f * smaller;
                }
            }

            if (found)
                findings.push_back ({ "texts drawn over each other by " + describe (painter), painter });
        }

        // Three dots at the end of a label's or button's drawing that its text does not end with.
        for (const auto& [painter, list] : byPainter)
        {
            juce::String text;
            if (auto* b = dynamic_cast<juce::Button*> (painter))
                text = b->getButtonText();
            else if (auto* l = dynamic_cast<juce::Label*> (painter))
                text = l->getText();
            else
                continue;

            if (list.size() < 4 || text.trimEnd().endsWith ("...") || text.trimEnd().endsWithChar (0x2026))
                continue;

            const auto n = list.size();
            if (list[n - 1]->isDot && list[n - 2]->isDot && list[n - 3]->isDot)
                findings.push_back ({ "text shortened to fit: " + describe (painter), painter });
        }

        return findings;
    }
}
