#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** A 2-D pad over four moods of the Korrupt engine: x runs from pleasant to chaotic, y from
    slow and evolving to fast and rhythmic. Only a press on the pad starts moving the point. */
class KorruptXYGrid : public juce::Component
{
public:
    KorruptXYGrid() = default;

    std::function<void (float, float)> onPositionChange;

    float xPos = 0.5f, yPos = 0.5f;
    bool dragging = false;

    /** The pad inside the component's 10-pixel margin; never negative. */
    juce::Rectangle<float> padArea() const noexcept;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    void setPointFrom (juce::Point<float> position);
    void paintQuadrants (juce::Graphics& g, juce::Rectangle<float> pad);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorruptXYGrid)
};

/** The floating "KORRUPT XY Matrix" window: created on the first call (the grid 400 x 400 with the
    given callback), shown and brought to the front on every call. Its close button does nothing;
    the owner keeps both until it is destroyed, and the grid keeps its point between showings. */
void showKorruptXYWindow (std::unique_ptr<KorruptXYGrid>& grid, std::unique_ptr<juce::DocumentWindow>& window,
                          std::function<void (float, float)> onPositionChange);
