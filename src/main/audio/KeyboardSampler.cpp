#include "main/audio/KeyboardSampler.h"

#include <cmath>

KeyboardSampler::KeyboardSampler (SpectralProcessor& pitchShifter) noexcept : shifter (pitchShifter) {}

KeyboardSampler::~KeyboardSampler() = default;

//==============================================================================
std::unique_ptr<KeyboardSampler::Copy> KeyboardSampler::makeCopy (SharedDecodedAudio audio)
{
    if (audio == nullptr || audio->getLength() <= 0 || audio->getNumChannels() <= 0)
        return nullptr;

    auto fresh = std::make_unique<Copy>();
    fresh->length = juce::jmin (audio->getLength(), maxSamplerFrames);
    fresh->fileSampleRate = audio->sampleRate;
    fresh->audio = std::move (audio);
    return fresh;
}

void KeyboardSampler::publishCopy (std::unique_ptr<Copy> fresh)
{
    const int newLength = fresh != nullptr ? fresh->length : 0;
    const double newRate = fresh != nullptr ? fresh->fileSampleRate : 44100.0;
    std::unique_ptr<Copy> old;

    {
        const juce::SpinLock::ScopedLockType sl (copyLock);
        old = std::exchange (copy, std::move (fresh));
    }

    length.store (newLength, std::memory_order_relaxed);

    if (newLength > 0)
        fileSampleRate.store (newRate, std::memory_order_relaxed);
}   // the old copy goes here, on the message thread

KeyboardSampler::VoiceReadout KeyboardSampler::readVoice (int index) const noexcept
{
    if (! juce::isPositiveAndBelow (index, numVoices))
        return {};

    const auto& r = readouts[(size_t) index];
    return { r.active.load (std::memory_order_relaxed), r.note.load (std::memory_order_relaxed),
             r.position.load (std::memory_order_relaxed) };
}

//==============================================================================
bool KeyboardSampler::noteOn (Producer producer, int note, float velocity) noexcept
{
    auto& queue = producer == Producer::midi ? midiQueue : messageQueue;
    return queue.push ({ note, std::isfinite (velocity) ? juce::jlimit (0.0f, 1.0f, velocity) : 1.0f, true });
}

bool KeyboardSampler::noteOff (Producer producer, int note) noexcept
{
    auto& queue = producer == Producer::midi ? midiQueue : messageQueue;
    return queue.push ({ note, 0.0f, false });
}

bool KeyboardSampler::allNotesOff (Producer producer) noexcept
{
    return noteOff (producer, everyNote);
}

int KeyboardSampler::getDroppedNotes() const noexcept
{
    return messageQueue.getDropCount() + midiQueue.getDropCount();
}

void KeyboardSampler::prepare (double deviceSampleRate) noexcept
{
    deviceRate = deviceSampleRate;
}

//==============================================================================
void KeyboardSampler::drainNotes (bool reverse) noexcept
{
    // KEYS off plays no voice; kept, they would sound again from where they stopped when it
    // comes back on.
    if (! keysOn.load (std::memory_order_relaxed))
        silenceVoices();

    if (messageQueue.getNumReady() == 0 && midiQueue.getNumReady() == 0)
        return;

    // The reverse start needs the copy's length; while the copy is being replaced the notes
    // wait for the next block.
    const juce::SpinLock::ScopedTryLockType tl (copyLock);

    if (! tl.isLocked())
        return;

    auto apply = [this, reverse] (const NoteEvent& e)
    {
        if (e.on)
            startNote (copy.get(), e.note, e.velocity, reverse);
        else
            releaseNote (e.note);
    };

    messageQueue.drain (apply);
    midiQueue.drain (apply);
}

int KeyboardSampler::chooseVoice (bool reverse, int copyLength) const noexcept
{
    for (int i = 0; i < numVoices; ++i)
        if (! voices[(size_t) i].active)
            return i;

    // All sound: the one that has played furthest (the first of equals). In reverse a voice
    // plays from the end, so the furthest is the one nearest the start.
    int chosen = 0;
    auto played = [reverse, copyLength] (const Voice& v) { return reverse ? (double) (copyLength - 1) - v.position : v.position; };

    for (int i = 1; i < numVoices; ++i)
        if (played (voices[(size_t) i]) > played (voices[(size_t) chosen]))
            chosen = i;

    return chosen;
}

void KeyboardSampler::startNote (const Copy* source, int note, float velocity, bool reverse) noexcept
{
    const int copyLength = source != nullptr ? source->length : 0;
    auto& v = voices[(size_t) chooseVoice (reverse, copyLength)];
    v.active = true;
    v.note = note;
    v.position = 0.0;
    v.envelope = 1.0f;
    v.releasing = false;
    v.velocity = velocity;
    v.ratio = std::pow (2.0, (note - 60) / 12.0);

    // The last note played sets the shift for the whole block, every voice included.
    if (preserveLength.load (std::memory_order_relaxed))
    {
        shifter.setPitchShift ((float) juce::jlimit (-24, 24, note - 60));
        shifter.enabled.store (note != 60, std::memory_order_relaxed);
    }

    if (reverse)
        v.position = copyLength - 1;

    markerQueue.push ({ note, true });
    startedNotes.fetch_add (1, std::memory_order_relaxed);
}

void KeyboardSampler::releaseNote (int note) noexcept
{
    if (note == everyNote)
    {
        for (auto& v : voices)
            if (v.active && ! v.releasing)
                releaseNote (v.note);

        return;
    }

    for (auto& v : voices)
        if (v.active && v.note == note && ! v.releasing)
            v.releasing = true;

    markerQueue.push ({ note, false });
}

void KeyboardSampler::silenceVoices() noexcept
{
    bool any = false;

    for (auto& v : voices)
    {
        if (v.active)
        {
            markerQueue.push ({ v.note, false });
            const int note = v.note;
            v = Voice();
            v.note = note;
            any = true;
        }
    }

    if (any)
        publishReadouts();
}

//==============================================================================
void KeyboardSampler::render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                              float playbackRate, bool reverse) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    if (! keysOn.load (std::memory_order_relaxed) || numSamples <= 0 || buffer.getNumChannels() <= 0)
        return;

    const juce::SpinLock::ScopedTryLockType tl (copyLock);

    if (! tl.isLocked() || copy == nullptr || copy->length <= 0)
        return;

    const double r = deviceRate > 0.0 ? copy->fileSampleRate / deviceRate : 1.0;
    const float seconds = releaseSeconds.load (std::memory_order_relaxed);
    const float releaseStep = deviceRate > 0.0 && seconds > 0.0f ? (float) (1.0 / (deviceRate * seconds)) : 1.0f;
    const bool preserve = preserveLength.load (std::memory_order_relaxed);
    const double rate = std::isfinite (playbackRate) ? (double) playbackRate : 1.0;

    Voice* group[voicesPerRun];
    int grouped = 0;

    // Four voices at a time, so that their positions, each a chain of additions, advance
    // side by side; every sample still takes the voices' values in the order of the voices.
    for (auto& v : voices)
    {
        if (! v.active)
            continue;

        group[grouped++] = &v;

        if (grouped == voicesPerRun)
        {
            renderVoices (group, grouped, *copy, buffer, startSample, numSamples, rate, r, preserve, releaseStep, reverse);
            grouped = 0;
        }
    }

    if (grouped > 0)
        renderVoices (group, grouped, *copy, buffer, startSample, numSamples, rate, r, preserve, releaseStep, reverse);

    publishReadouts();
}

void KeyboardSampler::renderVoices (Voice* const* group, int count, const Copy& source, juce::AudioBuffer<float>& buffer,
                                    int startSample, int numSamples, double rate, double fileRatio, bool preserve, float releaseStep,
                                    bool reverse) noexcept
{
    const int copyLength = source.length;
    const auto& frames = source.audio->samples;
    const int sourceChannels = frames.getNumChannels();
    const int outputChannels = buffer.getNumChannels();
    const float gain = masterGain.load (std::memory_order_relaxed);
    const float* const* in = frames.getArrayOfReadPointers();
    float* const* out = buffer.getArrayOfWritePointers();

    // The voices' moving fields live in locals: the output stores could otherwise alias them
    // and force them back to memory every sample.
    struct Lane
    {
        double position, step;
        float envelope, velocity;
        bool releasing, sounding;
    };

    Lane lanes[voicesPerRun];

    for (int k = 0; k < count; ++k)
    {
        const Voice& v = *group[k];
        lanes[k] = { v.position, rate * (preserve ? 1.0 : v.ratio) * fileRatio, v.envelope, v.velocity, v.releasing, true };
    }

    // The first two outputs read the first two source channels (the last one where the source
    // has fewer); further outputs read the channel of their own number, or the last one.
    const float* firstSource = in[0];
    const float* secondSource = in[juce::jmin (1, sourceChannels - 1)];
    float* firstOut = out[0] + startSample;
    float* secondOut = outputChannels > 1 ? out[1] + startSample : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        // The first two outputs gather the voices' values in registers, in the voices' order.
        float firstSum = firstOut[i];
        float secondSum = secondOut != nullptr ? secondOut[i] : 0.0f;

        for (int k = 0; k < count; ++k)
        {
            Lane& lane = lanes[k];

            if (! lane.sounding)
                continue;

            const double position = lane.position;
            const int j = (int) position;
            const float frac = (float) (position - j);
            const int next = reverse ? j - 1 : j + 1;
            // A voice left beyond a copy that was replaced by a shorter one ends there too.
            const bool ended = reverse ? (j <= 0 || j >= copyLength) : j >= copyLength - 1;

            if (! ended && lane.releasing)
                lane.envelope -= releaseStep;

            if (ended || (lane.releasing && lane.envelope <= 0.0f))
            {
                Voice& v = *group[k];
                const int note = v.note;
                v = Voice();
                v.note = note;
                lane.sounding = false;
                continue;
            }

            const float g = lane.velocity * lane.envelope * gain;
            const bool nextInside = reverse ? next >= 0 : next < copyLength;

            const auto add = [&] (const float* src, float& sum)
            {
                const float a = src[j];
                const float b = nextInside ? src[next] : 0.0f;
                const float value = ((b - a) * frac + a) * g;
                sum = std::isfinite (value) ? sum + value : sum;
            };

            add (firstSource, firstSum);

            if (secondOut != nullptr)
                add (secondSource, secondSum);

            for (int c = 2; c < outputChannels; ++c)
                add (in[juce::jmin (c, sourceChannels - 1)], out[c][startSample + i]);

            lane.position = position + (reverse ? -lane.step : lane.step);
        }

        firstOut[i] = firstSum;

        if (secondOut != nullptr)
            secondOut[i] = secondSum;
    }

    for (int k = 0; k < count; ++k)
    {
        if (! lanes[k].sounding)
            continue;

        group[k]->position = lanes[k].position;
        group[k]->envelope = lanes[k].envelope;
    }
}

void KeyboardSampler::publishReadouts() noexcept
{
    for (int i = 0; i < numVoices; ++i)
    {
        const auto& v = voices[(size_t) i];
        auto& r = readouts[(size_t) i];
        r.active.store (v.active, std::memory_order_relaxed);
        r.note.store (v.note, std::memory_order_relaxed);
        r.position.store (v.position, std::memory_order_relaxed);
    }
}
