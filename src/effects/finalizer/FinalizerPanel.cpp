#include "effects/finalizer/FinalizerPanel.h"

#include "controls/OnScreen.h"
#include "effects/finalizer/TavroFinalizer.h"
#include "platform/FileNames.h"

namespace
{
    const juce::Colour captionBlue (0xff88ccff);

    // The row names stand on the lower, darker half of the panel's face: the caption blue
    // deepened until it reads there.
    const juce::Colour rowNameBlue (0xff2d4354);

    // The title on the panel's pale top: the caption blue deepened likewise.
    const juce::Colour titleBlue (0xff476a85);

    void styleSectionLabel (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (juce::Font ("Times New Roman", 11.0f, juce::Font::bold | juce::Font::italic));
        label.setColour (juce::Label::textColourId, rowNameBlue);
        label.setJustificationType (juce::Justification::centredRight);
    }
}

FinalizerPanel::FinalizerPanel (TavroFinalizer* finalizerToSteer)
    : finalizer (finalizerToSteer)
{
    startTimer (33);

    // The scope fills its whole face: the panel's own face under it need not be drawn first.
    widthScope.setOpaque (true);
    addAndMakeVisible (widthScope);
    addAndMakeVisible (messagePanel);

    titleLabel.setText ("FINALIZER", juce::dontSendNotification);
    titleLabel.setFont (juce::Font ("Times New Roman", 16.0f, juce::Font::bold | juce::Font::italic));
    titleLabel.setColour (juce::Label::textColourId, titleBlue);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (titleLabel);

    buildToneKnobs();
    addAndMakeVisible (waveformView);
    buildBandSection();
    buildCharacterKnobs();
    buildButtons();

    statusLabel.setText ("No file loaded", juce::dontSendNotification);
    statusLabel.setFont (juce::Font ("Consolas", 11.0f, juce::Font::plain));
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (0xff444444));
    addAndMakeVisible (statusLabel);
}

FinalizerPanel::~FinalizerPanel()
{
    stopTimer();

    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

void FinalizerPanel::styleKnob (juce::Slider& knob, const juce::String& caption, double min, double max,
                                double step, double doubleClickValue)
{
    knob.setLookAndFeel (&knobLookAndFeel);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setRange (min, max, step);
    knob.setDoubleClickReturnValue (true, doubleClickValue);
    knob.setName (caption);
    addAndMakeVisible (knob);
}

void FinalizerPanel::buildToneKnobs()
{
    const char* const captions[] = { "SUB", "BODY", "PRES", "AIR", "TAME", "TILT" };
    const auto knobs = toneKnobs();

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = *knobs[i];
        // TAME only cuts.
        styleKnob (knob, captions[i], -6.0, knobs[i] == &tameKnob ? 0.0 : 6.0, 0.01, 0.0);

        if (finalizer == nullptr)
            continue;

        std::atomic<float>* const gains[] = { &finalizer->subDb, &finalizer->bodyDb, &finalizer->presenceDb,
                                              &finalizer->airDb, &finalizer->tameDb, &finalizer->tiltDb };
        knob.linkMirror (gains[i]);

        // The gain is already in place through the mirror; the sections follow at once so the
        // next block hears it.
        knob.onValueChange = [this]
        {
            finalizer->updateToneCurve();
            finalizer->updateEqCoefficients();
        };
    }
}

void FinalizerPanel::buildBandSection()
{
    for (size_t band = 0; band < bandNames.size(); ++band)
    {
        auto& widthKnob = bandWidthKnobs[band];
        auto& driveKnob = bandDriveKnobs[band];
        auto& modeBox = bandModeBoxes[band];

        // Widths start where the sound starts (1, unchanged); a knob at 0 would collapse its
        // band to mono the first time any of them is touched.
        styleKnob (widthKnob, bandNames[band], 0.0, 2.0, 0.01, 1.0);
        widthKnob.setValue (1.0, juce::dontSendNotification);
        styleKnob (driveKnob, bandNames[band], 0.0, 2.0, 0.01, 1.0);

        modeBox.addItem ("Mono", 1);
        modeBox.addItem ("Stereo", 2);
        modeBox.addItem ("M/S", 3);
        modeBox.setJustificationType (juce::Justification::centred);
        modeBox.setSelectedId (2, juce::dontSendNotification);
        addAndMakeVisible (modeBox);

        if (finalizer == nullptr)
            continue;

        widthKnob.linkMirror (&finalizer->bandWidth[band]);
        driveKnob.linkMirror (&finalizer->bandDrive[band]);
        widthKnob.onValueChange = [this] { refreshScopeLevels (finalizer->readMeters()); };
        driveKnob.onValueChange = [this] { refreshScopeLevels (finalizer->readMeters()); };
        modeBox.onChange = [this, band]
        {
            finalizer->bandMode[band].store (bandModeBoxes[band].getSelectedId());
            refreshScopeLevels (finalizer->readMeters());
        };
    }

    styleSectionLabel (widthLabel, "WIDTH");
    addAndMakeVisible (widthLabel);
    styleSectionLabel (distLabel, "DIST");
    addAndMakeVisible (distLabel);
}

void FinalizerPanel::buildCharacterKnobs()
{
    // A knob that starts away from 0 announces its start value once the message loop runs, so its
    // callback puts the panel's start into the sound shortly after the panel is built; a knob
    // starting at 0 announces nothing and the sound keeps what it has.
    const auto announceStart = [] (ParamSlider& knob, double start)
    {
        if (start != 0.0)
            knob.setValueNotifyingLater (start);
    };

    // Amounts shown in percent; the sound reads fractions.
    const auto percent = [this, announceStart] (ParamSlider& knob, const char* caption, double max, double start,
                                                std::atomic<float> TavroFinalizer::* amount, float limit)
    {
        styleKnob (knob, caption, 0.0, max, 0.1, start);
        announceStart (knob, start);

        if (finalizer != nullptr)
            knob.onValueChange = [this, &knob, amount, limit]
            {
                (finalizer->*amount).store (juce::jlimit (0.0f, limit, (float) knob.getValue() / 100.0f));
            };
    };

    // Knobs whose value is the parameter itself share its atomic: linking takes the sound's value,
    // then a start away from 0 is announced and, through the mirror, written back.
    const auto direct = [this, announceStart] (ParamSlider& knob, const char* caption, double min, double max,
                                               double step, double start, std::atomic<float>* parameter)
    {
        styleKnob (knob, caption, min, max, step, start);
        if (finalizer != nullptr)
            knob.linkMirror (parameter);
        announceStart (knob, start);
    };

    percent (densityKnob, "DENSITY", 100.0, 30.0, &TavroFinalizer::densityAmount, 1.0f);
    percent (articKnob, "ARTIC", 100.0, 25.0, &TavroFinalizer::articAmount, 1.0f);
    percent (residueKnob, "RESIDUE", 100.0, 20.0, &TavroFinalizer::residueAmount, 1.0f);
    percent (motionKnob, "MOTION", 20.0, 0.0, &TavroFinalizer::motionAmount, 0.2f);

    styleSectionLabel (atomizeLabel, "ATOMIZE");
    addAndMakeVisible (atomizeLabel);

    percent (aboveKnob, "ABOVE", 100.0, 0.0, &TavroFinalizer::aboveAmount, 1.0f);
    percent (belowKnob, "BELOW", 100.0, 0.0, &TavroFinalizer::belowAmount, 1.0f);

    const auto param = [this] (std::atomic<float> TavroFinalizer::* member)
    {
        return finalizer != nullptr ? &(finalizer->*member) : nullptr;
    };
    direct (leftMixKnob, "L MIX", 0.0, 1.0, 0.001, 1.0, param (&TavroFinalizer::leftMix));
    direct (rightMixKnob, "R MIX", 0.0, 1.0, 0.001, 1.0, param (&TavroFinalizer::rightMix));
    direct (widthKnob, "WIDTH", 0.0, 3.0, 0.01, 1.0, param (&TavroFinalizer::width));
    direct (asymKnob, "ASYM", -90.0, 90.0, 0.1, 0.0, param (&TavroFinalizer::asymmetryDeg));
    direct (rotateKnob, "ROTATE", -45.0, 45.0, 0.1, 0.0, param (&TavroFinalizer::rotateDeg));

    // The scope shows the image settings whether or not there is a finalizer to steer.
    const std::pair<ParamSlider*, StereoWidthScope::Value> imageKnobs[] = {
        { &widthKnob, StereoWidthScope::width }, { &asymKnob, StereoWidthScope::asymmetry },
        { &rotateKnob, StereoWidthScope::rotation }
    };
    for (const auto& [knob, target] : imageKnobs)
    {
        knob->onValueChange = [this, knob = knob, target = target]
        {
            widthScope.targetValues[(size_t) target] = (float) knob->getValue();
        };

        // Their names stand on the scope's near-black face.
        knob->setColour (knobCaptionColourId, captionBlue);
    }
}

void FinalizerPanel::buildButtons()
{
    hudButton.setClickingTogglesState (true);
    hudButton.setLookAndFeel (&metallicLookAndFeel);
    hudButton.onClick = [this]
    {
        if (onHudToggled)
            onHudToggled (hudButton.getToggleState());
    };
    addAndMakeVisible (hudButton);

    bypassButton.setClickingTogglesState (true);
    bypassButton.setLookAndFeel (&metallicLookAndFeel);
    bypassButton.onClick = [this]
    {
        if (finalizer != nullptr)
            finalizer->bypassed.store (bypassButton.getToggleState());
    };
    addAndMakeVisible (bypassButton);
}

//==============================================================================
void FinalizerPanel::refreshScopeLevels (const FinalizerMeters& meters)
{
    widthScope.targetValues[StereoWidthScope::midLevel] = juce::jlimit (0.0f, 1.0f, meters.midRms);
    widthScope.targetValues[StereoWidthScope::sideLevel] = juce::jlimit (0.0f, 1.5f, meters.sideRms);
}

void FinalizerPanel::dropAnalysisMarkers (const FinalizerFeatures& f, double pos)
{
    if ((f.rmsLeft + f.rmsRight) * 0.5f <= 0.001f)
        return;

    const float peak = std::max (f.peakHoldLeft, f.peakHoldRight);

    if (f.clipping)
        waveformView.addAnalysisDot (pos, peak > 0.0f ? 0.95f : -0.95f, 2, 1.0f);
    if (f.phaseProblem && f.correlation < -0.2f)
        waveformView.addAnalysisTick (pos, 0.0f, 3, std::abs (f.correlation));
    if (f.overCompressed && f.crestDb < 5.0f)
        waveformView.addAnalysisDot (pos, 0.0f, 4, 1.0f - f.crestDb / 6.0f);
    if (f.dcOffset)
        waveformView.addAnalysisTick (pos, f.dcLeft > 0.0f ? 0.1f : -0.1f, 5,
                                      20.0f * std::max (std::abs (f.dcLeft), std::abs (f.dcRight)));
    if (peak > 0.9f && peak < 0.99f)
        waveformView.addAnalysisDot (pos, peak, 0, (peak - 0.9f) * 10.0f);
}

void FinalizerPanel::timerCallback()
{
    // A hidden panel's words are written when it is shown, not thirty times a second behind
    // another panel while the file plays; its scope is simply there when it is shown.
    const bool panelShown = isVisible();

    // The file the panel shows, not a fixed "No file loaded" beside a loaded file's waveform.
    if (const auto status = waveformView.isFileLoaded() ? platform::fileNameOf (waveformView.getFilePath())
                                                        : juce::String ("No file loaded");
        statusLabel.getText() != status)
        statusLabel.setText (status, juce::dontSendNotification);

    if (finalizer != nullptr)
    {
        const int rate = finalizer->playerSampleRate.load();
        double pos = rate > 0 ? std::floor (finalizer->playPosition.load()) / rate : 0.0;

        // Once the view shows the main file, the main window moves its play head: the player's
        // own position stands still (at 0) while the main transport plays.
        if (slavedToMain)
        {
            pos = waveformView.getPlayPosition();
        }
        else
        {
            // The view shows the whole file; the player's copy may hold only its first minutes.
            const auto* overview = waveformView.getOverview();
            const double len = overview != nullptr && overview->getLengthSeconds() > 0.0
                                 ? overview->getLengthSeconds()
                                 : rate > 0 ? (double) finalizer->playerLength.load() / rate : 0.0;
            waveformView.setPlayPosition (pos, len);
        }

        // One copy per tick: the audio thread only try-locks the meters to publish them, so
        // every extra read here is a chance for a block's values to be dropped.
        const auto meters = finalizer->readMeters();
        refreshScopeLevels (meters);
        dropAnalysisMarkers (meters.features, pos);

        if (panelShown)
            describeSignal (meters.features);
    }

    // The scope eases toward its targets and, once there, stands still: it is drawn again only
    // when a value it shows moved.
    if (! panelShown)
    {
        widthScope.displayValues = widthScope.targetValues;
        return;
    }

    const auto shown = widthScope.displayValues;
    for (size_t i = 0; i < widthScope.displayValues.size(); ++i)
        widthScope.displayValues[i] += (widthScope.targetValues[i] - widthScope.displayValues[i]) * 0.15f;
    if (widthScope.displayValues != shown)
        widthScope.repaintChanged (shown);
}

void FinalizerPanel::visibilityChanged()
{
    if (isVisible() && finalizer != nullptr)
        describeSignal (finalizer->readMeters().features);
}

void FinalizerPanel::describeSignal (const FinalizerFeatures& features)
{
    messagePanel.setText (TavroFinalizer::describeSignalCharacter (features, finalizer->shortTermLufs,
                                                                   finalizer->bypassed.load()));
}

bool FinalizerPanel::AIMsgPanel::setText (const juce::String& newText)
{
    if (newText == text)
        return false;

    text = newText;
    ++textChanges;
    repaint();
    return true;
}
