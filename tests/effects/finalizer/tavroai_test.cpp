/*
 * Tests the TavroAI layer-file reader, the loading rules of each model type, the models' shapes
 * and built-in tables, and the engine's model registry, worker thread and shutdown. Every fixture
 * layer file is read twice, once from memory and once from a file written to the temp directory,
 * and valid and invalid inputs are checked alike. A one-layer sentinel model marked with
 * activation 77 shows whether a failed read left its target exactly as it was. The shutdown tests
 * time the destruction of the engine and of a finalizer rig against a two-second limit.
 */
#include <gtest/gtest.h>

#include "FinalizerFixture.h"
#include "LayerFileFixtures.h"
#include "effects/finalizer/TavroAI.h"
#include "platform/CrtRand.h"
#include "support/MessagePump.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace tavroai_test
{

namespace
{
    // Writes bytes under a tavroai folder in the temp directory, creating any missing parent
    // folders and replacing a file of the same name. It returns the file so callers can pass its
    // full path on.
    juce::File writeTemp (const juce::String& relativePath, const juce::MemoryBlock& bytes)
    {
        auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tavroai").getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    // A single layer with activation 77 acts as a marker: if a load fails, the marker must still
    // be there.
    std::vector<TavroAI::Layer> sentinel()
    {
        std::vector<TavroAI::Layer> layers (1);
        layers[0].activation = 77;
        return layers;
    }
}

TEST (TavroAI, LayerFilesAreReadOrRefusedWhole)
{
    const auto cases = layer_files::cases();
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& [name, bytes] = cases[i];
        // Fixture cases before numValidCases must load; every later case must be refused.
        const bool valid = (int) i < layer_files::numValidCases;

        // Straight from memory, and through a file on disk.
        for (bool fromFile : { false, true })
        {
            auto layers = sentinel();
            bool ok = false;
            // No input, valid or not, may throw; a refusal shows only in the return value.
            EXPECT_NO_THROW ({
                if (fromFile)
                {
                    ok = TavroAI::loadLayerFile (layers, writeTemp (juce::String (name) + ".bin", bytes).getFullPathName());
                }
                else
                {
                    juce::MemoryInputStream in (bytes, false);
                    ok = TavroAI::readLayers (in, (std::int64_t) bytes.getSize(), layers);
                }
            });

            EXPECT_EQ (ok, valid) << name << (fromFile ? " (file)" : "");
            // A refused input must leave the target as it was, not half filled.
            if (! valid)
            {
                ASSERT_EQ (layers.size(), 1u) << name;
                EXPECT_EQ (layers[0].activation, 77) << name;
            }
        }
    }

    // The one-layer file: sizes, values in row order, biases.
    auto layers = sentinel();
    // Case 0 holds one layer: three weight rows of two values each, matching its two biases, with
    // activation code 2.
    juce::MemoryInputStream in (cases[0].second, false);
    ASSERT_TRUE (TavroAI::readLayers (in, (std::int64_t) cases[0].second.getSize(), layers));
    ASSERT_EQ (layers.size(), 1u);
    ASSERT_EQ (layers[0].weights.size(), 3u);
    ASSERT_EQ (layers[0].weights[2].size(), 2u);
    EXPECT_FLOAT_EQ (layers[0].weights[2][1], 1.02f);
    EXPECT_EQ (layers[0].biases, (std::vector<float> { 0.0f, -1.0f }));
    EXPECT_EQ (layers[0].activation, 2);

    // A file with no layers leaves an empty model.
    auto emptied = sentinel();
    // Case 2 is a valid file with zero layers; loading it succeeds and empties the model.
    EXPECT_TRUE (TavroAI::loadLayerFile (emptied, writeTemp ("zero.bin", cases[2].second).getFullPathName()));
    EXPECT_TRUE (emptied.empty());

    // Nothing that is not a plain file is opened.
    auto untouched = sentinel();
    // Writing folder/x creates the folder, which gives the test a real directory path to try.
    const auto folder = writeTemp ("folder/x", {}).getParentDirectory();
    // An empty path, a directory and a missing file are each refused, and the sentinel stays in
    // place.
    for (const auto& path : { juce::String(), folder.getFullPathName(), folder.getChildFile ("missing").getFullPathName() })
        EXPECT_FALSE (TavroAI::loadLayerFile (untouched, path)) << path;
    EXPECT_EQ (untouched.size(), 1u);
}

TEST (TavroAI, ModelsLoadByTheirOwnRules)
{
    TavroAI::AudioClassifierModel classifier;
    const auto valid = layer_files::cases()[0].second;

    // ".onnx" in the file name is refused unread; a dot in a folder name is not an extension.
    struct Case { const char* path; bool expected; };
    // Only a lowercase .onnx ending on the file name is refused. Upper-case ONNX loads as a layer
    // file, and so does a file inside a folder whose name contains .onnx.
    const Case cases[] = { { "net.onnx", false }, { "models.onnx/net", true }, { "net.ONNX", true }, { "net.bin", true } };
    for (const auto& c : cases)
    {
        classifier.layers = sentinel();
        const auto file = writeTemp (c.path, valid);
        EXPECT_EQ (classifier.loadModel (file.getFullPathName()), c.expected) << c.path;
        // A successful load replaces the sentinel; a refused one keeps it.
        EXPECT_EQ (classifier.layers.size() == 1 && classifier.layers[0].activation == 77, ! c.expected) << c.path;
        // The classifier reports ready whether or not the load succeeded.
        EXPECT_TRUE (classifier.isReady());
    }

    TavroAI::BeatTrackerModel beat;
    // The beat tracker's loader reports success for an empty path, a missing path and an .onnx
    // name alike.
    for (const auto& path : { juce::String(), juce::String ("/nowhere/at/all"), juce::String ("x.onnx") })
        EXPECT_TRUE (beat.loadModel (path)) << path;

    TavroAI::MasteringAssistantModel assistant;
    // A zero-layer file loads and leaves the assistant with no layers; clearReady then turns off
    // readiness.
    EXPECT_TRUE (assistant.loadModel (writeTemp ("a.bin", layer_files::cases()[2].second).getFullPathName()));
    EXPECT_TRUE (assistant.layers.empty());
    assistant.clearReady();
    EXPECT_FALSE (assistant.isReady());
}

TEST (TavroAI, ModelsHoldTheirTablesAndDrawWeightsInOrder)
{
    // A fresh thread starts the draw sequence at its first value, 41 then 18467.
    std::unique_ptr<TavroAI::AudioClassifierModel> classifier;
    // Joining the thread guarantees construction has finished before the weights are read.
    std::thread ([&] { classifier = std::make_unique<TavroAI::AudioClassifierModel>(); }).join();

    // b = sqrt(2/8704) ≈ 0.01516, so the first weight is about −0.99750 × 0.01516 ≈ −0.01512.
    const float b = std::sqrt (2.0f / (8192.0f + 512.0f));
    const auto& first = classifier->layers[0];
    EXPECT_FLOAT_EQ (first.weights[0][0], (41.0f / 32767.0f - 0.5f) * 2.0f * b);
    EXPECT_FLOAT_EQ (first.weights[0][1], (18467.0f / 32767.0f - 0.5f) * 2.0f * b);

    struct Shape { size_t layers; int in, out; };
    const TavroAI::IssueDetectorModel issues;
    const TavroAI::PitchDetectorModel pitch;
    const TavroAI::BeatTrackerModel beat;
    const TavroAI::MasteringAssistantModel assistant;
    // Each model must report its input and output sizes, start ready and report a value of 0.
    const std::pair<const TavroAI::AIModel*, Shape> shapes[] = {
        { classifier.get(), { 4, 8192, 12 } }, { &issues, { 4, 64, 10 } }, { &pitch, { 3, 1024, 360 } },
        { &beat, { 2, 40, 2 } }, { &assistant, { 3, 48, 24 } },
    };
    for (const auto& [model, shape] : shapes)
    {
        EXPECT_EQ (model->getInputSize(), shape.in) << model->name;
        EXPECT_EQ (model->getOutputSize(), shape.out) << model->name;
        EXPECT_TRUE (model->isReady()) << model->name;
        EXPECT_EQ (model->getValue(), 0.0f);
    }
    EXPECT_EQ (classifier->layers.back().biases.size(), 12u);
    EXPECT_EQ (classifier->genreLabels[7], "R&B");
    EXPECT_EQ (issues.issueAdvice[3], "Apply high-pass filter around 30-40Hz");
    EXPECT_NEAR (pitch.binFrequencies[60], 65.4f, 1.0e-3f);
    // The beat tracker's recurrent block has input rows of 40, matching its input size, and
    // 128-by-128 recurrent tables. Its second bias row ends at 1 while its first starts at 0.
    EXPECT_EQ (beat.recurrentBlock.biases[1][127], 1.0f);
    EXPECT_EQ (beat.recurrentBlock.biases[0][0], 0.0f);
    EXPECT_EQ (beat.recurrentBlock.inputWeights[3].size(), 40u);
    EXPECT_EQ (beat.recurrentBlock.recurrentWeights[0][127].size(), 128u);
    // The bound is sqrt(2/144), with 144 = 48 inputs + 96.
    for (const auto& row : assistant.layers[0].weights)
        for (float w : row)
            ASSERT_LE (std::abs (w), std::sqrt (2.0f / 144.0f));
}

TEST (TavroAI, EngineRegistryWorkerAndShutdown)
{
    auto engine = std::make_unique<TavroAI::AIEngine>();
    // Five models sit at ids 0, 1, 3, 4 and 5; asking for id 2 returns null.
    EXPECT_EQ (engine->numModels(), 5u);
    EXPECT_EQ (engine->getModel (2), nullptr);
    for (int id : { 0, 1, 3, 4, 5 })
        EXPECT_EQ (engine->getModel (id)->typeId, id);

    // A second model under an existing id replaces (and releases) the first.
    std::weak_ptr<TavroAI::AIModel> old = engine->getModel (5);
    auto replacement = std::make_shared<TavroAI::MasteringAssistantModel>();
    engine->registerModel (replacement);
    EXPECT_EQ (engine->getModel (5), replacement);
    EXPECT_TRUE (old.expired());
    EXPECT_EQ (engine->numModels(), 5u);

    // The worker answers a job with an empty result on its own thread.
    std::atomic<bool> answered { false };
    std::atomic<bool> onWorker { false };
    const auto caller = std::this_thread::get_id();
    // A job with no model and one input value: its callback records whether it ran off the calling
    // thread and received an empty result.
    engine->enqueue ({ nullptr, { 1.0f }, [&] (std::vector<float> result)
    {
        onWorker = std::this_thread::get_id() != caller && result.empty();
        answered = true;
    } });
    // Waits, with a bound, until the callback has set the flag.
    ASSERT_TRUE (test_support::pumpUntil ([&] { return answered.load(); }));
    EXPECT_TRUE (onWorker.load());

    // Destroying an engine whose worker waits returns promptly.
    const auto start = std::chrono::steady_clock::now();
    // Destroying the engine while its worker has nothing to do must finish within two seconds.
    engine.reset();
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (2));
}

TEST (TavroAI, FinalizerOwnsAnIdleEngine)
{
    // The rig's finalizer owns an engine that is already running with its five models.
    auto rig = std::make_unique<FinalizerRig>();
    EXPECT_TRUE (rig->fin.getAIEngine().isRunning());
    EXPECT_EQ (rig->fin.getAIEngine().numModels(), 5u);

    const auto start = std::chrono::steady_clock::now();
    // Tearing down the rig must also end the engine's worker within the limit.
    rig.reset();
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (2));
}
}  // namespace tavroai_test
