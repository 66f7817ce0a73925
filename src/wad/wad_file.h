#pragma once

#include "platform/files.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lvlshift
{

constexpr std::size_t nameSize = 8;
constexpr std::size_t headerSize = 12;
constexpr std::size_t dirEntrySize = 16;
constexpr std::size_t sideDefSize = 30;
constexpr std::size_t demoHeaderSize = 13;

using SideDefBytes = std::array<std::uint8_t, sideDefSize>;
using DirEntryBytes = std::array<std::uint8_t, dirEntrySize>;

// The 41 characters a lump name may hold.
constexpr std::string_view lumpNameChars = "-_ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789][\\";

bool isLumpNameChar(char c);
std::string storeName(std::string_view name);
std::string trimToLastAllowed(std::string_view name);
std::string trimToLeadingRun(std::string_view name);
// Blanks (only 0x20) removed at both ends.
std::string trimBlanks(std::string_view text);
std::string upperCase(std::string_view text);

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

struct SideDef
{
    std::int16_t xOffset = 0;
    std::int16_t yOffset = 0;
    std::string upperTexture = std::string(nameSize, '\0');
    std::string lowerTexture = std::string(nameSize, '\0');
    std::string middleTexture = std::string(nameSize, '\0');
    std::int16_t sector = 0;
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

std::int16_t getInt16(std::span<const std::uint8_t> bytes, std::size_t at);
std::int32_t getInt32(std::span<const std::uint8_t> bytes, std::size_t at);
void putInt16(std::span<std::uint8_t> bytes, std::size_t at, std::int16_t value);
void putInt32(std::span<std::uint8_t> bytes, std::size_t at, std::int32_t value);

WadHeader decodeHeader(std::span<const std::uint8_t> bytes);
DirEntry decodeDirEntry(const DirEntryBytes& bytes);
DirEntryBytes encodeDirEntry(const DirEntry& entry);
SideDef decodeSideDef(const SideDefBytes& bytes);
SideDefBytes encodeSideDef(const SideDef& record);

// The open WAD. Reads come from a window of the file that is read ahead in one go; writes
// are gathered and go out in batches, each preceded by the barrier (which puts the journal
// records of the batch on disk first). Nothing outside the file is ever read or written.
class WadFile
{
public:
    using Failure = platform::FailureKind;

    WadFile() = default;
    WadFile(const WadFile&) = delete;
    WadFile& operator=(const WadFile&) = delete;

    Failure openReadWrite(std::string_view path);
    bool isOpen() const
    {
        return file_.isOpen();
    }
    std::int64_t fileSize() const
    {
        return file_.size();
    }
    void setBarrier(std::function<void()> barrier)
    {
        barrier_ = std::move(barrier);
    }

    // The header as far as it could be read; count tells how many bytes of it exist.
    Failure readHeader(WadHeader& header, std::size_t& count);
    bool liesInside(std::int64_t offset, std::int64_t length) const;

    std::int32_t entryOffsetOf(std::int32_t index) const;
    Failure readDirEntry(std::int32_t index, DirEntry& entry);
    Failure readDirEntryAt(std::int32_t entryOffset, DirEntry& entry);
    Failure writeDirEntry(std::int32_t entryOffset, const DirEntry& entry);
    bool sideDefInside(std::int32_t lumpOffset, std::int32_t index) const;
    Failure readSideDef(std::int32_t lumpOffset, std::int32_t index, SideDef& record);
    Failure writeSideDef(std::int32_t lumpOffset, std::int32_t index, const SideDef& record);
    // The same as raw bytes, for the scans that look at the names alone.
    Failure readSideDefBytes(std::int32_t lumpOffset, std::int32_t index, SideDefBytes& bytes);
    Failure writeSideDefBytes(std::int32_t lumpOffset, std::int32_t index,
                              const SideDefBytes& bytes);
    // 13 zero bytes when the header does not lie wholly inside the file.
    Failure readDemoHeader(std::int32_t lumpOffset, DemoHeader& header);

    // Puts every gathered write on disk, barrier first.
    Failure flush();
    // Flushes, then closes; gathered writes are dropped only when the run ends without it.
    Failure close();

private:
    Failure readBytes(std::int64_t offset, std::span<std::uint8_t> bytes);
    Failure writeBytes(std::int64_t offset, std::span<const std::uint8_t> bytes);
    bool inWindow(std::int64_t offset, std::size_t length) const;
    // Writes out what is dirty, then reads the window that starts at offset.
    Failure loadWindow(std::int64_t offset, std::size_t length);

    platform::BinaryFile file_;
    WadHeader header_;
    // The window is also the write buffer: written bytes stay in it, marked dirty, until
    // the batch goes out; the dirty spans never leave the window.
    std::unique_ptr<std::uint8_t[]> window_; // allocated once, not cleared: it is read over
    std::size_t windowLength_ = 0;
    std::int64_t windowStart_ = 0;
    struct DirtySpan
    {
        std::int64_t offset;
        std::size_t length;
    };
    std::vector<DirtySpan> dirty_;
    std::function<void()> barrier_;
};

} // namespace lvlshift
