#pragma once

#include "platform/FileDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Opens a file dialog and hands the chosen file (the empty file when cancelled) to a
    member function of its owner. The chooser is shared with its callback so it lives until the
    callback has run, and the owner is only reached through a SafePointer: the dialog may close
    after the owner is gone. */
template <typename Owner>
void launchOwnedFileChooser (Owner& owner, const juce::String& title, const juce::File& start, const juce::String& patterns,
                             int flags, void (Owner::*handler) (const juce::File&))
{
    auto chooser = std::make_shared<platform::FileDialog> (title, start, patterns);
    juce::Component::SafePointer<Owner> safe (&owner);
    chooser->launchAsync (flags | juce::FileBrowserComponent::canSelectFiles,
                          [safe, chooser, handler] (const platform::FileDialog& c)
                          {
                              if (auto* o = safe.getComponent())
                                  (o->*handler) (c.getResult());
                          });
}

/** The same for a save: the dialog asks before replacing where it can, and the handler learns
    whether it did, so that the owner asks only where the dialog did not. */
template <typename Owner>
void launchOwnedSaveChooser (Owner& owner, const juce::String& title, const juce::File& start, const juce::String& patterns,
                             void (Owner::*handler) (const juce::File&, bool dialogAskedToReplace))
{
    auto chooser = std::make_shared<platform::FileDialog> (title, start, patterns);
    juce::Component::SafePointer<Owner> safe (&owner);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [safe, chooser, handler] (const platform::FileDialog& c)
                          {
                              if (auto* o = safe.getComponent())
                                  (o->*handler) (c.getResult(), c.askedBeforeReplacing (c.getResult()));
                          });
}
