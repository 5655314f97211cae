// Reading a model layer file as the model set does. A crash, an allocation beyond what the
// bytes hold, or an accepted file whose layers do not match its sizes is a finding.
#include "effects/finalizer/TavroAI.h"

#include <cstdlib>

namespace
{
    void require (bool condition)
    {
        if (! condition)
            std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    std::vector<TavroAI::Layer> layers (1);
    layers[0].activation = 77;

    if (! TavroAI::readLayers (in, (std::int64_t) size, layers))
    {
        require (layers.size() == 1 && layers[0].activation == 77);
        return 0;
    }

    // Every accepted weight and bias came from the input's bytes.
    std::size_t floats = 0;
    for (const auto& layer : layers)
    {
        require (! layer.weights.empty() && ! layer.biases.empty());
        for (const auto& row : layer.weights)
            require (row.size() == layer.biases.size());
        floats += layer.weights.size() * layer.biases.size() + layer.biases.size();
    }
    require (4 + layers.size() * 12 + floats * 4 <= size);
    return 0;
}
