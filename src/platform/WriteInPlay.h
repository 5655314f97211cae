#pragma once

#include <chrono>

namespace platform
{
    /** Held, for as long as it lives, by a write of this run that may still leave something on
        disk: a partial file not yet renamed or removed, a write's thread, a removal not yet done.
        A write let go of at quit (its share stalled) holds one until its share answers and its
        leftovers are gone; the end of the process waits for that, within its bound
        (finishWritesBy, Leftovers.h). Default-made, it marks nothing. */
    class WriteInPlay
    {
    public:
        WriteInPlay() noexcept = default;
        WriteInPlay (WriteInPlay&& other) noexcept : active (other.active) { other.active = false; }
        WriteInPlay& operator= (WriteInPlay&& other) noexcept;
        ~WriteInPlay() { end(); }

        /** One that marks a write from now on. */
        static WriteInPlay begin() noexcept;

        /** The write has left nothing more behind. */
        void end() noexcept;

        /** Waits until no write of this process is in play, at most until `deadline`; true when
            none is. */
        static bool waitUntilNone (std::chrono::steady_clock::time_point deadline);

        /** Writes in play in the whole process (tests). */
        static int count() noexcept;

    private:
        bool active = false;

        WriteInPlay (const WriteInPlay&) = delete;
        WriteInPlay& operator= (const WriteInPlay&) = delete;
    };
}
