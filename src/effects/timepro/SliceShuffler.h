#pragma once

#include "effects/timepro/TimeProBlock.h"

#include <array>
#include <vector>

/** The Slicer: records into a four-second ring of its own and, while triggered, plays the
    last `sliceCount` slices (one 1/RATE beat each) before the write position in an order
    shuffled once per trigger. As the window moves on with the write position while a slice
    plays, the read frame advances two frames per output sample.

    Releasing the trigger resets the slicer, ring included. That happens on the audio thread,
    so the ring is not cleared element by element: a count of the frames written since the
    reset marks the frames still to be written, and those read as silence, exactly as if the
    ring had been cleared. */
class SliceShuffler
{
public:
    static constexpr int maxSlices = 32;

    /** Sizes the ring to four seconds (allocates) and resets. */
    void prepare (double newSampleRate);

    /** Heads, counters and order back to their start; every frame reads as 0 again. O(1) but
        for the 32-entry order. */
    void reset() noexcept;

    /** Fisher-Yates over the first `sliceCount` entries of the order, on the C runtime's
        generator. */
    void shuffle() noexcept;

    void processBlock (float* left, float* right, int n, const TimeProBlock& block) noexcept;

    /** A ring frame's channel as the slicer hears it: 0 for a frame not written since the reset. */
    float frame (int index, int channel) const noexcept;

    int getRingFrames() const noexcept { return (int) ring.size() / 2; }
    int getWriteIndex() const noexcept { return writeIndex; }
    int getPlayIndex() const noexcept { return playIndex; }
    int getSliceCounter() const noexcept { return sliceCounter; }
    int getSliceCount() const noexcept { return sliceCount; }
    bool isActive() const noexcept { return active; }
    const std::array<int, maxSlices>& getOrder() const noexcept { return order; }

    void setSliceCount (int count) noexcept { sliceCount = count; }

    /** Samples of one slice at a tempo and RATE: one 1/RATE beat, at least one sample. */
    static int sliceLength (double sampleRate, float bpm, float rate) noexcept;

private:
    std::vector<float> ring;
    int writeIndex = 0, playIndex = 0, sliceCounter = 0, sliceCount = 8;
    int written = 0;
    std::array<int, maxSlices> order {};
    float slicePosition = 0.0f;
    double sampleRate = 44100.0;
    bool active = false;
};
