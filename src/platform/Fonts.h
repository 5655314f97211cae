#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The interface names its fonts by their Windows family names. JUCE 7 on Linux matches
// families exactly and silently falls back to a regular sans for unknown ones (losing serif,
// bold and italic), so every named family is resolved once to an installed one.
namespace platform
{
    /** The installed family that draws for the given family name; unknown names come back unchanged. */
    juce::String resolveFontFamily (const juce::String& family);

    /** A font fontconfig names for a character: its family, and where it lies. */
    struct CoveringFace
    {
        juce::String family;    // as the framework lists it where it does, else the font's first name
        juce::String file;
        int index = 0;          // the face's place in its file (a collection holds several)
        bool listed = false;    // the framework lists the family: its own face draws it
        bool pending = false;   // the fonts are still being set up (FontStart.h): ask again later
    };

    /** The installed font that fontconfig, with the desktop's own preferences, picks to draw the
        character; an empty family when no font has it. */
    CoveringFace faceCovering (juce::juce_wchar c);

    /** The family of faceCovering (c). */
    juce::String familyCovering (juce::juce_wchar c);

    /** The application's default look-and-feel: maps font families as they are requested.
        Install it before the first text is measured (the typeface cache keys on the name). */
    class TavroLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

        /** A row of the framework's own file dialog (shown where no desktop dialog program is
            found): its size and date in the row's text colour, where the framework draws them
            in a fixed dark grey that cannot be read on the dark list. */
        void drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File& file,
                                 const juce::String& filename, juce::Image* icon, const juce::String& fileSizeDescription,
                                 const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                                 int itemIndex, juce::DirectoryContentsDisplayComponent& list) override;

        /** A button whose caption is one sign ("-", ">") gets it in bold at nearly the button's
            height: at the usual size a small button's minus is a smear a pixel high that never
            reaches its colour. */
        juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

        /** Every alert in the program's words (see AlertWords.h). */
        juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                              const juce::String& button1, const juce::String& button2,
                                              const juce::String& button3, juce::MessageBoxIconType iconType,
                                              int numButtons, juce::Component* associatedComponent) override;

        /** The box with its icon whole, inside the box left of the words (AlertWords.cpp). */
        void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                           juce::TextLayout& textLayout) override;

        /** Where drawAlertBox draws a box's icon, in the box's coordinates: inside the column the
            box leaves for it, clear of the box's edges and of its buttons. */
        static juce::Rectangle<float> alertIconArea (juce::Rectangle<int> box, int buttonHeight);
    };

    /** Installs one shared TavroLookAndFeel as the default; safe to call more than once. */
    void installDefaultLookAndFeel();

    /** Removes it again (before the message manager goes away). */
    void removeDefaultLookAndFeel();
}
