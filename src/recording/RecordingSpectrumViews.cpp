/*
 * Draws the spectrum display's other modes, with their readouts: a stereo scope with a correlation
 * bar (mode 4), mirrored left/right band meters (mode 5) and a 3D waterfall of history frames
 * (mode 6). The waterfall is projected through Projection and rasterised by LineFiller straight
 * into waterfallImage. paintWaterfall redraws that image only when its WaterfallKey changes and
 * otherwise just draws it. LineFiller keeps one edgerows::RowTable across lines: draw finds a
 * line's four corners, addEdge and addSteps record each side's points row by row, and fill turns
 * rows into pixels. Every view here dereferences owner and its analysis, so both must be set.
 */
#include "recording/RecordingSpectrumDisplay.h"

#include "recording/EdgeTableRows.h"
#include "recording/PixelPairBlend.h"
#include "recording/RecordingWindow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <vector>

// The stereo field, L/R band and 3D views of the spectrum display, and their readouts.

namespace
{
    // The length of the stereo scope's sample rings; trace wraps its offsets modulo this.
    constexpr int scopeSize = RecordingAnalysis::stereoScopeSize;

    juce::Font viewFont (float height, int style = juce::Font::plain)
    {
        return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, style);
    }

    // Maps -80..0 dB to 0..1, clamped at both ends.
    float levelOf (float db) { return juce::jlimit (0.0f, 1.0f, (db + 80.0f) / 80.0f); }

    juce::Colour blendColours (juce::uint32 a, juce::uint32 b, float p)
    {
        return juce::Colour (a).interpolatedWith (juce::Colour (b), juce::jlimit (0.0f, 1.0f, p));
    }

    // Returns the loudest dB among a band's bins, floored at -80. Band 2 of 32-bin bands covers
    // bins 64..95.
    float bandMax (const float* db, int band, int binsPerBand)
    {
        float d = -80.0f;
        for (int k = band * binsPerBand; k < (band + 1) * binsPerBand; ++k)
            d = juce::jmax (d, db[k]);
        return d;
    }

    juce::Colour darker (juce::Colour c)
    {
        // Divides each colour channel by 1.3 and truncates, keeping alpha: 255 becomes 196.
        return juce::Colour ((juce::uint8) (c.getRed() / 1.3f), (juce::uint8) (c.getGreen() / 1.3f), (juce::uint8) (c.getBlue() / 1.3f),
                             c.getAlpha());
    }

    /** Solid lines filled straight into an ARGB image, pixel for pixel as the software
        renderer fills `Graphics::drawLine` there: the same four corners, the same edge points
        at 1/256 of a pixel (a near-level side sampled in the same short steps), the same
        coverage per row and the same filler. The renderer's own road builds a path, allocates
        a table for every line and grows it when a level side needs more points; for the 3D
        view's 6,000 lines, most of them a few pixels long, that bookkeeping cost more than the
        pixels. Here the rows' points go into one table kept between lines. */
    class LineFiller
    {
    public:
        // The bitmap data is held for the filler's whole life. Points passed to draw go through
        // transform, from plot coordinates into the image's pixels.
        LineFiller (juce::Image& target, const juce::AffineTransform& toPixels)
            : pixels (target, juce::Image::BitmapData::readWrite), transform (toPixels), bounds (target.getBounds())
        {
            // The code below indexes rows directly as packed PixelARGB, which holds only for an
            // ARGB image with that pixel stride.
            jassert (target.getFormat() == juce::Image::ARGB && pixels.pixelStride == (int) sizeof (juce::PixelARGB));
        }

        void setColour (juce::Colour c) noexcept
        {
            // Converted once per colour, and the pair blender is rebuilt so the edge pixels use
            // the new colour too.
            colour = c.getPixelARGB();
            blendColours = PixelPairBlend (colour);
        }

        void draw (juce::Point<float> a, juce::Point<float> b, float width)
        {
            // The outline Path::addLineSegment builds, in its order, with Line::getPointAlongLine's
            // arithmetic; the reversed line has the same length, so it is measured once.
            const auto delta = b - a, back = a - b;
            const double length = juce::juce_hypot ((double) delta.x, (double) delta.y);
            const float half = width * 0.5f, zero = 0.0f;
            // Moves start sideways to d by perpendicular; the along-line offset is zero. For a =
            // (0,0), b = (10,0) and width 1, the corners are (0,0.5), (0,-0.5), (10,-0.5),
            // (10,0.5), a closed rectangle in order.
            const auto side = [length, zero] (juce::Point<float> start, juce::Point<float> d, float perpendicular)
            {
                // A zero-length line leaves all four corners on its end point, so addEdge skips
                // every side and nothing is drawn.
                if (length <= 0)
                    return start;
                return juce::Point<float> (start.x + static_cast<float> ((d.x * zero - d.y * perpendicular) / length),
                                           start.y + static_cast<float> ((d.y * zero + d.x * perpendicular) / length));
            };
            juce::Point<float> corners[] = { side (a, delta, half), side (a, delta, -half), side (b, back, half), side (b, back, -half) };

            // The renderer draws nothing for a path whose box misses the image.
            auto box = juce::Rectangle<float>::leftTopRightBottom (
                juce::jmin (corners[0].x, corners[1].x, corners[2].x, corners[3].x),
                juce::jmin (corners[0].y, corners[1].y, corners[2].y, corners[3].y),
                juce::jmax (corners[0].x, corners[1].x, corners[2].x, corners[3].x),
                juce::jmax (corners[0].y, corners[1].y, corners[2].y, corners[3].y));
            // The box is found in plot coordinates, then transformed and rounded outwards to whole
            // pixels.
            const auto pixelBox = box.transformedBy (transform).getSmallestIntegerContainer();

            if (! pixelBox.intersects (bounds))
                return;

            // Every row the path can reach, with the image's full width: an edge of a nearly
            // level side may land far beyond the line and is then held at the image's side.
            const auto rows = bounds.withTop (juce::jmax (bounds.getY(), pixelBox.getY() - 2))
                                    .withBottom (juce::jmin (bounds.getBottom(), pixelBox.getBottom() + 2));

            if (rows.isEmpty())
                return;

            // Corners go into pixel space only after the early returns, so a line that misses the
            // image costs no transforms.
            for (auto& c : corners)
                transform.transformPoint (c.x, c.y);

            // Each line starts fresh counts for rows.getHeight() rows. Row 0 is image row
            // rows.getY(), which is how fill reads them back.
            table.start (rows.getHeight());
            // Walks the sides 0→1→2→3→0, closing the outline.
            for (int k = 0; k < 4; ++k)
                addEdge (corners[k], corners[(k + 1) % 4], rows);

            fill (rows);
        }

    private:
        static constexpr int scale = edgerows::scale;
        using Item = edgerows::Item;

        /** One side as the renderer's edge table takes it from the flattened outline. Out of
            line: inlined into the frame loop, its step loop kept its values on the stack. */
        __attribute__ ((noinline)) void addEdge (juce::Point<float> from, juce::Point<float> to, juce::Rectangle<int> rows)
        {
            // The closing side of an outline whose last corner is its first adds nothing.
            if (from == to)
                return;

            edgerows::SideSpan span;
            if (! edgerows::clipSide (from, to, rows, span))
                return;

            const auto side = edgerows::sideOf (from, to, span, rows);
            // The span's y values are in 1/scale of a row, and the step size comes from the side's
            // slope.
            addSteps (side, edgerows::stepFor (side.multiplier), span.y1, span.y2);
        }

        /** The side's steps from `y1` to `y2`, row by row, so that a row's count is looked up
            once, not at every step. No step crosses a row's end, so the renderer's third bound
            on a step is the row's. The table's place and width are held here: a member would be
            read again after every point stored, as the store might have changed it. */
        void addSteps (const edgerows::Side side, int stepSize, int y1, int y2)
        {
            auto* items = table.items.data();
            auto* rowCounts = table.counts.data();
            // y1 and y2 are in 1/scale of a row: with scale 256, y1 = 700 is row 2.
            int width = table.perRow, row = y1 / scale;
            // widen moves the items and changes the slots per row, so the cached pointer and width
            // must be reloaded afterwards.
            const auto makeRoom = [&]
            {
                table.widen();
                items = table.items.data();
                width = table.perRow;
            };

            if (stepSize == scale)
            {
                // A steep side: one step to each row's end, so every row between the first and
                // the last is one whole step. Their middles go up by a row in a double, exactly
                // as the int the renderer converts would.
                const auto put = [&] (int r, Item item)
                {
                    // A full row widens the table before storing, so no point overwrites the next
                    // row's slots.
                    if (rowCounts[r] == width)
                        makeRoom();
                    items[r * width + rowCounts[r]++] = item;
                };
                // With scale 256, y1 = 100 and y2 = 900: the first point covers 100..256, rows 1
                // and 2 are whole, and row 3 gets 768..900.
                const int firstEnd = juce::jmin (y2, (row + 1) * scale), wholeRowsEnd = y2 / scale;
                put (row++, side.pointAt (y1, firstEnd - y1));
                // middle is the first whole row's centre, measured from the side's start.
                double middle = (double) (firstEnd + scale / 2 - side.startY);
                // Each whole row stores a full row's winding, signed by the side's direction.
                for (const int levelOf = side.direction * scale; row < wholeRowsEnd; ++row, middle += scale)
                    put (row, { side.columnAt (middle), levelOf });
                if (row * scale < y2)
                    put (row, side.pointAt (row * scale, y2 - row * scale));
                return;
            }

            // Shallow sides take several steps per row, each at most stepSize and never past the
            // row's end; every step stores one point.
            for (; y1 < y2; ++row)
            {
                const int rowEnd = juce::jmin (y2, (row + 1) * scale);
                // The row's count lives in n until the row ends, and is written back before any
                // widen so the move keeps it.
                int n = rowCounts[row];
                do
                {
                    if (n == width)
                    {
                        // The row's points so far, this side's among them, go with it.
                        rowCounts[row] = n;
                        makeRoom();
                    }
                    const auto step = juce::jmin (stepSize, rowEnd - y1);
                    items[row * width + n++] = side.pointAt (y1, step);
                    y1 += step;
                }
                while (y1 < rowEnd);
                rowCounts[row] = n;
            }
        }

        /** Windings to levels, row by row, and the pixels through the renderer's filler, as its
            edge table converts and walks them. */
        void fill (juce::Rectangle<int> rows)
        {
            // One solid filler per line, on this image with the current colour.
            juce::RenderingHelpers::EdgeTableFillers::SolidColour<juce::PixelARGB, false> filler (pixels, colour);

            for (int row = 0; row < rows.getHeight(); ++row)
            {
                const int n = table.counts[(size_t) row];
                // Rows the outline never reached are skipped.
                if (n == 0)
                    continue;

                auto* items = table.row (row);

                // Nine rows in ten of the 3D view's lines: one side in, one side out.
                if (n == 2)
                {
                    // The left point opens the span. A winding of a whole row or more saturates to
                    // level 255, and a smaller one is used as it is: 256 gives 255, 100 gives 100.
                    const bool ordered = items[0].x <= items[1].x;
                    const auto in = items[ordered ? 0 : 1], out = items[ordered ? 1 : 0];
                    // Two points at the same x enclose nothing.
                    if (in.x != out.x)
                        walkSpan (filler, rows.getY() + row, in.x, out.x, std::abs (in.level) / scale != 0 ? 255 : std::abs (in.level));
                    continue;
                }

                // The others hold up to six or so: sorted in place by position.
                for (int i = 1; i < n; ++i)
                {
                    const auto item = items[i];
                    int j = i;
                    for (; j > 0 && items[j - 1].x > item.x; --j)
                        items[j] = items[j - 1];
                    items[j] = item;
                }

                edgerows::walkRow (filler, rows.getY() + row, items, edgerows::mergeRow (items, n, true));
            }
        }

        /** edgerows::walkRow for a row of two points, from `x` to `endX` at `level`, with the same pixels.
            Its edge pixels are blended with no branch on their coverage: a full pixel's blend is
            the partial one's at 256, and a partial one's at 0 leaves the pixel as it was. Which
            of the two a pixel takes was a guess the processor often lost. The run between them
            touches neither, so the two are blended together after it. */
        template <typename Filler>
        void walkSpan (Filler& filler, int y, int x, int endX, int levelOf) const
        {
            auto* const line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
            // Lifts 255 and above by one, so a full 255 blends as 256 (the pixel is replaced)
            // while 0 leaves it untouched; 128 stays 128.
            const auto coverage = [] (int accumulator) { return (juce::uint32) (accumulator + (accumulator >= 255 ? 1 : 0)); };

            // x and endX are in 1/scale of a pixel, so dividing gives pixel columns.
            const int endOfRun = endX / scale;
            // Start and end in one pixel give a single partial blend: x = 300, endX = 400 at level
            // 255 blend pixel 1 with 100 * 255 / 256 = 99.
            if (endOfRun == x / scale)
            {
                blendColours (line[endOfRun], coverage ((endX - x) * levelOf / scale));
                return;
            }

            const int first = x / scale;
            // The pixels strictly between the first and the last are filled whole by the
            // renderer's filler. This is skipped at level zero, or when the first and last pixels
            // are neighbours.
            if (levelOf > 0 && endOfRun > first + 1)
            {
                filler.setEdgeTableYPos (y);
                filler.handleEdgeTableLine (first + 1, endOfRun - first - 1, levelOf);
            }
            // The first pixel is covered from x to its right edge, the last from its left edge to
            // endX. With scale 256, x = 300 covers 256 - 44 = 212 sub-pixels of pixel 1.
            blendColours (line[first], coverage ((0x100 - (x & 0xff)) * levelOf / scale),
                   line[endOfRun], coverage ((endX & 0xff) * levelOf / scale));
        }

        juce::Image::BitmapData pixels;
        juce::AffineTransform transform;
        juce::Rectangle<int> bounds;
        juce::PixelARGB colour {};
        PixelPairBlend blendColours { colour };
        // Kept for every line this filler draws, so its storage is reused instead of allocated per
        // line.
        edgerows::RowTable table { 8 };
    };

    juce::String hzText (float f, int decimals)
    {
        // Below 1000 Hz the text is in whole Hz whatever decimals says; from 1000 up it is in kHz
        // with that many decimals.
        return f >= 1000.0f ? juce::String (f / 1000.0f, decimals) + " kHz" : juce::String ((int) f) + " Hz";
    }
}

juce::Colour RecordingSpectrumDisplay::levelColour (float v)
{
    // Four blend segments over v, breaking at 0.35, 0.7 and 0.9.
    if (v < 0.35f) return blendColours (0xff00ff66, 0xff88ff00, v / 0.35f);
    if (v < 0.7f)  return blendColours (0xff88ff00, 0xffffff00, (v - 0.35f) / 0.35f);
    if (v < 0.9f)  return blendColours (0xffffff00, 0xffff6600, (v - 0.7f) / 0.2f);
    return blendColours (0xffff6600, 0xffff0044, (v - 0.9f) / 0.1f);
}

juce::Colour RecordingSpectrumDisplay::rampColour (float v)
{
    static const float at[] = { 0.0f, 0.2f, 0.4f, 0.6f, 0.75f, 0.9f, 1.0f };
    static const juce::uint32 colours[] = { 0xff0066ff, 0xff00ccff, 0xff00ffaa, 0xff88ff00, 0xffffff00, 0xffff6600, 0xffff0044 };
    int s = 0;
    // Finds v's segment: v = 0.5 stops at s = 2 (0.4..0.6) and blends halfway. v of 1 or more ends
    // at s = 5, and the clamp in blendColours holds its colour at the end.
    while (s < 5 && v >= at[s + 1])
        ++s;
    return blendColours (colours[s], colours[s + 1], (v - at[s]) / (at[s + 1] - at[s]));
}

namespace
{
    /** The 3D view's projection with its angles' sines and cosines worked out once. */
    struct Projection
    {
        Projection (float yawDegrees, float pitchDegrees, juce::Rectangle<int> plot)
        {
            const float yaw = yawDegrees * juce::MathConstants<float>::pi / 180.0f;
            const float pitch = pitchDegrees * juce::MathConstants<float>::pi / 180.0f;
            cosYaw = std::cos (yaw);
            sinYaw = std::sin (yaw);
            cosPitch = std::cos (pitch);
            sinPitch = std::sin (pitch);
            // The projected origin sits 20 px below the plot's centre.
            cx = (float) (plot.getX() + plot.getWidth() / 2);
            cy = (float) (plot.getY() + plot.getHeight() / 2 + 20);
            // x = ±0.5 reaches 35% of the width on either side, before perspective.
            sx = 0.35f * (float) plot.getWidth();
            sy = 0.5f * (float) plot.getHeight();
        }

        juce::Point<float> operator() (float x, float y, float z) const noexcept
        {
            // Rotates about the vertical axis by yaw, then tilts by pitch.
            const float x1 = cosYaw * x - sinYaw * z;
            const float z1 = sinYaw * x + cosYaw * z;
            const float y2 = cosPitch * y - sinPitch * z1;
            const float depth = sinPitch * y + cosPitch * z1;
            // Perspective shrink: depth 100 scales by 1/1.2, about 0.83, and depth 0 leaves the
            // point unscaled.
            const float s = 1.0f / (1.0f + 0.002f * depth);
            // Screen y grows downward, so a positive y is subtracted.
            return { cx + x1 * sx * s, cy - y2 * sy * s };
        }

        float cosYaw, sinYaw, cosPitch, sinPitch, cx, cy, sx, sy;
    };
}

juce::Point<float> RecordingSpectrumDisplay::projectPoint (float x, float y, float z, juce::Rectangle<int> plot) const
{
    // Builds a new Projection each call, so the angles are read fresh for every point.
    return Projection (owner->analysis->waterfallYawDegrees, owner->analysis->waterfallPitchDegrees, plot) (x, y, z);
}

juce::String RecordingSpectrumDisplay::correlationText (float c)
{
    // Zero and positive values get a "+": 0.5 gives "+0.50", -0.25 gives "-0.25".
    return (c >= 0.0f ? "+" : "") + juce::String (c, 2);
}

juce::String RecordingSpectrumDisplay::correlationVerdict (float c)
{
    // Below 0 reads out of phase, below 0.3 wide stereo, below 0.7 stereo, and above that mono.
    return c < 0.0f ? "OUT OF PHASE" : c < 0.3f ? "WIDE STEREO" : c < 0.7f ? "STEREO" : "MONO";
}

juce::Colour RecordingSpectrumDisplay::correlationColour (float c)
{
    // The colour breaks at 0 and 0.5, not at the verdict's 0.3 and 0.7.
    return juce::Colour (c < 0.0f ? 0xffff6666 : c < 0.5f ? 0xffffff66 : 0xff66ff66);
}

int RecordingSpectrumDisplay::bandAtMouse (juce::Rectangle<int> plot) const
{
    // The pointer at the plot's middle gives up = 0.5, band 16. At the top edge, up = 1 gives 32,
    // clamped to 31. jmax guards a zero-height plot.
    const float up = 1.0f - (float) (mouseY - plot.getY()) / (float) juce::jmax (1, plot.getHeight());
    return juce::jlimit (0, 31, (int) (up * 32.0f));
}

std::pair<int, float> RecordingSpectrumDisplay::newestWaterfallPeak() const
{
    const auto& analysis = *owner->analysis;
    // Steps back one slot from the write index without going negative: an index of 0 reads slot
    // 63.
    const auto* frame = analysis.waterfallHistory[(analysis.waterfallWriteIndex + 63) % RecordingAnalysis::waterfallFrames];
    int best = 0;
    float bestDb = -80.0f;
    for (int k = 0; k < RecordingAnalysis::waterfallBands; ++k)
        if (frame[k] > bestDb)
        {
            best = k;
            bestDb = frame[k];
        }
    return { best, bestDb };
}

//==============================================================================
void RecordingSpectrumDisplay::paintStereoField (juce::Graphics& g, juce::Rectangle<int> plot)
{
    const auto& analysis = *owner->analysis;
    const float x0 = (float) plot.getX(), y0 = (float) plot.getY(), w = (float) plot.getWidth(), h = (float) plot.getHeight();
    const float cx = (float) (plot.getX() + plot.getWidth() / 2), cy = (float) (plot.getY() + plot.getHeight() / 2);
    // The radius is 45% of the smaller side; d is rad·0.707, the offset along each 45° axis.
    const float rad = 0.45f * juce::jmin (w, h), d = 0.707f * rad;

    g.setColour (juce::Colour (0xff1a1a1a));
    // Four rings at quarter radii.
    for (int i = 1; i <= 4; ++i)
    {
        const float r = (float) i * rad / 4.0f;
        g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 0.5f);
    }
    g.setColour (juce::Colour (0xff00ffff).withAlpha (0.1f));
    g.drawEllipse (cx - rad - 2.0f, cy - rad - 2.0f, 2.0f * (rad + 2.0f), 2.0f * (rad + 2.0f), 3.0f);

    g.setColour (juce::Colour (0xff00ff88).withAlpha (0.5f));
    g.drawLine (cx - d, cy - d, cx, cy, 1.0f);
    g.drawLine (cx + d, cy - d, cx, cy, 1.0f);
    g.setColour (juce::Colour (0xff00ffff).withAlpha (0.6f));
    g.drawLine (cx, cy - rad, cx, cy + rad, 1.5f);
    g.setColour (juce::Colour (0xffff0088).withAlpha (0.4f));
    g.drawLine (cx - rad, cy, cx + rad, cy, 0.5f);

    g.setColour (juce::Colour (0xff00ffff));
    g.setFont (viewFont (9.0f));
    g.drawText ("L", (int) (cx - d - 12.0f), (int) (cy - d - 8.0f), 20, 12, juce::Justification::centred, true);
    g.drawText ("R", (int) (cx + d - 8.0f), (int) (cy - d - 8.0f), 20, 12, juce::Justification::centred, true);
    g.drawText ("M", (int) (cx - 6.0f), (int) (cy - rad - 14.0f), 16, 12, juce::Justification::centred, true);
    g.drawText ("+", (int) (cx + rad + 2.0f), (int) (cy - 6.0f), 12, 12, juce::Justification::centredLeft, true);
    g.drawText ("-", (int) (cx - rad - 12.0f), (int) (cy - 6.0f), 12, 12, juce::Justification::centredRight, true);

    auto point = [&] (int slot)
    {
        // NaN becomes 0 and samples are limited to ±2, and the point is then held inside the plot.
        auto clean = [] (float v) { return std::isnan (v) ? 0.0f : juce::jlimit (-2.0f, 2.0f, v); };
        const float l = clean (analysis.stereoScopeLeft[(size_t) slot]), r = clean (analysis.stereoScopeRight[(size_t) slot]);
        // x comes from l - r and y from l + r, upwards. Equal channels, l = r = 0.5, land straight
        // above the centre at half the radius, on the vertical axis.
        return juce::Point<float> (juce::jlimit (x0, x0 + w, cx + (l - r) * 0.5f * rad),
                                   juce::jlimit (y0, y0 + h, cy - (l + r) * 0.5f * rad));
    };
    auto trace = [&] (int first, int n)
    {
        linePath.clear();
        for (int i = 0; i < n; ++i)
        {
            // Offsets count from stereoScopeWriteIndex and wrap around the ring.
            const auto p = point ((analysis.stereoScopeWriteIndex + first + i) % scopeSize);
            if (i == 0)
                linePath.startNewSubPath (p);
            else
                linePath.lineTo (p);
        }
    };

    const juce::Colour green (0xff00ff88), cyan (0xff00ffff);
    // Eight 256-sample segments, each later one drawn brighter and wider. The last two, k = 6 and
    // 7, get an extra wide glow under them.
    for (int k = 0; k < 8; ++k)
    {
        trace (k * 256, 256);
        // a runs from 0.1 at k = 0 to 0.625 at k = 7.
        const float a = 0.1f + 0.075f * (float) k;
        if (k >= 6)
        {
            g.setColour (green.withAlpha (0.4f * a));
            g.strokePath (linePath, juce::PathStrokeType (4.0f + 0.3f * (float) k));
        }
        g.setColour (green.withAlpha (juce::jmin (1.0f, 1.2f * a)));
        g.strokePath (linePath, juce::PathStrokeType (1.5f + 0.2f * (float) k));
    }

    // Offsets 1920..2047 are the second half of the last segment, redrawn as a bright core in
    // three strokes.
    trace (1920, 128);
    g.setColour (cyan.withAlpha (0.3f));
    g.strokePath (linePath, juce::PathStrokeType (4.0f));
    g.setColour (cyan.withAlpha (0.6f));
    g.strokePath (linePath, juce::PathStrokeType (2.0f));
    g.setColour (juce::Colours::white);
    g.strokePath (linePath, juce::PathStrokeType (1.0f));

    paintCorrelationBar (g, plot);
}

void RecordingSpectrumDisplay::paintCorrelationBar (juce::Graphics& g, juce::Rectangle<int> plot)
{
    const float correlation = owner->analysis->stereoCorrelation;
    const float cx = (float) (plot.getX() + plot.getWidth() / 2);
    // The bar is 60% of the plot's width, centred, 12 px above the bottom; bc is its centre,
    // correlation 0.
    const float bw = 0.6f * (float) plot.getWidth(), bl = cx - bw / 2.0f, bt = (float) plot.getBottom() - 12.0f, bc = bl + bw / 2.0f;

    g.setColour (juce::Colour (0xff1a2a3a));
    g.fillRoundedRectangle (bl, bt, bw, 8.0f, 2.0f);
    // p maps -1..+1 onto 0..1: a correlation of 0.5 gives p = 0.75, three quarters along the bar.
    const float p = (correlation + 1.0f) / 2.0f, mx = bl + p * bw;
    g.setColour (juce::Colour (correlation < 0.0f ? 0xffff4444 : correlation < 0.5f ? 0xffffff00 : 0xff44ff44).withAlpha (0.5f));
    // Fills from the centre to the marker, starting from whichever is further left: at 0.5 it
    // covers bw/4 right of centre.
    g.fillRoundedRectangle (juce::jmin (mx, bc), bt + 1.0f, std::abs (p - 0.5f) * bw, 6.0f, 1.0f);
    g.setColour (juce::Colours::white);
    g.fillRect (mx - 1.0f, bt, 2.0f, 8.0f);
    g.setColour (juce::Colour (0xff88aacc));
    g.drawLine (bc, bt, bc, bt + 8.0f, 1.0f);
    g.setFont (viewFont (7.0f));
    g.drawText ("-1", (int) bl - 14, (int) bt - 1, 14, 10, juce::Justification::centredRight, true);
    g.drawText ("+1", (int) (bl + bw + 2.0f), (int) bt - 1, 14, 10, juce::Justification::centredLeft, true);
}

void RecordingSpectrumDisplay::paintBands (juce::Graphics& g, juce::Rectangle<int> plot)
{
    const auto& analysis = *owner->analysis;
    const float x0 = (float) plot.getX(), y0 = (float) plot.getY(), w = (float) plot.getWidth(), h = (float) plot.getHeight();
    // 32 rows of h/32; m, the longest bar, is half the width less 8 px.
    const float cx = (float) (plot.getX() + plot.getWidth() / 2), bh = h / 32.0f, m = w / 2.0f - 8.0f;

    g.setColour (juce::Colour (0xff00ffff).withAlpha (0.4f));
    g.drawLine (cx, y0, cx, y0 + h, 3.0f);
    g.setColour (juce::Colour (0xff00ffff).withAlpha (0.8f));
    g.fillRect ((int) cx, plot.getY(), 1, plot.getHeight());

    for (int b = 0; b < 32; ++b)
    {
        // Band 0 sits at the bottom; yb is the top of band b's row, and each bar leaves 2 px
        // between rows.
        const float yb = y0 + h - (float) (b + 1) * bh, hb = bh - 2.0f;
        // Each band takes the loudest of 32 bins per channel, so band b covers bins 32b..32b + 31.
        const float vl = levelOf (bandMax (analysis.leftSpectrumDb.data(), b, 32));
        const float vr = levelOf (bandMax (analysis.rightSpectrumDb.data(), b, 32));
        const float ll = vl * m, lr = vr * m;

        // Bars shorter than a pixel are not drawn.
        if (ll > 1.0f)
        {
            const auto c = levelColour (vl);
            g.setColour (c.withAlpha (0.3f));
            g.fillRect (cx - ll - 2.0f, yb, ll + 2.0f, hb + 2.0f);
            // Full colour at the centre line, darkening towards the bar's outer end.
            g.setGradientFill (juce::ColourGradient (c, cx, yb + 1.0f, darker (c), cx - ll, yb + 1.0f, false));
            g.fillRect (cx - ll, yb + 1.0f, ll, hb);
            g.setColour (juce::Colours::white.withAlpha (0.4f));
            g.fillRect (cx - ll, yb + 1.0f, 2.0f, hb);
        }
        if (lr > 1.0f)
        {
            const auto c = levelColour (vr);
            g.setColour (c.withAlpha (0.3f));
            g.fillRect (cx, yb, lr + 2.0f, hb + 2.0f);
            g.setGradientFill (juce::ColourGradient (c, cx, yb + 1.0f, darker (c), cx + lr, yb + 1.0f, false));
            g.fillRect (cx, yb + 1.0f, lr, hb);
            g.setColour (juce::Colours::white.withAlpha (0.4f));
            g.fillRect (cx + lr - 2.0f, yb + 1.0f, 2.0f, hb);
        }
        // A divider above every fourth band.
        if (b % 4 == 0)
        {
            g.setColour (juce::Colour (0xff1a1a1a));
            g.fillRect (plot.getX(), (int) yb, plot.getWidth(), 1);
        }
    }

    g.setColour (juce::Colour (0xffaaccee));
    g.setFont (viewFont (7.0f));
    for (int f : { 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 })
    {
        if ((float) f > nyquist())
            continue;
        // Label heights are linear in frequency: 12000 Hz with nyquist 24000 sits halfway up.
        const float y = y0 + h - (float) f / nyquist() * h;
        const auto text = f >= 1000 ? juce::String (f / 1000) + "k" : juce::String (f);
        g.drawText (text, (int) (x0 + w) - 22, (int) y - 5, 20, 10, juce::Justification::centredRight, true);
    }

    g.setFont (viewFont (9.0f, juce::Font::bold));
    g.drawText ("L", plot.getX() + 4, plot.getY() + 2, 20, 12, juce::Justification::centredLeft, true);
    g.drawText ("R", plot.getRight() - 24, plot.getY() + 2, 20, 12, juce::Justification::centredRight, true);

    g.setColour (juce::Colour (0xff88aacc));
    g.setFont (viewFont (6.0f));
    for (int db : { 0, -20, -40, -60 })
    {
        // A mark's distance from the centre follows levelOf: -40 dB reaches half of m.
        const float reach = (float) (db + 80) / 80.0f * m;
        g.drawText (juce::String (db), (int) (cx - reach) - 10, plot.getBottom() - 10, 20, 10, juce::Justification::centred, true);
        g.drawText (juce::String (db), (int) (cx + reach) - 10, plot.getBottom() - 10, 20, 10, juce::Justification::centred, true);
    }
}

void RecordingSpectrumDisplay::paintWaterfall (juce::Graphics& g, juce::Rectangle<int> plot)
{
    const auto& analysis = *owner->analysis;
    // The image is sized in physical pixels, so the cached frames stay sharp on scaled displays.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const WaterfallKey key { analysis.historyStamp, plot, analysis.waterfallYawDegrees, analysis.waterfallPitchDegrees, scale };

    // The frames are redrawn when there is no image yet or any part of the key has changed;
    // otherwise the last image is reused.
    if (! waterfallImage.isValid() || ! (key == waterfallKey))
    {
        // A 400x200 plot at scale 2 gives an 800x400 image, with at least one pixel each way.
        const int w = juce::jmax (1, juce::roundToInt ((float) plot.getWidth() * scale));
        const int h = juce::jmax (1, juce::roundToInt ((float) plot.getHeight() * scale));

        // The allocation is kept when the size matches and only cleared, since every redraw starts
        // from an empty image.
        if (waterfallImage.getWidth() != w || waterfallImage.getHeight() != h)
            waterfallImage = juce::Image (juce::Image::ARGB, w, h, true);
        else
            waterfallImage.clear (waterfallImage.getBounds());

        // Moves the plot's origin to the image's origin, then scales plot units to image pixels.
        drawWaterfallFrames (juce::AffineTransform::translation ((float) -plot.getX(), (float) -plot.getY())
                                 .scaled ((float) w / (float) juce::jmax (1, plot.getWidth()),
                                          (float) h / (float) juce::jmax (1, plot.getHeight())),
                             plot);
        waterfallKey = key;
    }

    {
        // The saved state keeps the opacity change from reaching the axes drawn next; the image
        // already carries its own alphas.
        juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (1.0f);
        g.drawImage (waterfallImage, plot.toFloat());
    }

    // The axes run along the front frame's base from low to high, back in z towards older frames,
    // and up to 0.8, the height of a 0 dB band.
    const auto p0 = projectPoint (-0.5f, 0.0f, 0.0f, plot), p1 = projectPoint (0.5f, 0.0f, 0.0f, plot);
    const auto pt = projectPoint (-0.5f, 0.0f, 1.0f, plot), pd = projectPoint (-0.5f, 0.8f, 0.0f, plot);
    g.setColour (juce::Colour (0xff4a6a8a));
    g.drawLine ({ p0, p1 }, 1.5f);
    g.drawLine ({ p0, pt }, 1.0f);
    g.drawLine ({ p0, pd }, 1.0f);

    g.setColour (juce::Colour (0xffaaccee));
    g.setFont (viewFont (8.0f));
    g.drawText ("Low", (int) p0.x - 15, (int) p0.y + 2, 30, 12, juce::Justification::centred, true);
    g.drawText ("High", (int) p1.x - 15, (int) p1.y + 2, 30, 12, juce::Justification::centred, true);
    g.drawText ("Time", (int) pt.x - 20, (int) pt.y - 5, 40, 12, juce::Justification::centred, true);
    g.drawText ("dB", (int) pd.x - 20, (int) pd.y - 10, 20, 12, juce::Justification::centredLeft, true);
}

void RecordingSpectrumDisplay::drawWaterfallFrames (const juce::AffineTransform& toPixels, juce::Rectangle<int> plot)
{
    const auto& analysis = *owner->analysis;
    // One filler for all frames, so its bitmap access and row table are set up once.
    LineFiller lines (waterfallImage, toPixels);
    const Projection project (analysis.waterfallYawDegrees, analysis.waterfallPitchDegrees, plot);
    constexpr int frames = RecordingAnalysis::waterfallFrames, bands = RecordingAnalysis::waterfallBands;

    // Back to front: the newest frame, at Z = 0, is drawn last and so in front.
    for (int k = 0; k < frames; ++k)
    {
        const auto* frame = analysis.waterfallHistory[(analysis.waterfallWriteIndex + k) % frames];
        // Frame k = 0 gets z = 63/64 at the back, and k = 63 gets z = 0 at the front.
        const float z = (float) (frames - 1 - k) / (float) frames;
        std::array<float, bands> v {};
        std::array<juce::Colour, bands> ramp;
        for (int j = 0; j < bands; ++j)
        {
            // A non-finite level is drawn as the -80 dB floor.
            const float db = std::isfinite (frame[j]) ? frame[j] : -80.0f;
            v[(size_t) j] = levelOf (db);
            ramp[(size_t) j] = rampColour (v[(size_t) j]);
            // With 64 bands, x runs from -0.5 at band 0 to +0.5 at band 63.
            const float x = (float) j / 63.0f - 0.5f;
            tops[(size_t) j] = project (x, 0.8f * v[(size_t) j], z);
            bases[(size_t) j] = project (x, 0.0f, z);
        }

        // Vertical stalks on every other band, their alpha rising from about 0.3 at the back to
        // 0.8 at the front.
        for (int j = 0; j < bands; j += 2)
        {
            lines.setColour (ramp[(size_t) j].withAlpha ((1.0f - z) * 0.5f + 0.3f));
            lines.draw (bases[(size_t) j], tops[(size_t) j], 1.0f);
        }
        // The front frame draws at alpha 1.0 and width 2.5; the back tends to 0.4 and 1.0.
        const float alpha = (1.0f - z) * 0.6f + 0.4f, width = (1.0f - z) * 1.5f + 1.0f;
        for (int j = 0; j < bands - 1; ++j)
        {
            // Each segment takes the colour halfway between its two bands.
            const auto c = ramp[(size_t) j].withAlpha (alpha).interpolatedWith (ramp[(size_t) j + 1].withAlpha (alpha), 0.5f);
            lines.setColour (c);
            lines.draw (tops[(size_t) j], tops[(size_t) j + 1], width);
        }
        // Only the newest frame gets a wide, faint 4 px stroke, drawn over its own line.
        if (k == frames - 1)
            for (int j = 0; j < bands - 1; ++j)
            {
                lines.setColour (ramp[(size_t) j].withAlpha (0.3f));
                lines.draw (tops[(size_t) j], tops[(size_t) j + 1], 4.0f);
            }
    }
}

void RecordingSpectrumDisplay::paintStereoReadout (juce::Graphics& g, juce::Rectangle<int> plot, int mode)
{
    const int x0 = plot.getX(), y0 = plot.getY(), h = plot.getHeight();
    // Mode 4's box sits near the plot's bottom, clear of the correlation bar; the others sit at
    // its top-left.
    const auto box = mode == 4 ? juce::Rectangle<float> ((float) x0 + 6.0f, (float) (y0 + h) - 70.0f, 90.0f, 50.0f)
                   : mode == 5 ? juce::Rectangle<float> ((float) x0 + 6.0f, (float) y0 + 6.0f, 100.0f, 55.0f)
                               : juce::Rectangle<float> ((float) x0 + 6.0f, (float) y0 + 6.0f, 100.0f, 60.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xdd2a3a4a), 0.0f, box.getY(), juce::Colour (0xdd1a2a3a), 0.0f, box.getBottom(), false));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (juce::Colour (0xffccaa55));
    g.drawRoundedRectangle (box, 4.0f, 1.5f);
    const auto centred = juce::Justification::centred;

    if (mode == 4)
    {
        const float c = owner->analysis->stereoCorrelation;
        g.setColour (juce::Colour (0xffffdd88));
        g.setFont (juce::Font ("Consolas", 10.0f, juce::Font::bold));
        g.drawText ("CORRELATION", x0 + 10, y0 + h - 66, 82, 12, centred, true);
        g.setColour (correlationColour (c));
        g.setFont (juce::Font ("Consolas", 14.0f, juce::Font::bold));
        g.drawText (correlationText (c), x0 + 10, y0 + h - 52, 82, 16, centred, true);
        g.setFont (juce::Font ("Consolas", 9.0f, juce::Font::plain));
        g.drawText (correlationVerdict (c), x0 + 10, y0 + h - 36, 82, 12, centred, true);
        return;
    }

    const auto& analysis = *owner->analysis;
    if (mode == 5)
    {
        // The frequency comes straight from the pointer's height, top = nyquist, while the levels
        // come from the band bandAtMouse picks.
        const float f = nyquist() * (1.0f - (float) (mouseY - y0) / (float) juce::jmax (1, h));
        const int band = bandAtMouse (plot);
        g.setColour (juce::Colour (0xffffdd88));
        g.setFont (juce::Font ("Consolas", 12.0f, juce::Font::bold));
        g.drawText (hzText (f, 2), x0 + 10, y0 + 10, 92, 14, centred, true);
        g.setColour (juce::Colour (0xffaaccee));
        g.setFont (juce::Font ("Consolas", 10.0f, juce::Font::plain));
        // These levels are the band's loudest bins, the same values the bars show.
        g.drawText ("L: " + juce::String (bandMax (analysis.leftSpectrumDb.data(), band, 32), 1) + " dB", x0 + 10, y0 + 28, 92, 12, centred, true);
        g.drawText ("R: " + juce::String (bandMax (analysis.rightSpectrumDb.data(), band, 32), 1) + " dB", x0 + 10, y0 + 42, 92, 12, centred, true);
        if (plot.contains (mouseX, mouseY))
        {
            g.setColour (juce::Colour (0x80ffffff));
            g.fillRect (x0, mouseY, plot.getWidth(), 1);
        }
        return;
    }

    // Modes other than 4 and 5 that reach here report the newest waterfall frame.
    const auto [band, db] = newestWaterfallPeak();
    g.setColour (juce::Colour (0xffffdd88));
    g.setFont (juce::Font ("Consolas", 9.0f, juce::Font::bold));
    g.drawText ("3D WATERFALL", x0 + 10, y0 + 10, 92, 12, centred, true);
    g.setColour (juce::Colour (0xffaaccee));
    g.setFont (juce::Font ("Consolas", 10.0f, juce::Font::plain));
    // Band to frequency: band 16 with nyquist 24000 gives 6000 Hz, shown as "6.0 kHz".
    g.drawText ("Peak: " + hzText ((float) band / 64.0f * nyquist(), 1), x0 + 10, y0 + 26, 92, 12, centred, true);
    g.drawText (juce::String (db, 1) + " dB", x0 + 10, y0 + 40, 92, 12, centred, true);
    g.setColour (juce::Colour (0xff88aacc));
    g.setFont (juce::Font ("Consolas", 8.0f, juce::Font::plain));
    g.drawText ("64 frames history", x0 + 10, y0 + 52, 92, 10, centred, true);
}
