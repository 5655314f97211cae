#pragma once

#include "dsp/PodSnapshot.h"
#include "engines/AnalysisRequests.h"
#include "engines/GestureGenerator.h"
#include "engines/IntensityGovernor.h"
#include "engines/KorruptLineIndex.h"
#include "engines/KorruptPhaseSines.h"
#include "engines/KorruptTempoTracker.h"
#include "engines/LevelTracker.h"
#include "engines/PeriodicityAnalyzer.h"
#include "engines/TransientDetector.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

/** The generative corruption engine, without a GUI.

    It runs on the output of the effect chain: analysis of what it hears (level, onsets, loops)
    and a governor that scales how hard it acts, block-rate chaos sources and clocks, a
    per-sample chain of thirty-five corruption effects (delay lines, tone and amplitude, and
    tempo-following groove effects behind their switches), then an output safety stage, a 75/25
    blend with the dry signal, a gain gesture, a level match that pulls the output back to the
    input's loudness, and a tempo tracker that follows the processed output. Resets and reseeds asked for by
    the message thread are requests the audio thread takes at the start of its next block, so
    the running state only ever has one writer.

    Its control side (KorruptEngineControl.cpp) runs 30 times a second on the message thread:
    it grows five target intensities with the amount and rebuilds the modulation offsets of
    five effects from oscillators, random jumps, events, wobbles and gestures. Each tick
    publishes its finished set whole; the audio thread pushes the last published set into the
    effects before every block. */
class KorruptEngine
{
public:
    KorruptEngine();
    ~KorruptEngine();

    //==============================================================================
    /** Device start (never overlaps process): sizes the buffers, seeds from the clock and resets. */
    void prepare (double sampleRate, int blockSize);

    /** Replaces the wall clock as the seed source of prepare; empty restores the clock. A value
        also seeds the gesture generator's process at once. */
    void setClockSeed (std::optional<std::uint64_t> millisSince1970) noexcept;

    /** Where the push writes: each effect's offset fields, in the order of its offsets; not
        owned. A target whose first field is null is not set and is skipped. */
    struct TargetFields
    {
        std::array<std::atomic<float>*, 4> stereoUtility {};   // width, rotation, balance, mix
        std::array<std::atomic<float>*, 4> delayVerb {};       // time ms, feedback, reverb mix, delay mix
        std::array<std::atomic<float>*, 3> distortion {};      // drive, bit depth, mix
        std::array<std::atomic<float>*, 3> atomizer {};        // intensity, feedback, mix
        std::array<std::atomic<float>*, 12> finalizer {};      // six band widths, six band distortions
    };

    /** The effects whose parameters the engine modulates (prepare, at every device start). */
    void setModulationTargets (const TargetFields& fields) noexcept;

    /** Audio thread: writes the last set a tick published into the targets' offset fields. */
    void applyModulationTargets() noexcept;

    /** Audio thread: takes pending requests, then corrupts a stereo block in place. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** Audio thread, every block whether or not the engine runs: takes pending requests. */
    void serviceRequests() noexcept;

    /** Message-thread step, meant for 30 calls a second; each call advances 1/30 s. */
    void timerTick();

    //==============================================================================
    /** Returns the running state to its start values; settings, buffers and walks stay.
        Direct call only while no block runs (construction, prepare, tests). */
    void softReset() noexcept;

    /** Factory defaults, settings included. Direct call only while no block runs. */
    void fullReset() noexcept;

    /** Sets the output ceiling from decibels: at most 0 dB, at least -24 dB; NaN gives 0 dB.
        Any thread: the block reads the ceiling once at its start. */
    void setOutputTrimDb (float dB) noexcept;

    /** Derives the character values of a level from the level and its visit count. */
    void reseedLevel (int newLevel) noexcept;

    //==============================================================================
    // Message thread: requests taken at the start of the next block.

    /** Switch-off: clears the visit counts now and the running state at the next block. */
    void requestSoftReset() noexcept;

    /** The menu switch: toggles `active`; switching off also asks for a soft reset and clears
        every offset the engine wrote into the effects. */
    void toggleActive() noexcept;

    /** Reseed for a level with the visit count it has now. */
    void requestReseed (int newLevel) noexcept;

    /** Factory defaults: the settings at once (the engine is off from here on, its offsets
        cleared), the running state, the buffers and the tempo tracker at the next block. */
    void requestFullReset() noexcept;

    /** The panic fade: from the next block the engine only fades what it receives, starting
        at full gain, until the gain has fallen below a thousandth. */
    void requestFade() noexcept;

    /** The analysis modules' changes the menus ask for (governor state, detector preset and
        sensitivity), taken at the next block. */
    AnalysisRequests analysisRequests;

    /** The knob's rule: enters a level (counting the visit and reseeding when it changes and is
        above 0), then sets level and amount. Does nothing while the engine is off. */
    void setLevelFromKnob (int newLevel) noexcept;

    //==============================================================================
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept     { return blockSize; }

    // Settings. active, amount and level are written by the message thread (last writer wins).
    std::atomic<bool> active { false };
    std::atomic<float> amount { 0.0f };      // level / 10
    std::atomic<int> level { 0 };
    std::array<std::atomic<int>, 11> levelVisits {};

    // Switches and levels the menus may change while blocks run; each block reads them once.
    std::atomic<bool> safeMode { true };            // caps the amount at 0.7 (and the feedback drive)
    std::atomic<float> outputTrim { 0.891f };       // the output stage's ceiling, linear
    std::atomic<float> wetMix { 0.75f };            // share of the processed pair in the output; the rest is dry
    std::atomic<bool> transientDetectorOn { true }, periodicityOn { true }, governorOn { true }, gestureGeneratorOn { true };
    std::atomic<float> tempoBpm { 120.0f };

    // The panic fade: set by requestFade (at the next block), cleared by the fade itself.
    std::atomic<bool> fadingOut { false };
    float fadeGain = 1.0f;                          // audio thread

    // The names the knob menus know these by.
    std::atomic<bool>& amountCap = safeMode;
    std::atomic<bool>& fading = fadingOut;
    std::atomic<float>& tempo = tempoBpm;

    // Audio-thread settings that only the engine itself and fullReset change.
    bool hardMode = false;
    std::array<bool, 10> grooveEffectOn { true, true, true, true, true, true, true, true, true, true };
    float beatWobbleDepth = 0.0f;

    //==============================================================================
    // Running state, read by tests and by the engine's later stages.
    struct Walk         { float value = 0.0f, velocity = 0.0f, damping = 0.98f, noise = 0.1f; };
    struct MeanReverter { float value = 0.0f, mean = 0.0f, rate = 0.1f, spread = 0.2f; };
    struct EffectSlot   { float gain = 1.0f; bool enabled = true; };

    /** A delay line: two channels, or one interleaved channel of twice the length. */
    struct Line
    {
        std::vector<float> left, right;
        int writeIndex = 0;

        /** Frames a corruption may use: the length of the two channels, or of the interleaved
            one (whose right channel is empty); 0 when the line is empty or too short. */
        int usableLength() const noexcept;

        /** Takes the write index into range and stores the pair there; returns the usable
            length and writes nothing when it is 0. The caller advances the index. */
        int storePair (float l, float r) noexcept;
    };

    struct Lines
    {
        Line warble, tape, smear, driftEcho, threeTap, comb, doppler, flanger, chorus, grain,
             tempoEcho, repeat, wobble, freeze;
    };

    const Lines& getLines() const noexcept { return lines; }
    const std::array<float, 15>& getCharacter() const noexcept { return character; }

    // Block-rate and control choices. The tick and the audio thread both draw from it; each draw
    // is a relaxed load and store, so two racing draws may yield one value twice, which is as
    // random as any other.
    std::atomic<std::uint32_t> lcgState { 0 };
    std::uint64_t pcgState = 0;
    float engineTime = 0.0f;
    int zone = 2, targetZone = 2;
    float zoneBlend = 0.0f;
    int behaviourState = 0;
    float behaviourTime = 0.0f, behaviourLength = 1.0f, behaviourGain = 1.0f;
    std::array<int, 20> effectHistory {};
    int effectHistoryIndex = 0;

    float onsetEnvelope = 0.0f, silenceTime = 0.0f, roughness = 0.5f, blockRms = 0.0f, blockPeak = 0.0f, prevRms = 0.0f;
    bool onsetFlag = false;
    float lorenzX = 0.1f, lorenzY = 0.0f, lorenzZ = 0.0f;
    float logisticX = 0.4f;
    float driftPhase = 0.0f, driftA = 0.0f, driftB = 0.0f, driftC = 0.0f;
    float driftRate = 1.0f, nudgeChance = 1.0f, shapeExponent = 0.5f, warbleGain = 1.0f, crushGain = 1.0f;
    float reseedTimer = 0.0f, driftTimer = 0.0f;
    float delayDrive = 0.0f, stereoDrive = 0.0f, distortionDrive = 0.0f;
    bool glitchActive = false;
    float glitchTime = 0.0f, glitchDrive = 0.0f, glitchReplay = 0.0f, glitchBalance = 0.0f;
    float stagnation = 0.0f;
    std::array<float, 32> activityRing {};
    int activityIndex = 0;
    float activityTimer = 0.0f;
    int nonFiniteRun = 0, silentRun = 0, hotRun = 0, safetyTrips = 0;
    float lastGoodLeft = 0.0f, lastGoodRight = 0.0f;
    bool safetyEngaged = false;
    float safetyTime = 0.0f;
    std::array<float, 4> dcState {};        // previous x and y, left then right
    std::array<float, 4> levelMatch {};     // wet low L, R, dry low L, R
    float silenceRestoreClock = 0.0f;
    float beatWobble = 0.0f, beatWobblePhase = 0.0f;
    float tempoConfidence = 0.0f;

    std::array<Walk, 16> walks {};
    std::array<MeanReverter, 8> meanReverters {};
    std::array<EffectSlot, 16> effectSlots {};
    std::array<float, 19> biases {};

    // Analysis modules, run once per block (each switch above turns its module off).
    LevelTracker levelTracker;
    TransientDetector transientDetector;
    float onsetStrength = 0.0f;
    float effectiveAmount = 0.0f;   // the last block's amount after safe mode and the governor
    PeriodicityAnalyzer periodicityAnalyzer;
    IntensityGovernor intensityGovernor;
    GovernorOutput governorOutput;
    GestureGenerator gestureGenerator;

    /** Follows the tempo of the processed output; `tempoBpm` mirrors its result. A tempo
        written from outside between blocks is taken over by the tracker. */
    KorruptTempoTracker tempoTracker;

    /** The per-sample corruption effects; off, the chain leaves the pair to the output stage
        alone (tests of that stage switch them off). */
    bool corruptionsOn = true;

    //==============================================================================
    // Texture: slot weighting, random walks and their events, block-rate machines, levels.

    struct Nudge { float time = 0.0f; int index = 0; float amount = 0.0f; };
    std::array<Nudge, 8> nudges {};
    int nudgeCount = 0;
    float nudgeCooldown = 0.0f;

    int mutationIndex = -1, focusIndex = 0;
    float focusBoost = 0.0f;
    float walkEventClock = 0.0f, walkEventRate = 0.5f, lastWalkEventTime = 0.0f;
    int lastWalkEventKind = 0;
    float boostClock = 0.0f, biasDriftClock = 0.0f, mutationClock = 0.0f;
    std::uint64_t automatonWord = 0xACE1ACE1ACE1ACE1ull;

    /** The block's effect levels; an effect runs when its level exceeds 0.01. */
    struct Levels
    {
        float warble = 0.0f, crusher = 0.0f, polarity = 0.0f, ringBank = 0.0f, stepTremolo = 0.0f,
              feedbackDrive = 0.0f, duckTremolo = 0.0f, haasSmear = 0.0f, sweepFilter = 0.0f, varispeedEcho = 0.0f;
        float bandSweep = 0.0f, comb = 0.0f, phaser = 0.0f, flanger = 0.0f, chorus = 0.0f, grainCloud = 0.0f,
              resonator = 0.0f, voicePanner = 0.0f, driftEcho = 0.0f, shaper = 0.0f, tripleTap = 0.0f,
              exciter = 0.0f, autoPan = 0.0f, doppler = 0.0f;
        std::array<float, 10> groove {};   // tempo echo .. freeze capture, block constants
    };
    Levels levels;

    /** The running state of the delay-line corruptions. */
    struct DelayEffectState
    {
        struct Varispeed { double position = 0.0, rate = 1.0, targetRate = 1.0; float lfoPhase = 0.0f, clock = 0.0f; } varispeed;
        struct Warble { float phase = 0.0f, delay = 0.0f; } warble;
        struct Smear { float phase = 0.0f, width = 1.0f; } smear;
        struct DriftEcho { float phase = 0.0f, lowL = 0.0f, lowR = 0.0f; } driftEcho;
        struct TripleTap { std::array<float, 3> phases {}; } tripleTap;
        struct Doppler { float phase = 0.0f; } doppler;
        struct Comb { float depth = 0.0f, sineTime = -1.0f, sine = 0.0f; } comb;   // sine: of 0.3 x sineTime
        struct Flanger { float phase = 0.0f, feedbackL = 0.0f, feedbackR = 0.0f; } flanger;
        struct Chorus { std::array<float, 3> phases {}; } chorus;
        struct Grain { float age = 0.0f, length = 0.0f, pitch = 1.0f, pan = 0.5f, gain = 0.0f; bool active = false; };
        struct Grains { float clock = 0.0f; int next = 0; std::array<Grain, 8> grains {}; } grains;
    };
    DelayEffectState delayState;

    /** The running state of the tone and amplitude corruptions. */
    struct ToneEffectState
    {
        struct Crusher { int count = 0; float heldL = 0.0f, heldR = 0.0f; } crusher;
        struct Sweep { float phase = 0.0f, frequency = 1000.0f, target = 1000.0f; std::array<float, 2> low {}, band {}; } sweep;
        struct Polarity { float clock = 0.0f; bool flipL = false, flipR = false; float smoothL = 0.0f, smoothR = 0.0f; } polarity;
        struct Ring { int counter = 0; } ring;
        struct Duck { float phase = 0.0f, clock = 0.0f, gainL = 1.0f, gainR = 1.0f, targetL = 1.0f, targetR = 1.0f; } duck;
        struct StepTremolo { float phase = 0.0f; } stepTremolo;
        struct Feedback { float phase = 0.0f, lastL = 0.0f, lastR = 0.0f, gain = 0.0f; } feedback;   // gain: the last feedback factor
        struct Shaper { float bias1 = 0.1f, bias2 = -0.1f, memL = 0.0f, memR = 0.0f; } shaper;
        struct Exciter { float envL = 0.0f, envR = 0.0f, prevL = 0.0f, prevR = 0.0f; } exciter;
        struct AutoPan { float phase = 0.0f; } autoPan;
        struct BandSweep { float phase = 0.0f, centre = 1000.0f; std::array<float, 2> y1 {}, y2 {}; } bandSweep;
        struct Phaser { float phase = 0.0f; std::array<std::array<float, 6>, 2> stages {}; std::array<float, 2> feedback {}; } phaser;
        struct Resonator
        {
            std::array<float, 5> frequency { 110.0f, 220.0f, 330.0f, 440.0f, 550.0f };
            std::array<std::array<float, 2>, 5> y1 {}, y2 {};
        } resonator;
        struct Voice { float phase = 0.0f, rate = 0.0f; int shape = 0; float value = 0.5f, glide = 0.5f, depth = 0.0f; bool active = true; };
        struct Panner { float clock = 0.0f; std::array<Voice, 6> voices {}; } panner;
    };
    ToneEffectState toneState;

    /** The LFO sines of the per-sample corruptions, a run of samples ahead (same floats as per
        sample); the run forms take their run's sines at once (korruptRunSines). */
    struct LfoSines
    {
        KorruptPhaseSines<2> sweep, duck23, stepTremolo, varispeed, doppler;
        KorruptPhaseSines<1> duck, warble, smear, driftEcho, flanger, feedback, bandSweep, phaser;
        KorruptPhaseSines<1> polyGain, polyPan, swellSlow, swellFast;
        std::array<KorruptPhaseSines<1>, 3> tripleTap, chorus;
        std::array<KorruptPhaseSines<1, true>, 8> grainWindows;   // cosines of the grains' ages
        std::array<KorruptPhaseSines<1>, 6> voices;               // the sine-shaped pan voices
    };
    LfoSines lfoSines;

    /** Coefficients the tone corruptions derive from their level (and the block's time): kept
        while their inputs are unchanged, so they cost one evaluation per block. */
    struct ToneCoefficients
    {
        float crusherX = -1.0f, crusherStep = 1.0f, crusherInverse = 1.0f; int crusherHold = 1;
        float polarityX = -1.0f, polarityStep = 0.0f;
        float ringX = -1.0f; int ringCount = 0;
        float stepX = -1.0f, stepDepth = 0.0f; int stepK = 2;
        float feedbackX = -1.0f, feedbackBase = 0.0f; bool feedbackSafe = true;
        float resonatorX = -1.0f, resonatorTime = -1.0f, resonatorGain = 0.0f, resonatorR2 = 0.0f;
        std::array<float, 5> resonatorC {};
    };
    ToneCoefficients toneCoefficients;

    /** The running state of the groove corruptions; the constants are those set by prepare. */
    struct GrooveEffectState
    {
        struct Echo { float counter = 0.0f, swing = 0.5f, jitter = 0.3f; int subdivision = 8; } echo;
        struct Gate { float phase = 0.0f, gain = 1.0f, depth = 0.5f, attack = 0.005f, release = 0.15f, curve = 0.5f; } gate;
        struct Repeat
        {
            bool repeating = false;
            float clock = 0.0f, repeatClock = 0.0f, segment = 0.0f, speed = 1.0f, decayBase = 1.0f, decay = 1.0f;
            int count = 0, total = 0, start = 0;
        } repeat;
        struct Tape { int state = 0; float clock = 0.0f, duration = 4.0f, noise = 0.0f, wait = 0.0f, memL = 0.0f, memR = 0.0f; } tape;
        struct Lfo { float phase, denominator, numerator, depth; };
        struct Poly { Lfo gain { 0.0f, 4.0f, 3.0f, 0.5f }, pan { 0.25f, 4.0f, 5.0f, 0.4f }; } poly;
        struct Wobble { float velocity = 0.0f, rate = 1.0f, target = 1.0f, stiffness = 0.8f, damping = 0.95f; double position = 0.0; } wobble;
        struct Spring { float value = 0.0f, velocity = 0.0f, target = 0.0f, mass = 1.0f, damping = 0.05f, stiffness = 0.3f; };
        std::array<Spring, 8> springs {};
        struct Swell { float slowPhase = 0.0f, fastPhase = 0.0f, value = 0.0f, cycle = 16.0f; } swell;
        struct Pump { float phase = 0.0f, follower = 0.0f, depth = 0.5f; } pump;
        struct Freeze { bool frozen = false; float clock = 0.0f, freezeClock = 0.0f, length = 0.0f, fade = 0.0f; int start = 0; } freeze;
    };
    GrooveEffectState grooveState;

    /** The gate's follower steps 1 - exp(-1 / (time x sr)), evaluated once per sample rate. */
    struct GateSteps { double sampleRate = 0.0; float attack = 0.0f, release = 0.0f, attackTime = -1.0f, releaseTime = -1.0f; };
    GateSteps gateSteps;

    // The groove corruptions, each on the working pair with its level.
    void tempoEcho (float& l, float& r, float x) noexcept;
    void tempoGate (float& l, float& r, float x) noexcept;
    void beatRepeat (float& l, float& r, float x) noexcept;
    void tapeStop (float& l, float& r, float x) noexcept;
    void polyTremolo (float& l, float& r, float x) noexcept;
    void pitchWobble (float& l, float& r, float x) noexcept;
    void springModulators (float& l, float& r, float x) noexcept;
    void swell (float& l, float& r, float x) noexcept;
    void beatPump (float& l, float& r, float x) noexcept;
    void freezeCapture (float& l, float& r, float x) noexcept;
    void resetGrooveEffects() noexcept;
    bool chance (float c) noexcept;
    void tempoGateRun (float* l, float* r, int n, float x) noexcept;
    void updateGateSteps() noexcept;
    float tempoGatePosition (float step) noexcept;   // steps the gate's phase; its place in the beat
    float tempoGateFollow (float target) noexcept;   // the gain after one step toward the target

    // The PCG stretch's effects split at their draws: a clock that draws, counts and steps what
    // never hears the signal (returning what the sample needs), and the sound, which reads it.
    struct GrainStep   { bool started = false; std::uint64_t state = 0; };   // the generator after a start's draw
    struct PannerStep  { int sounding = 0; std::array<float, 6> angles {}, weights {}; };
    struct RepeatStep  { int read = -1; float decay = 1.0f; };               // read: the line index replayed, or -1
    struct TapeStep    { bool sweeping = false; float u = 0.0f, p = 0.0f, noise = 0.0f; };
    struct WobbleStep  { int i = 0, j = 0; float f = 0.0f, a = 0.0f; };
    struct SpringStep  { float gainL = 1.0f, gainR = 1.0f; };
    struct FreezeStep  { bool store = false, mix = false, advance = false; int held = 0; float fade = 0.0f; };

    GrainStep grainClock (float x) noexcept;
    void grainCloudApply (float& l, float& r, float x, const GrainStep& step) noexcept;
    void grainCloudRun (float* l, float* r, int count, float x, const GrainStep* steps) noexcept;
    void grainSlotRun (int slot, int count, float x, const GrainStep* steps, int writeStart, int length) noexcept;
    void grainSegment (DelayEffectState::Grain& grain, int from, int to, int writeStart, int length) noexcept;
    PannerStep voicePannerClock (float x) noexcept;
    void voicePannerApply (float& l, float& r, float x, const PannerStep& step, const float* cosines, const float* sines) noexcept;
    float tempoEchoDraw() noexcept;
    void tempoEchoApply (float& l, float& r, float x, float v, float gap) noexcept;
    void tempoEchoRun (float* l, float* r, int count, float x, const float* draws, float gap) noexcept;

    // What the groove effects derive from the tempo and the rate, the same for every sample of a run.
    float tempoEchoGap() const noexcept;
    float tempoGateStep() const noexcept;
    float polyBeatStep() const noexcept;
    float swellSlowStep() const noexcept;
    void polyTremoloAt (float& l, float& r, float x, float beatStep) noexcept;
    void swellAt (float& l, float& r, float x, float slowStep, float fastStep) noexcept;
    void polyTremoloRun (float* l, float* r, int count, float x, float beatStep) noexcept;
    void swellRun (float* l, float* r, int count, float x, float slowStep, float fastStep) noexcept;
    void beatPumpAt (float& l, float& r, float x, float step) noexcept;
    void beatPumpRun (float* l, float* r, int count, float x, float step) noexcept;
    RepeatStep beatRepeatClock (float x, int writeIndex) noexcept;
    void beatRepeatApply (float& l, float& r, const RepeatStep& step) noexcept;
    void beatRepeatRun (float* l, float* r, int count, const RepeatStep* steps) noexcept;
    TapeStep tapeStopClock (float x) noexcept;
    void tapeStopApply (float& l, float& r, float x, const TapeStep& step) noexcept;
    WobbleStep pitchWobbleClock (float x) noexcept;
    void pitchWobbleApply (float& l, float& r, const WobbleStep& step) noexcept;
    void pitchWobbleRun (float* l, float* r, int count, const WobbleStep* steps) noexcept;
    SpringStep springClock (float x) noexcept;
    void springDraws (float x) noexcept;   // the PCG's part of springClock: the new targets
    FreezeStep freezeCaptureClock (float x, int writeIndex) noexcept;
    void freezeCaptureApply (float& l, float& r, const FreezeStep& step) noexcept;
    void freezeCaptureRun (float* l, float* r, int count, const FreezeStep* steps) noexcept;
    float beatsPerSecond() const noexcept;   // the tempo as beats per second, 0.5..10

    /** The corruption chain over a run of working pairs, in the chain's order of effects and
        with the result of running them all sample by sample. */
    void runCorruptions (float* left, float* right, int numSamples) noexcept;

    /** The longest stretch of samples an effect runs over before the next effect takes it. */
    static constexpr int chainRun = 64;

    // The tone and amplitude corruptions, each on the working pair with its level.
    void bitCrusher (float& l, float& r, float x) noexcept;
    void sweepFilter (float& l, float& r, float x) noexcept;
    void polarityFlip (float& l, float& r, float x) noexcept;
    void ringBank (float& l, float& r, float x) noexcept;
    void duckTremolo (float& l, float& r, float x) noexcept;
    void stepTremolo (float& l, float& r, float x) noexcept;
    void feedbackDrive (float& l, float& r, float x) noexcept;
    void blockGlitch (float& l, float& r) noexcept;
    void biasedShaper (float& l, float& r, float x) noexcept;
    void exciter (float& l, float& r, float x) noexcept;
    void autoPan (float& l, float& r, float x) noexcept;
    void bandSweep (float& l, float& r, float x) noexcept;
    void phaser (float& l, float& r, float x) noexcept;
    void resonatorBank (float& l, float& r, float x) noexcept;
    void resonatorRun (float* l, float* r, int count, float x) noexcept;
    void updateResonator (float x) noexcept;   // its coefficients, kept while x and the time stand
    void voicePanner (float& l, float& r, float x) noexcept;
    void resetToneEffects() noexcept;
    void resetVoices() noexcept;
    void redrawVoices (float x) noexcept;     // the panner's clock and, when it runs out, new voices
    float voiceWave (size_t index) noexcept;  // steps a sounding voice; its wave at the new phase

    /** The weight of effect slot n applied to x (n above 15: x itself); never below 0. */
    float slot (int n, float x) const noexcept;

    // Steps of the block, public so tests can drive each alone.
    void updateWalks (float dt) noexcept;
    void updateZone (bool forced) noexcept;
    void advanceZoneBlend() noexcept;   // one crossfade step toward the target zone
    void stepBehaviour (int numSamples) noexcept;
    void stepNudges (float dt) noexcept;
    void drawCharacterRates() noexcept;
    void computeLevels (float e) noexcept;
    void mutate() noexcept;
    void stepAutomaton() noexcept;
    float novelty (int effect) const noexcept;

    // The delay-line corruptions, each on the working pair with its level.
    void varispeedEcho (float& l, float& r, float x) noexcept;
    void pitchWarble (float& l, float& r, float x) noexcept;
    void haasSmear (float& l, float& r, float x) noexcept;
    void driftEcho (float& l, float& r, float x) noexcept;
    void tripleTap (float& l, float& r, float x) noexcept;
    void doppler (float& l, float& r, float x) noexcept;
    void multiTapComb (float& l, float& r, float x) noexcept;
    void flanger (float& l, float& r, float x) noexcept;
    void chorus (float& l, float& r, float x) noexcept;
    void grainCloud (float& l, float& r, float x) noexcept;

    // Their run forms: the same floats, the run's constants taken once.
    void pitchWarbleRun (float* l, float* r, int count, float x) noexcept;
    void driftEchoRun (float* l, float* r, int count, float x) noexcept;
    void tripleTapRun (float* l, float* r, int count, float x) noexcept;
    void dopplerRun (float* l, float* r, int count, float x) noexcept;
    void multiTapCombRun (float* l, float* r, int count, float x) noexcept;
    void flangerRun (float* l, float* r, int count, float x) noexcept;
    void chorusRun (float* l, float* r, int count, float x) noexcept;
    void phaserRun (float* l, float* r, int count, float x) noexcept;
    void exciterRun (float* l, float* r, int count, float x) noexcept;

    /** The target goals: the tick sets them, a nudge on the audio thread raises one when it fires
        (until the next tick sets it again), hence atomics. */
    std::array<std::atomic<float>, 5> targetIntensityGoal {};

    //==============================================================================
    // Control side: message thread only, inside the tick.

    struct ModulationParam
    {
        int index = 0;
        const char* name = "";
        float minValue = 0.0f, maxValue = 0.0f, defaultValue = 0.0f, swingLow = 0.0f, swingHigh = 0.0f;
        bool unipolar = false;
        float depth = 0.0f;
    };

    struct ModulationTarget
    {
        int id = 0;
        const char* name = "";
        bool enabled = true;
        float threshold = 0.0f;
        std::array<ModulationParam, 4> params {};
        int paramCount = 0;
    };

    /** The moved parameters of each effect, in the unit of the parameter. */
    struct TargetOffsets
    {
        float stereoWidth = 0.0f, stereoRotation = 0.0f, stereoBalance = 0.0f, stereoMix = 0.0f;
        float delayTime = 0.0f, delayFeedback = 0.0f, delayReverbMix = 0.0f, delayMix = 0.0f;
        float distortionDrive = 0.0f, distortionBitDepth = 0.0f, distortionMix = 0.0f;
        float atomizerIntensity = 0.0f, atomizerFeedback = 0.0f, atomizerMix = 0.0f;
        std::array<float, 6> finalizerBandWidth {}, finalizerBandDist {};
    };

    /** What a tick hands to the audio thread, whole: its intensities, its offsets and its number. */
    struct TargetSet
    {
        std::uint32_t tick = 0;
        std::array<float, 5> intensity {};
        TargetOffsets offsets;
    };

    struct EventSlot
    {
        int paramIndex = 0;
        float from = 0.0f, to = 0.0f;
    };

    struct Event
    {
        int type = 0, target = 0;
        int attackSamples = 4410, releaseSamples = 2205;
        float depth = 0.5f, jitter = 0.1f, weight = 1.0f;
        std::array<EventSlot, 4> slots {};
        int slotCount = 0;
        int attackCurve = 1, releaseCurve = 3;
        bool running = false, finished = false;
        float attackProgress = 0.0f, releaseProgress = 0.0f, envelope = 0.0f;
    };

    struct Wobble
    {
        float phase = 0.0f, rateHz = 0.1f, depth = 0.0f, targetDepth = 0.0f;
        int paramIndex = 0, target = 1;
    };

    struct Gesture
    {
        int shape = 0, target = 5, param = 4;
        float delay = 0.0f, duration = 0.5f, depth = 1.0f, progress = 0.0f;
        bool running = false, free = false;
        float lfoRateHz = 1.0f, lfoPhase = 0.0f;
    };

    struct ZoneRow { float energy, sustain, drift, pulse, tone; };
    static const std::array<ZoneRow, 6> zoneTable;

    /** The zone columns for the current crossfade, each at least 0.5. */
    ZoneRow zoneColumns() const noexcept;

    std::array<ModulationTarget, 5> modulationTargets;
    std::array<float, 5> targetIntensity {}, targetLfoPhase {}, targetJumpClock {};
    TargetOffsets targetOffsets;
    float zoneEnergy = 0.0f, zoneSustain = 0.0f, zoneTension = 0.0f;

    std::array<Event, 16> eventQueue {};
    std::atomic<int> eventCount { 0 };
    float scheduleClock = 0.0f, scheduleInterval = 0.5f, eventLoad = 0.0f, maxEventLoad = 1.0f;
    std::array<int, 8> typeHistory {}, targetHistory {};
    int historyPos = 0;
    std::array<Wobble, 4> wobbles {};

    std::array<Gesture, 8> gestures {};
    float gestureClock = 0.0f, gestureInterval = 0.0f;
    int activeGestureCount = 0;
    std::array<float, 5> gestureTargetWeights {};

    // Steps of the tick, public so tests can drive each alone.
    void updateTargetIntensities();
    void scheduleEvents (float dt);
    void stepEvents (float dt);
    void stepGestures (float dt);
    void applyEventToTargets (const Event& event);
    void applyGestureValue (int target, int param, float value);
    int chooseEventType();
    int chooseEventTarget();
    void configureEvent (Event& event);

    /** The set the last tick published (message thread). */
    const TargetSet& lastPublishedTargets() const noexcept { return publishedByTick; }

    /** The set the audio thread pushed last (audio thread). */
    const TargetSet& lastPushedTargets() const noexcept { return published.current(); }

    /** What the tick reads of the audio side: single values the audio thread copies at the end
        of each block and request (and prepare and the resets), so the tick never reads state
        the audio thread is writing. Tests that set `zone`, `behaviourGain` or `character`
        directly call mirrorControlState() before ticking. */
    void mirrorControlState() noexcept;

    /** Test hook standing in for the corruption chain: when set, it runs on the working pair of
        every sample before the safety stage. */
    using ChainHook = void (*) (float& left, float& right, void* context) noexcept;
    void setChainHookForTests (ChainHook hook, void* context) noexcept { chainHook = hook; chainHookContext = context; }

private:
    struct ControlMirror
    {
        std::array<std::atomic<float>, 15> character {};
        std::atomic<int> zone { 2 }, targetZone { 2 };
        std::atomic<float> zoneBlend { 0.0f }, behaviourGain { 1.0f };
        std::atomic<double> sampleRate { 44100.0 };
    };

    std::uint32_t draw() noexcept;
    void buildModulationTargets();
    void clearControlForIdle();
    void updateZoneValues();
    void applyOscillators (float a, float i1, float i2, float i3, float i4, float i5);
    void fillEventSlots (Event& event);
    void stepWobbles (float dt);
    void applyWobbles();
    void startGesture();
    int chooseGestureTarget();
    float beatSeconds() const noexcept;
    void publishTargets (bool push);
    void pushTargets (const TargetSet& set) noexcept;
    void pushZeros() noexcept;

    void reseedFor (int level, std::uint32_t visits) noexcept;
    void processPanicFade (float* left, float* right, int numSamples) noexcept;
    void runBlockRateSteps (const float* left, const float* right, int numSamples, float e, float dt) noexcept;
    void analyseBlock (const float* left, const float* right, int numSamples) noexcept;
    void stepGlitchEvent (int numSamples, float e) noexcept;
    void runSampleChain (float* left, float* right, int numSamples) noexcept;
    void safetyFilterRun (const float* wetL, const float* wetR, int n) noexcept;
    void safetyWatch (float& wetL, float& wetR, bool chainFinite, float dryL, float dryR, float ceiling) noexcept;
    void outputStageRun (float* runL, float* runR, int start, int n, float ceiling, float wet, float restoreStep, float lowBandStep) noexcept;
    std::uint64_t pcgStep() noexcept;
    static float unitOf (std::uint64_t state) noexcept;
    void runWalkEvent (int action) noexcept;
    void scaleSlotGain (std::uint64_t step, float factor) noexcept;   // a boost or cut event on slot (step mod 16)
    static constexpr float slotGainLow = 0.2f, slotGainHigh = 2.0f;   // what a mutation and the events keep a slot's gain in
    void pushHistory (int effect) noexcept;
    void computeGrooveLevels (float P, float bg, float E, float S, float Pu, float K) noexcept;
    void runSeparateEffects (float* l, float* r, int n) noexcept;
    void autoPanRun (float* left, float* right, int n, float x) noexcept;
    float bandSweepAngle (float x) noexcept;   // steps the sweep's LFO and centre; the filter's angle
    void bandSweepRun (float* left, float* right, int n, float x) noexcept;
    void bandSweepFilter (float& l, float& r, float x, float sineW, float cosineW) noexcept;

    /** The LCG stretch's draws for a run, made first in the chain's per-sample order so that its
        effects can then run one after another: what each clock's draw gave (where it drew), the
        generator's state where the later effects read it, and the smear line where the glitch
        reads it. No effect's number of draws depends on the signal, so the draws are the same. */
    struct LcgDraws
    {
        std::array<std::uint32_t, chainRun> varispeed {}, sweep {}, polarity {}, duck {}, afterPolarity {}, afterDuck {};
        std::array<std::uint8_t, chainRun> varispeedDrew {}, sweepDrew {}, polarityFlipped {}, duckDrew {};
        std::array<float, chainRun> smearL {}, smearR {};
    };
    LcgDraws lcgDraws;

    /** The PCG stretch's clocks for a run (grain cloud, voice panner, groove effects), stepped
        first in the chain's per-sample order: none of them hears the signal, so each effect's
        sound then runs over the whole run reading its own steps. */
    struct PcgDraws
    {
        std::array<GrainStep, chainRun> grain {};
        std::array<PannerStep, chainRun> panner {};
        std::array<float, 6 * chainRun> cosines {}, sines {}, angles {};   // the sounding voices', packed
        std::array<int, chainRun> pannerStart {};                          // where each sample's start
        std::array<float, chainRun> echo {};
        std::array<RepeatStep, chainRun> repeat {};
        std::array<TapeStep, chainRun> tape {};
        std::array<WobbleStep, chainRun> wobble {};
        std::array<SpringStep, chainRun> springs {};
        std::array<std::array<float, 8>, chainRun> springTargets {};   // after each sample's draws
        std::array<FreezeStep, chainRun> freeze {};
    };
    PcgDraws pcgDraws;
    void drawPcgRun (int n) noexcept;
    void springRun (int n, float x) noexcept;   // the springs' steps from their targets in pcgDraws
    void runPcgEffects (float* l, float* r, int n) noexcept;
    void runGrooveRun (float* l, float* r, int n) noexcept;
    void drawLcgRun (int n) noexcept;
    void runLcgEffects (float* l, float* r, int n) noexcept;
    void sweepFilterRun (float* l, float* r, int n, float x) noexcept;
    void ringBankRun (float* l, float* r, int n, float x) noexcept;
    void haasSmearRun (float* l, float* r, int n, float x, bool takeTaps) noexcept;
    void blockGlitchRun (float* l, float* r, int n, bool tapsTaken) noexcept;
    void takeSmearTap (int i) noexcept;

    // The LCG stretch's effects split at their draws: the clock (or the draws) and the sound.
    /** A clock that runs out after `period` seconds scaled down by the amount, and draws then. */
    bool amountClock (float& clock, float period, std::uint32_t& q) noexcept;
    bool varispeedClock (std::uint32_t& q) noexcept;
    void varispeedEchoApply (float& l, float& r, float x, bool drew, std::uint32_t q) noexcept;
    void varispeedRun (float* l, float* r, int count, float x) noexcept;   // its draws from the run's table
    bool sweepDraws (float x, std::uint32_t& retarget) noexcept;
    float sweepAngle (float x, bool retargeted, std::uint32_t retarget) noexcept;   // the band's 2 pi f / sr
    void sweepBand (float l, float r, float x, float g, float (&out)[2]) noexcept;
    bool polarityClock (float x, std::uint32_t& flipState) noexcept;
    void polarityApply (float& l, float& r, float x, bool flipped, std::uint32_t flipState, std::uint32_t state) noexcept;
    int ringCount (float x) noexcept;
    void updateCrusher (float x) noexcept;
    void bitCrusherRun (float* l, float* r, int n, float x) noexcept;
    float stepTremoloGain (float x) noexcept;   // steps the LFO; the gain before the quantiser
    void stepTremoloRun (float* l, float* r, int n, float x) noexcept;
    bool duckClock (std::uint32_t& q) noexcept;
    void duckApply (float& l, float& r, float x, bool drew, std::uint32_t q) noexcept;
    void duckRun (float* l, float* r, int count, float x) noexcept;   // its draws from the run's table
    void feedbackDriveAt (float& l, float& r, float x, std::uint32_t state) noexcept;
    void feedbackDriveRun (float* l, float* r, int count, float x) noexcept;   // its states from the run's table
    void updateFeedback (float x) noexcept;   // the base factor, kept while x and the safe mode stand
    void polarityRun (float* l, float* r, int count, float x) noexcept;        // its draws from the run's table
    void biasedShaperAt (float& l, float& r, float x, std::uint32_t state) noexcept;
    void biasedShaperRun (float* l, float* r, int count, float x) noexcept;   // its states from the run's table

    /** A run's cleaned input, its working pairs and the arrays its vector passes fill. */
    struct ChainScratch { std::array<float, chainRun> dryL {}, dryR {}, wetL {}, wetR {}, a {}, b {}, c {}, d {}; };
    ChainScratch chainScratch;

    /** The grain cloud's run: its input pairs (what the line will hold), each sample's sums and
        the slot each sample's start takes (-1: none); then, for one grain at a time, the ages
        of its sounding samples and their windows. */
    struct GrainScratch
    {
        std::array<float, chainRun> inL {}, inR {}, sumL {}, sumR {};
        std::array<std::int8_t, chainRun> startSlot {};
        std::array<float, chainRun> age {}, window {};
    };
    GrainScratch grainScratch;
    void resetDelayEffects() noexcept;
    float runAnalysis (const float* left, const float* right, int numSamples, float e, float dt) noexcept;
    void runEndOfBlock (float* left, float* right, int numSamples) noexcept;
    void rideAndMatchLevel (float* left, float* right, int numSamples) noexcept;

    std::array<float, 15> character {};
    Lines lines;

    // Per sample of the block, the largest magnitude the output may have after the gain stages
    // that follow the safety stage: the ceiling's bound, or the sample as the stage left it.
    std::vector<float> outputLimit;

    double sampleRate = 44100.0;
    int blockSize = 512;
    std::optional<std::uint64_t> clockSeed;

    float trackedTempo = 120.0f;   // what the tracker last wrote into tempoBpm
    void trackTempo (const float* left, const float* right, int numSamples) noexcept;

    std::atomic<bool> softResetRequested { false };
    std::atomic<bool> fullResetRequested { false };
    std::atomic<bool> fadeRequested { false };
    std::atomic<bool> offsetClearRequested { false };

    /** What the block reads of the settings, once at its start. */
    struct BlockSettings
    {
        bool safeMode = true, periodicityOn = true, governorOn = true, gestureGeneratorOn = true;
        float outputTrim = 0.891f, wetMix = 0.75f;
    };
    BlockSettings blockSettings;
    void readBlockSettings() noexcept;

    void resetSettings() noexcept;        // the factory settings (any thread that owns them)
    void resetRunningState() noexcept;    // the rest of fullReset (while no block runs, or in one)
    void clearOffsetsOnSwitchOff() noexcept;

    // Offset fields of the targets, each a single pointer so prepare may set them while the tick
    // or a block reads them. The first field of each target tells whether it is set.
    static constexpr int stereoUtilityField = 0, delayVerbField = 4, distortionField = 8, atomizerField = 11,
                         finalizerField = 14, numTargetFields = 26;
    std::array<std::atomic<std::atomic<float>*>, numTargetFields> targetFields {};
    ControlMirror mirror;
    PodSnapshot<TargetSet> published;
    TargetSet publishedByTick;
    std::uint32_t tickCount = 0;
    std::atomic<int> reseedRequest { -1 };  // visits * 16 + level, or -1

    ChainHook chainHook = nullptr;
    void* chainHookContext = nullptr;
};

// Every clock of the PCG stretch steps it, several per sample: inline, so a step costs no call.
inline std::uint64_t KorruptEngine::pcgStep() noexcept
{
    pcgState = pcgState * 6364136223846793005ull + 1ull;
    return pcgState;
}

// Every delay-line corruption stores a pair per sample: inline, so the store costs no call.
inline int KorruptEngine::Line::usableLength() const noexcept
{
    if (right.empty())
    {
        const int frames = (int) left.size() / 2;
        return frames >= 2 ? frames : 0;
    }
    return (int) left.size() >= 2 && right.size() == left.size() ? (int) left.size() : 0;
}

inline int KorruptEngine::Line::storePair (float l, float r) noexcept
{
    const int n = usableLength();
    if (n == 0)
        return 0;

    writeIndex = right.empty() ? std::clamp (writeIndex, 0, n - 1) : korruptline::wrap (writeIndex, n);
    if (right.empty())
    {
        left[(size_t) (2 * writeIndex)] = l;
        left[(size_t) (2 * writeIndex + 1)] = r;
    }
    else
    {
        left[(size_t) writeIndex] = l;
        right[(size_t) writeIndex] = r;
    }
    return n;
}
