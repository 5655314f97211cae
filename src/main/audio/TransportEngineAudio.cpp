#include "main/audio/TransportEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

// The transport engine's audio thread: a block from the chosen player, the fades, and the
// hand-over from what played to what a command asked for.

namespace
{
    // PAUSE, STOP, PLAY and every change of what plays fade over this long instead of cutting
    // into the wave mid-cycle.
    constexpr double fadeSeconds = 0.005;

    using Land = TransportStream::Land;

    /** Moves `gain` towards `target` by one fade step a sample, scaling the samples with it;
        from wherever it stands, so a turn mid-fade makes no jump. A fade-out that ends inside
        the stretch leaves silence after it. Returns the sample the gain reached the target at
        (numSamples when it did not). */
    int ramp (juce::AudioBuffer<float>& out, int startSample, int numSamples, float& gain, float target,
              int fadeSamples) noexcept
    {
        const float delta = (target > gain ? 1.0f : -1.0f) / (float) fadeSamples;
        const auto next = [=] (float g) { return delta > 0.0f ? juce::jmin (target, g + delta) : juce::jmax (target, g + delta); };
        const float from = gain;
        int reached = 0;

        for (; reached < numSamples && gain != target; ++reached)
            gain = next (gain);

        // Each channel walks the same steps from the same gain.
        for (int k = 0; k < out.getNumChannels() && reached > 0; ++k)
        {
            auto* samples = out.getWritePointer (k, startSample);
            float g = from;

            for (int i = 0; i < reached; ++i)
            {
                g = next (g);
                samples[i] *= g;
            }
        }

        // The steps add up in floats, so a fade-out can reach 0 a sample before a length worked
        // out from its gain: what follows is silence, not the sound at its own level.
        if (target == 0.0f && gain == 0.0f && reached < numSamples)
            for (int k = 0; k < out.getNumChannels(); ++k)
                juce::FloatVectorOperations::clear (out.getWritePointer (k, startSample + reached), numSamples - reached);

        return reached;
    }
}

//==============================================================================
bool TransportEngine::takeAudioSide() noexcept
{
    if (owner.load (std::memory_order_relaxed) == ownerAudio)
        return true;

    int expected = ownerNone;

    if (! owner.compare_exchange_strong (expected, ownerAudio, std::memory_order_acquire))
        return false;

    // A device's first block, at its start or after a stop (a server that went away and came
    // back): nothing sounded in between, so nothing that was sounding before goes on now. What
    // the window sent meanwhile is taken as it is, without fades, and a pause or stop is done:
    // its fade-out, or the end of one cut off by the stop, would otherwise open the new stream.
    drainCommands (false);

    if (! live.playing)
    {
        live.fadeOutPending = false;
        live.gain = 0.0f;
    }

    return true;
}

void TransportEngine::drainCommands (bool audioSide) noexcept
{
    const PlayState before = live;
    const Source* beforeSource = liveSource;
    const int taken = commands.drain ([this] (const Command& command) { apply (live, liveSource, command); });

    // Without a device nothing sounds, so nothing fades; what a fade still held goes.
    if (! audioSide)
    {
        outgoingActive = false;
        tailLength = tailRead = 0;
    }

    if (taken > 0)
    {
        // Before the commands count as taken: the message thread may let go of a replaced file
        // from then on, and its fade-out is rendered by now.
        if (audioSide)
            crossFadeFrom (before, beforeSource);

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
        drainCommands (true);

    return sourceLoaded.load (std::memory_order_relaxed);
}

double TransportEngine::transportStep (const Source* source) const noexcept
{
    const auto rate = source != nullptr ? source->sampleRate : 0.0;
    const auto device = deviceRate();
    return device > 0.0 && rate > 0.0 ? rate / device : 1.0;
}

double TransportEngine::memoryStep (const PlayState& state, const Source* source) const noexcept
{
    const auto ratio = transportStep (source);
    const auto step = (double) state.pitchRate * ratio;
    return std::isfinite (step) && step > 0.0 ? step : ratio;
}

int TransportEngine::fadeSamples() const noexcept
{
    return (int) juce::jlimit (16.0, (double) maxFadeSamples, std::round (fadeSeconds * deviceRate()));
}

TransportEngine::Stage TransportEngine::stageOf (const PlayState& state, const Source* source) noexcept
{
    if (source == nullptr)
        return Stage::transport;

    if (state.playRevMode)
        return Stage::playRev;

    if (state.reverseMode)
        return Stage::reverse;

    return isVarispeed (state.pitchRate) ? Stage::varispeed : Stage::transport;
}

//==============================================================================
// The players.

TransportEngine::Played TransportEngine::play (PlayState& state, const Source* source, juce::AudioBuffer<float>& out,
                                               int startSample, int numSamples, transportplayer::Reach reach) noexcept
{
    const auto stage = stageOf (state, source);

    if (source == nullptr || (! state.playing && ! state.fadeOutPending))
    {
        out.clear (startSample, numSamples);
        Played silent;
        silent.stage = stage;
        return silent;
    }

    return stage == Stage::transport ? playTransport (state, source, out, startSample, numSamples, reach)
                                     : playMemory (stage, state, source, out, startSample, numSamples, reach);
}

TransportEngine::Played TransportEngine::playTransport (PlayState& state, const Source* source, juce::AudioBuffer<float>& out,
                                                        int startSample, int numSamples, transportplayer::Reach reach) noexcept
{
    Played played;
    const bool fading = ! state.playing;
    double& position = fading ? state.fadeOutPosition : state.transportPosition;

    // With LOOP (or a shown range) the frame after the span's last is its first, inside the
    // block; a position at or past a shown range's end (a range set behind it) starts it over.
    const auto end = endOf (source);
    const auto span = loopSpan (state, source);

    if (rangeShown (state) && span.repeats() && position >= (double) span.end)
        position = (double) span.start;

    // A file cut short behind the play head: the loop starts over at its start, not as far into
    // it as the head had got past the new end.
    const bool cutBehind = span.repeats() && end < source->totalFrames && position > (double) end;

    if (cutBehind)
        position = (double) span.start;

    played.startPosition = position;

    const transportplayer::File file { &source->audio->samples, (std::int64_t) source->memoryFrames,
                                       end, source->stream.get() };
    const auto block = transportplayer::render (file, span, position, transportStep (source),
                                                out, startSample, numSamples, reach);

    if (block.waited)
    {
        state.fadeOutPending = false;
        played.waited = true;
        return played;
    }

    played.wrapIndex = block.wrapIndex;
    played.wrapPosition = block.wrapPosition;

    // A loop that ran to its last frame exactly at the block's end wraps at the next block's
    // start; only a file that does not repeat ends here.
    if (! fading && ! span.repeats() && state.transportPosition >= (double) end)
    {
        state.playing = false;

        // A file shortened under the stream ends where it now ends, the play head with it.
        if (end < source->totalFrames)
        {
            state.transportPosition = (double) end;
            played.cutEnd = true;
        }
    }
    else if (! fading && end < source->totalFrames && ((block.wrapIndex >= 0 && span.end == end) || cutBehind))
    {
        played.cutWrap = true;
    }

    return played;
}

TransportEngine::Played TransportEngine::playMemory (Stage stage, PlayState& state, const Source* source,
                                                     juce::AudioBuffer<float>& out, int startSample, int numSamples,
                                                     transportplayer::Reach reach) noexcept
{
    Played played;
    played.stage = stage;

    // A pause plays on for the fade from a copy of the positions, which stay where PLAY goes on
    // from.
    const bool fading = ! state.playing;
    auto& playRev = fading ? state.fadeOutPlayRev : state.playRev;
    const auto step = memoryStep (state, source);
    const auto& samples = source->audio->samples;
    const auto length = endOf (source);
    auto frames = FileFrames::of (samples, (std::int64_t) source->memoryFrames, length, source->stream.get());
    const auto* file = source->stream != nullptr ? &frames : nullptr;
    const auto span = loopSpan (state, source);

    if (! streamFramesReady (stage, span, playRev, source, frames, step, numSamples, reach))
    {
        // Frames past the copy that are not read yet (a jump, a turn, a stalled file): the
        // block waits for them in silence and the positions hold.
        out.clear (startSample, numSamples);
        state.fadeOutPending = false;
        played.waited = true;
        return played;
    }

    const memoryplayer::Copy forward { &samples, length, false, file };
    const memoryplayer::Copy backward { &samples, length, true, file };
    const bool loops = span.repeats();
    auto outcome = memoryplayer::Outcome::playing;

    if (stage == Stage::playRev)
        outcome = memoryplayer::renderPlayRev (forward, backward, playRev, step, loops, span.start, span.end,
                                               out, startSample, numSamples);
    else
    {
        const auto& copy = stage == Stage::reverse ? backward : forward;
        auto& position = stage == Stage::reverse ? playRev.reversePosition : playRev.forwardPosition;
        const auto loop = loops ? memoryplayer::Loop::of (copy, span.start, span.end) : memoryplayer::Loop {};
        outcome = memoryplayer::renderSingle (copy, position, step, loop, out, startSample, numSamples);
    }

    if (! fading && outcome == memoryplayer::Outcome::ended)
    {
        // Stopping here rather than on the message thread means the end is reported once, and
        // a PLAY pressed before the timer sees the notice is not undone.
        state.playing = false;
        state.memoryEnded = true;
        played.ended = true;
        played.cutEnd = length < source->totalFrames;
    }

    return played;
}

bool TransportEngine::streamFramesReady (Stage stage, LoopSpan span, const memoryplayer::PlayRevState& playRev,
                                         const Source* source, FileFrames& frames, double step, int numSamples,
                                         transportplayer::Reach reach) noexcept
{
    auto* stream = source->stream.get();

    if (stream == nullptr)
        return true;

    const auto length = frames.total;   // where the file ends for this block (sooner once cut short)
    const auto inMemory = frames.inMemory;
    const bool loops = span.repeats();
    const bool backwards = stage == Stage::playRev ? ! playRev.readsForward() : stage == Stage::reverse;

    // A loop that wraps back past the copy finds the frames it wraps to in the head, whatever
    // the ring holds by then (PlayRev turns back into frames it has just read).
    if (loops && stage != Stage::playRev && span.end > inMemory)
        stream->wantHead (backwards ? juce::jmax (inMemory, span.end - TransportStream::headFrames)
                                    : juce::jmax (span.start, inMemory));
    else if (! span.suspended)
        stream->wantHead (-1);

    frames.refreshHeld();

    const auto loopOf = [&] (bool back)
    {
        return loops ? memoryplayer::Loop::of ({ nullptr, length, back }, span.start, span.end) : memoryplayer::Loop {};
    };

    // The reading this block starts on, up to its wrap or turn, and the one after that when the
    // block reaches it, as file frames past the copy that nothing holds apart.
    const auto position = juce::jmax (0.0, backwards ? playRev.reversePosition : playRev.forwardPosition);
    const auto reachFrames = step * numSamples;
    const auto hi = memoryplayer::endFor (loopOf (backwards), position, length);
    const bool goesOn = stage == Stage::playRev ? (! playRev.secondHalf || loops) : loops;

    std::int64_t lowest = length, highest = -1;
    bool heldOnly = false;
    std::int64_t heldAt = -1;  // where a block that plays from a held stretch alone reads from

    const auto include = [&] (bool back, double fromIndex, double toIndex, bool current)
    {
        const auto a = juce::jlimit ((std::int64_t) 0, length - 1, (std::int64_t) fromIndex);
        const auto b = juce::jlimit ((std::int64_t) 0, length - 1, (std::int64_t) toIndex + 1);
        const auto first = back ? length - 1 - b : a, last = back ? length - 1 - a : b;
        const auto fromRing = frames.firstFromRing (first), toRing = frames.lastFromRing (last);

        if (fromRing <= toRing && toRing >= inMemory)
        {
            lowest = juce::jmin (lowest, fromRing);
            highest = juce::jmax (highest, toRing);
        }
        else if (current && last >= inMemory)
        {
            heldOnly = true;
            heldAt = back ? last : juce::jmax (first, inMemory);
        }
    };

    include (backwards, position, juce::jmin (position + reachFrames, (double) hi - 1.0), true);
    bool forwardsAfter = ! backwards;

    if (goesOn && position + reachFrames >= (double) (hi - 1))
    {
        const bool nextBackwards = stage == Stage::playRev ? ! backwards : backwards;
        const auto to = stage == Stage::playRev ? (double) (length - hi) : (double) loopOf (backwards).start;
        include (nextBackwards, to, to + reachFrames, false);
        forwardsAfter = ! nextBackwards;
    }

    if (highest < 0)
    {
        if (reach.mayMoveRing)
            readyRing (*stream, stage, span, inMemory, length, heldOnly ? heldAt : -1, backwards);

        return true;
    }

    return stream->acquire (lowest, highest, forwardsAfter, reach.land);
}

void TransportEngine::readyRing (TransportStream& stream, Stage stage, LoopSpan span, std::int64_t inMemory,
                                 std::int64_t length, std::int64_t heldAt, bool backwards) noexcept
{
    // Nothing from the ring this block: while a held stretch plays, the ring reads from where
    // it plays on, so that it holds those frames too (another jump takes the landing for its
    // own place, and this sound plays on from the ring until that place is read) and the frames
    // after the stretch are there when it runs out. Otherwise the ring waits where playback
    // next needs it, forwards where the copy ends, or for REV at the end of the file (or of its
    // loop), where it wraps to.
    if (heldAt >= 0)
    {
        if (heldAt >= inMemory && heldAt < length)
            stream.acquire (heldAt, heldAt, ! backwards);
    }
    else if (stage == Stage::reverse && span.repeats() && span.end > inMemory)
    {
        const auto below = juce::jmax (inMemory, span.end - TransportStream::headFrames);

        if (below > inMemory)
            stream.park (false, below);
    }
    else
    {
        stream.park (stage != Stage::reverse);
    }
}

//==============================================================================
// The hand-over between what played and what a command asked for.

bool TransportEngine::framesAtHand (const Source* source, std::int64_t first, std::int64_t last) noexcept
{
    auto* stream = source->stream.get();

    if (stream == nullptr || last < (std::int64_t) source->memoryFrames)
        return true;

    const auto frames = FileFrames::of (source->audio->samples, (std::int64_t) source->memoryFrames, endOf (source), stream);
    const auto fromRing = frames.firstFromRing (first);
    return fromRing > last || stream->holds (fromRing, last);
}

void TransportEngine::deferUnreadWrap (int numSamples) noexcept
{
    const Source* source = liveSource;
    const bool playedBefore = std::exchange (playedLastBlock, live.playing);

    if (source == nullptr || source->stream == nullptr)
        return;

    // PlayRev turns into the frames it has just played; the other modes wrap to the loop's
    // other end, which a marker moved just before the wrap may have put where nothing is read.
    const auto stage = stageOf (live, source);
    const auto span = loopSpan (live, source);

    if (span.start != lastLoop.start || span.end != lastLoop.end || source != lastLoopSource)
    {
        loopMovedWhilePlaying = playedBefore && source == lastLoopSource;
        lastLoop = span;
        lastLoopSource = source;
        loopAge = 0;
    }

    loopAge += numSamples;

    if (! loopMovedWhilePlaying || (double) loopAge > deviceRate() || outgoingActive || ! live.playing
        || stage == Stage::playRev || ! span.repeats())
        return;

    const bool backwards = stage == Stage::reverse;
    const auto end = endOf (source);
    const auto step = stage == Stage::transport ? transportStep (source) : memoryStep (live, source);
    const auto reach = step * numSamples + 2.0;

    // In the direction's own frames: how far the block reads, and where the loop ends.
    const auto position = stage == Stage::transport ? live.transportPosition
                                                    : (backwards ? live.playRev.reversePosition : live.playRev.forwardPosition);
    const auto loopEnd = (double) (backwards ? end - span.start : span.end);

    if (position > loopEnd || position + reach < loopEnd)
        return;   // outside the loop, or its wrap is not in this block

    const auto first = backwards ? juce::jmax ((std::int64_t) 0, span.end - 1 - (std::int64_t) reach) : span.start;
    const auto last = backwards ? span.end - 1 : juce::jmin (end - 1, span.start + (std::int64_t) reach);

    if (framesAtHand (source, first, last))
        return;

    // What plays goes on past the loop's end from the ring, where the reader runs ahead of it;
    // the loop's start is asked for as a jump's landing and fades in once it is read.
    outgoing = live;
    outgoing.loopSuspended = true;
    outgoingSource = source;
    outgoingActive = true;
    placeHead (live, source, backwards ? span.end : span.start);
    live.gain = 0.0f;
    live.fadeOutPending = false;
}

bool TransportEngine::sounds (const PlayState& state, const Source* source) noexcept
{
    return source != nullptr && state.gain > 0.0f && (state.playing || state.fadeOutPending);
}

bool TransportEngine::samePlace (const PlayState& a, const Source* sa, const PlayState& b, const Source* sb) noexcept
{
    if (sa != sb || stageOf (a, sa) != stageOf (b, sb) || a.pitchRate != b.pitchRate)
        return false;

    // Where each is heard from: a pause's fade-out plays from its copies.
    const auto& ra = a.playing ? a.playRev : a.fadeOutPlayRev;
    const auto& rb = b.playing ? b.playRev : b.fadeOutPlayRev;
    const auto ta = a.playing ? a.transportPosition : a.fadeOutPosition;
    const auto tb = b.playing ? b.transportPosition : b.fadeOutPosition;

    switch (stageOf (a, sa))
    {
        case Stage::transport:  return ta == tb;
        case Stage::varispeed:  return ra.forwardPosition == rb.forwardPosition;
        case Stage::reverse:    return ra.reversePosition == rb.reversePosition;
        case Stage::playRev:
        case Stage::none:
            break;
    }

    return ra.forwardPosition == rb.forwardPosition && ra.reversePosition == rb.reversePosition
           && ra.secondHalf == rb.secondHalf && ra.order == rb.order;
}

void TransportEngine::crossFadeFrom (const PlayState& before, const Source* beforeSource) noexcept
{
    if (! sounds (before, beforeSource))
    {
        // What plays on while a new place is read goes with its file.
        if (outgoingActive && outgoingSource != liveSource)
        {
            renderTail (outgoing, outgoingSource);
            outgoingActive = false;
        }

        return;
    }

    if (samePlace (before, beforeSource, live, liveSource))
        return;

    // A sound that stops here, or whose file goes, fades out now; otherwise it plays on until
    // the new place can be heard.
    if (beforeSource != liveSource || ! live.playing)
        renderTail (before, beforeSource);
    else
    {
        outgoing = before;
        outgoingSource = beforeSource;
        outgoingActive = true;

        // It plays on through a loop's end rather than wrapping to frames past the copy: those
        // would be asked of the stream in turn with the new place's, and neither come.
        const auto span = loopSpan (before, beforeSource);
        const auto inMemory = (std::int64_t) beforeSource->memoryFrames;
        outgoing.loopSuspended = beforeSource->stream != nullptr && span.repeats()
                                 && stageOf (before, beforeSource) != Stage::playRev
                                 && (readsBackwards (before, beforeSource) ? span.end > inMemory : span.start >= inMemory);
    }

    live.gain = 0.0f;
    live.fadeOutPending = false;
}

void TransportEngine::renderTail (PlayState state, const Source* source) noexcept
{
    const int fade = fadeSamples();
    float gain = state.gain;

    if (source == nullptr || gain <= 0.0f)
        return;

    const int count = juce::jmin (maxFadeSamples, (int) std::ceil (gain * (float) fade) + 1);
    const int left = juce::jmax (0, tailLength - tailRead);

    // What is left of an earlier fade-out moves to the front; this one plays over it.
    if (left > 0 && tailRead > 0)
        for (int k = 0; k < tail.getNumChannels(); ++k)
            std::memmove (tail.getWritePointer (k), tail.getReadPointer (k, tailRead), (size_t) left * sizeof (float));

    // Only the frames the stream holds now: nothing is asked of it for a sound that is going.
    const auto played = play (state, source, tailScratch, 0, count, { Land::never, false });

    if (played.waited)
        tailScratch.clear (0, count);

    ramp (tailScratch, 0, count, gain, 0.0f, fade);

    const int overlap = juce::jmin (left, count);

    for (int k = 0; k < tail.getNumChannels(); ++k)
    {
        auto* to = tail.getWritePointer (k);
        const auto* from = tailScratch.getReadPointer (k);
        juce::FloatVectorOperations::add (to, from, overlap);
        juce::FloatVectorOperations::copy (to + overlap, from + overlap, count - overlap);
    }

    tailLength = juce::jmax (left, count);
    tailRead = 0;
}

void TransportEngine::mixTail (juce::AudioBuffer<float>& out, int startSample, int numSamples) noexcept
{
    const int count = juce::jmin (numSamples, tailLength - tailRead);

    if (count <= 0)
        return;

    for (int k = 0; k < out.getNumChannels(); ++k)
        juce::FloatVectorOperations::add (out.getWritePointer (k, startSample),
                                          tail.getReadPointer (juce::jmin (k, tail.getNumChannels() - 1), tailRead), count);

    tailRead += count;

    if (tailRead >= tailLength)
        tailLength = tailRead = 0;
}

bool TransportEngine::atStartOfDirection (const PlayState& state, const Source* source) noexcept
{
    if (source == nullptr || (stageOf (state, source) == Stage::playRev && state.playRev.secondHalf))
        return false;

    const auto head = headFrame (state, source);
    return readsBackwards (state, source) ? head >= (double) endOf (source) : head <= 0.0;
}

bool TransportEngine::startWholeAtTheStart() noexcept
{
    // Decided here, once the block's commands are all taken, from where the sound really
    // begins: a PLAY followed by a click or a STOP before the block began is not a start at
    // the file's first frame. A gain of 0 on a playing transport is silence, or a hand-over
    // whose old sound still plays (as the outgoing state, or from the tail): with that sound
    // summed in, the new one fades in as anywhere else, or the two would together pass the
    // file's level.
    if (! live.playing || live.fadeOutPending || live.gain > 0.0f || outgoingActive || tailRead < tailLength)
        return false;

    // From the file's start (its end in reverse) there is no wave to cut into: a click or an
    // attack there is the sound itself. Anywhere else playback comes in mid-wave and fades in.
    if (! atStartOfDirection (live, liveSource))
        return false;

    live.gain = 1.0f;
    return true;
}

//==============================================================================
void TransportEngine::applyFade (juce::AudioBuffer<float>& out, int startSample, int numSamples, bool sounding) noexcept
{
    // The gain moves towards 1 while playing and towards 0 after a pause or stop by the same
    // small step every sample, from wherever it stands: a PLAY during a fade-out (or a pause
    // during a fade-in) turns the ramp round without a jump.
    const float target = sounding ? 1.0f : 0.0f;

    if (live.gain == target)
    {
        if (target == 0.0f)
        {
            out.clear (startSample, numSamples);
            live.fadeOutPending = false;
        }
        return;
    }

    const int i = ramp (out, startSample, numSamples, live.gain, target, fadeSamples());

    if (live.gain == 0.0f && i < numSamples)
        out.clear (startSample + i, numSamples - i);

    if (live.gain == 0.0f)
        live.fadeOutPending = false;
}

TransportEngine::Stage TransportEngine::renderBlock (const juce::AudioSourceChannelInfo& info) noexcept
{
    if (info.buffer == nullptr || info.numSamples <= 0)
        return Stage::none;

    auto& out = *info.buffer;
    const int start = info.startSample, n = info.numSamples;

    // Only a device's first block can meet the message thread applying a command itself.
    if (! takeAudioSide())
    {
        info.clearActiveBufferRegion();
        return Stage::none;
    }

    drainCommands (true);

    const Source* source = liveSource;
    audioBlockSpan = { source != nullptr ? live.transportPosition / source->sampleRate : 0.0, -1, 0.0 };
    const bool sounding = live.playing;

    // While a sound plays on from where a command left it, the new place is read as the
    // stream's landing and the ring stays with the sound.
    deferUnreadWrap (n);
    const bool startsWhole = startWholeAtTheStart();
    transportplayer::Reach reach;

    if (outgoingActive)
        reach = { Land::always, false };

    const auto played = play (live, source, out, start, n, reach);

    if (played.stage == Stage::transport && sounding && ! played.waited && source != nullptr)
        audioBlockSpan = { played.startPosition / source->sampleRate, played.wrapIndex,
                           played.wrapPosition / source->sampleRate };

    if (outgoingActive)
    {
        if (played.waited)
        {
            // Not there yet: what played goes on as it was, at its own level.
            const auto old = play (outgoing, outgoingSource, out, start, n, {});
            ramp (out, start, n, outgoing.gain, outgoing.playing ? 1.0f : 0.0f, fadeSamples());

            if (old.ended || old.waited || ! sounds (outgoing, outgoingSource))
                outgoingActive = false;
        }
        else
        {
            renderTail (outgoing, outgoingSource);
            outgoingActive = false;
        }
    }

    // A block that waited for the stream leaves the fade where it was: PLAY into frames still
    // to be read fades in once they come (it ended and cut nothing either), or at the file's
    // start comes in whole then, as the block that plays them decides again.
    if (! played.waited)
        applyFade (out, start, n, sounding);
    else if (startsWhole)
        live.gain = 0.0f;

    // The window says once that a loop now goes round at a shortened file's end, and each time
    // that playback stopped there.
    if (played.cutEnd || (played.cutWrap && loopCutSeen != source))
    {
        if (played.cutWrap)
            loopCutSeen = source;

        cutNotice.store (true, std::memory_order_release);
    }

    if (played.ended)
        endNotice.store ((int) (played.stage == Stage::playRev ? EndNotice::playRev : EndNotice::memoryPlayback),
                         std::memory_order_release);

    // A pass that ended by itself played its last frame whole; the next PLAY starts from silence.
    if (sounding && ! live.playing)
        live.gain = 0.0f;

    mixTail (out, start, n);
    audioTransportSeconds = source != nullptr ? live.transportPosition / source->sampleRate : 0.0;
    publishMirrors();
    return played.stage;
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
