// FRAZZLE (a one-shot jolt of up to five feature pairs) and MUTATE (five seconds of random
// drift of all ten features, then an easing back to where they were).
#include "effects/imager/MultiEffectImagerPro.h"

#include <cmath>

namespace
{
    constexpr int numFeatures = ImagerFeatures::numFeatures;
    constexpr float mutationSeconds = 5.0f;

    // Keeps a feature in its range: panX -1..1, rateFactor 0.5..2, the rest 0..1.
    float clampFeature (int index, float value) noexcept
    {
        return juce::jlimit (ImagerFeatures::minimum (index), ImagerFeatures::maximum (index), value);
    }

    // Indices into ImagerFeatures::feature; the order must stay that of featureMembers, panX first
    // and warmth last.
    enum FeatureIndex { panX, panAmount, rateFactor, brightness, contrast, saturation, edgeDensity, complexity, depth, warmth };
}

void MultiEffectImagerPro::frazzleClicked()
{
    frazzleFlash = true;
    // The start is read before the timer is set, so the 200 ms count from the click.
    frazzleFlashStartMs = glowClockMs();
    applyFrazzle();
    repaint();
    endGlowWhenDue (glowMs);
}

void MultiEffectImagerPro::endGlowWhenDue (int delayMs)
{
    // The framework's timer may call a delayed function early (it counts from its thread's last
    // wake), so the glow's end is read off the clock, and a call that comes early looks again.
    juce::Component::SafePointer<MultiEffectImagerPro> safeThis (this);
    // A second FRAZZLE during the glow moves the start, so the first call finds time left and
    // waits again; the SafePointer drops the call if the panel is gone.
    juce::Timer::callAfterDelay (delayMs, [safeThis]
    {
        auto* panel = safeThis.getComponent();
        if (panel == nullptr || ! panel->frazzleFlash)
            return;

        const auto left = panel->frazzleFlashStartMs + glowMs - panel->glowClockMs();
        if (left > 0.0)
        {
            // A call at 195 ms finds 5 ms left and looks again then; jmax and ceil turn a fraction
            // such as 0.3 ms into 1 ms, never 0.
            panel->endGlowWhenDue (juce::jmax (1, (int) std::ceil (left)));
            return;
        }

        panel->frazzleFlash = false;
        panel->repaint();
    });
}

void MultiEffectImagerPro::applyFrazzle()
{
    auto random = randomSource();
    applyFrazzle (random);
}

void MultiEffectImagerPro::applyFrazzle (juce::Random& random)
{
    static constexpr FeatureIndex pairs[5][2] = {
        { panX, panAmount }, { contrast, edgeDensity }, { depth, brightness }, { complexity, rateFactor }, { saturation, warmth }
    };

    for (const auto& pair : pairs)
    {
        // Each pair is jolted on a coin flip, so anywhere from none to all five change.
        if (! random.nextBool())
            continue;

        // One amount of 0.15..0.30 and one sign per pair; rateFactor, whose range is 1.5 wide,
        // takes 1.5 times it, so 0.2 moves it by 0.3.
        const float amount = random.nextFloat() * 0.15f + 0.15f;
        const float delta = random.nextBool() ? amount : -amount;
        const float secondDelta = pair[1] == rateFactor ? 1.5f * delta : delta;

        features.feature (pair[0]) = clampFeature (pair[0], features.feature (pair[0]) + delta);
        features.feature (pair[1]) = clampFeature (pair[1], features.feature (pair[1]) + secondDelta);
    }

    // Published and announced even when no pair was drawn.
    publishFeatures();
    statusLabel.setText ("FRAZZLE applied!", juce::dontSendNotification);
}

void MultiEffectImagerPro::startMutation()
{
    if (mutating || reverting)
        return;

    auto random = randomSource();
    startMutation (random);
}

void MultiEffectImagerPro::startMutation (juce::Random& random)
{
    // Checked again because the seeded overload can be called on its own.
    if (mutating || reverting)
        return;

    for (int i = 0; i < numFeatures; ++i)
        mutationSaved[(size_t) i] = features.feature (i);
    for (auto& rate : mutationRate)
        rate = random.nextFloat() * 0.09f + 0.01f;
    for (auto& direction : mutationDirection)
        direction = random.nextBool() ? 1 : -1;

    mutating = true;
    reverting = false;
    mutationElapsed = 0.0f;
    shownTicks.resume();
    showMutateState();
    statusLabel.setText ("MUTATING...", juce::dontSendNotification);
}

void MultiEffectImagerPro::stepMutation (float dt)
{
    if (mutating)
    {
        mutationElapsed += dt;
        for (int i = 0; i < numFeatures; ++i)
            features.feature (i) = clampFeature (i, features.feature (i)
                                                      + (float) mutationDirection[(size_t) i] * mutationRate[(size_t) i] * dt);

        auto random = randomSource();
        // Each direction flips with a 2% chance per tick, so the drift wanders rather than running
        // straight.
        for (auto& direction : mutationDirection)
            if (random.nextFloat() < 0.02f)
                direction = -direction;

        // The tick that reaches five seconds still drifts; the way back starts with the next one.
        if (mutationElapsed >= mutationSeconds)
        {
            mutating = false;
            reverting = true;
            showMutateState();
            statusLabel.setText ("Reverting...", juce::dontSendNotification);
        }
        publishFeatures();
        return;
    }

    if (! reverting)
        return;

    // Each feature returns at 0.05 per second, capped at what is left so it never overshoots: one
    // 0.3 away takes six seconds.
    const float step = dt * 0.05f;
    bool finished = true;
    for (int i = 0; i < numFeatures; ++i)
    {
        auto& value = features.feature (i);
        const float diff = mutationSaved[(size_t) i] - value;
        // Within 0.001 the saved value is put back exactly; any feature moved this tick keeps the
        // return going, so completion comes on a tick that moves nothing.
        if (std::abs (diff) > 0.001f)
        {
            value += std::copysign (juce::jmin (std::abs (diff), step), diff);
            finished = false;
        }
        else
        {
            value = mutationSaved[(size_t) i];
        }
    }

    if (finished)
    {
        reverting = false;
        showMutateState();
        statusLabel.setText ("Mutation complete", juce::dontSendNotification);
    }
    publishFeatures();
}

void MultiEffectImagerPro::showMutateState()
{
    // Bright red while drifting, brown while returning, darker red when idle; the text turns
    // yellow while either runs.
    const auto button = mutating ? 0xffff4444u : reverting ? 0xff886644u : 0xffcc3333u;
    const auto text = mutating || reverting ? 0xffffcc00u : 0xff000000u;
    mutateButton.setColour (juce::TextButton::buttonColourId, juce::Colour (button));
    mutateButton.setColour (juce::TextButton::textColourOffId, juce::Colour (text));
}
