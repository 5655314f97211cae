/*
 * Mixes two channels to mono and cuts the stream into back-to-back fftSize blocks. Each block
 * becomes a Hann-windowed magnitude spectrum in decibels relative to its own loudest bin, clamped
 * to −80…0 dB. Spectra collect in a pending ring, which moves into a mailbox only when a try-lock
 * succeeds, so pushSamples never waits on the lock. The timer, paint and getSpectrum take the lock
 * outright and drain the mailbox into history in order. paint then draws history as a stacked
 * waterfall, or only the newest spectrum as a flat curve.
 */
#include "controls/StereoSpectralAnalyzer.h"
#include "dsp/CommonMath.h"

#include <cmath>
#include <cstring>

namespace
{
    // Levels are normalised so the loudest bin is 0 dB. Anything under a ten-thousandth of it (−80
    // dB) is shown at this floor.
    constexpr float floorDb = -80.0f;
    // History starts full at this level, 20 dB under the floor, so every age reads a filled row
    // from the first paint.
    constexpr float initialDb = -100.0f;

    /** The waterfall's colour for a loudness fraction F in [0, 1]: blue through green and
        yellow to red, each channel truncated to a byte. */
    juce::Colour rowColour (float f)
    {
        float r, gr, b;

        // The bands join without jumps: at F = 0.25 the first band ends at (20, 200, 255), where
        // the second begins. F = 0.1 gives (20, 110, 162), and F = 1 ends at (255, 55, 0).
        if (f < 0.25f)
        {
            r = 20.0f;
            gr = 50.0f + 600.0f * f;
            b = 100.0f + 620.0f * f;
        }
        else if (f < 0.5f)
        {
            const auto g = 4.0f * (f - 0.25f);
            r = 20.0f + 80.0f * g;
            gr = 200.0f + 55.0f * g;
            b = 255.0f - 155.0f * g;
        }
        else if (f < 0.75f)
        {
            const auto g = 4.0f * (f - 0.5f);
            r = 100.0f + 155.0f * g;
            gr = 255.0f;
            b = 100.0f - 100.0f * g;
        }
        else
        {
            r = 255.0f;
            gr = 255.0f - 800.0f * (f - 0.75f);
            b = 0.0f;
        }

        // Each channel is truncated to an int and clamped to 0…255 before becoming a byte.
        const auto toByte = [] (float v) { return (juce::uint8) juce::jlimit (0, 255, (int) v); };
        return juce::Colour (toByte (r), toByte (gr), toByte (b));
    }

    using dsp::finiteOrZero;
}

//==============================================================================
StereoSpectralAnalyzer::SpectrumRing::SpectrumRing (int cap, bool startFull, float initialLevel)
    : levels ((size_t) (cap * numBins), initialLevel),
      capacity (cap),
      newest (startFull ? cap - 1 : -1),
      count (startFull ? cap : 0)
{
}

void StereoSpectralAnalyzer::SpectrumRing::push (const float* spectrum) noexcept
{
    // Advances newest by one slot, wrapping at capacity, so a full ring overwrites its oldest
    // spectrum. count stops growing at capacity. A ring built full starts at cap − 1, so its first
    // push lands in slot 0.
    newest = (newest + 1) % capacity;
    std::memcpy (levels.data() + (size_t) newest * numBins, spectrum, sizeof (float) * numBins);
    count = juce::jmin (count + 1, capacity);
}

const float* StereoSpectralAnalyzer::SpectrumRing::get (int age) const noexcept
{
    // Age 0 is the newest spectrum. The second modulo undoes C++'s negative remainder: with
    // capacity 4, newest 1 and age 3, (1 − 3) % 4 is −2, and (−2 + 4) % 4 gives slot 2.
    const auto index = ((newest - age) % capacity + capacity) % capacity;
    return levels.data() + (size_t) index * numBins;
}

void StereoSpectralAnalyzer::SpectrumRing::moveAllInto (SpectrumRing& destination) noexcept
{
    // Walks from oldest to newest, so the destination keeps the same order and this ring's newest
    // becomes its newest.
    for (int age = count - 1; age >= 0; --age)
        destination.push (get (age));

    clear();
}

//==============================================================================
StereoSpectralAnalyzer::StereoSpectralAnalyzer()
    : fftData ((size_t) (2 * fftSize), 0.0f),
      window ((size_t) fftSize),
      inputBuffer ((size_t) fftSize, 0.0f),
      spectrum ((size_t) numBins, floorDb),
      pending (historySize, false, floorDb),
      mailbox (historySize, false, floorDb),
      history (historySize, true, initialDb)
{
    // Symmetric Hann window, 0.5·(1 − cos(2πi/(N − 1))): 0 at both ends and close to 1 in the
    // middle.
    for (int i = 0; i < fftSize; ++i)
        window[(size_t) i] = 0.5f * (1.0f - std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) (fftSize - 1)));

    setOpaque (true);
    // Polls the mailbox every 8 ms; timerCallback repaints only when something has changed.
    startTimer (8);
}

StereoSpectralAnalyzer::~StereoSpectralAnalyzer()
{
    stopTimer();
}

void StereoSpectralAnalyzer::activate()
{
    show3D = true;
    repaint();
}

void StereoSpectralAnalyzer::setShow3D (bool shouldShow3D)
{
    show3D = shouldShow3D;
    repaint();
}

void StereoSpectralAnalyzer::setSampleRate (double newSampleRate) noexcept
{
    // NaN, infinities, zero and negative rates are ignored, which keeps the last accepted rate.
    if (std::isfinite (newSampleRate) && newSampleRate > 0.0)
        sampleRate.store (newSampleRate, std::memory_order_relaxed);
}

void StereoSpectralAnalyzer::timerCallback()
{
    // A frame is drawn only when it would show something new: a spectrum handed over (about
    // 47 a second at 48 kHz while the effect runs, none while it is out of the chain) or another
    // rate for the frequency axis. The view otherwise repaints itself when its mode changes.
    const bool arrived = collectSpectra();
    const auto rate = getSampleRate();

    if (arrived || rate != shownRate)
    {
        // Remembering the drawn rate means a rate change alone causes one repaint, not one per
        // tick.
        shownRate = rate;
        repaint();
    }
}

//==============================================================================
void StereoSpectralAnalyzer::pushSamples (const float* left, const float* right, int numSamples) noexcept
{
    // Flushes denormal floats to zero for the duration of this call.
    juce::ScopedNoDenormals noDenormals;

    // Spectra left over from a busy hand-off go out first, so they keep their order even
    // when no new analysis follows for a while.
    tryHandOver();

    // This check comes after the hand-off, so leftover spectra still go out on a call that brings
    // no samples.
    if (left == nullptr || right == nullptr || numSamples <= 0)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        inputBuffer[(size_t) writePosition] = finiteOrZero ((finiteOrZero (left[i]) + finiteOrZero (right[i])) * 0.5f);

        // Blocks do not overlap: the buffer refills from position 0 after each analysis.
        // writePosition carries over between calls, so one block can span several calls.
        if (++writePosition == fftSize)
        {
            analyse();
            writePosition = 0;
        }
    }
}

void StereoSpectralAnalyzer::analyse() noexcept
{
    for (int j = 0; j < fftSize; ++j)
        fftData[(size_t) j] = window[(size_t) j] * inputBuffer[(size_t) j];

    // The transform works in place on 2·fftSize floats, so the upper half is cleared of the
    // previous output first.
    std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);

    fft.performFrequencyOnlyForwardTransform (fftData.data());

    // loudest starts at 0, so a silent block leaves it at 0 and puts every bin at the floor.
    float loudest = 0.0f;

    for (int j = 0; j < numBins; ++j)
        loudest = juce::jmax (loudest, fftData[(size_t) j]);

    for (int j = 0; j < numBins; ++j)
    {
        const auto ratio = loudest > 0.0f ? fftData[(size_t) j] / loudest : 0.0f;
        // For example, a bin at a hundredth of the loudest gives 20·log10(0.01) = −40 dB. Ratios
        // at or below 1e−4 skip the log, which on an empty bin would meet log10(0).
        spectrum[(size_t) j] = ratio > 1.0e-4f ? juce::jlimit (floorDb, 0.0f, 20.0f * std::log10 (ratio))
                                               : floorDb;
    }

    pending.push (spectrum.data());
    analysesRun.fetch_add (1, std::memory_order_relaxed);

    // Hands the new spectrum over at once if the mailbox is free.
    tryHandOver();
}

void StereoSpectralAnalyzer::tryHandOver() noexcept
{
    if (pending.count == 0)
        return;

    // If the reading side holds the mailbox, the spectra stay in pending and go out on the next
    // call. Pending holds historySize spectra, so a long wait overwrites the oldest.
    const juce::SpinLock::ScopedTryLockType lock (mailboxLock);

    if (lock.isLocked())
        pending.moveAllInto (mailbox);
}

bool StereoSpectralAnalyzer::collectSpectra()
{
    // The reading side can afford to wait, so it takes the lock outright rather than trying.
    const juce::SpinLock::ScopedLockType lock (mailboxLock);
    // Reports whether any spectrum arrived; timerCallback uses this to decide on a repaint.
    const bool any = mailbox.count > 0;
    mailbox.moveAllInto (history);
    return any;
}

std::vector<float> StereoSpectralAnalyzer::getSpectrum (int age)
{
    collectSpectra();
    // Ages outside 0…historySize − 1 are clamped to the newest or oldest row, and the caller gets
    // its own copy of numBins levels.
    const auto* levels = history.get (juce::jlimit (0, historySize - 1, age));
    return { levels, levels + numBins };
}

//==============================================================================
float StereoSpectralAnalyzer::waterfallXForFrequency (float frequency, float plotX, float plotWidth) noexcept
{
    // Matches row 0 of drawWaterfall (t = 1): a row 0.7 of the plot wide, set 0.3 of the spare
    // width in. 30 Hz sits at its left edge and 18 kHz (30 × 600) at its right. 1 kHz lands
    // log10(33.3)/log10(600) ≈ 0.55 of the way across.
    const auto rowWidth = 0.7f * plotWidth;
    return plotX + (plotWidth - rowWidth) * 0.3f + std::log10 (frequency / 30.0f) / std::log10 (600.0f) * rowWidth;
}

void StereoSpectralAnalyzer::paint (juce::Graphics& g)
{
    // Drains the mailbox first, so a paint not started by the timer still shows the latest
    // spectra.
    collectSpectra();

    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0a0a14), 0.0f, 0.0f, juce::Colour (0xff1a1a2e), 0.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);

    g.setColour (juce::Colour (0xff3366aa));
    g.drawRoundedRectangle (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), 4.0f, 1.5f);

    // An 8 px margin around the plot; sizes clamp at 0 for very small components.
    const juce::Rectangle<float> plot (8.0f, 8.0f, juce::jmax (w - 16.0f, 0.0f), juce::jmax (h - 16.0f, 0.0f));
    const auto rate = getSampleRate();

    if (show3D)
        drawWaterfall (g, plot, rate);
    else
        drawFlatCurve (g, plot, rate);

    g.setColour (juce::Colour (0x99aaddff));
    g.setFont (juce::Font ("Consolas", 9.0f, juce::Font::bold));
    g.drawText (show3D ? "3D SPECTRUM" : "SPECTRUM",
                juce::Rectangle<float> (4.0f, 2.0f, juce::jmax (w - 8.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f)),
                juce::Justification::topLeft, false);
}

void StereoSpectralAnalyzer::drawWaterfall (juce::Graphics& g, juce::Rectangle<float> plot, double rate)
{
    const auto px = plot.getX(), py = plot.getY(), pw = plot.getWidth(), ph = plot.getHeight();
    constexpr int rows = historySize;
    // Samples about 128 bins per row, or every bin when there are fewer than 256.
    constexpr int step = juce::jmax (numBins / 128, 1);

    // Each age moves a row down by dy, with room for 8 more rows left below.
    const auto dy = ph / (float) (rows + 8);
    const auto sx = pw * 0.3f / (float) rows;
    const auto logSpan = std::log10 (600.0f);
    // Bin width follows the rate: at 48 kHz with 512 bins, each bin is 46.875 Hz.
    const auto binHz = (float) (rate / (2.0 * numBins));

    // Oldest row first and newest last, so newer rows paint over older ones.
    for (int k = rows - 1; k >= 0; --k)
    {
        const auto* levels = history.get (k);

        // t is 1 for the newest row and falls to about 0.3 for the oldest. Older rows are narrower
        // and shorter, and are shifted right by sx and down by dy per age.
        const auto t = 1.0f - (float) k / (float) rows * 0.7f;
        const auto rw = pw * t * 0.7f;
        const auto rh = ph * t * 0.6f;
        const auto x0 = px + (float) k * sx + (pw - rw) * 0.3f;
        const auto y0 = py + (float) k * dy + ph * 0.3f;
        const auto yb = y0 + rh;

        const auto xFor = [&] (float f) { return x0 + std::log10 (f / 30.0f) / logSpan * rw; };

        juce::Path outline;
        outline.startNewSubPath (x0, yb);

        for (int i = 1; i < numBins; i += step)
        {
            const auto f = (float) i * binHz;

            if (f >= 30.0f && f <= 18000.0f)
                outline.lineTo (xFor (f), yb - (levels[i] + 80.0f) / 80.0f * rh * 0.8f);
        }

        outline.lineTo (x0 + rw, yb);
        outline.closeSubPath();

        float sum = 0.0f;

        for (int i = 0; i < numBins; i += step)
            sum += levels[i];

        // The row's mean level picks its colour through rowColour. Alpha runs from 0.9 for the
        // newest row down to about 0.69 for the oldest.
        const auto mean = sum / (float) (numBins / step);
        const auto colour = rowColour (juce::jlimit (0.0f, 1.0f, (mean + 80.0f) / 80.0f)).withAlpha (t * 0.3f + 0.6f);

        g.setGradientFill (juce::ColourGradient (colour.brighter (0.3f), x0, y0, colour.darker (0.2f), x0, yb, false));
        g.fillPath (outline);

        // Only the eight newest rows get vertical bars, one at every second sampled bin, each
        // coloured by its own level.
        if (k < 8)
        {
            for (int i = 1; i < numBins; i += 2 * step)
            {
                const auto f = (float) i * binHz;

                if (f < 30.0f || f > 18000.0f)
                    continue;

                const auto q = (levels[i] + 80.0f) / 80.0f;
                const auto x = xFor (f);
                g.setColour (rowColour (juce::jlimit (0.0f, 1.0f, q)).withAlpha ((juce::uint8) 0xb2));
                g.drawLine (x, yb, x, yb - q * rh * 0.8f, 1.5f);
            }
        }

        g.setColour (juce::Colour (0x44ffffff));
        g.strokePath (outline, juce::PathStrokeType (0.5f));
    }

    g.setColour (juce::Colour (0xff9fbfdd));
    g.setFont (juce::Font ("Consolas", 8.0f, juce::Font::plain));

    const std::pair<float, const char*> labels[] = { { 100.0f, "100" }, { 1000.0f, "1k" }, { 10000.0f, "10k" } };

    for (const auto& [frequency, text] : labels)
    {
        const auto x = waterfallXForFrequency (frequency, px, pw);
        // The labels sit 2 px below row 0's baseline, which is at py + 0.3·ph + 0.6·ph.
        g.drawText (text, (int) (x - 10.0f), (int) (py + 0.3f * ph + 0.6f * ph) + 2, 20, 10,
                    juce::Justification::centred, false);
    }
}

void StereoSpectralAnalyzer::drawFlatCurve (juce::Graphics& g, juce::Rectangle<float> plot, double rate)
{
    const auto px = plot.getX(), py = plot.getY(), pw = plot.getWidth(), ph = plot.getHeight();
    // The flat view shows only the newest spectrum.
    const auto* levels = history.get (0);
    const auto binHz = (float) (rate / (2.0 * numBins));
    // A log axis over three decades, 20 Hz to 20 kHz: 1 kHz lands log10(50)/3 ≈ 0.57 of the way
    // across.
    const auto xFor = [&] (float f) { return px + std::log10 (f / 20.0f) / 3.0f * pw; };

    g.setColour (juce::Colour (0x33ffffff));

    for (const auto f : { 100.0f, 1000.0f, 10000.0f })
        g.fillRect ((float) (int) xFor (f), py, 1.0f, ph);

    juce::Path curve;
    // The curve starts and ends on the bottom edge, so closing it encloses the area under the
    // spectrum for the fill.
    curve.startNewSubPath (px, py + ph);

    for (int i = 1; i < numBins; ++i)
    {
        const auto f = (float) i * binHz;

        if (f >= 20.0f && f <= 20000.0f)
            curve.lineTo (xFor (f), py + ph - (levels[i] + 80.0f) / 80.0f * ph);
    }

    curve.lineTo (px + pw, py + ph);
    curve.closeSubPath();

    // The fill shades from cyan at the floor to orange-red at 0 dB.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xcc00ffff), px, py + ph, juce::Colour (0xccff3300), px, py, false));
    g.fillPath (curve);
    g.setColour (juce::Colour (0x99ffffff));
    g.strokePath (curve, juce::PathStrokeType (1.0f));
}
