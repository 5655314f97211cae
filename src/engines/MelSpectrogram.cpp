#include "engines/MelSpectrogram.h"

#include <algorithm>
#include <cmath>
#include <cstring>

MelSpectrogram::MelSpectrogram()
    : window ((size_t) frameSize), frame ((size_t) frameSize, 0.0f), windowed ((size_t) frameSize, 0.0f),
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
    std::fill (windowed.begin(), windowed.end(), 0.0f);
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
    for (int i = 0; i < n; ++i)
    {
        pending[(size_t) pendingCount++] = std::isfinite (samples[i]) ? samples[i] : 0.0f;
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
    std::fill (fftBuffer.begin() + transformSize, fftBuffer.end(), 0.0f);

    fft.performRealOnlyForwardTransform (fftBuffer.data());

    // The spec's sums carry a factor 4 on both parts: (4 Re)^2 + (4 Im)^2.
    for (int j = 0; j < numBins; ++j)
    {
        const int k = j % transformSize;
        const float re = 4.0f * fftBuffer[(size_t) (2 * k)];
        const float im = 4.0f * fftBuffer[(size_t) (2 * k + 1)];
        out[j] = re * re + im * im;
    }
}

void MelSpectrogram::analyseFrame() noexcept
{
    juce::FloatVectorOperations::multiply (windowed.data(), frame.data(), window.data(), frameSize);
    computePower (windowed.data(), power.data());

    for (int k = 0; k < numBands; ++k)
    {
        const float* row = filterbank.data() + (size_t) k * numBins;
        float sum = 0.0f;
        for (int j = filterStart[(size_t) k]; j < filterEnd[(size_t) k]; ++j)
            sum += row[j] * power[(size_t) j];
        bands[(size_t) k] = std::log (std::max (sum, 1.0e-10f));
    }

    history[(size_t) writePos] = bands;
    writePos = (writePos + 1) % historyFrames;
    frameCount = std::min (frameCount + 1, historyFrames);
}
