#pragma once

#include "dsp/RealFft.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

/** What the recording panel's displays show of the captured signal: the mono, left and right
    spectra, the mono and stereo scope rings, the stereo correlation and the two band histories
    (spectrogram and 3D waterfall), with their idle decay.

    Threads. `analyseBlock` runs on the audio thread at the end of every captured block: it
    gathers frames, transforms each full frame and hands its levels over whole, together with
    every captured sample pair, through two single-reader FIFOs of fixed size, and publishes
    the correlation as an atomic. It neither allocates nor locks. Everything else runs on the
    message thread, from the panel's timer: `takeAudio` drains the FIFOs into the displays'
    copies (the smoothing of the spectra happens there, frame by frame in order), and the
    histories, the decay and the peak hold work on those copies only. A reset asks the audio
    side to clear its frames and rings at its next block. When the reader falls behind, the
    newest data is dropped rather than waited for. */
class RecordingAnalysis
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int frameSize = 1 << fftOrder;   // 2048
    static constexpr int numBins = frameSize / 2;      // 1024
    static constexpr int monoScopeSize = 4096;
    static constexpr int stereoScopeSize = 2048;
    static constexpr int spectrogramFrames = 256, spectrogramBands = 128;
    static constexpr int waterfallFrames = 64, waterfallBands = 64;
    static constexpr float floorDb = -80.0f;

    enum class Spectrum { mono, left, right };

    RecordingAnalysis();

    //==============================================================================
    // Audio thread.

    /** One captured block, conditioned as it went into the take. */
    void analyseBlock (const float* left, const float* right, int numSamples) noexcept;

    /** Samples waiting in the audio side's frames (all three fill together from a reset on). */
    int monoFrameFill() const noexcept { return monoFill; }
    int leftFrameFill() const noexcept { return stereoFill; }
    int rightFrameFill() const noexcept { return stereoFill; }

    //==============================================================================
    // Message thread.

    /** Takes what the audio side handed over since the last call: the rings, the spectra
        (each new frame smoothed in, 0.8 old + 0.2 new) and the correlation. */
    void takeAudio();

    /** One frame of each band history from the mono spectrum, once per timer tick. */
    void updateSpectrumHistories();
    void updateSpectrogramHistory();
    void updateWaterfallHistory();

    /** One idle tick: spectra 5 dB down, peak hold and histories 3 dB down, the mono scope
        ring to 70 %; nothing below -80 dB. */
    void decayDisplays();

    /** The displays back to rest; the mono ring and frame keep their contents. */
    void resetDisplays();

    /** Transforms finished per spectrum since construction (read after `takeAudio`). */
    std::uint32_t transformsTaken (Spectrum which) const noexcept { return taken[(size_t) which]; }

    /** Frequency of bin k: k / 1024 of half the rate, taken as 44100 below 8000 Hz. */
    static float binFrequency (int bin, double sampleRate) noexcept;

    /** Level of one magnitude: -80 for 0.0001 or less, and at most `ceilingDb`. */
    static float magnitudeToDb (float magnitude, float ceilingDb) noexcept;

    //==============================================================================
    // The displays' copies (message thread).

    std::array<float, monoScopeSize> monoScopeRing {};
    int monoScopeWriteIndex = 0;
    std::array<float, stereoScopeSize> stereoScopeLeft {}, stereoScopeRight {};
    int stereoScopeWriteIndex = 0;   // also the oldest pair
    float stereoCorrelation = 0.0f;

    std::array<float, numBins> monoSpectrumDb {}, leftSpectrumDb {}, rightSpectrumDb {}, peakHoldDb {};

    float spectrogramHistory[spectrogramFrames][spectrogramBands] {};
    int spectrogramWriteIndex = 0;
    float waterfallHistory[waterfallFrames][waterfallBands] {};
    int waterfallWriteIndex = 0;
    float waterfallYawDegrees = 25.0f, waterfallPitchDegrees = 15.0f;
    /** Grows whenever the band histories change, so drawings made from them know when to redraw. */
    std::uint32_t historyStamp = 0;

    /** Grows whenever something the displays draw from these copies may look different: new
        samples or levels, a decay step that lowered anything, histories that scrolled with
        something above the floor in them. Silence on silence leaves it alone, so a panel at rest
        draws nothing. (The peak hold's per-paint step is the spectrum display's to judge.) */
    std::uint32_t shownStamp() const noexcept { return changeStamp; }

private:
    struct Frame
    {
        Spectrum which;
        std::uint32_t resetNumber;   // the reset it was made after
        float db[numBins];
    };

    static constexpr int sampleFifoSize = 1 << 15;
    static constexpr int frameFifoSize = 24;

    void takeResetRequest() noexcept;
    void noteHistoryRow (const float* row, int bands) noexcept;
    void finishFrame (const float* frame, Spectrum which) noexcept;
    void addToCorrelation (float l, float r) noexcept;
    void recomputeCorrelationSums() noexcept;
    void publishCorrelation() noexcept;
    void storeCorrelation (float value) noexcept;
    void pushPairs (const float* left, const float* right, int numSamples) noexcept;

    // Audio side.
    dsp::RealFft fft { fftOrder };
    std::array<float, frameSize> analysisWindow {};
    std::array<float, frameSize> monoFrame {}, leftFrame {}, rightFrame {};
    std::array<float, frameSize * 2> fftBuffer {};
    int monoFill = 0, stereoFill = 0;
    std::array<float, stereoScopeSize> ringLeft {}, ringRight {};   // limited to +-1, for the correlation
    int ringIndex = 0;
    double sumLL = 0.0, sumRR = 0.0, sumLR = 0.0;
    std::uint32_t audioResetNumber = 0;

    // Hand-over.
    std::atomic<std::uint32_t> resetNumber { 0 };
    // The correlation's bits with the reset it was measured after, in one word: a value from
    // before a reset never reaches the display once the reset has been asked for.
    std::atomic<std::uint64_t> correlation { 0 };
    juce::AbstractFifo sampleFifo { sampleFifoSize };
    std::array<float, sampleFifoSize> fifoLeft {}, fifoRight {};
    juce::AbstractFifo frameFifo { frameFifoSize };
    std::array<Frame, frameFifoSize> frames {};

    std::array<std::uint32_t, 3> taken {};

    // What the change stamp needs: how many of the newest pairs taken into the rings were both
    // zero (capped at the mono ring's size, which means both rings hold nothing but zeros), and
    // whether every value of both band histories is at the floor.
    std::uint32_t changeStamp = 0;
    int quietPairs = 0;
    bool historiesAtFloor = false;
};
