#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The compound file that old Office documents are stored in: a small file system of sectors,
// with allocation tables, a directory and a second table for streams under a cut-off size.
// Every table, chain and size is checked against the bytes that exist before anything is
// allocated for it, so a crafted file costs at most about its own size in memory, and a chain
// that loops or leaves the file is refused rather than followed.
namespace platform::cfb
{
    using Bytes = std::vector<std::uint8_t>;

    /** Little-endian fields, as every structure in these files stores them. */
    inline std::uint16_t littleU16 (const std::uint8_t* p) noexcept { return (std::uint16_t) (p[0] | (p[1] << 8)); }
    inline std::uint32_t littleU32 (const std::uint8_t* p) noexcept
    {
        return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
    }

    class CompoundFile
    {
    public:
        /** Nothing when the bytes are not a compound file, or its header, allocation table or
            directory do not fit in them. The bytes must outlive the object. */
        static std::optional<CompoundFile> open (const std::uint8_t* data, std::size_t size);

        /** The stream of that name (ASCII, compared without case) among the top-level entries.
            Nothing when there is none, it holds more than maxBytes, or its chain is broken. */
        std::optional<Bytes> readStream (const char* name, std::size_t maxBytes) const;

    private:
        CompoundFile (const std::uint8_t* d, std::size_t s) : data (d), size (s) {}

        struct Entry
        {
            std::uint8_t type = 0;
            std::uint32_t left = 0, right = 0, child = 0, start = 0;
            std::uint64_t length = 0;
        };

        bool readTables (std::size_t maxSectors);
        Entry entry (std::uint32_t index) const;
        bool nameIs (std::uint32_t index, const char* name) const;
        std::optional<std::uint32_t> findTopLevel (const char* name) const;

        /** The first `length` bytes of the chain at `start`, in sectors of 1 << shift taken from
            `source` (the file itself, or the small-stream container). */
        std::optional<Bytes> readChain (const std::vector<std::uint32_t>& table, std::uint32_t start,
                                        std::uint64_t length, unsigned shift, const std::uint8_t* source,
                                        std::size_t sourceSize, std::size_t sourceOffset) const;

        const std::uint8_t* data;
        std::size_t size;
        unsigned sectorShift = 9, miniShift = 6;
        bool version4 = false;
        std::uint32_t miniCutoff = 4096;
        std::vector<std::uint32_t> fat, miniFat;
        Bytes directory, miniStream;
    };
}
