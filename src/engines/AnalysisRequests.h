#pragma once

#include <atomic>
#include <cstdint>

class IntensityGovernor;
class TransientDetector;

/** Changes the message thread asks of an engine's analysis modules, taken by the audio thread
    at the start of its next block: a governor state, a detector preset and a detector
    sensitivity. The two detector changes overlap (both set the thresholds), so when both are
    waiting they are applied in the order they were asked for. */
class AnalysisRequests
{
public:
    /** Message thread. */
    void requestGovernorState (int state) noexcept;
    void requestDetectorPreset (int preset) noexcept;
    void requestDetectorSensitivity (float sensitivity) noexcept;

    /** Audio thread (or while no block runs): applies and clears whatever is waiting. */
    void apply (TransientDetector& detector, IntensityGovernor& governor) noexcept;

private:
    // Each detector request is one word: the order stamp above, the value below, 0 for none.
    static std::uint64_t pack (std::uint32_t stamp, std::uint32_t value) noexcept;

    std::atomic<int> governorState { -1 };
    std::atomic<std::uint64_t> presetRequest { 0 }, sensitivityRequest { 0 };
    std::uint32_t nextStamp = 1;   // message thread
};
