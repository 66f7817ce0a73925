#include "passes/patch_pass.h"

#include "core/error_traps.h"
#include "model/journal_records.h"
#include "passes/name_clash.h"
#include "passes/progress.h"
#include "wad/directory_scan.h"

#include <algorithm>

namespace lvlshift
{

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
        const std::string newName = cleanPatchName(rule.toName);
        // A new name a lump cannot have (a NUL or a sign inside it) would be found by no
        // restore: the entry keeps its name.
        const bool clean =
            !newName.empty() &&
            std::all_of(newName.begin(), newName.end(), [](char c) { return isLumpNameChar(c); });
        // Nor does it get a name the next run's scan would take for a level marker, music or a
        // demo: that run would put the records of the levels that follow into the wrong ones.
        // A restore only gives back the name the lump had before, whatever it looks like.
        const bool takenForLump =
            !state.options.restore && scanTakesForMapMusicOrDemo(storeName(newName));
        if (rule.entryOffset == 0 || rule.targetPresent || !clean || takenForLump)
        {
            continue;
        }
        auto& wad = session.wad();
        DirEntry entry = *directoryOf(state, wad).entryAt(rule.entryOffset);
        // An earlier pass renamed this lump already (a rule for a music or demo name): two
        // renames of one lump could not be undone in order. A level marker the map pass left
        // alone (MAP05) keeps its name too: without it the next run would number the levels
        // after it differently from the journal.
        if (entryKey(entry.name) != entryKey(rule.fromName) ||
            (!state.options.restore && (isMapMarkerName(entry.name) ||
                                        directoryHoldsName(state, wad, newName, rule.entryOffset))))
        {
            continue;
        }
        ++patchChanges;
        const std::string original = entry.name;
        const std::string oldName = cleanPatchName(rule.fromName);
        entry.name = storeName(newName);
        session.rename(rule.entryOffset, entry, original, storeName(oldName) == original,
                       formatPatchRecord(newName, oldName));
        endIfInterrupted(state);
    }
    closePatchLine(state, patchChanges);
}

} // namespace lvlshift
