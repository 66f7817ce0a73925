#include "passes/name_clash.h"

#include "core/error_traps.h"

#include <string>

namespace lvlshift
{

bool directoryHoldsName(RunState& state, WadFile& wad, std::string_view name, std::int32_t self)
{
    const std::string wanted = trimToLeadingRun(upperCase(name));
    for (std::int32_t i = 0; i < state.header.lumpCount; ++i)
    {
        const std::int32_t at = wad.entryOffsetOf(i);
        if (at == self)
        {
            continue;
        }
        // Reads see the names renamed so far: the WAD file keeps its pending writes.
        DirEntry entry;
        insist(state, WadAccess::read, wad.readDirEntryAt(at, entry),
               [&] { return wad.readDirEntryAt(at, entry); });
        // Names mostly differ in their first character: only the others are compared whole.
        const char first = entry.name.front() >= 'a' && entry.name.front() <= 'z'
                               ? static_cast<char>(entry.name.front() - 'a' + 'A')
                               : entry.name.front();
        if (!wanted.empty() && first != wanted.front())
        {
            continue;
        }
        if (trimToLeadingRun(upperCase(entry.name)) == wanted)
        {
            return true;
        }
    }
    return false;
}

std::optional<std::string> newEntryName(RunState& state, WadFile& wad, const std::string& name,
                                        std::string_view key, std::int32_t entryOffset,
                                        NameTable table, char tag)
{
    if (!state.restoreMayRename(tag, name))
    {
        return std::nullopt;
    }
    auto newName = table(key, state.options.restore);
    if (newName && !state.options.restore && directoryHoldsName(state, wad, *newName, entryOffset))
    {
        return std::nullopt;
    }
    return newName;
}

bool tableGivesBack(NameTable table, std::string_view renamed, const std::string& original,
                    bool restore)
{
    const auto back = table(renamed, !restore);
    return back && storeName(*back) == original;
}

} // namespace lvlshift
