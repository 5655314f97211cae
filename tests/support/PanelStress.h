#pragma once

#include "support/EffectTestKit.h"
#include "support/StressDeadline.h"

#include <atomic>
#include <cstdint>
#include <thread>

// An effect's panel edited on the message thread while a second thread renders through it, as
// the audio device does: stereo blocks of 64 and 512 samples of noise, every seventh block NaN.
// A bypassed block passes its input untouched, so only blocks rendered from finite input are
// held to the bound.
namespace stress
{
    struct RenderCount
    {
        int blocks = 0;
        int overBound = 0;
    };

    /** `render (block, seed)` processes the block in place; `edit (index)` makes one edit on
        this thread. Runs until 4000 edits and 20000 blocks have been made, or the deadline. */
    template <typename Render, typename Edit>
    RenderCount editWhileRendering (float bound, Render&& render, Edit&& edit)
    {
        std::atomic<bool> stop { false };
        std::atomic<int> blocksRendered { 0 }, overBound { 0 };

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> small (2, 64), large (2, 512);
            std::uint32_t seed = 1;
            while (! stop.load())
            {
                auto& block = (seed % 2 == 0) ? small : large;
                const bool finiteInput = seed % 7 != 0;
                effect_kit::fillInput (block, finiteInput ? effect_kit::InputKind::noise : effect_kit::InputKind::nan, seed);
                render (block, seed);
                if (finiteInput && ! (effect_kit::peakOrInfinity (block) <= bound))
                    overBound.fetch_add (1);
                ++seed;
                blocksRendered.fetch_add (1);
            }
        });

        const Deadline deadline;
        for (int index = 0; (index < 4000 || blocksRendered.load() < 20000) && ! deadline.passed(); ++index)
            edit (index);

        stop = true;
        audio.join();
        return { blocksRendered.load(), overBound.load() };
    }
}
