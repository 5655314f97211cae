#pragma once

#include "platform/NewestJobWorker.h"
#include "effects/imager/MultiEffectImagerProParameters.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <memory>

/** Reads and measures the imager's pictures away from the message thread: a picture of tens
    of millions of pixels takes seconds to decode and resample, which the window must not wait
    for.

    Newest first, on the shared newest-job worker: a file handed in while another is being read
    replaces it, and the older one is abandoned within a few milliseconds of decoding. The
    newest finished job goes to `deliver` on the message thread with the number it was handed
    in with, while the loader exists.

    Threads: everything on the message thread. A read never touches the owner, so the
    destructor asks it to stop and waits for it at most a short deadline. */
class ImagerPictureLoader
{
public:
    struct Result
    {
        juce::File file;
        juce::Image picture;         // null when the file did not decode
        ImagerFeatures features;     // the measured ones, when there is a picture
        juce::String status;         // the measurement's status text
    };

    using Worker = platform::NewestJobWorker<juce::File, Result>;
    using Delivery = Worker::Delivery;

    explicit ImagerPictureLoader (Delivery deliverOnMessageThread);

    /** Reads and measures `file` on the worker; `generation` must grow from call to call. */
    void load (const juce::File& file, std::uint64_t generation) { worker.submit (file, generation); }

    /** Lets go of a replaced picture on a thread of its own: returning a picture of a few hundred
        megabytes to the system takes tens of milliseconds. */
    void dispose (juce::Image picture);

    /** Reads and measures a picture file where the caller runs; `stop` abandons it (the result
        then has no picture). */
    static Result read (const juce::File& file, const std::function<bool()>& stop = {});

private:
    Worker worker;

    JUCE_DECLARE_NON_COPYABLE (ImagerPictureLoader)
};
