#include <gtest/gtest.h>

#include "main/audio/AudioEngineRig.h"
#include "main/device/RoadDeviceCallback.h"
#include "platform/LoadedCode.h"
#include "support/AudioFixtures.h"
#include "support/RealtimeTrap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace road_fresh_memory_test
{

// The window holds the effects by value, in memory the system hands over untouched: a page of
// it that neither a constructor nor a preparation writes is mapped by the first block that
// does, on the audio thread. Where such a page falls depends on where the window's memory
// starts, so the road is built at every 256-byte step across a page of fresh memory, plays at
// its start values (every effect silent but the always-on ones), and then has every effect
// switched on and every knob of every panel turned to each end: no block after the first few
// may fault.

namespace
{
    /** An object built in a fresh anonymous mapping, `offset` bytes past a page's start. */
    template <typename T>
    class InFreshPages
    {
    public:
        explicit InFreshPages (std::size_t offset)
        {
            const auto page = (std::size_t) sysconf (_SC_PAGESIZE);
            bytes = (offset + sizeof (T) + page - 1) / page * page;
            base = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (base != MAP_FAILED)
                object = new (static_cast<char*> (base) + offset) T();
        }

        ~InFreshPages()
        {
            if (object != nullptr)
                object->~T();
            if (base != MAP_FAILED)
                munmap (base, bytes);
        }

        T* get() const noexcept { return object; }

    private:
        void* base = MAP_FAILED;
        std::size_t bytes = 0;
        T* object = nullptr;

        InFreshPages (const InFreshPages&) = delete;
        InFreshPages& operator= (const InFreshPages&) = delete;
    };

    void turnEverySlider (juce::Component& c, bool toTop)
    {
        if (auto* s = dynamic_cast<juce::Slider*> (&c))
            s->setValue (toTop ? s->getMaximum() : s->getMinimum(), juce::sendNotificationSync);

        for (auto* child : c.getChildren())
            turnEverySlider (*child, toTop);
    }
}

TEST (RoadInFreshMemory, EffectsSwitchedOnAndTurnedTouchOnlyPagesTheirPreparationMapped)
{
    static_assert (alignof (AudioEngineRig) <= 256);
    platform::mapLoadedCode();

    constexpr double rate = 48000.0;
    constexpr int blockSize = 128;
    const auto tone = audiofixtures::decoded (2, 48000, rate, audiofixtures::sine (220.0, rate));
    const auto page = (std::size_t) sysconf (_SC_PAGESIZE);
    juce::StringArray faulting;   // where the road was built, what moved, the faults

    for (std::size_t offset = 0; offset < page; offset += 256)
    {
        InFreshPages<AudioEngineRig> memory (offset);
        ASSERT_NE (memory.get(), nullptr);
        auto& rig = *memory.get();
        auto& engine = rig.engine;

        AudioEngineSource source (engine);
        RoadDeviceCallback device (source);
        device.prepare (rate, blockSize, 0, 2);
        rig.play (tone->samples, rate);

        juce::AudioBuffer<float> buffer (2, blockSize);
        const auto render = [&] (int blocks)
        {
            for (int i = 0; i < blocks; ++i)
            {
                buffer.clear();
                device.audioDeviceIOCallbackWithContext (nullptr, 0, buffer.getArrayOfWritePointers(), 2, blockSize, {});
            }
        };

        // The warm-up: the device's first blocks map the stack and whatever plays from the start.
        render (16);
        engine.probe.start();

        const auto faultsSince = [&]
        {
            long faults = 0;
            for (const auto& r : engine.probe.readAll())
                faults += r.minorFaults + r.majorFaults;
            return faults;
        };

        // A panel at a time, every knob to its top (the mixes and levels that switch an effect
        // on among them), then everything on, and every knob to its bottom.
        const std::pair<const char*, juce::Component*> panels[] = {
            { "distortion", &rig.distortion }, { "stereo utility", &rig.stereo }, { "delay", &rig.delay },
            { "atomizer", &rig.atomizer }, { "imager", &rig.imager }, { "timepro", &rig.timePro },
            { "reader", &rig.reader }, { "eq", &rig.eq }, { "finalizer", &rig.finalizer },
        };

        const auto note = [&] (const juce::String& what, long faults)
        {
            if (faults > 0)
                faulting.add ("at " + juce::String ((int) offset) + ", " + what + ": " + juce::String (faults));
        };

        // The Atomizer as it starts (all its stages on) raised from silence by its left mix.
        rig.atomizer.leftMixKnob.setValue (30.0, juce::sendNotificationSync);
        render (16);
        note ("atomizer, L MIX raised", faultsSince());

        for (const auto& [name, panel] : panels)
        {
            turnEverySlider (*panel, true);
            render (16);
            note (juce::String (name) + ", every knob to its top", faultsSince());
        }

        rig.everyEffectOn();
        render (16);
        for (const auto& [name, panel] : panels)
            turnEverySlider (*panel, false);
        rig.everyEffectOn();
        render (16);
        note ("every effect on, every knob to its bottom", faultsSince());
    }

    if (! testing_rt::trapAvailable())
        GTEST_SKIP() << "fault counts belong to the sanitizer here";

    EXPECT_TRUE (faulting.isEmpty()) << "page faults inside blocks:\n"
                                     << faulting.joinIntoString ("\n");
}
}  // namespace road_fresh_memory_test
