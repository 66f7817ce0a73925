#include "passes/original_names.h"

#include "core/error_traps.h"
#include "wad/directory_scan.h"

namespace lvlshift
{

namespace
{

// Whether the record names an entry of this directory; an edited journal, or another WAD's,
// may name anything.
bool isEntryOffset(const RunState& state, std::int64_t at)
{
    const std::int64_t first = state.header.directoryOffset;
    const std::int64_t end =
        first + static_cast<std::int64_t>(dirEntrySize) * std::max(state.header.lumpCount, 0);
    return at >= first && at < end && (at - first) % static_cast<std::int64_t>(dirEntrySize) == 0;
}

// Whether name is what a write cut at the page inside the name field leaves between the
// original and the given name: the bytes before the page's end from one, the rest from the
// other.
bool tornBetween(const std::string& name, const OriginalName& original, std::int64_t nameAt)
{
    const auto before =
        static_cast<std::size_t>(EditSession::pageSize - nameAt % EditSession::pageSize);
    if (before >= nameSize || original.given.size() != nameSize || name == original.name ||
        name == original.given)
    {
        return false;
    }
    const auto joined = [before](const std::string& head, const std::string& tail)
    { return head.substr(0, before) + tail.substr(before); };
    return name == joined(original.name, original.given) ||
           name == joined(original.given, original.name);
}

// Reads the entry the original names, when it is one of this directory; true when its name
// is torn.
bool readsTorn(RunState& state, WadFile& wad, const OriginalName& original, DirEntry& entry)
{
    if (!isEntryOffset(state, original.entryOffset))
    {
        return false;
    }
    const auto entryOffset = static_cast<std::int32_t>(original.entryOffset);
    entry = *directoryOf(state, wad).entryAt(entryOffset);
    return tornBetween(entry.name, original, static_cast<std::int64_t>(entryOffset) + 8);
}

} // namespace

void mendTornNames(RunState& state, EditSession& session)
{
    for (int i = 0; i <= state.originalNameLast; ++i)
    {
        const auto& original = state.originalNames[static_cast<std::size_t>(i)];
        if (DirEntry entry; readsTorn(state, session.wad(), original, entry))
        {
            const std::string current = entry.name;
            entry.name = original.name;
            session.rename(static_cast<std::int32_t>(original.entryOffset), entry, current, true,
                           {});
        }
        endIfInterrupted(state);
    }
}

bool holdsTornName(RunState& state, WadFile& wad)
{
    for (int i = 0; i <= state.originalNameLast; ++i)
    {
        if (DirEntry entry;
            readsTorn(state, wad, state.originalNames[static_cast<std::size_t>(i)], entry))
        {
            return true;
        }
    }
    return false;
}

void restoreOriginalNames(RunState& state, EditSession& session)
{
    auto& wad = session.wad();
    for (int i = 0; i <= state.originalNameLast; ++i)
    {
        const auto& original = state.originalNames[static_cast<std::size_t>(i)];
        // Under /B the patch pass did not run: a patch keeps its name until a full restore.
        if (!isEntryOffset(state, original.entryOffset) ||
            (state.options.bypassTextures && original.tag == 'P'))
        {
            continue;
        }
        const auto entryOffset = static_cast<std::int32_t>(original.entryOffset);
        DirEntry entry = *directoryOf(state, wad).entryAt(entryOffset);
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
