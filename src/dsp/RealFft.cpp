#include "dsp/RealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace dsp
{
    namespace
    {
        // The library's planner keeps global state; plans are made and destroyed one at a time.
        std::mutex& plannerMutex()
        {
            static std::mutex m;
            return m;
        }
    }

    struct RealFft::Plans
    {
        float* samples = nullptr;            // size reals, aligned by the library
        fftwf_complex* bins = nullptr;       // size / 2 + 1 complex values, aligned by the library
        fftwf_plan forward = nullptr, inverse = nullptr;

        explicit Plans (int n)
        {
            const std::lock_guard<std::mutex> lock (plannerMutex());

            samples = fftwf_alloc_real ((size_t) n);
            bins = fftwf_alloc_complex ((size_t) (n / 2 + 1));

            // Estimated plans: the same plan, and so the same bits, on every run of every machine
            // of one kind, and no timing work at construction.
            if (samples != nullptr && bins != nullptr)
            {
                forward = fftwf_plan_dft_r2c_1d (n, samples, bins, FFTW_ESTIMATE);
                inverse = fftwf_plan_dft_c2r_1d (n, bins, samples, FFTW_ESTIMATE);
            }

            if (forward == nullptr || inverse == nullptr)
            {
                release();
                throw std::runtime_error ("the FFT library could not plan a transform");
            }

            std::fill (samples, samples + n, 0.0f);
            std::memset (bins, 0, sizeof (fftwf_complex) * (size_t) (n / 2 + 1));
        }

        ~Plans()
        {
            const std::lock_guard<std::mutex> lock (plannerMutex());
            release();
        }

        void release() noexcept
        {
            if (forward != nullptr) fftwf_destroy_plan (forward);
            if (inverse != nullptr) fftwf_destroy_plan (inverse);
            fftwf_free (samples);
            fftwf_free (bins);
            forward = inverse = nullptr;
            samples = nullptr;
            bins = nullptr;
        }

        Plans (const Plans&) = delete;
        Plans& operator= (const Plans&) = delete;
    };

    RealFft::RealFft (int order)
    {
        if (order < 1 || order > 24)
            throw std::invalid_argument ("FFT order out of range");

        size = 1 << order;
        plans = std::make_unique<Plans> (size);
    }

    RealFft::~RealFft() = default;
    RealFft::RealFft (RealFft&&) noexcept = default;
    RealFft& RealFft::operator= (RealFft&&) noexcept = default;

    const char* RealFft::engineName() noexcept
    {
        return fftwf_version;
    }

    void RealFft::performRealOnlyForwardTransform (float* data, bool onlyNonNegative) noexcept
    {
        if (plans == nullptr)
            return;

        const int half = size / 2;

        std::copy (data, data + size, plans->samples);
        fftwf_execute (plans->forward);

        const fftwf_complex* bins = plans->bins;

        for (int k = 0; k <= half; ++k)
        {
            data[2 * k] = bins[k][0];
            data[2 * k + 1] = bins[k][1];
        }

        if (onlyNonNegative)
            return;

        for (int k = half + 1; k < size; ++k)
        {
            data[2 * k] = bins[size - k][0];
            data[2 * k + 1] = -bins[size - k][1];
        }
    }

    void RealFft::performRealOnlyInverseTransform (float* data) noexcept
    {
        if (plans == nullptr)
            return;

        const int half = size / 2;
        fftwf_complex* bins = plans->bins;

        for (int k = 0; k <= half; ++k)
        {
            bins[k][0] = data[2 * k];
            bins[k][1] = data[2 * k + 1];
        }

        fftwf_execute (plans->inverse);

        const float scale = 1.0f / (float) size;
        const float* samples = plans->samples;

        for (int i = 0; i < size; ++i)
            data[i] = samples[i] * scale;

        std::fill (data + size, data + 2 * size, 0.0f);
    }

    void RealFft::performFrequencyOnlyForwardTransform (float* data, bool onlyNonNegative) noexcept
    {
        if (plans == nullptr)
            return;

        const int half = size / 2;

        std::copy (data, data + size, plans->samples);
        fftwf_execute (plans->forward);

        // The magnitudes straight from the library's bins, without interleaving them first.
        // For finite parts the C library's float hypot is the rounded double root of the exact
        // double squares' sum; written out here, the same operations run several bins at a
        // time. Parts that are not finite take the library's call (hypot of an infinity and a
        // NaN is an infinity, which the formula would not give).
        const fftwf_complex* bins = plans->bins;
        bool allFinite = true;

        for (int k = 0; k <= half; ++k)
        {
            const double re = bins[k][0], im = bins[k][1];
            const double sum = re * re + im * im;
            allFinite &= sum <= std::numeric_limits<double>::max();
            data[k] = (float) __builtin_sqrt (sum);
        }

        if (! allFinite)
            for (int k = 0; k <= half; ++k)
                if (! (std::isfinite (bins[k][0]) && std::isfinite (bins[k][1])))
                    data[k] = std::hypot (bins[k][0], bins[k][1]);

        // The upper bins are the conjugates of the lower ones, and a conjugate's magnitude is
        // its partner's.
        const int limit = onlyNonNegative ? half + 1 : size;

        for (int k = half + 1; k < limit; ++k)
            data[k] = data[size - k];

        std::fill (data + limit, data + 2 * size, 0.0f);
    }
}
