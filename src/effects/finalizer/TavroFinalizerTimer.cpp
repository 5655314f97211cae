#include "effects/finalizer/TavroFinalizer.h"

#include "controls/OnScreen.h"

#include <cmath>

namespace
{
    struct TabHelp { const char* range; const char* description; };
    const TabHelp tabHelp[] = {
        { "Module Tab", "Controls: All processing - EQ, dynamics, stereo, saturation, limiter" },
        { "Module Tab", "Metering: LUFS loudness, spectrum analyzer, correlation" },
        { "Module Tab", "WavePlayer: Audio player, recorder, file browser, transport" },
    };
}

void TavroFinalizer::timerCallback()
{
    runTicks (1);
    chooseTickRate();
}

void TavroFinalizer::runTicks (int count)
{
    for (int i = 0; i < count; ++i)
    {
        animationTime += 0.001f;

        tickPlayer();

        // A bypassed finalizer measures nothing: its peak holds, as its loudness does, and
        // the display says both are held.
        if (! bypassed.load (std::memory_order_relaxed))
        {
            decayPeak (peakLeft, peakDecayPerTick);
            decayPeak (peakRight, peakDecayPerTick);
        }

        ageIssueMarkers();
        analysePlaybackWindow();
    }

    readLoudness();

    if (hud != nullptr && hud->isVisible())
        feedHud();

    if (controls::isOnScreen (*this))
        repaint();
}

bool TavroFinalizer::hasNothingToShow() const
{
    return ! controls::isOnScreen (*this) && (hud == nullptr || ! hud->isVisible())
           && ! playing.load() && ticksSinceRender >= renderOwnershipTicks;
}

void TavroFinalizer::chooseTickRate()
{
    // A millisecond timer costs a wake-up of the window's thread and of the framework's timer
    // thread every millisecond, whatever the tick does. While nothing of the panel is on screen
    // and neither player moves, the same ticks run in batches 30 times a second instead: every
    // step that counts ticks (decays, ageing, the analysis and its learning) counts as many as
    // the time that passed, so the panel shows the same when it opens.
    const bool idle = hasNothingToShow();

    if (idle && isTimerRunning())
    {
        stopTimer();
        lastBatchMs = batchClockMs();
        batchTimer.startTimer (idleBatchMs);   // due with the window's other frames
    }
    else if (! idle && batchTimer.isTimerRunning())
    {
        batchTimer.stopTimer();
        startTimerHz (1000);
    }
}

void TavroFinalizer::runBatch()
{
    // Whole milliseconds only; the part of one left over counts in the next batch. A gap longer
    // than a batch may hold (the machine paused) is dropped rather than caught up with.
    const auto now = batchClockMs();
    const auto ticks = juce::jlimit (0, maxTicksPerBatch, (int) std::floor (now - lastBatchMs));
    lastBatchMs = ticks < maxTicksPerBatch ? lastBatchMs + ticks : now;

    runTicks (ticks);
    chooseTickRate();
}

void TavroFinalizer::tickPlayer()
{
    if (wavePlayer.takeEnded())
        playButton.setToggleState (false, juce::dontSendNotification);

    // While the audio thread renders the player it owns the position. Device blocks arrive
    // many ticks apart, so the tick takes the position back only after renders have been
    // absent for longer than any block lasts.
    const auto calls = wavePlayer.renderCallCount();
    if (calls != renderCallsSeen)
    {
        renderCallsSeen = calls;
        ticksSinceRender = 0;
    }
    else if (ticksSinceRender < renderOwnershipTicks)
    {
        ++ticksSinceRender;
    }
    const bool rendering = ticksSinceRender < renderOwnershipTicks;

    if (rendering || ! playing.load() || playerLength.load() <= 0)
        return;

    if (! wavePlayer.advanceWithoutRender ((double) (playerSampleRate.load() / 1000)))
        playButton.setToggleState (false, juce::dontSendNotification);
}

void TavroFinalizer::ageIssueMarkers()
{
    for (size_t i = 0; i < issueMarkers.size();)
    {
        auto& marker = issueMarkers[i];
        marker.rise += 0.008f;
        marker.life -= 0.001f;

        if (marker.life <= 0.0f)
            issueMarkers.erase (issueMarkers.begin() + (std::ptrdiff_t) i);
        else
            ++i;
    }
}

void TavroFinalizer::readLoudness()
{
    const auto& meter = processor.loudness();
    integratedLufs = meter.integratedLufs();
    shortTermLufs = meter.shortTermLufs();
    momentaryLufs = meter.momentaryLufs();
    loudnessRange = meter.loudnessRangeLu();
    // Not the falling meter peak.
    truePeakDb = dsp::TruePeakMeter::toDecibels (processor.truePeak().highest());
}

void TavroFinalizer::feedHud()
{
    hud->integratedLufs = integratedLufs;
    hud->shortTermLufs = shortTermLufs;
    hud->momentaryLufs = momentaryLufs;
    hud->truePeakDb = truePeakDb;
    hud->loudnessRange = loudnessRange;
    hud->readingsHeld = bypassed.load();

    auto hovered = [this] (juce::Component& c, bool includeChildren)
    {
        return hoverProbe ? hoverProbe (c, includeChildren) : c.isMouseOver (includeChildren);
    };

    for (const auto& [component, info] : helpTexts)
    {
        if (component != nullptr && component->isVisible() && hovered (*component, true))
        {
            hud->setHoverText (info.name, info.unit, info.description);
            return;
        }
    }

    for (size_t i = 0; i < viewTabs.size(); ++i)
    {
        if (hovered (viewTabs[i], false))
        {
            hud->setHoverText (viewTabs[i].getButtonText(), tabHelp[i].range, tabHelp[i].description);
            return;
        }
    }

    hud->hoverActive = false;
    hud->repaintIfChanged();
}
