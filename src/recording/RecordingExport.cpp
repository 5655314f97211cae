// The recording panel's export menu, its save and its bounce into the main window. The take is
// lent by the capture, without a copy, to the panel's worker, which leaves a hidden file beside
// the target and renames it over the target only when the file is complete.

#include "recording/RecordingWindow.h"

#include "platform/FileFailure.h"
#include "platform/Folders.h"
#include "platform/SafeFiles.h"

#include <algorithm>
#include <cerrno>
#include <new>

namespace
{
    constexpr int saveItem = 1, bounceItem = 2, cancelItem = 3, firstFormatItem = 10;

    juce::String timeStamp()
    {
        return juce::Time::getCurrentTime().formatted ("%Y%m%d_%H%M%S");
    }
}

juce::PopupMenu RecordingWindow::buildExportMenu() const
{
    juce::PopupMenu formats;

    for (int f = 0; f < takefile::numFormats; ++f)
    {
        if (f == (int) ExportFormat::Flac16)
            formats.addSeparator();

        formats.addItem (firstFormatItem + f, takefile::infoFor (f).menuItem, true, exportFormat == f);
    }

    juce::PopupMenu menu;
    menu.addSubMenu (juce::String ("Export Format: ") + takefile::infoFor (exportFormat).headerName, formats);
    menu.addSeparator();
    menu.addItem (saveItem, "Save to Computer...");
    menu.addItem (bounceItem, "Bounce to WaveDisplay");
    menu.addSeparator();
    menu.addItem (cancelItem, "Cancel");
    return menu;
}

void RecordingWindow::showExportMenu()
{
    if (capture.takeLength() == 0)
        return showAlert (juce::MessageBoxIconType::WarningIcon, "Nothing to Export",
                          "No recording available. Record some audio first.");

    juce::Component::SafePointer<RecordingWindow> safe (this);
    buildExportMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&exportButton),
                                     [safe] (int result)
                                     {
                                         if (safe != nullptr)
                                             safe->handleExportMenuResult (result);
                                     });
}

void RecordingWindow::handleExportMenuResult (int itemId)
{
    if (itemId == saveItem)
        saveRecording();
    else if (itemId == bounceItem)
        bounceToWaveDisplay();
    else if (itemId >= firstFormatItem && itemId < firstFormatItem + takefile::numFormats)
        exportFormat = itemId - firstFormatItem;
}

//==============================================================================
juce::File RecordingWindow::defaultSaveFile() const
{
    return platform::musicFolder()
        .getChildFile ("Recording_" + timeStamp() + takefile::extensionFor (exportFormat));
}

juce::File RecordingWindow::nextBounceFile (int exportFormat)
{
    const auto folder = platform::scratchFolder();

    if (! platform::ensureFolder (folder))
        return {};

    // Made here, exclusively: a bounce in the same second, of this panel or of another instance,
    // gets a name of its own, and nobody's file is replaced or deleted by another's.
    return platform::createUniqueFile (folder, "TavroFx_Bounce_" + timeStamp(), takefile::extensionFor (exportFormat));
}

std::unique_ptr<platform::FileDialog> RecordingWindow::createSaveChooser (const juce::File& initialFile) const
{
    return std::make_unique<platform::FileDialog> ("Save Recording As...", initialFile,
                                                takefile::chooserPatternFor (exportFormat));
}

void RecordingWindow::saveRecording()
{
    if (capture.takeLength() == 0)
        return;

    // A new chooser replaces the old one; only the latest may complete.
    fileChooser = createSaveChooser (defaultSaveFile());
    const int number = ++chooserNumber;
    juce::Component::SafePointer<RecordingWindow> safe (this);

    launchSaveChooser (*fileChooser, [safe, number] (const juce::File& chosen, bool dialogAsked)
    {
        if (safe != nullptr && safe->fileChooser != nullptr && safe->chooserNumber == number)
            safe->saveChosenFile (chosen, dialogAsked);
    });
}

void RecordingWindow::saveChosenFile (const juce::File& chosen, bool dialogAskedToReplace)
{
    if (chosen == juce::File())
        return;

    const auto target = takefile::withFormatExtension (chosen, exportFormat);

    // Refused before any disk is asked: the name the user typed was fine, the extension was not.
    if (const auto tooLong = platform::extensionMadeTooLong (chosen, target); tooLong.isNotEmpty())
        return showAlert (juce::MessageBoxIconType::WarningIcon, "Export Failed",
                          platform::failureMessageWithReason ("Could not save recording to:", target, tooLong));

    juce::Component::SafePointer<RecordingWindow> safe (this);

    platform::whenFreeToReplace (target, platform::dialogAskedAbout (target, chosen, dialogAskedToReplace), askQuestion, [safe, target]
    {
        if (safe != nullptr)
            safe->startWrite (target, WriteKind::save);
    });
}

void RecordingWindow::bounceToWaveDisplay()
{
    if (capture.takeLength() == 0)
        return;

    if (onBounceChosen)
        onBounceChosen();

    startWrite ({}, WriteKind::bounce);
}

//==============================================================================
void RecordingWindow::startWrite (const juce::File& target, WriteKind kind)
{
    // The length is read once; below it the take's samples no longer change, even while a new
    // recording appends behind them.
    const auto frames = capture.takeLength();

    // The user asked for this file: a save that cannot start says so, never ends in silence.
    // (A new take begun while the target was checked has emptied the one chosen.)
    if (frames == 0)
        return writeFinished (target, kind, false, -1);

    // The take is lent, not copied: the capture keeps it whole for the write, and a new take
    // begun meanwhile gets room of its own.
    TakeWriteJob::Write write;

    try
    {
        write.take = capture.lendTake (frames, sampleRate);
    }
    catch (const std::bad_alloc&) {}

    if (write.take == nullptr)
        return writeFinished (target, kind, false, -1, ENOMEM);

    write.format = exportFormat;
    write.target = target;
    write.openStream = openExportStream;
    write.ownsTarget = kind == WriteKind::bounce;   // the panel's own file: it goes unless it is handed on

    if (kind == WriteKind::bounce)
        write.makeTarget = [make = makeBounceFile, format = exportFormat] { return make (format); };

    // Part of a take still recording saves nothing of the take the user will have at its end.
    const std::int64_t take = isRecording.load (std::memory_order_relaxed) ? -1 : (std::int64_t) capture.takeNumber();
    juce::Component::SafePointer<RecordingWindow> safe (this);
    auto running = std::make_unique<RunningWrite>();
    running->kind = kind;
    running->target = target;
    auto* const id = running.get();

    // Started beside any write still running: one held by a disk that stopped answering never
    // stands in the way of the next.
    const bool started = running->job.start (std::move (write), [safe, kind, take, id] (bool written, const juce::File& file, int error)
    {
        if (safe == nullptr)
            return;

        // Its writer goes here, once it has handed this result on and holds nothing more.
        auto& all = safe->writes;
        all.erase (std::remove_if (all.begin(), all.end(), [id] (const auto& w) { return w.get() == id; }), all.end());
        safe->writeFinished (file, kind, written, take, error);
    });

    if (! started)
        return writeFinished (target, kind, false, take);

    writes.push_back (std::move (running));
    updateFormatLine();
}

juce::File RecordingWindow::savingTo() const
{
    for (const auto& w : writes)
        if (w->kind == WriteKind::save)
            return w->target;

    return {};
}

juce::Array<juce::File> RecordingWindow::savesRunning() const
{
    juce::Array<juce::File> files;

    for (const auto& w : writes)
        if (w->kind == WriteKind::save)
            files.addIfNotAlreadyThere (w->target);

    return files;
}

void RecordingWindow::writeFinished (const juce::File& target, WriteKind kind, bool written, std::int64_t take, int error)
{
    exportButton.setEnabled (hasTake && ! isRecording.load (std::memory_order_relaxed));
    updateFormatLine();

    if (kind == WriteKind::bounce)
    {
        // A failed write has removed its file already.
        if (written)
            return bounceWritten (target);

        return showAlert (juce::MessageBoxIconType::WarningIcon, "Bounce Failed",
                          "Could not bounce recording to WaveDisplay."
                              + (error != 0 ? "\n" + platform::failureReason (error) : juce::String()));
    }

    // The take written is the one there when the write started; a newer take is not saved by it.
    if (written)
        savedTake = juce::jmax (savedTake, take);

    if (written)
        showAlert (juce::MessageBoxIconType::InfoIcon, "Export Complete",
                   "Recording saved to:\n" + target.getFullPathName());
    else
        showAlert (juce::MessageBoxIconType::WarningIcon, "Export Failed",
                   platform::failureMessage ("Could not save recording to:", target, error));
}

void RecordingWindow::bounceWritten (const juce::File& file)
{
    // The panel keeps every bounce file of this run until one of them is in use; the main
    // window answers once its load of this one has ended, and the box waits for that answer.
    bounceFiles.addIfNotAlreadyThere (file);

    if (! onFileBounced)
        return bounceLoaded (file, BounceLoad::loaded);

    juce::Component::SafePointer<RecordingWindow> safe (this);
    onFileBounced (file, [safe, file] (BounceLoad end)
    {
        if (safe != nullptr)
            safe->bounceLoaded (file, end);
    });
}

void RecordingWindow::bounceLoaded (const juce::File& file, BounceLoad end)
{
    // A newer choice (another bounce, a LOAD WAV) took the main window first: nothing failed,
    // and the file stays until a later bounce is in use or the panel goes.
    if (end == BounceLoad::superseded)
        return;

    // A file was chosen there while this one was written: that choice stands, and the user
    // learns why the bounce is not what plays. The file goes as a replaced bounce's does.
    if (end == BounceLoad::overtaken)
        return showAlert (juce::MessageBoxIconType::InfoIcon, "Bounce Not Loaded",
                          "The recording was bounced, but a file chosen after the bounce is loaded in the main "
                          "waveform view.");

    // A file the main window refuses is no bounce.
    if (end == BounceLoad::refused)
    {
        TakeWriteJob::removeFiles ({ file });
        bounceFiles.removeFirstMatchingValue (file);
        return showAlert (juce::MessageBoxIconType::WarningIcon, "Bounce Failed",
                          "Could not bounce recording to WaveDisplay.");
    }

    // Only the loaded bounce is kept; the earlier ones of this run are no longer in use.
    bounceFiles.removeFirstMatchingValue (file);
    TakeWriteJob::removeFiles (bounceFiles);
    bounceFiles.clearQuick();
    bounceFiles.add (file);

    // The take plays in the main window now, but this file is the panel's and goes at quit: the
    // take still counts as unsaved until it is written to a file the user chose.
    showAlert (juce::MessageBoxIconType::InfoIcon, "Bounce Complete",
               "Recording bounced to WaveDisplay!\n\nThe recording is now loaded in the main waveform view.");
}
