// The eight-lane tanh is always inlined into the one function built for AVX2, so no vector
// ever crosses a call boundary whose convention the warning is about.
#pragma GCC diagnostic ignored "-Wpsabi"

// The image effect's pipelined chunk: the drive, the echo with the room and the exciter's path
// in one loop over the chunk, each on its own sample (MultiEffectImagerProProcessor.cpp runs the
// rest of the chain and falls back to its piecewise loops where this form does not apply).

#include "effects/imager/MultiEffectImagerProProcessor.h"
#include "effects/imager/MultiEffectImagerProStages.h"

#include <algorithm>

#if TAVRO_IMAGER_WIDE
// The whole chunk in one loop: step t drives sample t, runs the echo and the room on sample
// t - roomLag and the exciter's path on sample t - exciterLag. The two feedback paths wait on
// their tanh most of each step; the echo and the room, which wait on nothing there, fill those
// cycles. Each stage still sees its samples in order, and no stage's state is touched by another.
template <int combs, int allpasses>
__attribute__ ((target ("avx2"))) void MultiEffectImagerProProcessor::pipelinedWide (
    float* left, float* right, int from, int to, const ImagerBlockSettings& s, const ImagerFeatures& f,
    const StageConstants& k, RoomRun<combs, allpasses>& room, bool& fellBack) noexcept
{
    for (int t = from; t < to; ++t)
        feedbackStep (left, right, t, t - exciterLag, s, f, k, fellBack,
                      [&] { room.echoAndRoom (*this, t - roomLag, s, k); });
}

template <int combs, int allpasses>
void MultiEffectImagerProProcessor::pipelinedChunk (float* left, float* right, int n, const ImagerBlockSettings& s,
                                                    const ImagerFeatures& f, const StageConstants& k, bool& fellBack) noexcept
{
    static_assert (roomLag < exciterLag, "the exciter takes a sample after its room");
    RoomRun<combs, allpasses> room (*this);

    // The steps where a stage has no sample yet, or none left, run the stages that have one.
    const auto edge = [&] (int t)
    {
        if (t < n)
            work[(size_t) t] = distortionStage (work[(size_t) t], mod2[(size_t) t], s.distortion, s.oversampled, f, k);
        if (t - roomLag >= 0 && t - roomLag < n)
            room.echoAndRoom (*this, t - roomLag, s, k);
        if (t - exciterLag >= 0)
            secondHalf (left, right, t - exciterLag, s, k, fellBack);
    };

    for (int t = 0; t < std::min (exciterLag, n); ++t)
        edge (t);
    if (n > exciterLag)
        pipelinedWide (left, right, exciterLag, n, s, f, k, room, fellBack);
    for (int t = n; t < n + exciterLag; ++t)
        edge (t);

    room.writeBack (*this);
}
#endif

bool MultiEffectImagerProProcessor::pipelinedChunkFor (float* left, float* right, int n, const ImagerBlockSettings& s,
                                                       const ImagerFeatures& f, const StageConstants& k, bool& fellBack) noexcept
{
   #if TAVRO_IMAGER_WIDE
    if (! (wideLanes && k.distortion && k.exciter))
        return false;

    if (! k.reverb)
        pipelinedChunk<0, 0> (left, right, n, s, f, k, fellBack);
    else if (roomLinesUsable && s.combCount == 8 && s.allpassCount == 4)
        pipelinedChunk<8, 4> (left, right, n, s, f, k, fellBack);
    else if (roomLinesUsable && s.combCount == 4 && s.allpassCount == 2)
        pipelinedChunk<4, 2> (left, right, n, s, f, k, fellBack);
    else
        return false;   // a room whose lines are too short for the fixed tiers
    return true;
   #else
    juce::ignoreUnused (left, right, n, s, f, k, fellBack);
   #endif
    return false;
}
