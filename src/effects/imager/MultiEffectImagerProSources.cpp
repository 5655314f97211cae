// The imager's sources (a picture from a file, a named video with its simulated transport and
// the full-screen window), the analysis they start, and the panel's 8 ms timer.
#include "effects/imager/MultiEffectImagerPro.h"

#include "controls/HeadsUpDisplay.h"
#include "effects/imager/ImageAnalysis.h"
#include "platform/ClosingWindows.h"
#include "platform/FileNames.h"
#include "platform/Folders.h"
#include "platform/WindowIcons.h"

#include <cmath>
#include <utility>

//==============================================================================
MultiEffectImagerPro::FullscreenPicture::FullscreenPicture (const ImageDisplayComponent& display)
    : source (display)
{
    setOpaque (true);
    setWantsKeyboardFocus (true);
}

juce::Rectangle<int> MultiEffectImagerPro::FullscreenPicture::pictureBounds() const noexcept
{
    if (! source.image.isValid() || getWidth() <= 0 || getHeight() <= 0)
        return {};

    return juce::RectanglePlacement (juce::RectanglePlacement::centred)
        .appliedTo (source.image.getBounds().toFloat(), getLocalBounds().toFloat())
        .toNearestInt();
}

void MultiEffectImagerPro::FullscreenPicture::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    if (source.image.isValid())
    {
        g.drawImage (source.image, pictureBounds().toFloat());
        return;
    }

    g.setColour (juce::Colour (0xff808080));
    g.setFont (juce::Font ("Times New Roman", 24.0f, juce::Font::italic));
    g.drawText ("No image loaded", getLocalBounds(), juce::Justification::centred, true);
}

void MultiEffectImagerPro::FullscreenPicture::mouseDown (const juce::MouseEvent& e)
{
    // The second click of a double click on [ ] lands on the picture that has just opened: it
    // is no click of its own, and would close the window as it came.
    if (e.eventTime - openedAt < juce::RelativeTime::milliseconds (juce::MouseEvent::getDoubleClickTimeout()))
        return;

    if (onClose)
        onClose();
}

//==============================================================================
MultiEffectImagerPro::FullscreenVideoWindow::FullscreenVideoWindow (MultiEffectImagerPro& panel)
    : juce::DocumentWindow ("Video", juce::Colour (0xff000000), juce::DocumentWindow::closeButton), owner (&panel)
{
    platform::returnKeysOnClose (*this);

    // A picture of its own: the panel's display stays where it is and goes on showing the
    // picture. As the window's content it is laid out over the window whatever size the
    // window gets.
    auto content = std::make_unique<FullscreenPicture> (panel.imageDisplay);
    picture = content.get();
    picture->onClose = [this] { closeSoon(); };
    setContentOwned (content.release(), false);
}

MultiEffectImagerPro::FullscreenVideoWindow::~FullscreenVideoWindow()
{
    cancelPendingUpdate();
}

void MultiEffectImagerPro::FullscreenVideoWindow::closeButtonPressed()
{
    // Deletes this window: nothing of it may be touched after the call.
    owner->closeFullscreen();
}

bool MultiEffectImagerPro::FullscreenVideoWindow::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        closeSoon();
        return true;
    }

    return juce::DocumentWindow::keyPressed (key);
}

void MultiEffectImagerPro::FullscreenVideoWindow::closeSoon()
{
    // Not inside the key or mouse event that asked: that event still runs in this window.
    juce::Component::SafePointer<FullscreenVideoWindow> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (self != nullptr && self->owner->fullscreenWindow.get() == self.getComponent())
            self->owner->closeFullscreen();
    });
}

void MultiEffectImagerPro::FullscreenVideoWindow::moved()
{
    juce::DocumentWindow::moved();
    keepFull();
}

void MultiEffectImagerPro::FullscreenVideoWindow::resized()
{
    juce::DocumentWindow::resized();
    keepFull();
}

void MultiEffectImagerPro::FullscreenVideoWindow::keepFull()
{
    constexpr int mostRestorations = 8;

    if (! wantedArea.isEmpty() && isVisible() && getBounds() != wantedArea && restorations < mostRestorations)
        triggerAsyncUpdate();
}

void MultiEffectImagerPro::FullscreenVideoWindow::handleAsyncUpdate()
{
    if (auto* peer = getPeer(); peer != nullptr && getBounds() != wantedArea)
    {
        ++restorations;
        peer->setBounds (wantedArea * getDesktopScaleFactor(), true);
    }
}

void MultiEffectImagerPro::FullscreenVideoWindow::showOver (juce::Rectangle<int> area)
{
    // The size is set outright, before and after the switch to full screen, which by itself
    // takes the display's free area and leaves the window wherever a busy window manager last
    // put it; the manager is also asked to keep it full-screen, over its panels too.
    wantedArea = area;
    setBounds (area);
    platform::askForFullScreen (getWindowHandle());
    setFullScreen (true);

    if (auto* peer = getPeer(); peer != nullptr && peer->getBounds() != area * getDesktopScaleFactor())
        peer->setBounds (area * getDesktopScaleFactor(), true);

    setVisible (true);
    toFront (true);
    picture->grabKeyboardFocus();
}

//==============================================================================
juce::String MultiEffectImagerPro::imagePatterns()
{
    return "*.jpg;*.jpeg;*.png;*.gif;*.JPG;*.JPEG;*.PNG;*.GIF";
}

juce::String MultiEffectImagerPro::videoPatterns()
{
    return "*.mp4;*.avi;*.mov;*.mkv;*.webm;*.MP4;*.AVI;*.MOV;*.MKV;*.WEBM";
}

juce::File MultiEffectImagerPro::imageChooserStart() { return platform::picturesFolder(); }
juce::File MultiEffectImagerPro::videoChooserStart() { return platform::videosFolder(); }

std::unique_ptr<platform::FileDialog> MultiEffectImagerPro::createImageChooser (const juce::File& startFolder)
{
    return std::make_unique<platform::FileDialog> ("Select an image file", startFolder, imagePatterns());
}

std::unique_ptr<platform::FileDialog> MultiEffectImagerPro::createVideoChooser (const juce::File& startFolder)
{
    return std::make_unique<platform::FileDialog> ("Select a video file", startFolder, videoPatterns());
}

void MultiEffectImagerPro::setUpSourceActions()
{
    constexpr int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    imageButton.onClick = [this]
    {
        imageChooser = createImageChooser (imageChooserStart());
        juce::Component::SafePointer<MultiEffectImagerPro> safeThis (this);
        imageChooser->launchAsync (flags, [safeThis] (const platform::FileDialog& chooser)
        {
            if (auto* panel = safeThis.getComponent())
                panel->onImageChosen (chooser);
        });
    };

    videoButton.onClick = [this]
    {
        videoChooser = createVideoChooser (videoChooserStart());
        juce::Component::SafePointer<MultiEffectImagerPro> safeThis (this);
        videoChooser->launchAsync (flags, [safeThis] (const platform::FileDialog& chooser)
        {
            if (auto* panel = safeThis.getComponent())
                panel->onVideoChosen (chooser);
        });
    };

    fullscreenButton.onClick = [this] { toggleFullscreen(); };
    playButton.onClick = [this] { playClicked(); };
    stopButton.onClick = [this] { stopClicked(); };
    frazzleButton.onClick = [this] { frazzleClicked(); };
    mutateButton.onClick = [this]
    {
        if (! mutating)
            startMutation();
    };
}

void MultiEffectImagerPro::onImageChosen (const platform::FileDialog& chooser)
{
    loadImageFile (chooser.getResult());
}

void MultiEffectImagerPro::onVideoChosen (const platform::FileDialog& chooser)
{
    loadVideoFile (chooser.getResult());
}

void MultiEffectImagerPro::loadImageFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.exists() || file.isDirectory())
        return;

    pictureLoader->load (file, ++pictureRequested);
    statusLabel.setText (platform::loadingText (file.getFullPathName()), juce::dontSendNotification);
}

void MultiEffectImagerPro::pictureRead (const ImagerPictureLoader::Result& result, std::uint64_t generation)
{
    if (generation != pictureRequested)
        return;   // a later choice is still on its way

    // Replaced pictures are let go of on the worker, where freeing them cannot stall the window.
    pictureArrived = generation;
    pictureLoader->dispose (std::exchange (sourceImage, result.picture));
    if (! sourceImage.isValid())
    {
        // Said where the loading was announced, so the old name does not read as the answer.
        statusLabel.setText ("Could not load " + platform::fileNameOf (result.file.getFullPathName()), juce::dontSendNotification);
        return;
    }

    // The worker measured the picture; the analysis takes its figures from there.
    pictureLoader->dispose (std::exchange (measuredPicture, sourceImage));
    pictureLoader->dispose (std::exchange (motionFramePicture, {}));
    measuredFeatures = result.features;
    measuredStatus = result.status;

    sourceName = platform::fileNameOf (result.file.getFullPathName());
    imageLoaded = true;
    analyseImage();
    pictureLoader->dispose (std::exchange (imageDisplay.image, sourceImage));
    imageDisplay.repaint();

    if (fullscreenWindow != nullptr)
        fullscreenWindow->picture->repaint();
    statusLabel.setText ("Loaded: " + sourceName, juce::dontSendNotification);
    repaint();
}

void MultiEffectImagerPro::loadVideoFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.exists() || file.isDirectory())
        return;

    sourceName = platform::fileNameOf (file.getFullPathName());
    videoLoaded = true;
    webcamButton.setToggleState (false, juce::dontSendNotification);
    statusLabel.setText ("Video: " + sourceName + " (frame extraction)", juce::dontSendNotification);
    videoSourceActive = true;

    for (juce::Component* c : { (juce::Component*) &playButton, (juce::Component*) &stopButton, (juce::Component*) &loopButton,
                                (juce::Component*) &positionSlider, (juce::Component*) &speedSlider })
        c->setEnabled (videoLoaded);
}

void MultiEffectImagerPro::analyseImage()
{
    if (! sourceImage.isValid())
        return;

    if (measuredPicture.getPixelData() != sourceImage.getPixelData())
    {
        measuredStatus = imageanalysis::analyse (sourceImage, measuredFeatures);
        measuredPicture = sourceImage;
    }

    // The motion values are the tracker's, not the picture's.
    const auto motion = features;
    features = measuredFeatures;
    features.motionAmount = motion.motionAmount;
    features.motionX = motion.motionX;
    features.motionFlow = motion.motionFlow;
    publishFeatures();
    // A playing video re-measures the old picture while a new one is read; the line keeps
    // saying what is being loaded until it arrives.
    if (! pictureLoading())
        statusLabel.setText (measuredStatus, juce::dontSendNotification);
}

//==============================================================================
void MultiEffectImagerPro::playClicked()
{
    videoPlaying = ! videoPlaying;
    playButton.setButtonText (videoPlaying ? "||" : ">");
    shownTicks.resume();
}

void MultiEffectImagerPro::stopClicked()
{
    videoPlaying = false;
    videoPosition = 0.0;
    positionSlider.setValue (0.0, juce::dontSendNotification);
    playButton.setButtonText (">");
}

void MultiEffectImagerPro::toggleFullscreen()
{
    if (fullscreenWindow != nullptr)
    {
        closeFullscreen();
        return;
    }

    fullscreenWindow = std::make_unique<FullscreenVideoWindow> (*this);
    fullscreenWindow->showOver (fullscreenArea());
}

void MultiEffectImagerPro::closeFullscreen()
{
    fullscreenWindow.reset();
}

juce::Rectangle<int> MultiEffectImagerPro::fullscreenArea() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = isShowing() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();
    return display != nullptr ? display->totalArea : displays.getTotalBounds (false);
}

//==============================================================================
void MultiEffectImagerPro::timerCallback()
{
    stepMutation (1.0f / 60.0f);
    ++analysisTickCounter;

    if (videoLoaded && videoPlaying)
        advanceTransport();

    if (mutating || reverting || (videoLoaded && videoPlaying))
        repaint();
    else
        shownTicks.pauseWhileHidden();   // a closed panel with nothing moving waits to be shown

    updateHud();
}

void MultiEffectImagerPro::advanceTransport()
{
    auto speed = speedSlider.getValue();
    if (tempoSyncEnabled.load() && bpm.load() > 0.0f)
        speed = std::round (speed * 4.0) / 4.0;

    videoPosition += speed * (1.0 / 60.0) * 0.1;
    if (videoPosition > 1.0)
    {
        if (loopButton.getToggleState())
        {
            videoPosition = 0.0;
        }
        else
        {
            videoPosition = 1.0;
            videoPlaying = false;
            playButton.setButtonText (">");
        }
    }
    positionSlider.setValue (videoPosition, juce::dontSendNotification);

    if (analysisTickCounter >= analysisStep)
    {
        if (sourceImage.isValid())
        {
            motionTracker.analyseFrame (motionFrameOf (sourceImage));
            features.motionAmount = motionTracker.smoothedAmount;
            features.motionX = motionTracker.smoothedX;
            features.motionFlow = motionTracker.smoothedFlow;
            analyseImage();
        }
        analysisTickCounter = 0;
    }
}

const juce::Image& MultiEffectImagerPro::motionFrameOf (const juce::Image& picture)
{
    // The tracker resamples to at most 64 x 64 with the same low quality; doing it once per
    // picture gives it the same frame every time.
    if (motionFramePicture.getPixelData() != picture.getPixelData())
    {
        motionFrame = picture.rescaled (juce::jmin (picture.getWidth(), MotionTracker::maxSide),
                                        juce::jmin (picture.getHeight(), MotionTracker::maxSide),
                                        juce::Graphics::lowResamplingQuality);
        motionFramePicture = picture;
    }
    return motionFrame;
}

void MultiEffectImagerPro::updateHud()
{
    if (hud == nullptr || ! hud->isVisible())
        return;

    // Without a picture there is nothing to report but that: the card says so rather than
    // standing empty.
    if (! imageLoaded.load())
    {
        if (hud->title.isEmpty())
        {
            hud->setTitle ("MULTI EFFECT IMAGER PRO");
            hud->setText ("No image loaded");
        }
        return;
    }

    hud->setTitle ("MULTI EFFECT IMAGER PRO");

    const auto& f = features;
    struct Part { const juce::Button& toggle; juce::String text; };
    const Part parts[] = {
        { panButton, "PAN:" + juce::String ((int) ((0.7f * f.panAmount + 0.3f) * 100.0f)) + "% " },
        { distButton, "DIST:" + juce::String ((int) (80.0f * f.contrast)) + "% " },
        { delayButton, "DLY:" + juce::String ((int) (60.0f * f.complexity)) + "% " },
        { verbButton, "VERB:" + juce::String ((int) (70.0f * f.depth)) + "% " },
        { exciterButton, "EXC:" + juce::String ((int) (60.0f * f.saturation * f.brightness)) + "% " },
        { hrtfButton, "HRTF " },
        { midSideButton, "M/S " },
    };

    juce::String status;
    for (const auto& part : parts)
        if (part.toggle.getToggleState())
            status += part.text;
    hud->setText (status.isEmpty() ? juce::String ("No effects active") : status);

    juce::String detail = videoLoaded ? sourceName + " [" + juce::String (videoPosition * 100.0) + "%]"
                                      : sourceName + " | warm:" + juce::String ((int) (100.0f * f.warmth)) + "%";
    if (mutating)
        detail = "MUTATING [" + juce::String (5.0f - mutationElapsed, 1) + "s]";
    else if (reverting)
        detail = "Reverting...";
    hud->setDetailText (detail);
}
