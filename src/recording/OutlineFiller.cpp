#include "recording/OutlineFiller.h"

#include <algorithm>

namespace
{
    using RendererState = juce::RenderingHelpers::SoftwareRendererSavedState;
    using ClipList = juce::RenderingHelpers::ClipRegions<RendererState>::RectangleListRegion;

    /** The renderer keeps its state stack to itself and its subclasses; a subclass may name it,
        and the member pointer it names reads it from any renderer. */
    struct RendererStateAccess : juce::LowLevelGraphicsSoftwareRenderer
    {
        static RendererState* current (juce::LowLevelGraphicsContext& context)
        {
            auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context);
            if (renderer == nullptr)
                return nullptr;
            constexpr auto stackMember = &RendererStateAccess::stack;
            return (renderer->*stackMember).operator->();
        }
    };
}

void OutlineFiller::strokePath (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type)
{
    stroke.clear();
    type.createStrokedPath (stroke, path, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
    fillPath (g, stroke);
}

void OutlineFiller::fillPath (juce::Graphics& g, const juce::Path& path)
{
    // Other contexts, clips and image fills take the ordinary road.
    auto* state = RendererStateAccess::current (g.getInternalContext());
    const auto* clip = state != nullptr ? dynamic_cast<const ClipList*> (state->clip.get()) : nullptr;
    // A frame's region often cuts a display into bands where something beside it was drawn too;
    // bands that fill their bounds clip as that one rectangle does.
    if (clip == nullptr || ! clip->clip.containsRectangle (clip->clip.getBounds()) || state->fillType.isTiledImage())
    {
        g.fillPath (path);
        return;
    }

    if (path.isEmpty())
        return;

    // As the renderer: a table over the whole clip, for a path whose box meets it.
    const auto transform = state->transform.getTransformWith ({});
    const auto area = clip->getClipBounds();
    if (! path.getBoundsTransformed (transform).getSmallestIntegerContainer().intersects (area))
        return;

    if (! build (path, transform, area))
        return;

    const auto& fill = state->fillType;
    if (fill.isGradient())
    {
        auto gradient = *fill.gradient;
        gradient.multiplyOpacity (fill.getOpacity());
        auto t = state->transform.getTransformWith (fill.transform).translated (-0.5f, -0.5f);
        const bool isIdentity = t.isOnlyTranslation();
        if (isIdentity)
        {
            gradient.point1.applyTransform (t);
            gradient.point2.applyTransform (t);
            t = {};
        }
        state->fillWithGradient (*this, gradient, t, isIdentity);
    }
    else
    {
        state->fillWithSolidColour (*this, fill.colour.getPixelARGB(), false);
    }
}

bool OutlineFiller::build (const juce::Path& path, const juce::AffineTransform& transform, juce::Rectangle<int> area)
{
    bounds = area;
    table.start (bounds.getHeight());

    juce::PathFlatteningIterator iter (path, transform);
    while (iter.next())
        addEdge ({ iter.x1, iter.y1 }, { iter.x2, iter.y2 });

    sanitise (path.isUsingNonZeroWinding());
    return std::any_of (table.counts.begin(), table.counts.end(), [] (int n) { return n > 0; });
}

void OutlineFiller::addEdge (juce::Point<float> from, juce::Point<float> to)
{
    edgerows::SideSpan span;
    if (! edgerows::clipSide (from, to, bounds, span))
        return;

    const auto side = edgerows::sideOf (from, to, span, bounds);
    const int stepSize = edgerows::stepFor (side.multiplier);
    int y1 = span.y1;

    do
    {
        const auto step = juce::jmin (stepSize, span.y2 - y1, 256 - (y1 & 255));
        table.put (y1 / scale, side.pointAt (y1, step));
        y1 += step;
    }
    while (y1 < span.y2);
}

void OutlineFiller::sortRow (Item* items, int n)
{
    // An outline crosses a row going back and forth by up to a stroke's width about a steady
    // drift, right along one side and left along the other. Each drift is a run, sorted by
    // insertion in a few steps per point; a leftward one is turned round first. Any order of
    // equal positions will do, as their levels are summed.
    constexpr int reach = 8 * scale;
    runs.clear();
    // A row crowded within its reach, such as a nearly level outline's, would cost insertion
    // far more than a plain sort: past this many moves the row is sorted whole.
    int movesLeft = 16 * n;
    for (int i = 0; i < n;)
    {
        int rightward = i + 1, leftward = i + 1;
        for (int most = items[i].x; rightward < n && items[rightward].x >= most - reach; ++rightward)
            most = juce::jmax (most, items[rightward].x);
        for (int least = items[i].x; leftward < n && items[leftward].x <= least + reach; ++leftward)
            least = juce::jmin (least, items[leftward].x);

        const int end = juce::jmax (rightward, leftward);
        if (leftward > rightward)
            std::reverse (items + i, items + end);
        for (int k = i + 1; k < end; ++k)
        {
            const auto item = items[k];
            int j = k;
            for (; j > i && items[j - 1].x > item.x; --j)
                items[j] = items[j - 1];
            items[j] = item;
            movesLeft -= k - j;
        }
        if (movesLeft < 0)
        {
            std::sort (items, items + n, Before {});
            return;
        }
        runs.push_back (i);
        i = end;
    }

    if (runs.size() == 1)
        return;

    runs.push_back (n);
    scratch.resize ((size_t) n);
    Item* from = items;
    Item* to = scratch.data();
    while (runs.size() > 2)
    {
        size_t kept = 0;
        for (size_t r = 0; r + 1 < runs.size(); r += 2)
        {
            const int a = runs[r], b = runs[r + 1], c = r + 2 < runs.size() ? runs[r + 2] : b;
            std::merge (from + a, from + b, from + b, from + c, to + a, Before {});
            runs[kept++] = a;
        }
        runs[kept++] = n;
        runs.resize (kept);
        std::swap (from, to);
    }
    if (from != items)
        std::copy_n (from, n, items);
}

void OutlineFiller::sanitise (bool nonZeroWinding)
{
    for (size_t row = 0; row < table.counts.size(); ++row)
    {
        auto& n = table.counts[row];
        if (n == 0)
            continue;

        auto* items = table.row ((int) row);
        sortRow (items, n);
        n = edgerows::mergeRow (items, n, nonZeroWinding);
    }
}
