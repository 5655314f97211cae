#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Readers that behave like a slow or stalled disk, for the loaders and streams that must never
// make the window wait for one.
namespace standin
{
    /** Shut until opened: every read waits at it, as a read from a hung share does. */
    class Gate
    {
    public:
        void pass()
        {
            std::unique_lock<std::mutex> hold (lock);
            ++waiting;
            changed.notify_all();
            opened.wait (hold, [this] { return isOpen; });
            --waiting;
        }

        void open()
        {
            const std::lock_guard<std::mutex> hold (lock);
            isOpen = true;
            opened.notify_all();
        }

        /** Not opened yet: what returned while this holds waited for nothing behind it. */
        bool stillShut()
        {
            const std::lock_guard<std::mutex> hold (lock);
            return ! isOpen;
        }

        /** Waits (at most timeoutMs) until some read is held at the gate. */
        bool waitForReader (int timeoutMs)
        {
            std::unique_lock<std::mutex> hold (lock);
            return changed.wait_for (hold, std::chrono::milliseconds (timeoutMs), [this] { return waiting > 0; });
        }

    private:
        std::mutex lock;
        std::condition_variable opened, changed;
        bool isOpen = false;
        int waiting = 0;
    };

    /** A two-channel float reader of `frames` frames whose every sample is `level`; before each
        read it sleeps `sleepMs` and then passes the gate, when it has one. */
    class Reader : public juce::AudioFormatReader
    {
    public:
        Reader (juce::int64 frames, float levelToRead, int sleepPerReadMs = 0, std::shared_ptr<Gate> gateToPass = nullptr,
                double rate = 44100.0)
            : juce::AudioFormatReader (nullptr, "Stand-in"), level (levelToRead), sleepMs (sleepPerReadMs),
              gate (std::move (gateToPass))
        {
            sampleRate = rate;
            lengthInSamples = frames;
            numChannels = 2;
            bitsPerSample = 32;
            usesFloatingPointData = true;
        }

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64, int numSamples) override
        {
            if (sleepMs > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (sleepMs));

            if (gate != nullptr)
                gate->pass();

            for (int c = 0; c < numDestChannels; ++c)
                if (destChannels[c] != nullptr)
                    juce::FloatVectorOperations::fill (reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer,
                                                       level, numSamples);
            return true;
        }

    private:
        const float level;
        const int sleepMs;
        std::shared_ptr<Gate> gate;
    };

    /** A file stream whose every write first passes the gate: the write of a share that stalls
        until it answers. */
    class StalledFileStream : public juce::OutputStream
    {
    public:
        StalledFileStream (const juce::File& file, std::shared_ptr<Gate> gateToPass)
            : inner (file), gate (std::move (gateToPass)) {}

        void flush() override                            { inner.flush(); }
        bool setPosition (juce::int64 position) override { return inner.setPosition (position); }
        juce::int64 getPosition() override               { return inner.getPosition(); }

        bool write (const void* data, size_t bytes) override
        {
            gate->pass();
            return inner.write (data, bytes);
        }

    private:
        juce::FileOutputStream inner;
        std::shared_ptr<Gate> gate;
    };
}
