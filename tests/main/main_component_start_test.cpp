/*
 * Tests what a freshly built MainComponent shows and decides before anything is loaded: the
 * initial state of its controls, panels and routing, the tempo box's input rules, audio format
 * registration, the static instance pointer, the freeze toggle, and the folder the load dialog
 * opens in. Each test builds its own component and reads its private members through
 * MainComponentTestAccess. The dialog test also points XDG_CONFIG_HOME at a scratch home folder
 * and restores it afterwards.
 */
#include <gtest/gtest.h>

#include "controls/RightClickSlider.h"
#include "main/MainComponentTestAccess.h"
#include "platform/FileDialog.h"
#include "support/MessagePump.h"
#include "support/ScopedHome.h"

#include <memory>

namespace main_component_start_test
{

TEST (MainComponentStart, ControlsComeUpIdle)
{
    MainComponent mc;
    // setSize calls resized, so every child is laid out before the visibility and HUD size checks
    // below run.
    mc.setSize (1200, 800);
    MainComponentTestAccess access (mc);

    EXPECT_FALSE (access.playButton().isEnabled());
    EXPECT_FALSE (access.stopButton().isEnabled());
    EXPECT_FALSE (access.bpmDetectButton().isEnabled());
    // Loading is the only action open to a fresh window; play, stop and tempo detection wait for a
    // file.
    EXPECT_TRUE (access.child ("loadButton").isEnabled());

    for (auto* toggle : access.offToggles())
        EXPECT_FALSE (toggle->getToggleState()) << toggle->getButtonText();

    EXPECT_EQ (access.bpmEditor().getText(), "---");
    EXPECT_EQ (access.fileLabel().getText(), "No file loaded");
    EXPECT_EQ (access.masterProLevel(), 18);

    // Captions are matched by index, so the order getPanelButtons returns is itself under test.
    const char* captions[] = { "Distortion Suite", "STEREO UTILITY MAX", "DELAYVERB", "ATOMIZER",
                               "MULTI EFFECT IMAGER", "TIMEPRO", "DICTIONARY READER", "SMART EQ", "FINALIZER" };
    const auto buttons = mc.getPanelButtons();
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        EXPECT_EQ (buttons[i]->getButtonText(), captions[i]);
        EXPECT_TRUE (buttons[i]->isVisible()) << captions[i];
    }

    for (auto& p : access.panels())
    {
        EXPECT_EQ (*p.state, MainComponent::panelHidden);
        EXPECT_FALSE (p.panel->isVisible());
        // Some panels have no HUD, so its visibility is checked only when one exists.
        if (p.hud != nullptr)
        {
            EXPECT_FALSE (p.hud->isVisible());
        }
    }
    EXPECT_FALSE (access.finalizerHud().isVisible());
    EXPECT_EQ (access.finalizerHud().getWidth(), 260);
    EXPECT_EQ (access.finalizerHud().getHeight(), 280);
    EXPECT_FALSE (access.child ("recordingWindow").isVisible());

    // A new window routes all nine panels serially in index order, 0 through 8, with one group per
    // panel.
    EXPECT_EQ (access.routing().mode, RoutingMode::Serial);
    ASSERT_EQ (access.routing().serialOrder.size(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (access.routing().serialOrder[i], i);
    EXPECT_EQ (access.routing().groups.size(), 9);
}

TEST (MainComponentStart, TempoEditorKeepsSixCharactersAndDropsNoneWithin)
{
    // A character the box dropped would turn "-90" into 90 and "1e9" into 19: it keeps them, and
    // the entry refuses what is no tempo.
    MainComponent mc;
    MainComponentTestAccess access (mc);
    auto& editor = access.bpmEditor();

    // Each case is traced through the same filter. In "12a3.4567" the letter survives, and the
    // text is only cut to six characters, giving "12a3.4". "1234567" becomes "123456" the same
    // way.
    struct Case { const char* typed; const char* result; };
    const Case cases[] = { { "128.5", "128.5" }, { "12a3.4567", "12a3.4" }, { "-90 bpm", "-90 bp" }, { "1e9", "1e9" },
                           { "1234567", "123456" } };

    for (const auto& c : cases)
    {
        // Clearing before each insert keeps text left by one case from counting against the next
        // case's six characters.
        editor.setText ({}, juce::dontSendNotification);
        editor.insertTextAtCaret (c.typed);
        EXPECT_EQ (editor.getText(), c.result) << c.typed;
    }
}

TEST (MainComponentStart, FlacFilesOpenThroughTheFirstRegistration)
{
    MainComponent mc;
    MainComponentTestAccess access (mc);
    auto& formats = access.formatManager();

    int flacIndex = -1, flacCount = 0;
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        // The path need not exist, because canHandleFile decides by the file's extension.
        if (formats.getKnownFormat (i)->canHandleFile (juce::File ("/tmp/x.flac")))
        {
            ++flacCount;
            if (flacIndex < 0)
                flacIndex = i;
        }
    }

    // Two registered formats claim .flac. findFormatForFileExtension must return the first of
    // them, at the lowest index.
    EXPECT_EQ (flacCount, 2);
    EXPECT_EQ (formats.findFormatForFileExtension (".flac"), formats.getKnownFormat (flacIndex));
    EXPECT_EQ (formats.getDefaultFormat()->getFormatName(), "WAV file");
}

TEST (MainComponentStart, InstancePointerAndAudioLengthFollowTheComponent)
{
    // The static length reads 0 before any component exists, while one exists with no file, and
    // after it is destroyed. RightClickSlider reports the same value.
    EXPECT_EQ (MainComponent::getAudioLengthSeconds(), 0.0);
    {
        auto mc = std::make_unique<MainComponent>();
        // Construction publishes the component in the static pointer, and destruction clears it
        // back to null.
        EXPECT_EQ (MainComponent::mainComponentInstance, mc.get());
        EXPECT_EQ (MainComponent::getAudioLengthSeconds(), 0.0);
        EXPECT_EQ (RightClickSlider::getAudioLengthSeconds(), 0.0);
    }
    EXPECT_EQ (MainComponent::mainComponentInstance, nullptr);
    EXPECT_EQ (RightClickSlider::getAudioLengthSeconds(), 0.0);
}

TEST (MainComponentStart, FreezeTogglesLockTextAndColours)
{
    MainComponent mc;
    MainComponentTestAccess access (mc);
    auto& button = access.freezeButton();
    access.stopMainTimer();   // otherwise a tick while the click is delivered pulses the colour

    button.triggerClick();
    // triggerClick delivers the click as a posted message, so the queue must be drained before the
    // frozen state can be read.
    EXPECT_TRUE (test_support::runPendingMessages());
    EXPECT_TRUE (access.frozen());
    EXPECT_TRUE (access.randomiser().freezeLock);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "FROZEN");
    EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff00ffff));
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId), juce::Colour (0xff000000));

    // Calling toggleFreeze directly unfreezes synchronously, so no message pump is needed before
    // these checks.
    mc.toggleFreeze();
    EXPECT_FALSE (access.frozen());
    EXPECT_FALSE (access.randomiser().freezeLock);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "FREEZE");
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff222222));
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId), juce::Colour (0xff00566b));
}

// LOAD WAV opens its dialog in the user's music folder (as the desktop's folder settings name it),
// else in the home folder: never at the working directory. The window names the folder; whether
// it is there is asked by the dialog, off the window's thread.
TEST (MainComponentStart, LoadWavOpensInTheMusicFolderElseHome)
{
    // ScopedHome swaps in a scratch home folder. Pointing XDG_CONFIG_HOME into it makes
    // user-dirs.dirs come from this test's files, not the user's.
    test_support::ScopedHome home;
    const auto config = home.home.getChildFile (".config");
    const auto oldConfig = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    config.createDirectory();

    const auto tunes = home.home.getChildFile ("Tunes");
    const auto music = home.home.getChildFile ("Music");
    const auto dirs = config.getChildFile ("user-dirs.dirs");

    struct Case { const char* name; const char* userDirs; bool makeTunes, makeMusic; juce::File opens; };
    const Case cases[] = {
        { "the folder the settings name", "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n", true, true, tunes },
        { "a named folder that is gone", "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n", false, true, home.home },
        { "no settings", nullptr, false, true, music },
        { "no music folder at all", nullptr, false, false, home.home },
    };
    // Each case starts clean: both folders and the settings file are removed, so nothing carries
    // over. In the second case the settings name Tunes, but it is missing, so the dialog opens at
    // home even though Music exists.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        tunes.deleteRecursively();
        music.deleteRecursively();
        dirs.deleteFile();
        if (c.userDirs != nullptr)
            dirs.replaceWithText (c.userDirs);
        if (c.makeTunes)
            tunes.createDirectory();
        if (c.makeMusic)
            music.createDirectory();
        platform::DialogRequest request;
        // The window only names a start folder. findDialogStart checks whether that folder exists
        // and falls back to home when it does not.
        request.start = MainComponentTestAccess::loadChooserStart();
        request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
        EXPECT_EQ (platform::findDialogStart (request).place, c.opens);
    }

    if (oldConfig.isEmpty())
        ::unsetenv ("XDG_CONFIG_HOME");
    else
        ::setenv ("XDG_CONFIG_HOME", oldConfig.toRawUTF8(), 1);
}
}  // namespace main_component_start_test
