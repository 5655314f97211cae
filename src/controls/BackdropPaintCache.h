#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>

/** A child's finished pixels over its parent's painted backdrop, kept for the last few looks
    of the child and copied in place of its paint.

    The parent paints a backdrop it keeps as an image (at the display's unit scale) and lays
    out children that do not overlap one another. For such a child, what a full paint leaves in
    its rectangle depends only on the backdrop there and on what the child's paint reads: its
    owner writes those (value, state, text, colours, size) into a key. A new key is rendered
    once, the way the parent's paint renders the child (the same origin, the same clip), over
    the backdrop's pixels; a key met again is copied in, pixel for pixel what the paint would
    have drawn. Anything the cache cannot vouch for (another pixel scale, an overlapped or
    unplaced child, a backdrop with see-through pixels) is painted as usual.

    Message thread only, like the component it belongs to. */
class BackdropPaintCache final : public juce::CachedComponentImage
{
public:
    using Key = std::string;

    /** The parent's backdrop and the image renders borrow, both the parent's size. */
    struct Backdrop
    {
        const juce::Image* image = nullptr;
        juce::Image* scratch = nullptr;
    };

    /** `writeKey` appends what the child's paint reads beyond its size and alpha, or returns
        false when the child cannot be kept now (a label being edited). */
    using KeyWriter = std::function<bool (Key&)>;

    BackdropPaintCache (juce::Component& owner, std::function<Backdrop()> backdrop, KeyWriter writeKey);

    /** Installs a cache on `component`, which owns it from then on. */
    static BackdropPaintCache& attach (juce::Component& component, std::function<Backdrop()> backdrop, KeyWriter writeKey);

    /** Whether each of `children` (the parent's direct children) is painted straight over the
        backdrop: no visible sibling painted before it, nor an opaque one after it, overlaps it. */
    static void markClear (juce::Component& parent, const juce::Array<juce::Component*>& children,
                           const std::function<void (juce::Component&, bool)>& mark);

    /** What overlaps a child of `parent` among its visible siblings: the parts (in the parent's
        coordinates) of those painted before it, which change the pixels under it, and whether
        an opaque one painted after it narrows its clip. A sibling above that is not opaque only
        paints over the child's finished pixels, as it would over a fresh paint. */
    struct Overlaps
    {
        bool inParent = false, opaqueAbove = false;
        juce::RectangleList<int> below;

        /** Nothing narrows the child's clip: what lies below it may still be drawn afresh. */
        bool clearAbove() const noexcept { return inParent && ! opaqueAbove; }
        bool clear() const noexcept { return clearAbove() && below.isEmpty(); }
    };

    static Overlaps overlapsOf (const juce::Component& parent, const juce::Component& child);

    /** The parent says whether earlier siblings leave this child's rectangle to the backdrop. */
    void setBackdropClear (bool clear) noexcept { backdropClear = clear; }
    bool isBackdropClear() const noexcept { return backdropClear; }

    /** Appends a value's bytes to a key. */
    template <typename T>
    static void add (Key& key, const T& value)
    {
        static_assert (std::is_trivially_copyable_v<T>);
        key.append (reinterpret_cast<const char*> (&value), sizeof (T));
    }

    static void add (Key& key, const juce::String& text)
    {
        add (key, (int) text.getNumBytesAsUTF8());
        key.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    static void add (Key& key, const juce::Font& font);

    /** What `component.findColour (colourId)` gives, for key writers that read colours on
        every paint: the colour's property name is made once per id, not on each call (which
        goes through the global string pool's lock). */
    static juce::Colour findColour (const juce::Component& component, int colourId);

    /** What `draw` paints, with `bounds` in the backdrop's coordinates as the parent's origin
        and clip would give it, over the backdrop's pixels there: an image of the bounds' size,
        or an invalid one when the backdrop does not hold the bounds or has see-through
        pixels under them. */
    static juce::Image renderOver (const Backdrop& backdrop, juce::Rectangle<int> bounds,
                                   const std::function<void (juce::Graphics&)>& draw);

    /** `image` drawn at (x, y) with no transform, the same pixels as `g.drawImageAt`, but
        only in the tiles of it the clip reaches. Through a clip of many small rectangles (a
        frame's lights), the renderer otherwise works out the clip over the whole image: for a
        panel-sized image that is most of a frame's work. */
    static void drawImageWithinClip (juce::Graphics& g, const juce::Image& image, int x, int y);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    bool invalidateAll() override { return true; }
    bool invalidate (const juce::Rectangle<int>&) override { return true; }
    void releaseResources() override;

private:
    struct Entry
    {
        Key key;
        juce::Image pixels;   // invalid: this look is painted as usual
        std::uint32_t lastUse = 0;
    };

    juce::Component& owner;
    std::function<Backdrop()> backdrop;
    KeyWriter writeKey;
    // A knob that blinks shows two looks in turn; a moved one a new one now and then.
    std::array<Entry, 3> entries;
    std::uint32_t uses = 0;
    Key key, keyAfter;
    bool backdropClear = false;
};
