#include "platform/Fonts.h"

#include "platform/BoxHost.h"

#include "platform/AlertWords.h"
#include "platform/FontFileTypeface.h"
#include "platform/FontStart.h"

#include <fontconfig/fontconfig.h>

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace platform
{
    namespace
    {
        const std::map<juce::String, juce::StringArray>& candidateFamilies()
        {
            static const std::map<juce::String, juce::StringArray> table {
                { "Times New Roman", { "Liberation Serif", "Nimbus Roman", "DejaVu Serif" } },
                { "Arial",           { "Liberation Sans", "Nimbus Sans", "DejaVu Sans" } },
                { "Courier New",     { "Liberation Mono", "Nimbus Mono PS", "DejaVu Sans Mono" } },
                { "Consolas",        { "Liberation Mono", "DejaVu Sans Mono" } },
                { "Segoe UI Symbol", { "DejaVu Sans" } },
            };
            return table;
        }

        std::map<juce::String, juce::String> computeResolved()
        {
            const auto installed = juce::Font::findAllTypefaceNames();
            std::map<juce::String, juce::String> resolved;

            for (const auto& [family, candidates] : candidateFamilies())
            {
                for (const auto& candidate : candidates)
                {
                    if (installed.contains (candidate))
                    {
                        resolved[family] = candidate;
                        break;
                    }
                }
            }
            return resolved;
        }

        /** The style to draw a fallback family in: the requested one where the family has it,
            else its upright style. */
        juce::String uprightStyleOf (const juce::String& family, const juce::String& wanted)
        {
            const auto styles = juce::Font::findAllTypefaceStyles (family);

            if (styles.contains (wanted))
                return wanted;

            for (const auto* candidate : { "Regular", "Book", "Medium" })
                if (styles.contains (candidate))
                    return candidate;

            return styles.isEmpty() ? juce::String ("Regular") : styles[0];
        }

        /** A font fontconfig lists, as the framework may know it: under one of its family's names
            (it can carry one per language) when the framework lists that family from a file of a
            kind it reads; else by its first name and where it lies, to be read from there. */
        CoveringFace describeFace (FcPattern* font)
        {
            static const auto installed = juce::Font::findAllTypefaceNames();
            CoveringFace face;
            FcChar8* file = nullptr;
            int index = 0;

            if (FcPatternGetString (font, FC_FILE, 0, &file) != FcResultMatch)
                return face;

            FcPatternGetInteger (font, FC_INDEX, 0, &index);
            face.file = juce::String::fromUTF8 ((const char*) file);
            face.index = index;

            // The framework's list holds these kinds of file only, each face of them.
            const auto readByFramework = juce::File (face.file).hasFileExtension ("ttf;pfb;pcf;otf");
            FcChar8* name = nullptr;

            for (int n = 0; FcPatternGetString (font, FC_FAMILY, n, &name) == FcResultMatch; ++n)
            {
                const auto candidate = juce::String::fromUTF8 ((const char*) name);

                if (n == 0)
                    face.family = candidate;

                if (readByFramework && installed.contains (candidate))
                {
                    face.family = candidate;
                    face.listed = true;
                    break;
                }
            }

            return face;
        }

        /** A typeface that draws the characters its family lacks from a family that has them:
            first the wide sans below, then whichever installed font fontconfig names for the
            character (a file name in Chinese, say). The framework's Linux typefaces draw a
            missing character as the font's empty box and never ask a fallback, so a tick, an
            arrow or a name in another script would show as boxes. */
        class GlyphFallbackTypeface : public juce::Typeface
        {
        public:
            GlyphFallbackTypeface (juce::Typeface::Ptr primaryFace, juce::Typeface::Ptr fallbackFace)
                : Typeface (primaryFace->getName(), primaryFace->getStyle())
            {
                addFace (std::move (primaryFace));

                if (fallbackFace != nullptr)
                    addFace (std::move (fallbackFace));

                for (auto& k : known)
                    k.store (unknown, std::memory_order_relaxed);
            }

            float getAscent() const override                { return faces[0]->getAscent(); }
            float getDescent() const override               { return faces[0]->getDescent(); }
            float getHeightToPointsFactor() const override  { return faces[0]->getHeightToPointsFactor(); }
            bool isHinted() const override                  { return faces[0]->isHinted(); }

            float getStringWidth (const juce::String& text) override
            {
                juce::Array<int> glyphs;
                juce::Array<float> offsets;
                getGlyphPositions (text, glyphs, offsets);
                return offsets.getLast();
            }

            void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& offsets) override
            {
                // Runs of characters each face draws, so kerning inside a run stays.
                offsets.add (0.0f);
                auto p = text.getCharPointer();

                while (! p.isEmpty())
                {
                    const auto face = faceFor (*p);
                    const auto start = p;

                    while (! p.isEmpty() && faceFor (*p) == face)
                        ++p;

                    juce::Array<int> runGlyphs;
                    juce::Array<float> runOffsets;
                    faces[(std::size_t) face]->getGlyphPositions (juce::String (start, p), runGlyphs, runOffsets);

                    const auto x = offsets.getLast();

                    for (int i = 0; i < runGlyphs.size(); ++i)
                    {
                        glyphs.add (runGlyphs[i] | (face << faceShift));
                        offsets.add (x + runOffsets[i + 1]);
                    }
                }
            }

            bool getOutlineForGlyph (int glyph, juce::Path& path) override
            {
                return faces[(std::size_t) (glyph >> faceShift)]->getOutlineForGlyph (glyph & glyphMask, path);
            }

            juce::EdgeTable* getEdgeTableForGlyph (int glyph, const juce::AffineTransform& transform, float fontHeight) override
            {
                return faces[(std::size_t) (glyph >> faceShift)]->getEdgeTableForGlyph (glyph & glyphMask, transform, fontHeight);
            }

        private:
            // Glyphs are character codes (below 2^21); the face that draws one sits above them.
            static constexpr int faceShift = 24, glyphMask = (1 << faceShift) - 1, maxFaces = 32;
            static constexpr std::uint8_t unknown = 0xff;

            void addFace (juce::Typeface::Ptr face)
            {
                // A character no font maps: what the face draws for one it lacks.
                juce::Path box;
                face->getOutlineForGlyph (0xffff, box);
                const auto index = (std::size_t) numFaces.load (std::memory_order_relaxed);
                missingText[index] = box.toString();
                faces[index] = std::move (face);
                numFaces.store ((int) index + 1, std::memory_order_release);
            }

            /** The face draws a glyph of its own for the character, not what it draws for a
                character it has not (its box, or nothing at all). */
            bool draws (std::size_t face, juce::juce_wchar c)
            {
                juce::Path outline;
                return faces[face]->getOutlineForGlyph ((int) c, outline) && ! outline.isEmpty()
                    && outline.toString() != missingText[face];
            }

            /** The index of the face that draws the character: the first face, unless it lacks
                it and another face has it. */
            int faceFor (juce::juce_wchar c)
            {
                if (c < 0x80)
                    return 0;

                // Fonts joined since the characters were looked up: those no face had may have one now.
                if (const auto now = fontsGeneration(); generation.exchange (now) != now)
                    for (auto& k : known)
                        k.store (unknown, std::memory_order_relaxed);

                auto* slot = (std::size_t) c < known.size() ? &known[(std::size_t) c] : nullptr;

                if (slot != nullptr)
                    if (const auto state = slot->load (std::memory_order_acquire); state != unknown)
                        return state;

                const auto face = findFaceFor (c);

                if (face < 0)
                    return 0;   // not known before the fonts are set up

                if (slot != nullptr)
                    slot->store ((std::uint8_t) face, std::memory_order_release);

                return face;
            }

            /** The face for a character the first face lacks; -1 while the fonts to look in are
                still being set up. */
            int findFaceFor (juce::juce_wchar c)
            {
                juce::Path own;
                if (! faces[0]->getOutlineForGlyph ((int) c, own) || own.toString() != missingText[0])
                    return 0;

                const std::lock_guard<std::mutex> guard (addLock);
                const auto count = (std::size_t) numFaces.load (std::memory_order_relaxed);

                for (std::size_t i = 1; i < count; ++i)
                    if (draws (i, c))
                        return (int) i;

                const auto covering = faceCovering (c);

                if (covering.pending)
                    return -1;

                if (covering.family.isEmpty() || count >= (std::size_t) maxFaces)
                    return 0;

                for (std::size_t i = 1; i < count; ++i)
                    if (faces[i]->getName() == covering.family)
                        return 0;   // its font says it has the character, but draws none

                if (auto face = openFace (covering, faces[0]->getStyle()))
                {
                    addFace (face);

                    if (draws (count, c))
                        return (int) count;
                }

                return 0;
            }

            /** The framework's own face where it lists the family (in the style asked for, if
                the family has it); else the very face fontconfig named, read from its file. */
            static juce::Typeface::Ptr openFace (const CoveringFace& covering, const juce::String& style)
            {
                if (covering.listed)
                {
                    juce::Font font (covering.family, 12.0f, juce::Font::plain);
                    font.setTypefaceStyle (uprightStyleOf (covering.family, style));
                    auto face = juce::Typeface::createSystemTypefaceFor (font);
                    return face != nullptr && face->getName() == covering.family ? face : nullptr;
                }

                return typefaceFromFontFile (covering.file, covering.index, covering.family);
            }

            std::array<juce::Typeface::Ptr, (std::size_t) maxFaces> faces;
            std::array<juce::String, (std::size_t) maxFaces> missingText;
            std::atomic<int> numFaces { 0 };
            std::atomic<int> generation { fontsGeneration() };
            std::mutex addLock;
            std::array<std::atomic<std::uint8_t>, 0x10000> known;
        };

        /** The installed family that draws the most of what the interface's texts hold. */
        juce::String fallbackFamily()
        {
            static const auto family = []
            {
                const auto installed = juce::Font::findAllTypefaceNames();

                for (const auto* candidate : { "DejaVu Sans", "Noto Sans", "FreeSans" })
                    if (installed.contains (candidate))
                        return juce::String (candidate);

                return juce::String();
            }();
            return family;
        }

        /** The fallback family's upright style ("Book" for DejaVu, "Regular" for most others). */
        juce::String fallbackStyle()
        {
            static const auto style = []
            {
                const auto styles = juce::Font::findAllTypefaceStyles (fallbackFamily());

                for (const auto* candidate : { "Book", "Regular", "Medium" })
                    if (styles.contains (candidate))
                        return juce::String (candidate);

                return styles.isEmpty() ? juce::String ("Regular") : styles[0];
            }();
            return style;
        }

        std::unique_ptr<TavroLookAndFeel>& sharedLookAndFeel()
        {
            static std::unique_ptr<TavroLookAndFeel> lookAndFeel;
            return lookAndFeel;
        }
    }

    juce::String resolveFontFamily (const juce::String& family)
    {
        static const auto resolved = computeResolved();
        const auto found = resolved.find (family);
        return found != resolved.end() ? found->second : family;
    }

    CoveringFace faceCovering (juce::juce_wchar c)
    {
        // Asked once per character a face lacks; the fonts found so far answer most of a script
        // (their character sets are kept) before fontconfig sorts every font again.
        struct Found
        {
            CoveringFace face;
            FcCharSet* characters;
        };

        static std::mutex lock;
        static std::vector<Found> found;
        static std::map<juce::juce_wchar, CoveringFace> answered;
        static int generation = fontsGeneration();
        const std::lock_guard<std::mutex> guard (lock);

        bool pending = false;
        auto* config = fontConfigToAsk (pending);

        if (pending)
        {
            CoveringFace notYet;
            notYet.pending = true;
            return notYet;
        }

        // More fonts to look in: what was found in fewer is looked for again.
        if (const auto now = fontsGeneration(); now != generation)
        {
            generation = now;
            answered.clear();

            for (auto& f : found)
                FcCharSetDestroy (f.characters);

            found.clear();
        }

        if (const auto known = answered.find (c); known != answered.end())
            return known->second;

        for (const auto& f : found)
            if (FcCharSetHasChar (f.characters, (FcChar32) c))
                return answered[c] = f.face;

        CoveringFace face;
        auto* pattern = FcPatternCreate();
        auto* wanted = FcCharSetCreate();
        FcCharSetAddChar (wanted, (FcChar32) c);
        FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
        FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute (config, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);
        FcResult result = FcResultNoMatch;

        if (auto* fonts = FcFontSort (config, pattern, FcFalse, nullptr, &result))
        {
            for (int i = 0; i < fonts->nfont && face.family.isEmpty(); ++i)
            {
                FcCharSet* characters = nullptr;

                if (FcPatternGetCharSet (fonts->fonts[i], FC_CHARSET, 0, &characters) != FcResultMatch
                    || ! FcCharSetHasChar (characters, (FcChar32) c))
                    continue;

                face = describeFace (fonts->fonts[i]);

                if (face.family.isNotEmpty())
                    found.push_back ({ face, FcCharSetCopy (characters) });
            }

            FcFontSetDestroy (fonts);
        }

        FcCharSetDestroy (wanted);
        FcPatternDestroy (pattern);
        return answered[c] = face;
    }

    juce::String familyCovering (juce::juce_wchar c)
    {
        return faceCovering (c).family;
    }

    juce::Font TavroLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
    {
        const auto font = LookAndFeel_V4::getTextButtonFont (button, buttonHeight);
        if (button.getButtonText().trim().length() != 1)
            return font;
        return font.withHeight (juce::jmin (16.0f, 0.9f * (float) buttonHeight)).boldened();
    }

    juce::Typeface::Ptr TavroLookAndFeel::getTypefaceForFont (const juce::Font& font)
    {
        const auto& requested = font.getTypefaceName();
        const auto mapped = resolveFontFamily (requested);
        juce::Typeface::Ptr face;

        if (mapped == requested)
        {
            face = LookAndFeel_V4::getTypefaceForFont (font);
        }
        else
        {
            juce::Font substitute (font);
            substitute.setTypefaceName (mapped);
            substitute.setTypefaceStyle (font.getTypefaceStyle());
            face = juce::Typeface::createSystemTypefaceFor (substitute);
        }

        if (face == nullptr)
            return face;

        const auto fallback = fallbackFamily();
        juce::Typeface::Ptr fallbackFace;

        if (fallback.isNotEmpty() && face->getName() != fallback)
        {
            juce::Font fallbackFont (font);
            fallbackFont.setTypefaceName (fallback);
            fallbackFont.setTypefaceStyle (fallbackStyle());
            fallbackFace = juce::Typeface::createSystemTypefaceFor (fallbackFont);
        }

        return new GlyphFallbackTypeface (face, fallbackFace);
    }

    juce::AlertWindow* TavroLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                            const juce::String& button1, const juce::String& button2,
                                                            const juce::String& button3, juce::MessageBoxIconType iconType,
                                                            int numButtons, juce::Component* associatedComponent)
    {
        auto shownTitle = title, shownMessage = message;
        rewordAlert (shownTitle, shownMessage);
        auto* box = LookAndFeel_V4::createAlertWindow (shownTitle, shownMessage, button1, button2, button3, iconType,
                                                       numButtons, associatedComponent);

        // Over the main window, as a part of it, never a window of its own that may open behind.
        if (box != nullptr)
            placeBox (*box, associatedComponent);

        return box;
    }

    void installDefaultLookAndFeel()
    {
        auto& lookAndFeel = sharedLookAndFeel();
        if (lookAndFeel == nullptr)
            lookAndFeel = std::make_unique<TavroLookAndFeel>();

        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    }

    void removeDefaultLookAndFeel()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        sharedLookAndFeel().reset();
    }
}
