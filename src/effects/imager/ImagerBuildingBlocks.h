#pragma once

#include "dsp/Biquad.h"
#include "dsp/PairLanes.h"
#include "dsp/VectorTanh.h"
#include "effects/imager/ImagerStereoLanes.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

/** The small units the image effect's chain is built from. Each is a plain value held by the
    processor: none allocates or locks while processing, and only their prepare steps (run while
    no block is in flight) size anything. All arithmetic is float unless a field says double. */

//==============================================================================
/** One designed second-order section: a cookbook shape by its stored type number, run in the
    shared flushed direct form (outputs smaller than 1e-15 become exactly 0, in the return value
    and in the history, so a decaying tail never reaches the denormal range). The chain runs the
    designs two channels at a time (dsp::FlushedPairBiquad); the scalar form is its reference. */
struct ImagerBiquad
{
    enum Type { lowPass = 0, highPass = 1, bandPass = 2, notch = 3, allPass = 4, lowShelf = 5, highShelf = 6 };

    int type = lowPass;
    float frequency = 1000.0f;
    float q = 0.707f;
    float gainDb = 0.0f;
    double sampleRate = 44100.0;

    dsp::BiquadCoefficients coefficients;
    dsp::BiquadState<dsp::BiquadForm::directFlushed> state;

    /** Recomputes the coefficients from type, frequency, q, gain and rate; the history stays.
        An unknown type leaves the coefficients as they were. */
    void updateCoefficients() noexcept;

    /** Sets the design fields and recomputes. */
    void design (int newType, float newFrequency, double newSampleRate, float newGainDb = 0.0f) noexcept;

    inline float processSample (float x) noexcept { return state.process (coefficients, x); }

    void clearHistory() noexcept { state.clear(); }
};

//==============================================================================
/** The oscillator shapes by their stored numbers; 4 is never chosen. */
enum class ImagerLfoShape : int { sine = 0, triangle = 1, square = 2, saw = 3, sampleAndHold = 5, smoothRandom = 6 };

/** A low-frequency oscillator with a phase offset, two random shapes of its own generator. */
struct ImagerLfo
{
    ImagerLfo() { random.setSeedRandomly(); }

    int shape = (int) ImagerLfoShape::sine;
    float rateHz = 1.0f;
    float phase = 0.0f;        // 0 <= phase < 1
    float phaseOffset = 0.0f;
    double sampleRate = 44100.0;
    float heldValue = 0.0f;
    float randomTarget = 0.0f, randomValue = 0.0f;
    juce::Random random;

    /** The current value, then the phase advances by one sample. */
    float next() noexcept;

    /** n successive values of next(), the same floats; the sine through the array form. */
    void fill (float* out, int n) noexcept;

    /** fill() of three oscillators whose shape is the sine, into out[0], out[1] and out[2]. */
    static void fillSines (const std::array<ImagerLfo*, 3>& lfos, const std::array<float*, 3>& out, int n) noexcept;

private:
    // fill for the shapes other than the sine, with the per-sample constants worked out once.
    void fillOtherShapes (float* out, int n) noexcept;
};

//==============================================================================
/** The Lorenz system, integrated with a small Euler step. */
struct LorenzChaos
{
    float sigma = 10.0f, rho = 28.0f, beta = 2.6666667f;
    float x = 0.1f, y = 0.0f, z = 0.0f;
    float speed = 1.0f;

    /** Advances once; the three outputs are the state scaled into -1..1. */
    std::array<float, 3> step() noexcept;

    /** n samples of three modulators: for each sample three steps, the first output of the
        first, the second of the second and the third of the third (what step() gives). */
    void fill (float* first, float* second, float* third, int n) noexcept;
};

//==============================================================================
/** A ring with a Catmull-Rom read. Sized by its owner; empty lines read 0 and ignore pushes. */
struct CubicDelayLine
{
    std::vector<float> buffer;
    int writeIndex = 0;
    int size = 0;

    /** trunc (milliseconds x rate / 1000) + 4 samples; the old samples stay, new ones are 0. */
    void resizeFor (double milliseconds, double sampleRate);

    void clear() noexcept;

    inline void push (float x) noexcept
    {
        if (size <= 0)
            return;
        buffer[(size_t) writeIndex] = x;
        if (++writeIndex >= size)
            writeIndex = 0;
    }

    /** n pushes, the same as push (x[i]) one after another. */
    void pushAll (const float* x, int n) noexcept;

    /** Pushes x[0 .. n) and gives in out[i] what readCubic (delay) returns right after x[i]'s
        push, the same floats, taking the four samples of every read from one copy of the span
        they lie in. Where a read would take a sample pushed after its own (less than two whole
        samples back), the run is longer than 512 or the line shorter than four, it does nothing
        and returns false. */
    bool pushAndReadCubic (const float* x, int n, float delay, float* out) noexcept;

    /** Reads `delay` samples back (clamped to 0 .. size - 4), interpolated. */
    inline float readCubic (float delay) const noexcept
    {
        if (size < 4)
            return 0.0f;

        // NaN reads as no delay rather than reaching the integer conversion.
        const float d = clampedDelay (delay);
        const int n = (int) d;
        const float f = d - (float) n;

        // writeIndex + 2 size - n - 2 lies in size - 2 .. 3 size - 1 (n <= size - 4): two
        // subtractions at most give the remainder.
        int i = writeIndex + 2 * size - n - 2;
        i = i >= size ? i - size : i;
        i = i >= size ? i - size : i;
        const auto at = [this] (int index) { return buffer[(size_t) (index >= size ? index - size : index)]; };
        const float y0 = at (i), y1 = at (i + 1), y2 = at (i + 2), y3 = at (i + 3);

        return interpolate (y0, y1, y2, y3, f);
    }

    /** The Catmull-Rom polynomial through four samples at the fraction f. */
    static inline float interpolate (float y0, float y1, float y2, float y3, float f) noexcept
    {
        return ((y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3 + ((y1 - y2) * 1.5f + (y3 - y0) * 0.5f) * f) * f
                + (y2 - y0) * 0.5f) * f + y1;
    }

    /** The clamped delay readCubic reads for `delay` (size at least 4). */
    inline float clampedDelay (float delay) const noexcept
    {
        return delay >= 0.0f ? std::min (delay, (float) (size - 4)) : 0.0f;
    }
};

//==============================================================================
/** Two ears: an interaural delay of up to 63 samples, a head-shadow low-pass per ear, an
    elevation shelf per ear and a level difference, all from an azimuth and an elevation.

    The coefficients are worked out again only when the azimuth, the elevation or the rate
    differ bit for bit from the last design, so calling updateFilters every sample costs a
    comparison while the direction stands still and gives the same numbers as designing anew.

    The four sections hold their designs; the two ears run them as pairs (ImagerStereoLanes.h),
    whose histories are the filter state. */
struct HrtfProcessor
{
    std::array<float, 64> delayLeft {}, delayRight {};
    int writeIndex = 0;
    ImagerBiquad shadowLeft, shadowRight, elevationLeft, elevationRight;
    dsp::FlushedPairBiquad shadow, elevation;
    double sampleRate = 44100.0;
    float azimuthDeg = 0.0f;     // -180..180
    float elevationDeg = 0.0f;   // -90..90

    void prepare (double newSampleRate) noexcept;

    /** Designs the four filters for the current direction (skipped while it is unchanged). */
    void updateFilters() noexcept;

    /** Designs them whatever the last design was. */
    void designFilters() noexcept;

    void processSample (float& left, float& right) noexcept
    {
        const auto out = processPair (imagerlanes::pair (left, right));
        left = out[0];
        right = out[1];
    }

    /** processSample on the two channels as lanes 0 and 1. */
    inline imagerlanes::Lanes processPair (const imagerlanes::Lanes& in) noexcept
    {
        // The delayed ear reads its line before this sample goes in (with no delay it reads the
        // sample itself), so the undelayed path never waits on a store and a load.
        const auto delayed = (size_t) ((writeIndex - delay + 64) & 63);
        const float backLeft = delayLeft[delayed], backRight = delayRight[delayed];
        delayLeft[(size_t) writeIndex] = in[0];
        delayRight[(size_t) writeIndex] = in[1];
        writeIndex = (writeIndex + 1) & 63;

        const bool back = delay > 0;
        const auto ears = imagerlanes::pair (back && leftDelayed ? backLeft : in[0], back && ! leftDelayed ? backRight : in[1]);
        const auto out = elevation.process (shadow.process (ears));

        // A factor of exactly 1 on the ear that keeps its level: the section never outputs a
        // denormal (it flushes below 1e-15), so the product is the value itself.
        if (azimuthDeg > 0.0f)
            return out * imagerlanes::pair (leftGain, 1.0f);
        if (azimuthDeg < 0.0f)
            return out * imagerlanes::pair (1.0f, rightGain);
        return out;
    }

    /** Empties the interaural lines and the filters' histories, keeping the design: a state
        that went non-finite starts clean. */
    void clearHistory() noexcept;

    /** The interaural delay in samples the current direction gives (at most 63). */
    int delaySamples() const noexcept { return delay; }

private:
    // What the last design was made for; NaN forces the first one.
    float designedAzimuth = std::numeric_limits<float>::quiet_NaN();
    float designedElevation = std::numeric_limits<float>::quiet_NaN();
    double designedRate = 0.0;

    // Derived from the direction with the filters: the delay, which ear is delayed, the gains.
    int delay = 0;
    bool leftDelayed = false;
    float leftGain = 1.0f, rightGain = 1.0f;
};

//==============================================================================
/** A stereo waveshaper run at twice the rate: each input yields a half-way sample (the mean of
    the input and the previous output) and the input itself, both shaped, then filtered down. */
struct OversampledShaper
{
    /** The designs; the channels run them as pairs, whose histories are the filter state. */
    ImagerBiquad upLeft, upRight, downLeft, downRight;
    dsp::FlushedPairBiquad up, down;
    imagerlanes::Lanes lastOut {};

    void prepare (double sampleRate) noexcept;

    void processStereo (float& left, float& right, float drive, float warmth) noexcept
    {
        const auto out = processPair (imagerlanes::pair (left, right), drive, warmth);
        left = out[0];
        right = out[1];
    }

    /** processStereo on the two channels as lanes 0 and 1. */
    inline imagerlanes::Lanes processPair (const imagerlanes::Lanes& in, float drive, float warmth) noexcept
    {
        const imagerlanes::Lanes s = curveInput (in, drive, warmth);
        return fromCurve (warmth < 0.4f ? s : imagerlanes::tanhLanes (s));
    }

    /** The first half of processPair: the four oversampled values up to the curve, which is
        tanh of them for warmth from 0.4 up and the values themselves (already clipped) below. */
    inline imagerlanes::Lanes curveInput (const imagerlanes::Lanes& in, float drive, float warmth) noexcept
    {
        using namespace imagerlanes;
        const Lanes halfWay = up.process ((in + lastOut) * 0.5f);   // a1, b1
        const Lanes atInput = up.process (in);                     // a2, b2

        // s1 .. s4 of the scalar form: drive a1, drive a2, drive b1, drive b2.
        const Lanes s = both (drive) * Lanes { halfWay[0], atInput[0], halfWay[1], atInput[1] };

        if (warmth < 0.4f)
            return clampLanes (s, -0.95f, 0.95f);
        return warmth > 0.6f ? s * 0.8f : s;
    }

    /** The second half: the four curved values filtered down to the pair out. */
    inline imagerlanes::Lanes fromCurve (const imagerlanes::Lanes& s) noexcept
    {
        lastOut = down.process (imagerlanes::pair (s[0] + s[1], s[2] + s[3]) * 0.5f);
        return lastOut;
    }

    void clear() noexcept;
};

/** tanh (0.8 v) for warmth above 0.6, v clamped to +-0.95 below 0.4, tanh (v) between. */
float imagerShape (float v, float warmth) noexcept;

//==============================================================================
/** A gate with hysteresis on the drive: it opens at threshold + hysteresis, closes below
    threshold - hysteresis, and while open gives ((v - threshold) / (1 - threshold))^2. */
struct DriveGate
{
    float exponent = 2.0f;
    float threshold = 0.1f;
    float hysteresis = 0.05f;
    bool open = false;
    float output = 0.0f;

    inline float process (float v) noexcept
    {
        const float limit = open ? threshold - hysteresis : threshold + hysteresis;

        if (limit > v)
        {
            open = false;
            output = 0.0f;
            return output;
        }

        open = true;
        const float c = std::clamp ((v - threshold) / (1.0f - threshold), 0.0f, 1.0f);
        // A square is what the power gives for the exponent the gate is built with, to the bit.
        output = exponent == 2.0f ? c * c : std::pow (c, exponent);
        return output;
    }
};

//==============================================================================
namespace imagerdsp
{
    /** tanh of four (two) floats at once, each exactly std::tanh of its argument. */
    inline void tanh4 (float& a, float& b, float& c, float& d) noexcept
    {
       #if TAVRO_VECTOR_TANH
        using F = dsp::vectortanh::Lanes<4>::F;
        const F y = dsp::vectortanh::tanhLanes<4> (F { a, b, c, d });
        a = y[0]; b = y[1]; c = y[2]; d = y[3];
       #else
        a = std::tanh (a); b = std::tanh (b); c = std::tanh (c); d = std::tanh (d);
       #endif
    }

    inline void tanh2 (float& a, float& b) noexcept
    {
        float c = 0.0f, d = 0.0f;
        tanh4 (a, b, c, d);
    }

    /** fmod (x, 1) for 0 <= x < 2: the subtraction is exact there, so the result is the same. */
    inline float wrapUnit (float x) noexcept { return x >= 1.0f ? x - 1.0f : x; }
}
