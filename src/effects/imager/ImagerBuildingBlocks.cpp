/*
 * Builds the imager's small units: biquad designs, an oscillator with per-sample and block forms,
 * a Lorenz modulator, a cubic delay ring, a two-ear direction processor and the oversampled
 * shaper's filter setup. Each block form (the fills, pushAll, pushAndReadCubic) repeats its
 * per-sample counterpart's expressions in the same order and hoists only values fixed for the
 * call, so it yields the same floats as a loop of single calls. Designs are worked out into
 * ImagerBiquad fields, then copied into paired sections that carry the running history.
 */
#include "effects/imager/ImagerBuildingBlocks.h"

#include "dsp/Biquad.h"
#include "dsp/VectorMath.h"
#include "dsp/CommonMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace
{
    using dsp::twoPi;
    constexpr float degreesToRadians = 3.1415927f / 180.0f;
}

//==============================================================================
void ImagerBiquad::updateCoefficients() noexcept
{
    // The stored type numbers, in order, as the shared designs name them.
    static constexpr dsp::BiquadShape shapes[] = { dsp::BiquadShape::lowpass, dsp::BiquadShape::highpass,
                                                   dsp::BiquadShape::bandpass, dsp::BiquadShape::notch,
                                                   dsp::BiquadShape::allpass, dsp::BiquadShape::lowShelf,
                                                   dsp::BiquadShape::highShelf };
    // type indexes the table directly; any other number returns and keeps the previous
    // coefficients.
    if (type < 0 || type >= (int) std::size (shapes))
        return;

    // The gain goes in as 10^(dB / 40), the cookbook shelf amplitude, so 6 dB becomes about 1.413.
    coefficients = dsp::rbj (shapes[type], frequency, q, std::pow (10.0f, gainDb / 40.0f), sampleRate);
}

void ImagerBiquad::design (int newType, float newFrequency, double newSampleRate, float newGainDb) noexcept
{
    type = newType;
    frequency = newFrequency;
    sampleRate = newSampleRate;
    gainDb = newGainDb;
    // Every design resets q to 0.707, whatever q was set to before.
    q = 0.707f;
    updateCoefficients();
}

//==============================================================================
float ImagerLfo::next() noexcept
{
    const float sum = phase + phaseOffset;
    // The phase stays below 1 and the offsets below 1, so the cheap form gives fmod's result.
    const float p = sum >= 0.0f && sum < 2.0f ? imagerdsp::wrapUnit (sum) : std::fmod (sum, 1.0f);
    float value = 0.0f;

    switch ((ImagerLfoShape) shape)
    {
        case ImagerLfoShape::sine:     value = std::sin (twoPi * p); break;
        // This runs from 1 at p = 0 down to -1 at p = 0.5 and back up to 1.
        case ImagerLfoShape::triangle: value = std::abs (p - 0.5f) * 4.0f - 1.0f; break;
        case ImagerLfoShape::square:   value = p < 0.5f ? 1.0f : -1.0f; break;
        case ImagerLfoShape::saw:      value = 2.0f * p - 1.0f; break;

        case ImagerLfoShape::sampleAndHold:
            // The first sample of each cycle: the phase has just wrapped (or starts at 0).
            if ((double) phase < (double) rateHz / sampleRate)
                heldValue = 2.0f * random.nextFloat() - 1.0f;
            value = heldValue;
            break;

        case ImagerLfoShape::smoothRandom:
        {
            // A new target is drawn once the value is within step of it; each sample closes rateHz
            // / sampleRate of the remaining gap. At 1 Hz and 48 kHz, that is about 2.1e-5 of the
            // gap per sample.
            const double step = (double) rateHz * 0.1 / sampleRate;
            if ((double) std::abs (randomValue - randomTarget) < step)
                randomTarget = 2.0f * random.nextFloat() - 1.0f;
            randomValue = (float) ((double) randomValue + (double) (randomTarget - randomValue) * step * 10.0);
            value = randomValue;
            break;
        }

        // Shape 4 or any unknown number outputs 0, but the phase still advances.
        default:
            break;
    }

    // The phase advances in double and is stored as float; a single subtraction wraps it as long
    // as the increment stays below 1.
    phase = (float) ((double) phase + (double) rateHz / sampleRate);
    if (phase >= 1.0f)
        phase -= 1.0f;

    return value;
}

void ImagerLfo::fill (float* out, int n) noexcept
{
    if (shape != (int) ImagerLfoShape::sine)
        return fillOtherShapes (out, n);

    // The phases first (they depend only on each other), then every sine at once.
    const double increment = (double) rateHz / sampleRate;
    // With phase in 0..1 and the offset in 0..1, the sum lies in 0..2, where wrapUnit equals fmod,
    // so the choice matches next() while being tested only once.
    const bool inRange = phaseOffset >= 0.0f && phaseOffset < 1.0f;
    for (int i = 0; i < n; ++i)
    {
        const float sum = phase + phaseOffset;
        // This stores the angle for now; sinEach below turns the whole block into sines in place.
        out[i] = twoPi * (inRange ? imagerdsp::wrapUnit (sum) : std::fmod (sum, 1.0f));
        phase = (float) ((double) phase + increment);
        if (phase >= 1.0f)
            phase -= 1.0f;
    }

    dsp::sinEach (out, out, n);
}

void ImagerLfo::fillSines (const std::array<ImagerLfo*, 3>& lfos, const std::array<float*, 3>& out, int n) noexcept
{
    // fill() of three sine oscillators: each phase waits on its own last value, so the three
    // run side by side instead of one after another. Each keeps its own expressions.
    std::array<double, 3> increment {};
    std::array<bool, 3> inRange {};
    for (size_t k = 0; k < 3; ++k)
    {
        increment[k] = (double) lfos[k]->rateHz / lfos[k]->sampleRate;
        inRange[k] = lfos[k]->phaseOffset >= 0.0f && lfos[k]->phaseOffset < 1.0f;
    }

    // The phases are worked on in locals and written back only after the loop; the offsets stay
    // fixed for the call.
    std::array<float, 3> phase { lfos[0]->phase, lfos[1]->phase, lfos[2]->phase };
    const std::array<float, 3> offset { lfos[0]->phaseOffset, lfos[1]->phaseOffset, lfos[2]->phaseOffset };
    for (int i = 0; i < n; ++i)
        for (size_t k = 0; k < 3; ++k)
        {
            const float sum = phase[k] + offset[k];
            out[k][i] = twoPi * (inRange[k] ? imagerdsp::wrapUnit (sum) : std::fmod (sum, 1.0f));
            phase[k] = (float) ((double) phase[k] + increment[k]);
            if (phase[k] >= 1.0f)
                phase[k] -= 1.0f;
        }

    for (size_t k = 0; k < 3; ++k)
    {
        // Each oscillator's phase is written back before its block of angles is turned into sines.
        lfos[k]->phase = phase[k];
        dsp::sinEach (out[k], out[k], n);
    }
}

void ImagerLfo::fillOtherShapes (float* out, int n) noexcept
{
    // next() with its quotients taken once: rateHz and the rate stand still within the call,
    // and the same double expressions give the same values.
    const double increment = (double) rateHz / sampleRate;
    const double step = (double) rateHz * 0.1 / sampleRate;
    const auto advance = [this, increment]
    {
        phase = (float) ((double) phase + increment);
        if (phase >= 1.0f)
            phase -= 1.0f;
    };

    switch ((ImagerLfoShape) shape)
    {
        case ImagerLfoShape::sampleAndHold:
            for (int i = 0; i < n; ++i)
            {
                // Comparing against the increment detects the first sample after a wrap, as next()
                // does.
                if ((double) phase < increment)
                    heldValue = 2.0f * random.nextFloat() - 1.0f;
                out[i] = heldValue;
                advance();
            }
            return;

        case ImagerLfoShape::smoothRandom:
            for (int i = 0; i < n; ++i)
            {
                if ((double) std::abs (randomValue - randomTarget) < step)
                    randomTarget = 2.0f * random.nextFloat() - 1.0f;
                randomValue = (float) ((double) randomValue + (double) (randomTarget - randomValue) * step * 10.0);
                out[i] = randomValue;
                advance();
            }
            return;

        case ImagerLfoShape::sine:
        case ImagerLfoShape::triangle:
        case ImagerLfoShape::square:
        case ImagerLfoShape::saw:
        // The deterministic shapes have no per-sample constant worth hoisting, so they call next()
        // directly.
        default:
            for (int i = 0; i < n; ++i)
                out[i] = next();
            return;
    }
}

//==============================================================================
std::array<float, 3> LorenzChaos::step() noexcept
{
    // One Euler step with dt = speed * 1e-4; the new state comes from the old state only, so x, y
    // and z are all updated together.
    const float dt = speed * 0.0001f;
    const float nx = x + sigma * (y - x) * dt;
    const float ny = y + (x * (rho - z) - y) * dt;
    const float nz = z + (x * y - beta * z) * dt;
    x = nx; y = ny; z = nz;

    // The outputs are scaled to x / 25, y / 30 and (z - 25) / 25, then clamped, so they stay
    // within -1..1 however far the state strays.
    return { std::clamp (nx / 25.0f, -1.0f, 1.0f),
             std::clamp (ny / 30.0f, -1.0f, 1.0f),
             std::clamp ((nz - 25.0f) / 25.0f, -1.0f, 1.0f) };
}

void LorenzChaos::fill (float* first, float* second, float* third, int n) noexcept
{
    // step() with only the output each step hands on: the state moves through the same
    // expressions, so the same floats come out.
    const float dt = speed * 0.0001f;
    float px = x, py = y, pz = z;
    const auto advance = [&]
    {
        const float nx = px + sigma * (py - px) * dt;
        const float ny = py + (px * (rho - pz) - py) * dt;
        const float nz = pz + (px * py - beta * pz) * dt;
        px = nx; py = ny; pz = nz;
    };

    // Each sample moves the state three Euler steps, so a block of n advances it 3n steps.
    for (int i = 0; i < n; ++i)
    {
        advance();
        first[i] = std::clamp (px / 25.0f, -1.0f, 1.0f);
        advance();
        second[i] = std::clamp (py / 30.0f, -1.0f, 1.0f);
        advance();
        third[i] = std::clamp ((pz - 25.0f) / 25.0f, -1.0f, 1.0f);
    }

    x = px; y = py; z = pz;
}

//==============================================================================
void CubicDelayLine::resizeFor (double milliseconds, double sampleRate)
{
    // The four extra samples give the cubic read its neighbours: 10 ms at 48 kHz makes 480 + 4 =
    // 484. A negative time can drive the count below 0, and the max clamps it to an empty line.
    const auto samples = (int) std::trunc (milliseconds * sampleRate / 1000.0) + 4;
    buffer.resize ((size_t) std::max (samples, 0), 0.0f);
    size = (int) buffer.size();
    // The write position restarts at 0 even though resize keeps the old samples.
    writeIndex = 0;
}

void CubicDelayLine::pushAll (const float* x, int n) noexcept
{
    if (size <= 0)
        return;

    for (int done = 0; done < n;)
    {
        // Each run copies up to the end of the ring, then wraps: with size 8, writeIndex 6 and n =
        // 5, the runs are 2 and then 3.
        const int run = std::min (n - done, size - writeIndex);
        std::copy (x + done, x + done + run, buffer.begin() + writeIndex);
        done += run;
        writeIndex += run;
        if (writeIndex >= size)
            writeIndex = 0;
    }
}

bool CubicDelayLine::pushAndReadCubic (const float* x, int n, float delay, float* out) noexcept
{
    // An empty run counts as done (true); a line shorter than four fails.
    if (size < 4 || n <= 0)
        return n <= 0;

    const float d = clampedDelay (delay);
    const int whole = (int) d;
    const float f = d - (float) whole;

    // After the push of x[i] the read takes the samples i - whole - 1 .. i - whole + 2 (0 being
    // x[0]), none of them later than i from two whole samples back. Those from before the run
    // are still in the line then (whole + 1 < size), so they are copied before the run goes in.
    constexpr int most = 512;
    // A delay below two whole samples would need samples not yet pushed when read, and longer runs
    // would overflow span.
    if (whole < 2 || n > most)
        return false;

    // The samples from x[0] - whole - 1 on, in order: the line before the run, then the run.
    float span[most + 3];
    // When whole + 1 exceeds n + 3, every sample comes from the line and none is copied from x.
    const int before = std::min (whole + 1, n + 3);   // samples taken from the line
    // This is the oldest sample any read needs. One wrap suffices because whole + 1 is at most
    // size - 3.
    int from = writeIndex - (whole + 1);
    from = from < 0 ? from + size : from;
    for (int j = 0; j < before; ++j)
    {
        span[j] = buffer[(size_t) from];
        from = from + 1 >= size ? 0 : from + 1;
    }
    std::copy (x, x + (n + 3 - before), span + before);

    // out[i] takes span[i .. i + 3], which are samples i - whole - 1 to i - whole + 2.
    for (int i = 0; i < n; ++i)
        out[i] = interpolate (span[i], span[i + 1], span[i + 2], span[i + 3], f);

    // The push comes after the reads, which drew only from the copy.
    pushAll (x, n);
    return true;
}

void CubicDelayLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

//==============================================================================
void HrtfProcessor::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    delayLeft.fill (0.0f);
    delayRight.fill (0.0f);
    writeIndex = 0;

    // Each stored design takes the new rate before designFilters redesigns the sections.
    for (auto* f : { &shadowLeft, &shadowRight, &elevationLeft, &elevationRight })
    {
        f->sampleRate = newSampleRate;
        f->updateCoefficients();
    }

    // This always designs, and it records the direction and rate that updateFilters later compares
    // against.
    designFilters();
}

void HrtfProcessor::updateFilters() noexcept
{
    // Bit comparisons: the same inputs give the same design, so skipping it changes nothing.
    if (std::memcmp (&azimuthDeg, &designedAzimuth, sizeof (float)) == 0
        && std::memcmp (&elevationDeg, &designedElevation, sizeof (float)) == 0
        && sampleRate == designedRate)
        return;

    designFilters();
}

void HrtfProcessor::designFilters() noexcept
{
    designedAzimuth = azimuthDeg;
    designedElevation = elevationDeg;
    designedRate = sampleRate;

    const float sinAzimuth = std::sin (azimuthDeg * degreesToRadians);
    const float s = std::clamp (sinAzimuth, -1.0f, 1.0f);
    const auto shadowCutoff = [this] (float hz)
    {
        // Cutoffs are held to 20 Hz up to 0.45 of the rate. At azimuth 90, the left ear gets 16
        // kHz and the right gets 8000 - 8000 = 0, raised to 20 Hz.
        return hz < 20.0f ? 20.0f : (float) std::min ((double) hz, 0.45 * sampleRate);
    };

    shadowLeft.design (ImagerBiquad::lowPass, shadowCutoff (8000.0f + 8000.0f * s), sampleRate);
    shadowRight.design (ImagerBiquad::lowPass, shadowCutoff (8000.0f - 8000.0f * s), sampleRate);

    // Both ears get the same shelf gain, from -6 dB straight down to +6 dB straight up.
    const float e = 6.0f * std::sin (elevationDeg * degreesToRadians);
    const float shelf = (float) std::min (0.45 * sampleRate, 6000.0);
    elevationLeft.design (ImagerBiquad::highShelf, shelf, sampleRate, e);
    elevationRight.design (ImagerBiquad::highShelf, shelf, sampleRate, e);

    const float a = sinAzimuth * 0.7f;
    // This allows up to 0.7 ms: at azimuth 90 and 48 kHz, 0.7 * 0.001 * 48000 = 33.6, truncated to
    // 33. The clamp keeps the delay inside the 64-sample ring.
    const double samples = std::trunc ((double) std::abs (a) * 0.001 * sampleRate);
    delay = (int) std::clamp (samples, 0.0, 63.0);
    // With a = 0 the delay is 0, so which ear is flagged makes no difference.
    leftDelayed = a > 0.0f;

    const float g = -6.0f * sinAzimuth;
    // At azimuth 90 the left gain is 10^(-6 / 20), about 0.501, and at -90 the right gain is the
    // same. At azimuth 0 both gains stay 1.
    leftGain = azimuthDeg > 0.0f ? std::pow (10.0f, g / 20.0f) : 1.0f;
    rightGain = azimuthDeg < 0.0f ? std::pow (10.0f, -g / 20.0f) : 1.0f;

    // Only the coefficients move into the pairs; their histories carry on.
    shadow.setCoefficients (shadowLeft.coefficients, shadowRight.coefficients);
    elevation.setCoefficients (elevationLeft.coefficients, elevationRight.coefficients);
}

void HrtfProcessor::clearHistory() noexcept
{
    delayLeft.fill (0.0f);
    delayRight.fill (0.0f);
    writeIndex = 0;
    shadow.clear();
    elevation.clear();
}

//==============================================================================
void OversampledShaper::prepare (double sampleRate) noexcept
{
    const auto cutoff = [] (double hz, double rate)
    {
        return (float) std::min (hz < 20.0 ? 20.0 : hz, 0.45 * rate);
    };

    // The up filters run at twice the rate with a cutoff of 0.45 of the base rate; the down
    // filters cut at 0.405 of it. At 48 kHz, that is 21.6 kHz at 96 kHz and 19.44 kHz at 48 kHz.
    upLeft.design (ImagerBiquad::lowPass, cutoff (0.45 * sampleRate, 2.0 * sampleRate), 2.0 * sampleRate);
    upRight.design (ImagerBiquad::lowPass, cutoff (0.45 * sampleRate, 2.0 * sampleRate), 2.0 * sampleRate);
    downLeft.design (ImagerBiquad::lowPass, cutoff (0.9 * 0.45 * sampleRate, sampleRate), sampleRate);
    downRight.design (ImagerBiquad::lowPass, cutoff (0.9 * 0.45 * sampleRate, sampleRate), sampleRate);
    up.setCoefficients (upLeft.coefficients, upRight.coefficients);
    down.setCoefficients (downLeft.coefficients, downRight.coefficients);
}

void OversampledShaper::clear() noexcept
{
    up.clear();
    down.clear();
    // Resetting lastOut makes the first half-way sample average the input with 0.
    lastOut = imagerlanes::Lanes {};
}

float imagerShape (float v, float warmth) noexcept
{
    // The three warmth regions match OversampledShaper::curveInput; warmth of exactly 0.4 or 0.6
    // takes plain tanh.
    if (warmth > 0.6f) return std::tanh (0.8f * v);
    if (warmth < 0.4f) return std::clamp (v, -0.95f, 0.95f);
    return std::tanh (v);
}
