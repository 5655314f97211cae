#pragma once

#include "platform/AudioFileDecode.h"
#include "platform/NewestJobWorker.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace audiofile
{
    /** Decodes the audio files a user chooses on threads of its own, so the window never waits
        for a disk, a slow share or a pipe. Each choice gets a generation: a newer one tells the
        older decode to stop (it checks between chunks) and drops whatever the older one still
        delivers, so only the newest choice ever arrives. The result comes back on the message
        thread, through the callback given at construction, never after the loader is gone.

        A decode held in read() by a stalled disk cannot be stopped; it is never waited for, here
        or when the loader goes: it shares nothing with the loader, so it runs on unwatched until
        the disk answers (or the process ends), then drops what it read and ends. */
    class Loader
    {
    public:
        struct Outcome
        {
            juce::File file;
            LoadResult result;
        };

        /** Opens a file on the loading thread (tests hand in readers of their own); a long open
            (an MP3's frame walk) asks `shouldStop`. */
        using Opener = std::function<OpenedFile (const juce::File&, const platform::StopCheck& shouldStop)>;
        using Delivery = std::function<void (Outcome)>;

        /** `onLoaded` runs on the message thread. */
        explicit Loader (Delivery onLoaded);
        ~Loader();

        /** Message thread: starts decoding at most maxFrames frames of the file and returns at
            once. A path that is not a regular file is refused on the loading thread without
            being opened. */
        void load (const juce::File& file, std::int64_t maxFrames);

        /** Message thread: the load in progress (if any) will not be delivered. */
        void cancel();

        /** A load was started and has not been delivered or cancelled yet. */
        bool isLoading() const noexcept { return loading; }
        const juce::File& getLoadingFile() const noexcept { return loadingFile; }

        /** Tests and benchmarks: runs the message loop until the newest load has been delivered
            (or there is none); false when the time ran out first. */
        bool waitUntilDelivered (int timeoutMs);

        void setOpener (Opener opener) { openFile = std::move (opener); }

        /** Decodes that have not returned yet, stopped or not (tests). */
        bool isBusy() const { return worker.isBusy(); }

    private:
        struct Request
        {
            juce::File file;
            std::int64_t maxFrames = 0;
            Opener opener;
        };

        static Outcome run (Request& request, const platform::StopCheck& shouldStop);
        void deliver (std::uint64_t generation, Outcome outcome);

        Delivery onLoaded;
        Opener openFile;
        std::uint64_t generation = 0;
        bool loading = false;
        juce::File loadingFile;

        // Last: it goes first, and its deliveries stop before anything above goes.
        platform::NewestJobWorker<Request, Outcome> worker;

        Loader (const Loader&) = delete;
        Loader& operator= (const Loader&) = delete;
    };
}
