#pragma once

#include "main/device/RoadDeviceCallback.h"
#include "support/AudioFixtures.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// The road's stress tests play the device themselves: blocks through the device callback the
// window uses, on a thread of their own, while the test thread moves controls or swaps files.
namespace stress
{
    class DeviceThread
    {
    public:
        /** Renders blocks of `blockSize` frames until `keepGoing (blockIndex)` says no. */
        DeviceThread (RoadDeviceCallback& device, int blockSize, std::function<bool (int)> keepGoing)
            : thread ([this, &device, blockSize, keep = std::move (keepGoing)]
              {
                  // A real-time thread where the system lets us make one; the tests hold either way.
                  sched_param param {};
                  param.sched_priority = 10;
                  pthread_setschedparam (pthread_self(), SCHED_FIFO, &param);

                  juce::AudioBuffer<float> buffer (2, blockSize);

                  for (int block = 0; keep (block); ++block)
                  {
                      buffer.clear();
                      device.audioDeviceIOCallbackWithContext (nullptr, 0, buffer.getArrayOfWritePointers(), 2, blockSize, {});

                      if (! audiofixtures::allFinite (buffer))
                          notFinite = true;

                      blocksRendered.fetch_add (1);
                      // Leave the core between blocks as a device thread does while it waits for the next.
                      std::this_thread::sleep_for (std::chrono::microseconds (100));
                  }
              })
        {
        }

        ~DeviceThread() { join(); }

        void join()
        {
            if (thread.joinable())
                thread.join();
        }

        std::atomic<int> blocksRendered { 0 };
        std::atomic<bool> notFinite { false };

    private:
        std::thread thread;   // last: it starts once the counters exist
    };
}
