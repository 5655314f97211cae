/*
 * Routes the component's button clicks and right-clicks to the actions they stand for, builds the
 * preset menu with its knob animation submenu, and resets every effect panel to neutral. Controls
 * inside the panels are found by walking each panel's component tree for a matching caption or
 * button text, so the reset tables only work while those captions stay exactly as written. Knob
 * animation keeps its switch and rate in knobAnimationEnabled and knobAnimationFps, and the six
 * macro knobs' timers are started or stopped to match them. The loop sequence helpers fill and
 * empty loopSequence and reset its playback cursor.
 */
#include "main/MainComponent.h"

#include "controls/OnScreen.h"
#include "main/ui/MainTimerSteps.h"
#include "main/ui/OwnedMenu.h"
#include "platform/AudioFormats.h"
#include "platform/Folders.h"

// The eight buttons MainComponent listens to, the right-click menus of ZARIDEZ and PLAYREV, the
// knob-animation actions and REVERT. Message thread throughout. Chooser and menu results go to
// plain functions, so the behaviour can be driven without opening a dialog.

namespace
{
    // Taken from the timer steps, so REVERT's flash uses the same colours as the preset button.
    const juce::Colour normalButtonColour (MainTimerSteps::presetNormalColour);
    const juce::Colour savedColour (MainTimerSteps::presetSavedColour);

    /** A panel's control by its caption (the component name of its knobs) or its button text. */
    template <typename ComponentType>
    ComponentType* findNamed (juce::Component& root, const juce::String& name)
    {
        // Depth first: a child is checked, then its whole subtree, before its next sibling, so the
        // first match in that order wins; nullptr when nothing matches.
        for (auto* child : root.getChildren())
        {
            if (auto* typed = dynamic_cast<ComponentType*> (child))
            {
                // Compile-time branch, so getButtonText is only used on button types; every other
                // type matches on its component name.
                if constexpr (std::is_base_of_v<juce::Button, ComponentType>)
                {
                    if (typed->getButtonText() == name)
                        return typed;
                }
                else if (typed->getName() == name)
                {
                    return typed;
                }
            }

            if (auto* found = findNamed<ComponentType> (*child, name))
                return found;
        }

        return nullptr;
    }

    // A caption paired with the value revert puts that knob back to.
    struct KnobValue
    {
        const char* caption;
        double value;
    };

    // Knobs reset with an asynchronous notification, so each panel's own callbacks follow.
    template <size_t count>
    void resetKnobs (juce::Component& panel, const KnobValue (&values)[count])
    {
        // A caption that no knob carries is skipped without notice.
        for (const auto& kv : values)
            if (auto* slider = findNamed<juce::Slider> (panel, kv.caption))
                slider->setValue (kv.value, juce::sendNotificationAsync);
    }

    // No notification is sent, so the buttons' own click actions do not run; revert resets the
    // engines it needs separately.
    void switchOffButtons (juce::Component& panel, std::initializer_list<const char*> texts)
    {
        for (auto* text : texts)
            if (auto* button = findNamed<juce::Button> (panel, text))
                button->setToggleState (false, juce::dontSendNotification);
    }
}

//==============================================================================
void MainComponent::buttonClicked (juce::Button* button)
{
    if (button == &loadButton)
        showLoadChooser();
    else if (button == &playButton)
        playButtonClicked();
    else if (button == &stopButton)
        stopButtonClicked();
    else if (button == &loopButton)
        transport.setLoopEnabled (loopButton.getToggleState());
    else if (button == &captureButton)
        captureButtonClicked();
    else if (button == &bpmDetectButton)
        showBpmDetectionMenu();
    else if (button == &presetButton)
        showPresetMenu();
    else if (button == &revertButton)
        revert();
}

void MainComponent::mouseDown (const juce::MouseEvent& e)
{
    // Only right-button presses with a known source component go further.
    if (! e.mods.isRightButtonDown() || e.eventComponent == nullptr)
        return;

    // A press on a child of the button counts as a press on the button.
    const auto within = [&e] (juce::Component& c) { return e.eventComponent == &c || c.isParentOf (e.eventComponent); };

    if (within (presetButton))
        presetButton.triggerClick();
    else if (within (playRevButton))
        showPlayRevMenu();
}

//==============================================================================
void MainComponent::showLoadChooser()
{
    // Kept in a member so the dialog stays alive while it is open asynchronously.
    fileChooser = std::make_unique<platform::FileDialog> ("Select a WAV file...", loadChooserStart(),
                                                       platform::openableAudioPatterns());

    juce::Component::SafePointer<MainComponent> safe (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe] (const platform::FileDialog& chooser)
                              {
                                  if (safe != nullptr)
                                      safe->loadChosenFile (chooser.getResult());
                              });
}

juce::File MainComponent::loadChooserStart()
{
    return platform::musicFolder();
}

void MainComponent::loadChosenFile (const juce::File& file)
{
    // Whether it is there, and a file, is asked on the loader's thread: on a hung share the
    // question itself would hold the window.
    if (file.getFullPathName().isNotEmpty())
        loadAudioFile (file);
}

void MainComponent::captureButtonClicked()
{
    if (recordingWindow.isVisible())
    {
        recordingWindow.close();   // its close callback puts "CAPTURE" back
        recordingWindowShown = false;
        captureButton.setButtonText ("CAPTURE");
        return;
    }

    // A reopened panel starts with cleared displays and its silence counter at zero.
    recordingWindow.resetDisplays();
    recordingWindow.silentTicks = 0;
    recordingWindow.setVisible (true);
    recordingWindow.toFront (true);
    placeAudioNotice();   // the panel would cover the device's line
    recordingWindowShown = true;
    // The label shows "...." while the panel is open.
    captureButton.setButtonText ("....");
}

//==============================================================================
void MainComponent::showPresetMenu()
{
    juce::PopupMenu animation;
    // Submenu IDs 10 to 14 stay apart from the main items 1 to 4, so one handler serves both.
    animation.addItem (10, knobAnimationEnabled ? "Disable Knob Animation" : "Enable Knob Animation");
    animation.addSeparator();
    // The tick marks the rate now in use.
    animation.addItem (11, "30 FPS (Default)", true, knobAnimationFps == 30);
    animation.addItem (12, "15 FPS (Low)", true, knobAnimationFps == 15);
    animation.addItem (13, "10 FPS (Very Low)", true, knobAnimationFps == 10);
    animation.addItem (14, "5 FPS (Minimal)", true, knobAnimationFps == 5);

    juce::PopupMenu menu;
    menu.addItem (1, "Save Preset...");
    menu.addItem (2, "Load Preset...");
    menu.addSeparator();
    menu.addItem (3, "Save Quick Preset (Ctrl+S)");
    menu.addItem (4, "Load Quick Preset (Ctrl+L)");
    menu.addSeparator();
    menu.addSubMenu ("Knob Animation", animation);

    showOwnedMenu (std::move (menu), presetButton, *this, &MainComponent::handlePresetMenuResult);
}

// Zero (dismissed) falls to default.
void MainComponent::handlePresetMenuResult (int id)
{
    switch (id)
    {
        case 1:  showSavePresetDialog(); break;
        case 2:  showLoadPresetDialog(); break;
        case 3:  saveQuickPreset(); break;
        case 4:  loadQuickPreset(); break;

        case 10: setKnobAnimationEnabled (! knobAnimationEnabled); break;
        case 11: setKnobAnimationFps (30); break;
        case 12: setKnobAnimationFps (15); break;
        case 13: setKnobAnimationFps (10); break;
        case 14: setKnobAnimationFps (5); break;
        default: break;
    }
}

// Same knob order as currentMacroKnobValues.
template <typename Fn>
void MainComponent::forEachMacroKnob (Fn&& fn)
{
    fn (toneMaxKnob);
    fn (spatialMaxKnob);
    fn (masterProKnob);
    fn (textureProKnob);
    fn (metaControlKnob);
    fn (mathControlKnob);
}

void MainComponent::setKnobAnimationEnabled (bool shouldAnimate)
{
    knobAnimationEnabled = shouldAnimate;

    if (shouldAnimate)
    {
        // Restarts every knob's timer at the stored rate.
        setKnobAnimationFps (knobAnimationFps);
        return;
    }

    // Each knob's timer is stopped and the knob repainted.
    forEachMacroKnob ([] (auto& knob)
    {
        knob.stopTimer();
        knob.repaint();
    });
}

void MainComponent::setKnobAnimationFps (int fps)
{
    knobAnimationFps = fps;

    // While animation is off, only the rate is stored; it takes effect on the next enable.
    if (! knobAnimationEnabled)
        return;

    // Starting a running timer restarts it at the new rate.
    forEachMacroKnob ([fps] (auto& knob)
    {
        // The interval is integer milliseconds: 30 fps gives 33, 15 gives 66, 10 gives 100, 5
        // gives 200; zero or less stops the timer.
        if (fps > 0)
            knob.startTimer (1000 / fps);
        else
            knob.stopTimer();
    });
}

//==============================================================================
void MainComponent::revert()
{
    // No notification goes out, so the title is updated by hand.
    toneMaxKnob.slider.setValue (0.0, juce::dontSendNotification);
    toneMaxKnob.updateTitle();
    spatialMaxKnob.slider.setValue (0.0, juce::dontSendNotification);
    spatialMaxKnob.updateTitle();
    masterProKnob.setLevel (0);

    randomiser.setEqAmount (0.0f);
    randomiser.setSpaceAmount (0.0f);
    randomiser.setMasterAmount (0.0f);

    // Freeze is undone only if it was on, clearing both the flag and the randomiser's lock.
    if (frozen.load())
    {
        frozen = false;
        randomiser.freezeLock = false;
        freezeButton.setButtonText ("FREEZE");
        freezeButton.setToggleState (false, juce::dontSendNotification);
    }

    // Values are in each knob's own units, such as BITS 16 or THRS -20.
    static const KnobValue distortionValues[] = {
        { "MIX", 0 }, { "DRIVE", 50 }, { "OUT", 0 }, { "BITS", 16 }, { "RATE", 100 }, { "DTHR", 0 },
        { "JITR", 0 }, { "THRS", -20 }, { "RAT", 4 }, { "ATK", 10 }, { "REL", 100 }, { "MKUP", 0 }, { "SAT", 0 }
    };
    resetKnobs (distortionSuite, distortionValues);

    stereoUtilityMax.resetToNeutral();

    static const KnobValue delayVerbValues[] = {
        { "D L", 0 }, { "D R", 0 }, { "R L", 0 }, { "R R", 0 }, { "TIME", 250 }, { "FDBK", 30 },
        { "D LPF", 8000 }, { "D HPF", 100 }, { "STEREO", 10 }, { "D MOD", 2 }, { "D RATE", 0.5 },
        { "D DUCK", 0 }, { "DECAY", 2 }, { "SIZE", 50 }, { "PRE", 20 }, { "DAMP", 50 }, { "R LO", 100 },
        { "R HI", 8000 }, { "WIDTH", 100 }, { "R MOD", 1 }, { "R RATE", 0.5 }, { "R DUCK", 0 }
    };
    resetKnobs (delayVerb, delayVerbValues);

    static const KnobValue atomizerValues[] = {
        { "L MIX", 0 }, { "R MIX", 0 }, { "INTNS", 50 }, { "FOCUS", 5000 }, { "EXCITE", 50 }, { "CHAR", 50 },
        { "RATE", 1 }, { "DEPTH", 2 }, { "FDBK", 30 }, { "STOFF", 45 }, { "TONE", 0 }, { "OUT", 0 }
    };
    resetKnobs (atomizer, atomizerValues);

    // Sent asynchronously, so the imager's own callback follows, as with the tables.
    imager.masterSlider.setValue (0.0, juce::sendNotificationAsync);

    for (auto* b : { &imager.panButton, &imager.distButton, &imager.delayButton, &imager.verbButton,
                     &imager.exciterButton })
        b->setToggleState (false, juce::dontSendNotification);

    imager.resetFeatures();
    imager.mutateButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffcc3333));
    imager.mutateButton.setColour (juce::TextButton::textColourOffId, juce::Colours::black);
    imager.statusLabel.setText ("All effects reset to neutral", juce::dontSendNotification);

    timePro.resetToNeutral();

    dictionaryReader.mixKnob.setValue (0.0, juce::sendNotificationAsync);
    dictionaryReader.reading = false;
    dictionaryReader.resetEngineState();
    switchOffButtons (dictionaryReader, { "READ", "MICRO-PITCH", "GRANULAR", "HALF-TIME" });

    // REVERT flashes the saved colour for 300 ms; the SafePointer skips the restore if the button
    // is gone by then.
    revertButton.setColour (juce::TextButton::buttonColourId, savedColour);

    juce::Component::SafePointer<juce::TextButton> safeButton (&revertButton);
    juce::Timer::callAfterDelay (300, [safeButton]
    {
        if (safeButton != nullptr)
            safeButton->setColour (juce::TextButton::buttonColourId, normalButtonColour);
    });
}

//==============================================================================
int MainComponent::parseRepeatCount (const juce::String& text)
{
    // Non-numeric text reads as 0, so it becomes 1; for example " 25 " gives 10 and "abc" gives 1.
    const int value = text.trim().getIntValue();
    return juce::jlimit (1, 10, value);
}

void MainComponent::addLoopSequenceEntry (int portion, const juce::String& repeatsText)
{
    // Typed counts are clamped here, unlike appendLoopSequenceEntry.
    loopSequence.push_back ({ portion, parseRepeatCount (repeatsText) });
}

void MainComponent::eraseLoopSequence()
{
    loopSequence.clear();
    // Index and repeat are reset with the list, so a new sequence starts at its first entry.
    loopSequenceIndex = loopSequenceRepeat = 0;
    portionsActive = false;
}

void MainComponent::appendLoopSequenceEntry (int portionNumber, int repeatCount)
{
    // The count is stored as given, with no clamping.
    loopSequence.push_back ({ portionNumber, repeatCount });
}
