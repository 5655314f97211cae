#pragma once

#include "platform/JobThread.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** Writing a finished take to a WAV or FLAC file, apart from the panel.

    A file is written to a hidden temporary file beside the target and renamed over it only once
    every sample and the header are on disk, so a failed or cancelled write never leaves a
    half-written file, and an existing file at the target stays as it was until the new one is
    complete. */
namespace takefile
{
    /** The five formats, as the export menu numbers them. */
    enum class ExportFormat { Wav16 = 0, Wav24 = 1, Wav32Float = 2, Flac16 = 3, Flac24 = 4 };

    constexpr int numFormats = 5;

    struct FormatInfo
    {
        const char* menuItem;    // the tick item of the menu
        const char* headerName;  // after "Export Format: "
        bool flac;
        int bits;
    };

    /** Out-of-range values read as WAV 24-bit. */
    const FormatInfo& infoFor (int exportFormat);

    /** ".wav" or ".flac". */
    juce::String extensionFor (int exportFormat);

    /** The file pattern a save chooser offers, in both letter cases. */
    juce::String chooserPatternFor (int exportFormat);

    /** The chosen file with the format's extension: kept when it already has it (any letter
        case), otherwise replaced or added. */
    juce::File withFormatExtension (const juce::File& chosen, int exportFormat);

    /** A take handed to a write: its two channels and its rate. The samples are its own (a
        copy), or lent by the capture that recorded them without a copy: that capture keeps them
        in memory and never changes them while `lender` is held, whoever else has gone. */
    struct TakeAudio
    {
        std::vector<float> left, right;   // the take's own samples; unused when lent
        int sampleRate = 44100;

        const float* leftData() const noexcept { return lender != nullptr ? lentLeft : left.data(); }
        const float* rightData() const noexcept { return lender != nullptr ? lentRight : right.data(); }

        size_t frames() const noexcept
        {
            return lender != nullptr ? lentFrames : std::min (left.size(), right.size());
        }

        /** Copies `frames` frames of both channels. */
        static std::shared_ptr<const TakeAudio> copyOf (const float* left, const float* right, size_t frames,
                                                        int sampleRate);

        /** `frames` frames at `left` and `right`, which stay whole while `lender` is held. */
        static std::shared_ptr<const TakeAudio> lent (std::shared_ptr<const void> lender, const float* left,
                                                      const float* right, size_t frames, int sampleRate);

        std::shared_ptr<const void> lender;
        const float* lentLeft = nullptr;
        const float* lentRight = nullptr;
        size_t lentFrames = 0;
    };

    /** Opens the stream a write goes to; tests give one that fails part-way. */
    using StreamOpener = std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)>;

    struct WriteOptions
    {
        std::atomic<float>* progress = nullptr;             // 0..1 as the samples go out
        std::function<bool()> shouldStop;                    // checked between chunks
        StreamOpener openStream;                             // empty: a buffered file stream
        std::function<void (const juce::File&)> partialMade; // the hidden file, once it exists
    };

    /** Writes the take as two channels at its rate in the format, with no metadata, and puts it
        at `target`. False when anything failed or the write was stopped; the target is then as
        it was before. */
    bool write (const TakeAudio& take, int exportFormat, const juce::File& target, const WriteOptions& options = {});
}

/** Writes one take file at a time on a thread of its own, so a long take never holds up the
    window. The write shares nothing with its owner but the take (lent, not copied), the target's name and a
    small link: a disk that stalls can hold it in write() for as long as the stall lasts, so the
    owner never waits for it (platform::JobThread). A write that is stopped, or whose owner has
    gone, never reaches its target; it removes its own hidden file once its write returns, and a
    target that is its own (a bounce's) as well. The result reaches `onFinished` on the message
    thread, only while this object exists and the write was not stopped. */
class TakeWriteJob
{
public:
    /** error: why a write failed, the system's error number (0 when none was noted). */
    using Finished = std::function<void (bool written, const juce::File& target, int error)>;

    TakeWriteJob() = default;

    /** Stops the running write without waiting for it. */
    ~TakeWriteJob();

    struct Write
    {
        std::shared_ptr<const takefile::TakeAudio> take;
        int format = 1;
        juce::File target;
        std::function<juce::File()> makeTarget;  // set: makes the target on the write's thread (a folder
                                                 // and an exclusive name can wait on a disk too); the
                                                 // empty File writes nothing
        bool ownsTarget = false;            // a file of the program's own: removed unless reported written
        takefile::StreamOpener openStream;  // empty: a buffered file stream
    };

    /** Starts writing unless a write is still running (then false and nothing happens).
        Message thread. */
    bool start (Write write, Finished onFinished);

    /** Stops the running write and lets go of it at once; its result never arrives (message
        thread only). Its hidden file is removed on a thread of its own, waited for at most
        waitMs, so that a write dropped at quit leaves no partial file even when its disk never
        answers the write again. Returns the write's own target when it was made already: the write
        removes it once its disk answers, and the caller may remove it sooner. */
    juce::File stop (int waitMs = 0);

    /** True from a start until the result is handed on or the write is stopped. */
    bool isBusy() const noexcept { return link != nullptr; }

    /** 0..1 of the running write. */
    float getProgress() const noexcept;

    /** Removes files of the program's own on a thread it lets go of, after waiting for it at
        most waitMs: a stalled disk holds that thread, not the caller. */
    static void removeFiles (juce::Array<juce::File> files, int waitMs = 0);

    /** Writes that have not returned yet, stopped or not, in the whole process (tests). */
    static int getRunning() noexcept;

private:
    struct Link;

    void delivered (const std::shared_ptr<Link>& from, bool written, const juce::File& target, int error);

    std::shared_ptr<Link> link;
    Finished finished;
    std::unique_ptr<platform::JobThread> thread;

    TakeWriteJob (const TakeWriteJob&) = delete;
    TakeWriteJob& operator= (const TakeWriteJob&) = delete;
};
