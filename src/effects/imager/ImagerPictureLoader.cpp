#include "effects/imager/ImagerPictureLoader.h"

#include "effects/imager/ImageAnalysis.h"
#include "platform/ImageFileGuard.h"

#include <exception>
#include <utility>

ImagerPictureLoader::ImagerPictureLoader (Delivery deliverOnMessageThread)
    : worker (// Decoding asks to stop every quarter million pixels; the resampling for the
              // analysis cannot be asked and takes a fraction of a second at the pixel budget.
              [] (juce::File& file, const std::function<bool()>& superseded) { return read (file, superseded); },
              std::move (deliverOnMessageThread))
{
}

void ImagerPictureLoader::dispose (juce::Image picture)
{
    if (picture.isValid())
        worker.dispose (std::move (picture));
}

ImagerPictureLoader::Result ImagerPictureLoader::read (const juce::File& file, const std::function<bool()>& stop)
{
    Result result;
    result.file = file;

    try
    {
        result.picture = platform::readImageFile (file, stop);
        if (result.picture.isValid())
            result.status = imageanalysis::analyse (result.picture, result.features);
    }
    catch (const std::exception&)
    {
        // A picture the machine has no memory for is one that did not decode.
        result.picture = {};
    }

    return result;
}
