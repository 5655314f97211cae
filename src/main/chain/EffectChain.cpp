/*
 * Runs a block of audio through the host's effects in one of three routings taken from a routing
 * snapshot. In serial routing, each active effect processes the buffer in place, in the snapshot's
 * order. In parallel routing, every active effect gets its own copy of the dry block, and their
 * mean replaces it. In group routing, each group acts as one effect alone or as a parallel mean.
 * The three scratch buffers that prepare sizes hold the dry copy, the running sum and each
 * effect's output, and process cuts longer blocks into pieces that fit them.
 */
#include "main/chain/EffectChain.h"

#include "dsp/ResidentBuffer.h"

// Wraps the storage's channel pointers in a buffer that refers to them rather than copying them,
// cut down to what the storage holds, so nothing is allocated on the audio thread and a larger
// request is shortened.
juce::AudioBuffer<float> makeWorkView (juce::AudioBuffer<float>& storage, int numChannels, int numSamples) noexcept
{
    return juce::AudioBuffer<float> (storage.getArrayOfWritePointers(),
                                     juce::jmin (numChannels, storage.getNumChannels()),
                                     juce::jmin (numSamples, storage.getNumSamples()));
}

//==============================================================================
void EffectScratch::prepare (int numChannels, int maxSamples)
{
    // At least one channel and one sample, so a zero request still leaves usable storage.
    storage.setSize (juce::jmax (1, numChannels), juce::jmax (1, maxSamples));
    storage.clear();
    dsp::makeResident (storage);
}

//==============================================================================
EffectChain::EffectChain()
    : snapshot (RoutingState {})
{
}

void EffectChain::prepare (int numChannels, int maxBlockSamples)
{
    const int channels = juce::jmax (1, numChannels);
    const int samples  = juce::jmax (1, maxBlockSamples);

    // All three scratch buffers get the same shape, so the views that mixActive takes of them
    // share one channel count and length.
    for (auto* b : { &inputStorage, &mixStorage, &effectStorage })
    {
        b->setSize (channels, samples);
        b->clear();
        dsp::makeResident (*b);
    }
}

void EffectChain::process (EffectHost& host, juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    // The routing is read once per call, so every piece of a long block uses the same mode and
    // order.
    const auto& state = snapshot.acquire();
    const int capacity = getMaxBlockSamples();

    if (numSamples <= 0 || buffer.getNumChannels() <= 0 || capacity <= 0)
        return;

    // Pieces of at most capacity samples: with a capacity of 512, a block of 1100 samples runs as
    // 512, 512 and 76.
    for (int done = 0; done < numSamples; done += capacity)
    {
        const int n = juce::jmin (capacity, numSamples - done);

        switch (state.mode)
        {
            case RoutingMode::Parallel:  processParallel (host, buffer, startSample + done, n); break;
            case RoutingMode::Serial:    processSerial (state, host, buffer, startSample + done, n); break;
            case RoutingMode::CustomPro: processCustomProGroups (state, host, buffer, startSample + done, n); break;
            // An unknown mode leaves the buffer untouched.
            default: break;
        }
    }
}

void EffectChain::processSerial (const RoutingState& state, EffectHost& host, juce::AudioBuffer<float>& buffer,
                                 int startSample, int numSamples) noexcept
{
    // Each active effect works on the output of the one before it, in the buffer itself.
    for (auto id : state.serialOrder)
        if (host.isEffectActive (id))
            host.processEffect (id, buffer, startSample, numSamples);
}

template <typename IdRange>
void EffectChain::mixActive (const IdRange& ids, int divisor, EffectHost& host, juce::AudioBuffer<float>& buffer,
                             int startSample, int numSamples) noexcept
{
    // Channels beyond the scratch storage's count are not touched and keep their dry signal.
    const int channels = juce::jmin (buffer.getNumChannels(), inputStorage.getNumChannels());
    const int n = juce::jmin (numSamples, inputStorage.getNumSamples());

    auto input = makeWorkView (inputStorage, channels, n);
    auto mix = makeWorkView (mixStorage, channels, n);
    auto effect = makeWorkView (effectStorage, channels, n);

    // The dry block is copied once, so every effect starts from the same input rather than from
    // the previous effect's output.
    for (int c = 0; c < channels; ++c)
        input.copyFrom (c, 0, buffer, c, startSample, n);

    mix.clear();
    int processed = 0;

    for (auto id : ids)
    {
        if (! host.isEffectActive (id))
            continue;

        ++processed;

        // Refilled before each effect because processEffect overwrites the effect buffer in place.
        for (int c = 0; c < channels; ++c)
            effect.copyFrom (c, 0, input, c, 0, n);

        host.processEffect (id, effect, 0, n);

        for (int c = 0; c < channels; ++c)
            mix.addFrom (c, 0, effect, c, 0, n);
    }

    // A divisor of zero means the mean over the effects that actually ran: with three active
    // effects, each contributes a third.
    if (divisor <= 0)
        divisor = processed;

    // Nothing ran and no divisor was given, so the dry block in the buffer stays as it was.
    if (divisor <= 0)
        return;

    mix.applyGain (1.0f / (float) divisor);

    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, startSample, mix, c, 0, n);
}

namespace
{
    // Iterates the ids 0 to numEffects - 1 without storing them, so it can stand in for a
    // container of ids in mixActive.
    struct AllEffects
    {
        struct Iterator
        {
            int id;
            int operator*() const noexcept { return id; }
            Iterator& operator++() noexcept { ++id; return *this; }
            bool operator!= (const Iterator& other) const noexcept { return id != other.id; }
        };

        Iterator begin() const noexcept { return { 0 }; }
        Iterator end() const noexcept   { return { numEffects }; }
    };
}

void EffectChain::processParallel (EffectHost& host, juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    // The divisor is the number of effects that actually ran; with none the dry block passes,
    // otherwise the dry signal is replaced by their mean.
    mixActive (AllEffects {}, 0, host, buffer, startSample, numSamples);
}

void EffectChain::processCustomProGroups (const RoutingState& state, EffectHost& host, juce::AudioBuffer<float>& buffer,
                                          int startSample, int numSamples) noexcept
{
    for (const auto& group : state.groups)
    {
        int active = 0;
        int firstActive = -1;

        // Counts the active effects and remembers the first one, so a group with a single active
        // effect can skip the copies.
        for (auto id : group)
        {
            if (host.isEffectActive (id))
            {
                if (active++ == 0)
                    firstActive = id;
            }
        }

        // One active effect runs in place with no scaling. Two or more give the group mean,
        // divided by the count taken above rather than by whatever mixActive finds.
        if (active == 1)
            host.processEffect (firstActive, buffer, startSample, numSamples);
        else if (active >= 2)
            mixActive (group, active, host, buffer, startSample, numSamples);
    }
}
