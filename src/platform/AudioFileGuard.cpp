/*
 * Checks an audio file's container header against the bytes really present before a framework
 * reader is trusted with the file, and bounds how many frames that reader may claim. openReader
 * opens the file once, tries each registered format that claims it by name, runs the matching
 * inspect walk over a ByteSource view of the shared descriptor, hides descriptive chunks behind
 * DescriptionFreeStream, and clamps the reader's length to the verdict's frame bound. Each refusal
 * reason is a text that causeOf sorts into a RefusalCause, so the reason strings and that table
 * have to agree. locateSamples repeats the WAVE walk on the reader's own descriptor to say where
 * the raw samples lie in the file.
 */
#include "platform/AudioFileGuard.h"

#include "platform/MpegReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <sys/stat.h>

namespace platform
{
    namespace
    {
        using std::int64_t;
        using std::uint8_t;
        using std::uint32_t;

        // Stands for "no limit": it clamps an RF64 size claim and guards the frames times
        // frame-bytes product against overflow.
        constexpr int64_t unbounded = std::numeric_limits<int64_t>::max();

        /** The kind of each refusal's reason; any reason not listed means damage. */
        RefusalCause causeOf (const char* why)
        {
            struct Kind { const char* why; RefusalCause cause; };
            // Reasons are matched by their text, so a reason string that differs from every entry
            // here falls through to damaged.
            static const Kind kinds[] = {
                { "not a RIFF WAVE file", RefusalCause::notAudio },
                { "not an AIFF file", RefusalCause::notAudio },
                { "not a FLAC stream", RefusalCause::notAudio },
                { "not an Ogg stream", RefusalCause::notAudio },
                { "not a Vorbis stream", RefusalCause::notAudio },
                { "no chain of MPEG audio frames at the start", RefusalCause::notAudio },
                { "no known container", RefusalCause::notAudio },
                { "a chunk runs past the end of the file", RefusalCause::headerTooLarge },
                { "a metadata block runs past the end of the file", RefusalCause::headerTooLarge },
                { "metadata cut short", RefusalCause::headerTooLarge },
                { "not PCM or float samples", RefusalCause::unsupported },
                { "unsupported sample size", RefusalCause::unsupported },
                { "compressed AIFC", RefusalCause::unsupported },
                { "stopped", RefusalCause::none },
            };

            for (const auto& k : kinds)
                if (std::strcmp (k.why, why) == 0)
                    return k.cause;

            // Any reason not found in the table, including every "absurd ..." and "too short"
            // reason, counts as damage.
            return RefusalCause::damaged;
        }

        /** `at`: the byte where the part that does not hold up starts, when one does. */
        HeaderVerdict refuse (const char* why, int64_t at = -1)
        {
            // A refused verdict allows zero frames and records the cause with `at`, the byte
            // offset of the bad part, where -1 means no particular byte.
            return { false, 0, why, -1, -1, {}, { causeOf (why), at, -1 } };
        }

        HeaderVerdict accept (int64_t frames, int64_t soundCutAt = -1)
        {
            // Counts below zero become zero, so an accepted verdict's frame bound is never
            // negative.
            return { true, std::max<int64_t> (0, frames), "", -1, soundCutAt, {}, {} };
        }

        bool rateIsSane (double rate)
        {
            // The bounds come from AudioFileGuard; a header with a rate outside them is refused
            // before any reader sees it.
            return std::isfinite (rate) && rate >= AudioFileGuard::minSampleRate && rate <= AudioFileGuard::maxSampleRate;
        }

        bool channelsAreSane (int64_t channels)
        {
            return channels >= 1 && channels <= AudioFileGuard::maxChannels;
        }

        // Assemble unsigned integers from bytes in a fixed order, whatever the host's order: bytes
        // 0x12 0x34 give 0x1234 through be16 and 0x3412 through le16.
        uint32_t be16 (const uint8_t* p) { return (uint32_t) p[0] << 8 | p[1]; }
        uint32_t le16 (const uint8_t* p) { return (uint32_t) p[1] << 8 | p[0]; }
        uint32_t be32 (const uint8_t* p) { return be16 (p) << 16 | be16 (p + 2); }
        uint32_t le32 (const uint8_t* p) { return le16 (p + 2) << 16 | le16 (p); }
        // The high half comes from the later four bytes, as little-endian order requires.
        uint64_t le64 (const uint8_t* p) { return (uint64_t) le32 (p + 4) << 32 | le32 (p); }

        // Compares exactly four bytes, so every tag literal is four characters long ("fmt " keeps
        // its space).
        bool is (const uint8_t* p, const char* tag) { return std::memcmp (p, tag, 4) == 0; }

        /** An ID3v2 tag's size field: 28 bits, seven to a byte. */
        int64_t id3v2Size (const uint8_t* tag)
        {
            // The top bit of each byte is masked off. For example, size bytes 00 00 02 01 give 2
            // << 7 | 1 = 257 bytes of tag after its 10-byte header.
            return (int64_t) (tag[6] & 0x7f) << 21 | (tag[7] & 0x7f) << 14 | (tag[8] & 0x7f) << 7 | (tag[9] & 0x7f);
        }

        /** Reads that fail instead of running past the end. */
        struct Bytes
        {
            ByteSource& source;
            // The size is taken once, when the Bytes is built, and every bound below uses that
            // snapshot.
            const int64_t size = source.size();

            bool fetch (int64_t offset, void* dest, int n)
            {
                // Written as offset <= size - n rather than offset + n <= size, so a huge offset
                // cannot overflow. A short read from the source also counts as failure.
                return offset >= 0 && n >= 0 && offset <= size - n && source.read (offset, dest, n) == n;
            }

            // Never negative: an offset at or past the end has zero bytes left after it.
            int64_t remainingAfter (int64_t offset) const { return std::max<int64_t> (0, size - offset); }
        };

        //==============================================================================
        // RIFF/RF64 WAVE: every chunk but the sound data must lie inside the file; the sound data
        // may be cut short (an interrupted download) and then holds only the frames present.
        HeaderVerdict inspectWav (Bytes& b)
        {
            uint8_t head[12];

            if (! b.fetch (0, head, 12) || ! is (head + 8, "WAVE"))
                return refuse ("not a RIFF WAVE file");

            // RF64 keeps the same chunk layout but takes the sound data's size from a ds64 chunk.
            // That chunk has to come before the data chunk, or dataBytes stays -1 and the file is
            // refused.
            const bool rf64 = is (head, "RF64");

            if (! rf64 && ! is (head, "RIFF"))
                return refuse ("not a RIFF WAVE file");

            // -1 marks "not seen yet"; cutAt stays -1 unless the sound data runs past the end of
            // the file.
            int64_t ds64Data = -1, dataBytes = -1, dataOffset = -1, cutAt = -1;
            int64_t channels = 0, bits = 0;
            bool haveFormat = false;
            // Offsets of the headers of chunks that are neither fmt, ds64 nor data, pushed in
            // ascending file order. DescriptionFreeStream relies on that order for its binary
            // search.
            std::vector<int64_t> descriptive;

            // The condition leaves room for a whole 8-byte chunk header, so the fetch below always
            // fits. A tail of one to seven bytes is ignored.
            for (int64_t pos = 12; pos <= b.size - 8;)
            {
                uint8_t chunk[8];
                b.fetch (pos, chunk, 8);
                const int64_t length = le32 (chunk + 4);
                const int64_t body = pos + 8;

                if (is (chunk, "data"))
                {
                    // In RF64 the data chunk's own length field is ignored in favour of the ds64
                    // claim.
                    dataBytes = rf64 ? ds64Data : length;
                    dataOffset = body;

                    if (dataBytes < 0)
                        return refuse ("RF64 sound data without its size");

                    // Cut sound data keeps only the bytes present and records where its chunk
                    // starts, and the walk stops because nothing after it exists. Example: a data
                    // header at 36 (body at 44) claiming 100000 bytes in a 10044-byte file gives
                    // dataBytes 10000 and cutAt 36.
                    if (dataBytes > b.remainingAfter (body))
                    {
                        dataBytes = b.remainingAfter (body);
                        cutAt = pos;
                        break;
                    }

                    // Chunks are padded to an even length, so a 5-byte body is followed by one pad
                    // byte before the next header.
                    pos = body + dataBytes + (dataBytes & 1);
                    continue;
                }

                // Every chunk but the sound data has to fit whole; a chunk that overruns is
                // refused at its header's offset.
                if (length > b.remainingAfter (body))
                    return refuse ("a chunk runs past the end of the file", pos);

                if (! is (chunk, "fmt ") && ! is (chunk, "ds64"))
                    descriptive.push_back (pos);

                // Only an RF64 file's ds64 is read, and only bytes 8 to 15 of its body, which hold
                // the 64-bit sound data size; that claim is clamped into int64 range.
                if (is (chunk, "ds64") && rf64 && length >= 16)
                {
                    uint8_t sizes[16];
                    b.fetch (body, sizes, 16);
                    const auto claimed = le64 (sizes + 8);
                    ds64Data = (int64_t) std::min<uint64_t> (claimed, (uint64_t) unbounded);
                }
                else if (is (chunk, "fmt "))
                {
                    // Zero-filled, so a plain 16-byte chunk leaves the extensible fields zero.
                    uint8_t fmt[40] = {};

                    if (length < 16)
                        return refuse ("format chunk too short", pos);

                    // At most 40 bytes, enough for the extensible layout; the rest of a longer
                    // chunk is stepped over by its length.
                    b.fetch (body, fmt, (int) std::min<int64_t> (length, 40));
                    auto tag = le16 (fmt);

                    // For the extensible layout, the real format tag is taken from the first bytes
                    // of the sub-format GUID at offset 24 of the body.
                    if (tag == 0xfffe)
                    {
                        if (length < 40)
                            return refuse ("extensible format chunk too short", pos);

                        tag = le32 (fmt + 24);   // the sub-format GUID starts with the plain tag
                    }

                    // The channel count sits at offset 2, the rate at 4 and the bits per sample at
                    // 14 of the format body.
                    channels = le16 (fmt + 2);
                    bits = le16 (fmt + 14);
                    // Tag 1 means integer PCM and tag 3 means float; float samples must be 32-bit,
                    // and PCM samples 8, 16, 24 or 32-bit.
                    const bool isFloat = tag == 3;

                    if (tag != 1 && ! isFloat)
                        return refuse ("not PCM or float samples", pos);

                    if (! channelsAreSane (channels) || ! rateIsSane ((double) le32 (fmt + 4)))
                        return refuse ("absurd channel count or sample rate", pos);

                    if (isFloat ? bits != 32 : (bits != 8 && bits != 16 && bits != 24 && bits != 32))
                        return refuse ("unsupported sample size", pos);

                    // A later fmt chunk overwrites channels and bits; the last one read counts.
                    haveFormat = true;
                }

                pos = body + length + (length & 1);
            }

            if (! haveFormat || dataBytes < 0)
                return refuse ("no format or no sound data chunk");

            // Reached only with a valid format, so bits is at least 8 and the divisor is never
            // zero. Example: 10000 bytes of stereo 16-bit give 10000 / 4 = 2500 frames, and a
            // trailing partial frame is dropped.
            auto verdict = accept (dataBytes / (channels * (bits / 8)), cutAt);
            verdict.dataOffset = dataOffset;
            verdict.descriptiveChunks = std::move (descriptive);
            return verdict;
        }

        //==============================================================================
        // AIFF and AIFC, big-endian, with the same rule for chunks as WAVE.
        HeaderVerdict inspectAiff (Bytes& b)
        {
            uint8_t head[12];

            if (! b.fetch (0, head, 12) || ! is (head, "FORM") || ! (is (head + 8, "AIFF") || is (head + 8, "AIFC")))
                return refuse ("not an AIFF file");

            // claimedFrames comes from COMM; the result is the smaller of that and what SSND
            // really holds.
            int64_t channels = 0, bits = 0, claimedFrames = 0, dataBytes = -1, cutAt = -1;
            bool haveCommon = false;
            std::vector<int64_t> descriptive;

            for (int64_t pos = 12; pos <= b.size - 8;)
            {
                uint8_t chunk[8];
                b.fetch (pos, chunk, 8);
                const int64_t length = be32 (chunk + 4);
                const int64_t body = pos + 8;
                const bool sound = is (chunk, "SSND");

                if (! sound && length > b.remainingAfter (body))
                    return refuse ("a chunk runs past the end of the file", pos);

                // Everything but SSND, COMM and FVER is recorded as descriptive and renamed for
                // the reader.
                if (! sound && ! is (chunk, "COMM") && ! is (chunk, "FVER"))
                    descriptive.push_back (pos);

                if (sound)
                {
                    uint8_t offsets[8];

                    // SSND's body starts with an 8-byte offset and block-size pair; the offset
                    // says how far into the data the samples begin.
                    if (length < 8 || ! b.fetch (body, offsets, 8))
                        return refuse ("sound data chunk too short", pos);

                    const auto present = std::min (length, b.remainingAfter (body));
                    // Sound bytes are the body bytes present minus those 8 bytes and the offset,
                    // clamped at zero. Example: length 4008, offset 0, all present gives 4000
                    // bytes.
                    dataBytes = std::max<int64_t> (0, present - 8 - (int64_t) be32 (offsets));

                    // As with WAVE, a cut sound chunk records its header's offset and ends the
                    // walk.
                    if (present < length)
                    {
                        cutAt = pos;
                        break;
                    }
                }
                else if (is (chunk, "COMM"))
                {
                    // 22 bytes: the 18 of a plain common chunk plus AIFC's four-byte compression
                    // type.
                    uint8_t comm[22] = {};

                    if (length < 18)
                        return refuse ("common chunk too short", pos);

                    b.fetch (body, comm, (int) std::min<int64_t> (length, 22));
                    // Channels, a 32-bit frame count and the sample size come first, then the rate
                    // as an 80-bit extended float at offset 8.
                    channels = be16 (comm);
                    claimedFrames = be32 (comm + 2);
                    bits = be16 (comm + 6);

                    // The framework reads the rate as an integer and only below 2^29 Hz.
                    const auto* rate = comm + 8;

                    // The sign bit must be clear and the exponent must lie in 0x4000 to 0x401c,
                    // which keeps the shift below between 2 and 30.
                    if ((rate[0] & 0x80) != 0 || rate[0] != 0x40 || rate[1] > 0x1c)
                        return refuse ("absurd sample rate", pos);

                    // Example: 44100 Hz is stored with exponent 0x400e and mantissa high word
                    // 0xac440000. 16414 - 16398 = 16, and 0xac440000 >> 16 = 44100. Any fractional
                    // part of the rate is lost.
                    const auto hz = be32 (rate + 2) >> (16414 - (int) be16 (rate));

                    if (! channelsAreSane (channels) || ! rateIsSane ((double) hz))
                        return refuse ("absurd channel count or sample rate", pos);

                    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
                        return refuse ("unsupported sample size", pos);

                    // Only a common chunk longer than 18 bytes carries a compression type.
                    if (length > 18)
                    {
                        const auto* type = comm + 18;
                        const bool isFloat = is (type, "fl32") || is (type, "FL32");

                        // NONE, twos and sowt name uncompressed integer samples and fl32 or FL32
                        // names 32-bit float; every other type is refused.
                        if (! (is (type, "NONE") || is (type, "twos") || is (type, "sowt") || isFloat))
                            return refuse ("compressed AIFC", pos);

                        if (isFloat && bits != 32)
                            return refuse ("unsupported sample size", pos);
                    }

                    haveCommon = true;
                }

                pos = body + length + (length & 1);
            }

            if (! haveCommon || dataBytes < 0)
                return refuse ("no common or no sound data chunk");

            // Example: COMM claims 100000 frames, but a cut SSND holds 40000 bytes of mono 16-bit,
            // giving min(100000, 20000) = 20000 frames.
            auto verdict = accept (std::min (claimedFrames, dataBytes / (channels * (bits / 8))), cutAt);
            verdict.descriptiveChunks = std::move (descriptive);
            return verdict;
        }

        //==============================================================================
        // FLAC: the metadata blocks must lie inside the file and describe a sane stream; the
        // frames are bounded by the frame headers really present.
        constexpr int64_t smallestFlacFrame = 10;      // header, one constant subframe, CRC

        // CRC-8 with polynomial 0x07, starting from zero, most significant bit first, as FLAC
        // frame headers carry it.
        uint8_t crc8 (const uint8_t* p, int n)
        {
            uint8_t crc = 0;

            for (int i = 0; i < n; ++i)
            {
                crc ^= p[i];

                for (int k = 0; k < 8; ++k)
                    crc = (uint8_t) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
            }

            return crc;
        }

        /** The block size of the frame whose header starts at p (n bytes available), or 0 when
            no frame header starts there. The CRC-8 makes a header in random bytes a 1 in 256
            chance on top of the sync code and the reserved values. */
        int64_t flacHeaderBlock (const uint8_t* p, int n)
        {
            // At least six bytes are needed, and p[1] must be 0xf8 or 0xf9 after the 0xff. The low
            // bit of the fourth byte is reserved and must be zero.
            if (n < 6 || p[0] != 0xff || (p[1] & 0xfe) != 0xf8 || (p[3] & 1) != 0)
                return 0;

            // The high nibble codes the block size and the low nibble the sample rate.
            const int blockCode = p[2] >> 4, rateCode = p[2] & 15;

            // Refuses reserved or invalid codes: block code 0, rate code 15, a channel assignment
            // above 10, and sample-size code 3.
            if (blockCode == 0 || rateCode == 15 || (p[3] >> 4) > 10 || ((p[3] >> 1) & 7) == 3)
                return 0;

            // The frame or sample number, coded like UTF-8: the leading ones give its length.
            int extra = 0;

            // 0xff, or a continuation byte of the form 10xxxxxx, cannot lead the coded number.
            if (p[4] == 0xff || (p[4] & 0xc0) == 0x80)
                return 0;

            // One byte below 0x80 (frame numbers up to 127); otherwise as many continuation
            // bytes as there are leading ones after the first.
            if (p[4] == 0xfe)
                extra = 6;
            else if ((p[4] & 0x80) != 0)
                while ((p[4] << (extra + 1) & 0x80) != 0)
                    ++extra;

            // The coded number's lead byte is at offset 4, and each continuation byte after it
            // must have the form 10xxxxxx. Example: lead byte 0xc3 means one extra byte, and 0xe2
            // means two.
            int at = 5;

            for (int i = 0; i < extra; ++i, ++at)
                if (at >= n || (p[at] & 0xc0) != 0x80)
                    return 0;

            // Example block codes: 1 gives 192; 3 gives 576 << 1 = 1152; 12 gives 256 << 4 = 4096.
            // Codes 6 and 7 read the size from one or two bytes after the coded number.
            int64_t block = 0;

            if (blockCode == 1)          block = 192;
            else if (blockCode <= 5)     block = 576 << (blockCode - 2);
            else if (blockCode >= 8)     block = 256 << (blockCode - 8);
            else
            {
                const int bytes = blockCode == 6 ? 1 : 2;

                if (at + bytes > n)
                    return 0;

                // Stored as size minus one, so a byte of 0xff means 256 samples.
                block = 1 + (bytes == 1 ? p[at] : (int64_t) be16 (p + at));
                at += bytes;
            }

            // Rate codes 12, 13 and 14 put one or two more rate bytes before the CRC byte.
            at += rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14 ? 2 : 0);

            // The CRC covers every header byte before it; a mismatch, or a CRC byte past the n
            // bytes available, means no header starts here.
            if (at >= n || crc8 (p, at) != p[at])
                return 0;

            return block;
        }

        /** The samples all frame headers from `next` on announce: the decoder decodes no
            frame without one, so no more can come out of the stream. A frame is at least
            smallestFlacFrame long, so the walk steps over that much after each header. */
        int64_t flacSamplesPresent (Bytes& b, int64_t next)
        {
            // Each window reads 16 bytes more than it scans, so a header that starts near a
            // window's end is still checked whole within headerMax bytes.
            constexpr int window = 1 << 16, headerMax = 16;
            std::vector<uint8_t> bytes ((size_t) window + headerMax);
            int64_t samples = 0;

            for (int64_t base = next; base < b.size; base += window)
            {
                const auto count = (int) std::min<int64_t> (window + headerMax, b.size - base);

                // A failed read stops the walk, and the samples counted so far stand.
                if (! b.fetch (base, bytes.data(), count))
                    break;

                const auto scanEnd = std::min (count, window);

                // Scanning starts at next - base, so a skip that crosses into this window carries
                // over. A header at base + 65530 sets next to base + 65540, so the following
                // window starts at index 4.
                for (int i = (int) std::max<int64_t> (0, next - base); i < scanEnd; ++i)
                {
                    if (bytes[(size_t) i] != 0xff)
                        continue;

                    // A header is given at most 16 bytes, or fewer where the file ends sooner.
                    if (const auto block = flacHeaderBlock (bytes.data() + i, std::min (headerMax, count - i)); block > 0)
                    {
                        samples += block;
                        // Together with the loop's ++i, this steps exactly smallestFlacFrame
                        // bytes, so bytes inside a frame's first ten are never taken for another
                        // header.
                        next = base + i + smallestFlacFrame;
                        i += (int) smallestFlacFrame - 1;
                    }
                }
            }

            return samples;
        }

        HeaderVerdict inspectFlac (Bytes& b)
        {
            int64_t pos = 0;
            uint8_t head[10];

            // libFLAC skips an ID3v2 tag in front of the stream.
            if (b.fetch (0, head, 10) && std::memcmp (head, "ID3", 3) == 0)
                pos = 10 + id3v2Size (head);

            // After an ID3v2 tag, pos points past its 10-byte header and body, and the fLaC marker
            // must start there.
            if (! b.fetch (pos, head, 4) || ! is (head, "fLaC"))
                return refuse ("not a FLAC stream");

            pos += 4;
            uint8_t info[34] = {};
            bool first = true;

            // Each metadata block header is four bytes: a last-block flag in the top bit, a 7-bit
            // type, then a 24-bit length. The walk ends after the flagged block.
            for (bool last = false; ! last;)
            {
                uint8_t block[4];

                if (! b.fetch (pos, block, 4))
                    return refuse ("metadata cut short", pos);

                last = (block[0] & 0x80) != 0;
                const int type = block[0] & 0x7f;
                const int64_t length = (int64_t) block[1] << 16 | block[2] << 8 | block[3];

                // Type 127 is invalid, and every block has to fit inside the file.
                if (type == 127 || length > b.remainingAfter (pos + 4))
                    return refuse ("a metadata block runs past the end of the file", pos);

                // The first block must be STREAMINFO: type 0, exactly 34 bytes, copied into info.
                if (first && (type != 0 || length != 34 || ! b.fetch (pos + 4, info, 34)))
                    return refuse ("no stream info", pos);

                first = false;
                pos += 4 + length;
            }

            // STREAMINFO holds the minimum and maximum block sizes at bytes 0 and 2, a 20-bit rate
            // from byte 10, the bits-per-sample minus one across bytes 12 and 13, and a 36-bit
            // total sample count. Rate bytes 0x0a 0xc4 0x4? give 0x0ac44 = 44100.
            const int64_t minBlock = be16 (info), maxBlock = be16 (info + 2);
            const auto rate = (double) (be32 (info + 10) >> 12);
            const int64_t bits = ((info[12] & 1) << 4 | info[13] >> 4) + 1;
            const int64_t total = (int64_t) (info[13] & 15) << 32 | be32 (info + 14);

            if (! rateIsSane (rate) || bits < 4 || maxBlock < 16 || minBlock > maxBlock)
                return refuse ("absurd stream info");

            // The header walk starts right after the last metadata block, where the first frame
            // can begin.
            auto bound = flacSamplesPresent (b, pos);

            // A total of zero is left out, so then only the walk bounds the length.
            if (total > 0)
                bound = std::min (bound, total);

            return accept (bound);
        }

        //==============================================================================
        // Ogg Vorbis: the first page must carry a sane identification header. An audio packet
        // takes at least a byte and its lacing value and gives at most half a long block.
        HeaderVerdict inspectOgg (Bytes& b)
        {
            uint8_t page[27];

            // Needs the capture pattern, stream version 0, and the beginning-of-stream flag (0x02)
            // in the header type.
            if (! b.fetch (0, page, 27) || ! is (page, "OggS") || page[4] != 0 || (page[5] & 2) == 0)
                return refuse ("not an Ogg stream");

            const int segments = page[26];
            uint8_t ident[30];

            // The page header is 27 bytes plus one lacing byte per segment, so the first packet
            // starts at 27 + segments. It must be the identification header: type 1, then
            // "vorbis".
            if (! b.fetch (27 + segments, ident, 30) || ident[0] != 1 || std::memcmp (ident + 1, "vorbis", 6) != 0)
                return refuse ("not a Vorbis stream");

            const int64_t channels = ident[11];
            const auto rate = (double) le32 (ident + 12);
            // Byte 28 holds both block sizes as powers of two, the short one in the low nibble.
            // For example, 0xb8 gives 2^8 = 256 and 2^11 = 2048.
            const int shortBlock = ident[28] & 15, longBlock = ident[28] >> 4;

            // The four bytes after "vorbis" must be zero, the block exponents must lie in 6 to 13
            // with short no larger than long, and the framing bit must be set.
            if (le32 (ident + 7) != 0 || ! channelsAreSane (channels) || ! rateIsSane (rate)
                || shortBlock < 6 || longBlock > 13 || shortBlock > longBlock || (ident[29] & 1) == 0)
                return refuse ("absurd Vorbis header");

            // The shift is at least 5 here, since longBlock is at least 6. Example: a 1000000-byte
            // file with a long block of 2^11 is bounded by 500001 × 1024 frames.
            return accept ((b.size / 2 + 1) * ((int64_t) 1 << (longBlock - 1)));
        }

        //==============================================================================
        // MPEG audio: the decoder's own walk over the frames is the check (MpegReader::scan); it
        // finds the first chain of frames past any junk, and the frames it finds bound the length.
        HeaderVerdict inspectMpeg (ByteSource& source, const StopCheck& shouldStop)
        {
            // Either no scan result or a length of zero or less means refusal.
            const auto scan = MpegReader::scan (source, shouldStop);

            if (scan == nullptr || scan->length <= 0)
                return refuse ("no chain of MPEG audio frames");

            return accept (scan->length);
        }

        //==============================================================================
        class MemorySource final : public ByteSource
        {
        public:
            MemorySource (const void* d, std::size_t n) : data (static_cast<const uint8_t*> (d)), length ((int64_t) n) {}

            int64_t size() const override { return length; }

            int read (int64_t offset, void* dest, int n) override
            {
                // An offset at or past the end gives zero, and the count never exceeds n.
                const auto count = (int) std::clamp<int64_t> (length - offset, 0, n);

                // An empty buffer may come with no pointer at all, which memcpy must never be given.
                if (count > 0)
                    std::memcpy (dest, data + offset, (size_t) count);

                return count;
            }

        private:
            const uint8_t* data;
            int64_t length;
        };

        /** The file as the framework's reader sees it: every descriptive chunk renamed to a chunk
            no reader knows, which both containers' readers step over by its length. */
        class DescriptionFreeStream final : public juce::InputStream, public ReadsFile
        {
        public:
            // chunkStarts must be in ascending order, as the WAVE and AIFF walks push them.
            DescriptionFreeStream (std::unique_ptr<juce::InputStream> source, std::vector<int64_t> chunkStarts)
                : in (std::move (source)), renamed (std::move (chunkStarts)) {}

            juce::int64 getTotalLength() override { return in->getTotalLength(); }

            const ReadableFile* fileRead() const noexcept override { return fileReadThrough (in.get()); }

            bool isExhausted() override { return in->isExhausted(); }
            juce::int64 getPosition() override { return in->getPosition(); }
            bool setPosition (juce::int64 pos) override { return in->setPosition (pos); }

            int read (void* dest, int n) override
            {
                // The position before the read maps each byte read back to its file offset.
                const int64_t start = in->getPosition();
                const int count = in->read (dest, n);

                if (count <= 0)
                    return count;

                // The chunk starts are in file order, so only those before the read's end matter.
                auto* bytes = static_cast<char*> (dest);
                // Searching from start - 3 catches a chunk that begins up to three bytes before
                // the read and still has name bytes inside it. Example: a chunk at 100 and a
                // 10-byte read from 102 overwrite dest[0] and dest[1] with name bytes 2 and 3.
                const auto first = std::lower_bound (renamed.begin(), renamed.end(), start - 3);

                // Only the four name bytes change; the length field stays, so the reader still
                // skips the body by its length.
                for (auto it = first; it != renamed.end() && *it < start + count; ++it)
                    for (int64_t i = std::max (*it, start); i < std::min (*it + 4, start + count); ++i)
                        bytes[i - start] = unknownName[i - *it];

                return count;
            }

        private:
            // Four bytes that neither reader treats as a chunk it knows.
            static constexpr char unknownName[4] = { 'n', 'o', 'n', 'e' };
            std::unique_ptr<juce::InputStream> in;
            std::vector<int64_t> renamed;
        };
    }

    //==============================================================================
    Container AudioFileGuard::containerOf (const juce::AudioFormat& format)
    {
        // Matched on the format's name; any other name gives unknown, which is refused as "no
        // known container".
        const auto name = format.getFormatName();

        if (name == "WAV file")         return Container::wav;
        if (name == "AIFF file")        return Container::aiff;
        if (name == "FLAC file")        return Container::flac;
        if (name == "Ogg-Vorbis file")  return Container::ogg;
        if (name == "MP3 file")         return Container::mp3;
        return Container::unknown;
    }

    namespace
    {
        HeaderVerdict inspectContainer (ByteSource& source, Container container, const StopCheck& shouldStop)
        {
            // Bytes snapshots the size once per inspection. MPEG takes the raw source because
            // MpegReader::scan works on a ByteSource.
            Bytes bytes { source };

            switch (container)
            {
                case Container::wav:     return inspectWav (bytes);
                case Container::aiff:    return inspectAiff (bytes);
                case Container::flac:    return inspectFlac (bytes);
                case Container::ogg:     return inspectOgg (bytes);
                case Container::mp3:     return inspectMpeg (source, shouldStop);
                case Container::unknown: break;
            }

            return refuse ("no known container");
        }
    }

    HeaderVerdict AudioFileGuard::inspect (ByteSource& source, Container container)
    {
        return inspectContainer (source, container, {});
    }

    HeaderVerdict AudioFileGuard::inspect (ByteSource& source, Container container, const std::function<bool()>& shouldStop)
    {
        return inspectContainer (source, container, shouldStop);
    }

    HeaderVerdict AudioFileGuard::inspect (const void* data, std::size_t size, Container container)
    {
        // An empty block may come with a null pointer, because MemorySource never copies zero
        // bytes.
        MemorySource source (data, size);
        return inspect (source, container);
    }

    namespace
    {
        bool shrankSinceOpened (const ReadableFile& file)
        {
            struct stat now {};
            // Either a short read since opening, or a current size below the size at opening,
            // counts. If fstat fails, only the first test can report shrinking.
            return file.shortReads() > 0
                || (::fstat (file.descriptor(), &now) == 0 && (std::int64_t) now.st_size < file.size());
        }
    }

    std::unique_ptr<juce::AudioFormatReader> AudioFileGuard::openReader (juce::AudioFormatManager& formats,
                                                                         const juce::File& file,
                                                                         const std::function<bool()>& shouldStop,
                                                                         Refusal* why)
    {
        // Starts as notAudio, with the size taken from the path; this is the answer when no format
        // claims the file at all.
        Refusal refusal { RefusalCause::notAudio, -1, file.getSize() };

        // One descriptor for the inspection, the reader and every later read: a file replaced
        // under its name meanwhile is read as it was when opened.
        std::shared_ptr<ReadableFile> opened;

        // Told back only when no format takes the file; the last one's reason stands. A file cut
        // short since it was opened is no damaged file: whatever the check met is what another
        // program left of it.
        const auto refused = [&refusal, &opened, why] (Refusal r) -> std::unique_ptr<juce::AudioFormatReader>
        {
            // A refusal with cause none, such as a stop or the final fall-through, reports the
            // last format's reason instead.
            if (why != nullptr)
                *why = r.cause == RefusalCause::none ? refusal : r;

            // A cannotOpen refusal is kept as it is, with no shrink check.
            if (why != nullptr && opened != nullptr && why->cause != RefusalCause::cannotOpen && shrankSinceOpened (*opened))
                *why = { RefusalCause::changedWhileRead, -1, opened->size() };

            return nullptr;
        };

        // Formats are tried in registration order, and the first reader that passes every check is
        // returned.
        for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        {
            auto* format = formats.getKnownFormat (i);

            if (! format->canHandleFile (file))
                continue;

            // The first format that claims the file by name opens it; later attempts share that
            // descriptor.
            if (opened == nullptr)
            {
                if ((opened = ReadableFile::open (file)) == nullptr)
                    return refused ({ RefusalCause::cannotOpen, -1, refusal.fileBytes });

                refusal.fileBytes = opened->size();

                // An empty file is refused at once, without trying other formats.
                if (opened->size() == 0)
                    return refused ({ RefusalCause::empty, -1, 0 });
            }

            const auto container = containerOf (*format);
            std::unique_ptr<juce::AudioFormatReader> reader;
            HeaderVerdict verdict;

            if (container == Container::mp3)
            {
                // The decoder's walk over the frames is the check, and its index serves every jump.
                reader = MpegReader::open (opened, shouldStop);

                if (reader == nullptr)
                {
                    // A failed open after a stop request ends the whole search instead of trying
                    // the next format.
                    if (shouldStop && shouldStop())
                        return refused ({});

                    refusal = { RefusalCause::notAudio, -1, refusal.fileBytes };
                    continue;
                }

                // The MPEG reader's own length, taken from its frame walk, serves as the bound.
                verdict = accept (reader->lengthInSamples);
            }
            else
            {
                {
                    // The scope ends the inspection's stream before the reader's stream is made;
                    // both read through the one shared descriptor.
                    FileReadStream in (opened);
                    StreamByteSource source (in);
                    verdict = inspectContainer (source, container, shouldStop);
                }

                if (! verdict.accepted)
                {
                    // Keeps the inspector's cause and offset, with the file size known here.
                    refusal = { verdict.refusal.cause, verdict.refusal.at, refusal.fileBytes };
                    continue;
                }

                std::unique_ptr<juce::InputStream> stream = std::make_unique<FileReadStream> (opened);

                // Only the WAVE and AIFF walks record descriptive chunks; other containers get the
                // stream unwrapped.
                if (! verdict.descriptiveChunks.empty())
                    stream = std::make_unique<DescriptionFreeStream> (std::move (stream), std::move (verdict.descriptiveChunks));

                // The reader takes ownership of the stream, and the stream is deleted if opening
                // fails.
                reader.reset (format->createReaderFor (stream.release(), true));
            }

            // The header passed; the reader refusing it, or making something else of it, means damage.
            if (reader == nullptr || ! channelsAreSane (reader->numChannels) || ! rateIsSane (reader->sampleRate))
            {
                refusal = { RefusalCause::damaged, -1, refusal.fileBytes };
                continue;
            }

            // Example: a reader claiming 1000000 frames where the walk allows 40000 ends up with
            // 40000, and a negative length becomes 0.
            reader->lengthInSamples = std::clamp<juce::int64> (reader->lengthInSamples, 0, verdict.frameBound);

            // What is wrong with a file cut off just after its header is the cut, not that it
            // holds no sound.
            if (verdict.soundCutAt >= 0 && (double) reader->lengthInSamples < shortestCutSeconds * reader->sampleRate)
            {
                // A cut file too short to hold shortestCutSeconds of sound is reported as a
                // too-large header at the cut chunk, and the next format is tried.
                refusal = { RefusalCause::headerTooLarge, verdict.soundCutAt, refusal.fileBytes };
                continue;
            }

            return reader;
        }

        // Reached when every claiming format refused the file, or none claimed it.
        return refused ({});
    }

    //==============================================================================
    StreamByteSource::StreamByteSource (juce::InputStream& in, int windowBytes)
        : stream (in), length (in.getTotalLength()), cacheSize (std::max (16, windowBytes)) {}

    // Relies on owned being initialised before stream, so that *owned is valid when stream binds.
    // The window is never smaller than 16 bytes.
    StreamByteSource::StreamByteSource (std::unique_ptr<juce::InputStream> in, int windowBytes)
        : owned (std::move (in)), stream (*owned), length (owned->getTotalLength()), cacheSize (std::max (16, windowBytes)) {}

    int StreamByteSource::read (std::int64_t offset, void* dest, int n)
    {
        // Reads larger than the window go straight to the stream and leave the cache untouched.
        if (n > cacheSize)
        {
            stream.setPosition (offset);
            const auto got = std::max (0, stream.read (dest, n));
            // fetched adds up every byte pulled from the stream, whether through the cache or
            // around it.
            fetched += got;
            return got;
        }

        // A miss refills the whole window starting at offset, so nearby forward reads come from
        // memory. Near the end of the stream the fill may be short.
        if (offset < cacheStart || offset + n > cacheStart + cacheFill)
        {
            stream.setPosition (offset);
            cacheStart = offset;
            cacheFill = std::max (0, stream.read (cache.data(), cacheSize));
            fetched += cacheFill;
        }

        // After the check above, offset is never before cacheStart. count is what the cache holds
        // from offset, capped at n, and zero past the end.
        const auto count = (int) std::clamp<int64_t> (cacheStart + cacheFill - offset, 0, n);
        std::memcpy (dest, cache.data() + (offset - cacheStart), (size_t) count);
        return count;
    }

    SampleLayout AudioFileGuard::locateSamples (const juce::AudioFormatReader& reader, std::int64_t maxFrames)
    {
        const int bits = (int) reader.bitsPerSample;
        const int channels = (int) reader.numChannels;
        const int64_t frames = std::min<int64_t> (reader.lengthInSamples, maxFrames);
        const auto* file = fileReadBy (reader);

        // Only a WAV reader over a ReadableFile, with 16-, 24- or 32-bit integer or 32-bit float
        // samples and at least one frame to take, gets a layout; anything else gets an empty one.
        if (file == nullptr || reader.getFormatName() != "WAV file" || ! channelsAreSane (channels)
            || (bits != 16 && bits != 24 && bits != 32) || (reader.usesFloatingPointData && bits != 32)
            || frames <= 0)
            return {};

        HeaderVerdict verdict;
        {
            // The reader's own file, read afresh: the same bytes the reader's header came from.
            struct Unowned final : public ByteSource
            {
                // Borrows the reader's ReadableFile without taking a share of it, for the length
                // of this scope.
                explicit Unowned (const ReadableFile& f) : file (f) {}
                int64_t size() const override { return file.size(); }
                int read (int64_t offset, void* dest, int n) override { return file.read (offset, dest, n); }
                const ReadableFile& file;
            } source (*file);

            verdict = inspect (source, Container::wav);
        }

        // For example, stereo 24-bit is 6 bytes per frame. The test below checks lengthInSamples
        // against overflow; frames is no larger, so frames × frameBytes cannot overflow either.
        const int64_t frameBytes = (int64_t) channels * (bits / 8);

        // The reader's length is already cut to what the file holds; the layout must agree.
        if (! verdict.accepted || verdict.dataOffset < 0 || reader.lengthInSamples > verdict.frameBound
            || reader.lengthInSamples > unbounded / frameBytes
            || verdict.dataOffset + frames * frameBytes > file->size())
            return {};

        // The layout hands out the reader's own file together with the sample offset found by the
        // fresh walk.
        SampleLayout layout;
        layout.file = file;
        layout.dataOffset = verdict.dataOffset;
        layout.frames = frames;
        layout.channels = channels;
        layout.bitsPerSample = bits;
        layout.isFloat = reader.usesFloatingPointData;
        return layout;
    }
}
