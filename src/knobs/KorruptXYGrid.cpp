/*
 * Draws a 2-D pad split into four labelled quadrants with a glowing point, and lets a press or
 * drag set that point. setPointFrom turns a mouse position inside the 10-pixel margin into xPos
 * and yPos in 0..1, reports them through onPositionChange and repaints; paint reads the same two
 * fields. showKorruptXYWindow creates the grid and its window on first use. It shows the grid as
 * window content without handing over ownership, so the caller's grid must outlive the window.
 */
#include "knobs/KorruptXYGrid.h"

#include "platform/ClosingWindows.h"

juce::Rectangle<float> KorruptXYGrid::padArea() const noexcept
{
    // Example: a 400 x 400 grid gives a pad at (10, 10) of 380 x 380; a component under 20 pixels
    // wide gives a pad of zero width.
    return { 10.0f, 10.0f, (float) juce::jmax (getWidth() - 20, 0), (float) juce::jmax (getHeight() - 20, 0) };
}

void KorruptXYGrid::setPointFrom (juce::Point<float> position)
{
    // Example with a 380-pixel pad: x 200 gives 190 / 380 = 0.5, and x 5 gives a negative ratio
    // that is clamped to 0.
    const auto pad = padArea();
    // A pad squeezed to nothing along an axis leaves the point there where it was.
    if (pad.getWidth() > 0.0f)
        xPos = juce::jlimit (0.0f, 1.0f, (position.x - 10.0f) / pad.getWidth());
    if (pad.getHeight() > 0.0f)
        yPos = juce::jlimit (0.0f, 1.0f, (position.y - 10.0f) / pad.getHeight());

    // The callback fires for every press and every drag event, even when the clamped point did not
    // move.
    if (onPositionChange)
        onPositionChange (xPos, yPos);
    repaint();
}

void KorruptXYGrid::mouseDown (const juce::MouseEvent& e)
{
    setPointFrom (e.position);
    // mouseDrag moves the point only while this flag is set, that is, between a press and its
    // release.
    dragging = true;
}

void KorruptXYGrid::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
        setPointFrom (e.position);
}

void KorruptXYGrid::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

void KorruptXYGrid::paintQuadrants (juce::Graphics& g, juce::Rectangle<float> pad)
{
    struct Quadrant { const char* title; juce::uint32 colour; const char* description; };
    static const Quadrant quadrants[] = {
        { "SERENE", 0xff226688, "Shimmer, Chorus\nTidal, Pleasant" },
        { "CHAOTIC-SLOW", 0xff884422, "Rot, Tear\nPossession, Drift" },
        { "RHYTHMIC", 0xff448822, "Groove, Pump\nTremolo, Syncopate" },
        { "DESTRUCTION", 0xffaa2244, "Stutter, Warp\nSpasm, TimeWarp" },
    };

    const auto w = pad.getWidth() / 2.0f, h = pad.getHeight() / 2.0f;
    for (int i = 0; i < 4; ++i)
    {
        const auto& q = quadrants[i];
        const juce::Colour colour (q.colour);
        // i % 2 picks the column and i / 2 the row, so entries 0 and 1 fill the top half and 2 and
        // 3 the bottom half.
        const auto x = pad.getX() + (float) (i % 2) * w, y = pad.getY() + (float) (i / 2) * h;
        // The title strip is 14 pixels high, or less on a pad too short for it; a 190-pixel
        // quadrant gets the full 14.
        const auto t = juce::jmin (h - 4.0f, 14.0f);
        // A faint tint (alpha 38 of 255) fills the quadrant 2 pixels in. The title is drawn in the
        // full colour, and the description below the strip at alpha 178 in up to 3 lines.
        g.setColour (colour.withAlpha ((juce::uint8) 38));
        g.fillRect (x + 2.0f, y + 2.0f, w - 4.0f, h - 4.0f);
        g.setColour (colour);
        g.setFont (juce::Font (9.0f, juce::Font::bold));
        g.drawText (q.title, juce::Rectangle<float> (x + 2.0f, y + 2.0f, w - 4.0f, t), juce::Justification::centred, true);
        g.setColour (colour.withAlpha ((juce::uint8) 178));
        g.setFont (juce::Font (8.0f));
        g.drawFittedText (q.description,
                          juce::Rectangle<int> ((int) (x + 6.0f), (int) (y + t + 6.0f),
                                                (int) juce::jmax (w - 12.0f, 0.0f), (int) juce::jmax (h - 12.0f - t, 0.0f)),
                          juce::Justification::centred, 3);
    }
}

void KorruptXYGrid::paint (juce::Graphics& g)
{
    const auto pad = padArea();
    const auto wp = pad.getWidth(), hp = pad.getHeight();

    g.setColour (juce::Colour (0xff0a0a12));
    g.fillRoundedRectangle (pad, 8.0f);

    g.setColour (juce::Colour (0xff222233));
    // Seven lines each way divide the pad into eighths; on a 380-pixel pad they fall every 47.5
    // pixels.
    for (int i = 1; i < 8; ++i)
    {
        const auto f = (float) i / 8.0f;
        g.drawLine (10.0f + wp * f, 10.0f, 10.0f + wp * f, 10.0f + hp, 0.5f);
        g.drawLine (10.0f, 10.0f + hp * f, 10.0f + wp, 10.0f + hp * f, 0.5f);
    }

    // The quadrants are drawn over the grid lines, and the axis captions, point and border over
    // the quadrants.
    paintQuadrants (g, pad);

    g.setColour (juce::Colour (0xff888899));
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    const auto m = juce::jmin (wp, 60.0f);
    g.drawText ("PLEASANT", juce::Rectangle<float> (-40.0f, hp / 2.0f + 4.0f, m, hp), juce::Justification::centred, true);
    g.drawText ("CHAOTIC", juce::Rectangle<float> (wp, hp / 2.0f + 4.0f, 60.0f, 12.0f), juce::Justification::centred, true);
    g.drawText ("SLOW/EVOLVING", juce::Rectangle<float> (wp / 2.0f + m / 2.0f - 30.0f, -8.0f, 80.0f, 12.0f),
                juce::Justification::centred, true);
    g.drawText ("FAST/RHYTHMIC", juce::Rectangle<float> (wp / 2.0f + m / 2.0f - 30.0f, hp + 16.0f, 80.0f, 12.0f),
                juce::Justification::centred, true);

    // Example: xPos 0.5 on a 380-pixel pad puts the centre at 10 + 190 = 200.
    const juce::Point<float> point (10.0f + wp * xPos, 10.0f + hp * yPos);
    const auto dot = [&] (float diameter, juce::Colour colour)
    {
        g.setColour (colour);
        g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (point));
    };
    // Four discs shrink from 40 to 8 pixels, widest and faintest first, so each smaller one sits
    // brighter on top.
    dot (40.0f, juce::Colour::fromRGBA (0xff, 0x44, 0x88, 76));
    dot (24.0f, juce::Colour::fromRGBA (0xff, 0x44, 0x88, 128));
    dot (16.0f, juce::Colour (0xffff6699));
    dot (8.0f, juce::Colour (0xffffaacc));

    g.setColour (juce::Colour (0xff444455));
    g.drawRoundedRectangle (pad, 8.0f, 2.0f);

    g.setColour (juce::Colour (0xffcc4466));
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    // The caption spans the top 28 pixels, or the whole height when the grid is shorter.
    g.drawText ("KORRUPT XY MATRIX", juce::Rectangle<int> (0, 0, getWidth(), juce::jmin (getHeight(), 28)),
                juce::Justification::centred, true);
}

namespace
{
    /** A document window whose close button leaves it open, as the framework's default does. */
    class KorruptXYWindow : public juce::DocumentWindow
    {
    public:
        // Has minimise and close buttons, and the last argument adds the window to the desktop at
        // once.
        KorruptXYWindow()
            : DocumentWindow ("KORRUPT XY Matrix", juce::Colour (0xff1a1a22),
                              juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true)
        {
            platform::returnKeysOnClose (*this);
        }
    };
}

void showKorruptXYWindow (std::unique_ptr<KorruptXYGrid>& grid, std::unique_ptr<juce::DocumentWindow>& window,
                          std::function<void (float, float)> onPositionChange)
{
    // The grid and its callback are made only once: a later call's onPositionChange is discarded,
    // and the grid keeps its point.
    if (grid == nullptr)
    {
        grid = std::make_unique<KorruptXYGrid>();
        grid->setSize (400, 400);
        grid->onPositionChange = std::move (onPositionChange);
    }

    if (window == nullptr)
    {
        window = std::make_unique<KorruptXYWindow>();
        // The content is set before the size, so centreWithSize's 420 x 440 is the size that
        // stands.
        window->setContentNonOwned (grid.get(), true);
        window->setUsingNativeTitleBar (false);
        window->setResizable (false, false);
        window->centreWithSize (420, 440);
    }

    window->setVisible (true);
    // The window is brought forward and given focus on every call, including when it is already
    // open.
    window->toFront (true);
}
