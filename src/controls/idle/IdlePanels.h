#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Placeholder panels for engine and effect pages that do not exist yet: nothing in the
// application creates them. Message thread only.

/** An engine panel: a title band and room for two child components on its right. */
class TavroUIComponent : public juce::Component
{
public:
    /** Something the panel keeps alive for as long as it lives. */
    struct OwnedObject
    {
        virtual ~OwnedObject() = default;
    };

    static constexpr const char* title = "PALLENT UI AND ENGINE";

    TavroUIComponent() = default;
    ~TavroUIComponent() override;

    /** A child the panel shows at its upper right but does not own (null removes it). */
    void setFirstChild (juce::Component* child);

    /** A child the panel shows left of the first one and deletes with itself. */
    void setSecondChild (std::unique_ptr<juce::Component> child);

    /** Hands the panel an object to delete, before its second child, when it goes. */
    void setOwnedObject (std::unique_ptr<OwnedObject> object);

    juce::Component* getFirstChild() const noexcept   { return firstChild; }
    juce::Component* getSecondChild() const noexcept  { return secondChild.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    struct Holder
    {
        std::unique_ptr<OwnedObject> object;
    };

    juce::Component* firstChild = nullptr;
    std::unique_ptr<juce::Component> secondChild;
    std::unique_ptr<Holder> ownedHolder;   // declared last, so it goes before secondChild

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavroUIComponent)
};

/** A placeholder page for one effect's parameters: a two-line heading over a centred grid of
    the effect's knobs (not owned), at least 80 x 100 pixels a cell, 8 pixels apart. */
class EffectParametersComponent : public juce::Component
{
public:
    static constexpr const char* placeholderTitle = "EFFECTS UI AND PARAMETER POP UP FOR EACH BUTTON ABOVE";
    static constexpr const char* subtitle = "KNOBS WILL POPULATE HERE IN ACCORDANCE WITH ENGINE UI PER EFFECT";
    static constexpr int headingHeight = 50;
    static constexpr int gap = 8;

    EffectParametersComponent() = default;

    void setEffectName (const juce::String& name);
    const juce::String& getEffectName() const noexcept  { return effectName; }

    /** The heading's first line as drawn. */
    juce::String getTitleText() const;

    /** Shows these knobs in this order (null entries keep their cell empty); the caller owns them. */
    void setKnobs (const juce::Array<juce::Component*>& newKnobs);
    const juce::Array<juce::Component*>& getKnobs() const noexcept  { return knobs; }

    /** Columns for a number of knobs: all in one row up to four, three for five or six, then four. */
    static int columnsFor (int numKnobs) noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::String effectName;
    juce::Array<juce::Component*> knobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectParametersComponent)
};
