#pragma once

#include "model/wad_records.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lvlshift
{

// A WAD's directory as one run sees it: the entries in order with their file offsets, and the
// names they hold. A name the run gives goes in as it reaches the file, so that whether a name
// is held already is one look-up, never a walk of the directory.
class WadDirectory
{
public:
    WadDirectory() = default;
    // From the directory's bytes as they lie at directoryOffset in the file: 16 bytes an entry
    // (a short rest is no entry).
    WadDirectory(std::int64_t directoryOffset, std::span<const std::uint8_t> bytes);
    WadDirectory(std::int64_t directoryOffset, std::vector<DirEntry> entries);

    std::int32_t size() const
    {
        return static_cast<std::int32_t>(entries_.size());
    }
    const DirEntry& entry(std::int32_t index) const
    {
        return entries_[static_cast<std::size_t>(index)];
    }
    std::int32_t entryOffsetOf(std::int32_t index) const;
    // The entry that starts at this file offset; nullptr when none does.
    const DirEntry* entryAt(std::int64_t entryOffset) const;

    // Whether an entry other than the one at `self` has `name`, compared as an engine looks a
    // name up: up to the first character a name cannot hold, without regard to case.
    bool holdsName(std::string_view name, std::int64_t self) const;
    // The entry at entryOffset now is `entry` in the file (a rename was written); an offset
    // that names no entry changes nothing.
    void replace(std::int64_t entryOffset, const DirEntry& entry);

    // The form in which holdsName compares two names.
    static std::string nameKey(std::string_view name);

private:
    std::int64_t indexAt(std::int64_t entryOffset) const;
    void index();

    std::int64_t directoryOffset_ = 0;
    std::vector<DirEntry> entries_;
    // Each name's key, with the number of entries that hold it.
    std::unordered_map<std::string, std::int32_t> held_;
};

} // namespace lvlshift
