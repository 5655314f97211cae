// The Mash engine's events: how one starts and how a slot renders its slice.

#include "engines/MashEngine.h"

#include "dsp/VectorMath.h"

#include <algorithm>
#include <cmath>

double MashEngine::sliceSeconds (int division, float bpm) noexcept
{
    const double b = 60.0 / std::max ((double) bpm, 20.0);
    static constexpr double beats[17] = { 4.0, 2.0, 1.0, 1.0, 1.0 / 2, 1.0 / 4, 1.0 / 8, 1.0 / 16, 1.0 / 3,
                                          1.0 / 6, 1.0 / 12, 3.0 / 8, 3.0 / 16, 3.0 / 32, 1.0 / 32, 1.0 / 64, 1.0 / 128 };
    return b * beats[std::clamp (division, 0, 16)];
}

int MashEngine::chooseType() noexcept
{
    const Weights& base = publishedWeights.current();
    Weights weights {};
    float total = 0.0f;
    for (int k = 0; k < numEventTypes; ++k)
    {
        weights[(size_t) k] = typeEnabled[(size_t) k].load (std::memory_order_relaxed)
                                  ? 0.5f * base[(size_t) k] + 0.5f * dynamicWeights[(size_t) k] : 0.0f;
        total += weights[(size_t) k];
    }
    if (total < 0.001f)
        return stutter;

    const float goal = uniform() * total;
    float running = 0.0f;
    for (int k = 0; k < numEventTypes; ++k)
    {
        running += weights[(size_t) k];
        if (running >= goal)
            return k;
    }
    return stutter;
}

void MashEngine::startEvent (float a) noexcept
{
    const int h = (int) historyLeft.size();
    if (h < 512)
        return;

    int index = -1;
    for (int s = 0; s < (int) slots.size() && index < 0; ++s)
        if (! slots[(size_t) s].active)
            index = s;
    if (index < 0)
    {
        index = 0;
        for (int s = 1; s < (int) slots.size(); ++s)
            if (slots[(size_t) s].age > slots[(size_t) index].age)
                index = s;
    }

    auto& slot = slots[(size_t) index];
    slot.active = false;
    slot.type = chooseType();

    if (useFixedDivision.load (std::memory_order_relaxed))
    {
        slot.division = std::clamp (fixedDivision.load (std::memory_order_relaxed), 0, 13);
    }
    else
    {
        const float u = uniform();
        const float f = 0.3f * (0.3f * ly + 0.3f * lx + 0.4f * walks[0].value) + 0.7f * a;
        if (f < 0.25f)      slot.division = (int) (4.0f * u);
        else if (f < 0.5f)  slot.division = 3 + (int) (5.0f * u);
        else if (f < 0.75f) slot.division = 5 + (int) (6.0f * u);
        else                slot.division = std::min (7 + (int) (10.0f * u), 16);
    }

    const double seconds = sliceSeconds (slot.division, tempoBpm.load (std::memory_order_relaxed));
    slot.position = 0.0;
    slot.gain = 1.0f;
    slot.repeatCount = 0;
    slot.rate = slot.rateTarget = 1.0;
    slot.length = std::max (std::min (std::max ((int) (seconds * sampleRate), 64), h / 2), 64);
    slot.age = 0.0f;
    slot.reverse = false;
    slot.fadeDir = slot.lfoPhase = 0.0f;
    slot.repeats = (int) (4.0f * lz + 6.0f * a) + 2;
    slot.pan = (lx - 0.5f) * 0.6f * a;
    slot.level = 0.4f * walks[(size_t) index].value + 0.8f;

    // The pan stays for the slot's life, so its pair is taken once here.
    const float angle = (slot.pan + 1.0f) * 0.25f * 3.14159f;
    slot.panLeft = std::cos (angle);
    slot.panRight = std::sin (angle);

    configureType (slot);

    slot.length = std::max (std::min (slot.length, h / 2), 64);
    slot.readStart = (int) (((std::int64_t) writePos - std::min (h - 256, slot.length + 256)) % h + h) % h;
    slot.fadeIn = 0.0f;
    slot.fadeCount = 0;
    slot.fadeOut = 1.0f;
    slot.fadeSteps = std::clamp (slot.length / 16, 32, 256);
    slot.active = true;
}

void MashEngine::configureType (Slot& slot) noexcept
{
    switch (slot.type)
    {
        case reverse:
            slot.reverse = true;
            break;
        case tape:
            if (uniform() > 0.5f) { slot.rate = 1.0; slot.rateTarget = 0.0; }
            else                  { slot.rate = 0.1; slot.rateTarget = 1.0; }
            break;
        case pitch:
        {
            const float u = uniform();
            if (u < 0.33f)      slot.rate = slot.rateTarget = 0.5;
            else if (u < 0.66f) slot.rate = slot.rateTarget = 2.0;
            else                slot.rate = slot.rateTarget = std::pow (2.0, 2.0 * ((double) uniform() - 0.5));
            break;
        }
        case gate:
            slot.lfoPhase = 0.0f;
            break;
        case fade:
            if (uniform() > 0.5f)
                slot.fadeDir = -1.0f;
            break;
        case chaos:
            slot.length = std::max (slot.length / 4, 64);
            slot.repeats = std::max (8 + (int) (16.0f * uniform()), 1);
            slot.rate = std::max (1.5 * (double) uniform() + 0.5, 0.1);
            slot.reverse = uniform() > 0.5f;
            break;
        case glitch:
            slot.reverse = uniform() > 0.7f;
            slot.rate = 0.5 * (double) uniform() + 0.75;
            slot.lfoPhase = 6.28f * uniform();
            break;
        default:
            break;
    }
}

void MashEngine::renderSlot (Slot& slot, float& outLeft, float& outRight) noexcept
{
    StretchReads nothingWritten;
    renderSlotRun (slot, nothingWritten, 1, &outLeft, &outRight);
}

// The per-sample helpers go into each kind's loop even where the compiler would rather call them.
#if defined (__GNUC__)
 #define TAVRO_SAMPLE_INLINE inline __attribute__ ((always_inline))
#else
 #define TAVRO_SAMPLE_INLINE inline
#endif

namespace
{
    /** fmod (x, 1) for the gate's phase: below 2 it is x or x - 1, both exact. */
    float wrapGatePhase (float x) noexcept
    {
        if (x >= 0.0f && x < 1.0f)
            return x;
        if (x >= 1.0f && x < 2.0f)
            return x - 1.0f;
        return std::fmod (x, 1.0f);
    }

    /** What a slot's sample works out the same way every time, taken once for a run. */
    struct SlotSteps
    {
        float age, gate, fadeSpan, chaosGain, glitch;
        double tape;
    };

    /** The kind of modulation a slot's samples take: the event type for the five that modulate,
        `plainKind` for the others. */
    constexpr int plainKind = -1;

    /** One sample's step of a slot's age, speed and modulation; returns the gain before its
        clamp, or for a glitch the argument of the sine that gives it. */
    template <int Kind>
    TAVRO_SAMPLE_INLINE float stepModulation (MashEngine::Slot& slot, const SlotSteps& steps) noexcept
    {
        slot.age += steps.age;
        if constexpr (Kind == MashEngine::tape)
        {
            slot.rate = slot.rate < slot.rateTarget ? std::min (slot.rate + steps.tape, slot.rateTarget)
                                                    : std::max (slot.rate - steps.tape, slot.rateTarget);
            return 1.0f;
        }
        else if constexpr (Kind == MashEngine::gate)
        {
            if (slot.lfoPhase > 1000.0f)
                slot.lfoPhase = 0.0f;
            slot.lfoPhase = wrapGatePhase (slot.lfoPhase + steps.gate);
            return slot.lfoPhase < 0.5f ? 1.0f : 0.0f;
        }
        else if constexpr (Kind == MashEngine::fade)
        {
            const float m = std::clamp (slot.age / steps.fadeSpan, 0.0f, 1.0f);
            return slot.fadeDir < 0.0f ? m : 1.0f - m;
        }
        else if constexpr (Kind == MashEngine::chaos)
        {
            return steps.chaosGain;
        }
        else if constexpr (Kind == MashEngine::glitch)
        {
            slot.lfoPhase += steps.glitch;
            if (slot.lfoPhase > 1000.0f)
                slot.lfoPhase = 0.0f;
            return 6.28f * slot.lfoPhase;
        }
        else
        {
            return 1.0f;
        }
    }

    /** The two frames of the recording a slot's sample reads between, and the blend. */
    struct SlicePoint
    {
        int p0, p1;
        float frac;
    };

    TAVRO_SAMPLE_INLINE SlicePoint slicePoint (const MashEngine::Slot& slot, int h) noexcept
    {
        const int i = std::clamp ((int) slot.position, 0, slot.length - 1);
        const float frac = std::clamp ((float) (slot.position - i), 0.0f, 1.0f);
        int first = i, second = std::min (i + 1, slot.length - 1);
        if (slot.reverse)
        {
            first = slot.length - 1 - first;
            second = slot.length - 1 - second;
        }

        // Both terms are below the recording's length, so one subtraction wraps the sum.
        int p0 = slot.readStart + first, p1 = slot.readStart + second;
        if (p0 >= h) p0 -= h;
        if (p1 >= h) p1 -= h;
        return { p0, p1, frac };
    }

    /** A run's gains on its frames, as each of the slot's samples took its own; a glitch's
        gains from the sines of their arguments. */
    void applyGains (MashEngine::Slot& slot, float* gains, int count, float* outLeft, float* outRight) noexcept
    {
        if (slot.type == MashEngine::glitch)
        {
            dsp::sinEach (gains, gains, count);
            for (int k = 0; k < count; ++k)
            {
                const float s = 0.5f * gains[k] + 0.5f;
                gains[k] = s * s;
            }
        }

        // The slot's values in locals: the stores to the outputs would otherwise make every
        // sample write the gain back and read the pan pair again.
        const float panLeft = slot.panLeft, panRight = slot.panRight;
        float gain = slot.gain;
        for (int k = 0; k < count; ++k)
        {
            gain = std::clamp (gains[k], 0.0f, 1.0f);
            outLeft[k] = panLeft * outLeft[k] * gain;
            outRight[k] = panRight * outRight[k] * gain;
            if (! std::isfinite (outLeft[k]))  outLeft[k] = 0.0f;
            if (! std::isfinite (outRight[k])) outRight[k] = 0.0f;
        }
        slot.gain = gain;
    }
}

    /** The recording as a run reads it: the history, and the frames the stretch overwrote as
        they were before it (`written` of them from `firstWrite`). */
    struct RunSource
    {
        const float *left, *right, *oldLeft, *oldRight;
        int h, firstWrite, written;
    };

    /** The samples of a run, one after the other, each with its modulation step; stops early
        when the slot ends. Built once per kind of modulation and per whether the slice takes in
        frames the stretch records, so neither is asked again every sample. Returns the count. */
    template <int Kind, bool ReadsRecorded>
    int playRun (MashEngine::Slot& run, const SlotSteps& steps, const RunSource& src, int n, float* gains,
                 float* outLeft, float* outRight) noexcept
    {
        // A frame the stretch records after sample j still held its old value at j. (Capture by
        // default: the instantiation without recorded frames does not use the source.)
        const auto frame = [&] (const float* history, const float* old, int p, int j)
        {
            if constexpr (! ReadsRecorded)
            {
                return history[p];
            }
            else
            {
                int ahead = p - src.firstWrite;
                if (ahead < 0)
                    ahead += src.h;
                return ahead > j && ahead < src.written ? old[ahead] : history[p];
            }
        };

        int j = 0;
        while (j < n)
        {
            gains[j] = stepModulation<Kind> (run, steps);

            if (run.position < 0.0 || run.position >= run.length)
                run.position = 0.0;
            const auto [p0, p1, frac] = slicePoint (run, src.h);
            const float l0 = frame (src.left, src.oldLeft, p0, j), l1 = frame (src.left, src.oldLeft, p1, j);
            const float r0 = frame (src.right, src.oldRight, p0, j), r1 = frame (src.right, src.oldRight, p1, j);
            outLeft[j] = l0 + (l1 - l0) * frac;
            outRight[j] = r0 + (r1 - r0) * frac;
            ++j;

            run.position += run.rate;
            if (run.position >= run.length || run.rate <= 0.001)
            {
                if (++run.repeatCount < run.repeats)
                {
                    run.position = 0.0;
                    run.age = 0.0f;
                    if constexpr (Kind == MashEngine::tape)
                        run.rate = run.rateTarget < 0.5 ? 1.0 : 0.1;
                }
                else
                {
                    run.active = false;
                    break;
                }
            }
        }
        return j;
    }

    template <int Kind>
    int playRunOf (bool readsRecorded, MashEngine::Slot& run, const SlotSteps& steps, const RunSource& src, int n,
                   float* gains, float* outLeft, float* outRight) noexcept
    {
        return readsRecorded ? playRun<Kind, true> (run, steps, src, n, gains, outLeft, outRight)
                             : playRun<Kind, false> (run, steps, src, n, gains, outLeft, outRight);
    }

int MashEngine::renderSlotRun (Slot& slot, const StretchReads& reads, int n, float* outLeft, float* outRight) noexcept
{
    const int h = (int) historyLeft.size();
    if (h < 64)
    {
        outLeft[0] = outRight[0] = 0.0f;
        slot.active = false;
        return 1;
    }
    if (slot.length < 1 || slot.length > h)
        slot.length = std::min (std::max (slot.length, 64), h - 1);
    if (slot.readStart < 0 || slot.readStart >= h)
        slot.readStart = 0;

    // The slot's state in a local copy for the run: kept in registers rather than written back
    // around every store to the outputs.
    Slot run = slot;
    const float sr = (float) sampleRate;
    const float lengthSeconds = (float) run.length / sr;
    const SlotSteps steps { 1.0f / sr, 8.0f / std::max (lengthSeconds, 0.01f) / sr, std::max (lengthSeconds, 0.001f),
                            0.7f * lz + 0.3f, (8.0f * lx + 4.0f) / sr, 3.0 / sampleRate };

    // A frame the stretch records after sample j still held its old value at j. Only a slice
    // that takes in frames the stretch records needs to ask.
    int sliceAhead = run.readStart - reads.firstWrite;
    if (sliceAhead < 0)
        sliceAhead += h;
    const bool readsRecorded = sliceAhead < reads.written || sliceAhead + run.length > h;
    const RunSource src { historyLeft.data(), historyRight.data(), reads.oldLeft, reads.oldRight, h, reads.firstWrite, reads.written };

    // The gains (a glitch's sine arguments until the run ends: their sines come together).
    float gains[renderStretch] {};
    int j = 0;
    switch (run.type)
    {
        case tape:   j = playRunOf<tape> (readsRecorded, run, steps, src, n, gains, outLeft, outRight); break;
        case gate:   j = playRunOf<gate> (readsRecorded, run, steps, src, n, gains, outLeft, outRight); break;
        case fade:   j = playRunOf<fade> (readsRecorded, run, steps, src, n, gains, outLeft, outRight); break;
        case chaos:  j = playRunOf<chaos> (readsRecorded, run, steps, src, n, gains, outLeft, outRight); break;
        case glitch: j = playRunOf<glitch> (readsRecorded, run, steps, src, n, gains, outLeft, outRight); break;
        default:     j = playRunOf<plainKind> (readsRecorded, run, steps, src, n, gains, outLeft, outRight); break;
    }

    slot = run;
    applyGains (slot, gains, j, outLeft, outRight);
    return j;
}
