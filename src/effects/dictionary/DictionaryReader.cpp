/*
 * Reads text word by word and turns each word into sound-engine targets. Text from typing, pasting
 * or a document chooser is split into words by a background worker. Each submission gets a
 * generation number, and only the newest result replaces the word list. On every timer tick, while
 * reading, the current word is analysed, run through the rule engine and applied to
 * `engineTargets`. Once the word's duration has passed, the reader moves to the next word,
 * wrapping at the end. Each tick also glides `engineParams` toward the targets, lets the targets
 * relax toward resting values, and publishes the parameters to the processor. SHOVE, the position
 * slider and REVERT jump or reset the same state between ticks.
 */
#include "effects/dictionary/DictionaryReader.h"

#include "controls/HeadsUpDisplay.h"
#include "effects/core/PanelKnobTable.h"
#include "platform/documents/DocumentText.h"
#include "platform/FileNames.h"
#include "platform/CrtRand.h"

namespace
{
    const juce::Colour buttonColour (0xff87ceeb);
    const juce::Colour toggleOnColour (0xff6ec6e6);
    const juce::Colour blackColour (0xff000000);
    const juce::Colour yellowColour (0xffffff00);
    const juce::Colour pasteFlashColour (0xff90ee90);

    // The clock's step: a thirtieth of a second in single precision, whatever the timer's real
    // interval, so a word lasts the same number of ticks on every machine.
    constexpr float tickSeconds = 1.0f / 30.0f;

    // A transparent colour means "leave that colour as the button had it", so non-toggle buttons
    // get only their off colours.
    void colour (juce::TextButton& b, juce::Colour on, juce::Colour textOff, juce::Colour textOn)
    {
        b.setColour (juce::TextButton::buttonColourId, buttonColour);
        if (! on.isTransparent())
            b.setColour (juce::TextButton::buttonOnColourId, on);
        b.setColour (juce::TextButton::textColourOffId, textOff);
        if (! textOn.isTransparent())
            b.setColour (juce::TextButton::textColourOnId, textOn);
    }

    // Out-of-range moods are clamped, so any value shows one of the three names.
    const char* moodName (int mood)
    {
        static const char* const names[] = { "CALM", "NEUTRAL", "AGGRO" };
        return names[juce::jlimit (0, 2, mood)];
    }
}

//==============================================================================
void ReaderToggleButton::linkMirror (std::atomic<bool>* target) noexcept
{
    // The button takes the state the sound has; linking writes nothing.
    linked = nullptr;
    // `linked` is cleared before the toggle is set, so the change this call makes cannot be stored
    // back into `target`.
    if (target != nullptr)
        setToggleState (target->load (std::memory_order_relaxed), juce::dontSendNotification);
    linked = target;
}

void ReaderToggleButton::buttonStateChanged()
{
    // Reached for every toggle change, also the silent ones the reader and REVERT make.
    juce::TextButton::buttonStateChanged();
    // Stores the button's toggle state into the linked flag.
    if (linked != nullptr)
        linked->store (getToggleState(), std::memory_order_relaxed);
}

//==============================================================================
DictionaryReader::DictionaryReader (GoldHeadsUpDisplay* hudToFeed)
    : ProcessorPanel (33, -1), hud (hudToFeed),   // its clock reads and glides while closed too
      textWorker (tokenizer, [safe = juce::Component::SafePointer<DictionaryReader> (this)]
                             (std::shared_ptr<WordTokenizer::Result> result, std::uint64_t generation)
                  {
                      // The SafePointer is empty once the panel is deleted, so a late tokenizer
                      // result is dropped.
                      if (auto* reader = safe.getComponent())
                          reader->textReady (*result, generation);
                  }),
      documentReader (// A newer document or the panel's end stops the read: a PDF's program is
                      // then killed at once, a Word package's read ends between two inflated
                      // pieces or scanned stretches, and a document of another kind takes well
                      // under a second at the size cap.
                      [] (juce::File& file, const std::function<bool()>& superseded)
                      { return documenttext::extractText (file, superseded); },
                      [safe = juce::Component::SafePointer<DictionaryReader> (this)]
                      (std::shared_ptr<juce::String> text, std::uint64_t request)
                      {
                          // Same guard for a document whose read finishes after the panel is gone.
                          if (auto* reader = safe.getComponent())
                              reader->documentExtracted (request, *text);
                      })
{
    // The clipboard source is a replaceable function; `paste` treats an empty one as an empty
    // clipboard.
    clipboardText = [] { return juce::SystemClipboard::getTextFromClipboard(); };

    setLookAndFeel (&silverLookAndFeel);
    setUpButtons();
    setUpSliders();
    setUpTextInput();

    // Only children listed here are added; a new control must be added to this list to appear.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &loadButton, &readButton, &moodButton, &microPitchButton, &granularButton, &halfTimeButton,
             &dictionaryButton, &conditionalButton, &bypassButton, &hudButton, &syncButton, &mixKnob,
             &mixLabel, &shoveButton, &typeButton, &textInput, &pasteButton, &positionSlider })
        addAndMakeVisible (c);

    // Publishes the starting parameter values before the first tick.
    processor.parameters.storeEngineParams (engineParams);
}

DictionaryReader::~DictionaryReader()
{
    // Both components are pointed away from their look-and-feel members before those members are
    // destroyed.
    mixKnob.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void DictionaryReader::setUpButtons()
{
    const auto none = juce::Colours::transparentBlack;
    // These four are plain push buttons, so only their off colours are set.
    for (auto* b : { &loadButton, &moodButton, &hudButton, &pasteButton })
        colour (*b, none, blackColour, none);
    colour (shoveButton, none, blackColour, yellowColour);

    for (auto* b : std::initializer_list<juce::TextButton*> {
             &readButton, &syncButton, &microPitchButton, &granularButton, &halfTimeButton,
             &dictionaryButton, &conditionalButton })
    {
        b->setClickingTogglesState (true);
        colour (*b, toggleOnColour, blackColour, yellowColour);
    }
    bypassButton.setClickingTogglesState (true);
    colour (bypassButton, juce::Colour (0xffff6666), blackColour, yellowColour);
    typeButton.setClickingTogglesState (true);
    colour (typeButton, pasteFlashColour, blackColour, blackColour);

    // Each linked toggle starts from the processor's current flag, and from then on writes that
    // flag on every toggle change.
    readButton.linkMirror (&processor.parameters.reading);
    bypassButton.linkMirror (&processor.parameters.bypassed);
    microPitchButton.linkMirror (&processor.parameters.microPitch);
    granularButton.linkMirror (&processor.parameters.granular);
    halfTimeButton.linkMirror (&processor.parameters.halfTime);

    loadButton.onClick = [this] { openDocumentChooser(); };
    readButton.onClick = [this] { reading = readButton.getToggleState(); };
    // Bypass repaints because the panel's look depends on it.
    bypassButton.onClick = [this] { bypassed = bypassButton.getToggleState(); repaint(); };
    syncButton.onClick = [this] { syncToTempo = syncButton.getToggleState(); };
    moodButton.onClick = [this] { cycleMood(); };
    hudButton.onClick = [this] { panelknobs::toggleHud (hud); };
    shoveButton.onClick = [this] { shove(); };
    pasteButton.onClick = [this] { paste(); };
    // The text field and its layout row exist only in type mode. Focus is taken only when the
    // field is on screen, and `resized` moves the other controls to make room for it or to use its
    // space.
    typeButton.onClick = [this]
    {
        typeMode = typeButton.getToggleState();
        textInput.setVisible (typeMode);
        if (typeMode && textInput.isShowing())
            textInput.grabKeyboardFocus();
        resized();
        repaint();
    };
}

void DictionaryReader::setUpSliders()
{
    mixKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    mixKnob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // A 0 to 100 range with step 1, linked to the processor's mix flag below.
    mixKnob.setRange (0.0, 100.0, 1.0);
    mixKnob.setValueSilently (0.0);
    mixKnob.setName ("MIX");
    mixKnob.setLookAndFeel (&neonLookAndFeel);
    mixKnob.linkMirror (&processor.parameters.mix);

    mixLabel.setText ("MIX", juce::dontSendNotification);
    mixLabel.setJustificationType (juce::Justification::centred);
    mixLabel.setFont (juce::Font ("Times New Roman", 10.0f, juce::Font::bold));
    mixLabel.setColour (juce::Label::textColourId, blackColour);

    positionSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    positionSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // The slider holds a fraction of the text: 0 is the first word and 1 the last.
    positionSlider.setRange (0.0, 1.0, 0.001);
    positionSlider.setValue (0.0, juce::dontSendNotification);
    positionSlider.setColour (juce::Slider::thumbColourId, juce::Colour (0xffd0a030));
    positionSlider.setColour (juce::Slider::trackColourId, juce::Colour (0xff404040));
    // The reader's own slider moves use `dontSendNotification`, so only user drags reach
    // `scrubTo`.
    positionSlider.onValueChange = [this] { scrubTo (positionSlider.getValue()); };
}

void DictionaryReader::setUpTextInput()
{
    textInput.setMultiLine (false);
    textInput.setReturnKeyStartsNewLine (false);
    textInput.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff202020));
    textInput.setColour (juce::TextEditor::textColourId, juce::Colour (0xff40ff40));
    textInput.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff404040));
    textInput.setFont (juce::Font ("Courier New", 12.0f, juce::Font::plain));
    textInput.setTextToShowWhenEmpty ("Type text here...", juce::Colour (0xff606060));
    textInput.onTextChange = [this] { typedTextChanged(); };
    textInput.onReturnKey = [this] { returnPressed(); };
}

void DictionaryReader::process (float* left, float* right, int numSamples) noexcept
{
    processStereoPointers (processor, left, right, numSamples);
}

//==============================================================================
void DictionaryReader::tokenize (const juce::String& text)
{
    // Splits text on the calling thread. Raising the generation makes any pending worker result
    // stale, cancelling drops queued jobs, and the pending ready callback is discarded with them.
    appliedTextGeneration = ++textGeneration;
    pendingOnReady = nullptr;
    textWorker.cancelUpTo (textGeneration);
    replaceWords (tokenizer.tokenize (text));
}

void DictionaryReader::setTextAsync (const juce::String& text, const juce::String& name, std::function<void()> onReady)
{
    // A later call overwrites the name and callback, so only the newest submission's callback can
    // run.
    pendingDocumentName = name;
    pendingOnReady = std::move (onReady);
    textWorker.submit (text, ++textGeneration);
}

void DictionaryReader::textReady (WordTokenizer::Result& result, std::uint64_t generation)
{
    // Only the most recent submission is applied; earlier results are discarded here even if they
    // finish later.
    if (generation != textGeneration)
        return;

    appliedTextGeneration = generation;
    documentName = pendingDocumentName;
    replaceWords (std::move (result));

    // The callback is taken out before it runs, so it runs at most once and may itself submit new
    // text.
    if (auto ready = std::exchange (pendingOnReady, nullptr))
        ready();
}

void DictionaryReader::replaceWords (WordTokenizer::Result&& result)
{
    // The old list goes to the worker to be freed: for a long text that takes a while too.
    auto old = std::exchange (words, std::move (result.words));
    statistics = result.statistics;

    // A new text always restarts at its first word, with a fresh elapsed time and phase, and the
    // slider at the start.
    currentIndex = 0;
    wordElapsed = 0.0f;
    wordPhase = 0;
    wordApplication.restEnvelopes();
    positionSlider.setValue (0.0, juce::dontSendNotification);

    // With an empty result, the shown word text keeps its previous value.
    if (! words.empty())
        currentWordText = words.front().normalized;

    // Published last: the audio side learns about the new words only once they are in place.
    wordCount.store ((int) words.size(), std::memory_order_release);

    textWorker.dispose (std::move (old));
}

void DictionaryReader::applyWord (const Word& word)
{
    // The phase passed here is the one set on the previous tick, before this tick's update.
    const auto features = analysis.analyse (word, { currentIndex, (int) words.size(), wordPhase });
    const auto fired = ruleEngine.evaluate (features);
    rulesFired = (int) fired.size();

    ReaderApplicationContext context;
    context.mood = mood;
    context.conditional = conditionalButton.getToggleState();
    context.currentIndex = currentIndex;
    context.wordElapsed = wordElapsed;
    context.negationDensity = negationDensity;
    context.lorenzPattern = analysis.lorenzPattern;

    // The engines see only the glided copy and this one float, each stored whole.
    float drive = verbDrive.load (std::memory_order_relaxed);
    wordApplication.apply (word, features, ruleEngine, fired, context, engineTargets, drive, wordPhase);
    verbDrive.store (drive, std::memory_order_relaxed);
}

void DictionaryReader::forgetHistoryIfRequested()
{
    // The request counter only grows. Any number of requests since the last check cause a single
    // forget.
    const auto requested = processor.parameters.wordHistoryClearRequests.load (std::memory_order_acquire);
    if (requested == handledHistoryClears)
        return;

    handledHistoryClears = requested;
    analysis.forgetHeardWords();
}

void DictionaryReader::applyCurrentWord()
{
    forgetHistoryIfRequested();
    // Callers must make sure `words` is not empty, since `currentIndex` is used directly as an
    // index.
    applyWord (words[(size_t) currentIndex]);
}

void DictionaryReader::moveTo (int index)
{
    // Jumping restarts the word's clock and phase, so the new word plays its full duration.
    currentIndex = index;
    wordElapsed = 0.0f;
    wordPhase = 0;
    currentWordText = words[(size_t) index].normalized;
}

void DictionaryReader::showPositionOf (int index)
{
    // A one-word text has nowhere to move: the slider stays at its start.
    const auto n = (int) words.size();
    // For 5 words, index 3 puts the slider at 0.75.
    positionSlider.setValue (n > 1 ? (double) index / (double) (n - 1) : 0.0, juce::dontSendNotification);
}

void DictionaryReader::startReadingShown()
{
    reading = true;
    readButton.setToggleState (true, juce::dontSendNotification);
}

//==============================================================================
float DictionaryReader::currentWordDuration() const
{
    // The mood factor applies only to tempo-synced durations. The fixed durations below already
    // differ by mood.
    const float moodFactor = mood == calm ? 1.5f : (mood == aggro ? 0.6f : 1.0f);

    if (syncToTempo && bpm > 0.0f)
    {
        // A word counted as zero syllables is treated as one, so a synced word never lasts zero
        // seconds.
        const auto syllables = (float) juce::jmax (1, (int) words[(size_t) currentIndex].syllables);
        // The syllables are turned into beats and then seconds: if syllablesPerBeat were 2, a
        // 3-syllable word at 120 bpm in neutral mood would last 1.5 × 0.5 = 0.75 s.
        return syllables / syllablesPerBeat * (60.0f / bpm) * moodFactor;
    }

    // Without tempo sync, or with no positive bpm, a word lasts 7 s in calm, 3 s in aggro and 5 s
    // otherwise.
    return mood == calm ? 7.0f : (mood == aggro ? 3.0f : 5.0f);
}

void DictionaryReader::glideEngineParams() noexcept
{
    auto& p = engineParams;
    auto& t = engineTargets;

    // Each parameter closes 5% of its gap to the target per tick: a gap of 1.0 becomes 0.95, then
    // 0.9025.
    p.mpMix += (t.mpMix - p.mpMix) * 0.05f;
    p.grMix += (t.grMix - p.grMix) * 0.05f;
    p.htMix += (t.htMix - p.htMix) * 0.05f;
    p.mpDetune += (t.mpDetune - p.mpDetune) * 0.05f;
    p.grPitch += (t.grPitch - p.grPitch) * 0.05f;
    p.htTime += (t.htTime - p.htTime) * 0.05f;
    // grMix is capped at 0.5 after the glide, whatever its target is.
    p.grMix = juce::jmin (p.grMix, 0.5f);

    // Targets relax toward resting values between word pushes. A factor of 0.995 halves the offset
    // in about 138 ticks, and 0.99 halves it in about 69 ticks. grPitch relaxes toward zero.
    t.mpMix = 0.35f + (t.mpMix - 0.35f) * 0.995f;
    t.grMix = juce::jmin (0.5f, 0.25f + (t.grMix - 0.25f) * 0.995f);
    t.htMix = 0.4f + (t.htMix - 0.4f) * 0.995f;
    t.mpDetune = 6.0f + (t.mpDetune - 6.0f) * 0.99f;
    t.grPitch = t.grPitch * 0.99f;
    t.htTime = 1.5f + (t.htTime - 1.5f) * 0.99f;

    // Published on every tick, reading or not.
    processor.parameters.storeEngineParams (p);
}

void DictionaryReader::timerCallback()
{
    // Counts down the eight-tick yellow flash that SHOVE starts, then restores the black text.
    if (shoveFlashTicks > 0 && --shoveFlashTicks == 0)
        shoveButton.setColour (juce::TextButton::textColourOffId, blackColour);

    if (reading.load (std::memory_order_relaxed) && ! words.empty())
    {
        // Time advances by a fixed step per tick, not by measured time.
        wordElapsed += tickSeconds;
        const float duration = currentWordDuration();

        // The word is applied on every tick it sounds, the last one included.
        applyCurrentWord();
        // The phase is the fifth of the word reached so far: at 2.1 s of a 5 s word it is 2. It
        // reaches 4 at 80% and is clamped there.
        wordPhase = juce::jlimit (0, 4, (int) (wordElapsed / duration * 5.0f));

        if (wordElapsed >= duration)
        {
            // The last word wraps to the first, so reading loops until it is stopped.
            moveTo ((currentIndex + 1) % (int) words.size());
            showPositionOf (currentIndex);
        }
    }

    // Gliding and publishing continue while stopped, so the sound settles after reading ends.
    glideEngineParams();
    updateHudText();

    // Drawn again where something it shows moved: while it reads, the word's pulse and progress
    // move at every tick; stopped, the screen stands still until a control or its text changes.
    frames.frame (*this, {}, [this] (PaintInputs& more)
    {
        // Every value shown on screen is fed in here, so a change in any of them is seen as a
        // change.
        more.add (reading.load (std::memory_order_relaxed)).add (wordElapsed).add (currentIndex)
            .add (words.empty() ? 0.0f : currentWordDuration())
            .add (words.size()).add (rulesFired).add (lastSound.found)
            .add (documentName.hashCode64()).add (screenWordText().hashCode64())
            .add (screenEmotionText().hashCode64()).add (detailLines().joinIntoString ("\n").hashCode64())
            .add (activityColour().getARGB()).add (emotionColour().getARGB());
    });
}

//==============================================================================
void DictionaryReader::shove()
{
    // With no words there is nowhere to jump, and no flash or push happens.
    if (words.empty())
        return;

    shoveButton.setColour (juce::TextButton::textColourOffId, yellowColour);
    shoveFlashTicks = 8;

    if (! reading.load (std::memory_order_relaxed))
        startReadingShown();

    // Two draws: the first one's parity picks the direction, and the second gives a distance of 1
    // to 5 for a non-negative draw.
    const int a = platform::crtRand();
    const int b = platform::crtRand();
    const int d = b % 5 + 1;
    const bool forward = a % 2 == 0;

    const int n = (int) words.size();
    // `%` can be negative in C++, so n is added before the second `%`: for 10 words, at index 2
    // moving back 4 gives ((-2 % 10) + 10) % 10 = 8.
    const int index = (((forward ? currentIndex + d : currentIndex - d) % n) + n) % n;
    moveTo (index);

    auto& t = engineTargets;
    const auto df = (float) d;
    if (forward)
    {
        // The push grows with the distance and is clamped to each parameter's range: a forward
        // jump of 5 raises mpMix by 0.75, capped at 1.
        t.mpMix = juce::jlimit (0.0f, 1.0f, t.mpMix + 0.15f * df);
        t.mpDetune = juce::jlimit (-20.0f, 20.0f, t.mpDetune + 3.0f * df);
        t.grMix = juce::jlimit (0.0f, 1.0f, t.grMix + 0.12f * df);
    }
    else
    {
        t.htMix = juce::jlimit (0.0f, 1.0f, t.htMix + 0.15f * df);
        t.grPitch = juce::jlimit (-24.0f, 24.0f, t.grPitch - 2.0f * df);
        t.htTime = juce::jlimit (0.5f, 4.0f, t.htTime + 0.2f * df);
    }

    // The new word is applied at once rather than on the next tick.
    applyCurrentWord();
    updateHudText();
    repaint();
}

void DictionaryReader::scrubTo (double value)
{
    if (words.empty())
        return;

    // The index is truncated: with 11 words, a value of 0.55 gives index 5.
    const int index = juce::jlimit (0, (int) words.size() - 1, (int) ((double) (words.size() - 1) * value));
    // Moves within the same word's span keep its elapsed time and phase.
    if (index == currentIndex)
        return;

    moveTo (index);
    applyCurrentWord();
    updateHudText();
    repaint();
}

void DictionaryReader::resetEngineState()
{
    // Targets, parameters and drive all return to their defaults together. The params are stored
    // before the reset counter is raised with release ordering.
    engineTargets = {};
    engineParams = {};
    verbDrive.store (0.0f, std::memory_order_relaxed);
    processor.parameters.storeEngineParams (engineParams);
    processor.parameters.engineResetRequests.fetch_add (1, std::memory_order_release);
}

void DictionaryReader::cycleMood()
{
    // Cycles through the three moods in order and wraps.
    mood = (mood + 1) % 3;
    moodButton.setButtonText (moodName (mood));
}

//==============================================================================
void DictionaryReader::typedTextChanged()
{
    const auto text = textInput.getText();
    // Typing is ignored outside type mode and for texts of two characters or fewer. Every longer
    // edit submits again and supersedes the previous one.
    if (! typeMode || text.length() <= 2)
        return;

    setTextAsync (text, "Live", [this]
    {
        // Live typing starts reading only if it was stopped and the new text has words.
        if (! reading.load (std::memory_order_relaxed) && ! words.empty())
            startReadingShown();
    });
}

void DictionaryReader::returnPressed()
{
    const auto text = textInput.getText();
    if (text.isEmpty())
        return;

    // Return submits any non-empty text, even one of one or two characters, and starts reading
    // once it is split.
    setTextAsync (text, "Live Input", [this] { startReadingShown(); });
}

void DictionaryReader::paste()
{
    const auto text = clipboardText != nullptr ? clipboardText() : juce::String();
    if (text.isEmpty())
        return;

    // The flash lasts 200 ms, and the SafePointer skips the restore if the button is gone by then.
    setTextAsync (text, "Clipboard", [this] { startReadingShown(); });

    pasteButton.setColour (juce::TextButton::buttonColourId, pasteFlashColour);
    juce::Component::SafePointer<juce::TextButton> safeButton (&pasteButton);
    juce::Timer::callAfterDelay (200, [safeButton]
    {
        if (safeButton != nullptr)
            safeButton->setColour (juce::TextButton::buttonColourId, buttonColour);
    });
}

//==============================================================================
void DictionaryReader::resized()
{
    // Layout runs top row first, then bottom rows upward: text input in type mode, the two
    // toggles, the position slider, then the engine buttons.
    const int width = getWidth();
    auto area = getLocalBounds().reduced (5);
    auto rest = area;
    auto top = rest.removeFromTop (20);

    const auto place = [] (juce::Component& c, juce::Rectangle<int> slot, int inset) { c.setBounds (slot.reduced (inset, 0)); };

    // LOAD FILE and the mood's longest word, NEUTRAL, with room to spare: in a face a little
    // wider than the designed one they were cut short.
    place (loadButton, top.removeFromLeft (64), 1);
    place (typeButton, top.removeFromLeft (40), 1);
    place (pasteButton, top.removeFromLeft (45), 1);
    place (readButton, top.removeFromLeft (38), 1);
    place (moodButton, top.removeFromLeft (62), 1);

    place (bypassButton, top.removeFromRight (50), 1);
    place (hudButton, top.removeFromRight (32), 1);
    place (syncButton, top.removeFromRight (38), 1);
    top.removeFromRight (3);
    // The mix knob and its label sit at fixed y positions below the top row, under the 50-pixel
    // slot taken from the right.
    const int mixX = top.removeFromRight (50).getX();
    mixKnob.setBounds (mixX, 7, 45, 45);
    mixLabel.setBounds (mixX, 53, 45, 12);

    if (typeMode)
    {
        place (textInput, rest.removeFromBottom (24), 2);
        rest.removeFromBottom (2);
    }

    auto toggles = rest.removeFromBottom (22);
    rest.removeFromBottom (2);
    // The left toggle takes half the area minus 2 pixels, never less than 0, and the right toggle
    // takes the rest.
    const int leftWidth = juce::jmax (0, juce::jmin (area.getWidth(), area.getWidth() / 2 - 2));
    place (dictionaryButton, toggles.removeFromLeft (leftWidth), 2);
    place (conditionalButton, toggles, 2);

    auto strip = rest.removeFromBottom (16);
    rest.removeFromBottom (2);
    positionSlider.setBounds (strip.reduced (8, 2));

    auto engines = rest.removeFromBottom (22);
    // Three equal slots from the area's width minus 10, never negative.
    const int slot = juce::jmax (0, (area.getWidth() - 10) / 3);
    for (auto* b : { &microPitchButton, &granularButton, &halfTimeButton })
        place (*b, engines.removeFromLeft (slot), 2);

    // Placed against the panel's right edge at fixed coordinates, outside the row layout.
    shoveButton.setBounds (width - 90, 24, 85, 20);
}

//==============================================================================
juce::String DictionaryReader::documentPatterns()
{
    // Both letter cases are listed so the match works on case-sensitive file systems.
    return "*.txt;*.doc;*.docx;*.pdf;*.TXT;*.DOC;*.DOCX;*.PDF";
}

void DictionaryReader::openDocumentChooser()
{
    // Kept as a member so the asynchronous dialog outlives this call. Opening it again replaces
    // the previous dialog.
    fileChooser = std::make_unique<platform::FileDialog> ("Select a document file", juce::File(), documentPatterns());
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [this] (const platform::FileDialog& chooser) { loadDocument (chooser); });
}

void DictionaryReader::loadDocument (const platform::FileDialog& chooser)
{
    loadDocument (chooser.getResult());
}

juce::String DictionaryReader::loadingName (const juce::String& name)
{
    return platform::loadingText (name);
}

void DictionaryReader::loadDocument (const juce::File& file)
{
    // An empty path or a path that is not an existing file changes nothing.
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;

    // A document may be large: it is read and scanned away from the window, which keeps
    // reading the old words meanwhile and says what it is waiting for.
    loadingDocumentName = platform::fileNameOf (file.getFullPathName());
    documentName = loadingName (loadingDocumentName);
    // Each load gets a new request number, so only the latest document's text is used.
    documentReader.submit (file, ++documentRequests);
    repaint();
}

void DictionaryReader::documentExtracted (std::uint64_t request, const juce::String& text)
{
    if (request != documentRequests)
        return;   // a later document is on its way

    // An empty extraction counts as a failed load.
    if (text.isNotEmpty())
    {
        useDocumentText (text);
        return;
    }

    documentName = "Error loading file";
    // The finished-load count rises on failure here, and on success once the words are ready.
    ++documentLoadsFinished;
    repaint();
}

void DictionaryReader::useDocumentText (const juce::String& text)
{
    // A document takes the same road as pasted text: split off the window, whatever its size.
    setTextAsync (text, loadingDocumentName, [this]
    {
        ++documentLoadsFinished;
        repaint();
    });
}

// Synchronous forwarders to the document-text functions, run on the calling thread.
juce::String DictionaryReader::extractText (const juce::File& file)             { return documenttext::extractText (file); }
juce::String DictionaryReader::extractWordDocumentText (const juce::File& file) { return documenttext::extractWordDocumentText (file); }
juce::String DictionaryReader::extractPdfText (const juce::File& file)          { return documenttext::extractPdfText (file); }
