#pragma once

#include "controls/NeonGreenKnobLookAndFeel.h"
#include "controls/ParamSlider.h"
#include "controls/ShownState.h"
#include "controls/SilverKnobLookAndFeel.h"
#include "platform/NewestJobWorker.h"
#include "effects/core/ProcessorPanel.h"
#include "effects/dictionary/DictRuleEngine.h"
#include "effects/dictionary/DictionaryReaderProcessor.h"
#include "effects/dictionary/ReaderTextWorker.h"
#include "effects/dictionary/WordAnalysis.h"
#include "effects/dictionary/WordApplication.h"
#include "effects/dictionary/WordTokenizer.h"
#include "platform/FileDialog.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class GoldHeadsUpDisplay;

/** A text button whose toggle state the audio thread may read: every change, with or without
    a notification, is stored into the linked atomic. */
class ReaderToggleButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    /** Message thread; the target must outlive the button. */
    void linkMirror (std::atomic<bool>* target) noexcept;

protected:
    void buttonStateChanged() override;

private:
    std::atomic<bool>* linked = nullptr;
};

/** Effect 6 of the chain: reads a text word by word on its own clock and turns each word into
    moves of its micro-pitch, granular and half-time engines (DictionaryReaderProcessor).

    The clock is the panel's 33 ms timer and counts a thirtieth of a second per tick whatever
    the real interval. Each tick also glides the engines' parameters toward their targets and
    lets the targets relax to rest. Every tick applies the current word: it is analysed, the
    rule table fires on it, and the word application moves the targets. Documents are read on
    a worker thread and their text handed back to the message thread. */
class DictionaryReader : public ProcessorPanel<DictionaryReaderProcessor>
{
public:
    using Word = ReaderWord;
    using WordCase = ReaderWordCase;
    using PrefixClass = ReaderPrefixClass;
    using SuffixClass = ReaderSuffixClass;
    using EngineParams = ReaderEngineParams;
    using Grain = DictionaryReaderProcessor::Grain;
    using Phoneme = ReaderPhoneme;
    using PhonemeKind = ReaderPhonemeKind;
    using PhoneticTable = ReaderPhoneticTable;
    using SoundCategory = ReaderSoundCategory;
    using SoundWordEntry = ReaderSoundWordEntry;
    using SoundWordLexicon = ReaderSoundWordLexicon;
    using SoundWordMatch = ReaderSoundWordMatch;
    using SentimentLexicon = ReaderSentimentLexicon;
    using SentimentResult = ReaderSentimentResult;
    using WordHistory = ReaderWordHistory;
    using ContextResult = ReaderContextResult;
    using TransitionMatrix = ReaderTransitionMatrix;
    using ParamEnvelope = ReaderParamEnvelope;

    enum ReaderMood { calm = 0, neutral = 1, aggro = 2 };

    /** The display may be null; it is not owned and must outlive the panel. */
    explicit DictionaryReader (GoldHeadsUpDisplay* hudToFeed);
    ~DictionaryReader() override;

    /** Processes the samples in place (audio thread); returns at once while bypassed. */
    void process (float* left, float* right, int numSamples) noexcept;

    //==============================================================================
    /** Replaces the words with those of `text` and starts again at its first word, at once,
        on the calling (message) thread. Drops the result of any setTextAsync still under way. */
    void tokenize (const juce::String& text);

    /** The road every text from the user takes (paste, typing, documents): `text` is split on
        the reader's own worker thread, so no size of text holds up the window. Once its words
        are ready they replace the old ones as tokenize does, `documentName` becomes `name`
        and `onReady` runs, all on the message thread. Only the newest call is kept: an older
        one still under way is stopped and never applied. */
    void setTextAsync (const juce::String& text, const juce::String& name, std::function<void()> onReady = {});

    /** Whether a text handed to setTextAsync has not been put in place yet. */
    bool isTokenizing() const noexcept { return appliedTextGeneration != textGeneration; }
    void analyzeWord (Word& word) const                       { tokenizer.analyzeWord (word); }
    juce::String findPrefix (const juce::String& word) const  { return tokenizer.findPrefix (word); }

    /** Jumps 1 to 5 words forward or back at random and pushes the engines; starts reading. */
    void shove();

    /** Analyses a word, runs the rule table on it and turns the fired rules into moves of the
        engines' targets. Message thread; only while there are words. */
    void applyWord (const Word& word);

    SoundWordMatch lookupSoundWord (const juce::String& word) const { return analysis.soundWords.lookup (word); }

    //==============================================================================
    /** LOAD FILE: a native dialog for one existing document; its choice goes to loadDocument. */
    void openDocumentChooser();

    /** The dialog's patterns, in both cases: on Linux the dialog matches them case-sensitively. */
    static juce::String documentPatterns();

    /** The dialog's answer: nothing happens when it was cancelled. */
    void loadDocument (const platform::FileDialog& chooser);

    /** Reads an existing file's text on a worker thread; the text reaches useDocumentText on
        the message thread, or "Error loading file" becomes the name when there is none. Until
        then the name reads "Loading <name>…" and the old words go on being read. The reading
        state does not change. A later load supersedes one still under way and ends its PDF
        program at once. */
    void loadDocument (const juce::File& file);

    /** Where a document's text enters the reader: its words replace the old ones once the
        reader's worker has split them (setTextAsync), the name of the document being loaded
        becomes the reader's, and the load then counts as finished. */
    void useDocumentText (const juce::String& text);

    /** What the name reads while the document `name` is read and split. */
    static juce::String loadingName (const juce::String& name);

    static juce::String extractText (const juce::File& file);
    static juce::String extractWordDocumentText (const juce::File& file);
    static juce::String extractPdfText (const juce::File& file);

    /** Documents whose text has arrived (or failed to), for whoever waits on a load. */
    int documentLoadsFinished = 0;

    //==============================================================================
    /** prefix-root-suffix and the part of speech: "un-believ-able [ADJ]". */
    static juce::String wordLabel (const Word& word);

    /** Pushes the word, its rules and its sentiment into the gold display, if there is one. */
    void updateHudText();

    /** What the screen shows: the word ("---" without one), the three detail lines (none
        unless DICTIONARY is on and there is a word), and the colours of the rule activity and
        of the emotion. Every text is whole: the screen narrows and shrinks its letters to fit. */
    juce::String screenWordText() const;
    juce::String screenEmotionText() const;
    juce::StringArray detailLines() const;
    juce::Colour activityColour() const;
    juce::Colour emotionColour() const;

    /** One text of the screen: what, in which font (already fitted to its box), where. */
    struct ScreenText
    {
        juce::String text;
        juce::Font font;
        juce::Rectangle<int> box;
        juce::Justification justification;
        juce::Colour colour;
    };

    /** The screen's texts for its face at x `sx`, `sh` high, in the order they are drawn. */
    std::vector<ScreenText> screenTexts (float sx, float sh) const;

    /** The font made narrower (to 60 %), then smaller, until the text fits `width` whole. */
    static juce::Font fittedScreenFont (juce::Font font, const juce::String& text, int width);

    /** The engines' targets and glide, their drive, and the processor's read positions, phase
        and grains back to where a fresh panel has them. */
    void resetEngineState();

    /** Where PASTE takes its text from; the system clipboard unless replaced. */
    std::function<juce::String()> clipboardText;

    //==============================================================================
    WordTokenizer tokenizer;
    const std::vector<juce::String>& prefixes = tokenizer.prefixes;
    const std::vector<juce::String>& suffixes = tokenizer.suffixes;
    const std::vector<juce::String>& negationPrefixes = tokenizer.negationPrefixes;
    const std::vector<juce::String>& intensifierPrefixes = tokenizer.intensifierPrefixes;

    SilverKnobLookAndFeel silverLookAndFeel;
    NeonGreenKnobLookAndFeel neonLookAndFeel;

    std::unique_ptr<platform::FileDialog> fileChooser;

    juce::TextButton loadButton { "LOAD FILE" };
    ReaderToggleButton readButton { "READ" };
    juce::TextButton moodButton { "NEUTRAL" };
    ReaderToggleButton bypassButton { "BYPASS" };
    juce::TextButton hudButton { "HUD" };
    juce::TextButton syncButton { "SYNC" };
    ReaderToggleButton microPitchButton { "MICRO-PITCH" }, granularButton { "GRANULAR" }, halfTimeButton { "HALF-TIME" };
    juce::TextButton dictionaryButton { "DICTIONARY" }, conditionalButton { "CONDITIONAL" };
    juce::TextButton shoveButton { "SHOVE" }, typeButton { "TYPE" }, pasteButton { "PASTE" };

    juce::TextEditor textInput;
    bool typeMode = false;

    ParamSlider mixKnob;
    juce::Slider positionSlider;
    juce::Label mixLabel;

    bool syncToTempo = false;
    float bpm = 120.0f;
    const float syllablesPerBeat = 2.0f;
    int shoveFlashTicks = 0;

    /** Message thread only; the audio side reads wordCount. A word's record is made when it
        is asked for: take it once (`const auto w = words[i]`) where several fields are read. */
    ReaderWordList words;
    ReaderTextStatistics statistics;
    float& negationDensity = statistics.negationDensity;
    float& intensifierDensity = statistics.intensifierDensity;
    float& morphologicalComplexity = statistics.morphologicalComplexity;
    float& lengthVariance = statistics.lengthVariance;

    int currentIndex = 0;
    float wordElapsed = 0.0f;
    int wordPhase = 0;

    std::atomic<bool>& reading = processor.parameters.reading;
    std::atomic<bool>& bypassed = processor.parameters.bypassed;
    std::atomic<int>& wordCount = processor.parameters.wordCount;
    int mood = neutral;

    juce::String documentName, currentWordText;

    EngineParams engineTargets, engineParams;
    std::atomic<float>& verbDrive = processor.parameters.verbDrive;

    /** What the words have taught the reader; the history and the counts are forgotten when
        the device restarts, the Lorenz system, Markov chain and its matrix never. */
    ReaderWordAnalysis analysis;
    PhoneticTable& phoneticTable = analysis.phonetics;
    SentimentLexicon& sentimentLexicon = analysis.sentiment;
    WordHistory& wordHistory = analysis.history;
    SoundWordLexicon& soundWordLexicon = analysis.soundWords;
    TransitionMatrix& transitionMatrix = analysis.transitions;
    int& markovState = analysis.markovState;
    std::map<juce::String, int>& wordCounts = analysis.wordCounts;
    int& wordCountTotal = analysis.wordCountTotal;
    ReaderLorenzState& lorenzState = analysis.lorenzState;

    DictRuleEngine ruleEngine;

    /** The results of the last word applied, for the screen and the display. */
    SentimentResult& lastSentiment = analysis.lastSentiment;
    ContextResult& lastContext = analysis.lastContext;
    SoundWordMatch& lastSound = analysis.lastSound;
    int rulesFired = 0;

    ReaderWordApplication wordApplication;
    ParamEnvelope& mpMixEnvelope = wordApplication.mpMixEnvelope;
    ParamEnvelope& grMixEnvelope = wordApplication.grMixEnvelope;
    ParamEnvelope& htMixEnvelope = wordApplication.htMixEnvelope;
    ParamEnvelope& mpDetuneEnvelope = wordApplication.mpDetuneEnvelope;
    ParamEnvelope& grPitchEnvelope = wordApplication.grPitchEnvelope;
    ParamEnvelope& htTimeEnvelope = wordApplication.htTimeEnvelope;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The reading clock; tests call it directly. */
    void timerCallback() override;

private:
    void setUpButtons();
    void setUpTextInput();
    void setUpSliders();

    void startReadingShown();
    void moveTo (int index);
    void applyCurrentWord();
    void forgetHistoryIfRequested();
    float currentWordDuration() const;
    void glideEngineParams() noexcept;
    void showPositionOf (int index);
    void scrubTo (double value);
    void typedTextChanged();
    void returnPressed();
    void paste();
    void cycleMood();
    void paintScreen (juce::Graphics& g, float sx, float sh);
    void documentExtracted (std::uint64_t request, const juce::String& text);

    void replaceWords (WordTokenizer::Result&& result);
    void textReady (WordTokenizer::Result& result, std::uint64_t generation);

    GoldHeadsUpDisplay* hud = nullptr;
    controls::PanelFrames frames;
    std::uint32_t handledHistoryClears = 0;
    std::uint64_t documentRequests = 0;
    juce::String loadingDocumentName;

    // Texts handed to the worker are numbered; only the newest number's words are applied.
    std::uint64_t textGeneration = 0, appliedTextGeneration = 0;
    juce::String pendingDocumentName;
    std::function<void()> pendingOnReady;

    // The two workers come last, so they are the first to go: each stops its job (a PDF's
    // program is killed within a poll interval) before anything it reaches goes away.
    ReaderTextWorker textWorker;
    platform::NewestJobWorker<juce::File, juce::String> documentReader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DictionaryReader)
};
