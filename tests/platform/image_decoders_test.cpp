#include <gtest/gtest.h>

#include "platform/ImageFileGuard.h"
#include "platform/ImageFixtures.h"
#include "platform/JpegDecoder.h"

#include <map>

namespace image_decoders_test
{

// The GIF decoder and the JPEG path: hostile streams must stay inside their tables and
// library failures must come back as "no picture", never as a crash or an abort.

namespace
{
    using namespace image_fixtures;
    using Codes = std::vector<std::pair<int, int>>;

    const Bytes fourColours { 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 0 };

    /** One character a pixel, row by row: k w r g for the four colours, '.' for transparent. */
    juce::String pixelsOf (const juce::Image& image)
    {
        const std::map<juce::uint32, char> names { { 0xff000000u, 'k' }, { 0xffffffffu, 'w' }, { 0xffff0000u, 'r' }, { 0xff00ff00u, 'g' } };
        juce::String text;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                const auto found = names.find (c.getARGB());
                text << (c.getAlpha() == 0 ? '.' : found != names.end() ? found->second : '?');
            }
        return text;
    }

    GifPicture picture (int w, int h, Bytes stream)
    {
        GifPicture p;
        p.width = w;
        p.height = h;
        p.palette = fourColours;
        p.stream = std::move (stream);
        return p;
    }

    std::size_t frameMarker (const Bytes& b) { return jpegFrameHeader (b) - 1; }

    Bytes inserted (Bytes b, std::size_t at, const Bytes& extra)
    {
        b.insert (b.begin() + (std::ptrdiff_t) at, extra.begin(), extra.end());
        return b;
    }
}

TEST (GifDecoding, PixelsComeOutWhereTheStreamPutsThem)
{
    struct Case { const char* name; GifPicture gif; const char* pixels; };
    std::vector<Case> cases = {
        { "literal indices", picture (3, 2, lzwBlocks (2, literalCodes (2, { 0, 1, 2, 3, 1, 2 }))), "kwrgwr" },
        // 1, then the entry being made (1 1), then that entry, then a four-bit code for the entry 1 1 1.
        { "table entries and a wider code", picture (4, 2, lzwBlocks (2, { { 4, 3 }, { 1, 3 }, { 6, 3 }, { 6, 3 }, { 7, 4 }, { 5, 4 } })), "wwwwwwww" },
        { "interlaced rows", [] { auto p = picture (1, 5, lzwBlocks (2, literalCodes (2, { 0, 1, 2, 3, 0 }))); p.interlaced = true; return p; }(), "kgrkw" },
        { "transparent index", [] { auto p = picture (4, 1, lzwBlocks (2, literalCodes (2, { 0, 1, 2, 1 }))); p.transparent = 1; return p; }(), "k.r." },
        { "local colour table", [] { auto p = picture (2, 1, lzwBlocks (2, literalCodes (2, { 3, 2 }))); p.localPalette = true; return p; }(), "gr" },
        { "index past a short table", [] { auto p = picture (3, 1, lzwBlocks (2, literalCodes (2, { 1, 3, 0 }))); p.palette = { 0, 0, 0, 255, 255, 255 }; return p; }(), "w.k" },
        { "stream shorter than the picture", picture (3, 2, lzwBlocks (2, literalCodes (2, { 2, 2 }))), "rr...." },
        { "stream longer than the picture", picture (2, 1, lzwBlocks (2, literalCodes (2, { 3, 3, 1, 1, 1 }))), "gg" },
        { "eight-bit codes", picture (2, 2, lzwBlocks (8, literalCodes (8, { 1, 2, 3, 0 }))), "wrgk" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = c.gif.file();
        const auto image = platform::decodeImage (bytes.data(), bytes.size());
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (pixelsOf (image), c.pixels);
    }
}

TEST (GifDecoding, HostileStreamsStayInsideTheirTables)
{
    struct Case { const char* name; Bytes file; bool decodes; const char* pixels; };
    const Case cases[] = {
        // Code 7 names an entry that does not exist yet (the next one made would be 6).
        { "code past the table", picture (3, 1, lzwBlocks (2, { { 4, 3 }, { 2, 3 }, { 7, 3 }, { 1, 3 } })).file(), true, "r.." },
        { "entry code straight after a reset", picture (2, 1, lzwBlocks (2, { { 4, 3 }, { 6, 3 }, { 1, 3 } })).file(), true, ".." },
        { "end code first", picture (2, 1, lzwBlocks (2, { { 5, 3 }, { 1, 3 } })).file(), true, ".." },
        { "no stream at all", picture (2, 1, {}).file(), false, "" },
        { "code size 0", picture (2, 1, lzwBlocks (0, { { 2, 1 }, { 0, 1 } })).file(), false, "" },
        { "code size 12", picture (2, 1, lzwBlocks (12, { { 4096, 13 }, { 1, 13 } })).file(), false, "" },
        { "no colour table", [] { auto b = picture (1, 1, lzwBlocks (2, literalCodes (2, { 1 }))).file(); b[10] = 0; b.erase (b.begin() + 13, b.begin() + 25); return b; }(), false, "" },
        { "colour table cut off", Bytes (tinyGif.begin(), tinyGif.begin() + 15), false, "" },
        { "sub-block cut off", [] { auto b = picture (2, 1, lzwBlocks (2, literalCodes (2, { 3, 1 }))).file(); b.resize (b.size() - 3); return b; }(), true, "g." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto header = platform::inspectImage (c.file.data(), c.file.size());
        const auto image = platform::decodeImage (c.file.data(), c.file.size());
        EXPECT_EQ (image.isValid(), c.decodes);
        if (image.isValid())
        {
            EXPECT_EQ (image.getWidth(), header.width);
            EXPECT_EQ (image.getHeight(), header.height);
            EXPECT_EQ (pixelsOf (image), c.pixels);
        }
    }
}

TEST (GifDecoding, AFullTableOfEverLongerChainsDecodesExactly)
{
    // Every code names the entry being made, so each entry is one pixel longer than the last:
    // the chains grow to the table's 4096 entries and the unwinding stack to its full depth.
    // Past a full table the stream goes on without a reset, which must add nothing.
    Codes codes { { 4, 3 }, { 1, 3 } };
    for (int next = 6, width = 3; next < 4096;)
    {
        codes.push_back ({ next, width });
        if (++next == 1 << width && width < 12)
            ++width;
    }
    for (int i = 0; i < 3; ++i)
        codes.push_back ({ 4095, 12 });
    codes.push_back ({ 5, 12 });

    auto gif = picture (4096, 2046, lzwBlocks (2, codes));
    const auto bytes = gif.file();
    const auto image = platform::decodeImage (bytes.data(), bytes.size());
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 4096);

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int notWhite = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            notWhite += pixels.getPixelColour (x, y).getARGB() != 0xffffffffu ? 1 : 0;
    EXPECT_EQ (notWhite, 0);
}

TEST (JpegChecking, TheMarkerStructureIsWalkedBeforeDecoding)
{
    const auto good = encode (juce::JPEGImageFormat(), 64, 48);
    const auto sof = frameMarker (good);
    const Bytes frameSegment (good.begin() + (std::ptrdiff_t) sof - 1, good.begin() + (std::ptrdiff_t) sof + 1 + 2 + 6 + 3 * 3);
    auto withByte = [&good] (std::size_t at, std::uint8_t v) { auto b = good; b[at] = v; return b; };
    Bytes manyScans;
    for (int i = 0; i <= platform::jpeg::maxScans; ++i)
        manyScans.insert (manyScans.end(), { 0xff, 0xda, 0x00, 0x02 });

    struct Case { const char* name; Bytes bytes; const char* refusal; };
    const Case cases[] = {
        { "baseline",                good, "" },
        { "arithmetic coding",       withByte (sof, 0xc9), "unsupported JPEG coding" },
        { "lossless",                withByte (sof, 0xc3), "unsupported JPEG coding" },
        { "hierarchical",            withByte (sof, 0xc5), "unsupported JPEG coding" },
        { "12-bit samples",          withByte (sof + 3, 12), "unsupported JPEG coding" },
        { "two components",          withByte (sof + 8, 2), "short frame header" },
        { "segment past the end",    [&] { auto b = good; putBe16 (b, 4, 0xfff0); return b; }(), "segment runs past the end" },
        { "no end marker",           Bytes (good.begin(), good.end() - 2), "file ends early" },
        { "cut in a segment header", Bytes (good.begin(), good.begin() + 5), "segment runs past the end" },
        { "second frame header",     inserted (good, sof - 1, frameSegment), "second frame header" },
        { "too many scans",          inserted (good, good.size() - 2, manyScans), "too many scans" },
        { "scan before the frame",   bytesOf ("\xff\xd8\xff\xda\x00\x02\xff\xd9", 8), "scan before the frame header" },
        { "frame but no scan",       [&] { auto b = bytesOf ("\xff\xd8", 2); b.insert (b.end(), frameSegment.begin(), frameSegment.end()); b.insert (b.end(), { 0xff, 0xd9 }); return b; }(), "no image data" },
        { "second start marker",     inserted (good, 2, { 0xff, 0xd8 }), "broken marker" },
        { "garbage between segments", inserted (good, 4 + (std::size_t) good[4] * 256 + good[5], { 0x12 }), "broken marker" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto header = platform::inspectImage (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (header.format, platform::ImageHeader::Format::jpeg);
        EXPECT_EQ (header.refusal, c.refusal);
        EXPECT_EQ (platform::decodeImage (c.bytes.data(), c.bytes.size()).isValid(), header.acceptable());
    }
}

TEST (JpegDecoding, ColoursSurviveAndLibraryFailuresComeBackAsNoPicture)
{
    const auto good = encode (juce::JPEGImageFormat(), 64, 48);
    const auto image = platform::decodeImage (good.data(), good.size());
    ASSERT_TRUE (image.isValid());
    const auto left = image.getPixelAt (8, 20), right = image.getPixelAt (56, 20);
    EXPECT_NEAR (left.getRed(), 255, 6);
    EXPECT_NEAR (left.getGreen(), 165, 6);
    EXPECT_NEAR (left.getBlue(), 0, 6);
    EXPECT_LT (right.getRed() + right.getGreen() + right.getBlue(), 20);

    // Structurally sound files the library gives up on: it must leave through its error
    // jump, not return into a decoder that carries on, nor end the program.
    const auto sof = frameMarker (good);
    auto progressive = good;
    progressive[sof] = 0xc2;   // a baseline scan read as a progressive one
    auto noTables = good;
    for (std::size_t i = 2; i + 1 < noTables.size(); ++i)
        if (noTables[i] == 0xff && noTables[i + 1] == 0xdb)
            noTables[i + 1] = 0xe5;   // every quantisation table turned into an application segment

    for (const auto& bytes : { progressive, noTables })
        EXPECT_FALSE (platform::decodeImage (bytes.data(), bytes.size()).isValid());

    // Damaged coded data decodes to something of the right size, or to nothing.
    auto scrambled = good;
    for (std::size_t i = scrambled.size() / 2; i < scrambled.size() - 4; i += 7)
        scrambled[i] = (std::uint8_t) (scrambled[i] * 13 + 1) == 0xff ? 0x00 : (std::uint8_t) (scrambled[i] * 13 + 1);
    const auto damaged = platform::decodeImage (scrambled.data(), scrambled.size());
    if (damaged.isValid())
    {
        EXPECT_EQ (damaged.getWidth(), 64);
        EXPECT_EQ (damaged.getHeight(), 48);
    }
}

TEST (PngDecoding, EveryPixelLayoutComesOutAsTheFrameworkKeepsIt)
{
    // Rows go straight into the picture's memory, in its byte order, transparency
    // premultiplied: checked on the layouts that take a different road through libpng.
    struct Case { const char* name; Bytes file; juce::Image::PixelFormat format; std::vector<juce::uint32> pixels; };
    const Case cases[] = {
        { "1-bit grey", pngOfScanlines (3, 1, 1, 0, { 0, 0xa0 }), juce::Image::RGB, { 0xffffffff, 0xff000000, 0xffffffff } },
        { "16-bit colour", pngOfScanlines (2, 1, 16, 2, { 0, 0xff, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00 }),
          juce::Image::RGB, { 0xffff8000, 0xff000040 } },
        { "grey with alpha", pngOfScanlines (2, 1, 8, 4, { 0, 200, 0xff, 100, 0 }), juce::Image::ARGB, { 0xffc8c8c8, 0x00000000 } },
        { "colour with alpha", pngOfScanlines (1, 1, 8, 6, { 0, 0xff, 0x40, 0x00, 0x80 }), juce::Image::ARGB, { 0x80ff4000 } },
        // Adam7 on 2 x 2: pass 1 holds (0, 0), pass 6 holds (1, 0), pass 7 the second row.
        { "interlaced grey", pngOfScanlines (2, 2, 8, 0, { 0, 0x10, 0, 0x20, 0, 0x30, 0x40 }, true), juce::Image::RGB,
          { 0xff101010, 0xff202020, 0xff303030, 0xff404040 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = platform::decodeImage (c.file.data(), c.file.size());
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getFormat(), c.format);
        for (std::size_t i = 0; i < c.pixels.size(); ++i)
        {
            const auto pixel = image.getPixelAt ((int) i % image.getWidth(), (int) i / image.getWidth());
            const juce::Colour expected (c.pixels[i]);
            EXPECT_EQ (pixel.getAlpha(), expected.getAlpha()) << i;
            if (expected.getAlpha() == 0xff)
            {
                EXPECT_EQ (pixel.getARGB(), expected.getARGB()) << i;
            }
            else if (expected.getAlpha() > 0)
            {
                // Premultiplied and back costs a step of rounding.
                EXPECT_NEAR (pixel.getRed(), expected.getRed(), 2) << i;
                EXPECT_NEAR (pixel.getGreen(), expected.getGreen(), 2) << i;
                EXPECT_NEAR (pixel.getBlue(), expected.getBlue(), 2) << i;
            }
        }
    }
}

TEST (PngDecoding, AStreamReachingPastItsDeclaredWindowReadsAndItsChecksStay)
{
    // Six identical rows of 300 noisy grey pixels: each row is found again 301 bytes back,
    // past the 256-byte window the zlib header declares.
    constexpr int w = 300, h = 6;
    Bytes row ((std::size_t) w);
    std::uint32_t noise = 12345;
    for (auto& v : row)
        v = (std::uint8_t) ((noise = noise * 1664525u + 1013904223u) >> 24);
    Bytes scanlines;
    for (int y = 0; y < h; ++y)
    {
        scanlines.push_back (0);
        scanlines.insert (scanlines.end(), row.begin(), row.end());
    }

    const auto good = pngDeclaringWindow (w, h, 8, 0, scanlines, 8);
    const auto idat = (std::size_t) 8 + 25;   // after the signature and the header chunk
    ASSERT_EQ (std::memcmp (good.data() + idat + 4, "IDAT", 4), 0);
    ASSERT_EQ (good[idat + 8] >> 4, 0) << "the stream declares the smallest window";

    struct Case { const char* name; Bytes file; bool decodes; };
    const Case cases[] = {
        { "declared window shorter than the data's reach", good, true },
        { "the image data's CRC wrong", [&] { auto b = good; b[idat + 8 + (b[idat + 2] << 8 | b[idat + 3]) - 1] ^= 0x01; return b; }(), false },
        { "fewer rows than the header claims", pngDeclaringWindow (w, h + 2, 8, 0, scanlines, 8), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = platform::decodeImage (c.file.data(), c.file.size());
        ASSERT_EQ (image.isValid(), c.decodes);
        if (! image.isValid())
            continue;
        ASSERT_EQ (image.getWidth(), w);
        ASSERT_EQ (image.getHeight(), h);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                wrong += image.getPixelAt (x, y).getARGB() != juce::Colour (row[(size_t) x], row[(size_t) x], row[(size_t) x]).getARGB() ? 1 : 0;
        EXPECT_EQ (wrong, 0);
    }
}

TEST (JpegDecoding, AProgressivePictureAtThePixelBudgetReads)
{
    // 16384 x 8192 is the whole pixel budget. A progressive picture keeps every coefficient
    // while it decodes (three bytes a pixel at 4:2:0, six at 4:4:4): more than the decoding
    // budget leaves beside the picture itself, so they need a budget of their own.
    constexpr int w = 16384, h = 8192;
    auto expected = [] (int x, int y) { return juce::Colour ((std::uint8_t) (x >> 6), (std::uint8_t) (y >> 5), (std::uint8_t) (255 - (x >> 6))); };

    for (const bool subsampled : { true, false })
    {
        SCOPED_TRACE (subsampled ? "4:2:0" : "4:4:4");
        const auto file = jpegOfRows (w, h, subsampled, true, [&] (int y, std::uint8_t* out)
        {
            for (int x = 0; x < w; ++x, out += 3)
            {
                const auto c = expected (x, y);
                out[0] = c.getRed();
                out[1] = c.getGreen();
                out[2] = c.getBlue();
            }
        });

        const auto header = platform::inspectImage (file.data(), file.size());
        ASSERT_TRUE (header.acceptable()) << header.refusal;
        EXPECT_EQ (header.coefficientBytes, (std::size_t) w * h * (subsampled ? 3 : 6));

        const auto image = platform::decodeImage (file.data(), file.size());
        ASSERT_TRUE (image.isValid());
        ASSERT_EQ (image.getWidth(), w);
        ASSERT_EQ (image.getHeight(), h);

        // Smooth ramps survive the compression within a few steps everywhere, corners included.
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        int far = 0;
        for (int y = 0; y < h; y += 511)
            for (int x = 0; x < w; x += 1023)
                for (const auto& [px, py] : { std::pair { x, y }, std::pair { w - 1 - x, h - 1 - y } })
                {
                    const auto got = pixels.getPixelColour (px, py), want = expected (px, py);
                    if (std::abs (got.getRed() - want.getRed()) > 6 || std::abs (got.getGreen() - want.getGreen()) > 6
                        || std::abs (got.getBlue() - want.getBlue()) > 6)
                        ++far;
                }
        EXPECT_EQ (far, 0);
    }
}

TEST (ImageDecoding, AStopRequestAbandonsTheDecode)
{
    const Bytes files[] = { encode (juce::PNGImageFormat(), 1024, 512), encode (juce::JPEGImageFormat(), 1024, 512),
                            [] { GifPicture p = picture (1024, 512, lzwBlocks (2, literalCodes (2, std::vector<int> (1024 * 512, 1))));
                                 return p.file(); }() };
    for (const auto& file : files)
    {
        int asked = 0;
        EXPECT_FALSE (platform::decodeImage (file.data(), file.size(), [&] { ++asked; return true; }).isValid());
        EXPECT_GT (asked, 0);
        EXPECT_TRUE (platform::decodeImage (file.data(), file.size(), [] { return false; }).isValid());
    }
}
}  // namespace image_decoders_test
