#pragma once

#include "effects/EffectProcessor.h"

#include "dsp/RealFft.h"

#include <array>
#include <atomic>
#include <vector>

/** A short-time Fourier stage for up to two channels that shifts the pitch and keeps the
    length.

    Each channel is cut into 2048-sample Hann frames at a hop of 512; per bin the magnitude and
    the phase advance are measured, and the phases are advanced again for a synthesis hop of
    512 x stretch x 2^(shift / 12) (rounded, 128..2048), so the overlap-added result runs longer
    or shorter by that ratio at the input's pitch. A cubic interpolator then reads it back at
    the same ratio, which restores the input's length and moves the pitch by the ratio. With a
    synthesis hop of 512 the interpolator stands aside and the stage is the plain analysis and
    resynthesis. The synthesis is scaled by hop / 768 (the overlap of the squared Hann window),
    so the level is kept; a soft clip ends every processed block.

    Latency: no output until 2048 samples of a channel have arrived, so blocks of 512 come out
    1536 samples late (2048 minus the block in general); the interpolator adds a few samples.
    Blocks longer than prepared (or than 2048) are processed in pieces of that size.

    Threads: the owner writes `enabled`, `pitchShift`, `timeStretch` and `mix` from the message
    thread (or, for the keyboard sampler, from the audio thread's note drain); `process` reads
    each once per block. `prepare` allocates; `process` never does. */
class SpectralProcessor : public EffectProcessor
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int frameSize = 1 << fftOrder;
    static constexpr int numBins = frameSize / 2 + 1;
    static constexpr int analysisHop = frameSize / 4;
    static constexpr int minSynthesisHop = 128, maxSynthesisHop = 2048;
    static constexpr int ringSize = 16384;
    static constexpr int overlapSize = 8192;
    static constexpr int maxChunk = 2048;

    SpectralProcessor();
    ~SpectralProcessor() override;

    /** Sizes the rings and work buffers and restarts their indices; what the rings and phase
        arrays held stays in them. */
    void prepare (double sampleRate, int blockSize) override;

    /** Clears every ring, phase and index. */
    void reset() override;

    /** Processes channels 0 and 1 of the region in place; further channels pass untouched.
        Does nothing while not prepared, not enabled, or with a mix below 0.001. */
    void process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept override;
    void process (juce::AudioBuffer<float>& buffer) noexcept { process (buffer, 0, buffer.getNumSamples()); }

    bool isActive() const noexcept override;

    void setTimeStretch (float factor);     // clamped to 0.25..4
    void setPitchShift (float semitones);   // clamped to -24..24
    void setMix (float percent);            // clamped to 0..100, stored as the wet share

    float getTimeStretch() const noexcept { return timeStretch.load (std::memory_order_relaxed); }
    float getPitchShift() const noexcept  { return pitchShift.load (std::memory_order_relaxed); }
    float getMix() const noexcept         { return mix.load (std::memory_order_relaxed); }
    bool isPrepared() const noexcept      { return prepared; }

    /** The synthesis hop for a stretch and a shift: 512 x stretch x 2^(shift / 12), rounded,
        within 128..2048. */
    static int synthesisHopFor (float stretch, float semitones) noexcept;

    /** The synthesis hop the next block will use. */
    int getSynthesisHop() const noexcept { return synthesisHopFor (getTimeStretch(), getPitchShift()); }

    std::atomic<bool> enabled { true };
    std::atomic<float> pitchShift { 0.0f };
    std::atomic<float> timeStretch { 1.0f };
    std::atomic<float> mix { 1.0f };

    static_assert (std::atomic<float>::is_always_lock_free);

private:
    struct Channel
    {
        std::vector<float> inputRing, outputRing, overlapRing, lastPhase, phaseSum;
        int inputWritePos = 0, inputReadPos = 0, inputAvailable = 0;
        int outputWritePos = 0, outputReadPos = 0, outputAvailable = 0;
        int overlapPos = 0;

        // The interpolator's read position between outputReadPos and the next sample, and the
        // samples it waits before reading a ring that has just started to fill.
        double readFraction = 0.0;
        int holdOff = 0;

        // Until its first frame a channel has no phases to continue from.
        bool started = false;
    };

    void processChunk (float* const* samples, int numChannels, int n, int hop, float wet) noexcept;
    void analyseChannel (Channel& ch, const float* x, int n, int hop) noexcept;
    void readChannel (Channel& ch, float* x, int n, int hop) noexcept;
    void runFrame (Channel& ch, int hop) noexcept;
    void analyseFrame (Channel& ch) noexcept;
    void synthesiseFrame (Channel& ch, int hop) noexcept;
    void advanceSynthesisPhases (Channel& ch, float ratio, int hop) noexcept;
    void synthesiseCurrentFrame (Channel& ch, int hop) noexcept;
    void readOutput (Channel& ch, float* x, int n) noexcept;
    void readResampled (Channel& ch, float* x, int n, double step) noexcept;
    void readResampledPair (Channel& first, float* x, Channel& second, float* y, int n, double step) noexcept;

    double sampleRate = 44100.0;
    int blockSize = 512;
    int chunkSize = 512;
    bool prepared = false;
    const float outputGain = 1.0f;

    dsp::RealFft fft { fftOrder };
    std::array<float, frameSize> window {};

    std::array<Channel, 2> channels;

    std::vector<float> fftBuffer, synthesisBuffer, magnitude, synthesisPhase, cosines, sines, dryBuffer;

    JUCE_DECLARE_NON_COPYABLE (SpectralProcessor)
};
