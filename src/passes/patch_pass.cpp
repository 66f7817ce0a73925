#include "passes/patch_pass.h"

#include "core/error_traps.h"
#include "passes/progress.h"
#include "wad/directory_scan.h"

namespace lvlshift
{

namespace
{

std::string name9(std::string name)
{
    name.resize(std::max<std::size_t>(name.size(), 9), ' ');
    return name;
}

} // namespace

std::string cleanPatchName(std::string_view field)
{
    return entryKey(field);
}

void renamePatches(RunState& state, EditSession& session)
{
    session.beginSection("#PATCH CHANGES (Type, Doom II, Doom I)", 38);
    std::int32_t patchChanges = 0;
    openPatchLine(state);
    for (int i = 0; i <= state.patchLast; ++i)
    {
        redrawPatchLine(state, patchChanges, i);
        const auto& rule = state.patches[static_cast<std::size_t>(i)];
        if (rule.entryOffset == 0 || rule.targetPresent)
        {
            continue;
        }
        ++patchChanges;
        DirEntry entry;
        auto& wad = session.wad();
        insist(state, WadAccess::read, wad.readDirEntryAt(rule.entryOffset, entry),
               [&] { return wad.readDirEntryAt(rule.entryOffset, entry); });
        const std::string original = entry.name;
        const std::string oldName = cleanPatchName(rule.fromName);
        const std::string newName = cleanPatchName(rule.toName);
        entry.name = storeName(newName);
        session.rename(rule.entryOffset, entry, original, storeName(oldName) == original,
                       "#P " + name9(newName) + name9(oldName));
        endIfInterrupted(state);
    }
    closePatchLine(state, patchChanges);
}

} // namespace lvlshift
