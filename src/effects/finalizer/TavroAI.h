#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

/** The finalizer's set of analysis networks. They hold their layer tables, labels and sizes
    and nothing runs them yet: there is no forward pass and no producer of jobs, so the worker
    sleeps for the finalizer's whole life. The finalizer's working classifier is MixClassifier. */
namespace TavroAI
{
    /** One dense layer: weights[i][o] joins input i to output o. */
    struct Layer
    {
        std::vector<std::vector<float>> weights;
        std::vector<float> biases;
        std::int32_t activation = 0;
    };

    /** Appends a layer of `inputs` x `outputs` weights drawn from the message thread's C runtime
        sequence, row by row, scaled to sqrt (2 / (inputs + outputs)); biases 0. */
    void addLayer (std::vector<Layer>& layers, int inputs, int outputs, int activation);

    /** The private layer file's limits: anything outside them is refused before allocating. */
    struct LayerFileLimits
    {
        static constexpr std::int32_t maxLayers = 64;
        static constexpr std::int32_t maxSize = 16384;
        /** Many times the largest model of the set (about 17 MB), so reading never stalls for long. */
        static constexpr std::int64_t maxFileBytes = 256LL * 1024 * 1024;
    };

    /** Reads layers from a stream of `streamSize` bytes (little-endian: a layer count, then per
        layer inputs, outputs, activation, the weights row by row and the biases). Sizes out of
        bounds, sizes the remaining bytes cannot hold, non-finite values and short reads give
        false and leave `layers` unchanged; nothing is allocated before the bytes are known to
        be there. */
    bool readLayers (juce::InputStream& stream, std::int64_t streamSize, std::vector<Layer>& layers);

    /** Reads a layer file into `layers`. False for an empty path, anything that is not a plain
        file, an unreadable file or a file readLayers refuses; `layers` is then unchanged. */
    bool loadLayerFile (std::vector<Layer>& layers, const juce::String& path);

    //==============================================================================
    class AIModel
    {
    public:
        virtual ~AIModel() = default;

        virtual bool loadModel (const juce::String& path) = 0;
        virtual bool isReady() const { return ready.load(); }
        virtual void clearReady() { ready.store (false); }
        virtual int getInputSize() const = 0;
        virtual int getOutputSize() const = 0;
        virtual float getValue() const { return value; }
        virtual void reserved() {}

        std::int32_t typeId = -1;
        juce::String name;
        float value = 0.0f;
        std::atomic<bool> ready { false };
    };

    class AudioClassifierModel : public AIModel
    {
    public:
        AudioClassifierModel();
        /** A path whose file name ends in ".onnx" is refused unread; any other is read as a layer file. */
        bool loadModel (const juce::String& path) override;
        int getInputSize() const override { return 8192; }
        int getOutputSize() const override { return (int) genreLabels.size(); }

        std::vector<juce::String> genreLabels, moodLabels;
        std::vector<Layer> layers;
    };

    class IssueDetectorModel : public AIModel
    {
    public:
        IssueDetectorModel();
        bool loadModel (const juce::String& path) override { return loadLayerFile (layers, path); }
        int getInputSize() const override { return 64; }
        int getOutputSize() const override { return (int) issueLabels.size(); }

        std::vector<juce::String> issueLabels, issueAdvice;
        std::vector<Layer> layers;
    };

    class PitchDetectorModel : public AIModel
    {
    public:
        PitchDetectorModel();
        bool loadModel (const juce::String& path) override { return loadLayerFile (layers, path); }
        int getInputSize() const override { return 1024; }
        int getOutputSize() const override { return 360; }

        std::vector<Layer> layers;
        std::vector<float> binFrequencies;
    };

    /** Input, recurrent and bias sets of a four-gate recurrent block. */
    struct RecurrentBlock
    {
        std::array<std::vector<std::vector<float>>, 4> inputWeights;      // 40 x 128 each
        std::array<std::vector<std::vector<float>>, 4> recurrentWeights;  // 128 x 128 each
        std::array<std::vector<float>, 4> biases;                         // the second gate's are 1
        std::int32_t hiddenSize = 128;
        std::vector<float> h, c;
    };

    class BeatTrackerModel : public AIModel
    {
    public:
        BeatTrackerModel();
        /** Has no file form: ready whenever its block exists, whatever the path. */
        bool loadModel (const juce::String&) override { return recurrentBlock.hiddenSize > 0; }
        int getInputSize() const override { return 40; }
        int getOutputSize() const override { return 2; }

        RecurrentBlock recurrentBlock;
        std::vector<Layer> layers;
    };

    class MasteringAssistantModel : public AIModel
    {
    public:
        MasteringAssistantModel();
        bool loadModel (const juce::String& path) override { return loadLayerFile (layers, path); }
        int getInputSize() const override { return 48; }
        int getOutputSize() const override { return 24; }

        std::vector<Layer> layers;
    };

    //==============================================================================
    struct AIJob
    {
        std::shared_ptr<AIModel> model;
        std::vector<float> input;
        std::function<void (std::vector<float>)> onResult;
    };

    /** Keeps the models by type id and owns the worker, which sleeps on the queue until a job
        or shutdown arrives and is joined in the destructor, before the members it uses go. */
    class AIEngine
    {
    public:
        /** Starts the worker, then builds and registers the five models (message thread). */
        AIEngine();
        ~AIEngine();

        /** Holds `model` under its type id, releasing any model held there before. */
        void registerModel (std::shared_ptr<AIModel> model);
        std::shared_ptr<AIModel> getModel (std::int32_t typeId) const;
        std::size_t numModels() const noexcept { return models.size(); }

        void enqueue (AIJob job);
        bool isRunning() const noexcept { return running.load(); }

    private:
        void workerLoop();

        std::thread worker;
        std::atomic<bool> running { false };
        std::mutex queueMutex;
        std::condition_variable queueCondition;
        std::deque<AIJob> jobs;
        std::unordered_map<std::int32_t, std::shared_ptr<AIModel>> models;

        AIEngine (const AIEngine&) = delete;
        AIEngine& operator= (const AIEngine&) = delete;
    };

    //==============================================================================
    // Result records the finalizer keeps beside its engine; nothing fills them yet.
    struct ClassificationResult { std::vector<float> scores; int label = -1; float confidence = 0.0f; juce::String text; };
    struct BeatResult { float bpm = 120.0f; std::vector<float> beats, downbeats; int beatsPerBar = 4; };
    struct IssueResult { std::vector<float> scores; float loudnessLufs = -14.0f; int issue = 0; juce::String advice; };
    struct MasteringResult { std::vector<float> eqCurve, dynamics, stereo; float confidencePercent = 100.0f; };
}
