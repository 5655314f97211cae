#pragma once

#include "recording/EdgeTableRows.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Fills paths as `Graphics::fillPath` does and strokes them as `Graphics::strokePath` does, to
    the same pixels, for paths of a thousand points and more redrawn every frame. When the
    context is the software renderer clipped to one rectangle, the path's edge table is built
    here, into storage kept between paths, and handed to the renderer's own fillers with the
    context's colour or gradient; any other context gets the plain Graphics call.

    The renderer's table sorts every row's points from scratch. A spectrum's outline crosses a
    row in a few runs already in order (along one side, back along the other), so the rows are
    merged run by run instead; the sums and levels then come out as the renderer's. */
class OutlineFiller
{
public:
    void fillPath (juce::Graphics& g, const juce::Path& path);
    void strokePath (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type);

    /** The renderer's edge-table walk over the table last built. */
    template <class Callback>
    void iterate (Callback& callback) const noexcept;

private:
    using Item = edgerows::Item;
    struct Before { bool operator() (const Item& a, const Item& b) const noexcept { return a.x < b.x; } };

    bool build (const juce::Path& path, const juce::AffineTransform& transform, juce::Rectangle<int> area);
    void addEdge (juce::Point<float> from, juce::Point<float> to);
    void sortRow (Item* items, int n);
    void sanitise (bool nonZeroWinding);

    static constexpr int scale = edgerows::scale;

    juce::Rectangle<int> bounds;
    edgerows::RowTable table { 64 };
    std::vector<Item> scratch;
    std::vector<int> runs;
    juce::Path stroke;
};

template <class Callback>
void OutlineFiller::iterate (Callback& callback) const noexcept
{
    for (int row = 0; row < bounds.getHeight(); ++row)
        edgerows::walkRow (callback, bounds.getY() + row, table.row (row), table.counts[(size_t) row]);
}
