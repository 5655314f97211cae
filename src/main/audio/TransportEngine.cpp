#include "main/audio/TransportEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
    // PAUSE, STOP and PLAY fade over this long instead of cutting into the wave mid-cycle.
    constexpr double fadeSeconds = 0.005;

    // How long the message thread waits for room in a full queue before it gives up on a command
    // (only a device that stopped calling back without saying so leaves it full that long).
    constexpr double queueWaitLimitMs = 200.0;

    bool reached (std::uint32_t count, std::uint32_t target) noexcept
    {
        return (std::int32_t) (count - target) >= 0;
    }
}

TransportEngine::TransportEngine() = default;

TransportEngine::~TransportEngine() = default;   // the device is stopped: nothing reads the sources

//==============================================================================
// The one meaning of every command, for the audio thread's state and the message thread's copy.

std::int64_t TransportEngine::wholeFrameAt (double seconds, const Source* source) noexcept
{
    const auto frames = seconds * source->sampleRate;
    return std::isfinite (frames) ? (std::int64_t) std::llround (juce::jlimit (0.0, (double) source->totalFrames, frames)) : 0;
}

std::int64_t TransportEngine::endOf (const Source* source) noexcept
{
    return source->stream != nullptr ? juce::jmin (source->totalFrames, source->stream->getEndFrame()) : source->totalFrames;
}

bool TransportEngine::finished (const PlayState& state, const Source* source) noexcept
{
    return source == nullptr || state.transportPosition >= (double) endOf (source);
}

TransportEngine::LoopSpan TransportEngine::loopSpan (const PlayState& state, const Source* source) noexcept
{
    if (source == nullptr)
        return {};

    if (rangeShown (state))
    {
        // A range repeats whole frames of the file, the ones nearest its ends; one that runs
        // past the end of the file repeats up to the end.
        return { wholeFrameAt (state.loopStart, source), wholeFrameAt (state.loopEnd, source) };
    }

    if (state.loopEnabled)
        return { 0, endOf (source) };

    return {};
}

void TransportEngine::startPlaying (PlayState& state, const Source* source) noexcept
{
    if (source != nullptr)
    {
        state.playing = true;
        state.fadeOutPending = false;
    }
}

void TransportEngine::stopPlaying (PlayState& state) noexcept
{
    if (state.playing)
    {
        state.playing = false;
        state.fadeOutPending = true;
        state.fadeOutPosition = state.transportPosition;
        state.fadeOutPlayRev = state.playRev;
    }
}

void TransportEngine::rewindMemory (memoryplayer::PlayRevState& playRev) noexcept
{
    playRev.forwardPosition = playRev.reversePosition = 0.0;
}

void TransportEngine::applyPlay (PlayState& state, const Source* source) noexcept
{
    // PLAY after PAUSE goes on where the pause left every player; only a pass that ran out
    // starts over.
    if (state.memoryEnded)
    {
        rewindMemory (state.playRev);
        state.playRev.secondHalf = false;
    }

    if (source != nullptr)
    {
        const auto seconds = (double) source->totalFrames / source->sampleRate;

        if (finished (state, source) || state.transportPosition / source->sampleRate >= seconds - 0.01)
            state.transportPosition = 0.0;
    }

    startPlaying (state, source);
}

void TransportEngine::applyMode (PlayState& state, const Source* source, const Command& command) noexcept
{
    auto& playRev = state.playRev;

    switch (command.kind)
    {
        case Kind::reverseMode:
        {
            const bool wasPlaying = state.playing;
            state.reverseMode = command.flag;
            state.memoryEnded = false;

            if (command.flag)
                playRev.reversePosition = 0.0;
            else if ((playRev.forwardPosition = 0.0, source != nullptr))
                state.transportPosition = 0.0;

            if (wasPlaying && ! state.playing)
                startPlaying (state, source);
            break;
        }

        case Kind::playRevMode:
            state.playRevMode = command.flag;
            playRev.secondHalf = false;
            rewindMemory (playRev);
            state.memoryEnded = false;

            if (! command.flag && source != nullptr)
                state.transportPosition = 0.0;
            break;

        case Kind::playRevOrder:
            if (command.number == 1)
                playRev.order = 0;
            else if (command.number == 2)
                playRev.order = 1;

            if (state.playRevMode)
            {
                playRev.secondHalf = false;
                rewindMemory (playRev);
                state.memoryEnded = false;
            }
            break;

        default:
            break;
    }
}

void TransportEngine::apply (PlayState& state, const Source*& source, const Command& command) noexcept
{
    auto& playRev = state.playRev;

    switch (command.kind)
    {
        case Kind::setSource:
            source = command.source;
            state.playing = state.fadeOutPending = state.memoryEnded = false;
            state.gain = 0.0f;
            state.transportPosition = 0.0;
            rewindMemory (playRev);
            playRev.secondHalf = false;
            break;

        case Kind::start:  startPlaying (state, source); break;
        case Kind::stop:
        case Kind::pause:  stopPlaying (state); break;
        case Kind::play:   applyPlay (state, source); break;

        case Kind::stopAndRewind:
            stopPlaying (state);
            state.transportPosition = 0.0;
            rewindMemory (playRev);
            state.memoryEnded = false;
            break;

        case Kind::setPosition:
            if (source != nullptr && std::isfinite (command.a))
                state.transportPosition = (double) wholeFrameAt (command.a, source);
            break;

        case Kind::seek:
            if (source != nullptr && std::isfinite (command.a))
            {
                // A jump lands on a whole frame: a fraction kept from the click would have every
                // later frame interpolated. Every player goes on from the frame the click names,
                // forwards from it or backwards from the one before it.
                const auto frames = (double) wholeFrameAt (command.a, source);
                state.transportPosition = frames;
                playRev.forwardPosition = frames;
                playRev.reversePosition = (double) source->totalFrames - frames;
                state.memoryEnded = false;
            }
            break;

        case Kind::reverseMode:
        case Kind::playRevMode:
        case Kind::playRevOrder:   applyMode (state, source, command); break;

        case Kind::pitchRate:      applyRate (state, source, (float) command.a); break;
        case Kind::loopEnabled:    state.loopEnabled = command.flag; break;
        case Kind::selectionShown: state.loopSelectionShown = command.flag; break;

        case Kind::loopRange:
            state.loopRangeActive = command.flag;
            state.loopStart = command.a;
            state.loopEnd = command.b;
            break;

        case Kind::finishPlayRevPass:
            // A pass the user restarted since the end keeps its state.
            if (! state.playing)
                playRev.secondHalf = false;
            break;
    }
}

//==============================================================================
// Message thread.

bool TransportEngine::commandsInFlight() const noexcept
{
    return mirror.serial.load (std::memory_order_acquire) != sent;
}

bool TransportEngine::send (const Command& command)
{
    // The copy starts from what the audio thread last published whenever nothing is on its way.
    if (! commandsInFlight())
    {
        shadow.playing = mirror.playing.load (std::memory_order_relaxed);
        shadow.transportPosition = mirror.transportPosition.load (std::memory_order_relaxed);
        shadow.playRev.forwardPosition = mirror.forwardPosition.load (std::memory_order_relaxed);
        shadow.playRev.reversePosition = mirror.reversePosition.load (std::memory_order_relaxed);
        shadow.playRev.secondHalf = mirror.secondHalf.load (std::memory_order_relaxed);
        shadow.memoryEnded = mirror.memoryEnded.load (std::memory_order_relaxed);
    }

    const Source* shadowSource = current.get();
    apply (shadow, shadowSource, command);

    // No device calls back: the command is applied here, after any left in the queue.
    int expected = ownerNone;

    if (owner.compare_exchange_strong (expected, ownerMessage, std::memory_order_acquire))
    {
        drainCommands();
        apply (live, liveSource, command);
        sourceLoaded.store (liveSource != nullptr, std::memory_order_relaxed);
        ++sent;
        applied.store (sent, std::memory_order_release);
        publishMirrors();
        owner.store (ownerNone, std::memory_order_release);
        return true;
    }

    const auto start = juce::Time::getMillisecondCounterHiRes();

    while (! commands.push (command))
    {
        ++queueWaits;

        if (juce::Time::getMillisecondCounterHiRes() - start > queueWaitLimitMs)
            return false;

        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    ++sent;
    return true;
}

void TransportEngine::setSource (SharedDecodedAudio audio, std::unique_ptr<juce::AudioFormatReader> restOfFile)
{
    std::shared_ptr<Source> fresh;

    if (audio != nullptr && audio->getLength() > 0 && audio->sampleRate > 0.0)
    {
        fresh = std::make_shared<Source>();
        fresh->memoryFrames = audio->getLength();
        fresh->totalFrames = fresh->memoryFrames;
        fresh->sampleRate = audio->sampleRate;

        // The frames past the copy come from the file; the stream starts filling at once, from
        // the first of them, so playback that crosses into them finds them ready.
        if (restOfFile != nullptr && restOfFile->lengthInSamples > fresh->memoryFrames)
        {
            fresh->stream.reset (new TransportStream (std::move (restOfFile), audio->getNumChannels(),
                                                      (std::int64_t) fresh->memoryFrames));
            fresh->totalFrames = fresh->stream->getTotalFrames();
        }

        fresh->audio = std::move (audio);
    }

    if (current != nullptr)
        retired.emplace_back (sent + 1, current);

    current = std::move (fresh);

    Command command;
    command.kind = Kind::setSource;
    command.source = current.get();

    // A replacement that never reached the audio thread leaves it reading the old file, which
    // then lives as long as the engine.
    if (! send (command) && ! retired.empty() && retired.back().first == sent + 1)
    {
        stranded.push_back (std::move (retired.back().second));
        retired.pop_back();
    }

    releaseOldSources();
}

void TransportEngine::releaseOldSources (int waitMs)
{
    if (retired.empty())
        return;

    // Commands left in the queue after the device stopped are applied here.
    int expected = ownerNone;

    if (owner.compare_exchange_strong (expected, ownerMessage, std::memory_order_acquire))
    {
        drainCommands();
        publishMirrors();
        owner.store (ownerNone, std::memory_order_release);
    }

    const auto newest = retired.back().first;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + waitMs;

    while (waitMs > 0 && ! reached (applied.load (std::memory_order_acquire), newest)
           && juce::Time::getMillisecondCounterHiRes() < deadline)
        std::this_thread::sleep_for (std::chrono::microseconds (500));

    const auto done = applied.load (std::memory_order_acquire);
    retired.erase (std::remove_if (retired.begin(), retired.end(),
                                   [done] (const auto& r) { return reached (done, r.first); }),
                   retired.end());
}

const SharedDecodedAudio& TransportEngine::getSource() const noexcept
{
    static const SharedDecodedAudio none;
    return current != nullptr ? current->audio : none;
}

double TransportEngine::getLengthInSeconds() const noexcept
{
    return current != nullptr ? (double) current->totalFrames / current->sampleRate : 0.0;
}

double TransportEngine::getEndSeconds() const noexcept
{
    return current != nullptr ? (double) endOf (current.get()) / current->sampleRate : 0.0;
}

//==============================================================================
void TransportEngine::start()
{
    send ({ Kind::start });
}

void TransportEngine::stop()
{
    send ({ Kind::stop });
}

bool TransportEngine::isPlaying() const noexcept
{
    return commandsInFlight() ? shadow.playing : mirror.playing.load (std::memory_order_relaxed);
}

double TransportEngine::getCurrentPosition() const noexcept
{
    if (current == nullptr)
        return 0.0;

    const auto frames = commandsInFlight() ? shadow.transportPosition
                                           : mirror.transportPosition.load (std::memory_order_relaxed);
    return frames / current->sampleRate;
}

void TransportEngine::setPosition (double seconds)
{
    Command command { Kind::setPosition };
    command.a = seconds;
    send (command);
}

bool TransportEngine::hasStreamFinished() const noexcept
{
    return current == nullptr || getCurrentPosition() * current->sampleRate >= (double) current->totalFrames;
}

bool TransportEngine::togglePlayPause()
{
    // Decided here, from what the button shows, so the audio thread applies a plain play or pause.
    send ({ isPlaying() ? Kind::pause : Kind::play });
    return isPlaying();
}

void TransportEngine::stopAndRewind()
{
    send ({ Kind::stopAndRewind });
}

void TransportEngine::seek (double seconds)
{
    if (! std::isfinite (seconds))
        return;

    Command command { Kind::seek };
    command.a = seconds;
    send (command);
}

//==============================================================================
void TransportEngine::setReverseMode (bool shouldBeOn)
{
    Command command { Kind::reverseMode };
    command.flag = shouldBeOn;
    send (command);
}

void TransportEngine::setPlayRevMode (bool shouldBeOn)
{
    Command command { Kind::playRevMode };
    command.flag = shouldBeOn;
    send (command);
}

void TransportEngine::choosePlayRevOrder (int menuId)
{
    Command command { Kind::playRevOrder };
    command.number = menuId;
    send (command);
}

void TransportEngine::setPitchPlaybackRate (float rate)
{
    Command command { Kind::pitchRate };
    command.a = rate;
    send (command);
}

void TransportEngine::setLoopEnabled (bool shouldLoop)
{
    // The timer repeats this every tick: only a change is worth a command.
    if (shouldLoop == shadow.loopEnabled)
        return;

    Command command { Kind::loopEnabled };
    command.flag = shouldLoop;
    send (command);
}

void TransportEngine::setLoopRange (bool active, double startSeconds, double endSeconds)
{
    Command command { Kind::loopRange };
    command.flag = active;
    command.a = startSeconds;
    command.b = endSeconds;
    send (command);
}

void TransportEngine::setLoopSelectionShown (bool shown)
{
    if (shown == shadow.loopSelectionShown)
        return;

    Command command { Kind::selectionShown };
    command.flag = shown;
    send (command);
}

void TransportEngine::finishPlayRevPass()
{
    send ({ Kind::finishPlayRevPass });
}

//==============================================================================
double TransportEngine::getForwardPosition() const noexcept
{
    return commandsInFlight() ? shadow.playRev.forwardPosition : mirror.forwardPosition.load (std::memory_order_relaxed);
}

double TransportEngine::getReversePosition() const noexcept
{
    return commandsInFlight() ? shadow.playRev.reversePosition : mirror.reversePosition.load (std::memory_order_relaxed);
}

bool TransportEngine::isInSecondHalf() const noexcept
{
    return commandsInFlight() ? shadow.playRev.secondHalf : mirror.secondHalf.load (std::memory_order_relaxed);
}

double TransportEngine::getMemorySeconds() const noexcept
{
    // The memory players' time runs over the copy, which is the whole file unless it is long.
    return current != nullptr ? (double) current->memoryFrames / current->sampleRate : 0.0;
}

double TransportEngine::getPlaybackPosition() const noexcept
{
    // The memory players read the whole file, as the transport does.
    const auto seconds = getLengthInSeconds();
    const auto length = isForwardReady() ? (double) current->totalFrames : 0.0;

    if (shadow.playRevMode && length > 0.0)
    {
        const bool secondHalf = isInSecondHalf();
        const bool onForward = (shadow.playRev.order == 1) == secondHalf;
        const auto p = onForward ? getForwardPosition() : getReversePosition();
        return p / length * seconds + (secondHalf ? seconds : 0.0);
    }

    if (shadow.reverseMode && length > 0.0)
        return getReversePosition() / length * seconds;

    if (isVarispeed (shadow.pitchRate) && length > 0.0)
        return getForwardPosition() / length * seconds;

    return getCurrentPosition();
}

double TransportEngine::getDisplayPosition() const noexcept
{
    const auto seconds = getLengthInSeconds();
    const auto length = isForwardReady() ? (double) current->totalFrames : 0.0;

    if (shadow.playRevMode && length > 0.0)
    {
        const bool onForward = (shadow.playRev.order == 1) == isInSecondHalf();

        if (onForward)
            return getForwardPosition() / length * seconds;

        return (1.0 - getReversePosition() / length) * seconds;
    }

    if (shadow.reverseMode && length > 0.0)
        return (1.0 - getReversePosition() / length) * seconds;

    if (isVarispeed (shadow.pitchRate) && length > 0.0)
        return getForwardPosition() / length * seconds;

    return getCurrentPosition();
}

//==============================================================================
void TransportEngine::prepareToPlay (int, double sampleRate)
{
    if (std::isfinite (sampleRate) && sampleRate > 0.0)
        deviceSampleRate.store (sampleRate, std::memory_order_relaxed);
}

void TransportEngine::releaseResources()
{
    owner.store (ownerNone, std::memory_order_release);
}

//==============================================================================
// Audio thread.

bool TransportEngine::takeAudioSide() noexcept
{
    if (owner.load (std::memory_order_relaxed) == ownerAudio)
        return true;

    int expected = ownerNone;
    return owner.compare_exchange_strong (expected, ownerAudio, std::memory_order_acquire);
}

void TransportEngine::drainCommands() noexcept
{
    const int taken = commands.drain ([this] (const Command& command) { apply (live, liveSource, command); });

    if (taken > 0)
    {
        sourceLoaded.store (liveSource != nullptr, std::memory_order_relaxed);
        applied.store (applied.load (std::memory_order_relaxed) + (std::uint32_t) taken, std::memory_order_release);
    }
}

void TransportEngine::publishMirrors() noexcept
{
    mirror.playing.store (live.playing, std::memory_order_relaxed);
    mirror.secondHalf.store (live.playRev.secondHalf, std::memory_order_relaxed);
    mirror.memoryEnded.store (live.memoryEnded, std::memory_order_relaxed);
    mirror.reverseMode.store (live.reverseMode, std::memory_order_relaxed);
    mirror.pitchRate.store (live.pitchRate, std::memory_order_relaxed);
    mirror.transportPosition.store (live.transportPosition, std::memory_order_relaxed);
    mirror.forwardPosition.store (live.playRev.forwardPosition, std::memory_order_relaxed);
    mirror.reversePosition.store (live.playRev.reversePosition, std::memory_order_relaxed);
    mirror.serial.store (applied.load (std::memory_order_relaxed), std::memory_order_release);
}

bool TransportEngine::hasSourceForAudio() noexcept
{
    if (takeAudioSide())
        drainCommands();

    return sourceLoaded.load (std::memory_order_relaxed);
}

double TransportEngine::transportStep (const Source* source) const noexcept
{
    const auto rate = source != nullptr ? source->sampleRate : 0.0;
    const auto device = deviceRate();
    return device > 0.0 && rate > 0.0 ? rate / device : 1.0;
}

double TransportEngine::memoryStep (const Source* source) const noexcept
{
    const auto ratio = transportStep (source);
    const auto step = (double) live.pitchRate * ratio;
    return std::isfinite (step) && step > 0.0 ? step : ratio;
}

void TransportEngine::applyRate (PlayState& state, const Source* source, float rate) noexcept
{
    // The normal transport and the varispeed player keep places of their own. A change between
    // them hands the place over, so the sound goes on from where it is at the new speed rather
    // than from where the other player last was. REV and PlayRev keep theirs at every speed.
    if (source != nullptr && isVarispeed (state.pitchRate) != isVarispeed (rate) && ! state.reverseMode && ! state.playRevMode)
    {
        auto& playRev = state.playRev;

        if (isVarispeed (rate))
            playRev.forwardPosition = state.transportPosition;
        else   // 1x plays whole frames, so it goes on from the nearest one
            state.transportPosition = std::clamp (std::floor (playRev.forwardPosition + 0.5), 0.0, (double) source->totalFrames);
    }

    state.pitchRate = rate;
}

bool TransportEngine::isVarispeed (float rate) noexcept
{
    // Within a tenth of a percent of unity the file plays through the normal transport.
    return std::abs (rate - 1.0f) > 0.001f;
}

void TransportEngine::renderTransport (juce::AudioBuffer<float>& out, int startSample, int numSamples) noexcept
{
    const Source* source = liveSource;

    if (source == nullptr || (! live.playing && ! live.fadeOutPending))
    {
        out.clear (startSample, numSamples);
        return;
    }

    const bool fading = ! live.playing;
    double& position = fading ? live.fadeOutPosition : live.transportPosition;

    // With LOOP (or a shown range) the frame after the span's last is its first, inside the
    // block; a position at or past the span's end (a range set behind it) starts it over.
    const auto span = loopSpan (live, source);

    if (span.repeats() && position >= (double) span.end)
        position = (double) span.start;

    if (! fading)
        audioBlockSpan = { position / source->sampleRate, -1, 0.0 };

    const auto end = endOf (source);
    const transportplayer::File file { &source->audio->samples, (std::int64_t) source->memoryFrames,
                                       end, source->stream.get() };
    const auto block = transportplayer::render (file, span, position, transportStep (source),
                                                out, startSample, numSamples);

    if (block.waited)
    {
        live.fadeOutPending = false;
        blockWaited = true;
        return;
    }

    if (! fading && block.wrapIndex >= 0)
        audioBlockSpan = { audioBlockSpan.startSeconds, block.wrapIndex, block.wrapPosition / source->sampleRate };

    // A loop that ran to its last frame exactly at the block's end wraps at the next block's
    // start; only a file that does not repeat ends here.
    if (! fading && ! span.repeats() && live.transportPosition >= (double) end)
    {
        live.playing = false;

        // A file shortened under the stream ends where it now ends, the play head with it.
        if (end < source->totalFrames)
        {
            live.transportPosition = (double) end;
            cutNotice.store (true, std::memory_order_release);
        }
    }
    else if (! fading && end < source->totalFrames && block.wrapIndex >= 0 && span.end == end && loopCutSeen != source)
    {
        loopCutSeen = source;   // a loop goes round at the new end: told once
        cutNotice.store (true, std::memory_order_release);
    }
}

bool TransportEngine::streamFramesReady (Stage stage, const memoryplayer::PlayRevState& state, double step,
                                         int numSamples) const noexcept
{
    const Source* source = liveSource;
    auto* stream = source != nullptr ? source->stream.get() : nullptr;

    if (stream == nullptr)
        return true;

    const auto length = endOf (source);
    const auto inMemory = (std::int64_t) source->memoryFrames;

    // The reading this block starts on, and the one after it when the block reaches its end:
    // a loop's wrap, or PlayRev's turn.
    const bool backwards = stage == Stage::playRev ? ! state.readsForward() : stage == Stage::reverse;
    const bool nextBackwards = stage == Stage::playRev ? ! backwards : backwards;
    const bool goesOn = stage == Stage::playRev ? (! state.secondHalf || live.loopEnabled) : live.loopEnabled;
    const auto position = juce::jmax (0.0, backwards ? state.reversePosition : state.forwardPosition);
    const auto reach = step * numSamples;

    // The streamed frames among those, as one span of file frames.
    std::int64_t lowest = length, highest = -1;
    const auto include = [&] (bool back, double fromIndex, double toIndex)
    {
        const auto a = juce::jlimit ((std::int64_t) 0, length - 1, (std::int64_t) fromIndex);
        const auto b = juce::jlimit ((std::int64_t) 0, length - 1, (std::int64_t) toIndex + 1);
        const auto first = back ? length - 1 - b : a, last = back ? length - 1 - a : b;

        if (last >= inMemory)
        {
            lowest = juce::jmin (lowest, juce::jmax (first, inMemory));
            highest = juce::jmax (highest, last);
        }
    };

    include (backwards, position, position + reach);
    bool forwardsAfter = ! backwards;

    if (goesOn && position + reach >= (double) (length - 1))
    {
        include (nextBackwards, 0.0, reach);
        forwardsAfter = ! nextBackwards;
    }

    if (highest < 0)
    {
        // Nothing streamed this block: the ring waits where playback next needs it, forwards
        // where the copy ends, or for REV at the end of the file, where its loop wraps to.
        stream->park (stage != Stage::reverse);
        return true;
    }

    return stream->acquire (lowest, highest, forwardsAfter);
}

void TransportEngine::applyFade (juce::AudioBuffer<float>& out, int startSample, int numSamples, bool sounding) noexcept
{
    // The gain moves towards 1 while playing and towards 0 after a pause or stop by the same
    // small step every sample, from wherever it stands: a PLAY during a fade-out (or a pause
    // during a fade-in) turns the ramp round without a jump.
    const float target = sounding ? 1.0f : 0.0f;
    float gain = live.gain;

    if (gain == target)
    {
        if (target == 0.0f)
        {
            out.clear (startSample, numSamples);
            live.fadeOutPending = false;
        }
        return;
    }

    const auto samples = juce::jlimit (16.0, 4096.0, std::round (fadeSeconds * deviceRate()));
    const float delta = (target > gain ? 1.0f : -1.0f) / (float) samples;
    const int channels = out.getNumChannels();
    int i = 0;

    for (; i < numSamples && gain != target; ++i)
    {
        gain = delta > 0.0f ? juce::jmin (target, gain + delta) : juce::jmax (target, gain + delta);

        for (int k = 0; k < channels; ++k)
            out.getWritePointer (k)[startSample + i] *= gain;
    }

    if (gain == 0.0f && i < numSamples)
        out.clear (startSample + i, numSamples - i);

    live.gain = gain;

    if (gain == 0.0f)
        live.fadeOutPending = false;
}

TransportEngine::Stage TransportEngine::renderBlock (const juce::AudioSourceChannelInfo& info) noexcept
{
    if (info.buffer == nullptr || info.numSamples <= 0)
        return Stage::none;

    auto& out = *info.buffer;

    // Only a device's first block can meet the message thread applying a command itself.
    if (! takeAudioSide())
    {
        info.clearActiveBufferRegion();
        return Stage::none;
    }

    drainCommands();

    const Source* source = liveSource;
    audioBlockSpan = { source != nullptr ? live.transportPosition / source->sampleRate : 0.0, -1, 0.0 };

    // The players read the whole file: the memory copy, then the stream past it.
    const auto* samples = source != nullptr ? &source->audio->samples : nullptr;
    const auto length = source != nullptr ? endOf (source) : 0;
    const auto* stream = source != nullptr ? source->stream.get() : nullptr;
    const auto inMemory = source != nullptr ? (std::int64_t) source->memoryFrames : 0;
    const memoryplayer::Copy forward { samples, length, false, stream, inMemory };
    const memoryplayer::Copy backward { samples, length, true, stream, inMemory };

    Stage stage = Stage::transport;
    const bool sounding = live.playing;
    blockWaited = false;

    if (live.playRevMode && forward.isUsable() && backward.isUsable())
        stage = Stage::playRev;
    else if (live.reverseMode && backward.isUsable())
        stage = Stage::reverse;
    else if (isVarispeed (live.pitchRate) && forward.isUsable())
        stage = Stage::varispeed;

    if (stage == Stage::transport)
        renderTransport (out, info.startSample, info.numSamples);
    else
        renderMemoryPlayer (stage, forward, backward, info);

    // A block that waited for the stream leaves the fade where it was: PLAY into frames still
    // to be read fades in once they come, and a jump while playing goes on at full level.
    if (! blockWaited)
        applyFade (out, info.startSample, info.numSamples, sounding);

    // A pass that ended by itself played its last frame whole; the next PLAY fades in.
    if (sounding && ! live.playing)
        live.gain = 0.0f;

    audioTransportSeconds = source != nullptr ? live.transportPosition / source->sampleRate : 0.0;
    publishMirrors();
    return stage;
}

void TransportEngine::renderMemoryPlayer (Stage stage, const memoryplayer::Copy& forward, const memoryplayer::Copy& backward,
                                          const juce::AudioSourceChannelInfo& info) noexcept
{
    if (! live.playing && ! live.fadeOutPending)
    {
        info.clearActiveBufferRegion();
        return;
    }

    // A pause plays on for the fade from a copy of the positions, which stay where PLAY goes on
    // from.
    const bool fading = ! live.playing;
    auto& playRev = fading ? live.fadeOutPlayRev : live.playRev;
    auto& out = *info.buffer;
    const auto step = memoryStep (liveSource);
    auto outcome = memoryplayer::Outcome::playing;

    if (! streamFramesReady (stage, playRev, step, info.numSamples))
    {
        // Frames past the copy that are not read yet (a jump, a turn, a stalled file): the
        // block waits for them in silence and the positions hold.
        info.clearActiveBufferRegion();
        live.fadeOutPending = false;
        blockWaited = true;
    }
    else if (stage == Stage::playRev)
        outcome = memoryplayer::renderPlayRev (forward, backward, playRev, step, live.loopEnabled,
                                               out, info.startSample, info.numSamples);
    else if (stage == Stage::reverse)
        outcome = memoryplayer::renderSingle (backward, playRev.reversePosition, step, live.loopEnabled,
                                              out, info.startSample, info.numSamples);
    else
        outcome = memoryplayer::renderSingle (forward, playRev.forwardPosition, step, live.loopEnabled,
                                              out, info.startSample, info.numSamples);

    if (! fading && outcome == memoryplayer::Outcome::ended)
    {
        // Stopping here rather than on the message thread means the end is reported once, and
        // a PLAY pressed before the timer sees the notice is not undone.
        live.playing = false;
        live.memoryEnded = true;

        if (liveSource != nullptr && endOf (liveSource) < liveSource->totalFrames)
            cutNotice.store (true, std::memory_order_release);

        endNotice.store ((int) (stage == Stage::playRev ? EndNotice::playRev : EndNotice::memoryPlayback),
                         std::memory_order_release);
    }
}

void TransportEngine::handleLoopAndEnd() noexcept
{
    if (! takeAudioSide())
        return;   // the next block looks again; a finished transport stays finished

    const Source* source = liveSource;

    // While the transport plays, its loops wrap inside the block; what is left here is a
    // position the block did not move: a range behind the transport while a memory player
    // runs. A file that had already ended when LOOP came on stays ended until PLAY: LOOP only
    // says what happens at the next end.
    if (rangeShown (live))
    {
        const auto span = loopSpan (live, source);

        if (span.repeats() && live.transportPosition >= (double) span.end)
            live.transportPosition = (double) span.start;
    }

    audioTransportSeconds = source != nullptr ? live.transportPosition / source->sampleRate : 0.0;
    publishMirrors();
}
