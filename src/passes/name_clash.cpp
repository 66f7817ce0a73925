/*
 * Settles an entry's new name in steps: the restore's permission, the name table, then a search of
 * the directory for a clash.
 */
#include "passes/name_clash.h"

#include "wad/directory_scan.h"

#include <string>

namespace lvlshift
{

bool directoryHoldsName(RunState& state, WadFile& wad, std::string_view name, std::int32_t self)
{
    // The directory holds the names renamed so far: each rename goes into it.
    return directoryOf(state, wad).holdsName(name, self);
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
    // The entry's own offset is left out of the search, so its present name is no clash. A clash
    // and a name the table lacks look the same to the caller.
    if (newName && !state.options.restore && directoryHoldsName(state, wad, *newName, entryOffset))
    {
        return std::nullopt;
    }
    return newName;
}

bool tableGivesBack(NameTable table, std::string_view renamed, const std::string& original,
                    bool restore)
{
    // Negating restore runs the table the opposite way; no result counts as not given back.
    const auto back = table(renamed, !restore);
    return back && storeName(*back) == original;
}

} // namespace lvlshift
