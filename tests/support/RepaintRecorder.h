#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <memory>

// What a window would draw again after a component asked for repaints: a stand-in window whose
// peer only records the areas asked for, so that a test can paint exactly those areas over the
// frame before, as the window's own repaint does, and compare the result with the whole
// component painted afresh. A view that repaints too little shows there as a pixel left stale;
// one that repaints more than it changed shows in the recorded area.
namespace test_support
{
    class RepaintRecorder : public juce::Component
    {
    public:
        /** Holds `content` (not owned) at its present size and puts itself on the desktop. */
        explicit RepaintRecorder (juce::Component& content) : shown (content)
        {
            setSize (content.getWidth(), content.getHeight());
            content.setTopLeftPosition (0, 0);
            addAndMakeVisible (content);
            addToDesktop (0);
            setVisible (true);
            takeArea();
        }

        ~RepaintRecorder() override
        {
            removeFromDesktop();
            removeChildComponent (&shown);
        }


        /** The areas asked for since the last call, in this window's coordinates; forgets them. */
        juce::RectangleList<int> takeArea()
        {
            auto taken = asked;
            asked.clear();
            return taken;
        }

        /** The whole window painted afresh over an image filled with `under`. */
        juce::Image renderWhole (juce::Colour under = juce::Colours::black)
        {
            juce::Image image (juce::Image::ARGB, getWidth(), getHeight(), true);
            juce::Graphics g (image);
            g.fillAll (under);
            paintEntireComponent (g, true);
            return image;
        }

        /** `frame` with the areas asked for since the last call painted over it, as the window
            would show it next; the areas are forgotten and handed back in `area`. */
        juce::Image repaintAsked (const juce::Image& frame, juce::RectangleList<int>& area)
        {
            auto next = frame.createCopy();
            area = takeArea();
            juce::Graphics g (next);
            if (g.reduceClipRegion (area))
                paintEntireComponent (g, true);
            return next;
        }

        /** The first pixel where `shown` differs from the whole window painted afresh now, or
            (-1, -1). Pixels that a whole paint does not decide are skipped: where it leaves what
            was there before showing through (under a view that says it is opaque but rounds its
            corners), the window shows the history of its frames, in any schedule of repaints. */
        juce::Point<int> differenceFromWhole (const juce::Image& shown)
        {
            const auto overBlack = renderWhole (juce::Colours::black);
            const auto overWhite = renderWhole (juce::Colours::white);
            if (shown.getBounds() != overBlack.getBounds())
                return { 0, 0 };

            const juce::Image::BitmapData a (shown, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData b (overBlack, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData w (overWhite, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < shown.getHeight(); ++y)
            {
                if (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (shown.getWidth() * a.pixelStride)) == 0)
                    continue;
                for (int x = 0; x < shown.getWidth(); ++x)
                    if (b.getPixelColour (x, y) == w.getPixelColour (x, y) && a.getPixelColour (x, y) != b.getPixelColour (x, y))
                        return { x, y };
            }
            return { -1, -1 };
        }

    private:
        class Peer : public juce::ComponentPeer
        {
        public:
            Peer (RepaintRecorder& owner) : ComponentPeer (owner, 0), recorder (owner) {}

            void* getNativeHandle() const override { return nullptr; }
            void setVisible (bool) override {}
            void setTitle (const juce::String&) override {}
            void setBounds (const juce::Rectangle<int>& b, bool) override { bounds = b; }
            juce::Rectangle<int> getBounds() const override { return bounds; }
            juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
            juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
            void setMinimised (bool) override {}
            bool isMinimised() const override { return false; }
            void setFullScreen (bool) override {}
            bool isFullScreen() const override { return false; }
            void setIcon (const juce::Image&) override {}
            bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
            OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
            juce::BorderSize<int> getFrameSize() const override { return {}; }
            bool setAlwaysOnTop (bool) override { return false; }
            void toFront (bool) override {}
            void toBehind (ComponentPeer*) override {}
            bool isFocused() const override { return false; }
            void grabFocus() override {}
            void repaint (const juce::Rectangle<int>& area) override { recorder.asked.add (area); }
            void performAnyPendingRepaintsNow() override {}
            void setAlpha (float) override {}
            juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
            void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

        private:
            RepaintRecorder& recorder;
            juce::Rectangle<int> bounds;
        };

        juce::ComponentPeer* createNewPeer (int, void*) override { return new Peer (*this); }

        juce::Component& shown;
        juce::RectangleList<int> asked;
    };
}
