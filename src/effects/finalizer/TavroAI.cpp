#include "effects/finalizer/TavroAI.h"

#include "platform/CrtRand.h"
#include "platform/FileNames.h"

#include <cmath>

namespace TavroAI
{
    namespace
    {
        std::vector<std::vector<float>> drawMatrix (int rows, int columns, float scale)
        {
            std::vector<std::vector<float>> matrix ((size_t) rows);
            for (auto& row : matrix)
            {
                row.resize ((size_t) columns);
                for (auto& w : row)
                    w = ((float) platform::crtRand() / (float) platform::crtRandMax - 0.5f) * 2.0f * scale;
            }
            return matrix;
        }
    }

    void addLayer (std::vector<Layer>& layers, int inputs, int outputs, int activation)
    {
        Layer layer;
        layer.weights = drawMatrix (inputs, outputs, std::sqrt (2.0f / (float) (inputs + outputs)));
        layer.biases.assign ((size_t) outputs, 0.0f);
        layer.activation = activation;
        layers.push_back (std::move (layer));
    }

    //==============================================================================
    AudioClassifierModel::AudioClassifierModel()
    {
        typeId = 0;
        name = "AudioClassifier";
        ready = false;
        genreLabels = { "Electronic", "Rock", "Pop", "Hip-Hop", "Jazz", "Classical",
                        "Metal", "R&B", "Country", "Folk", "Ambient", "Other" };
        moodLabels = { "Happy", "Sad", "Energetic", "Calm", "Aggressive", "Romantic", "Dark", "Uplifting" };
        addLayer (layers, 8192, 512, 2);
        addLayer (layers, 512, 256, 2);
        addLayer (layers, 256, 128, 2);
        addLayer (layers, 128, (int) genreLabels.size(), 5);
        ready = true;
    }

    bool AudioClassifierModel::loadModel (const juce::String& path)
    {
        // Only a dot in the file name itself counts: "/models.v2/net" has no extension.
        const auto fileName = platform::fileNameOf (path);
        const int dot = fileName.lastIndexOfChar ('.');
        if (dot >= 0 && fileName.substring (dot) == ".onnx")
            return false;

        return loadLayerFile (layers, path);
    }

    IssueDetectorModel::IssueDetectorModel()
    {
        typeId = 1;
        name = "IssueDetector";
        ready = false;
        issueLabels = { "Clipping", "Over-Compression", "Phase Issues", "Bass Buildup", "Muddy Mids",
                        "Harsh Highs", "Too Quiet", "DC Offset", "Mono Incompatible", "Balanced" };
        issueAdvice = { "Reduce input gain or use a limiter",
                        "Increase attack time or reduce ratio",
                        "Check stereo alignment and plugin phase",
                        "Apply high-pass filter around 30-40Hz",
                        "Cut 200-400Hz range slightly",
                        "Apply de-esser or reduce 3-6kHz",
                        "Increase overall gain or compression",
                        "Apply DC offset removal filter",
                        "Reduce stereo width in low frequencies",
                        "No issues detected" };
        addLayer (layers, 64, 128, 6);
        addLayer (layers, 128, 128, 6);
        addLayer (layers, 128, 64, 6);
        addLayer (layers, 64, (int) issueLabels.size(), 5);
        ready = true;
    }

    PitchDetectorModel::PitchDetectorModel()
    {
        typeId = 3;
        name = "PitchDetector";
        ready = false;
        addLayer (layers, 1024, 512, 1);
        addLayer (layers, 512, 384, 1);
        addLayer (layers, 384, 360, 5);
        binFrequencies.resize (360);
        for (size_t i = 0; i < binFrequencies.size(); ++i)
            binFrequencies[i] = 32.7f * std::pow (2.0f, (float) i / 60.0f);
        ready = true;
    }

    BeatTrackerModel::BeatTrackerModel()
    {
        typeId = 4;
        name = "BeatTracker";
        ready = false;

        auto& block = recurrentBlock;
        const int inputs = 40, hidden = block.hiddenSize;
        for (auto& w : block.inputWeights)
            w = drawMatrix (inputs, hidden, std::sqrt (2.0f / (float) (inputs + hidden)));
        for (auto& u : block.recurrentWeights)
            u = drawMatrix (hidden, hidden, std::sqrt (2.0f / (float) (hidden + hidden)));
        for (size_t gate = 0; gate < block.biases.size(); ++gate)
            block.biases[gate].assign ((size_t) hidden, gate == 1 ? 1.0f : 0.0f);
        block.h.assign ((size_t) hidden, 0.0f);
        block.c.assign ((size_t) hidden, 0.0f);

        addLayer (layers, 128, 64, 1);
        addLayer (layers, 64, 2, 3);
        ready = true;
    }

    MasteringAssistantModel::MasteringAssistantModel()
    {
        typeId = 5;
        name = "MasteringAssistant";
        ready = false;
        addLayer (layers, 48, 96, 6);
        addLayer (layers, 96, 64, 6);
        addLayer (layers, 64, 24, 3);
        ready = true;
    }

    //==============================================================================
    AIEngine::AIEngine()
    {
        running = true;
        worker = std::thread ([this] { workerLoop(); });

        try
        {
            models.rehash (8);
            models.max_load_factor (1.0f);

            // The weights come from this thread's fixed draw sequence, in this order.
            registerModel (std::shared_ptr<AIModel> (new AudioClassifierModel()));
            registerModel (std::shared_ptr<AIModel> (new IssueDetectorModel()));
            registerModel (std::make_shared<PitchDetectorModel>());
            registerModel (std::shared_ptr<AIModel> (new BeatTrackerModel()));
            registerModel (std::shared_ptr<AIModel> (new MasteringAssistantModel()));
        }
        catch (...)
        {
            // A started thread must be joined before the exception leaves, or it terminates us.
            {
                const std::lock_guard<std::mutex> lock (queueMutex);
                running = false;
            }
            queueCondition.notify_all();
            worker.join();
            throw;
        }
    }

    AIEngine::~AIEngine()
    {
        models.clear();

        {
            const std::lock_guard<std::mutex> lock (queueMutex);
            running = false;
        }
        queueCondition.notify_all();

        if (worker.joinable())
            worker.join();
    }

    void AIEngine::registerModel (std::shared_ptr<AIModel> model)
    {
        if (model != nullptr)
            models[model->typeId] = std::move (model);
    }

    std::shared_ptr<AIModel> AIEngine::getModel (std::int32_t typeId) const
    {
        const auto found = models.find (typeId);
        return found != models.end() ? found->second : nullptr;
    }

    void AIEngine::enqueue (AIJob job)
    {
        {
            const std::lock_guard<std::mutex> lock (queueMutex);
            jobs.push_back (std::move (job));
        }
        queueCondition.notify_one();
    }

    void AIEngine::workerLoop()
    {
        for (;;)
        {
            AIJob job;
            {
                std::unique_lock<std::mutex> lock (queueMutex);
                queueCondition.wait (lock, [this] { return ! running.load() || ! jobs.empty(); });

                if (! running.load())
                    return;

                job = std::move (jobs.front());
                jobs.pop_front();
            }

            // No model runs yet: a job only learns that it was taken.
            if (job.onResult)
                job.onResult ({});
        }
    }
}
