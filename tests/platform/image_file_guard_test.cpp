#include <gtest/gtest.h>

#include "platform/ImageFileGuard.h"
#include "platform/ImageFixtures.h"

#include <cstring>

// Pictures from outside: the header is read first and what its bytes cannot hold is refused
// before the decoder allocates.

namespace
{
    using Format = platform::ImageHeader::Format;
    using namespace image_fixtures;
}

TEST (ImageFileGuard, HeadersAreCheckedBeforeDecoding)
{
    struct Case { const char* name; Bytes bytes; Format format; bool accepted; int w, h; };
    const Case cases[] = {
        { "png",                  encode (juce::PNGImageFormat(), 40, 30), Format::png, true, 40, 30 },
        { "jpeg",                 encode (juce::JPEGImageFormat(), 64, 48), Format::jpeg, true, 64, 48 },
        { "gif",                  tinyGif, Format::gif, true, 1, 1 },
        { "gif after a control",  gif (1, 1, true), Format::gif, true, 1, 1 },
        { "png claims 16384^2",   png (40, 30, 16384, 16384), Format::png, false, 16384, 16384 },
        { "png side over cap",    png (40, 30, 20000, 10), Format::png, false, 20000, 10 },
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
        const auto header = platform::inspectImage (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (header.format, c.format);
        EXPECT_EQ (header.acceptable(), c.accepted) << header.refusal;
        EXPECT_EQ (header.width, c.w);
        EXPECT_EQ (header.height, c.h);

        const auto image = platform::decodeImage (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (image.isValid(), c.accepted);
        if (image.isValid())
        {
            EXPECT_EQ (image.getWidth(), c.w);
            EXPECT_EQ (image.getHeight(), c.h);
        }
    }
    EXPECT_FALSE (platform::inspectImage (nullptr, 100).acceptable());
}

TEST (ImageFileGuard, CutOffFilesNeverDecodeToMoreThanTheyClaim)
{
    for (auto bytes : { encode (juce::PNGImageFormat(), 300, 200), encode (juce::JPEGImageFormat(), 300, 200), tinyGif })
    {
        for (std::size_t keep : { bytes.size() / 2, bytes.size() - 1, (std::size_t) 30, (std::size_t) 8 })
        {
            const Bytes cut (bytes.begin(), bytes.begin() + (std::ptrdiff_t) juce::jmin (keep, bytes.size()));
            const auto image = platform::decodeImage (cut.data(), cut.size());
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
    const auto dir = temp.getFile();
    ASSERT_TRUE (dir.createDirectory());

    const auto good = dir.getChildFile ("good.PNG");
    const auto bytes = encode (juce::PNGImageFormat(), 12, 9);
    good.replaceWithData (bytes.data(), bytes.size());
    const auto empty = dir.getChildFile ("empty.png");
    empty.create();

    EXPECT_EQ (platform::readImageFile (good).getWidth(), 12);
    for (const auto& file : { dir, empty, dir.getChildFile ("missing.png"), juce::File() })
        EXPECT_FALSE (platform::readImageFile (file).isValid()) << file.getFullPathName();
}
