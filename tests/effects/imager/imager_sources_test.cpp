/*
 * Tests the imager panel's sources by building a heads-up display and a MultiEffectImagerPro wired
 * to it in the Panel fixture, then driving the panel's public members directly. Picture tests
 * write PNG files into a temporary folder and call loadImageFile. Decoding runs on a worker whose
 * result is posted back, so these tests pump the message loop until pictureLoading() turns false.
 * Transport and timer tests set flags such as videoLoaded, videoPlaying and analysisTickCounter by
 * hand and call timerCallback() once per simulated tick. Display tests render components with
 * pixel_probe and count pixels near an expected colour, and full-screen tests wait until the
 * window system reports the window's bounds.
 */
#include <gtest/gtest.h>

#include "controls/HeadsUpDisplay.h"
#include "effects/imager/ImageAnalysis.h"
#include "effects/imager/MultiEffectImagerPro.h"
#include "platform/Folders.h"
#include "platform/ImageFixtures.h"
#include "support/MessagePump.h"
#include "support/PixelProbe.h"

namespace imager_sources_test
{

// The imager's sources: pictures read from files, the named video and its simulated
// transport, the full-screen window, the image display, and what the 8 ms timer does with them.

namespace
{
    // Built from one code point so that the expected "Loading ..." status can be compared
    // character for character with the label's text.
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

    // Makes a one-colour ARGB picture; passing false skips the constructor's clearing because
    // clear() paints every pixel straight after.
    juce::Image filled (int w, int h, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, w, h, false);
        image.clear (image.getBounds(), colour);
        return image;
    }

    // Fixture owning the display and the panel. hud is declared before panel because the panel
    // takes its address at construction, and members are destroyed in reverse order, so the panel
    // goes before the display it points at.
    struct Panel
    {
        Panel()
        {
            // The display is made visible because the timer writes its texts only to a shown
            // display, as TheDisplayGetsTextsOnlyWhenShownWithAPicture checks.
            hud.setSize (200, 100);
            hud.setVisible (true);
            // Sizing the panel runs its layout, so imageDisplay has bounds before any test reads
            // them.
            panel.setSize (600, 231);
            // Drains whatever construction posted, so each test starts with an empty queue; a
            // false result is recorded as a failure.
            EXPECT_TRUE (test_support::runPendingMessages());
        }

        juce::File folder (const juce::String& name)
        {
            // Child folders sit under the temporary file's path; createDirectory also creates any
            // missing parents.
            auto f = temp.getFile().getChildFile (name);
            f.createDirectory();
            return f;
        }

        // Encodes a one-colour picture as PNG and overwrites the file with it. Returning the file
        // lets a call nest inside load(), as in p.load (p.png (...)).
        juce::File png (const juce::File& file, juce::Colour colour, int w = 40, int h = 30)
        {
            juce::MemoryOutputStream out;
            juce::PNGImageFormat().writeImageToStream (filled (w, h, colour), out);
            file.replaceWithData (out.getData(), out.getDataSize());
            return file;
        }

        /** Chooses the file and waits for the worker's picture (or its failure) to arrive. */
        void load (const juce::File& file)
        {
            panel.loadImageFile (file);
            // The wait is bounded, so a worker that never reports fails the test instead of
            // hanging it.
            EXPECT_TRUE (test_support::pumpUntil ([this] { return ! panel.pictureLoading(); }, 120000));
        }

        /** 67 million pixels of 1-bit grey in 16 KB, black above and white below: seconds of
            decoding and resampling from a file a mail could carry. */
        juce::File largeGrey (const juce::File& file)
        {
            // Each row holds 16384 one-bit pixels in 2048 bytes. Rows 0 to 2047 are all 0x00 and
            // rows 2048 to 4095 all 0xff, so half the pixels are white and the mean brightness is
            // about 0.5.
            const auto bytes = image_fixtures::pngOfRows (16384, 4096, 1, 0, [] (int y, std::uint8_t* row)
            {
                std::fill (row, row + 2048, (std::uint8_t) (y < 2048 ? 0x00 : 0xff));
            });
            file.replaceWithData (bytes.data(), bytes.size());
            return file;
        }

        /** A picture in place without a file, for the timer's tests. */
        void givePicture (int w = 64, int h = 48)
        {
            // Sets the three fields that a finished load sets, without a worker. features is left
            // alone, so it keeps whatever it held until the timer analyses.
            panel.sourceImage = filled (w, h, juce::Colour (90, 140, 200));
            panel.sourceName = "pic.png";
            panel.imageLoaded = true;
        }

        // Synchronous notification runs the slider's listener before the call returns, so
        // analysisStep is already updated when the test reads it.
        void setQuality (double q) { panel.qualitySlider.setValue (q, juce::sendNotificationSync); }

        juce::TemporaryFile temp { "imager_sources" };
        CyanHeadsUpDisplay hud;
        MultiEffectImagerPro panel { &hud };
    };
}

TEST (ImagerSources, PicturesAreNamedByTheTextAfterEitherSeparator)
{
    Panel p;
    const auto dir = p.folder ("pics");
    // On Linux a backslash is part of a file name: a path written with one still gives the
    // name after it.
    for (const auto& file : { dir.getChildFile ("sky.png"), dir.getChildFile ("C:\\Users\\me\\sky.png") })
    {
        SCOPED_TRACE (file.getFullPathName());
        p.png (file, juce::Colours::white);
        // Cleared first so that the check below proves this load set the name, and not the
        // previous turn of the loop.
        p.panel.sourceName = {};
        p.load (file);

        EXPECT_EQ (p.panel.sourceName, "sky.png");
        EXPECT_EQ (p.panel.statusLabel.getText(), "Loaded: sky.png");
        EXPECT_TRUE (p.panel.imageLoaded.load());
        EXPECT_TRUE (p.panel.sourceImage.isValid());
        EXPECT_EQ (p.panel.imageDisplay.image.getWidth(), 40);
        // A white picture measures brightness 1.0 on the panel and in the processor's published
        // copy alike.
        EXPECT_NEAR (p.panel.features.brightness, 1.0f, 1.0e-3f);
        EXPECT_NEAR (p.panel.getProcessor().parameters.features.acquire().brightness, 1.0f, 1.0e-3f)
            << "the analysis reaches the audio side as one set";
    }
}

TEST (ImagerSources, WhatCannotBeReadLeavesThePanelAsItWas)
{
    Panel p;
    const auto dir = p.folder ("bad");
    p.load (p.png (dir.getChildFile ("good.png"), juce::Colours::white));
    // Copied so the failed loads below can be shown to leave the features as they were.
    const auto features = p.panel.features;

    // A folder, a missing file and an empty path change nothing at all.
    for (const auto& file : { dir, dir.getChildFile ("missing.png"), juce::File() })
    {
        // These inputs are turned away at once and start no worker, so pictureLoading() is already
        // false and no pump is needed.
        p.panel.loadImageFile (file);
        EXPECT_FALSE (p.panel.pictureLoading());
        EXPECT_TRUE (p.panel.sourceImage.isValid());
        EXPECT_EQ (p.panel.statusLabel.getText(), "Loaded: good.png");
    }

    // A file that does not decode (garbage, a header claiming a huge picture) clears the
    // picture being measured and says so where its loading was announced; name, features and
    // the display's picture stay.
    const std::pair<const char*, juce::MemoryBlock> undecodable[] = {
        { "garbage.png", juce::MemoryBlock ("not a picture", 13) },
        { "huge.gif", [] { juce::MemoryOutputStream o; o.write ("GIF89a\x10\x00\x10\x00\x00\x00\x00,\0\0\0\0\xff\xff\xff\xff\x00", 21); return o.getMemoryBlock(); }() },
    };
    // Each undecodable file does start a worker. The status line shows the loading message
    // straight away, and the outcome arrives only after pumping.
    for (const auto& [name, bytes] : undecodable)
    {
        SCOPED_TRACE (name);
        const auto file = dir.getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        p.panel.loadImageFile (file);
        EXPECT_EQ (p.panel.statusLabel.getText(), juce::String ("Loading ") + name + ellipsis);
        EXPECT_TRUE (test_support::pumpUntil ([&] { return ! p.panel.pictureLoading(); }, 120000));

        // The measured picture is cleared, but imageLoaded, the name, the features and the
        // display's picture all keep the good file's state.
        EXPECT_FALSE (p.panel.sourceImage.isValid());
        EXPECT_TRUE (p.panel.imageLoaded.load());
        EXPECT_EQ (p.panel.sourceName, "good.png");
        EXPECT_EQ (p.panel.statusLabel.getText(), juce::String ("Could not load ") + name);
        EXPECT_EQ (p.panel.features.brightness, features.brightness);
        EXPECT_TRUE (p.panel.imageDisplay.image.isValid());
    }

    // With no picture to measure, a playing video's re-analysis is skipped.
    p.panel.videoLoaded = p.panel.videoPlaying = true;
    // A counter of 100 is past any analysis step, so a playing video would re-analyse on this
    // tick. The unchanged status shows the analysis was skipped, while the counter is still reset
    // to 0.
    p.panel.analysisTickCounter = 100;
    p.panel.timerCallback();
    EXPECT_EQ (p.panel.statusLabel.getText(), "Could not load huge.gif");
    EXPECT_EQ (p.panel.analysisTickCounter, 0);
}

TEST (ImagerSources, ALargePictureIsReadWhileTheWindowGoesOn)
{
    Panel p;
    const auto dir = p.folder ("large");
    p.load (p.png (dir.getChildFile ("small.png"), juce::Colours::white));
    const auto before = p.panel.features;
    const auto large = p.largeGrey (dir.getChildFile ("large.png"));

    // The choice returns at once; while the worker reads, the old picture and features stay,
    // the status line says what is loading (even when a playing video re-measures the old
    // picture meanwhile) and the message loop keeps delivering what is posted to it.
    p.panel.loadImageFile (large);
    // loadImageFile has returned while the worker is still decoding, which is why pictureLoading()
    // is already true.
    EXPECT_TRUE (p.panel.pictureLoading());
    p.panel.videoLoaded = p.panel.videoPlaying = true;
    int deliveredWhileLoading = 0;
    // At most five turns of the loop. Each turn forces an analysis tick on the old 40 x 30 picture
    // and checks that neither the tick nor the delivered messages replace the picture, the
    // features or the loading text.
    while (p.panel.pictureLoading() && deliveredWhileLoading < 5)
    {
        EXPECT_TRUE (test_support::runPendingMessages (1));
        p.panel.analysisTickCounter = 100;
        p.panel.timerCallback();
        if (! p.panel.pictureLoading())
            break;
        ++deliveredWhileLoading;
        EXPECT_EQ (p.panel.sourceImage.getWidth(), 40);
        EXPECT_EQ (p.panel.imageDisplay.image.getWidth(), 40);
        EXPECT_EQ (p.panel.features.brightness, before.brightness);
        EXPECT_EQ (p.panel.statusLabel.getText(), "Loading large.png" + ellipsis);
    }
    // Cleared again so the rest of the test sees only the picture load.
    p.panel.videoLoaded = p.panel.videoPlaying = false;
    EXPECT_EQ (deliveredWhileLoading, 5) << "the picture arrived before the loop had turned five times";

    // Then the new picture and its features arrive together.
    EXPECT_TRUE (test_support::pumpUntil ([&] { return ! p.panel.pictureLoading(); }, 120000));
    EXPECT_EQ (p.panel.sourceImage.getWidth(), 16384);
    EXPECT_EQ (p.panel.sourceImage.getHeight(), 4096);
    EXPECT_EQ (p.panel.imageDisplay.image.getWidth(), 16384);
    EXPECT_EQ (p.panel.sourceName, "large.png");
    EXPECT_EQ (p.panel.statusLabel.getText(), "Loaded: large.png");
    // Rows half black and half white give a mean near 0.5.
    EXPECT_NEAR (p.panel.features.brightness, 0.5f, 0.02f);
    EXPECT_NEAR (p.panel.getProcessor().parameters.features.acquire().brightness, 0.5f, 0.02f);
}

TEST (ImagerSources, ALaterChoiceReplacesOneStillBeingRead)
{
    Panel p;
    const auto dir = p.folder ("replace");
    const auto large = p.largeGrey (dir.getChildFile ("large.png"));
    const auto red = p.png (dir.getChildFile ("red.png"), juce::Colours::red, 30, 20);

    // The second choice is made before the large file can finish decoding, so it must take the
    // first one's place.
    p.panel.loadImageFile (large);
    p.panel.loadImageFile (red);
    ASSERT_TRUE (test_support::pumpUntil ([&] { return ! p.panel.pictureLoading(); }, 120000));
    EXPECT_EQ (p.panel.sourceName, "red.png");
    EXPECT_EQ (p.panel.sourceImage.getWidth(), 30);
    EXPECT_NEAR (p.panel.features.redShare, 1.0f, 0.01f);

    // The earlier file never lands on top of the later one.
    test_support::pumpFor (300);
    EXPECT_EQ (p.panel.sourceName, "red.png");
    EXPECT_EQ (p.panel.sourceImage.getWidth(), 30);

    // A panel closed while a picture is being read stops and joins its worker; what was
    // posted finds no panel.
    auto panel = std::make_unique<MultiEffectImagerPro> (nullptr);
    panel->loadImageFile (large);
    test_support::pumpFor (20);
    panel.reset();
    // Delivers whatever the worker posted before it was joined; those messages must find no panel.
    EXPECT_TRUE (test_support::runPendingMessages());
}

TEST (ImagerSources, ASliverOfAPictureLoadsAndIsMeasuredOnTheCappedGrid)
{
    // 1 x 100000: no side is limited on its own, and the grid stops at 4096 rows.
    Panel p;
    const auto dir = p.folder ("sliver");
    p.load (p.png (dir.getChildFile ("sliver.png"), juce::Colour (128, 128, 128), 1, 100000));

    EXPECT_EQ (p.panel.sourceImage.getWidth(), 1);
    EXPECT_EQ (p.panel.sourceImage.getHeight(), 100000);
    EXPECT_EQ (p.panel.statusLabel.getText(), "Loaded: sliver.png");
    // One pixel wide and 100000 rows tall still asks for more rows than the cap, so gridRows
    // returns maxGridRows.
    EXPECT_EQ (imageanalysis::gridRows (1, 100000), imageanalysis::maxGridRows);

    ImagerFeatures onTheGrid;
    // Analysing the same picture directly gives the reference that the panel's features must equal
    // exactly.
    imageanalysis::analyse (p.panel.sourceImage, onTheGrid);
    EXPECT_EQ (p.panel.features.brightness, onTheGrid.brightness);
    // Grey 128 measures 128 / 255, about 0.502.
    EXPECT_NEAR (p.panel.features.brightness, 128.0f / 255.0f, 1.0e-4f);
    EXPECT_NEAR (p.panel.features.depth, 0.40f, 0.002f);
}

TEST (ImagerSources, AVideoIsNamedAndSwitchesTheSourceWithoutAPicture)
{
    Panel p;
    const auto dir = p.folder ("videos");
    const auto clip = dir.getChildFile ("clip.mp4");
    // The text content is enough here: the status and flags below come from the file's existence
    // and name alone.
    clip.replaceWithText ("not decoded");

    // A file that does not exist leaves videoLoaded false.
    p.panel.loadVideoFile (dir.getChildFile ("missing.mp4"));
    EXPECT_FALSE (p.panel.videoLoaded);

    // The webcam toggle is switched on first, to show that choosing a video switches it off.
    p.panel.webcamButton.setToggleState (true, juce::dontSendNotification);
    p.panel.loadVideoFile (clip);

    EXPECT_EQ (p.panel.statusLabel.getText(), "Video: clip.mp4 (frame extraction)");
    EXPECT_EQ (p.panel.sourceName, "clip.mp4");
    EXPECT_TRUE (p.panel.videoLoaded);
    EXPECT_TRUE (p.panel.videoSourceActive.load());
    EXPECT_FALSE (p.panel.webcamButton.getToggleState());
    // Choosing a video drops the picture flag, so isActive() turns false.
    EXPECT_FALSE (p.panel.imageLoaded.load());
    EXPECT_FALSE (p.panel.isActive()) << "a video alone changes no sound";
    EXPECT_TRUE (p.panel.playButton.isEnabled());
}

TEST (ImagerSources, ChoosersStartInTheUsersFoldersAndListUpperCaseNames)
{
    EXPECT_EQ (MultiEffectImagerPro::imageChooserStart(), platform::picturesFolder());
    EXPECT_EQ (MultiEffectImagerPro::videoChooserStart(), platform::videosFolder());

    // Patterns are split on ';' and matched case-sensitively, so the lower-case and upper-case
    // forms of each extension must both be present.
    const auto image = juce::StringArray::fromTokens (MultiEffectImagerPro::imagePatterns(), ";", {});
    const auto video = juce::StringArray::fromTokens (MultiEffectImagerPro::videoPatterns(), ";", {});
    for (auto ext : { "jpg", "jpeg", "png", "gif" })
        for (auto pattern : { juce::String ("*.") + ext, juce::String ("*.") + juce::String (ext).toUpperCase() })
            EXPECT_TRUE (image.contains (pattern, false)) << pattern;
    for (auto ext : { "mp4", "avi", "mov", "mkv", "webm" })
        for (auto pattern : { juce::String ("*.") + ext, juce::String ("*.") + juce::String (ext).toUpperCase() })
            EXPECT_TRUE (video.contains (pattern, false)) << pattern;

    // A chooser is built even from a default argument.
    EXPECT_NE (MultiEffectImagerPro::createImageChooser ({}), nullptr);
}

//==============================================================================
TEST (ImagerTransport, SpeedSnapsToQuarterStepsWhileSynced)
{
    // perTick is the speed expected after snapping. While synced, 1.1 snaps to 1.0, 0.3 to 0.25
    // and 0.375 up to 0.5; unsynced, the slider's value is used as it stands.
    struct Case { bool sync; double speed, perTick; };
    const Case cases[] = {
        { true, 1.1, 1.0 }, { true, 0.3, 0.25 }, { true, 0.375, 0.5 }, { false, 1.1, 1.1 }, { false, 0.3, 0.3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.speed);
        Panel p;
        p.panel.tempoSyncEnabled = c.sync;
        p.panel.bpm = 120.0f;
        p.panel.speedSlider.setValue (c.speed, juce::dontSendNotification);
        p.panel.videoLoaded = true;
        // videoLoaded is set first so the tick below moves the position; the button then shows the
        // pause text.
        p.panel.playClicked();
        EXPECT_EQ (p.panel.playButton.getButtonText(), "||");

        p.panel.timerCallback();
        // One tick advances videoPosition by perTick / 600. For example, synced speed 0.3 snaps to
        // 0.25 and moves 0.25 / 600, about 0.000417.
        EXPECT_NEAR (p.panel.videoPosition, c.perTick / 600.0, 1.0e-12);
        EXPECT_NEAR (p.panel.positionSlider.getValue(), p.panel.videoPosition, 0.001);
    }
}

TEST (ImagerTransport, TheEndStopsOrWrapsAndStopReturnsToTheStart)
{
    for (bool loop : { false, true })
    {
        SCOPED_TRACE (loop ? "loop" : "no loop");
        Panel p;
        p.panel.loopButton.setToggleState (loop, juce::dontSendNotification);
        p.panel.videoLoaded = true;
        p.panel.playClicked();
        // From 0.9999 one tick's step passes 1.0. Without loop the position clamps at 1.0 and play
        // stops; with loop it wraps to 0.0 and play continues.
        p.panel.videoPosition = 0.9999;
        p.panel.timerCallback();

        EXPECT_EQ (p.panel.videoPosition, loop ? 0.0 : 1.0);
        EXPECT_EQ (p.panel.videoPlaying, loop);
        EXPECT_EQ (p.panel.playButton.getButtonText(), loop ? "||" : ">");

        // Stop is applied mid-clip while playing, to show it halts, rewinds the position and
        // slider to 0, and resets the button text.
        p.panel.videoPosition = 0.5;
        p.panel.videoPlaying = true;
        p.panel.stopClicked();
        EXPECT_FALSE (p.panel.videoPlaying);
        EXPECT_EQ (p.panel.videoPosition, 0.0);
        EXPECT_EQ (p.panel.positionSlider.getValue(), 0.0);
        EXPECT_EQ (p.panel.playButton.getButtonText(), ">");
    }

    Panel p;   // without a video the play button flips, but nothing moves
    p.panel.playClicked();
    p.panel.timerCallback();
    EXPECT_TRUE (p.panel.videoPlaying);
    EXPECT_EQ (p.panel.videoPosition, 0.0);
}

TEST (ImagerTimer, QualitySetsHowOftenAPlayingVideoIsAnalysed)
{
    struct Case { double quality; int step; };
    // Each 25 points of quality below 100 doubles the analysis step: every tick at 100, every 16th
    // tick at 0.
    const Case cases[] = { { 100, 1 }, { 75, 2 }, { 50, 4 }, { 25, 8 }, { 0, 16 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.quality);
        Panel p;
        p.givePicture();
        p.setQuality (c.quality);
        EXPECT_EQ (p.panel.analysisStep, c.step);
        p.panel.videoLoaded = p.panel.videoPlaying = true;
        p.panel.analysisTickCounter = 0;

        int analyses = 0;
        // The status is reset to "-" before each tick, so a "BRT:" prefix marks a tick that
        // analysed. Over 32 ticks a step of s gives 32 / s analyses, for example 4 at quality 25
        // with step 8.
        for (int tick = 0; tick < 32; ++tick)
        {
            p.panel.statusLabel.setText ("-", juce::dontSendNotification);
            p.panel.timerCallback();
            analyses += p.panel.statusLabel.getText().startsWith ("BRT:") ? 1 : 0;
        }
        EXPECT_EQ (analyses, 32 / c.step);
    }
}

TEST (ImagerTimer, PlayingVideoFeedsTheMotionValuesAndOverwritesFrazzle)
{
    Panel p;
    p.givePicture();
    p.setQuality (100);
    p.panel.videoLoaded = p.panel.videoPlaying = true;
    // The first playing tick only stores a frame for comparison; hasPrevious shows it is kept.
    p.panel.timerCallback();   // stores the first frame
    EXPECT_TRUE (p.panel.motionTracker.hasPrevious);

    // smoothedAmount is preset so that the next tick's motionAmount has a known value, 0.45, on
    // the panel and in the processor alike.
    p.panel.motionTracker.smoothedAmount = 0.5f;
    // Pushed above what the 90, 140, 200 picture measures, so the next analysis can be seen
    // overwriting it with a value below 0.6.
    p.panel.features.brightness = 0.99f;   // as FRAZZLE would
    p.panel.timerCallback();
    EXPECT_NEAR (p.panel.features.motionAmount, 0.45f, 1.0e-6f);
    EXPECT_NEAR (p.panel.getProcessor().parameters.features.acquire().motionAmount, 0.45f, 1.0e-6f);
    EXPECT_LT (p.panel.features.brightness, 0.6f);
}

// Shown before any picture, the display says whose it is and what it waits for: never an empty card.
TEST (ImagerTimer, WithoutAPictureTheShownDisplaySaysSo)
{
    Panel p;
    p.hud.setInfo ({}, {}, {}, {});   // as a panel closed and opened again leaves it
    // Rendered before the timer runs, as the baseline for counting the drawn pixels.
    const auto empty = pixel_probe::render (p.hud);
    p.panel.timerCallback();
    EXPECT_EQ (p.hud.title, "MULTI EFFECT IMAGER PRO");
    EXPECT_EQ (p.hud.knobName, "No image loaded");

    // The words are drawn: the card gains ink where it stood empty.
    EXPECT_GT (pixel_probe::differences (pixel_probe::render (p.hud), empty, p.hud.getLocalBounds()), 100);

    // With a picture the card reports on it.
    p.givePicture();
    // Once a picture is present, the card reports the effect state instead of the missing picture.
    p.panel.timerCallback();
    EXPECT_EQ (p.hud.knobName, "No effects active");
}

TEST (ImagerTimer, TheDisplayGetsTextsOnlyWhenShownWithAPicture)
{
    Panel p;
    p.givePicture();
    // Shown in the description truncated, not rounded: 0.456 becomes "warm:45%".
    p.panel.features.warmth = 0.456f;
    p.panel.features.panAmount = 0.5f;

    // While hidden, the timer must leave the display's texts alone; the sentinel value shows
    // whether it wrote anything.
    p.hud.setVisible (false);
    p.hud.knobName = "untouched";
    p.panel.timerCallback();
    EXPECT_EQ (p.hud.knobName, "untouched");

    p.hud.setVisible (true);
    p.panel.timerCallback();
    EXPECT_EQ (p.hud.title, "MULTI EFFECT IMAGER PRO");
    EXPECT_EQ (p.hud.knobName, "No effects active");
    EXPECT_EQ (p.hud.description, "pic.png | warm:45%");

    // With PAN and HRTF switched on, knobName lists each active effect followed by a space.
    p.panel.panButton.setToggleState (true, juce::dontSendNotification);
    p.panel.hrtfButton.setToggleState (true, juce::dontSendNotification);
    p.panel.timerCallback();
    EXPECT_EQ (p.hud.knobName, "PAN:65% HRTF ");

    // With a video loaded, the description shows the transport position in place of warmth: 0.25
    // as [25%].
    p.panel.videoLoaded = true;
    p.panel.videoPosition = 0.25;
    p.panel.timerCallback();
    EXPECT_EQ (p.hud.description, "pic.png [25%]");

    // While mutating, the description shows the mutation message; the loop then ticks up to 400
    // times until mutating ends and the description switches to the revert message.
    p.panel.startMutation();
    p.panel.timerCallback();
    EXPECT_EQ (p.hud.description, "MUTATING [5.0s]");
    for (int i = 0; i < 400 && p.panel.mutating; ++i)
        p.panel.timerCallback();
    EXPECT_EQ (p.hud.description, "Reverting...");
}

//==============================================================================
TEST (ImagerDisplay, PictureIsFittedWithItsAspectKept)
{
    // The picture is fitted into the display's inner 200 x 100 area, which starts at (2, 2). A
    // 1000 x 500 picture (2:1) fills it. A 500 x 1000 picture becomes 50 x 100, centred at x = 2 +
    // (200 - 50) / 2 = 77.
    struct Case { int w, h; juce::Rectangle<int> expected; };
    const Case cases[] = {
        { 1000, 500, { 2, 2, 200, 100 } }, { 500, 1000, { 77, 2, 50, 100 } }, { 200, 100, { 2, 2, 200, 100 } },
    };

    for (const auto& c : cases)
    {
        MultiEffectImagerPro::ImageDisplayComponent display;
        display.setSize (204, 104);
        display.image = filled (c.w, c.h, juce::Colour (0xffff0000));
        EXPECT_EQ (display.pictureBounds(), c.expected) << c.w << " x " << c.h;

        const auto pixels = pixel_probe::render (display);
        // inside stays 2 pixels away from the picture's edges; outside is one pixel in the column
        // just right of the picture, at y 50.
        const auto inside = c.expected.reduced (2), outside = juce::Rectangle<int> (c.expected.getRight() + 1, 50, 1, 1);
        EXPECT_EQ (pixel_probe::count (pixels, inside, [] (juce::Colour k) { return pixel_probe::nearRgb (k, juce::Colour (0xffff0000), 2); }),
                   inside.getWidth() * inside.getHeight());
        // Checked only when that column lies left of x 202; for the full-width cases it would fall
        // outside the inner area.
        if (outside.getX() < 202)
        {
            EXPECT_TRUE (pixel_probe::nearRgb (pixels.getPixelAt (outside.getX(), 50), juce::Colour (0xff404040), 2));
        }
    }
}

namespace
{
    juce::Rectangle<int> mainDisplayArea()
    {
        // The primary display's whole area, used as the rectangle a full-screen window must cover.
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    }

    /** Waits until the window covers `area` on the screen as the window system has it. */
    bool coversWhenShown (juce::Component& window, juce::Rectangle<int> area)
    {
        // Compares both the component's bounds and the peer's, so the test waits until the window
        // system has applied the size.
        return test_support::pumpUntil ([&]
        {
            auto* peer = window.getPeer();
            return peer != nullptr && window.isShowing() && window.getBounds() == area && peer->getBounds() == area;
        }, 10000);
    }
}

namespace
{
    // Calls mouseDown directly with an event at (10, 10) stamped with the given time, so the
    // caller decides whether it falls inside a double click.
    void clickAt (juce::Component& picture, juce::Time when)
    {
        const juce::Point<float> at (10.0f, 10.0f);
        picture.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {},
                                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                             &picture, &picture, when, at, when, 1, false));
    }

    /** Later than any second click of a double click that opened the window. */
    juce::Time afterADoubleClick()
    {
        // One millisecond past the double-click timeout from now, so the click is not taken as the
        // second click of a double click.
        return juce::Time::getCurrentTime() + juce::RelativeTime::milliseconds (juce::MouseEvent::getDoubleClickTimeout() + 1);
    }
}

TEST (ImagerDisplay, FullScreenCoversTheDisplayAndTheClosesThatEndIt)
{
    Panel p;
    const auto bounds = p.panel.imageDisplay.getBounds();
    const auto area = mainDisplayArea();
    // A picture twice as wide as high: filled to the screen's width or height, black around it.
    p.panel.sourceImage = p.panel.imageDisplay.image = filled (200, 100, juce::Colour (0xffff0000));

    struct Close { const char* name; std::function<void (MultiEffectImagerPro::FullscreenVideoWindow&)> close; };
    // Each entry is one way to end full screen; the loop opens a window, checks it, then closes it
    // this way.
    const Close closes[] = {
        { "[ ] again", [&] (auto&) { p.panel.fullscreenButton.triggerClick(); } },
        { "the close button", [] (auto& w) { w.closeButtonPressed(); } },
        { "Escape", [] (auto& w) { EXPECT_TRUE (w.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); } },
        { "a click on the picture", [] (auto& w) { clickAt (*w.picture, afterADoubleClick()); } },
    };

    for (const auto& c : closes)
    {
        SCOPED_TRACE (c.name);
        p.panel.fullscreenButton.triggerClick();
        ASSERT_TRUE (test_support::runPendingMessages());
        ASSERT_NE (p.panel.fullscreenWindow, nullptr);
        auto& window = *p.panel.fullscreenWindow;
        EXPECT_EQ (window.getName(), "Video");
        EXPECT_EQ (window.owner, &p.panel);
        EXPECT_TRUE (window.isFullScreen());
        EXPECT_EQ (window.displayArea(), area);
        EXPECT_TRUE (coversWhenShown (window, area)) << window.getBounds().toString() << " on " << area.toString();

        // The picture fills the window below its title bar, the panel keeps its own.
        const auto& picture = *window.picture;
        // Bottom edge and width match the screen; the height only has to exceed the screen minus
        // 40, to leave room for the title bar.
        EXPECT_EQ (picture.getScreenBounds().getBottom(), area.getBottom());
        EXPECT_EQ (picture.getWidth(), area.getWidth());
        EXPECT_GT (picture.getHeight(), area.getHeight() - 40);
        EXPECT_EQ (p.panel.imageDisplay.getParentComponent(), &p.panel);
        // The panel's own imageDisplay stays in the panel with unchanged bounds, because the
        // window shows the picture in its own picture component.
        EXPECT_EQ (p.panel.imageDisplay.getBounds(), bounds);

        const auto shown = picture.pictureBounds();
        // Fitted to one side of the picture component, 2:1 within 0.02 and centred within one
        // pixel.
        EXPECT_TRUE (shown.getWidth() == picture.getWidth() || shown.getHeight() == picture.getHeight()) << shown.toString();
        EXPECT_NEAR ((double) shown.getWidth() / shown.getHeight(), 2.0, 0.02);
        EXPECT_LE (shown.getCentre().getDistanceFrom (picture.getLocalBounds().getCentre()), 1);

        const auto pixels = pixel_probe::render (*window.picture);
        const auto red = [] (juce::Colour k) { return pixel_probe::nearRgb (k, juce::Colour (0xffff0000), 2); };
        EXPECT_EQ (pixel_probe::count (pixels, shown.reduced (2), red), shown.reduced (2).getWidth() * shown.reduced (2).getHeight());
        // A corner pixel is black unless the fitted picture reaches that edge.
        EXPECT_TRUE (pixel_probe::nearRgb (pixels.getPixelAt (0, 0), juce::Colours::black, 2) || shown.getY() == 0);
        EXPECT_TRUE (pixel_probe::nearRgb (pixels.getPixelAt (0, picture.getHeight() - 1), juce::Colours::black, 2)
                     || shown.getX() == 0);

        // Moved and shrunk by something else (a window manager in a hurry): it goes back over
        // the display, and the picture follows the window.
        window.setBounds (0, 0, 128, 128);
        EXPECT_TRUE (coversWhenShown (window, area)) << window.getBounds().toString();
        EXPECT_EQ (window.picture->getWidth(), area.getWidth());

        // After each way of closing, fullscreenWindow must be null again and imageDisplay must be
        // back, visible, with its old bounds.
        c.close (window);
        ASSERT_TRUE (test_support::runPendingMessages());
        EXPECT_EQ (p.panel.fullscreenWindow, nullptr);
        EXPECT_EQ (p.panel.imageDisplay.getParentComponent(), &p.panel);
        EXPECT_EQ (p.panel.imageDisplay.getBounds(), bounds);
        EXPECT_TRUE (p.panel.imageDisplay.isVisible());
    }

    // A double click on [ ]: its second click lands on the picture that has just opened, and is
    // no click of its own.
    const auto firstClick = juce::Time::getCurrentTime();
    p.panel.fullscreenButton.triggerClick();
    ASSERT_TRUE (test_support::runPendingMessages());
    ASSERT_NE (p.panel.fullscreenWindow, nullptr);
    // Timed 100 ms after the opening click, inside the double-click timeout, so it counts as the
    // second click of the double click and must not close the window.
    clickAt (*p.panel.fullscreenWindow->picture, firstClick + juce::RelativeTime::milliseconds (100));
    ASSERT_TRUE (test_support::runPendingMessages());
    ASSERT_NE (p.panel.fullscreenWindow, nullptr) << "the second click of a double click closed the window";
    clickAt (*p.panel.fullscreenWindow->picture, afterADoubleClick());
    ASSERT_TRUE (test_support::runPendingMessages());
    EXPECT_EQ (p.panel.fullscreenWindow, nullptr);

    // A close asked for by a window that has since gone does not close the next one.
    p.panel.toggleFullscreen();
    // closeSoon defers a close. The window is then closed at once and a new one opened before the
    // deferred close runs, which must leave the new window open.
    p.panel.fullscreenWindow->closeSoon();
    p.panel.fullscreenWindow->closeButtonPressed();
    p.panel.fullscreenButton.triggerClick();
    ASSERT_TRUE (test_support::runPendingMessages());
    EXPECT_NE (p.panel.fullscreenWindow, nullptr);
    p.panel.closeFullscreen();
}

TEST (ImagerDisplay, FullScreenWithoutAPictureSaysSoAndGoesWithItsPanel)
{
    Panel p;
    p.panel.toggleFullscreen();
    ASSERT_NE (p.panel.fullscreenWindow, nullptr);
    const auto pixels = pixel_probe::render (*p.panel.fullscreenWindow->picture);
    // More than 10 pixels within 40 of mid grey show that something was drawn on the empty
    // window's picture.
    EXPECT_GT (pixel_probe::count (pixels, [] (juce::Colour k) { return pixel_probe::nearRgb (k, juce::Colour (0xff808080), 40); }), 10);
    p.panel.closeFullscreen();

    // A panel that goes while full screen takes its window with it.
    const int windows = juce::TopLevelWindow::getNumTopLevelWindows();
    auto panel = std::make_unique<MultiEffectImagerPro> (nullptr);
    panel->toggleFullscreen();
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), windows + 1);
    panel.reset();
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), windows);
}
}  // namespace imager_sources_test
