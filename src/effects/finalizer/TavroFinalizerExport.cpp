/*
 * Offers the export formats as a popup menu under the export button, turns the chosen entry into a
 * file chooser proposal, and passes the picked file and format to onExportRequested. Control runs
 * from the menu result to exportMenuFinished, launchExportChooser, the chooser callback and
 * exportChooserFinished. Each asynchronous step is guarded either by a SafePointer or by the
 * chooser being owned by this finalizer. lastExportProposal keeps the format, pattern and start
 * file of the latest chooser.
 */
#include "effects/finalizer/TavroFinalizer.h"

#include "platform/Folders.h"

namespace
{
    // One menu entry: its menu id, its label and the format handed on when it is picked.
    struct ExportItem
    {
        int id;
        const char* text;
        TavroFinalizer::ExportFormat format;
    };

    // Ids must differ from each other and from settingsItem, since exportMenuFinished finds the
    // format by id; no entry uses 0, which a dismissed menu returns.
    const ExportItem exportItems[] = {
        { 1,  "WAV 24-bit 48kHz (Label Delivery)",  { 24, 48000, false, false } },
        { 2,  "WAV 24-bit 44.1kHz (Streaming)",     { 24, 44100, false, false } },
        { 3,  "WAV 16-bit 44.1kHz (CD Master)",     { 16, 44100, true,  false } },
        { 4,  "WAV 32-bit Float 96kHz (Archival)",  { 32, 96000, false, false } },
        { 10, "FLAC 24-bit (Lossless Compressed)",  { 24, 44100, false, true } },
    };

    constexpr int settingsItem = 20;
}

juce::PopupMenu TavroFinalizer::buildExportMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Export Format");
    for (const auto& item : exportItems)
    {
        // Id 10 is the entry that gets a separator above it, setting the FLAC entry apart from the
        // WAV ones.
        if (item.id == 10)
            menu.addSeparator();
        menu.addItem (item.id, item.text, true, false);
    }
    menu.addSeparator();
    menu.addItem (settingsItem, "Export Settings...", true, false);
    return menu;
}

void TavroFinalizer::showExportMenu()
{
    ++exportMenuShows;
    juce::Component::SafePointer<TavroFinalizer> safe (this);
    // The callback runs after the menu closes; the SafePointer is null by then if this finalizer
    // was deleted, and the result is dropped.
    buildExportMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&exportButton), [safe] (int result)
    {
        if (safe != nullptr)
            safe->exportMenuFinished (result);
    });
}

void TavroFinalizer::exportMenuFinished (int result)
{
    if (result == settingsItem)
    {
        showExportMenu();
        return;
    }

    // A result of 0, or any id not in the table, matches nothing and does nothing.
    for (const auto& item : exportItems)
        if (item.id == result)
            launchExportChooser (item.format.bitDepth, item.format.sampleRate, item.format.cdMaster, item.format.flac);
}

juce::String TavroFinalizer::exportFileName (int bitDepth, int sampleRate)
{
    // Integer division drops the fraction: 44100 gives "Master_24bit_44k" and 48000 gives
    // "Master_24bit_48k". The name has no extension, so the 24-bit 44.1 kHz WAV entry and the FLAC
    // entry propose the same name.
    return "Master_" + juce::String (bitDepth) + "bit_" + juce::String (sampleRate / 1000) + "k";
}

void TavroFinalizer::launchExportChooser (int bitDepth, int sampleRate, bool cdMaster, bool flac)
{
    const ExportFormat format { bitDepth, sampleRate, cdMaster, flac };
    lastExportProposal.format = format;
    lastExportProposal.pattern = flac ? "*.flac" : "*.wav";
    lastExportProposal.startFile = platform::musicFolder().getChildFile (exportFileName (bitDepth, sampleRate));

    // File patterns match case-sensitively here, so the upper-case form is offered too.
    const auto patterns = lastExportProposal.pattern + ";" + lastExportProposal.pattern.toUpperCase();

    // The new chooser replaces (and closes) the previous one; the callback cannot outlive this
    // finalizer, which owns the chooser.
    exportChooser = std::make_unique<platform::FileDialog> ("Export Master", lastExportProposal.startFile, patterns);
    const int flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                    | juce::FileBrowserComponent::warnAboutOverwriting;
    // format is captured by value, so the callback reports the format of this launch even if a
    // later launch rewrites lastExportProposal.
    auto finished = [this, format] (const platform::FileDialog& chooser)
    {
        exportChooserFinished (chooser.getResult(), format, chooser.askedBeforeReplacing (chooser.getResult()));
    };

    // When chooserLauncher is set, it launches the dialog with the same flags and callback;
    // otherwise the dialog launches itself.
    if (chooserLauncher)
        chooserLauncher (*exportChooser, flags, std::move (finished));
    else
        exportChooser->launchAsync (flags, std::move (finished));
}

void TavroFinalizer::exportChooserFinished (const juce::File& chosen, ExportFormat format, bool dialogAskedToReplace)
{
    // A default File counts as no choice, and without a handler there is nobody to tell, so both
    // cases end here.
    if (chosen == juce::File() || ! onExportRequested)
        return;

    juce::Component::SafePointer<TavroFinalizer> safe (this);
    // Whether the dialog already asked about replacing is passed on together with askQuestion. The
    // callback checks both the pointer and the handler again, so it does nothing if either is gone
    // when it is called.
    platform::whenFreeToReplace (chosen, dialogAskedToReplace, askQuestion, [safe, chosen, format]
    {
        if (safe != nullptr && safe->onExportRequested)
            safe->onExportRequested (chosen, format.bitDepth, format.sampleRate, format.cdMaster, format.flac);
    });
}
