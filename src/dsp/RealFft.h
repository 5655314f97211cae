#pragma once

#include <memory>

/** A real-input FFT of 2^order points for the audio thread, with the buffer layouts and the
    scaling of `juce::dsp::FFT`'s real-only calls, so a caller switches by changing the type.

    The framework's own transform is several times slower than the system FFT library at the
    sizes the spectral stages use, and the framework's bridge to that library plans in place on
    unaligned memory and may allocate while transforming. This one makes its two plans (forward
    and inverse, out of place) once, in the constructor, on buffers it owns and aligns; the
    transforms copy the caller's data into those buffers, run the plans on them and copy back,
    so they neither allocate nor lock and work on any caller memory.

    Threads: construct and destroy on any thread except the audio thread (the library's planner
    is not thread-safe; every plan is made and destroyed under one process-wide mutex). The
    transforms may run on any one thread at a time per object; separate objects run in parallel.
    They are not thread-safe on one object: the buffers are shared by both directions. */
namespace dsp
{
    class RealFft
    {
    public:
        /** 2^order points; order 1..24. */
        explicit RealFft (int order);
        ~RealFft();

        RealFft (const RealFft&) = delete;
        RealFft& operator= (const RealFft&) = delete;

        /** A moved-from transform does nothing. */
        RealFft (RealFft&&) noexcept;
        RealFft& operator= (RealFft&&) noexcept;

        int getSize() const noexcept { return size; }

        /** The library and the instruction sets it was built for, for reports. */
        static const char* engineName() noexcept;

        /** `data` holds 2 x size floats: the size real samples in, size complex bins out
            (re, im interleaved), unscaled. With `onlyNonNegative` only bins 0..size/2 are
            written; otherwise the rest are their mirrored conjugates. */
        void performRealOnlyForwardTransform (float* data, bool onlyNonNegative = false) noexcept;

        /** `data` holds 2 x size floats: bins 0..size/2 in (re, im interleaved; the imaginary
            parts of bins 0 and size/2 are ignored), size real samples out scaled by 1 / size,
            followed by size zeros. */
        void performRealOnlyInverseTransform (float* data) noexcept;

        /** The forward transform, then each bin's magnitude: bins 0..size/2 (or all size, the
            upper ones mirrored) in data[0..], zeros after them up to 2 x size. */
        void performFrequencyOnlyForwardTransform (float* data, bool onlyNonNegative = false) noexcept;

    private:
        struct Plans;

        int size = 0;
        std::unique_ptr<Plans> plans;
    };
}
