/*
 * Keeps a directory's entries in file order beside a count of entries per name key. Both
 * constructors fill the list and then have index() build the counts. From then on replace()
 * changes the two together, and holdsName() relies on them agreeing. File offsets become list
 * positions in indexAt(), which turns away any offset that is not the start of an entry.
 */
#include "model/wad_directory.h"

#include "model/lump_names.h"

#include <cstring>

namespace lvlshift
{

WadDirectory::WadDirectory(std::int64_t directoryOffset, std::span<const std::uint8_t> bytes)
    : directoryOffset_(directoryOffset)
{
    entries_.reserve(bytes.size() / dirEntrySize);
    // Only whole entries pass the bound: 40 bytes give entries at 0 and 16, and the last 8 bytes
    // are dropped.
    for (std::size_t at = 0; at + dirEntrySize <= bytes.size(); at += dirEntrySize)
    {
        DirEntryBytes entry;
        std::memcpy(entry.data(), bytes.data() + at, dirEntrySize);
        entries_.push_back(decodeDirEntry(entry));
    }
    index();
}

WadDirectory::WadDirectory(std::int64_t directoryOffset, std::vector<DirEntry> entries)
    : directoryOffset_(directoryOffset), entries_(std::move(entries))
{
    index();
}

void WadDirectory::index()
{
    held_.clear();
    held_.reserve(entries_.size());
    for (const auto& entry : entries_)
    {
        // Counted rather than just noted, because several entries may share one key, and replacing
        // one must not make the others' name vanish.
        ++held_[nameKey(entry.name)];
    }
}

std::string WadDirectory::nameKey(std::string_view name)
{
    return trimToLeadingRun(upperCase(name));
}

std::int32_t WadDirectory::entryOffsetOf(std::int32_t index) const
{
    // The directory lies inside the file, so an entry's offset fits where the file does.
    return static_cast<std::int32_t>(directoryOffset_ +
                                     static_cast<std::int64_t>(dirEntrySize) * index);
}

std::int64_t WadDirectory::indexAt(std::int64_t entryOffset) const
{
    const std::int64_t from = entryOffset - directoryOffset_;
    const auto size = static_cast<std::int64_t>(dirEntrySize);
    // With the directory at 100 and two entries, 116 gives 1, while 84, 108 and 132 give -1. The
    // sign needs its own test, since -16 % 16 is 0 too.
    if (from < 0 || from % size != 0 || from / size >= static_cast<std::int64_t>(entries_.size()))
    {
        return -1;
    }
    return from / size;
}

const DirEntry* WadDirectory::entryAt(std::int64_t entryOffset) const
{
    const std::int64_t index = indexAt(entryOffset);
    return index < 0 ? nullptr : &entries_[static_cast<std::size_t>(index)];
}

bool WadDirectory::holdsName(std::string_view name, std::int64_t self) const
{
    const std::string key = nameKey(name);
    const auto found = held_.find(key);
    if (found == held_.end())
    {
        return false;
    }
    const DirEntry* own = entryAt(self);
    // The entry at self is taken off only if it was counted under this key. A self that names no
    // entry takes nothing off.
    const std::int32_t others = found->second - (own && nameKey(own->name) == key ? 1 : 0);
    return others > 0;
}

void WadDirectory::replace(std::int64_t entryOffset, const DirEntry& entry)
{
    const std::int64_t index = indexAt(entryOffset);
    if (index < 0)
    {
        return;
    }
    auto& held = entries_[static_cast<std::size_t>(index)];
    // The old name must leave the counts before held is overwritten, as its key is worked out from
    // there.
    if (const auto old = held_.find(nameKey(held.name)); old != held_.end() && --old->second == 0)
    {
        held_.erase(old);
    }
    held = entry;
    ++held_[nameKey(held.name)];
}

} // namespace lvlshift
