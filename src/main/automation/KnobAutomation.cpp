#include "main/automation/KnobAutomation.h"

#include "main/MacroKnobIndex.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

KnobAutomation::KnobAutomation()
    : sharedList (std::make_unique<const List>()),
      records (std::make_unique<EventFifo<Record, queueCapacity + 1>>()),
      replays (std::make_unique<EventFifo<Replay, queueCapacity + 1>>())
{
}

KnobAutomation::~KnobAutomation() = default;

void KnobAutomation::connectKnobs (const KnobMirrors& knobMirrors) noexcept
{
    mirrors = knobMirrors;
}

//==============================================================================
void KnobAutomation::process (int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    if (numSamples <= 0)
        return;

    const auto blockStart = recordPosition;
    recordPosition += numSamples;
    recordPositionShared.store (recordPosition, std::memory_order_relaxed);

    // The generation before the switch: a clear stops recording before it moves the
    // generation on, so a block that still sees recording on stamps its moves as stale.
    const auto currentGeneration = generation.load (std::memory_order_acquire);
    const bool isRecording = recording.load (std::memory_order_acquire);

    takeRequests (blockStart);

    if (isRecording)
        recordMoves (currentGeneration);

    replay (numSamples);
}

void KnobAutomation::takeRequests (std::int64_t blockStart) noexcept
{
    const auto starts = startRequests.load (std::memory_order_acquire);

    if (starts != startsSeen)
    {
        startsSeen = starts;

        for (int k = 0; k < numKnobs; ++k)
            lastValues[(size_t) k] = startValues[(size_t) k].load (std::memory_order_relaxed);

        if (startResetsOrigin.load (std::memory_order_relaxed))
            origin = blockStart;
    }

    const auto rewinds = rewindRequests.load (std::memory_order_acquire);

    if (rewinds != rewindsSeen)
    {
        rewindsSeen = rewinds;
        playhead = 0;
        nextIndex = 0;
    }
}

float KnobAutomation::readKnob (int knob) const noexcept
{
    if (knob == MasterPro)
        return mirrors.masterProLevel != nullptr ? (float) mirrors.masterProLevel->load (std::memory_order_relaxed) : 0.0f;

    const auto* mirror = mirrors.sliders[(size_t) knob];
    return mirror != nullptr ? mirror->load (std::memory_order_relaxed) : 0.0f;
}

void KnobAutomation::recordMoves (std::uint32_t currentGeneration) noexcept
{
    // Several knobs moved in one block share its position, in knob order.
    for (int k = 0; k < numKnobs; ++k)
    {
        const float value = readKnob (k);
        auto& last = lastValues[(size_t) k];

        if (std::isfinite (value) && std::abs (value - last) > moveThreshold)
        {
            records->push ({ { recordPosition - origin, k, value }, currentGeneration });
            last = value;
        }
    }
}

void KnobAutomation::replay (int numSamples) noexcept
{
    if (! playing.load (std::memory_order_acquire))
        return;

    const juce::SpinLock::ScopedTryLockType tl (listLock);

    // The list is being swapped: the clock goes on, and what fell due posts next block.
    if (! tl.isLocked())
    {
        playhead += numSamples;
        return;
    }

    const auto& list = *sharedList;

    if (list.empty())
        return;

    // An event posts in the block during which the clock reaches it, including one at
    // exactly the block's end.
    while (nextIndex < list.size())
    {
        const auto& e = list[nextIndex];

        if (playhead + numSamples < e.samplePosition)
            break;

        replays->push ({ e.knob, e.value / 100.0f });
        ++nextIndex;
    }

    playhead += numSamples;

    // Everything replayed: the next block starts the loop again.
    if (nextIndex >= list.size())
    {
        playhead = 0;
        nextIndex = 0;
    }
}

//==============================================================================
void KnobAutomation::startRecording (const std::array<float, numKnobs>& currentValues)
{
    // Moves still queued belong to the list as it is; only then is it known to be empty.
    collectRecorded();

    for (int k = 0; k < numKnobs; ++k)
        startValues[(size_t) k].store (currentValues[(size_t) k], std::memory_order_relaxed);

    startResetsOrigin.store (events.empty(), std::memory_order_relaxed);
    startRequests.fetch_add (1, std::memory_order_release);
    recording.store (true, std::memory_order_release);
}

void KnobAutomation::stopRecording() noexcept
{
    recording.store (false, std::memory_order_release);
}

void KnobAutomation::setPlaying (bool shouldPlay) noexcept
{
    if (shouldPlay)
        rewindRequests.fetch_add (1, std::memory_order_release);

    playing.store (shouldPlay, std::memory_order_release);
}

void KnobAutomation::clear()
{
    stopRecording();
    playing.store (false, std::memory_order_release);
    generation.fetch_add (1, std::memory_order_release);
    rewindRequests.fetch_add (1, std::memory_order_release);

    collectRecorded();   // drops what the old list still had queued
    events.clear();
    publishList();
}

void KnobAutomation::replaceEvents (std::vector<AutomationEvent> loaded)
{
    generation.fetch_add (1, std::memory_order_release);
    collectRecorded();

    std::stable_sort (loaded.begin(), loaded.end(),
                      [] (const AutomationEvent& a, const AutomationEvent& b) { return a.samplePosition < b.samplePosition; });

    if (loaded.size() > maxEvents)
        loaded.resize (maxEvents);

    events = std::move (loaded);
    publishList();
}

void KnobAutomation::collectRecorded()
{
    const auto current = generation.load (std::memory_order_relaxed);
    bool grew = false;

    records->drain ([&] (const Record& r)
    {
        if (r.generation != current)
            return;

        if (events.size() >= maxEvents)
        {
            ++droppedAtList;
            return;
        }

        events.push_back (r.event);
        grew = true;
    });

    if (grew)
        publishList();
}

void KnobAutomation::publishList()
{
    auto fresh = std::make_unique<const List> (events);
    std::unique_ptr<const List> old;

    {
        const juce::SpinLock::ScopedLockType sl (listLock);
        old = std::exchange (sharedList, std::move (fresh));
    }
}   // the old copy goes here, on the message thread
