/*
 * Tests the image guard, where inspectImage turns a byte buffer into a format, width, height and
 * refusal reason. For each case, decodeImage is expected to produce a valid image exactly when the
 * inspection accepts it. A table of crafted PNG, JPEG and GIF headers checks both calls side by
 * side. PNG chunks whose claimed length runs past the file must be refused while a real-time trap
 * records allocations. Cut-off files must never decode larger than the picture they came from, and
 * readImageFile must refuse anything but a plain, non-empty picture file.
 */
#include <gtest/gtest.h>

#include "platform/ImageFileGuard.h"
#include "platform/ImageFixtures.h"
#include "platform/PngDecoder.h"
#include "support/RealtimeTrap.h"

#include <cstring>

namespace image_file_guard_test
{

// Pictures from outside: the header is read first and what its bytes cannot hold is refused
// before the decoder allocates.

namespace
{
    using Format = platform::ImageHeader::Format;
    using namespace image_fixtures;
}

TEST (ImageFileGuard, HeadersAreCheckedBeforeDecoding)
{
    // w and h are the size the header reports, kept even on refusal so the test shows the size was
    // read before being refused; cases whose header yields no usable size expect 0, 0.
    struct Case { const char* name; Bytes bytes; Format format; bool accepted; int w, h; };
    // 16385 x 8192 is 134,225,920 pixels, one row past 16384 x 8192, and is refused while a 1 x
    // 100000 sliver decodes.
    const Case cases[] = {
        { "png",                  encode (juce::PNGImageFormat(), 40, 30), Format::png, true, 40, 30 },
        { "jpeg",                 encode (juce::JPEGImageFormat(), 64, 48), Format::jpeg, true, 64, 48 },
        { "gif",                  tinyGif, Format::gif, true, 1, 1 },
        { "gif after a control",  gif (1, 1, true), Format::gif, true, 1, 1 },
        { "png claims 16384^2",   png (40, 30, 16384, 16384), Format::png, false, 16384, 16384 },
        { "png sliver 1 x 100000", encode (juce::PNGImageFormat(), 1, 100000), Format::png, true, 1, 100000 },
        { "png wider than its data", png (40, 30, 20000, 10), Format::png, false, 20000, 10 },
        { "png over the budget",  png (40, 30, 16385, 8192), Format::png, false, 16385, 8192 },
        { "png side over budget", png (40, 30, 1, 140000000), Format::png, false, 1, 140000000 },
        { "png width 0",          png (40, 30, 0, 30), Format::png, false, 0, 0 },
        { "png no header chunk",  [] { auto b = encode (juce::PNGImageFormat(), 4, 4); b[12] = 'X'; return b; }(), Format::png, false, 0, 0 },
        { "jpeg claims 60000^2",  jpeg (60000, 60000), Format::jpeg, false, 60000, 60000 },
        { "jpeg claims 8000^2",   jpeg (8000, 8000), Format::jpeg, false, 8000, 8000 },
        { "jpeg height 0",        jpeg (64, 0), Format::jpeg, false, 0, 0 },
        { "jpeg no frame",        bytesOf ("\xff\xd8\xff\xd9", 4), Format::jpeg, false, 0, 0 },
        { "gif claims 65535^2",   gif (65535, 65535), Format::gif, false, 65535, 65535 },
        { "gif claims 4000^2",    gif (4000, 4000, true), Format::gif, false, 4000, 4000 },
        { "gif empty screen",     [] { auto b = tinyGif; b[6] = b[7] = 0; return b; }(), Format::gif, false, 0, 0 },
        { "gif no descriptor",    Bytes (tinyGif.begin(), tinyGif.begin() + 19), Format::gif, false, 0, 0 },
        { "text",                 bytesOf ("hello", 5), Format::unknown, false, 0, 0 },
        { "empty",                Bytes(), Format::unknown, false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Inspection reads only the header, so every case, including those claiming huge sizes, is
        // cheap here.
        const auto header = platform::inspectImage (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (header.format, c.format);
        // The refusal text is streamed so a failing case shows the reason the guard gave.
        EXPECT_EQ (header.acceptable(), c.accepted) << header.refusal;
        EXPECT_EQ (header.width, c.w);
        EXPECT_EQ (header.height, c.h);

        // Decoding runs on every case so acceptance and decoding cannot drift apart; sizes are
        // compared only when an image came out.
        const auto image = platform::decodeImage (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (image.isValid(), c.accepted);
        if (image.isValid())
        {
            EXPECT_EQ (image.getWidth(), c.w);
            EXPECT_EQ (image.getHeight(), c.h);
        }
    }
    // A null buffer with a nonzero size must be refused rather than read.
    EXPECT_FALSE (platform::inspectImage (nullptr, 100).acceptable());
}

TEST (ImageFileGuard, ChunksClaimingMoreThanTheFileAreRefusedBeforeAnyAllocation)
{
    // libpng allocates (and clears) a chunk's claimed length before reading it: 1.8 GB for a
    // 70-byte file. The guard refuses such a file from its chunk walk; libpng's own limits are
    // set as well, so even a file that reached the decoder could not make it allocate.
    for (const char* type : { "tEXt", "zTXt", "iTXt", "pCAL", "sPLT", "sCAL" })
    {
        SCOPED_TRACE (type);
        const auto bytes = pngWithLyingChunk (type, 1800000000u);
        // Under 100 bytes, a claimed 1.8 GB chunk cannot be true, so refusing it needs no guess
        // about content.
        ASSERT_LT (bytes.size(), (std::size_t) 100);

        // The scope records allocations made on this thread while it lives; the largest is checked
        // only where the trap exists.
        testing_rt::RealtimeScope scope;
        const auto header = platform::inspectImage (bytes.data(), bytes.size());
        EXPECT_FALSE (header.acceptable());
        EXPECT_EQ (header.refusal, "chunk runs past the end");
        EXPECT_FALSE (platform::decodeImage (bytes.data(), bytes.size()).isValid());
        // Calls the PNG decoder directly, past the guard, so libpng's own limits must stop the
        // allocation too.
        EXPECT_FALSE (platform::png::decode (bytes.data(), bytes.size(), 1, 1, {}).isValid());
        if (testing_rt::trapAvailable())
        {
            // 1 << 20 is 1 MiB, three orders below the claimed chunk length.
            EXPECT_LT (scope.counts().largestAllocation, (std::uint64_t) 1 << 20);
        }
    }

    // A chunk header cut off after its length and type, and a chunk that ends short of its CRC.
    auto cutHeader = pngSignatureAndHeader (1, 1, 8, 0);
    cutHeader.insert (cutHeader.end(), { 0x6b, 0x49, 0xd2, 0x00, 't', 'E', 'X', 't' });
    auto shortCrc = pngSignatureAndHeader (1, 1, 8, 0);
    const auto text = pngChunk ("tEXt", bytesOf ("key\0value", 9));
    // Drops the last two of the chunk's four CRC bytes, so the chunk ends inside the file but
    // short of its end.
    shortCrc.insert (shortCrc.end(), text.begin(), text.end() - 2);
    for (const auto& bytes : { cutHeader, shortCrc })
        EXPECT_EQ (platform::inspectImage (bytes.data(), bytes.size()).refusal, "chunk runs past the end");
}

TEST (ImageFileGuard, CutOffFilesNeverDecodeToMoreThanTheyClaim)
{
    // Each buffer is taken by value, since the cut below builds a new one from it.
    for (auto bytes : { encode (juce::PNGImageFormat(), 300, 200), encode (juce::JPEGImageFormat(), 300, 200), tinyGif })
    {
        for (std::size_t keep : { bytes.size() / 2, bytes.size() - 1, (std::size_t) 30, (std::size_t) 8 })
        {
            // jmin keeps the cut within the buffer, as 30 bytes may exceed a small file such as
            // the GIF.
            const Bytes cut (bytes.begin(), bytes.begin() + (std::ptrdiff_t) juce::jmin (keep, bytes.size()));
            const auto image = platform::decodeImage (cut.data(), cut.size());
            // A cut file may decode or fail; only a decoded one is bounded, by the 300 x 200 it
            // was cut from.
            if (image.isValid())
            {
                EXPECT_LE (image.getWidth(), 300);
                EXPECT_LE (image.getHeight(), 200);
            }
        }
    }
}

TEST (ImageFileGuard, FilesAreReadOnlyWhenPlainAndPictures)
{
    const juce::TemporaryFile temp ("image_guard");
    // The temporary file's path is used as a directory, not as a file.
    const auto dir = temp.getFile();
    ASSERT_TRUE (dir.createDirectory());

    // An upper-case extension must still be read as a picture.
    const auto good = dir.getChildFile ("good.PNG");
    const auto bytes = encode (juce::PNGImageFormat(), 12, 9);
    good.replaceWithData (bytes.data(), bytes.size());
    const auto empty = dir.getChildFile ("empty.png");
    empty.create();

    EXPECT_EQ (platform::readImageFile (good).getWidth(), 12);
    // A directory, an empty file, a missing file and a default File must all give an invalid
    // image.
    for (const auto& file : { dir, empty, dir.getChildFile ("missing.png"), juce::File() })
        EXPECT_FALSE (platform::readImageFile (file).isValid()) << file.getFullPathName();
}
}  // namespace image_file_guard_test
