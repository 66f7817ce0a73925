#include "wad/wad_file.h"

#include <algorithm>
#include <cstring>

namespace lvlshift
{

namespace
{

constexpr std::size_t windowSize = 256 * 1024;
constexpr std::size_t dirtyLimit = 4096;

std::string getName(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return std::string(reinterpret_cast<const char*>(bytes.data() + at), nameSize);
}

void putName(std::span<std::uint8_t> bytes, std::size_t at, std::string_view name)
{
    const std::string field = storeName(name);
    std::memcpy(bytes.data() + at, field.data(), nameSize);
}

} // namespace

bool isLumpNameChar(char c)
{
    return c != '\0' && lumpNameChars.find(c) != std::string_view::npos;
}

std::string storeName(std::string_view name)
{
    std::string field(name.substr(0, std::min(name.size(), nameSize)));
    field.resize(nameSize, '\0');
    return field;
}

std::string trimToLastAllowed(std::string_view name)
{
    if (name.size() < nameSize)
    {
        return std::string(name);
    }
    std::size_t keep = 0;
    for (std::size_t i = 0; i < nameSize; ++i)
    {
        if (isLumpNameChar(name[i]))
        {
            keep = i + 1;
        }
    }
    return std::string(name.substr(0, keep));
}

std::string trimToLeadingRun(std::string_view name)
{
    std::size_t keep = 0;
    while (keep < name.size() && keep < nameSize && isLumpNameChar(name[keep]))
    {
        ++keep;
    }
    return std::string(name.substr(0, keep));
}

std::string trimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
    {
        return {};
    }
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::string upperCase(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
    {
        if (c >= 'a' && c <= 'z')
        {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return result;
}

std::int16_t getInt16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8); // C++20 defines the wrap
}

std::int32_t getInt32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    const std::uint32_t value = static_cast<std::uint32_t>(bytes[at]) |
                                static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
                                static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
                                static_cast<std::uint32_t>(bytes[at + 3]) << 24;
    return static_cast<std::int32_t>(value);
}

void putInt16(std::span<std::uint8_t> bytes, std::size_t at, std::int16_t value)
{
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

WadHeader decodeHeader(std::span<const std::uint8_t> bytes)
{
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

SideDef decodeSideDef(const SideDefBytes& bytes)
{
    SideDef record;
    record.xOffset = getInt16(bytes, 0);
    record.yOffset = getInt16(bytes, 2);
    record.upperTexture = getName(bytes, 4);
    record.lowerTexture = getName(bytes, 12);
    record.middleTexture = getName(bytes, 20);
    record.sector = getInt16(bytes, 28);
    return record;
}

SideDefBytes encodeSideDef(const SideDef& record)
{
    SideDefBytes bytes{};
    putInt16(bytes, 0, record.xOffset);
    putInt16(bytes, 2, record.yOffset);
    putName(bytes, 4, record.upperTexture);
    putName(bytes, 12, record.lowerTexture);
    putName(bytes, 20, record.middleTexture);
    putInt16(bytes, 28, record.sector);
    return bytes;
}

WadFile::Failure WadFile::openReadWrite(std::string_view path)
{
    windowLength_ = 0;
    windowStart_ = 0;
    dirty_.clear();
    return file_.openReadWrite(path);
}

WadFile::Failure WadFile::readHeader(WadHeader& header, std::size_t& count)
{
    std::array<std::uint8_t, headerSize> bytes{};
    const auto kind = file_.readAt(0, bytes, count);
    if (kind == Failure::none && count == headerSize)
    {
        header = decodeHeader(bytes);
        header_ = header;
    }
    return kind;
}

bool WadFile::liesInside(std::int64_t offset, std::int64_t length) const
{
    return offset >= 0 && length >= 0 && offset + length <= file_.size();
}

std::int32_t WadFile::entryOffsetOf(std::int32_t index) const
{
    const std::uint32_t offset = static_cast<std::uint32_t>(header_.directoryOffset) +
                                 16u * static_cast<std::uint32_t>(index);
    return static_cast<std::int32_t>(offset);
}

WadFile::Failure WadFile::readDirEntry(std::int32_t index, DirEntry& entry)
{
    return readDirEntryAt(entryOffsetOf(index), entry);
}

WadFile::Failure WadFile::readDirEntryAt(std::int32_t entryOffset, DirEntry& entry)
{
    DirEntryBytes bytes{};
    if (const auto kind = readBytes(entryOffset, bytes); kind != Failure::none)
    {
        return kind;
    }
    entry = decodeDirEntry(bytes);
    return Failure::none;
}

WadFile::Failure WadFile::writeDirEntry(std::int32_t entryOffset, const DirEntry& entry)
{
    const auto bytes = encodeDirEntry(entry);
    return writeBytes(entryOffset, bytes);
}

bool WadFile::sideDefInside(std::int32_t lumpOffset, std::int32_t index) const
{
    return liesInside(static_cast<std::int64_t>(lumpOffset) +
                          static_cast<std::int64_t>(sideDefSize) * index,
                      sideDefSize);
}

WadFile::Failure WadFile::readSideDef(std::int32_t lumpOffset, std::int32_t index, SideDef& record)
{
    SideDefBytes bytes{};
    if (const auto kind = readSideDefBytes(lumpOffset, index, bytes); kind != Failure::none)
    {
        return kind;
    }
    record = decodeSideDef(bytes);
    return Failure::none;
}

WadFile::Failure WadFile::writeSideDef(std::int32_t lumpOffset, std::int32_t index,
                                       const SideDef& record)
{
    return writeSideDefBytes(lumpOffset, index, encodeSideDef(record));
}

WadFile::Failure WadFile::readSideDefBytes(std::int32_t lumpOffset, std::int32_t index,
                                           SideDefBytes& bytes)
{
    const std::int64_t at =
        static_cast<std::int64_t>(lumpOffset) + static_cast<std::int64_t>(sideDefSize) * index;
    if (file_.isOpen() && liesInside(at, sideDefSize) && inWindow(at, sideDefSize))
    {
        // The common case, a record of the window: one copy of a fixed size.
        std::memcpy(bytes.data(), window_.get() + (at - windowStart_), sideDefSize);
        return Failure::none;
    }
    return readBytes(at, bytes);
}

WadFile::Failure WadFile::writeSideDefBytes(std::int32_t lumpOffset, std::int32_t index,
                                            const SideDefBytes& bytes)
{
    return writeBytes(static_cast<std::int64_t>(lumpOffset) +
                          static_cast<std::int64_t>(sideDefSize) * index,
                      bytes);
}

WadFile::Failure WadFile::readDemoHeader(std::int32_t lumpOffset, DemoHeader& header)
{
    header.bytes.fill(0);
    if (!liesInside(lumpOffset, demoHeaderSize))
    {
        return Failure::none;
    }
    return readBytes(lumpOffset, header.bytes);
}

bool WadFile::inWindow(std::int64_t offset, std::size_t length) const
{
    return offset >= windowStart_ && offset + static_cast<std::int64_t>(length) <=
                                         windowStart_ + static_cast<std::int64_t>(windowLength_);
}

WadFile::Failure WadFile::loadWindow(std::int64_t offset, std::size_t length)
{
    // Dirty bytes go out first: the window read from disk must not lose them.
    if (const auto kind = flush(); kind != Failure::none)
    {
        return kind;
    }
    if (!window_)
    {
        window_ = std::make_unique_for_overwrite<std::uint8_t[]>(windowSize);
    }
    const auto size = std::min<std::int64_t>(windowSize, file_.size() - offset);
    std::size_t count = 0;
    const auto kind =
        file_.readAt(offset, std::span(window_.get(), static_cast<std::size_t>(size)), count);
    windowLength_ = count;
    windowStart_ = offset;
    if (kind != Failure::none)
    {
        windowLength_ = 0;
        return kind;
    }
    return count < length ? Failure::other : Failure::none;
}

WadFile::Failure WadFile::readBytes(std::int64_t offset, std::span<std::uint8_t> bytes)
{
    if (!file_.isOpen() || !liesInside(offset, static_cast<std::int64_t>(bytes.size())))
    {
        return Failure::other;
    }
    if (!inWindow(offset, bytes.size()))
    {
        if (const auto kind = loadWindow(offset, bytes.size()); kind != Failure::none)
        {
            return kind;
        }
    }
    std::memcpy(bytes.data(), window_.get() + (offset - windowStart_), bytes.size());
    return Failure::none;
}

WadFile::Failure WadFile::writeBytes(std::int64_t offset, std::span<const std::uint8_t> bytes)
{
    if (!file_.isOpen() || !liesInside(offset, static_cast<std::int64_t>(bytes.size())))
    {
        return Failure::other;
    }
    // A full batch goes out before this write joins: this write's journal record is not
    // written yet, and the barrier must cover every write it lets through.
    if (dirty_.size() >= dirtyLimit)
    {
        if (const auto kind = flush(); kind != Failure::none)
        {
            return kind;
        }
    }
    if (!inWindow(offset, bytes.size()))
    {
        if (const auto kind = loadWindow(offset, bytes.size()); kind != Failure::none)
        {
            return kind;
        }
    }
    std::memcpy(window_.get() + (offset - windowStart_), bytes.data(), bytes.size());
    if (!dirty_.empty() &&
        dirty_.back().offset + static_cast<std::int64_t>(dirty_.back().length) == offset)
    {
        dirty_.back().length += bytes.size();
    }
    else
    {
        dirty_.push_back({offset, bytes.size()});
    }
    return Failure::none;
}

WadFile::Failure WadFile::flush()
{
    if (dirty_.empty())
    {
        return Failure::none;
    }
    if (barrier_)
    {
        barrier_(); // may end the run: then the batch stays out of the file, unjournalled
    }
    Failure first = Failure::none;
    for (const auto& span : dirty_)
    {
        const std::span<const std::uint8_t> bytes(window_.get() + (span.offset - windowStart_),
                                                  span.length);
        const auto kind = file_.writeAt(span.offset, bytes);
        if (first == Failure::none)
        {
            first = kind;
        }
    }
    dirty_.clear();
    return first;
}

WadFile::Failure WadFile::close()
{
    const auto kind = flush();
    file_.close();
    windowLength_ = 0;
    dirty_.clear();
    return kind;
}

} // namespace lvlshift
