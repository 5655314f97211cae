#pragma once

#include <atomic>

/** What the recording panel's input meter shows: the last block's RMS per channel, decaying
    peaks and the clip lamps with their holds.

    The capture writes it on the audio thread and the panel's idle decay on the message thread,
    so every field is an atomic; nothing here repaints. A write raises `dirty`, and the panel's
    timer repaints the meter when it finds it raised. */
struct CaptureMeterState
{
    static constexpr int clipHoldCalls = 60;
    static constexpr float clipLevel = 0.99f;
    static constexpr float peakDecay = 0.95f;

    std::atomic<float> levelLeft { 0.0f }, levelRight { 0.0f };
    std::atomic<float> peakLeft { 0.0f }, peakRight { 0.0f };
    std::atomic<bool> clipLeft { false }, clipRight { false };
    std::atomic<int> clipHoldLeft { 0 }, clipHoldRight { 0 };
    std::atomic<bool> dirty { false };

    /** One call per captured block (or per idle-decay tick): the peak decays per call, and a
        lit lamp goes out on the 60th call after its last clip. */
    void setLevels (float left, float right) noexcept
    {
        // Silence written over silence changes nothing the meter draws, and asks for no paint.
        const bool movedLeft = updateSide (left, levelLeft, peakLeft, clipLeft, clipHoldLeft);
        const bool movedRight = updateSide (right, levelRight, peakRight, clipRight, clipHoldRight);

        if (movedLeft || movedRight)
            dirty.store (true, std::memory_order_release);
    }

    /** A full-scale sample on either side lights both lamps. */
    void lightBothClipLamps() noexcept
    {
        clipLeft.store (true, std::memory_order_relaxed);
        clipRight.store (true, std::memory_order_relaxed);
        clipHoldLeft.store (clipHoldCalls, std::memory_order_relaxed);
        clipHoldRight.store (clipHoldCalls, std::memory_order_relaxed);
        dirty.store (true, std::memory_order_release);
    }

    /** True once per batch of writes: the reader repaints then. */
    bool takeDirty() noexcept { return dirty.exchange (false, std::memory_order_acq_rel); }

private:
    // Says whether the level, the peak or the lamp changed.
    static bool updateSide (float level, std::atomic<float>& storedLevel, std::atomic<float>& peak,
                            std::atomic<bool>& clip, std::atomic<int>& hold) noexcept
    {
        const float oldLevel = storedLevel.exchange (level, std::memory_order_relaxed);

        const float oldPeak = peak.load (std::memory_order_relaxed);
        const float newPeak = level > oldPeak ? level : oldPeak * peakDecay;
        peak.store (newPeak, std::memory_order_relaxed);
        const bool moved = oldLevel != level || oldPeak != newPeak;

        if (level >= clipLevel)
        {
            const bool wasLit = clip.exchange (true, std::memory_order_relaxed);
            hold.store (clipHoldCalls, std::memory_order_relaxed);
            return moved || ! wasLit;
        }

        const int held = hold.load (std::memory_order_relaxed);

        if (held > 0)
        {
            hold.store (held - 1, std::memory_order_relaxed);

            if (held - 1 == 0)
            {
                clip.store (false, std::memory_order_relaxed);
                return true;
            }
        }

        return moved;
    }
};
