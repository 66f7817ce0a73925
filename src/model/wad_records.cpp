/*
 * Translates between the raw bytes of WAD records and the structs the program works with. The
 * record functions build on the integer helpers, which take and place single bytes, so results do
 * not depend on the host's byte order. Nothing here checks bounds: a span that is too short is
 * read or written past its end.
 */
#include "model/wad_records.h"

#include <cstring>

namespace lvlshift
{

namespace
{

std::string getName(std::span<const std::uint8_t> bytes, std::size_t at)
{
    // The explicit length keeps NULs and whatever follows them, where a plain C string would stop
    // at the first NUL.
    return std::string(reinterpret_cast<const char*>(bytes.data() + at), nameSize);
}

void putName(std::span<std::uint8_t> bytes, std::size_t at, std::string_view name)
{
    const std::string field = storeName(name);
    // Copies nameSize bytes whatever the field's length, so storeName must return at least that
    // many.
    std::memcpy(bytes.data() + at, field.data(), nameSize);
}

std::span<const std::uint8_t> asBytes(std::string_view bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

} // namespace

std::int16_t getInt16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    // The bytes are widened to int before the shift, so FF FF makes 65535, which the cast turns
    // into -1.
    return static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8); // C++20 defines the wrap
}

std::int32_t getInt32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    // Each byte is made unsigned before its shift, since a top byte of 0x80 or more would reach an
    // int's sign bit. Bytes 78 56 34 12 give 0x12345678.
    const std::uint32_t value = static_cast<std::uint32_t>(bytes[at]) |
                                static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
                                static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
                                static_cast<std::uint32_t>(bytes[at + 3]) << 24;
    return static_cast<std::int32_t>(value);
}

std::int16_t getInt16(std::string_view bytes, std::size_t at)
{
    return getInt16(asBytes(bytes), at);
}

std::int32_t getInt32(std::string_view bytes, std::size_t at)
{
    return getInt32(asBytes(bytes), at);
}

void putInt16(std::span<std::uint8_t> bytes, std::size_t at, std::int16_t value)
{
    // Taken as unsigned so that the bytes are cut from the plain bit pattern: -2 is 0xFFFE and is
    // stored as FE FF.
    const auto bits = static_cast<std::uint16_t>(value);
    bytes[at] = static_cast<std::uint8_t>(bits & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(bits >> 8);
}

void putInt32(std::span<std::uint8_t> bytes, std::size_t at, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i)
    {
        bytes[at + i] = static_cast<std::uint8_t>((bits >> (8 * i)) & 0xFF);
    }
}

void appendInt16(std::string& bytes, std::int16_t value)
{
    std::array<std::uint8_t, 2> piece{};
    putInt16(piece, 0, value);
    bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
}

void appendInt32(std::string& bytes, std::int32_t value)
{
    std::array<std::uint8_t, 4> piece{};
    putInt32(piece, 0, value);
    bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
}

int levelLumpSlot(std::string_view name)
{
    // Without a NUL, find gives npos and substr keeps the whole name. The comparison minds case,
    // so "things" finds no slot.
    const std::string_view cut = name.substr(0, name.find('\0'));
    for (const auto& lump : levelLumpNames)
    {
        if (cut == lump.name)
        {
            // NODES and SECTORS match but carry -1, so a caller cannot tell them from an unknown
            // name.
            return lump.slot;
        }
    }
    return -1;
}

WadHeader decodeHeader(std::span<const std::uint8_t> bytes)
{
    // Needs 12 bytes. The type and both numbers are passed on as read, negative values included.
    WadHeader header;
    header.wadType = std::string(reinterpret_cast<const char*>(bytes.data()), 4);
    header.lumpCount = getInt32(bytes, 4);
    header.directoryOffset = getInt32(bytes, 8);
    return header;
}

DirEntry decodeDirEntry(const DirEntryBytes& bytes)
{
    DirEntry entry;
    entry.lumpOffset = getInt32(bytes, 0);
    entry.lumpSize = getInt32(bytes, 4);
    entry.name = getName(bytes, 8);
    return entry;
}

DirEntryBytes encodeDirEntry(const DirEntry& entry)
{
    DirEntryBytes bytes{};
    putInt32(bytes, 0, entry.lumpOffset);
    putInt32(bytes, 4, entry.lumpSize);
    putName(bytes, 8, entry.name);
    return bytes;
}

} // namespace lvlshift
