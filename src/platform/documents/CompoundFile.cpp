/*
 * Parses a compound file held in memory. open checks the header and calls readTables, which
 * gathers the allocation table from the header's slots and a chain of index sectors, reads the
 * directory along its chain, and loads the small-stream table and the root entry's container.
 * readStream then finds a top-level entry by name and reads its chain either from the file in
 * whole sectors or from the container in small sectors, choosing by the header's cut-off. The
 * object keeps only a pointer to the caller's bytes.
 */
#include "platform/documents/CompoundFile.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace platform::cfb
{
namespace
{
    constexpr std::uint32_t endOfChain = 0xfffffffe;
    constexpr std::size_t headerBytes = 512, entryBytes = 128, headerFatSlots = 109;


    // The caller must have 4 * count readable bytes at p.
    void appendWords (const std::uint8_t* p, std::size_t count, std::vector<std::uint32_t>& out)
    {
        for (std::size_t i = 0; i < count; ++i)
            out.push_back (littleU32 (p + 4 * i));
    }
}

std::optional<CompoundFile> CompoundFile::open (const std::uint8_t* data, std::size_t size)
{
    static const std::uint8_t signature[8] = { 0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1 };
    // Anything shorter than the 512-byte header, or whose first 8 bytes or the field at 0x1c
    // differ from the expected values, is not taken.
    if (data == nullptr || size < headerBytes || std::memcmp (data, signature, 8) != 0 || littleU16 (data + 0x1c) != 0xfffe)
        return std::nullopt;

    CompoundFile file (data, size);
    file.sectorShift = littleU16 (data + 0x1e);
    file.miniShift = littleU16 (data + 0x20);
    file.version4 = littleU16 (data + 0x1a) == 4;
    file.miniCutoff = littleU32 (data + 0x38);
    // Only sectors of 512 or 4096 bytes, and small sectors of 64, are accepted.
    if ((file.sectorShift != 9 && file.sectorShift != 12) || file.miniShift != 6)
        return std::nullopt;

    // Sector n starts at (n + 1) << shift; the last one may be cut short.
    const std::size_t sectorBytes = (std::size_t) 1 << file.sectorShift;
    // Sectors that start inside the data, the header's slot left out: size 2000 with 512-byte
    // sectors gives 4 - 1 = 3, sectors 0 to 2 at offsets 512, 1024 and 1536.
    const std::size_t maxSectors = (size + sectorBytes - 1) / sectorBytes - 1;

    try
    {
        // An allocation failure while building the tables becomes a refusal rather than an
        // exception.
        if (! file.readTables (maxSectors))
            return std::nullopt;
    }
    catch (const std::bad_alloc&)
    {
        return std::nullopt;
    }
    return file;
}

bool CompoundFile::readTables (std::size_t maxSectors)
{
    const std::size_t sectorBytes = (std::size_t) 1 << sectorShift;
    const std::size_t slotsPerSector = sectorBytes / 4;
    auto sectorAt = [&] (std::uint32_t n) -> const std::uint8_t*
    {
        // Whole sectors only: every table sector is read in full.
        const std::size_t offset = ((std::size_t) n + 1) << sectorShift;
        // Both an index past the data and a last sector cut short give nullptr.
        return n < maxSectors && offset + sectorBytes <= size ? data + offset : nullptr;
    };

    // The allocation table's sectors: 109 in the header, the rest in a chain of index sectors.
    const std::uint32_t fatSectors = littleU32 (data + 0x2c);
    // Bounding the count by the file's sectors also bounds the reserves below.
    if (fatSectors == 0 || fatSectors > maxSectors)
        return false;

    std::vector<std::uint32_t> fatIndex;
    fatIndex.reserve (fatSectors);
    appendWords (data + 0x4c, std::min<std::size_t> (fatSectors, headerFatSlots), fatIndex);
    std::uint32_t next = littleU32 (data + 0x44);
    // Each index sector holds slotsPerSector - 1 numbers (127 for 512-byte sectors) and ends with
    // the next one's number; steps stops a looping chain after maxSectors.
    for (std::size_t steps = 0; fatIndex.size() < fatSectors; ++steps)
    {
        const auto* sector = steps < maxSectors ? sectorAt (next) : nullptr;
        if (sector == nullptr)
            return false;
        appendWords (sector, std::min<std::size_t> (slotsPerSector - 1, fatSectors - fatIndex.size()), fatIndex);
        next = littleU32 (sector + sectorBytes - 4);
    }

    fat.reserve ((std::size_t) fatSectors * slotsPerSector);
    for (const auto n : fatIndex)
    {
        const auto* sector = sectorAt (n);
        if (sector == nullptr)
            return false;
        appendWords (sector, slotsPerSector, fat);
    }

    // The directory's length is not stored: its chain runs to its end, at most the whole file.
    const std::uint32_t directoryStart = littleU32 (data + 0x30);
    std::uint32_t sector = directoryStart;
    std::vector<bool> seen (fat.size(), false);
    while (sector != endOfChain)
    {
        const auto* bytes = sectorAt (sector);
        // The fat.size() check keeps fat[sector] below in range; seen refuses a chain that loops.
        if (bytes == nullptr || sector >= fat.size() || seen[sector])
            return false;
        seen[sector] = true;
        directory.insert (directory.end(), bytes, bytes + sectorBytes);
        sector = fat[sector];
    }
    // Entry 0 must have type 5: its child starts the top-level tree and its stream is the
    // small-stream container.
    if (directory.empty() || entry (0).type != 5)
        return false;

    // The small streams' table, and the container they live in (the root entry's stream).
    const std::uint32_t miniFatSectors = littleU32 (data + 0x40);
    if (miniFatSectors > maxSectors)
        return false;
    if (miniFatSectors > 0)
    {
        // Read as a chain of table sectors, sectors times sector bytes long; readChain refuses it
        // when that exceeds the file.
        const auto table = readChain (fat, littleU32 (data + 0x3c), (std::uint64_t) miniFatSectors * sectorBytes,
                                      sectorShift, data, size, sectorBytes);
        if (! table)
            return false;
        appendWords (table->data(), table->size() / 4, miniFat);

        const auto root = entry (0);
        if (root.length > 0)
        {
            if (root.length > size)
                return false;
            auto container = readChain (fat, root.start, root.length, sectorShift, data, size, sectorBytes);
            if (! container)
                return false;
            miniStream = std::move (*container);
        }
    }
    return true;
}

CompoundFile::Entry CompoundFile::entry (std::uint32_t index) const
{
    Entry e;
    // An index past the directory yields a default Entry of type 0, which neither the root check
    // nor the stream search accepts.
    if ((std::size_t) index >= directory.size() / entryBytes)
        return e;
    const auto* p = directory.data() + (std::size_t) index * entryBytes;
    e.type = p[0x42];
    e.left = littleU32 (p + 0x44);
    e.right = littleU32 (p + 0x48);
    e.child = littleU32 (p + 0x4c);
    e.start = littleU32 (p + 0x74);
    // Version 3 files may leave anything in the size's upper half.
    e.length = version4 ? (std::uint64_t) littleU32 (p + 0x78) | ((std::uint64_t) littleU32 (p + 0x7c) << 32) : littleU32 (p + 0x78);
    return e;
}

bool CompoundFile::nameIs (std::uint32_t index, const char* name) const
{
    // Callers pass an index already checked against the directory's entry count.
    const auto* p = directory.data() + (std::size_t) index * entryBytes;
    const std::size_t chars = std::strlen (name);
    // The stored length counts UTF-16 bytes with the terminator: a 4-character name needs 10.
    if (littleU16 (p + 0x40) != (chars + 1) * 2 || chars >= 32)
        return false;

    for (std::size_t i = 0; i < chars; ++i)
    {
        const auto c = littleU16 (p + 2 * i);
        // ASCII letters only are folded, on both sides.
        const auto lower = [] (unsigned x) { return x >= 'A' && x <= 'Z' ? x + 32 : x; };
        if (lower (c) != lower ((unsigned char) name[i]))
            return false;
    }
    return true;
}

std::optional<std::uint32_t> CompoundFile::findTopLevel (const char* name) const
{
    // The root's children form a tree through their left and right links; each entry is
    // visited once, so crossed links cannot loop.
    const auto count = (std::uint32_t) (directory.size() / entryBytes);
    std::vector<bool> seen (count, false);
    std::vector<std::uint32_t> pending { entry (0).child };

    while (! pending.empty())
    {
        const auto index = pending.back();
        pending.pop_back();
        if (index >= count || seen[index])
            continue;
        seen[index] = true;

        const auto e = entry (index);
        if (e.type == 2 && nameIs (index, name))
            return index;
        pending.push_back (e.left);
        pending.push_back (e.right);
    }
    return std::nullopt;
}

std::optional<Bytes> CompoundFile::readChain (const std::vector<std::uint32_t>& table, std::uint32_t start,
                                              std::uint64_t length, unsigned shift, const std::uint8_t* source,
                                              std::size_t sourceSize, std::size_t sourceOffset) const
{
    // Refused before reserving, so the reserve never exceeds the source's size.
    if (length > sourceSize)
        return std::nullopt;

    Bytes out;
    out.reserve ((std::size_t) length);
    const std::size_t sectorBytes = (std::size_t) 1 << shift;
    std::uint32_t sector = start;

    // A sector met twice means the chain loops: refused, not read round again.
    std::vector<bool> seen (table.size(), false);
    while (out.size() < length)
    {
        if (sector >= table.size() || seen[sector])
            return std::nullopt;
        seen[sector] = true;

        // For the file, sourceOffset is one sector, skipping the header: sector 3 of 512 bytes
        // starts at 512 + 1536 = 2048; for the container it is 0.
        const std::size_t offset = sourceOffset + ((std::size_t) sector << shift);
        if (offset >= sourceSize)
            return std::nullopt;
        // The last sector gives only what remains of length.
        const std::size_t wanted = (std::size_t) std::min<std::uint64_t> (sectorBytes, length - out.size());
        if (offset + wanted > sourceSize)
            return std::nullopt;

        out.insert (out.end(), source + offset, source + offset + wanted);
        sector = table[sector];
    }
    return out;
}

std::optional<Bytes> CompoundFile::readStream (const char* name, std::size_t maxBytes) const
{
    const auto index = findTopLevel (name);
    if (! index)
        return std::nullopt;

    const auto e = entry (*index);
    // A length past the file is refused even under maxBytes, since no chain in it could hold that
    // much.
    if (e.length > maxBytes || e.length > size)
        return std::nullopt;
    if (e.length == 0)
        return Bytes();

    try
    {
        // Streams below the cut-off live in the container, in 64-byte sectors chained by the small
        // table: with a cut-off of 4096, a 100-byte stream takes two of them.
        if (e.length < miniCutoff)
            return readChain (miniFat, e.start, e.length, miniShift, miniStream.data(), miniStream.size(), 0);
        return readChain (fat, e.start, e.length, sectorShift, data, size, (std::size_t) 1 << sectorShift);
    }
    catch (const std::bad_alloc&)
    {
        return std::nullopt;
    }
}
}
