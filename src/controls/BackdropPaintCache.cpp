#include "controls/BackdropPaintCache.h"

#include <algorithm>
#include <map>

BackdropPaintCache::BackdropPaintCache (juce::Component& c, std::function<Backdrop()> b, KeyWriter k)
    : owner (c), backdrop (std::move (b)), writeKey (std::move (k))
{
    key.reserve (128);
    keyAfter.reserve (128);
}

BackdropPaintCache& BackdropPaintCache::attach (juce::Component& component, std::function<Backdrop()> backdrop,
                                                KeyWriter writeKey)
{
    auto* cache = new BackdropPaintCache (component, std::move (backdrop), std::move (writeKey));
    component.setCachedComponentImage (cache);
    return *cache;
}

void BackdropPaintCache::markClear (juce::Component& parent, const juce::Array<juce::Component*>& children,
                                    const std::function<void (juce::Component&, bool)>& mark)
{
    for (auto* child : children)
        mark (*child, overlapsOf (parent, *child).clear());
}

BackdropPaintCache::Overlaps BackdropPaintCache::overlapsOf (const juce::Component& parent, const juce::Component& child)
{
    const auto& siblings = parent.getChildren();
    const int index = parent.getIndexOfChildComponent (&child);
    const auto bounds = child.getBounds();
    Overlaps overlaps;
    overlaps.inParent = index >= 0;

    for (int i = 0; i < siblings.size(); ++i)
    {
        const auto* other = siblings.getUnchecked (i);
        const auto overlap = other->getBounds().getIntersection (bounds);
        if (i == index || ! other->isVisible() || overlap.isEmpty())
            continue;

        if (i < index)
            overlaps.below.add (overlap);
        else
            overlaps.opaqueAbove = overlaps.opaqueAbove || other->isOpaque();
    }

    return overlaps;
}

void BackdropPaintCache::add (Key& key, const juce::Font& font)
{
    add (key, font.getTypefaceName());
    add (key, font.getTypefaceStyle());
    add (key, font.getHeight());
    add (key, font.getHorizontalScale());
    add (key, font.getExtraKerningFactor());
    add (key, font.getStyleFlags());
}

juce::Colour BackdropPaintCache::findColour (const juce::Component& component, int colourId)
{
    // The framework's own name for a colour property: its prefix and the id in lower-case hex.
    static std::map<int, juce::Identifier> names;
    auto found = names.find (colourId);
    if (found == names.end())
    {
        juce::String name;
        for (auto v = (juce::uint32) colourId;; v >>= 4)
        {
            name = juce::String::charToString ("0123456789abcdef"[v & 15]) + name;
            if (v < 16)
                break;
        }
        found = names.emplace (colourId, juce::Identifier ("jcclr_" + name)).first;
    }

    if (auto* v = component.getProperties().getVarPointer (found->second))
        return juce::Colour ((juce::uint32) static_cast<int> (*v));
    return component.getLookAndFeel().findColour (colourId);
}

juce::Image BackdropPaintCache::renderOver (const Backdrop& b, juce::Rectangle<int> bounds,
                                            const std::function<void (juce::Graphics&)>& draw)
{
    if (b.image == nullptr || b.scratch == nullptr || bounds.isEmpty()
        || ! b.image->getBounds().contains (bounds) || b.scratch->getBounds() != b.image->getBounds()
        || b.image->getFormat() != juce::Image::ARGB || b.scratch->getFormat() != juce::Image::ARGB)
        return {};

    const auto rowBytes = (size_t) bounds.getWidth() * 4;
    {
        const juce::Image::BitmapData from (*b.image, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight());
        juce::Image::BitmapData to (*b.scratch, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                                    juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < bounds.getHeight(); ++y)
        {
            const auto* row = from.getLinePointer (y);
            for (int x = 0; x < bounds.getWidth(); ++x)
                if (row[4 * x + juce::PixelARGB::indexA] != 0xff)
                    return {};
            std::memcpy (to.getLinePointer (y), row, rowBytes);
        }
    }

    // The parent's paint reaches the child through its own clip narrowed to the child, then
    // the child's origin: the same here, so every shape lands on the same sub-pixel grid.
    {
        juce::Graphics g (*b.scratch);
        g.reduceClipRegion (bounds);
        g.setOrigin (bounds.getPosition());
        draw (g);
    }

    // Kept without alpha: every pixel is opaque, and an opaque image is copied back in place
    // of being blended, the same pixels in a fraction of the time.
    juce::Image result (juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), false);
    const juce::Image::BitmapData from (*b.scratch, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                                        juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (result, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < bounds.getHeight(); ++y)
    {
        const auto* row = reinterpret_cast<const juce::PixelARGB*> (from.getLinePointer (y));
        auto* out = to.getLinePointer (y);

        for (int x = 0; x < bounds.getWidth(); ++x)
        {
            // A see-through pixel would blend with what lies under it when copied back.
            if (row[x].getAlpha() != 0xff)
                return {};
            reinterpret_cast<juce::PixelRGB*> (out + x * to.pixelStride)->set (row[x]);
        }
    }

    return result;
}

void BackdropPaintCache::drawImageWithinClip (juce::Graphics& g, const juce::Image& image, int x, int y)
{
    const auto placed = image.getBounds() + juce::Point<int> (x, y);
    const auto reached = placed.getIntersection (g.getClipBounds());
    if (reached.isEmpty())
        return;

    const auto draw = [&] (juce::Rectangle<int> piece)
    {
        g.drawImageAt (image.getClippedImage (piece - placed.getPosition()), piece.getX(), piece.getY());
    };

    // Each pixel still gets one blend of the same source pixel, so the pieces give what one
    // draw gives. A band of tiles the clip touches side by side goes as one piece: a clip that
    // is one rectangle costs a draw per band.
    constexpr int tile = 48;
    for (int top = reached.getY(); top < reached.getBottom(); top += tile)
    {
        const int bottom = juce::jmin (top + tile, reached.getBottom());
        int runStart = -1;
        for (int left = reached.getX(); left < reached.getRight(); left += tile)
        {
            const int right = juce::jmin (left + tile, reached.getRight());
            const bool touched = g.clipRegionIntersects (juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom));
            if (touched && runStart < 0)
                runStart = left;
            if (! touched && runStart >= 0)
            {
                draw (juce::Rectangle<int>::leftTopRightBottom (runStart, top, left, bottom));
                runStart = -1;
            }
        }
        if (runStart >= 0)
            draw (juce::Rectangle<int>::leftTopRightBottom (runStart, top, reached.getRight(), bottom));
    }
}

void BackdropPaintCache::paint (juce::Graphics& g)
{
    const auto b = backdropClear && owner.getParentComponent() != nullptr && owner.getTransform().isIdentity()
                 && g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f
                 ? backdrop() : Backdrop {};

    if (b.image == nullptr)
        return owner.paintEntireComponent (g, false);

    // The place and the backdrop belong to the key: a moved child or a new backdrop has other
    // pixels under it.
    const auto writeFullKey = [this, &b] (Key& k)
    {
        k.clear();
        add (k, owner.getBoundsInParent());
        add (k, owner.getAlpha());
        add (k, b.image->getPixelData());
        return writeKey (k);
    };

    if (! writeFullKey (key))
        return owner.paintEntireComponent (g, false);

    auto* entry = std::find_if (entries.begin(), entries.end(), [this] (const Entry& e) { return e.lastUse != 0 && e.key == key; });

    if (entry == entries.end())
    {
        entry = std::min_element (entries.begin(), entries.end(), [] (const Entry& x, const Entry& y) { return x.lastUse < y.lastUse; });
        entry->key = key;
        entry->pixels = renderOver (b, owner.getBoundsInParent(), [this] (juce::Graphics& cg) { owner.paintEntireComponent (cg, false); });

        // A look that reads a clock (a blinking LED) may have turned while it was drawn: kept
        // only when the key still holds afterwards.
        if (! writeFullKey (keyAfter) || keyAfter != key)
        {
            *entry = {};
            return owner.paintEntireComponent (g, false);
        }
    }

    entry->lastUse = ++uses;

    if (entry->pixels.isValid())
        g.drawImageAt (entry->pixels, 0, 0);
    else
        owner.paintEntireComponent (g, false);
}

void BackdropPaintCache::releaseResources()
{
    for (auto& e : entries)
        e = {};
}
