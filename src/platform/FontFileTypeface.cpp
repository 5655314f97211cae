#include "platform/FontFileTypeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <mutex>
#include <unordered_map>

namespace platform
{
    namespace
    {
        /** One FreeType library for every face read from a file; opening and closing faces on it
            are not safe from two threads at once, so they take its lock. */
        struct FontFileLibrary
        {
            FT_Library library = nullptr;
            std::mutex lock;

            static FontFileLibrary& get()
            {
                // Kept to the end of the process: faces can outlive any owner that would close it.
                static auto* shared = []
                {
                    auto* made = new FontFileLibrary();
                    if (FT_Init_FreeType (&made->library) != 0)
                        made->library = nullptr;
                    return made;
                }();
                return *shared;
            }
        };

        /** Turns a glyph's outline, in font units, into a path one unit high from ascent to
            descent, y downwards, as the framework's faces give them. */
        struct OutlineToPath
        {
            juce::Path path;
            float scale = 1.0f;

            juce::Point<float> at (const FT_Vector* v) const { return { scale * (float) v->x, -scale * (float) v->y }; }

            static OutlineToPath& of (void* user) { return *static_cast<OutlineToPath*> (user); }

            static int moveTo (const FT_Vector* to, void* user)
            {
                auto& self = of (user);
                if (! self.path.isEmpty())
                    self.path.closeSubPath();
                self.path.startNewSubPath (self.at (to));
                return 0;
            }

            static int lineTo (const FT_Vector* to, void* user)
            {
                auto& self = of (user);
                self.path.lineTo (self.at (to));
                return 0;
            }

            static int conicTo (const FT_Vector* control, const FT_Vector* to, void* user)
            {
                auto& self = of (user);
                self.path.quadraticTo (self.at (control), self.at (to));
                return 0;
            }

            static int cubicTo (const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
            {
                auto& self = of (user);
                self.path.cubicTo (self.at (c1), self.at (c2), self.at (to));
                return 0;
            }
        };

        class FontFileTypeface : public juce::Typeface
        {
        public:
            FontFileTypeface (FT_Face openedFace, const juce::String& family)
                : Typeface (family, juce::String::fromUTF8 (openedFace->style_name != nullptr ? openedFace->style_name : "Regular")),
                  face (openedFace)
            {
                const auto units = (float) (face->ascender - face->descender);
                scale = units > 0.0f ? 1.0f / units : 1.0f / (float) juce::jmax ((FT_UShort) 1, face->units_per_EM);
                ascent = units > 0.0f ? (float) face->ascender / units : 0.8f;
            }

            ~FontFileTypeface() override
            {
                auto& shared = FontFileLibrary::get();
                const std::lock_guard<std::mutex> guard (shared.lock);
                FT_Done_Face (face);
            }

            float getAscent() const override                { return ascent; }
            float getDescent() const override               { return 1.0f - ascent; }
            float getHeightToPointsFactor() const override  { return ascent; }

            float getStringWidth (const juce::String& text) override
            {
                float width = 0.0f;
                for (auto p = text.getCharPointer(); ! p.isEmpty();)
                    width += glyphFor (p.getAndAdvance()).advance;
                return width;
            }

            void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& offsets) override
            {
                float x = 0.0f;
                offsets.add (x);

                for (auto p = text.getCharPointer(); ! p.isEmpty();)
                {
                    const auto c = p.getAndAdvance();
                    x += glyphFor (c).advance;
                    glyphs.add ((int) c);
                    offsets.add (x);
                }
            }

            bool getOutlineForGlyph (int glyph, juce::Path& path) override
            {
                path = glyphFor ((juce::juce_wchar) glyph).outline;
                return true;
            }

            juce::EdgeTable* getEdgeTableForGlyph (int glyph, const juce::AffineTransform& transform, float) override
            {
                const auto& outline = glyphFor ((juce::juce_wchar) glyph).outline;
                if (outline.isEmpty())
                    return nullptr;

                return new juce::EdgeTable (outline.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (1, 0),
                                            outline, transform);
            }

        private:
            struct Glyph
            {
                juce::Path outline;
                float advance = 0.0f;
            };

            /** The character's glyph, read from the face the first time it is asked for. A
                collection's face holds tens of thousands: they are read one by one, never all. */
            const Glyph& glyphFor (juce::juce_wchar c)
            {
                const std::lock_guard<std::mutex> guard (lock);

                if (const auto known = glyphs.find (c); known != glyphs.end())
                    return known->second;

                Glyph glyph;
                const auto index = FT_Get_Char_Index (face, (FT_ULong) c);

                if (FT_Load_Glyph (face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) == 0
                    && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
                {
                    OutlineToPath sink;
                    sink.scale = scale;
                    FT_Outline_Funcs funcs {};
                    funcs.move_to = &OutlineToPath::moveTo;
                    funcs.line_to = &OutlineToPath::lineTo;
                    funcs.conic_to = &OutlineToPath::conicTo;
                    funcs.cubic_to = &OutlineToPath::cubicTo;

                    if (FT_Outline_Decompose (&face->glyph->outline, &funcs, &sink) == 0)
                    {
                        if (! sink.path.isEmpty())
                            sink.path.closeSubPath();
                        glyph.outline = std::move (sink.path);
                    }

                    glyph.advance = (float) face->glyph->metrics.horiAdvance * scale;
                }

                return glyphs.emplace (c, std::move (glyph)).first->second;
            }

            FT_Face face;
            float scale = 1.0f, ascent = 0.8f;
            std::mutex lock;
            std::unordered_map<juce::juce_wchar, Glyph> glyphs;
        };
    }

    juce::Typeface::Ptr typefaceFromFontFile (const juce::String& path, int faceIndex, const juce::String& family)
    {
        auto& shared = FontFileLibrary::get();
        FT_Face face = nullptr;
        {
            const std::lock_guard<std::mutex> guard (shared.lock);
            if (shared.library == nullptr || FT_New_Face (shared.library, path.toRawUTF8(), (FT_Long) faceIndex, &face) != 0)
                return nullptr;
        }

        if ((face->face_flags & FT_FACE_FLAG_SCALABLE) == 0 || FT_Select_Charmap (face, FT_ENCODING_UNICODE) != 0)
        {
            const std::lock_guard<std::mutex> guard (shared.lock);
            FT_Done_Face (face);
            return nullptr;
        }

        return new FontFileTypeface (face, family);
    }
}
