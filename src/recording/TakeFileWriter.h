#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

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

    /** A snapshot of a take: its two channels, copied once, and its rate. */
    struct TakeAudio
    {
        std::vector<float> left, right;
        int sampleRate = 44100;

        /** Copies `frames` frames of both channels. */
        static std::shared_ptr<const TakeAudio> copyOf (const float* left, const float* right, size_t frames,
                                                        int sampleRate);
    };

    /** Opens the stream a write goes to; tests give one that fails part-way. */
    using StreamOpener = std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)>;

    struct WriteOptions
    {
        std::atomic<float>* progress = nullptr;             // 0..1 as the samples go out
        std::function<bool()> shouldStop;                    // checked between chunks
        StreamOpener openStream;                             // empty: a buffered file stream
    };

    /** Writes the take as two channels at its rate in the format, with no metadata, and puts it
        at `target`. False when anything failed or the write was stopped; the target is then as
        it was before. */
    bool write (const TakeAudio& take, int exportFormat, const juce::File& target, const WriteOptions& options = {});
}

/** The worker that writes one take file at a time, so a long take never holds up the window.
    Owned by the panel and joined in its destructor; stopping it drops the unfinished file.
    `onFinished` runs on the worker with the result; the owner posts it to the message thread. */
class TakeWriteJob : private juce::Thread
{
public:
    using Finished = std::function<void (bool written)>;

    TakeWriteJob();
    ~TakeWriteJob() override;

    /** Starts writing unless a write is still running (then false and nothing happens). */
    bool start (std::shared_ptr<const takefile::TakeAudio> take, int exportFormat, const juce::File& target,
                Finished onFinished);

    /** Stops a running write and waits for the thread (message thread only). */
    void stop();

    /** True from a start until the result is handed on. */
    bool isBusy() const noexcept { return busy.load (std::memory_order_acquire); }

    /** 0..1 of the running write. */
    float getProgress() const noexcept { return progress.load (std::memory_order_relaxed); }

private:
    void run() override;

    std::shared_ptr<const takefile::TakeAudio> take;
    int format = 1;
    juce::File target;
    Finished finished;
    std::atomic<float> progress { 0.0f };
    std::atomic<bool> busy { false };
};
