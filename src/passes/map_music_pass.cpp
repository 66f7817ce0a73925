/*
 * Goes through the scanned map markers, then the music entries, and asks newEntryName for each
 * one's new name. A name it gets is stored in the entry and passed to the session's rename with
 * the old name and a record line; without one, only a record line is written. The map pass also
 * keeps the lowest level seen in state.warpTarget. An empty list, its last index below 0, returns
 * before the section heading is written.
 */
#include "passes/map_music_pass.h"

#include "core/error_traps.h"
#include "model/journal_records.h"
#include "model/level_names.h"
#include "passes/name_clash.h"
#include "platform/console.h"

namespace lvlshift
{

namespace
{

void show(const RunState& state, std::string_view text)
{
    if (!state.options.quiet)
    {
        platform::print(text);
    }
}

void showLine(const RunState& state, std::string_view text)
{
    if (!state.options.quiet)
    {
        platform::printLine(text);
    }
}

// The launcher starts at the lowest level: digits 4 and 5 of MAPxy, or "e m" of EeMm.
void updateWarpTarget(RunState& state, const std::string& name)
{
    // MAP07 gives "07", and on a restore E1M3 gives "1 3". The name must have at least four
    // characters, as they are picked by position.
    const std::string level =
        state.options.restore ? std::string{name[1], ' ', name[3]} : name.substr(3, 2);
    // Within one form the digits stand in fixed columns, so comparing text orders levels as
    // numbers do: "07" comes before "12".
    if (level < state.warpTarget)
    {
        state.warpTarget = level;
    }
}

} // namespace

void renameMaps(RunState& state, EditSession& session)
{
    // Cleared before the early return, so that a run without maps leaves an empty target.
    state.warpTarget.clear();
    if (state.mapLast < 0)
    {
        return;
    }
    session.beginSection("#MAP CHANGES (Type, Doom I, Doom II)", 36);
    // The highest value of each form, so that a lower level replaces it in the loop.
    state.warpTarget = state.options.restore ? "9 9" : "99";
    for (int m = 0; m <= state.mapLast; ++m)
    {
        auto& map = state.maps[static_cast<std::size_t>(m)];
        show(state, "Checking Map " + trimToLeadingRun(map.marker.name) + "...");
        if (const auto newName =
                newEntryName(state, session.wad(), map.marker.name, map.marker.name,
                             map.markerEntryOffset, translateMapName, 'E'))
        {
            // Copied before the marker is overwritten: the rename, the check of the way back and
            // the record all need the old name.
            const std::string original = map.marker.name;
            map.marker.name = storeName(*newName);
            session.rename(
                map.markerEntryOffset, map.marker, original,
                tableGivesBack(translateMapName, map.marker.name, original, state.options.restore),
                formatMapRecord(original, map.marker.name));
            showLine(state, "changed to " + map.marker.name);
        }
        else
        {
            session.writeLine(formatMapRecord(map.marker.name, std::nullopt));
            showLine(state, "remains unchanged!!");
        }
        // Runs after the rename and for unchanged maps too, so the target follows the names the
        // entries end up with.
        updateWarpTarget(state, map.marker.name);
        endIfInterrupted(state);
    }
}

void renameMusic(RunState& state, EditSession& session)
{
    if (state.musicLast < 0)
    {
        return;
    }
    session.beginSection("#MUSIC CHANGES (Type, Doom I, Doom II)", 38);
    for (int m = 0; m <= state.musicLast; ++m)
    {
        auto& music = state.music[static_cast<std::size_t>(m)];
        // The trimmed name serves as table key as well as for display; newEntryName still gets the
        // full field as the entry's name.
        const std::string shown = trimToLeadingRun(music.entry.name);
        show(state, "Checking Music " + shown + "...");
        if (const auto newName = newEntryName(state, session.wad(), music.entry.name, shown,
                                              music.entryOffset, translateMusicName, 'M'))
        {
            const std::string original = music.entry.name;
            music.entry.name = storeName(*newName);
            session.rename(
                music.entryOffset, music.entry, original,
                tableGivesBack(translateMusicName, *newName, original, state.options.restore),
                formatMusicRecord(original, *newName));
            showLine(state, "changed to " + music.entry.name);
        }
        else
        {
            session.writeLine(formatMusicRecord(music.entry.name, std::nullopt));
            showLine(state, "remains unchanged!!");
        }
        // Asked only once the entry's rename and record line have been handed to the session, not
        // between them.
        endIfInterrupted(state);
    }
}

} // namespace lvlshift
