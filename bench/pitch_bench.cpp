// The two pitch stages beside the transport at their worst cases, 48 kHz, 64- and 512-sample
// blocks: the pitch knob's spectral processor in preserve-length mode at +7 semitones, and KEYS
// in preserve-length mode with sixteen voices sounding (none at middle C, so the sampler's
// spectral processor runs) through that processor. Every buffer and work frame is sized
// before the measured blocks.

#include "BenchSupport.h"

#include "main/SpectralProcessor.h"
#include "main/audio/KeyboardSampler.h"

namespace
{
    void BM_Pitch_PreserveLengthPlus7 (benchmark::State& state)
    {
        const int blockSize = (int) state.range (0);

        SpectralProcessor pitch;
        pitch.prepare (bench::sampleRate, blockSize);
        pitch.setTimeStretch (1.0f);
        pitch.setMix (100.0f);
        pitch.setPitchShift (7.0f);
        pitch.enabled = true;

        juce::AudioBuffer<float> buffer (2, blockSize);

        bench::measureEffect (state, blockSize, [&] (int block)
        {
            bench::copyBlock (buffer, bench::blockStart (block, blockSize), blockSize);
            pitch.process (buffer, 0, blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        });
    }

    void BM_Keys_SixteenVoicesPreserveLength (benchmark::State& state)
    {
        const int blockSize = (int) state.range (0);

        SpectralProcessor shifter;
        shifter.prepare (bench::sampleRate, blockSize);
        shifter.setTimeStretch (1.0f);
        shifter.setMix (100.0f);

        KeyboardSampler sampler { shifter };
        sampler.prepare (bench::sampleRate);
        sampler.keysOn = true;
        sampler.preserveLength = true;

        // A stereo copy at another rate than the device, as long as the sampler keeps.
        auto audio = std::make_shared<DecodedAudio>();
        audio->sampleRate = 44100.0;
        audio->samples.setSize (2, KeyboardSampler::maxSamplerFrames);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < KeyboardSampler::maxSamplerFrames; ++i)
                audio->samples.setSample (c, i, 0.3f * (float) std::sin (0.01 * i * (c + 1)));
        sampler.publishCopy (KeyboardSampler::makeCopy (audio));

        juce::AudioBuffer<float> buffer (2, blockSize);
        int nextNote = 0;

        bench::measureEffect (state, blockSize, [&] (int block)
        {
            bench::copyBlock (buffer, bench::blockStart (block, blockSize), blockSize);

            // Sixteen voices stay busy: every block starts one more note, stealing the oldest,
            // and moves the shift.
            sampler.noteOn (KeyboardSampler::Producer::midi, 61 + nextNote % 12, 0.9f);
            nextNote = (nextNote + 5) % 24;
            sampler.drainNotes (false);
            sampler.render (buffer, 0, blockSize, 1.0f, false);

            if (shifter.enabled.load (std::memory_order_relaxed))
                shifter.process (buffer, 0, blockSize);

            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        });
    }
}

BENCHMARK (BM_Pitch_PreserveLengthPlus7)->Apply (bench::audioCase);
BENCHMARK (BM_Keys_SixteenVoicesPreserveLength)->Apply (bench::audioCase);
