#pragma once

#include "dsp/DecodedAudio.h"
#include "dsp/WaveOverview.h"
#include "platform/JobThread.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

/** The spectrogram behind the waveform: 1024-point Hann frames every 256 samples of the
    file's mono mix, 512 magnitude rows (high frequencies at the top), 80 dB below the
    loudest bin. Long files are folded into at most maxColumns columns, so memory stays
    bounded whatever the file's length. */
namespace spectrogram
{
    constexpr int fftOrder = 10;
    constexpr int fftSize = 1 << fftOrder;
    constexpr int hopSize = 256;
    constexpr int numBins = 512;
    constexpr int maxColumns = 8192;
    constexpr int readChunkFrames = 65536;

    /** Frames of a file of the given length (0 for 768 samples or fewer). */
    int frameCount (juce::int64 lengthInSamples) noexcept;

    /** Image columns for a frame count. */
    int columnCount (int frames) noexcept;

    /** First frame folded into column c of C columns over F frames. */
    int firstFrameOfColumn (int column, int columns, int frames) noexcept;

    /** The colour of a level v in [0, 1]: blue, cyan, green, yellow, red. */
    juce::Colour colourFor (float v) noexcept;

    struct Result
    {
        juce::Image image;          // columns x 512, RGB; null when nothing could be built
        double sampleRate = 0.0;    // the reader's rate, 0 without a reader
    };

    /** Fills the first numChannels destination channels with `count` frames from `start`;
        false when they could not be read (the chunk then counts as silence). */
    using ChunkReader = std::function<bool (float* const* destination, juce::int64 start, int count)>;

    /** Builds the image of `length` frames of numChannels channels, read chunk by chunk, and
        adds every chunk it reads to `overview` (when given) on the way, so one read of a file
        serves both. shouldStop is polled often; when it returns true the build ends early with
        a null image (and adds nothing more). */
    Result build (int numChannels, juce::int64 length, double sampleRate, const ChunkReader& readChunk,
                  const std::function<bool()>& shouldStop, WaveOverview* overview = nullptr);

    /** As above, from a reader. */
    Result build (juce::AudioFormatReader& reader, const std::function<bool()>& shouldStop,
                  WaveOverview* overview = nullptr);

    /** As above, from a file already decoded into memory; frames past the memory copy are read
        from `file`, once, and complete `overview` (the copy's own when none is given). */
    Result build (const DecodedAudio& audio, const juce::File& file, const std::function<bool()>& shouldStop,
                  WaveOverview* overview = nullptr);

    /** As above, for a copy that holds the whole file. */
    inline Result build (const DecodedAudio& audio, const std::function<bool()>& shouldStop)
    {
        return build (audio, juce::File(), shouldStop);
    }

    /** As build from the decoded file, once per decoded copy: the main window's views show the
        same copy, and the second to ask waits for the first's build and shares its image
        instead of transforming the file again (and holding a second image). Safe from any
        number of threads; a stopped build lets a waiting one build for itself. */
    Result buildShared (const SharedDecodedAudio& audio, const juce::File& file, const std::function<bool()>& shouldStop,
                        WaveOverview* overview = nullptr);

    inline Result buildShared (const SharedDecodedAudio& audio, const std::function<bool()>& shouldStop)
    {
        return buildShared (audio, juce::File(), shouldStop);
    }

    /** As build, opening the file with a format manager of its own. */
    Result buildFromFile (const juce::File& file, const std::function<bool()>& shouldStop,
                          WaveOverview* overview = nullptr);
}

/** The background thread that builds one spectrogram at a time for a view. Owned by the view;
    a new request stops the running one first. The same pass completes the waveform's overview
    with every frame it reads from the file, so a file is read once for both. A build is never
    waited for, as the loader's decodes are not: a stalled file can hold it in read() for as
    long as the stall lasts. It shares nothing with the view but what it holds (the file's name,
    the copy, the overview, a pointer that knows whether the view still exists), and once stopped
    it delivers nothing; it ends when its read returns, giving back its copy and its reader (or
    never, when the read never returns). */
class WaveformSpectrogramWorker
{
public:
    /** Called on the worker thread with the finished result and the request's number, only
        while the build has not been stopped (a stop waits for a call under way, never for the
        build). */
    using Callback = std::function<void (spectrogram::Result, int requestNumber)>;

    WaveformSpectrogramWorker();
    ~WaveformSpectrogramWorker();

    /** Stops any running build, then starts one. Without a decoded copy the file is read, and
        `overview` (shaped like the file) filled from it. With one, the spectrogram is built from
        the copy, and the frames of a longer file past it are read from `file` to complete the
        copy's overview; an `overview` given with a copy (one that has none of its own) is filled
        from the copy first. */
    void start (const juce::File& file, SharedDecodedAudio audio, std::shared_ptr<WaveOverview> overview,
                int requestNumber, Callback onFinished);

    /** Stops the running build and lets go of it at once (message thread only). */
    void stop();

    bool isBusy() const;

    /** Builds let go of that have not ended yet: stopped at their next step, or held by a read
        (tests). */
    static int getKeptBuilds();

private:
    class Job;
    std::unique_ptr<platform::JobThread> thread;
    std::shared_ptr<Job> current;
};
