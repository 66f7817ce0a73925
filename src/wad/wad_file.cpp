/*
 * Gives access to the WAD through one window of file bytes that serves as read cache and write
 * buffer alike. Writes change the window and are noted as dirty spans; flush calls the barrier,
 * then writes the spans to the file. Since the spans point into the window, it may move only after
 * a flush that succeeded. The header must be read before the directory is loaded or a SIDEDEF's
 * position is checked, for both rely on the kept copy.
 */
#include "wad/wad_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace lvlshift
{

namespace
{

// Also the limit for a single read or write through the window: a longer one could never be held
// in full and fails.
constexpr std::size_t windowSize = 1024 * 1024;

} // namespace

bool namesWadType(const WadHeader& header)
{
    return header.wadType == "IWAD" || header.wadType == "PWAD";
}

// Drops what belonged to the file before: the window's contents, the gathered writes and the
// directory. The barrier stays set.
WadFile::Failure WadFile::openReadWrite(std::string_view path)
{
    wroteAny_ = false;
    windowLength_ = 0;
    windowStart_ = 0;
    dirty_.clear();
    directory_ = WadDirectory();
    directoryLoaded_ = false;
    return file_.openReadWrite(path);
}

WadFile::Failure WadFile::readHeader(WadHeader& header, std::size_t& count)
{
    std::array<std::uint8_t, headerSize> bytes{};
    const auto kind = file_.readAt(0, bytes, count);
    // A file shorter than the header is no failure here: the caller's header and the kept one stay
    // as they were, and the caller must look at count.
    if (kind == Failure::none && count == headerSize)
    {
        header = decodeHeader(bytes);
        header_ = header;
    }
    return kind;
}

bool WadFile::liesInside(std::int64_t offset, std::int64_t length) const
{
    // Ranges that end exactly at the end of the file count as inside, an empty one at that point
    // too.
    return offset >= 0 && length >= 0 && offset + length <= file_.size();
}

// A negative lump count is taken as 0 and gives an empty directory that counts as loaded. On a
// failure directoryLoaded_ is not set, so a later call can try again.
WadFile::Failure WadFile::loadDirectory()
{
    std::vector<std::uint8_t> bytes(dirEntrySize *
                                    static_cast<std::size_t>(std::max(header_.lumpCount, 0)));
    // An entry's offset is 32 bits wide wherever the run names it (the journal too): a
    // directory that reaches past that cannot be read entry by entry.
    if (!bytes.empty() && static_cast<std::int64_t>(header_.directoryOffset) +
                                  static_cast<std::int64_t>(bytes.size() - dirEntrySize) >
                              std::numeric_limits<std::int32_t>::max())
    {
        return Failure::other;
    }
    if (bytes.size() > windowSize)
    {
        // Too large for the window: one read of its own, after the writes it must see.
        if (!file_.isOpen() ||
            !liesInside(header_.directoryOffset, static_cast<std::int64_t>(bytes.size())))
        {
            return Failure::other;
        }
        // Written bytes may so far be in the window only, and this read goes past the window to
        // the file.
        if (const auto kind = flush(); kind != Failure::none)
        {
            return kind;
        }
        std::size_t count = 0;
        if (const auto kind = file_.readAt(header_.directoryOffset, bytes, count);
            kind != Failure::none)
        {
            return kind;
        }
        if (count < bytes.size())
        {
            return Failure::other;
        }
    }
    else if (!bytes.empty())
    {
        // Through the window, as any read: lumps that follow the directory come with it.
        if (const auto kind = readBytes(header_.directoryOffset, bytes); kind != Failure::none)
        {
            return kind;
        }
    }
    directory_ = WadDirectory(header_.directoryOffset, bytes);
    directoryLoaded_ = true;
    return Failure::none;
}

bool WadFile::sideDefInside(std::int32_t lumpOffset, std::int32_t index) const
{
    // Worked out in 64 bits, since offset plus index times size can leave the 32-bit range. With
    // 30-byte records, index 2 of a lump at 1000 covers 1060 to 1089, and a directory that starts
    // at 1090 does not touch it.
    const std::int64_t at =
        static_cast<std::int64_t>(lumpOffset) + static_cast<std::int64_t>(sideDefSize) * index;
    constexpr auto length = static_cast<std::int64_t>(sideDefSize);
    if (!liesInside(at, length) || at < static_cast<std::int64_t>(headerSize))
    {
        return false;
    }
    const std::int64_t directoryStart = header_.directoryOffset;
    const std::int64_t directoryEnd =
        directoryStart + static_cast<std::int64_t>(dirEntrySize) * std::max(header_.lumpCount, 0);
    return at + length <= directoryStart || at >= directoryEnd;
}

bool WadFile::sideDefsInside(std::int32_t lumpOffset, std::int64_t first, std::int64_t count) const
{
    // No records means nothing that could lie outside, so even a bad lump offset passes.
    if (count <= 0)
    {
        return true;
    }
    const std::int64_t at =
        static_cast<std::int64_t>(lumpOffset) + static_cast<std::int64_t>(sideDefSize) * first;
    const std::int64_t length = static_cast<std::int64_t>(sideDefSize) * count;
    if (!liesInside(at, length) || at < static_cast<std::int64_t>(headerSize))
    {
        return false;
    }
    const std::int64_t directoryStart = header_.directoryOffset;
    const std::int64_t directoryEnd =
        directoryStart + static_cast<std::int64_t>(dirEntrySize) * std::max(header_.lumpCount, 0);
    return at + length <= directoryStart || at >= directoryEnd || directoryEnd == directoryStart;
}

// The slower path of view, taken when the window does not hold the minimum. It may move the
// window, which ends earlier views, and may flush and so call the barrier.
WadFile::Failure WadFile::viewAfresh(std::int64_t offset, std::size_t length, std::size_t minimum,
                                     std::span<const std::uint8_t>& bytes)
{
    // Cleared first, so that the caller has an empty view after a failure.
    bytes = {};
    if (!file_.isOpen() || !liesInside(offset, static_cast<std::int64_t>(minimum)))
    {
        return Failure::other;
    }
    if (!inWindow(offset, minimum))
    {
        if (const auto kind = loadWindow(offset, minimum); kind != Failure::none)
        {
            return kind;
        }
    }
    // The view may be shorter than asked: with a file of 1000 bytes, offset 960, length 60 and
    // minimum 30, the window holds 40 bytes from there, and 40 are given.
    const auto held =
        static_cast<std::size_t>(windowStart_ + static_cast<std::int64_t>(windowLength_) - offset);
    bytes = std::span<const std::uint8_t>(window_.get() + (offset - windowStart_),
                                          std::min(length, held));
    return Failure::none;
}

// Tests only that the record lies inside the file; whether it is clear of the header and the
// directory is for sideDefInside to tell.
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
        // Not a failure, so one demo entry with a bad offset does not stop the scan.
        return Failure::none;
    }
    return readBytes(lumpOffset, header.bytes);
}

// The offset must lie inside the file, which the callers check first. If the flush fails, the old
// window and its dirty spans stay in place for another try.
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
    // Near the end of the file the window is shorter: half a megabyte before the end, it holds
    // only that half.
    const auto size = std::min<std::int64_t>(windowSize, file_.size() - offset);
    std::size_t count = 0;
    const auto kind =
        file_.readAt(offset, std::span(window_.get(), static_cast<std::size_t>(size)), count);
    windowLength_ = count;
    windowStart_ = offset;
    if (kind != Failure::none)
    {
        // The buffer may be partly overwritten, so none of it may count as held any longer.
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
    // The window also holds writes not yet flushed, so a read sees them.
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
    const std::int64_t end = offset + static_cast<std::int64_t>(bytes.size());
    // A span of 8 bytes at 1000 ends at 1008, and a write of 8 at 5000 is within 4096 of that: the
    // span grows to 4008 bytes. A write that starts before the last span gets a span of its own;
    // where spans overlap, both take their bytes from the window, so the newest go out.
    if (!dirty_.empty() && offset >= dirty_.back().offset &&
        offset <= dirty_.back().offset + static_cast<std::int64_t>(dirty_.back().length) + mergeGap)
    {
        // The window holds the file's own bytes between the two.
        auto& back = dirty_.back();
        back.length = static_cast<std::size_t>(
            std::max(end, back.offset + static_cast<std::int64_t>(back.length)) - back.offset);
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
    std::size_t written = 0;
    Failure kind = Failure::none;
    for (; written < dirty_.size(); ++written)
    {
        // The spans are found relative to the window's start, which has not moved since they were
        // gathered.
        const auto& span = dirty_[written];
        const std::span<const std::uint8_t> bytes(window_.get() + (span.offset - windowStart_),
                                                  span.length);
        // A write that fails part way has changed the file all the same: its journal and
        // backup must stay.
        if (kind = file_.writeAt(span.offset, bytes, &wroteAny_); kind != Failure::none)
        {
            break;
        }
        wroteAny_ = true;
    }
    // Spans already written go, the failed one and those behind it stay: if the third of five
    // fails, three remain.
    dirty_.erase(dirty_.begin(), dirty_.begin() + static_cast<std::ptrdiff_t>(written));
    return kind;
}

// The file is closed and the gathered writes are dropped even when the flush fails. A caller who
// wants to try again must call flush first, and close after it.
WadFile::Failure WadFile::close()
{
    const auto kind = flush();
    file_.close();
    windowLength_ = 0;
    dirty_.clear();
    return kind;
}

} // namespace lvlshift
