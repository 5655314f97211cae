#include "platform/Fonts.h"

#include "platform/BoxHost.h"

#include "platform/AlertWords.h"

#include <array>
#include <atomic>
#include <map>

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

        /** A typeface that draws the characters its family lacks from a family that has them.
            The framework's Linux typefaces draw a missing character as the font's empty box and
            never ask a fallback, so a tick or an arrow in a label would show as a box. */
        class GlyphFallbackTypeface : public juce::Typeface
        {
        public:
            GlyphFallbackTypeface (juce::Typeface::Ptr primaryFace, juce::Typeface::Ptr fallbackFace)
                : Typeface (primaryFace->getName(), primaryFace->getStyle()),
                  primary (std::move (primaryFace)), fallback (std::move (fallbackFace))
            {
                // A character no font maps: what each face draws for one it lacks.
                juce::Path box;
                primary->getOutlineForGlyph (0xffff, box);
                missingText = box.toString();
                box.clear();
                fallback->getOutlineForGlyph (0xffff, box);
                fallbackMissingText = box.toString();

                for (auto& k : known)
                    k.store (unknown, std::memory_order_relaxed);
            }

            float getAscent() const override                { return primary->getAscent(); }
            float getDescent() const override               { return primary->getDescent(); }
            float getHeightToPointsFactor() const override  { return primary->getHeightToPointsFactor(); }
            bool isHinted() const override                  { return primary->isHinted(); }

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
                    const bool fromFallback = lacks (*p);
                    const auto start = p;

                    while (! p.isEmpty() && lacks (*p) == fromFallback)
                        ++p;

                    juce::Array<int> runGlyphs;
                    juce::Array<float> runOffsets;
                    (fromFallback ? fallback : primary)->getGlyphPositions (juce::String (start, p), runGlyphs, runOffsets);

                    const auto x = offsets.getLast();

                    for (int i = 0; i < runGlyphs.size(); ++i)
                    {
                        glyphs.add (fromFallback ? (runGlyphs[i] | fallbackGlyph) : runGlyphs[i]);
                        offsets.add (x + runOffsets[i + 1]);
                    }
                }
            }

            bool getOutlineForGlyph (int glyph, juce::Path& path) override
            {
                return (glyph & fallbackGlyph) != 0 ? fallback->getOutlineForGlyph (glyph & ~fallbackGlyph, path)
                                                    : primary->getOutlineForGlyph (glyph, path);
            }

            juce::EdgeTable* getEdgeTableForGlyph (int glyph, const juce::AffineTransform& transform, float fontHeight) override
            {
                return (glyph & fallbackGlyph) != 0
                         ? fallback->getEdgeTableForGlyph (glyph & ~fallbackGlyph, transform, fontHeight)
                         : primary->getEdgeTableForGlyph (glyph, transform, fontHeight);
            }

        private:
            static constexpr int fallbackGlyph = 0x40000000;   // above every character code
            enum : std::uint8_t { unknown, has, missing };

            /** The primary draws for it what it draws for a character it has not (its box, or
                nothing at all) and the fallback draws a glyph of its own. */
            bool lacks (juce::juce_wchar c)
            {
                if (c < 0x80)
                    return false;

                auto* slot = (std::size_t) c < known.size() ? &known[(std::size_t) c] : nullptr;

                if (slot != nullptr)
                    if (const auto state = slot->load (std::memory_order_relaxed); state != unknown)
                        return state == missing;

                juce::Path own, other;
                const bool missingHere = primary->getOutlineForGlyph ((int) c, own) && own.toString() == missingText
                                      && fallback->getOutlineForGlyph ((int) c, other) && ! other.isEmpty()
                                      && other.toString() != fallbackMissingText;

                if (slot != nullptr)
                    slot->store (missingHere ? missing : has, std::memory_order_relaxed);

                return missingHere;
            }

            juce::Typeface::Ptr primary, fallback;
            juce::String missingText, fallbackMissingText;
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

        const auto fallback = fallbackFamily();

        if (face == nullptr || fallback.isEmpty() || face->getName() == fallback)
            return face;

        juce::Font fallbackFont (font);
        fallbackFont.setTypefaceName (fallback);
        fallbackFont.setTypefaceStyle (fallbackStyle());
        const auto fallbackFace = juce::Typeface::createSystemTypefaceFor (fallbackFont);

        if (fallbackFace == nullptr)
            return face;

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
