#pragma once

#include "model/lump_names.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lvlshift
{

constexpr std::size_t headerSize = 12;
constexpr std::size_t dirEntrySize = 16;
constexpr std::size_t sideDefSize = 30;
// A SIDEDEFS record: x and y offset, the upper, lower and middle texture names, the sector.
constexpr std::size_t sideDefFieldCount = 3;
constexpr std::size_t sideDefNamesAt = 4;
constexpr std::size_t sideDefNamesSize = sideDefFieldCount * nameSize;
constexpr std::size_t sideDefSectorAt = sideDefNamesAt + sideDefNamesSize;
constexpr std::size_t sideDefNameAt(std::size_t field)
{
    return sideDefNamesAt + nameSize * field;
}
// The journal's letter for each name field: above, below, regular.
constexpr std::array<char, sideDefFieldCount> sideDefFieldLetters = {'A', 'B', 'R'};
constexpr std::size_t demoHeaderSize = 13;

using SideDefBytes = std::array<std::uint8_t, sideDefSize>;
using DirEntryBytes = std::array<std::uint8_t, dirEntrySize>;

struct WadHeader
{
    std::string wadType; // 4 bytes as read
    std::int32_t lumpCount = 0;
    std::int32_t directoryOffset = 0;
};

struct DirEntry
{
    std::int32_t lumpOffset = 0;
    std::int32_t lumpSize = 0;
    std::string name = std::string(nameSize, '\0'); // all 8 bytes, NULs kept
};

struct DemoHeader
{
    std::array<std::uint8_t, demoHeaderSize> bytes{};
    std::uint8_t version() const
    {
        return bytes[0];
    }
    std::uint8_t skill() const
    {
        return bytes[1];
    }
    std::uint8_t episode() const
    {
        return bytes[2];
    }
    std::uint8_t map() const
    {
        return bytes[3];
    }
};

// The level lumps a map marker keeps, in this order.
enum LevelLump
{
    things,
    linedefs,
    sidedefs,
    vertexes,
    segs,
    ssectors,
    reject,
    blockmap,
    levelLumpCount,
};

struct LevelLumpName
{
    std::string_view name;
    int slot; // its LevelLump where a map marker keeps it, else -1
};
// The lumps that follow a level's marker, in the order an engine reads them: the entries a
// marker takes as its own, and lvlshift-check's order. The conversion needs no NODES and
// SECTORS, so a marker keeps eight of them.
constexpr std::array<LevelLumpName, 10> levelLumpNames = {{
    {"THINGS", things},
    {"LINEDEFS", linedefs},
    {"SIDEDEFS", sidedefs},
    {"VERTEXES", vertexes},
    {"SEGS", segs},
    {"SSECTORS", ssectors},
    {"NODES", -1},
    {"SECTORS", -1},
    {"REJECT", reject},
    {"BLOCKMAP", blockmap},
}};
// Where the lump stands after its marker: 1 for THINGS.
constexpr std::size_t levelLumpDistance(std::string_view name)
{
    std::size_t at = 0;
    while (at < levelLumpNames.size() && levelLumpNames[at].name != name)
    {
        ++at;
    }
    return at + 1;
}
// The LevelLump slot of a directory name (cut at its first NUL), -1 when a marker keeps none.
int levelLumpSlot(std::string_view name);

struct MapEntry
{
    DirEntry marker;
    std::int32_t markerEntryOffset = 0;
    std::array<DirEntry, levelLumpCount> lumps{};
};

struct LumpRef
{
    DirEntry entry;
    std::int32_t entryOffset = 0;
};

// Little-endian integers of a WAD, the only place that knows their byte order. The bytes at
// at must lie inside: a caller that reads outside input checks that first.
std::int16_t getInt16(std::span<const std::uint8_t> bytes, std::size_t at);
std::int32_t getInt32(std::span<const std::uint8_t> bytes, std::size_t at);
std::int16_t getInt16(std::string_view bytes, std::size_t at);
std::int32_t getInt32(std::string_view bytes, std::size_t at);
void putInt16(std::span<std::uint8_t> bytes, std::size_t at, std::int16_t value);
void putInt32(std::span<std::uint8_t> bytes, std::size_t at, std::int32_t value);
// At the end of a lump or file being built.
void appendInt16(std::string& bytes, std::int16_t value);
void appendInt32(std::string& bytes, std::int32_t value);

WadHeader decodeHeader(std::span<const std::uint8_t> bytes);
DirEntry decodeDirEntry(const DirEntryBytes& bytes);
DirEntryBytes encodeDirEntry(const DirEntry& entry);

} // namespace lvlshift
