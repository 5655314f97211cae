/*
 * Turns captured stereo blocks into the panel's spectra, scope rings, correlation and band
 * histories, across two threads. On the audio thread, analyseBlock fills 2048-sample frames and
 * transforms each full one. It hands the dB levels and the raw pairs through fixed FIFOs, while a
 * sliding ring keeps the correlation sums. On the message thread, takeAudio drains those FIFOs
 * into the display copies, which the history, decay and reset methods work on. A reset number
 * bumped by resetDisplays tags each frame and each correlation, so data made before a reset is
 * dropped.
 */
#include "recording/RecordingAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // Each new frame moves a spectrum a fifth of the way: an old -80 dB and a new -20 dB give 0.8
    // * -80 + 0.2 * -20 = -68 dB.
    constexpr float smoothingOld = 0.8f, smoothingNew = 0.2f;
    constexpr float spectrumDecayDb = 5.0f, historyDecayDb = 3.0f, scopeDecay = 0.7f;

    // Lowers every value by dB, down to the floor; says whether any was above it.
    template <typename Values>
    bool lowerBy (Values& values, float dB)
    {
        bool above = false;

        for (auto& v : values)
        {
            // This is checked before lowering, so a value that reaches the floor in this step
            // still counts as above.
            above = above || v > RecordingAnalysis::floorDb;
            v = std::max (v - dB, RecordingAnalysis::floorDb);
        }

        return above;
    }
}

RecordingAnalysis::RecordingAnalysis()
{
    // A Hann window over the frame, zero at both ends.
    for (int i = 0; i < frameSize; ++i)
        analysisWindow[(size_t) i] = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) (frameSize - 1)));

    // resetNumber becomes 1 while audioResetNumber is still 0, so the first analysed block also
    // clears the audio side.
    resetDisplays();
}

float RecordingAnalysis::binFrequency (int bin, double sampleRate) noexcept
{
    // A rate under 8000 Hz, including 0, is taken as 44100. At 48000 Hz, bin 512 gives 512 / 1024
    // * 24000 = 12000 Hz.
    const double rate = sampleRate < 8000.0 ? 44100.0 : sampleRate;
    return (float) ((double) bin / (double) numBins * rate * 0.5);
}

float RecordingAnalysis::magnitudeToDb (float magnitude, float ceilingDb) noexcept
{
    if (! (magnitude > 0.0001f))
        return floorDb;

    // A magnitude of 1 gives 0 dB and 10 gives 20 dB, which a 0 dB ceiling cuts back to 0.
    return std::min (20.0f * std::log10 (magnitude), ceilingDb);
}

//==============================================================================
void RecordingAnalysis::takeResetRequest() noexcept
{
    // Pairs with the release increment in resetDisplays. Only the latest number matters, so
    // several resets between two blocks clear the audio side once.
    const auto wanted = resetNumber.load (std::memory_order_acquire);

    if (wanted == audioResetNumber)
        return;

    audioResetNumber = wanted;
    leftFrame.fill (0.0f);
    rightFrame.fill (0.0f);
    stereoFill = 0;
    ringLeft.fill (0.0f);
    ringRight.fill (0.0f);
    ringIndex = 0;
    sumLL = sumRR = sumLR = 0.0;
    storeCorrelation (0.0f);
}

void RecordingAnalysis::analyseBlock (const float* left, const float* right, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    if (left == nullptr || right == nullptr || numSamples <= 0)
        return;

    // The reset is taken first, so this block's samples go into cleared frames and rings.
    takeResetRequest();
    pushPairs (left, right, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = left[i], r = right[i];

        monoFrame[(size_t) monoFill] = (l + r) * 0.5f;

        if (++monoFill == frameSize)
        {
            finishFrame (monoFrame.data(), Spectrum::mono);
            monoFill = 0;
        }

        addToCorrelation (l, r);

        leftFrame[(size_t) stereoFill] = l;
        rightFrame[(size_t) stereoFill] = r;

        if (++stereoFill == frameSize)
        {
            // Left and right fill in step on one counter, so their frames always finish on the
            // same sample.
            finishFrame (leftFrame.data(), Spectrum::left);
            finishFrame (rightFrame.data(), Spectrum::right);
            stereoFill = 0;
        }
    }

    publishCorrelation();
}

void RecordingAnalysis::pushPairs (const float* left, const float* right, int numSamples) noexcept
{
    // The displays only need the newest samples: what does not fit waits for no one.
    const int count = std::min (numSamples, sampleFifo.getFreeSpace());
    // count may be 0 when the FIFO is full; then both blocks are empty and nothing is copied.
    const auto scope = sampleFifo.write (count);

    if (scope.blockSize1 > 0)
    {
        std::copy (left, left + scope.blockSize1, fifoLeft.data() + scope.startIndex1);
        std::copy (right, right + scope.blockSize1, fifoRight.data() + scope.startIndex1);
    }

    if (scope.blockSize2 > 0)
    {
        std::copy (left + scope.blockSize1, left + count, fifoLeft.data() + scope.startIndex2);
        std::copy (right + scope.blockSize1, right + count, fifoRight.data() + scope.startIndex2);
    }
}

void RecordingAnalysis::finishFrame (const float* frame, Spectrum which) noexcept
{
    // The buffer holds twice frameSize values; all of them are cleared before the windowed frame
    // fills the first half.
    std::fill (fftBuffer.begin(), fftBuffer.end(), 0.0f);

    for (size_t j = 0; j < (size_t) frameSize; ++j)
        fftBuffer[j] = frame[j] * analysisWindow[j];

    fft.performFrequencyOnlyForwardTransform (fftBuffer.data(), false);

    // The transform runs whether or not the reader has room, so a block costs the same with a
    // slow reader as with a quick one.
    if (frameFifo.getFreeSpace() < 1)
        return;

    // The mono spectrum has no upper limit; the channel spectra stop at 0 dB.
    const float ceiling = which == Spectrum::mono ? std::numeric_limits<float>::max() : 0.0f;
    const auto scope = frameFifo.write (1);
    // A one-slot write lands in exactly one of the two blocks, whichever is non-empty.
    auto& out = frames[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    out.which = which;
    // Tags the frame so that takeAudio can drop it if a reset was asked for after it was made.
    out.resetNumber = audioResetNumber;

    for (int k = 0; k < numBins; ++k)
        out.db[k] = magnitudeToDb (fftBuffer[(size_t) k], ceiling);
}

void RecordingAnalysis::addToCorrelation (float l, float r) noexcept
{
    const double cl = std::clamp (l, -1.0f, 1.0f), cr = std::clamp (r, -1.0f, 1.0f);
    const double ol = ringLeft[(size_t) ringIndex], orr = ringRight[(size_t) ringIndex];

    // Non-finite samples read as silence here: one of them must not stop the correlation.
    const double nl = std::isfinite (cl) ? cl : 0.0, nr = std::isfinite (cr) ? cr : 0.0;

    // A sliding window of stereoScopeSize pairs: the new pair's products are added and those of
    // the pair it overwrites are taken away.
    sumLL += nl * nl - ol * ol;
    sumRR += nr * nr - orr * orr;
    sumLR += nl * nr - ol * orr;
    ringLeft[(size_t) ringIndex] = (float) nl;
    ringRight[(size_t) ringIndex] = (float) nr;

    if (++ringIndex == stereoScopeSize)
    {
        ringIndex = 0;
        recomputeCorrelationSums();
    }
}

void RecordingAnalysis::recomputeCorrelationSums() noexcept
{
    // Once a lap, the running sums start again from the ring itself, so rounding never piles up.
    double ll = 0.0, rr = 0.0, lr = 0.0;

    for (size_t i = 0; i < (size_t) stereoScopeSize; ++i)
    {
        const double l = ringLeft[i], r = ringRight[i];
        ll += l * l;
        rr += r * r;
        lr += l * r;
    }

    sumLL = ll;
    sumRR = rr;
    sumLR = lr;
}

void RecordingAnalysis::publishCorrelation() noexcept
{
    // Rounding can leave a running sum slightly negative; it counts as 0 so the root stays real.
    const double norm = std::sqrt (std::max (0.0, sumLL) * std::max (0.0, sumRR));
    float value = 0.0f;

    if (std::isfinite (norm) && norm > 0.0001)
        value = (float) std::clamp (sumLR / norm, -1.0, 1.0);

    storeCorrelation (value);
}

void RecordingAnalysis::storeCorrelation (float value) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    // The reset number goes in the high 32 bits and the float's bits in the low 32, so both arrive
    // in one load.
    correlation.store ((std::uint64_t) audioResetNumber << 32 | bits, std::memory_order_relaxed);
}

//==============================================================================
void RecordingAnalysis::takeAudio()
{
    // Read once, so every frame and the correlation below are judged against the same reset.
    const auto wantedReset = resetNumber.load (std::memory_order_relaxed);

    {
        // Takes every ready pair; the rings keep only the newest monoScopeSize and stereoScopeSize
        // of them.
        const auto scope = sampleFifo.read (sampleFifo.getNumReady());
        const bool wasQuiet = quietPairs >= monoScopeSize;

        const auto take = [this] (int start, int count)
        {
            for (int i = start; i < start + count; ++i)
            {
                const float l = fifoLeft[(size_t) i], r = fifoRight[(size_t) i];
                // Counts consecutive silent pairs, capped at 4096; any non-zero pair starts the
                // count again.
                quietPairs = (l == 0.0f && r == 0.0f) ? std::min (quietPairs + 1, (int) monoScopeSize) : 0;
                monoScopeRing[(size_t) monoScopeWriteIndex] = (l + r) * 0.5f;
                monoScopeWriteIndex = (monoScopeWriteIndex + 1) % monoScopeSize;
                stereoScopeLeft[(size_t) stereoScopeWriteIndex] = l;
                stereoScopeRight[(size_t) stereoScopeWriteIndex] = r;
                stereoScopeWriteIndex = (stereoScopeWriteIndex + 1) % stereoScopeSize;
            }
        };

        take (scope.startIndex1, scope.blockSize1);
        take (scope.startIndex2, scope.blockSize2);

        // Zeros taken into rings of zeros turn them without changing what they show.
        if (scope.blockSize1 + scope.blockSize2 > 0 && ! (wasQuiet && quietPairs >= monoScopeSize))
            ++changeStamp;
    }

    {
        // Frames are taken in FIFO order, so each one is smoothed in the order it was made.
        const auto scope = frameFifo.read (frameFifo.getNumReady());
        bool levelsMoved = false;

        const auto take = [this, wantedReset, &levelsMoved] (int start, int count)
        {
            for (int i = start; i < start + count; ++i)
            {
                const auto& frame = frames[(size_t) i];

                if (frame.resetNumber != wantedReset)   // made before the last reset
                    continue;

                auto& spectrum = frame.which == Spectrum::mono ? monoSpectrumDb
                               : frame.which == Spectrum::left ? leftSpectrumDb : rightSpectrumDb;

                for (size_t k = 0; k < (size_t) numBins; ++k)
                {
                    const float smoothed = smoothingOld * spectrum[k] + smoothingNew * frame.db[k];
                    levelsMoved = levelsMoved || smoothed != spectrum[k];
                    spectrum[k] = smoothed;
                }

                ++taken[(size_t) frame.which];
            }
        };

        take (scope.startIndex1, scope.blockSize1);
        take (scope.startIndex2, scope.blockSize2);

        if (levelsMoved)
            ++changeStamp;
    }

    // Until the audio side has seen the last reset, the display keeps the reset's 0.
    const auto published = correlation.load (std::memory_order_relaxed);

    if ((std::uint32_t) (published >> 32) == wantedReset)
    {
        const auto bits = (std::uint32_t) published;
        const float before = stereoCorrelation;
        // The value is copied from the bits and compared bit for bit, so the stamp grows only when
        // the stored bits differ.
        std::memcpy (&stereoCorrelation, &bits, sizeof (bits));

        if (std::memcmp (&before, &stereoCorrelation, sizeof (before)) != 0)
            ++changeStamp;
    }
}

void RecordingAnalysis::updateSpectrumHistories()
{
    updateSpectrogramHistory();
    updateWaterfallHistory();
}

void RecordingAnalysis::updateSpectrogramHistory()
{
    // 1024 bins in 128 bands gives 8 bins per band; the waterfall gets 1024 / 64 = 16.
    constexpr int binsPerBand = numBins / spectrogramBands;
    auto* row = spectrogramHistory[spectrogramWriteIndex];

    for (int j = 0; j < spectrogramBands; ++j)
        row[j] = std::max (floorDb, *std::max_element (monoSpectrumDb.begin() + j * binsPerBand,
                                                       monoSpectrumDb.begin() + (j + 1) * binsPerBand));

    spectrogramWriteIndex = (spectrogramWriteIndex + 1) % spectrogramFrames;
    // Grows even when the change stamp does not, since the rows have scrolled.
    ++historyStamp;
    noteHistoryRow (row, spectrogramBands);
}

void RecordingAnalysis::noteHistoryRow (const float* row, int bands) noexcept
{
    // A history all at the floor looks the same however far it has scrolled.
    const bool rowAtFloor = std::all_of (row, row + bands, [] (float v) { return v <= floorDb; });

    // Skipped only when the histories were all at the floor and the new row is too.
    if (! (historiesAtFloor && rowAtFloor))
        ++changeStamp;

    historiesAtFloor = historiesAtFloor && rowAtFloor;
}

void RecordingAnalysis::updateWaterfallHistory()
{
    constexpr int binsPerBand = numBins / waterfallBands;
    auto* row = waterfallHistory[waterfallWriteIndex];

    for (int j = 0; j < waterfallBands; ++j)
        row[j] = std::max (floorDb, *std::max_element (monoSpectrumDb.begin() + j * binsPerBand,
                                                       monoSpectrumDb.begin() + (j + 1) * binsPerBand));

    waterfallWriteIndex = (waterfallWriteIndex + 1) % waterfallFrames;
    ++historyStamp;
    noteHistoryRow (row, waterfallBands);
}

void RecordingAnalysis::decayDisplays()
{
    // lowerBy is called before the ||, so every array is lowered even after an earlier one has
    // reported a change.
    bool lowered = lowerBy (monoSpectrumDb, spectrumDecayDb);
    lowered = lowerBy (leftSpectrumDb, spectrumDecayDb) || lowered;
    lowered = lowerBy (rightSpectrumDb, spectrumDecayDb) || lowered;
    lowered = lowerBy (peakHoldDb, historyDecayDb) || lowered;

    bool historyLit = false;

    for (auto& row : spectrogramHistory)
        historyLit = lowerBy (row, historyDecayDb) || historyLit;

    for (auto& row : waterfallHistory)
        historyLit = lowerBy (row, historyDecayDb) || historyLit;

    bool ringLit = false;

    // A level too small for any pixel goes to zero, rather than shrinking into the smallest
    // denormal, which 0.7 times itself rounds back to, and never resting.
    for (auto& v : monoScopeRing)
    {
        ringLit = ringLit || v != 0.0f;
        // Any level with a magnitude under 1e-30 becomes exactly 0, so a quiet ring settles and
        // ringLit turns false.
        v = std::abs (v) < 1.0e-30f ? 0.0f : v * scopeDecay;
    }

    if (lowered || historyLit || ringLit)
        ++changeStamp;

    // True only if no history value was above the floor before this step; a value lowered to the
    // floor this step waits for the next tick.
    historiesAtFloor = ! historyLit;

    ++historyStamp;
}

void RecordingAnalysis::resetDisplays()
{
    // The audio side clears its frames and rings at its next block; what it handed over before
    // is dropped here.
    resetNumber.fetch_add (1, std::memory_order_release);
    // Discards everything ready. A frame queued later but made before the reset is still dropped
    // by its reset number in takeAudio.
    sampleFifo.read (sampleFifo.getNumReady());
    frameFifo.read (frameFifo.getNumReady());

    for (auto* spectrum : { &monoSpectrumDb, &peakHoldDb, &leftSpectrumDb, &rightSpectrumDb })
        spectrum->fill (floorDb);

    stereoScopeLeft.fill (0.0f);
    stereoScopeRight.fill (0.0f);
    stereoScopeWriteIndex = 0;
    stereoCorrelation = 0.0f;

    for (auto& row : spectrogramHistory)
        std::fill (std::begin (row), std::end (row), floorDb);

    for (auto& row : waterfallHistory)
        std::fill (std::begin (row), std::end (row), floorDb);

    spectrogramWriteIndex = 0;
    waterfallWriteIndex = 0;
    ++historyStamp;
    historiesAtFloor = true;
    ++changeStamp;
}
