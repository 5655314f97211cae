#pragma once

#include "effects/EffectProcessor.h"
#include "effects/imager/ImagerBuildingBlocks.h"
#include "effects/imager/MultiEffectImagerProParameters.h"

#include <array>
#include <atomic>
#include <vector>

#if defined (__x86_64__) && defined (__GNUC__) && ! defined (__clang__)
 #define TAVRO_IMAGER_WIDE 1
#else
 #define TAVRO_IMAGER_WIDE 0
#endif

/** What one block of the image effect works with, worked out once at its start. */
struct ImagerBlockSettings
{
    /** Stage amounts 0..1 (0 when the stage's switch is off); a stage runs above 0.001. */
    float pan = 0.0f, distortion = 0.0f, delay = 0.0f, reverb = 0.0f, exciter = 0.0f;
    bool hrtf = false, midSide = false, colourToFrequency = false;

    /** MASTER / 100. */
    float wet = 0.5f;

    float bandGainLow = 1.0f, bandGainMid = 1.0f, bandGainHigh = 1.0f;

    /** QUALITY tiers: from 50 the oversampled distortion and the filtered exciter, from 75
        eight combs and four all-passes instead of four and two. */
    bool oversampled = true;
    int combCount = 8, allpassCount = 4;

    /** Half a beat when SYNC is on with a positive tempo; otherwise 0 (the time follows the picture). */
    float syncedDelayMs = 0.0f;

    static ImagerBlockSettings from (const MultiEffectImagerProParameters& parameters, const ImagerFeatures& features) noexcept;
};

/** The image effect's sound: pan with a Haas delay, a gated drive, an echo, a small room, an
    exciter, two-ear placement, colour-weighted bands, mid/side width and the master mix with a
    soft clip, each stage's amount from the picture's features or from the manual knobs.

    Parameters come from `parameters`, read once per block; the features arrive as one published
    set, taken at the start of each block. Every output sample is tanh of the mix clamped to
    +-4, so it stays within tanh (4). `prepare` keeps what the lines hold (new space is zero). */
class MultiEffectImagerProProcessor final : public EffectProcessor
{
public:
    MultiEffectImagerProProcessor();

    MultiEffectImagerProParameters parameters;

    void prepare (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept override;

    /** Not bypassed, a picture loaded and MASTER above 0.01. */
    bool isActive() const noexcept override;

    /** Asks the next block to take the oscillator rates from the tempo (message thread). With
        SYNC off or no positive tempo the rates stay as the knob sets them. */
    void requestTempoSync() noexcept { parameters.ratesDirty.store (true, std::memory_order_relaxed); }

    /** The three oscillators' rates as the last block set them (any thread). */
    float getLfoRate (int index) const noexcept { return lfoRates[(size_t) index].load (std::memory_order_relaxed); }

    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }

    /** The delay in ms the echo reads for the features, the third oscillator's value and the
        tempo setting of a block. */
    static float delayMilliseconds (const ImagerFeatures& f, float m3, float syncedDelayMs) noexcept;

    /** For tests: the building blocks as the chain holds them. */
    const HrtfProcessor& getHrtf() const noexcept { return hrtf; }
    const ImagerLfo& getLfo (int index) const noexcept { return lfos[(size_t) index]; }
    int getCombLength (int index) const noexcept { return combLength[(size_t) index]; }

    /** True where the processor has AVX2, and the chain then takes its two tanh per step in one
        eight-lane register (the same values). */
    static bool wideLanesAvailable() noexcept;

    /** For tests: runs the four-lane form even where AVX2 is there (false), or goes back to the
        default (true). */
    void useWideLanes (bool on) noexcept { wideLanes = on && wideLanesAvailable(); }

    /** Where the chain's fixed filters sit for a rate: the band split and the delay lines. */
    void configureFilters();

    static constexpr int chunkSize = 256;

    /** The drive's piece of a chunk, run beside the exciter path of the piece before. */
    static constexpr int pieceSize = 8;
    static constexpr int numCombs = 8, numAllpasses = 4, numEarlyTaps = 6;

private:
    /** What the stages read that stands still within a block: worked out once, by the same
        expressions in the same precision as per sample, so the values are the same. */
    struct StageConstants
    {
        bool pan = false, distortion = false, delay = false, reverb = false, exciter = false;

        float haasSamples = 0.0f, sideScale = 1.0f;
        bool haasOnLeft = false;

        float driveTargetBase = 0.0f, toneBeta = 0.0f, tone = 0.0f;

        float delayBaseMs = 0.0f, syncedDelaySamples = 0.0f, rightDelayOffset = 0.0f, echoKappa = 0.0f;
        bool synced = false;

        float combFeedback = 0.0f, combDampStep = 0.0f;

        float excite = 0.0f, exciteDrive = 0.0f, exciteAlpha = 0.0f, exciteFactor = 0.0f;

        float width = 1.0f;

        static StageConstants from (const ImagerBlockSettings& s, const ImagerFeatures& f, double rate) noexcept;
    };

    using Lanes = imagerlanes::Lanes;

    /** The room's read positions and damping states for a run of samples, held locally and
        handed back at its end; no comb (combs 0) leaves the room out. */
    template <int combs, int allpasses>
    struct RoomRun;

    /** In the pipelined chunk the echo and the room take a sample one step after its drive, the
        exciter's path two steps after. */
    static constexpr int roomLag = 1, exciterLag = 2;

    void updateModulators() noexcept;
    static ImagerFeatures sanitised (const ImagerFeatures& f) noexcept;
    void fillModulation (int n) noexcept;
    void processChunk (float* left, float* right, int n, const ImagerBlockSettings& s, const ImagerFeatures& f) noexcept;
    void fillPanGains (int n, const ImagerFeatures& f) noexcept;
    Lanes panStage (float dryL, float dryR, float cosTheta, float sinTheta, float amount, const StageConstants& k) noexcept;
    Lanes distortionStage (Lanes x, float m2, float amount, bool oversampled, const ImagerFeatures& f,
                           const StageConstants& k) noexcept;
    Lanes driveInput (Lanes x, float m2, bool oversampled, const ImagerFeatures& f, const StageConstants& k) noexcept;
    Lanes driveOutput (Lanes x, Lanes curveIn, Lanes curved, float aD, bool oversampled, const ImagerFeatures& f,
                       const StageConstants& k) noexcept;
    Lanes exciterInput (Lanes x, bool filtered, const StageConstants& k) noexcept;
    Lanes exciterOutput (Lanes x, Lanes t, float aX, const StageConstants& k) noexcept;
    void afterExciter (float* left, float* right, int j, Lanes x, const ImagerBlockSettings& s, const StageConstants& k,
                       bool& fellBack) noexcept;
    template <typename WhileWaiting>
    void feedbackStep (float* left, float* right, int d, int e, const ImagerBlockSettings& s, const ImagerFeatures& f,
                       const StageConstants& k, bool& fellBack, WhileWaiting&& whileWaiting) noexcept;
    void overlappedWide (float* left, float* right, int driveFrom, int endFrom, int count, const ImagerBlockSettings& s,
                         const ImagerFeatures& f, const StageConstants& k, bool& fellBack) noexcept;
    template <int combs, int allpasses>
    void pipelinedWide (float* left, float* right, int from, int to, const ImagerBlockSettings& s, const ImagerFeatures& f,
                        const StageConstants& k, RoomRun<combs, allpasses>& room, bool& fellBack) noexcept;
    template <int combs, int allpasses>
    void pipelinedChunk (float* left, float* right, int n, const ImagerBlockSettings& s, const ImagerFeatures& f,
                         const StageConstants& k, bool& fellBack) noexcept;
    bool pipelinedChunkFor (float* left, float* right, int n, const ImagerBlockSettings& s, const ImagerFeatures& f,
                            const StageConstants& k, bool& fellBack) noexcept;
    Lanes delayStage (Lanes x, float m3, float amount, const StageConstants& k) noexcept;
    Lanes earlyReflections (Lanes x) noexcept;
    template <int combs, int allpasses>
    void roomPass (int from, int count, float amount, const StageConstants& k) noexcept;
    Lanes reverbStage (Lanes x, float amount, const ImagerBlockSettings& s, const StageConstants& k) noexcept;
    Lanes colourStage (Lanes x, const ImagerBlockSettings& s) noexcept;
    bool panRun (const float* left, const float* right, int n, const ImagerBlockSettings& s, const StageConstants& k) noexcept;
    void panPass (const float* left, const float* right, int n, const ImagerBlockSettings& s, const StageConstants& k) noexcept;
    void echoAndRoomPass (int from, int count, const ImagerBlockSettings& s, const StageConstants& k) noexcept;
    void secondHalf (float* left, float* right, int j, const ImagerBlockSettings& s, const StageConstants& k,
                     bool& fellBack) noexcept;
    void overlappedLoops (float* left, float* right, int driveFrom, int driveCount, int endFrom, int endCount,
                          const ImagerBlockSettings& s, const ImagerFeatures& f, const StageConstants& k,
                          bool& fellBack) noexcept;
    void finishChunk (float* left, float* right, int n, bool fellBack) noexcept;
    void clearState() noexcept;

    std::atomic<double> sampleRate { 44100.0 };
    std::array<std::atomic<float>, 3> lfoRates {};

    // Audio thread (and prepare / reset) only. The two channels' states sit side by side as
    // lanes (ImagerStereoLanes.h); the lines of the room hold left and right interleaved.
    double rate = 44100.0;
    bool wideLanes = wideLanesAvailable();
    std::array<ImagerLfo, 3> lfos;
    LorenzChaos chaos;
    CubicDelayLine haasLeft, haasRight, echoLeft, echoRight;
    Lanes echoState {};
    DriveGate driveGate;
    OversampledShaper shaper;
    Lanes toneState {};

    std::array<std::vector<float>, numCombs> combLines;
    std::array<int, numCombs> combLength {}, combIndex {};
    std::array<Lanes, numCombs> combDamp {};
    std::array<std::vector<float>, numAllpasses> allpassLines;
    std::array<int, numAllpasses> allpassLength {}, allpassIndex {};
    bool roomLinesUsable = false;   // every comb and all-pass line at least two frames long
    std::vector<float> earlyLine;
    int earlyLength = 0, earlyIndex = 0;
    std::array<int, numEarlyTaps> earlyTapSamples {};

    Lanes exciterLow {};
    HrtfProcessor hrtf;
    dsp::FlushedPairBiquad bandLow, bandMid, bandHigh;

    // The oscillators' (or the chaos generator's) values for the samples of one chunk.
    std::array<float, chunkSize> mod1 {}, mod2 {}, mod3 {}, monoScratch {};

    // The pan angle's cosine and sine per sample of one chunk, worked out before the chain.
    std::array<float, chunkSize> panCos {}, panSin {};

    // The chunk between the stages, the two channels as lanes.
    std::array<Lanes, chunkSize> work {};
};
