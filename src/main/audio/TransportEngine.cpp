#include "main/audio/TransportEngine.h"

#include "dsp/ResidentBuffer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
    // How long the message thread waits for room in a full queue before it gives up on a command
    // (only a device that stopped calling back without saying so leaves it full that long).
    constexpr double queueWaitLimitMs = 200.0;

    bool reached (std::uint32_t count, std::uint32_t target) noexcept
    {
        return (std::int32_t) (count - target) >= 0;
    }
}

TransportEngine::TransportEngine()
{
    // The fade's tail is first written by the audio thread, at a change in the middle of play.
    dsp::makeResident (tail);
    dsp::makeResident (tailScratch);
}

TransportEngine::~TransportEngine() = default;   // the device is stopped: nothing reads the sources

//==============================================================================
// The one meaning of every command, for the audio thread's state and the message thread's copy.

std::int64_t TransportEngine::wholeFrameAt (double seconds, const Source* source) noexcept
{
    const auto frames = seconds * source->sampleRate;
    return std::isfinite (frames) ? (std::int64_t) std::llround (juce::jlimit (0.0, (double) endOf (source), frames)) : 0;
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
    {
        // The markers' whole frames; a pair that holds none loops the whole file. A file cut
        // short under its stream repeats nothing past where it now ends.
        const auto end = endOf (source);
        const auto in = juce::jlimit ((std::int64_t) 0, end, state.markerIn);
        const auto out = juce::jlimit ((std::int64_t) 0, end, state.markerOut);
        return out > in ? LoopSpan { in, out, state.loopSuspended } : LoopSpan { 0, end, state.loopSuspended };
    }

    return {};
}

bool TransportEngine::readsBackwards (const PlayState& state, const Source* source) noexcept
{
    const auto stage = stageOf (state, source);
    return stage == Stage::reverse || (stage == Stage::playRev && ! state.playRev.readsForward());
}

double TransportEngine::headFrame (const PlayState& state, const Source* source) noexcept
{
    const auto stage = stageOf (state, source);

    if (stage == Stage::transport)
        return state.transportPosition;

    return readsBackwards (state, source) ? (double) endOf (source) - state.playRev.reversePosition
                                          : state.playRev.forwardPosition;
}

void TransportEngine::placeHead (PlayState& state, const Source* source, std::int64_t frame) noexcept
{
    if (stageOf (state, source) == Stage::transport)
        state.transportPosition = (double) frame;
    else if (readsBackwards (state, source))
        state.playRev.reversePosition = (double) (endOf (source) - frame);
    else
        state.playRev.forwardPosition = (double) frame;
}

TransportEngine::LoopSpan TransportEngine::loopAroundHead (const PlayState& state, const Source* source) noexcept
{
    if (source == nullptr)
        return {};

    const auto span = loopSpan (state, source);
    const auto head = headFrame (state, source);
    return span.repeats() && head >= (double) span.start && head <= (double) span.end ? span : LoopSpan {};
}

void TransportEngine::keepHeadInLoop (PlayState& state, const Source* source) noexcept
{
    // A head the markers left before the loop's start plays on into it, as any place outside
    // the loop does; one they left behind its end would play on to the file's end instead.
    const auto span = loopSpan (state, source);
    const auto head = headFrame (state, source);

    if (! span.repeats())
        return;

    if (readsBackwards (state, source) ? head < (double) span.start : head > (double) span.end)
        placeHead (state, source, readsBackwards (state, source) ? span.end : span.start);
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

void TransportEngine::rewindMemory (memoryplayer::PlayRevState& playRev, LoopSpan loop, const Source* source) noexcept
{
    rewindMemory (playRev);

    if (loop.repeats() && source != nullptr)
    {
        playRev.forwardPosition = (double) loop.start;
        playRev.reversePosition = (double) (endOf (source) - loop.end);
    }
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
        const auto seconds = (double) endOf (source) / source->sampleRate;

        if (finished (state, source) || state.transportPosition / source->sampleRate >= seconds - 0.01)
            state.transportPosition = 0.0;
    }

    startPlaying (state, source);
}

void TransportEngine::applyMode (PlayState& state, const Source* source, const Command& command) noexcept
{
    auto& playRev = state.playRev;

    // A switch starts where its direction starts: at the file's ends, or with the head inside a
    // loop at the loop's start for that direction (Loop In forwards, Loop Out backwards), so
    // the loop a player works on is not left for the rest of the file.
    const auto loop = loopAroundHead (state, source);

    switch (command.kind)
    {
        case Kind::reverseMode:
        {
            const bool wasPlaying = state.playing;
            state.reverseMode = command.flag;
            state.memoryEnded = false;

            if (command.flag)
                playRev.reversePosition = loop.repeats() ? (double) (endOf (source) - loop.end) : 0.0;
            else if ((playRev.forwardPosition = (double) loop.start, source != nullptr))
                state.transportPosition = (double) loop.start;

            if (wasPlaying && ! state.playing)
                startPlaying (state, source);
            break;
        }

        case Kind::playRevMode:
            state.playRevMode = command.flag;
            playRev.secondHalf = false;
            rewindMemory (playRev, loop, source);
            state.memoryEnded = false;

            if (! command.flag && source != nullptr)
                state.transportPosition = (double) loop.start;
            break;

        case Kind::playRevOrder:
            if (command.number == 1)
                playRev.order = 0;
            else if (command.number == 2)
                playRev.order = 1;

            if (state.playRevMode)
            {
                playRev.secondHalf = false;
                rewindMemory (playRev, loop, source);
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
            state.markerIn = 0;
            state.markerOut = source != nullptr ? source->totalFrames : 0;
            break;

        case Kind::loopMarkers:
            if (source != nullptr && std::isfinite (command.a) && std::isfinite (command.b))
            {
                const bool inLoop = state.loopEnabled && ! rangeShown (state) && loopAroundHead (state, source).repeats();
                state.markerIn = wholeFrameAt (command.a, source);
                state.markerOut = wholeFrameAt (command.b, source);

                // A head inside the loop stays in it (with a click's hand-over).
                if (inLoop)
                    keepHeadInLoop (state, source);
            }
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
            // The tempo's portions and MIDI place the transport on a whole frame. The timer
            // that asks for it runs behind the sound, so what plays then is nowhere near the
            // new place: it hands over as a click does.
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
                playRev.reversePosition = (double) endOf (source) - frames;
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
        drainCommands (false);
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
        drainCommands (false);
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

void TransportEngine::setLoopMarkers (double inSeconds, double outSeconds)
{
    Command command { Kind::loopMarkers };
    command.a = inSeconds;
    command.b = outSeconds;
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

    // Backwards playback counts back from where the file ends now: sooner than its length once
    // the stream found it cut short.
    const auto backFromEnd = [this] { return getEndSeconds() - getReversePosition() / current->sampleRate; };

    if (shadow.playRevMode && length > 0.0)
    {
        const bool onForward = (shadow.playRev.order == 1) == isInSecondHalf();

        if (onForward)
            return getForwardPosition() / length * seconds;

        return backFromEnd();
    }

    if (shadow.reverseMode && length > 0.0)
        return backFromEnd();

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

void TransportEngine::applyRate (PlayState& state, const Source* source, float rate) noexcept
{
    auto& playRev = state.playRev;

    // The normal transport and the varispeed player keep places of their own. A change between
    // them hands the place over, so the sound goes on from where it is at the new speed rather
    // than from where the other player last was. REV and PlayRev keep theirs at every speed.
    if (source != nullptr && isVarispeed (state.pitchRate) != isVarispeed (rate) && ! state.reverseMode && ! state.playRevMode)
    {
        if (isVarispeed (rate))
            playRev.forwardPosition = state.transportPosition;
        else   // 1x plays whole frames, so it goes on from the nearest one
            state.transportPosition = std::clamp (std::floor (playRev.forwardPosition + 0.5), 0.0, (double) endOf (source));
    }

    // Back at 1x every player stands on a whole frame, or every later frame would be
    // interpolated between two of the file's.
    if (source != nullptr && ! isVarispeed (rate) && isVarispeed (state.pitchRate))
    {
        playRev.forwardPosition = std::floor (playRev.forwardPosition + 0.5);
        playRev.reversePosition = std::floor (playRev.reversePosition + 0.5);
    }

    state.pitchRate = rate;
}

bool TransportEngine::isVarispeed (float rate) noexcept
{
    // Within a tenth of a percent of unity the file plays through the normal transport.
    return std::abs (rate - 1.0f) > 0.001f;
}
