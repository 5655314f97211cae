/*
 * Checks that CompoundFile opens a Word fixture, finds its streams by name and refuses damaged or
 * truncated copies. Helpers load the fixture, read and patch little-endian 32-bit fields in a copy
 * of its bytes, and find the WordDocument directory entry. Each damaged case patches one field of
 * a fresh copy. It then expects open to succeed or fail as listed, and expects any file that opens
 * to refuse the WordDocument stream.
 */
#include <gtest/gtest.h>

#include "platform/documents/CompoundFile.h"
#include "support/TestData.h"

#include <cstring>
#include <string>

namespace compound_file_test
{

namespace
{
    using platform::cfb::CompoundFile;

    std::string wordFixture()
    {
        juce::MemoryBlock block;
        juce::File (TAVRO_TEST_DATA_DIR).getChildFile ("documents/reader-fixture.doc").loadFileAsData (block);
        return std::string ((const char*) block.getData(), block.getSize());
    }

    std::uint32_t fieldAt (const std::string& bytes, std::size_t at)
    {
        return platform::cfb::littleU32 ((const std::uint8_t*) bytes.data() + at);
    }

    void setField (std::string& bytes, std::size_t at, std::uint32_t value)
    {
        // Writes the value low byte first, so 0x01020304 is stored as 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            bytes[at + (std::size_t) i] = (char) ((value >> (8 * i)) & 0xff);
    }

    /** The directory entry of the WordDocument stream: its UTF-16 name at a 128-byte boundary. */
    std::size_t wordDocumentEntry (const std::string& bytes)
    {
        const std::string name ("W\0o\0r\0d\0D\0o\0c\0u\0m\0e\0n\0t\0", 24);
        // Entries are 128 bytes long and the scan starts past the 512-byte header, so 0 can mean
        // "not found"; callers reject it with ASSERT_GT.
        for (std::size_t at = 512; at + 128 <= bytes.size(); at += 128)
            if (bytes.compare (at, name.size(), name) == 0)
                return at;
        return 0;
    }

    std::optional<platform::cfb::Bytes> streamOf (const std::string& bytes, const char* name, std::size_t max = 1 << 20)
    {
        const auto file = CompoundFile::open ((const std::uint8_t*) bytes.data(), bytes.size());
        // Returns nullopt both when the file fails to open and when the stream is missing.
        return file ? file->readStream (name, max) : std::nullopt;
    }
}

TEST (CompoundFiles, StreamsAreFoundByNameInEitherTable)
{
    const auto doc = wordFixture();
    const auto entry = wordDocumentEntry (doc);
    ASSERT_GT (entry, 0u);

    // A large stream from the main table, its length as the directory says.
    const auto word = streamOf (doc, "worddocument");
    // The lower-case name still finds the entry spelled WordDocument, so the lookup ignores case.
    ASSERT_TRUE (word.has_value());
    EXPECT_EQ (word->size(), fieldAt (doc, entry + 0x78));
    EXPECT_EQ ((*word)[0], 0xec);
    EXPECT_EQ ((*word)[1], 0xa5);

    // A small one from the small-stream table: the application's class names.
    const auto objectClass = streamOf (doc, "\x01" "CompObj");
    ASSERT_TRUE (objectClass.has_value());
    const std::string text (objectClass->begin(), objectClass->end());
    EXPECT_NE (text.find ("Word.Document.8"), std::string::npos);

    EXPECT_FALSE (streamOf (doc, "NoSuchStream").has_value());
    // A limit one byte below the stream's size makes readStream refuse the stream rather than cut
    // it short.
    EXPECT_FALSE (streamOf (doc, "WordDocument", word->size() - 1).has_value());
}

TEST (CompoundFiles, TablesThatDoNotFitAreRefused)
{
    const auto doc = wordFixture();
    const auto entry = wordDocumentEntry (doc);
    ASSERT_GT (entry, 0u);
    const auto start = fieldAt (doc, entry + 0x74);
    // Sector n begins at (n + 1) * 512 because the header fills the first 512 bytes, so this is
    // the offset of the table sector named at 0x4c.
    const std::size_t fatAt = ((std::size_t) fieldAt (doc, 0x4c) + 1) * 512;
    // A start below 128 keeps its four-byte chain entry inside that one 512-byte table sector, so
    // fatAt + 4 * start can be patched.
    ASSERT_LT (start, 128u);

    struct Case { const char* name; std::size_t at; std::uint32_t value; bool opens; };
    // In the cases that still open, only the stream is damaged, so the refusal must come from
    // readStream.
    const Case cases[] = {
        { "more table sectors than the file has",   0x2c, 0xffffffffu, false },
        { "no table sector",                        0x2c, 0,           false },
        { "directory outside the file",             0x30, 1000000,     false },
        { "small-stream table outside the file",    0x3c, 1000000,     false },
        { "stream longer than the file",            entry + 0x78, 0x7fffffffu, true },
        { "stream chain into itself",               fatAt + 4 * start, start, true },
        { "stream chain outside the table",         fatAt + 4 * start, 0x00ffffffu, true },
    };
    for (const auto& c : cases)
    {
        auto damaged = doc;
        setField (damaged, c.at, c.value);
        const auto file = CompoundFile::open ((const std::uint8_t*) damaged.data(), damaged.size());
        EXPECT_EQ (file.has_value(), c.opens) << c.name;
        if (file)
        {
            // A 2^31 limit ensures that the damage, not the size cap, is what refuses the read.
            EXPECT_FALSE (file->readStream ("WordDocument", (std::size_t) 1 << 31).has_value()) << c.name;
        }
    }

    // Cut short or not a compound file at all.
    for (const std::size_t length : { (std::size_t) 0, (std::size_t) 511, (std::size_t) 1024 })
        EXPECT_FALSE (CompoundFile::open ((const std::uint8_t*) doc.data(), length).has_value()) << length;
    auto unsigned_ = doc;
    // Clearing the first signature byte leaves the rest of the file intact, but it must no longer
    // open.
    unsigned_[0] = 0;
    EXPECT_FALSE (CompoundFile::open ((const std::uint8_t*) unsigned_.data(), unsigned_.size()).has_value());
}
}  // namespace compound_file_test
