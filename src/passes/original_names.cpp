#include "passes/original_names.h"

#include "core/error_traps.h"

namespace lvlshift
{

void restoreOriginalNames(RunState& state, EditSession& session)
{
    const std::int64_t first = state.header.directoryOffset;
    const std::int64_t end =
        first + static_cast<std::int64_t>(dirEntrySize) * std::max(state.header.lumpCount, 0);
    auto& wad = session.wad();
    for (int i = 0; i <= state.originalNameLast; ++i)
    {
        const auto& original = state.originalNames[static_cast<std::size_t>(i)];
        const std::int64_t at = original.entryOffset;
        if (at < first || at >= end || (at - first) % static_cast<std::int64_t>(dirEntrySize) != 0)
        {
            continue; // not an entry of this directory: an edited journal, or another WAD's
        }
        const auto entryOffset = static_cast<std::int32_t>(at);
        DirEntry entry;
        insist(state, WadAccess::read, wad.readDirEntryAt(entryOffset, entry),
               [&] { return wad.readDirEntryAt(entryOffset, entry); });
        if (entry.name != original.name)
        {
            const std::string current = entry.name;
            entry.name = original.name;
            session.rename(entryOffset, entry, current, true, {});
        }
        endIfInterrupted(state);
    }
}

} // namespace lvlshift
