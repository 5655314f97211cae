/*
 * Builds the mastering panel, links it to the HUD and its two timers, and keeps the drawn tone
 * curve and the display-only subsonic filter in step with the settings. The constructor fills the
 * curve frequencies, crossovers and waterfall before building the controls, so the first setView
 * sees them ready. The destructor unhooks the HUD and look-and-feel before the members go.
 */
#include "effects/finalizer/TavroFinalizer.h"

#include <cmath>

TavroFinalizer::TavroFinalizer (TavroFinalizerHUD* hudToFeed)
    : hud (hudToFeed)
{
    issueMarkers.reserve (maxIssueMarkers + 1);

    // The switch keeps its own mirror; the processor reads that one.
    dcFilterSource = &dcFilterButton.atomicState();

    setLookAndFeel (&knobLookAndFeel);
    batchTimer.onTick = [this] { runBatch(); };
    startTimerHz (1000);

    // Each point sits 1/9.6 octave above the last: point 0 is at 20 Hz, point 95 at about 19 kHz.
    for (size_t i = 0; i < curvePoints.size(); ++i)
        curvePoints[i].frequency = 20.0f * std::pow (2.0f, (float) i / 9.6f);

    const float dynamicsCrossovers[] = { 120.0f, 500.0f, 4000.0f, 20000.0f };
    for (size_t k = 0; k < dynamicsBands.size(); ++k)
        dynamicsBands[k].crossoverHz = dynamicsCrossovers[k];

    // The METER view's waterfall history, all rows silent.
    waterfallHistory.assign ((size_t) waterfallRows, std::vector<float> ((size_t) waterfallBins, 0.0f));

    buildControls();
    addHelpTexts();
    setView (currentView);

    if (hud != nullptr)
        hud->onTruePeakClicked = [this] { resetTruePeak(); };
}

TavroFinalizer::~TavroFinalizer()
{
    // The callback captures this, so it is cleared before the panel goes away.
    if (hud != nullptr)
        hud->onTruePeakClicked = nullptr;

    setLookAndFeel (nullptr);
    batchTimer.stopTimer();
    stopTimer();
}

void TavroFinalizer::resetTruePeak() noexcept
{
    processor.requestTruePeakReset();
    truePeakDb = dsp::TruePeakMeter::toDecibels (0.0f);
    if (hud != nullptr)
    {
        hud->truePeakDb = truePeakDb;
        hud->repaintIfChanged();
    }
}

void TavroFinalizer::updateToneCurve()
{
    const float sub = subDb.load(), body = bodyDb.load(), presence = presenceDb.load();
    const float air = airDb.load(), tame = tameDb.load(), tilt = tiltDb.load();

    auto bell = [] (float f, float centre, float sigma)
    {
        // Distance in octaves scaled by sigma. For body at 400 Hz, this is 1/0.75 = 1.33, giving
        // about 0.41 of the gain.
        const float octaves = std::log2 (f / centre) / sigma;
        return std::exp (-0.5f * octaves * octaves);
    };

    for (auto& point : curvePoints)
    {
        const float f = point.frequency;
        // Sub ramps from full at 20 Hz to none at 120 Hz. Air ramps from none at 6 kHz to full at
        // 14 kHz. Tilt runs from -1 at 125 Hz to +1 at 8 kHz.
        point.gainDb = sub * juce::jlimit (0.0f, 1.0f, (120.0f - f) / 100.0f)
                     + body * bell (f, 200.0f, 0.75f)
                     + presence * bell (f, 3000.0f, 0.6f)
                     + air * juce::jlimit (0.0f, 1.0f, (f - 6000.0f) / 8000.0f)
                     + tame * bell (f, 7000.0f, 0.6f)
                     + tilt * juce::jlimit (-3.0f, 3.0f, std::log2 (f / 1000.0f)) / 3.0f;
    }
    repaint();
}

void TavroFinalizer::resetCurve()
{
    for (auto& point : curvePoints)
        point.gainDb = 0.0f;
    repaint();
}

void TavroFinalizer::updateSubsonicFilter()
{
    const double rate = getSampleRate();
    // A zero cutoff or an unprepared rate keeps the previous coefficients.
    if (subsonicHz == 0 || rate <= 0.0)
        return;

    const double w = juce::MathConstants<double>::twoPi * subsonicHz / rate;
    // A Q of about 0.707; coefficients are divided by a0 and stored as b0, b1, b2, a1, a2.
    const double alpha = std::sin (w) / 1.414;
    const double d = 1.0 + alpha;
    const double c = std::cos (w);
    subsonicFilter = { (float) ((1.0 + c) * 0.5 / d), (float) (-(1.0 + c) / d), (float) ((1.0 + c) * 0.5 / d),
                       (float) (-2.0 * c / d), (float) ((1.0 - alpha) / d) };
}
