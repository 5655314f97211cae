#include "engines/MelSpectrogram.h"

#include <algorithm>
#include <cmath>
#include <cstring>

MelSpectrogram::MelSpectrogram()
    : window ((size_t) frameSize), frame ((size_t) frameSize, 0.0f),
      filterbank ((size_t) (numBands * numBins), 0.0f),
      fftBuffer ((size_t) (2 * transformSize), 0.0f), power ((size_t) numBins, 0.0f)
{
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;
    for (int i = 0; i < frameSize; ++i)
        window[(size_t) i] = (float) (0.5 * (1.0 - std::cos (twoPi * i / (frameSize - 1))));
}

void MelSpectrogram::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;

    const auto mel = [] (double f) { return 2595.0 * std::log10 (1.0 + f / 700.0); };
    const double low = mel (20.0), high = mel (sampleRate / 2.0);

    std::array<int, numBands + 2> bin {};
    for (int i = 0; i < numBands + 2; ++i)
    {
        const double m = low + (high - low) * i / (numBands + 1);
        const double f = 700.0 * (std::pow (10.0, m / 2595.0) - 1.0);
        bin[(size_t) i] = (int) std::floor (f * 2049.0 / sampleRate);
    }

    std::fill (filterbank.begin(), filterbank.end(), 0.0f);
    for (int k = 0; k < numBands; ++k)
    {
        float* row = filterbank.data() + (size_t) k * numBins;
        const int b0 = bin[(size_t) k], b1 = bin[(size_t) k + 1], b2 = bin[(size_t) k + 2];

        for (int j = std::max (b0, 0); j < std::min (b1, numBins); ++j)
            row[j] = (float) (j - b0) / (float) (b1 - b0);
        for (int j = std::max (b1, 0); j < std::min (b2, numBins); ++j)
            row[j] = (float) (b2 - j) / (float) (b2 - b1);

        filterStart[(size_t) k] = std::clamp (b0, 0, numBins);
        filterEnd[(size_t) k] = std::clamp (b2, filterStart[(size_t) k], numBins);
    }

    std::fill (frame.begin(), frame.end(), 0.0f);
    pending.fill (0.0f);
    pendingCount = 0;
    for (auto& row : history)
        row.fill (0.0f);
    bands.fill (0.0f);
    writePos = 0;
    frameCount = 0;
}

bool MelSpectrogram::push (const float* samples, int n) noexcept
{
    // The pending samples are a fixed block consumed as it fills, never a growing list.
    bool analysed = false;
    for (int i = 0; i < n;)
    {
        // Up to the end of the hop at once: a plain copy loop the compiler runs four or more wide.
        const int take = std::min (n - i, hop - pendingCount);
        float* const to = pending.data() + pendingCount;
        for (int k = 0; k < take; ++k)
        {
            const float x = samples[i + k];
            to[k] = std::isfinite (x) ? x : 0.0f;
        }
        i += take;
        pendingCount += take;
        if (pendingCount == hop)
        {
            std::memmove (frame.data(), frame.data() + hop, sizeof (float) * (size_t) (frameSize - hop));
            std::memcpy (frame.data() + frameSize - hop, pending.data(), sizeof (float) * (size_t) hop);
            pendingCount = 0;
            analyseFrame();
            analysed = true;
        }
    }
    return analysed;
}

void MelSpectrogram::computePower (const float* windowedFrame, float* out) noexcept
{
    for (int m = 0; m < transformSize; ++m)
        fftBuffer[(size_t) m] = windowedFrame[4 * m];
    powerOfTransform (out);
}

void MelSpectrogram::powerOfTransform (float* out) noexcept
{
    std::fill (fftBuffer.begin() + transformSize, fftBuffer.end(), 0.0f);
    fft.performRealOnlyForwardTransform (fftBuffer.data());

    // The direct sums over the whole frame carry a factor 4 on both parts: (4 Re)^2 + (4 Im)^2.
    // Frequency j reads bin j mod 512, so the powers above 511 repeat the first 512 (the same
    // floats, copied).
    for (int k = 0; k < transformSize; ++k)
    {
        const float re = 4.0f * fftBuffer[(size_t) (2 * k)];
        const float im = 4.0f * fftBuffer[(size_t) (2 * k + 1)];
        out[k] = re * re + im * im;
    }
    for (int j = transformSize; j < numBins; j += transformSize)
        std::copy_n (out, std::min (transformSize, numBins - j), out + j);
}

void MelSpectrogram::analyseFrame() noexcept
{
    // Only every fourth windowed sample enters the transform: the products of those alone.
    for (int m = 0; m < transformSize; ++m)
        fftBuffer[(size_t) m] = frame[(size_t) (4 * m)] * window[(size_t) (4 * m)];
    powerOfTransform (power.data());

    // Four bands at a time over the bins all four cover, each its own sum in its own order: the
    // four chains of additions overlap instead of waiting on one another. Then each band's rest.
    static_assert (numBands % 4 == 0, "bands go four at a time");
    const float* const p = power.data();
    for (int k = 0; k < numBands; k += 4)
    {
        const float* row[4];
        int start[4], width = numBins;
        for (int b = 0; b < 4; ++b)
        {
            start[b] = filterStart[(size_t) (k + b)];
            row[b] = filterbank.data() + (size_t) (k + b) * numBins + start[b];
            width = std::min (width, filterEnd[(size_t) (k + b)] - start[b]);
        }

        float sum[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
        const float *p0 = p + start[0], *p1 = p + start[1], *p2 = p + start[2], *p3 = p + start[3];
        for (int t = 0; t < width; ++t)
        {
            sum[0] += row[0][t] * p0[t];
            sum[1] += row[1][t] * p1[t];
            sum[2] += row[2][t] * p2[t];
            sum[3] += row[3][t] * p3[t];
        }
        for (int b = 0; b < 4; ++b)
        {
            const int end = filterEnd[(size_t) (k + b)];
            for (int j = start[b] + width; j < end; ++j)
                sum[b] += filterbank[(size_t) (k + b) * numBins + (size_t) j] * p[j];
            bands[(size_t) (k + b)] = std::log (std::max (sum[b], 1.0e-10f));
        }
    }

    history[(size_t) writePos] = bands;
    writePos = (writePos + 1) % historyFrames;
    frameCount = std::min (frameCount + 1, historyFrames);
}
