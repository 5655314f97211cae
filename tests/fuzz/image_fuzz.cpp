// Reading a picture as the imager does: the header walk, its size and byte checks, then the
// decoder (libpng or libjpeg behind their error jumps, or the bounds-checked GIF decoder). A crash, a hang, an allocation past the caps, or a decoded picture of
// another size than the header that was accepted is a finding.
#include "platform/ImageFileGuard.h"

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
    const auto header = platform::inspectImage (data, size);
    const auto image = platform::decodeImage (data, size);

    if (! image.isValid())
        return 0;

    require (header.acceptable());
    require (image.getWidth() == header.width && image.getHeight() == header.height);
    require ((long long) image.getWidth() * image.getHeight() <= platform::maxImagePixels);
    return 0;
}
