/*
 * Builds the recording panel: it points the capture at this window's level meter and analysis,
 * creates and styles every button, box, slider and knob, places them at fixed offsets from the
 * panel's size, and paints the frame around them. The controls call back into this window through
 * lambdas. The knobs and the source box write values that other code reads, and the zoom buttons
 * and keys share waveformZoom and waveformScroll with the waveform display. The destructor stops
 * the timer and the file chooser before it lets go of pending writes, all within one 250 ms wait,
 * and then removes the bounce files.
 */
#include "recording/RecordingWindow.h"

#include "recording/CaptureKeys.h"

namespace
{
    // The colour of the italic captions INPUT, CHANNELS, INPUT GAIN and ZOOM.
    const juce::Colour captionColour (0xffaaccee);

    // The text is set without a notification, so no label listener fires while the panel is being
    // built.
    void styleLabel (juce::Label& label, const juce::String& text, const juce::Font& font, juce::Colour colour,
                     juce::Justification justification = juce::Justification::centredLeft)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (font);
        label.setColour (juce::Label::textColourId, colour);
        label.setJustificationType (justification);
    }

    juce::Font timesFont (float height, int style)
    {
        return juce::Font ("Times New Roman", height, style);
    }

    // Zoom is multiplied or divided by 1.5 and held between 1 and 32. For example, eight zoomIn
    // steps from 1 give about 25.6, and a ninth would give 38.4, which is clamped to 32.
    constexpr float maxZoom = 32.0f;
    constexpr float zoomStep = 1.5f;
}

RecordingWindow::RecordingWindow()
{
    // The capture holds these by pointer. They are set here, before the timer is started at the
    // end of the constructor.
    capture.meter = &inputLevelMeter;
    capture.analysis = analysis.get();

    // The panel covers the main window's knobs and views. Opaque, a frame of its displays stops
    // there; otherwise everything under them is drawn first, 30 times a second while it plays.
    setOpaque (true);

    // Over the panel, where the user's eyes are, not wherever the screen's middle happens to be.
    showAlert = [this] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (icon, title, message, {}, this);
    };

    // The callback gets the chosen file and whether the dialog already asked about replacing it.
    // The dialog is launched with an overwrite warning.
    launchSaveChooser = [] (platform::FileDialog& chooser, std::function<void (const juce::File&, bool)> onChosen)
    {
        chooser.launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                 | juce::FileBrowserComponent::warnAboutOverwriting,
                             [onChosen] (const platform::FileDialog& done)
                             {
                                 onChosen (done.getResult(), done.askedBeforeReplacing (done.getResult()));
                             });
    };

    // The panel starts hidden. When it is shown, visibilityChanged fills in the format line.
    setVisible (false);

    // These owner pointers let the title bar and both displays reach this window. The waveform
    // display reads its options and take from it and writes its zoom and scroll.
    titleBar.owner = this;
    waveformDisplay.owner = this;
    spectrumDisplay.owner = this;
    closeButton.onClick = [this] { close(); };

    for (auto* part : std::initializer_list<juce::Component*> { &waveformDisplay, &spectrumDisplay, &titleBar, &closeButton })
        addAndMakeVisible (*part);

    // This text is short-lived. The source box's asynchronous notification from buildSourceRow
    // later runs sourceChanged, which replaces it.
    styleLabel (statusLabel, "READY: Recording App Audio", timesFont (11.0f, juce::Font::bold | juce::Font::italic),
                juce::Colour (0xff00ff00));
    addAndMakeVisible (statusLabel);

    buildButtons();
    buildSourceRow();
    buildGainRow();
    buildKnobs();

    // The button toggles itself, and its click handler copies the state into monitorEnabled.
    // keyPressed relies on this by toggling with a synchronous notification.
    monitorButton.setClickingTogglesState (true);
    monitorButton.onClick = [this] { monitorEnabled = monitorButton.getToggleState(); };
    addAndMakeVisible (monitorButton);

    // Starts the analysis displays from an empty history.
    resetDisplays();
    setWantsKeyboardFocus (true);
    // The timer interval is 8 ms. The destructor stops the timer first, so no tick runs while
    // members are being torn down.
    startTimer (8);
}

RecordingWindow::~RecordingWindow()
{
    stopTimer();
    closeAudioSettings();
    // Dropping the chooser means its result callback can no longer arrive during teardown.
    fileChooser.reset();
    // A write held by a stalled disk is let go of, not waited for long: its hidden file goes
    // (now, or once the disk answers), and a bounce's file too. All of them share one wait.
    const auto deadline = juce::Time::getMillisecondCounter() + 250;
    // Subtracts in signed 64-bit so that a counter past the deadline goes negative instead of
    // wrapping, and the result is clamped to 0..250. For example, deadline 1000 and counter 1100
    // give -100, which becomes 0. Later writes get only what earlier ones left.
    const auto left = [deadline] { return (int) juce::jlimit<juce::int64> (0, 250, (juce::int64) deadline - (juce::int64) juce::Time::getMillisecondCounter()); };

    // A write that was producing a bounce returns that file, and a default File otherwise. Each
    // file is collected once so it can be removed at the end.
    for (auto& write : writes)
        if (const auto writingBounce = write->job.stop (left()); writingBounce != juce::File())
            bounceFiles.addIfNotAlreadyThere (writingBounce);

    // The writes are released only after every stop has been asked for. Then playback is stopped
    // and the take ended.
    writes.clear();
    capture.stopPlayback();
    capture.endTake();

    // The last bounce was kept while the main window could still play it. A stalled disk keeps
    // these files a while: the panel goes on without waiting longer.
    TakeWriteJob::removeFiles (bounceFiles, 250);
}

void RecordingWindow::buildButtons()
{
    displayButton.onClick = [this] { showDisplayOptionsMenu(); };
    recordButton.onClick = [this] { toggleRecording(); };
    playButton.onClick = [this] { togglePlayback(); };
    exportButton.onClick = [this] { showExportMenu(); };
    zoomOutButton.onClick = [this] { zoomOut(); };
    fitButton.onClick = [this] { fitZoom(); };
    zoomInButton.onClick = [this] { zoomIn(); };

    for (auto* b : { &displayButton, &recordButton, &playButton, &exportButton, &zoomOutButton, &fitButton,
                     &zoomInButton })
        addAndMakeVisible (*b);

    // These start disabled. keyPressed checks takeLength itself before exporting, because a key
    // press does not go through the disabled button.
    exportButton.setEnabled (false);
    playButton.setEnabled (false);

    styleLabel (zoomLabel, "ZOOM", timesFont (9.0f, juce::Font::italic), captionColour);
    addAndMakeVisible (zoomLabel);
}

void RecordingWindow::buildSourceRow()
{
    styleLabel (inputLabel, "INPUT", timesFont (10.0f, juce::Font::italic), captionColour);
    addAndMakeVisible (inputLabel);

    // The ids 1 to 3 are the values sourceChanged and keyPressed test for. Renumbering them breaks
    // both.
    sourceBox.addItem ("App Audio", 1);
    sourceBox.addItem ("External Input (Mic/Line)", 2);
    sourceBox.addItem ("Ex-In w/ Fx", 3);
    // The asynchronous notification runs sourceChanged after construction. That sets the source
    // flags and the status for App Audio.
    sourceBox.setSelectedId (1, juce::sendNotificationAsync);
    sourceBox.onChange = [this] { sourceChanged(); };
    addAndMakeVisible (sourceBox);

    settingsButton.onClick = [this] { showAudioSettings(); };
    helpButton.onClick = [this] { showInputHelp(); };
    addAndMakeVisible (settingsButton);
    addAndMakeVisible (helpButton);

    // A starting text only. visibilityChanged replaces it through updateFormatLine once the panel
    // is shown.
    styleLabel (infoLabel, "32-bit float | 44100 Hz | Stereo", juce::Font ("Consolas", 9.0f, juce::Font::plain),
                juce::Colour (0xff88aacc), juce::Justification::centred);
    infoLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0xff1a2a3a));
    addAndMakeVisible (infoLabel);

    styleLabel (channelsLabel, "CHANNELS", timesFont (10.0f, juce::Font::italic), captionColour);
    addAndMakeVisible (channelsLabel);

    channelBox.addItem ("Stereo", 1);
    channelBox.addItem ("Mono (L)", 2);
    channelBox.addItem ("Mono (R)", 3);
    channelBox.addItem ("Mono (Mix)", 4);
    channelBox.setSelectedId (1, juce::sendNotificationAsync);
    channelBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff2a4a6a));
    channelBox.setColour (juce::ComboBox::textColourId, juce::Colours::white);
    channelBox.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff4a7a9a));
    addAndMakeVisible (channelBox);
}

void RecordingWindow::buildGainRow()
{
    styleLabel (inputGainLabel, "INPUT GAIN", timesFont (10.0f, juce::Font::italic), captionColour);
    addAndMakeVisible (inputGainLabel);

    inputGainSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    // The gain range is -20 to +20 dB in 0.1 dB steps, starting at 0 dB without a notification.
    inputGainSlider.setRange (-20.0, 20.0, 0.1);
    inputGainSlider.setValue (0.0, juce::dontSendNotification);
    inputGainSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 18);
    inputGainSlider.setTextValueSuffix (" dB");
    inputGainSlider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff1a3a5a));
    inputGainSlider.setColour (juce::Slider::trackColourId, juce::Colour (0xff4a8aba));
    inputGainSlider.setColour (juce::Slider::thumbColourId, juce::Colour (0xffaaccee));
    inputGainSlider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    inputGainSlider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff2a4a6a));
    inputGainSlider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff4a7a9a));
    addAndMakeVisible (inputGainSlider);

    addAndMakeVisible (inputLevelMeter);
}

void RecordingWindow::buildKnobs()
{
    // Each knob runs 0..100 in whole steps and passes on a 0..1 value, so 37 becomes 0.37. The
    // lambda captures the knob by reference, which works because the knobs are members of this
    // window. A double-click returns the knob to 0.
    const auto setUpKnob = [this] (juce::Slider& knob, std::function<void (float)> write)
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob.setRange (0.0, 100.0, 1.0);
        knob.setValue (0.0, juce::sendNotificationAsync);
        knob.setDoubleClickReturnValue (true, 0.0);
        knob.onValueChange = [&knob, write] { write ((float) knob.getValue() / 100.0f); };
        addAndMakeVisible (knob);
    };

    // A relaxed store is used because only the value itself is passed on; nothing else is ordered
    // with it.
    setUpKnob (smartGainKnob, [this] (float v) { smartGainAmount.store (v, std::memory_order_relaxed); });
    styleLabel (smartGainLabel, "SMART GAIN", timesFont (9.0f, juce::Font::bold), juce::Colours::white,
                juce::Justification::centred);
    addAndMakeVisible (smartGainLabel);

    setUpKnob (stereoMaxLowKnob, [this] (float v) { stereoMaxLow = v; });
    setUpKnob (stereoMaxMidKnob, [this] (float v) { stereoMaxMid = v; });
    setUpKnob (stereoMaxHighKnob, [this] (float v) { stereoMaxHigh = v; });

    const auto small = timesFont (8.0f, juce::Font::bold);
    styleLabel (lowLabel, "LOW", small, juce::Colours::white, juce::Justification::centred);
    styleLabel (midLabel, "MID", small, juce::Colours::white, juce::Justification::centred);
    styleLabel (highLabel, "HIGH", small, juce::Colours::white, juce::Justification::centred);
    styleLabel (stereoMaxLabel, "STEREO MAX", timesFont (9.0f, juce::Font::bold | juce::Font::italic),
                juce::Colours::white, juce::Justification::centred);

    for (auto* label : { &lowLabel, &midLabel, &highLabel, &stereoMaxLabel })
        addAndMakeVisible (*label);
}

//==============================================================================
void RecordingWindow::setButtonLookAndFeel (juce::LookAndFeel* lookAndFeel)
{
    // Only these six buttons take the look-and-feel. The play and zoom buttons keep their own.
    for (auto* b : { &displayButton, &recordButton, &exportButton, &monitorButton, &settingsButton, &helpButton })
        b->setLookAndFeel (lookAndFeel);
}

void RecordingWindow::setKnobLookAndFeel (juce::LookAndFeel* lookAndFeel)
{
    for (auto* knob : { &smartGainKnob, &stereoMaxLowKnob, &stereoMaxMidKnob, &stereoMaxHighKnob })
        knob->setLookAndFeel (lookAndFeel);
}

void RecordingWindow::clearLookAndFeels()
{
    setButtonLookAndFeel (nullptr);
}

// Playback stops and the panel hides before onClose runs, so the owner sees the panel already
// closed.
void RecordingWindow::close()
{
    capture.stopPlayback();
    fileChooser.reset();   // its result can no longer arrive
    setVisible (false);

    if (onClose)
        onClose();
}

void RecordingWindow::prepareCapture (double sampleRate, int blockSize)
{
    capture.prepare (sampleRate, blockSize);
}

void RecordingWindow::visibilityChanged()
{
    // The format line is right from the moment the panel shows, not from its first tick.
    if (isVisible())
        updateFormatLine();
}

void RecordingWindow::resetDisplays()
{
    analysis->resetDisplays();
}

void RecordingWindow::showDisplayOptionsMenu()
{
    // The menu result arrives later. The SafePointer drops it if the window has been deleted by
    // then.
    juce::Component::SafePointer<RecordingWindow> safe (this);
    displayOptions.buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&displayButton),
                                              [safe] (int result)
                                              {
                                                  if (safe != nullptr)
                                                      safe->handleDisplayOptionsResult (result);
                                              });
}

// The options can change both displays, so both are repainted.
void RecordingWindow::handleDisplayOptionsResult (int itemId)
{
    displayOptions.apply (itemId);
    waveformDisplay.repaint();
    spectrumDisplay.repaint();
}

//==============================================================================
void RecordingWindow::sourceChanged()
{
    // Both flags are written before any return, so every id leaves them in step. Id 0, when
    // nothing is selected, clears both.
    const int id = sourceBox.getSelectedId();
    isAppAudioSource.store (id == 1, std::memory_order_relaxed);
    isExInFxSource.store (id == 3, std::memory_order_relaxed);

    if (id == 1)
    {
        setStatus ("Recording app's audio output", 0xff66ff66);
        settingsButton.setVisible (false);
        helpButton.setVisible (false);
        return;
    }

    // Any id other than 2 or 3, such as 0, leaves the status and the buttons as they were.
    if (id != 2 && id != 3)
        return;

    if (id == 2)
        setStatus ("Recording from external input", 0xffffaa66);
    else
        setStatus ("External Input -> FX Chain -> Output", 0xff66ffff);

    settingsButton.setVisible (true);
    helpButton.setVisible (true);
    refreshInputStatus();
}

void RecordingWindow::zoomIn()
{
    // Only zoomOut has to clamp the scroll. Zooming in shrinks the visible part, which leaves more
    // room to scroll.
    waveformZoom = juce::jmin (waveformZoom * zoomStep, maxZoom);
    repaint();
}

void RecordingWindow::zoomOut()
{
    waveformZoom = juce::jmax (waveformZoom / zoomStep, 1.0f);
    // Keeps the scroll within [0, 1 - 1/zoom]. For example, zooming out from 2 to about 1.33
    // allows at most 0.25, so a scroll of 0.5 becomes 0.25.
    waveformScroll = waveformScroll < 0.0f ? 0.0f : juce::jmin (1.0f - 1.0f / waveformZoom, waveformScroll);
    repaint();
}

void RecordingWindow::fitZoom()
{
    waveformZoom = 1.0f;
    waveformScroll = 0.0f;
    repaint();
}

bool RecordingWindow::keyPressed (const juce::KeyPress& key)
{
    // Modified keys (Shift+R, Ctrl+P, ...) are not found: they belong to the main window.
    const auto action = capturekeys::find (key);
    // Returning false lets unhandled keys go on to the main window.
    if (! action)
        return false;

    using A = capturekeys::Action;
    switch (*action)
    {
        case A::close:        close(); break;
        case A::record:       toggleRecording(); break;
        case A::play:         togglePlayback(); break;
        case A::exportTake:
            if (capture.takeLength() > 0)
                showExportMenu();
            break;
        case A::displayMenu:  showDisplayOptionsMenu(); break;
        case A::monitor:      // the button's click handler keeps monitorEnabled in step
            monitorButton.setToggleState (! monitorButton.getToggleState(), juce::sendNotificationSync);
            break;
        case A::zoomIn:       zoomIn(); break;
        case A::zoomOut:      zoomOut(); break;
        case A::zoomFit:      fitZoom(); break;
        case A::appAudio:            sourceBox.setSelectedId (1, juce::sendNotificationSync); break;
        case A::externalInput:       sourceBox.setSelectedId (2, juce::sendNotificationSync); break;
        case A::externalWithEffects: sourceBox.setSelectedId (3, juce::sendNotificationSync); break;
        case A::gainUp:
        case A::gainDown:
        {
            // Moves the smart gain knob 5 steps, clamped to 0..100, so 98 plus 5 gives 100. The
            // notification then stores 1.0 through the knob's handler.
            const double step = *action == A::gainUp ? 5.0 : -5.0;
            smartGainKnob.setValue (juce::jlimit (0.0, 100.0, smartGainKnob.getValue() + step), juce::sendNotificationAsync);
            break;
        }
        case A::scrollLeft:
        case A::scrollRight:
            // At full view the arrows belong to the main window.
            if (waveformZoom <= 1.0f)
                return false;

            // Each press scrolls a quarter of the visible width. At zoom 4 the view is 0.25 of the
            // take, so a step is 0.0625.
            waveformScroll = *action == A::scrollLeft
                                 ? juce::jmax (0.0f, waveformScroll - 0.25f / waveformZoom)
                                 : juce::jmin (waveformScroll + 0.25f / waveformZoom, 1.0f - 1.0f / waveformZoom);
            repaint();
            break;
        // count is a sentinel, not a key, so it is reported as unhandled.
        case A::count:
            return false;
    }

    return true;
}

//==============================================================================
void RecordingWindow::resized()
{
    // The two displays share the height left after 50 px of margins. Their half-width keeps 4 px
    // margins and a 6 px gap. For example, h=450 and w=800 give d=200, y=242 and displays 393 px
    // wide. paint repeats the d and y formulas, so both must change together.
    const int w = getWidth(), h = getHeight();
    const int d = (h - 50) / 2;
    const int y = 36 + d + 6;
    const int waveWidth = (w - 14) / 2;

    titleBar.setBounds (4, 4, w - 8, 28);
    closeButton.setBounds (w - 30, 6, 24, 24);
    waveformDisplay.setBounds (4, 36, waveWidth, d);
    spectrumDisplay.setBounds (4 + waveWidth + 6, 36, (w - 4) - (4 + waveWidth + 6), d);

    const int row = y + 8;
    displayButton.setBounds (12, row, 70, 24);
    recordButton.setBounds (87, row, 95, 24);
    playButton.setBounds (187, row, 55, 24);
    exportButton.setBounds (247, row, 80, 24);
    monitorButton.setBounds (332, row, 70, 24);
    zoomOutButton.setBounds (w - 112, row, 28, 24);
    fitButton.setBounds (w - 82, row, 38, 24);
    zoomInButton.setBounds (w - 42, row, 28, 24);
    zoomLabel.setBounds (w - 149, y + 12, 35, 16);
    statusLabel.setBounds (407, y + 10, 200, 20);

    const int sourceRow = y + 40;
    inputLabel.setBounds (12, y + 42, 40, 14);
    sourceBox.setBounds (57, sourceRow, 160, 20);
    settingsButton.setBounds (222, sourceRow, 70, 20);
    helpButton.setBounds (297, sourceRow, 22, 20);
    channelsLabel.setBounds (332, y + 42, 70, 14);
    channelBox.setBounds (402, sourceRow, 100, 20);

    inputGainLabel.setBounds (12, y + 70, 70, 14);
    inputGainSlider.setBounds (87, y + 66, 200, 22);
    // The meter spans from the gain slider's end to 10 px before the smart gain knob at w-229.
    inputLevelMeter.setBounds (302, y + 64, w - 541, 50);

    smartGainKnob.setBounds (w - 229, y + 64, 42, 42);
    stereoMaxLowKnob.setBounds (w - 177, y + 64, 42, 42);
    stereoMaxMidKnob.setBounds (w - 131, y + 64, 42, 42);
    stereoMaxHighKnob.setBounds (w - 85, y + 64, 42, 42);
    smartGainLabel.setBounds (w - 234, y + 50, 52, 12);
    stereoMaxLabel.setBounds (w - 177, y + 50, 136, 12);
    lowLabel.setBounds (w - 177, y + 108, 42, 12);
    midLabel.setBounds (w - 131, y + 108, 42, 12);
    highLabel.setBounds (w - 85, y + 108, 42, 12);

    infoLabel.setBounds (12, h - 22, w - 24, 14);
}

// The saved state puts the clip back afterwards. Only the area outside inner is filled, so
// whatever is drawn inside is left untouched.
void RecordingWindow::paintPanelAround (juce::Graphics& g, juce::Rectangle<int> inner)
{
    const juce::Graphics::ScopedSaveState state (g);
    g.excludeClipRegion (inner);
    g.fillAll (juce::Colour (backgroundArgb));
}

void RecordingWindow::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int d = (h - 50) / 2;
    const int y = 36 + d + 6;

    g.fillAll (juce::Colour (backgroundArgb));

    g.setColour (juce::Colour (0xff2a3040));
    // The lower panel runs from y to 4 px above the bottom. With h=450 that is 204 px high, from
    // 242 to 446.
    g.fillRoundedRectangle (4.0f, (float) y, (float) (w - 8), (float) (h - 46 - d), 4.0f);
    g.setColour (juce::Colour (0xff3a4a5a));
    g.drawRoundedRectangle (5.0f, (float) (y + 1), (float) (w - 10), (float) (h - 48 - d), 3.0f, 1.0f);

    // The divider is drawn only when its width w-24 would be positive. It sits at y+36, between
    // the button row (y+8 to y+32) and the source row at y+40.
    if (w > 24)
    {
        g.setColour (juce::Colour (0xff4a5a6a));
        g.fillRect (12, y + 36, w - 24, 1);
    }

    g.setColour (juce::Colour (0xff4682b4));
    g.drawRect (0, 0, w, h, 2);
}
