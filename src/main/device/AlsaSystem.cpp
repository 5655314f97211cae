/*
 * Implements the ALSA backend: it lists PCMs from ALSA's configuration hints, probes what a PCM
 * can do by opening it briefly, and opens streams. Each stream negotiates access, sample format,
 * channels, rate and period with the hardware. It then moves float blocks through a byte scratch
 * buffer in whatever format the device took, recovering from underruns and suspends. While a PCM
 * handle is open, the thread holding it counts in boundedcall::holdingOurs(). Listing adds the
 * "pulse" and "default" PCMs through bounded probes and moves them to the front.
 */
#include "main/device/AlsaDevices.h"

#include "main/device/BoundedCall.h"

#include <alsa/asoundlib.h>

#include <cstring>
#include <optional>
#include <vector>

namespace alsadevices
{
namespace
{
    // error is a negative ALSA code; the result reads as the given prefix, a colon, then ALSA's
    // own text for that code.
    juce::String alsaError (const char* what, int error)
    {
        return juce::String (what) + ": " + juce::String::fromUTF8 (snd_strerror (error));
    }

    /** The sample formats a stream is tried with, best first. */
    struct Format
    {
        // bytes is the storage each sample takes, and bits its valid width. For S24_3LE that is 24
        // bits packed into 3 bytes.
        snd_pcm_format_t format;
        int bytes, bits;
    };

    // setHardware takes the first format in this order that the device accepts, so a device that
    // takes float gets float samples with no integer scaling.
    constexpr Format formats[] = {
        { SND_PCM_FORMAT_FLOAT_LE, 4, 32 },
        { SND_PCM_FORMAT_S32_LE, 4, 32 },
        { SND_PCM_FORMAT_S24_3LE, 3, 24 },
        { SND_PCM_FORMAT_S16_LE, 2, 16 },
    };

    // Owns one PCM handle. open() must succeed before write() or read(), since the scratch buffer
    // and the channel and format fields are only set there.
    class AlsaStream final : public Stream
    {
    public:
        ~AlsaStream() override
        {
            if (handle != nullptr)
                snd_pcm_close (handle);
        }

        /** Opens and sets up the PCM; empty when it plays. */
        juce::String open (const juce::String& id, bool forCapture, int wantedChannels, double wantedRate, int frames)
        {
            // Set first, because setHardware and transfer both branch on it.
            capture = forCapture;

            // Opened blocking (mode 0), so the reads and writes in transfer wait for the device.
            if (const auto error = snd_pcm_open (&handle, id.toRawUTF8(), capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, 0); error < 0)
            {
                // Left null so that the destructor does not close a handle that never opened.
                handle = nullptr;
                return alsaError ("Can't open the audio device", error);
            }

            // Counted only once a handle exists. A stream that fails after this point keeps
            // counting until it is destroyed and its handle closed.
            holding.emplace();

            if (auto error = setHardware (wantedChannels, wantedRate, frames); error.isNotEmpty())
                return error;

            // Failures in the software parameters are not fatal: the stream then runs with ALSA's
            // defaults for them.
            snd_pcm_sw_params_t* software = nullptr;
            snd_pcm_sw_params_alloca (&software);

            // Playback starts with its first block, not once the whole buffer is full; an underrun
            // stops the stream (and is recovered) rather than playing the buffer's old samples again.
            if (snd_pcm_sw_params_current (handle, software) >= 0
                && snd_pcm_sw_params_set_start_threshold (handle, software, capture ? 1 : (snd_pcm_uframes_t) frames) >= 0
                && snd_pcm_sw_params_set_avail_min (handle, software, (snd_pcm_uframes_t) frames) >= 0)
                snd_pcm_sw_params (handle, software);

            if (const auto error = snd_pcm_prepare (handle); error < 0)
                return alsaError ("The device would not start", error);

            // Sized for one block in the device's channel count and sample width. For example, 512
            // frames × 2 channels × 3 bytes is 3072 bytes.
            scratch.assign ((size_t) (frames * channels * format.bytes), 0);
            return {};
        }

        bool write (const float* const* data, int numChannels, int frames) override
        {
            // Loops over the device's channels, not the caller's: channels the caller lacks are
            // sent as silence, and extra ones are dropped.
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < frames; ++i)
                    store (c < numChannels ? data[c][i] : 0.0f, position (c, i, frames));

            return transfer (frames);
        }

        bool read (float* const* data, int numChannels, int frames) override
        {
            // The block is fetched before any copy, so on failure the caller's buffers are left
            // untouched.
            if (! transfer (frames))
                return false;

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < frames; ++i)
                    data[c][i] = c < channels ? load (position (c, i, frames)) : 0.0f;

            return true;
        }

        double rate() const override            { return actualRate; }
        // Reports the whole hardware buffer in frames, that is, about three periods as asked in
        // setHardware.
        int latency() const override            { return bufferFrames; }
        int bitDepth() const override           { return format.bits; }
        juce::String error() const override     { return lastError; }

    private:
        // Interleaved access is tried before non-interleaved. Channels and rate are set "near", so
        // the device may choose other values; the values it installs are read back into channels
        // and actualRate.
        juce::String setHardware (int wantedChannels, double wantedRate, int frames)
        {
            snd_pcm_hw_params_t* hardware = nullptr;
            snd_pcm_hw_params_alloca (&hardware);

            if (const auto error = snd_pcm_hw_params_any (handle, hardware); error < 0)
                return alsaError ("The device would not say what it plays", error);

            interleaved = snd_pcm_hw_params_set_access (handle, hardware, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0;
            if (! interleaved && snd_pcm_hw_params_set_access (handle, hardware, SND_PCM_ACCESS_RW_NONINTERLEAVED) < 0)
                return "The device takes no access TavroFx can use";

            bool formatSet = false;
            for (const auto& candidate : formats)
            {
                if (snd_pcm_hw_params_set_format (handle, hardware, candidate.format) >= 0)
                {
                    format = candidate;
                    formatSet = true;
                    break;
                }
            }

            if (! formatSet)
                return "Can't find a compatible PCM format";

            unsigned int count = (unsigned int) wantedChannels;
            // Rounded to whole hertz, so 44100.4 asks for 44100.
            unsigned int rateHz = (unsigned int) juce::roundToInt (wantedRate);
            snd_pcm_uframes_t period = (snd_pcm_uframes_t) frames;
            unsigned int periods = 3;

            if (snd_pcm_hw_params_set_channels_near (handle, hardware, &count) < 0)
                return "The device plays no such number of channels";

            if (snd_pcm_hw_params_set_rate_near (handle, hardware, &rateHz, nullptr) < 0)
                return "The device plays no such sample rate";

            // Their results go unchecked; snd_pcm_hw_params below decides what is actually
            // installed.
            snd_pcm_hw_params_set_period_size_near (handle, hardware, &period, nullptr);
            snd_pcm_hw_params_set_periods_near (handle, hardware, &periods, nullptr);

            if (const auto error = snd_pcm_hw_params (handle, hardware); error < 0)
                return alsaError ("The device would not take its settings", error);

            snd_pcm_uframes_t buffer = 0;
            snd_pcm_hw_params_get_buffer_size (hardware, &buffer);

            channels = (int) count;
            actualRate = (double) rateHz;
            bufferFrames = (int) buffer;
            return {};
        }

        // Byte offset of one sample. With 2 channels and 3 bytes, channel 1 of frame 10 lies at
        // (10×2+1)×3 = 63 when interleaved. With planes of 512 frames it lies at (1×512+10)×3 =
        // 1566.
        std::size_t position (int channel, int frame, int frames) const noexcept
        {
            const auto sample = interleaved ? frame * channels + channel : channel * frames + frame;
            return (std::size_t) sample * (std::size_t) format.bytes;
        }

        // NaN and infinities become 0 before clipping. Integer formats scale by the largest
        // positive value and write the low bytes little-endian; two's complement keeps negative
        // 24-bit samples right. For example, 0.5 in 16 bits becomes lrint(16383.5) = 16384,
        // written as bytes 0x00 then 0x40.
        void store (float value, std::size_t at) noexcept
        {
            auto* bytes = scratch.data() + at;
            const auto clipped = juce::jlimit (-1.0f, 1.0f, std::isfinite (value) ? value : 0.0f);

            if (format.format == SND_PCM_FORMAT_FLOAT_LE)
            {
                std::memcpy (bytes, &clipped, 4);
                return;
            }

            const auto full = (double) clipped * (format.bits == 16 ? 32767.0 : format.bits == 24 ? 8388607.0 : 2147483647.0);
            const auto sample = (std::int32_t) std::lrint (full);

            for (int b = 0; b < format.bytes; ++b)
                bytes[b] = (std::uint8_t) (((std::uint32_t) sample >> (8 * b)) & 0xffu);
        }

        float load (std::size_t at) const noexcept
        {
            const auto* bytes = scratch.data() + at;

            if (format.format == SND_PCM_FORMAT_FLOAT_LE)
            {
                float value = 0.0f;
                std::memcpy (&value, bytes, 4);
                return std::isfinite (value) ? value : 0.0f;
            }

            // Reassembles the little-endian bytes into the low end of the word.
            std::uint32_t raw = 0;
            for (int b = 0; b < format.bytes; ++b)
                raw |= (std::uint32_t) bytes[b] << (8 * b);

            // The sample's top byte to the word's, so that its sign is the word's.
            const auto shifted = (std::int32_t) (raw << (32 - format.bits));
            // Dividing by 2^31 maps every width onto [-1, 1). For example, the 16-bit sample
            // 0x4000 shifted by 16 gives 0x40000000, which is 0.5.
            return (float) ((double) shifted / 2147483648.0);
        }

        /** Moves one block between the scratch and the device, through what ALSA can recover. */
        bool transfer (int frames) noexcept
        {
            // Loops until the whole block has moved, since a read or write may move fewer frames
            // than asked. Recoveries are capped at 8 per block, so a stream that keeps failing
            // returns false instead of looping.
            int done = 0, recoveries = 0;

            while (done < frames)
            {
                const auto left = (snd_pcm_uframes_t) (frames - done);
                snd_pcm_sframes_t moved = 0;

                if (interleaved)
                {
                    // Interleaved data continues done frames into the scratch buffer: done ×
                    // channels × bytes.
                    auto* at = scratch.data() + (std::size_t) (done * channels * format.bytes);
                    moved = capture ? snd_pcm_readi (handle, at, left) : snd_pcm_writei (handle, at, left);
                }
                else
                {
                    // One pointer per channel plane, each advanced by done frames within its own
                    // plane.
                    void* planes[32] {};
                    for (int c = 0; c < channels && c < 32; ++c)
                        planes[c] = scratch.data() + position (c, done, frames);
                    moved = capture ? snd_pcm_readn (handle, planes, left) : snd_pcm_writen (handle, planes, left);
                }

                if (moved >= 0)
                {
                    done += (int) moved;
                    continue;
                }

                // An underrun, a suspend or a signal: ALSA puts the stream back, a few times a block.
                if (++recoveries > 8 || snd_pcm_recover (handle, (int) moved, 1) < 0)
                {
                    // The reason comes from the failed transfer's code, not from the recovery's.
                    lastError = alsaError (capture ? "Read failure" : "Write failure", (int) moved);
                    return false;
                }
            }

            return true;
        }

        snd_pcm_t* handle = nullptr;
        std::optional<boundedcall::Holding> holding;   // while the handle is open; goes after its close
        bool capture = false, interleaved = true;
        Format format = formats[0];
        int channels = 0, bufferFrames = 0;
        double actualRate = 0.0;
        std::vector<std::uint8_t> scratch;
        juce::String lastError;
    };

    // Opened non-blocking, so the open itself does not wait on a busy device. Only the fields of
    // the asked direction are filled. A PCM that will not open, or will not report its parameters,
    // gives zero channels and no rates; addIfAnswers reads that as a device that does not play.
    Capabilities ask (const juce::String& id, bool forCapture)
    {
        Capabilities found;
        snd_pcm_t* handle = nullptr;

        if (snd_pcm_open (&handle, id.toRawUTF8(), forCapture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
            return found;

        const boundedcall::Holding holding;   // until the close below

        snd_pcm_hw_params_t* hardware = nullptr;
        snd_pcm_hw_params_alloca (&hardware);

        if (snd_pcm_hw_params_any (handle, hardware) >= 0)
        {
            unsigned int least = 0, most = 0;
            snd_pcm_hw_params_get_channels_min (hardware, &least);
            snd_pcm_hw_params_get_channels_max (hardware, &most);
            (forCapture ? found.minInputs : found.minOutputs) = (int) least;
            (forCapture ? found.maxInputs : found.maxOutputs) = (int) juce::jmin (most, 32u);

            // snd_pcm_hw_params_test_rate returns 0 for a rate the device allows, so only those
            // rates from this fixed list are kept.
            for (const auto rate : { 8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000 })
                if (snd_pcm_hw_params_test_rate (handle, hardware, (unsigned int) rate, 0) == 0)
                    found.rates.add ((double) rate);
        }

        snd_pcm_close (handle);
        return found;
    }

    // The hint string is allocated by ALSA and owned by the caller, hence the free once it has
    // been copied.
    juce::String hint (const void* hints, const char* what)
    {
        auto* text = snd_device_name_get_hint (hints, what);
        const auto result = juce::String::fromUTF8 (text);
        ::free (text);
        return result;
    }

    class SystemBackend final : public Backend
    {
    public:
        Listing list() override
        {
            // ALSA reads its configuration once and keeps it: a server set up or a card plugged
            // in since the last look would go unseen. A stream open meanwhile keeps its own.
            snd_config_update_free_global();

            Listing found;
            void** hints = nullptr;

            // Success is 0, and the hint array ends with a null entry.
            if (snd_device_name_hint (-1, "pcm", &hints) == 0)
            {
                for (auto** h = hints; *h != nullptr; ++h)
                    addHint (found, *h);

                snd_device_name_free_hint (hints);
            }

            // The default, and a PulseAudio server's, are listed even where the configuration
            // names them not, and first.
            addIfAnswers (found, "pulse", "Pulseaudio output", "Pulseaudio input");
            addIfAnswers (found, "default", "Default ALSA Output", "Default ALSA Input");
            return found;
        }

        // Output rates win: the input's rates are used only when no output was asked for or the
        // output reported none.
        Capabilities capabilities (const juce::String& id, bool output, bool input) override
        {
            Capabilities all;

            if (output)
            {
                const auto outputs = ask (id, false);
                all.minOutputs = outputs.minOutputs;
                all.maxOutputs = outputs.maxOutputs;
                all.rates = outputs.rates;
            }

            if (input)
            {
                const auto inputs = ask (id, true);
                all.minInputs = inputs.minInputs;
                all.maxInputs = inputs.maxInputs;
                if (all.rates.isEmpty())
                    all.rates = inputs.rates;
            }

            return all;
        }

        std::unique_ptr<Stream> open (const juce::String& id, bool capture, int channels, double rate, int frames,
                                      juce::String& error) override
        {
            auto stream = std::make_unique<AlsaStream>();
            error = stream->open (id, capture, channels, rate, frames);
            // A stream that failed after its PCM opened is destroyed here, which closes its
            // handle.
            return error.isEmpty() ? std::move (stream) : nullptr;
        }

    private:
        // Skips unnamed entries, the default:, sysdefault: and plughw: variants, and "null". An
        // entry with no IOID is listed for both directions.
        static void addHint (Listing& found, const void* h)
        {
            const auto id = hint (h, "NAME");
            const auto description = hint (h, "DESC");
            const auto direction = hint (h, "IOID");

            if (id.isEmpty() || id.startsWith ("default:") || id.startsWith ("sysdefault:")
                || id.startsWith ("plughw:") || id == "null")
                return;

            // A description spread over several lines is joined with "; ".
            const auto name = description.isEmpty() ? id : description.replace ("\n", "; ");

            // dmix mixes playback only and dsnoop shares capture only, whatever they say.
            if (direction != "Output" && ! id.startsWith ("dmix"))
            {
                found.inputNames.add (name);
                found.inputIds.add (id);
            }

            if (direction != "Input" && ! id.startsWith ("dsnoop"))
            {
                found.outputNames.add (name);
                found.outputIds.add (id);
            }
        }

        // An id already first (index 0) or absent (-1) leaves the arrays as they are. Both arrays
        // move together so each name stays paired with its id.
        static void moveFirst (juce::StringArray& names, juce::StringArray& ids, const juce::String& id)
        {
            if (const auto at = ids.indexOf (id); at > 0)
            {
                names.move (at, 0);
                ids.move (at, 0);
            }
        }

        // Probes only an id that the configuration did not already list for output; one already
        // listed is just moved to the front. Each probe is bounded at 2000 ms. The input probe
        // runs only when the output probe answered in time, so a server that hangs costs one wait
        // rather than two.
        static void addIfAnswers (Listing& found, const juce::String& id, const juce::String& outputName,
                                  const juce::String& inputName)
        {
            if (! found.outputIds.contains (id))
            {
                // Asked with a bound: a server that does not answer still has its device listed,
                // and the open says why it does not play.
                const auto answer = boundedcall::run<Capabilities> ([id] { return ask (id, false); }, 2000);

                // A timed-out probe still lists the device, while a probe that answered lists it
                // only with at least one output channel and at least one rate.
                if (! answer.has_value() || (answer->maxOutputs > 0 && ! answer->rates.isEmpty()))
                {
                    found.outputNames.add (outputName);
                    found.outputIds.add (id);
                }

                const auto input = answer.has_value() ? boundedcall::run<Capabilities> ([id] { return ask (id, true); }, 2000)
                                                      : std::optional<Capabilities>();
                if (input.has_value() && input->maxInputs > 0 && ! input->rates.isEmpty() && ! found.inputIds.contains (id))
                {
                    found.inputNames.add (inputName);
                    found.inputIds.add (id);
                }
            }

            moveFirst (found.outputNames, found.outputIds, id);
            moveFirst (found.inputNames, found.inputIds, id);
        }
    };
}

// Returns a fresh backend on each call; it keeps no state of its own.
std::shared_ptr<Backend> systemBackend()
{
    return std::make_shared<SystemBackend>();
}
}
