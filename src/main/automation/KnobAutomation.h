#pragma once

#include "dsp/EventFifo.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** A recorded macro-knob move: sample position, knob and value (0..100, MasterPro 0..19). */
struct AutomationEvent
{
    std::int64_t samplePosition = 0;
    int knob = 0;
    float value = 0.0f;

    bool operator== (const AutomationEvent& other) const noexcept
    {
        return samplePosition == other.samplePosition && knob == other.knob && value == other.value;
    }
};

/** Knob automation: the six macro knobs' moves recorded block by block on the audio thread,
    kept as a list on the message thread, and replayed in a loop.

    Threads. The audio thread (`process`) reads the knobs through their atomic mirrors and
    pushes each move into a fixed queue that the message thread collects into the list; it
    replays from a copy of the list that the message thread publishes whole, and hands every
    replayed value back through a second fixed queue, so it neither allocates, locks nor posts.
    A full queue drops the newest entry and counts it. Switches, clears and restarts are
    requests the audio thread takes at the start of its next block.

    Positions count samples from the block at which recording started into an empty list, so
    a move made one second after REC replays one second after playback is switched on. */
class KnobAutomation
{
public:
    static constexpr int numKnobs = 6;

    /** Each queue holds this many entries between two collections. */
    static constexpr int queueCapacity = 4096;

    /** The list stops growing here; moves past it are dropped and counted. A file with more
        events is refused, so every list that can be saved can be loaded again. */
    static constexpr std::size_t maxEvents = 65536;

    /** A knob must move by more than this to make an event. */
    static constexpr float moveThreshold = 0.1f;

    /** Where the audio thread reads the knobs: the slider knobs' mirrors by knob number (the
        entry at MasterPro's number is unused) and MasterPro's level. */
    struct KnobMirrors
    {
        std::array<const std::atomic<float>*, numKnobs> sliders {};
        const std::atomic<int>* masterProLevel = nullptr;
    };

    /** A replayed value: the knob and its value with 1.0 standing for 100. */
    struct Replay
    {
        int knob = 0;
        float normalised = 0.0f;
    };

    KnobAutomation();
    ~KnobAutomation();

    /** Message thread, before any block runs. Unconnected, nothing is recorded. */
    void connectKnobs (const KnobMirrors& mirrors) noexcept;

    //==============================================================================
    /** The block step (audio thread): counts the block, records moves while recording and
        replays due events while playing. */
    void process (int numSamples) noexcept;

    //==============================================================================
    // Message thread.

    /** Starts recording; only moves away from `currentValues` count. The list is kept and new
        events follow it; into an empty list the positions start again from this moment. */
    void startRecording (const std::array<float, numKnobs>& currentValues);
    void stopRecording() noexcept;

    /** Switching on replays from the first event again. */
    void setPlaying (bool shouldPlay) noexcept;

    /** Empties the list, stops recording and playback and rewinds the replay. */
    void clear();

    /** Puts a loaded list in place of the current one, sorted by position; the switches and the
        replay position stay. */
    void replaceEvents (std::vector<AutomationEvent> loaded);

    /** Moves what the audio thread recorded since the last call into the list. */
    void collectRecorded();

    /** Hands every replayed value since the last call to fn, oldest first. */
    template <typename Fn>
    void takeReplayed (Fn&& fn)
    {
        replays->drain ([&fn] (const Replay& r) { fn (r.knob, r.normalised); });
    }

    /** The list as last collected. */
    const std::vector<AutomationEvent>& getEvents() const noexcept { return events; }

    /** Samples counted since the first block. */
    std::int64_t getRecordPosition() const noexcept { return recordPositionShared.load (std::memory_order_relaxed); }

    /** Moves lost to a full record queue or a full list, and replayed values lost to a full
        replay queue. */
    int getDroppedRecords() const noexcept { return records->getDropCount() + droppedAtList; }
    int getDroppedReplays() const noexcept { return replays->getDropCount(); }

    /** The two switches, written by the message thread and read once per block. */
    std::atomic<bool> recording { false }, playing { false };

private:
    struct Record
    {
        AutomationEvent event;
        std::uint32_t generation = 0;
    };

    using List = std::vector<AutomationEvent>;

    void publishList();
    void takeRequests (std::int64_t blockStart) noexcept;
    void recordMoves (std::uint32_t generation) noexcept;
    void replay (int numSamples) noexcept;
    float readKnob (int knob) const noexcept;

    // Message-thread state.
    List events;
    int droppedAtList = 0;

    // The published copy of the list that the audio thread replays from (owned object under a
    // spin lock that the audio thread only tries).
    juce::SpinLock listLock;
    std::unique_ptr<const List> sharedList;

    // Requests toward the audio thread. The generation changes with every clear and load, so
    // moves recorded for a list that is gone are not collected into the new one.
    std::array<std::atomic<float>, numKnobs> startValues {};
    std::atomic<bool> startResetsOrigin { false };
    std::atomic<std::uint32_t> startRequests { 0 }, rewindRequests { 0 }, generation { 0 };

    std::unique_ptr<EventFifo<Record, queueCapacity + 1>> records;
    std::unique_ptr<EventFifo<Replay, queueCapacity + 1>> replays;
    std::atomic<std::int64_t> recordPositionShared { 0 };

    // Audio-thread state.
    KnobMirrors mirrors;
    std::int64_t recordPosition = 0, origin = 0, playhead = 0;
    std::size_t nextIndex = 0;
    std::array<float, numKnobs> lastValues {};
    std::uint32_t startsSeen = 0, rewindsSeen = 0;

    JUCE_DECLARE_NON_COPYABLE (KnobAutomation)
};
