#include "recording/CaptureKeys.h"

namespace capturekeys
{
const std::vector<KeyRow>& rows()
{
    using K = juce::KeyPress;
    using A = Action;

    // The number pad's forms come first so that a pad key is never read as the character it types.
    static const std::vector<KeyRow> table {
        { K::escapeKey, false, A::close },
        { K::spaceKey, false, A::record },
        { 'r', true, A::record },
        { 'p', true, A::play },
        { 'e', true, A::exportTake },
        { 'd', true, A::displayMenu },
        { 'm', true, A::monitor },
        { K::numberPadAdd, false, A::zoomIn },
        { '=', true, A::zoomIn },
        { K::numberPadSubtract, false, A::zoomOut },
        { '-', true, A::zoomOut },
        { K::numberPad0, false, A::zoomFit },
        { '0', true, A::zoomFit },
        { '1', true, A::appAudio },
        { '2', true, A::externalInput },
        { '3', true, A::externalWithEffects },
        { K::upKey, false, A::gainUp },
        { K::downKey, false, A::gainDown },
        { K::leftKey, false, A::scrollLeft },
        { K::rightKey, false, A::scrollRight },
    };
    return table;
}

std::optional<Action> find (const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return std::nullopt;

    const int code = key.getKeyCode();
    const auto typed = juce::CharacterFunctions::toLowerCase (key.getTextCharacter());

    for (const auto& row : rows())
    {
        const bool matches = row.character
                                 ? (typed == (juce::juce_wchar) row.keyCode || code == row.keyCode
                                    || code == (int) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) row.keyCode))
                                 : code == row.keyCode;
        if (matches)
            return row.action;
    }
    return std::nullopt;
}
}
