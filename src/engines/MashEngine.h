#pragma once

#include "dsp/PodSnapshot.h"
#include "engines/AnalysisRequests.h"
#include "engines/GestureGenerator.h"
#include "engines/IntensityGovernor.h"
#include "engines/LevelTracker.h"
#include "engines/PeriodicityAnalyzer.h"
#include "engines/TransientDetector.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

/** The beat-slicing engine. While switched on it records the last 16 seconds of what it
    receives and, at random moments, plays tempo-sized slices of that recording over the live
    signal as one of eight kinds of event; up to four sound at once. The mix is soft-clipped,
    then the gesture generator rides the gain and the level tracker restores the input level.

    The slots are audio-thread state: the message thread never touches them, it asks for them
    to be cleared (switching the engine off) and the audio thread does so at its next block. */
class MashEngine
{
public:
    enum EventType { stutter, reverse, tape, pitch, gate, fade, chaos, glitch, numEventTypes };

    MashEngine();
    ~MashEngine();

    /** Device start (never overlaps process): sizes the recording, seeds and prepares the modules. */
    void prepare (double sampleRate, int blockSize);

    /** Replaces the wall clock (in seconds) as the seed source of prepare; empty restores the
        clock. A value also seeds the gesture generator's process at once. */
    void setClockSeed (std::optional<std::uint64_t> secondsSince1970) noexcept;

    /** Audio thread: processes a stereo block in place when enabled. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** Audio thread, every block whether or not the engine runs: takes the pending slot clear,
        and clears the slots of a switched-off engine. */
    void serviceRequests() noexcept;

    /** Message thread: the four slots go inactive at the start of the next block. */
    void requestSlotClear() noexcept { slotClearRequested.store (true, std::memory_order_release); }

    /** The menu switch: toggles `enabled`; switching off also asks for the slots to be cleared. */
    void toggleEnabled() noexcept;

    /** Recording position, clocks, slots and dynamic weights back to their start (while no block runs). */
    void reset() noexcept;

    /** Message thread: the same reset, taken at the start of the next block. */
    void requestReset() noexcept { resetRequested.store (true, std::memory_order_release); }

    /** Message thread: enables all eight event types and turns `style` into base weights;
        the audio thread takes the new weights at its next block. */
    void applyStyle() noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept     { return blockSize; }

    std::atomic<bool> enabled { false };
    std::atomic<float> amount { 0.0f };      // 0..1
    std::atomic<float> tempoBpm { 120.0f };

    struct Slot
    {
        bool active = false;
        int type = stutter;
        int readStart = 0, length = 1024;
        double position = 0.0, rate = 1.0, rateTarget = 1.0;
        float gain = 1.0f, pan = 0.0f, level = 1.0f;
        float panLeft = 0.70710677f, panRight = 0.70710677f;   // the equal-power pair of `pan`
        int division = 0, repeatCount = 0, repeats = 0;
        float age = 0.0f;
        bool reverse = false;
        float fadeDir = 0.0f, lfoPhase = 0.0f;
        float fadeIn = 0.0f, fadeOut = 1.0f;
        int fadeSteps = 128, fadeCount = 0;
    };

    struct Walk { float value = 0.0f, velocity = 0.0f, target = 0.0f, damping = 0.98f, noise = 0.1f; };

    std::array<Slot, 4> slots {};

    // Analysis modules. The level tracker and the detector always run; the other three have
    // switches the menus may flip between blocks, and their changes arrive as requests.
    std::atomic<bool> periodicityOn { true }, governorOn { true }, gestureGeneratorOn { true };
    AnalysisRequests analysisRequests;
    LevelTracker levelTracker;
    TransientDetector transientDetector;
    float onsetStrength = 0.0f;
    PeriodicityAnalyzer periodicityAnalyzer;
    IntensityGovernor intensityGovernor;
    GovernorOutput governorOutput;
    GestureGenerator gestureGenerator;

    std::vector<float> historyLeft, historyRight;
    int writePos = 0;
    double elapsed = 0.0, beatPosition = 0.0;
    std::array<float, numEventTypes> dynamicWeights {};

    // What kinds of event may start and how: written by the menus, read when an event starts.
    using Weights = std::array<float, numEventTypes>;
    std::array<std::atomic<bool>, numEventTypes> typeEnabled { true, true, true, true, true, true, true, true };
    std::array<std::atomic<bool>, numEventTypes>& eventTypeEnabled = typeEnabled;   // the menus' name
    Weights baseWeights { 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f };   // message thread
    std::atomic<int> style { 0 };
    std::atomic<bool> useFixedDivision { false };   // every event takes fixedDivision instead of a drawn one
    std::atomic<int> fixedDivision { 5 };            // 0..13
    std::atomic<float> eventDensity { 1.0f };        // scales the chance that the event clock starts an event
    double lorenzX = 1.0, lorenzY = 0.0, lorenzZ = 0.0;
    float lx = 0.5f, ly = 0.5f, lz = 0.5f;
    std::array<Walk, 8> walks {};
    float eventClock = 0.0f;
    std::uint64_t rngState = 12345;
    float lastWetLeft = 0.0f, lastWetRight = 0.0f;

    // Since prepare: how often the event clock fired and how many events it started.
    std::uint64_t clockFires = 0, eventsStarted = 0;

    /** Starts an event in the first free slot, or in place of the oldest. */
    void startEvent (float amountNow) noexcept;

    /** One stereo sample of a slot, advancing it. */
    void renderSlot (Slot& slot, float& outLeft, float& outRight) noexcept;

    /** Audio thread (process calls it once the event clock has run): records the block and
        mixes the active slots' slices into it, soft-clipped. */
    void renderBlock (float* left, float* right, int n, float a) noexcept;

    /** The slice length in seconds of a division at a tempo (below 20 BPM counts as 20). */
    static double sliceSeconds (int division, float bpm) noexcept;

private:
    float uniform() noexcept;
    void runModules (const float* left, const float* right, int n, float dt) noexcept;
    void stepSources (float a, float dt) noexcept;
    void stepEventClock (float a, float dt) noexcept;
    void stepFades() noexcept;

    /** A stretch of the recording as its slots read it: the frames the stretch overwrote (the
        `written` frames from `firstWrite`), as they were before it. */
    static constexpr int renderStretch = 256;
    struct StretchReads
    {
        int firstWrite = 0, written = 0;
        float oldLeft[renderStretch], oldRight[renderStretch];
    };

    /** Writes a stretch into the recording, keeping the frames it overwrites in `reads`. */
    void recordStretch (const float* left, const float* right, int n, StretchReads& reads) noexcept;
    void mixStretch (float* left, float* right, int n, float mixSetting) noexcept;

    /** Up to `n` samples of a slot into outLeft/outRight, advancing it; returns how many it
        played (fewer when it ends on the way). */
    int renderSlotRun (Slot& slot, const StretchReads& reads, int n, float* outLeft, float* outRight) noexcept;
    int chooseType() noexcept;
    void configureType (Slot& slot) noexcept;

    double sampleRate = 44100.0;
    int blockSize = 512;
    std::optional<std::uint64_t> clockSeed;
    std::atomic<bool> slotClearRequested { false };
    std::atomic<bool> resetRequested { false };
    PodSnapshot<Weights> publishedWeights { Weights { 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f } };
};
