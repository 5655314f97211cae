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
            setOpaque (true);
            addToDesktop (0);
            setVisible (true);
            takeArea();
        }

        ~RepaintRecorder() override
        {
            removeFromDesktop();
            removeChildComponent (&shown);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

        /** The areas asked for since the last call, in this window's coordinates; forgets them. */
        juce::RectangleList<int> takeArea()
        {
            auto taken = asked;
            asked.clear();
            return taken;
        }

        /** The whole window painted afresh. */
        juce::Image renderWhole()
        {
            juce::Image image (juce::Image::ARGB, getWidth(), getHeight(), true);
            juce::Graphics g (image);
            paintEntireComponent (g, true);
            return image;
        }

        /** `frame` with the asked-for areas painted over it, as the window would show it next;
            the areas are forgotten. */
        juce::Image repaintAsked (const juce::Image& frame)
        {
            auto next = frame.createCopy();
            const auto area = takeArea();
            if (! area.isEmpty())
            {
                juce::Graphics g (next);
                if (g.reduceClipRegion (area))
                    paintEntireComponent (g, true);
            }
            return next;
        }

        static bool samePixels (const juce::Image& a, const juce::Image& b)
        {
            if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
                return false;
            const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < a.getHeight(); ++y)
                if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
                    return false;
            return true;
        }

        /** The first pixel where two frames differ, or (-1, -1). */
        static juce::Point<int> firstDifference (const juce::Image& a, const juce::Image& b)
        {
            for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
                for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
                    if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                        return { x, y };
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
