#include "passes/map_music_pass.h"

#include "data/journal.h"
#include "names/level_names.h"
#include "platform/console.h"
#include "run/error_traps.h"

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

void rewriteEntry(RunState& state, std::int32_t entryOffset, const DirEntry& entry)
{
    if (const auto kind = state.wad.writeDirEntry(entryOffset, entry);
        kind != platform::FailureKind::none)
    {
        reportFailure(state, kind);
    }
}

// The launcher starts at the lowest level: digits 4 and 5 of MAPxy, or "e m" of EeMm.
void updateWarpTarget(RunState& state, const std::string& name)
{
    const std::string level =
        state.options.restore ? std::string{name[1], ' ', name[3]} : name.substr(3, 2);
    if (level < state.warpTarget)
    {
        state.warpTarget = level;
    }
}

} // namespace

void renameMaps(RunState& state)
{
    state.warpTarget.clear();
    if (state.mapLast < 0)
    {
        return;
    }
    beginSection(state, "#MAP CHANGES (Type, Doom I, Doom II)", 36);
    state.warpTarget = state.options.restore ? "9 9" : "99";
    for (int m = 0; m <= state.mapLast; ++m)
    {
        auto& map = state.maps[static_cast<std::size_t>(m)];
        show(state, "Checking Map " + trimToLeadingRun(map.marker.name) + "...");
        journalWrite(state, "#E " + map.marker.name + " ");
        if (const auto newName = translateMapName(map.marker.name, state.options.restore))
        {
            map.marker.name = storeName(*newName);
            rewriteEntry(state, map.markerEntryOffset, map.marker);
            journalWriteLine(state, map.marker.name);
            showLine(state, "changed to " + map.marker.name);
        }
        else
        {
            journalWriteLine(state, "unchanged!");
            showLine(state, "remains unchanged!!");
        }
        updateWarpTarget(state, map.marker.name);
        endIfInterrupted(state);
    }
}

void renameMusic(RunState& state)
{
    if (state.musicLast < 0)
    {
        return;
    }
    beginSection(state, "#MUSIC CHANGES (Type, Doom I, Doom II)", 38);
    for (int m = 0; m <= state.musicLast; ++m)
    {
        auto& music = state.music[static_cast<std::size_t>(m)];
        const std::string shown = trimToLeadingRun(music.entry.name);
        show(state, "Checking Music " + shown + "...");
        journalWrite(state, "#M " + music.entry.name + " ");
        if (const auto newName = translateMusicName(shown, state.options.restore))
        {
            music.entry.name = storeName(*newName);
            rewriteEntry(state, music.entryOffset, music.entry);
            journalWriteLine(state, *newName + std::string(nameSize, '\0'));
            showLine(state, "changed to " + music.entry.name);
        }
        else
        {
            journalWriteLine(state, "unchanged!");
            showLine(state, "remains unchanged!!");
        }
        endIfInterrupted(state);
    }
}

} // namespace lvlshift
