/*
 * Walks the WAD's directory once and notes in the run state its levels, music, demos with their
 * headers, and the entry of each patch rule. The directory is loaded on first use, so the WAD's
 * header must have been read by then. Rule names and entry names are compared only as keys from
 * entryKey. Each scan first clears what an earlier one found; the "last" counters hold the index
 * of the last filled slot, -1 for none.
 */
#include "wad/directory_scan.h"

#include "core/error_traps.h"
#include "model/demo_names.h"

#include <deque>
#include <string_view>
#include <unordered_map>

namespace lvlshift
{

namespace
{

void recordMusicAndDemo(RunState& state, WadFile& wad, const DirEntry& entry,
                        std::int32_t entryOffset)
{
    // The counter is raised before use, so the first find goes to slot 0; once the slots are full,
    // further names are passed over.
    if (isMusicName(entry.name) && state.musicLast < musicSlots - 1)
    {
        state.music[static_cast<std::size_t>(++state.musicLast)] = {entry, entryOffset};
    }
    if (isDemoLumpName(entry.name, state.options.restore) && state.demoLast < demoSlots - 1)
    {
        const auto slot = static_cast<std::size_t>(++state.demoLast);
        state.demos[slot] = {entry, entryOffset};
        auto& header = state.demoHeaders[slot];
        // A header that would run past the end of the file comes back as zeros, without a failure.
        insist(state, WadAccess::read, wad.readDemoHeader(entry.lumpOffset, header),
               [&] { return wad.readDemoHeader(entry.lumpOffset, header); });
        // The bytes move from the back, so none is overwritten before it is copied: 2, 1, 1
        // becomes 102, 2, 1, 1. The bytes after the fourth stay where they are.
        if (header.bytes[0] < 103)
        {
            // An old demo has no version byte: it starts with the skill.
            header.bytes[3] = header.bytes[2];
            header.bytes[2] = header.bytes[1];
            header.bytes[1] = header.bytes[0];
            header.bytes[0] = 102;
        }
    }
}

} // namespace

const WadDirectory& directoryOf(RunState& state, WadFile& wad)
{
    if (!wad.directoryLoaded())
    {
        insist(state, WadAccess::read, wad.loadDirectory(), [&] { return wad.loadDirectory(); });
    }
    return wad.directory();
}

std::string entryKey(std::string_view name)
{
    return trimToLastAllowed(upperCase(trimBlanks(name)));
}

void scanDirectory(RunState& state, WadFile& wad)
{
    // Each key keeps, in table order, the patch rules still waiting for an entry.
    std::unordered_map<std::string, std::deque<int>> waitingRules;
    // The rules by new name; a restore only puts back names the conversion took away.
    std::unordered_multimap<std::string, int> rulesByTarget;
    // Done even when the rules are bypassed, so that nothing of an earlier scan remains. The
    // offset stays 0 for a rule that finds no entry.
    for (auto& rule : state.patches)
    {
        rule.entryOffset = 0;
        rule.targetPresent = false;
    }
    if (!state.options.bypassTextures)
    {
        for (int r = 0; r <= state.patchLast; ++r)
        {
            const auto& rule = state.patches[static_cast<std::size_t>(r)];
            const std::string from = entryKey(rule.fromName);
            const std::string to = entryKey(rule.toName);
            waitingRules[from].push_back(r);
            // A rule that keeps its name would meet its own source entry and take it for a target
            // already present.
            if (!state.options.restore && to != from)
            {
                rulesByTarget.emplace(to, r);
            }
        }
    }
    state.mapLast = -1;
    state.musicLast = -1;
    state.demoLast = -1;

    const auto& directory = directoryOf(state, wad);
    const std::int32_t lumpCount = directory.size();
    for (std::int32_t i = 0; i < lumpCount; ++i)
    {
        DirEntry entry = directory.entry(i);
        std::int32_t entryOffset = directory.entryOffsetOf(i);
        if (!rulesByTarget.empty())
        {
            const auto [first, last] = rulesByTarget.equal_range(entryKey(entry.name));
            for (auto rule = first; rule != last; ++rule)
            {
                state.patches[static_cast<std::size_t>(rule->second)].targetPresent = true;
            }
        }
        if (!waitingRules.empty())
        {
            // One entry serves one rule: of two rules for WALL01, the first gets the first such
            // entry and the second the next. After that the key is gone.
            if (const auto found = waitingRules.find(entryKey(entry.name));
                found != waitingRules.end())
            {
                state.patches[static_cast<std::size_t>(found->second.front())].entryOffset =
                    entryOffset;
                found->second.pop_front();
                if (found->second.empty())
                {
                    waitingRules.erase(found);
                }
            }
        }
        if (isMapMarkerName(entry.name) && state.mapLast < mapSlots - 1)
        {
            auto& map = state.maps[static_cast<std::size_t>(++state.mapLast)];
            map = MapEntry{};
            map.marker = entry;
            map.markerEntryOffset = entryOffset;
            // A marker takes the entries of a whole level, and keeps the eight of them it knows.
            for (std::size_t consumed = 0; consumed < levelLumpNames.size() && i + 1 < lumpCount;
                 ++consumed)
            {
                // This moves the outer loop's index as well, so these entries are neither matched
                // against patch rules nor taken for markers.
                ++i;
                entry = directory.entry(i);
                if (const int slot = levelLumpSlot(entry.name); slot >= 0)
                {
                    map.lumps[static_cast<std::size_t>(slot)] = entry;
                }
            }
            entryOffset = directory.entryOffsetOf(i);
        }
        recordMusicAndDemo(state, wad, entry, entryOffset);
    }
}

} // namespace lvlshift
