#include <gtest/gtest.h>

#include "engines/AnalysisRequests.h"
#include "engines/IntensityGovernor.h"
#include "engines/TransientDetector.h"

#include <cmath>
#include <limits>

namespace analysis_requests_test
{

// What the menus ask of an engine's analysis modules arrives whole at the next block, in the
// order it was asked for.

namespace
{
    struct Modules
    {
        Modules()
        {
            detector.prepare (48000.0);
            governor.prepare (48000.0, 512);
        }

        TransientDetector detector;
        IntensityGovernor governor;
    };

    bool sameSettings (const TransientDetector& a, const TransientDetector& b)
    {
        return a.onThreshold == b.onThreshold && a.offThreshold == b.offThreshold && a.refractoryMs == b.refractoryMs
               && a.cusumHigh == b.cusumHigh && a.cusumLow == b.cusumLow && a.envelope.attackMs == b.envelope.attackMs
               && a.envelope.holdMs == b.envelope.holdMs && a.envelope.releaseMs == b.envelope.releaseMs;
    }
}

TEST (AnalysisRequests, DetectorChangesApplyInTheOrderAskedAndOnlyAtApply)
{
    // Each step is a preset (0..3) or, when negative, a sensitivity of -step / 10.
    const std::vector<std::vector<int>> orders = { { 2 }, { -8 }, { 3, -2 }, { -2, 3 }, { 0, -5, 1 }, { -5, 0, -9 } };

    for (const auto& order : orders)
    {
        Modules engine, reference;
        AnalysisRequests requests;

        for (const int step : order)
        {
            if (step >= 0)
            {
                requests.requestDetectorPreset (step);
                reference.detector.applyPreset (step);
            }
            else
            {
                requests.requestDetectorSensitivity ((float) -step / 10.0f);
                reference.detector.setSensitivity ((float) -step / 10.0f);
            }
        }

        // Only the last preset and the last sensitivity wait; replaying the last of each in the
        // order asked gives what every step in turn gives, since each sets the fields it owns.
        const Modules untouched;
        EXPECT_TRUE (sameSettings (engine.detector, untouched.detector));
        requests.apply (engine.detector, engine.governor);
        EXPECT_TRUE (sameSettings (engine.detector, reference.detector)) << order.size() << " " << order.front();

        // Taken once: a second apply changes nothing.
        engine.detector.onThreshold = 0.9f;
        requests.apply (engine.detector, engine.governor);
        EXPECT_EQ (engine.detector.onThreshold, 0.9f);
    }
}

TEST (AnalysisRequests, GovernorStateAndRefusedValues)
{
    // (asked, state after apply): the state is clamped to the governor's six.
    const std::pair<int, int> states[] = { { 5, 5 }, { 0, 0 }, { 3, 3 }, { 9, 5 }, { -2, 0 } };
    for (const auto& [asked, expected] : states)
    {
        Modules m;
        m.governor.state = 2;
        AnalysisRequests requests;
        requests.requestGovernorState (asked);
        requests.apply (m.detector, m.governor);
        EXPECT_EQ (m.governor.state, expected) << asked;
    }

    // A preset outside 0..3 and a sensitivity that is not a number are not requests at all.
    Modules m;
    const Modules untouched;
    AnalysisRequests requests;
    requests.requestDetectorPreset (4);
    requests.requestDetectorPreset (-1);
    requests.requestDetectorSensitivity (std::numeric_limits<float>::quiet_NaN());
    requests.apply (m.detector, m.governor);
    EXPECT_TRUE (sameSettings (m.detector, untouched.detector));
    EXPECT_EQ (m.governor.state, untouched.governor.state);
}
}  // namespace analysis_requests_test
