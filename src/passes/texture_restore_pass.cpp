#include "passes/texture_restore_pass.h"

#include "passes/progress.h"
#include "passes/texture_replace_pass.h"
#include "platform/files.h"
#include "run/error_traps.h"

#include <cstdlib>
#include <cstring>

namespace lvlshift
{

std::int32_t recordNumber(std::string_view line, std::size_t from, std::size_t width)
{
    if (line.size() <= from)
    {
        return 0;
    }
    std::string_view digits = line.substr(from, width);
    while (!digits.empty() && digits.front() == ' ')
    {
        digits.remove_prefix(1);
    }
    std::int32_t value = 0;
    for (const char c : digits)
    {
        if (c < '0' || c > '9')
        {
            break;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

std::int32_t roundedRecordCount(std::int32_t lumpSize)
{
    const std::int64_t size = lumpSize;
    const std::int64_t magnitude = size < 0 ? -size : size;
    std::int64_t quotient = magnitude / 30;
    const std::int64_t remainder = magnitude % 30;
    if (remainder > 15 || (remainder == 15 && quotient % 2 == 1))
    {
        ++quotient;
    }
    return static_cast<std::int32_t>(size < 0 ? -quotient : quotient);
}

void restoreWallTextures(RunState& state)
{
    const auto replacements = replacementNames(state);
    ScanCache cache;
    platform::TextReader journal;
    std::string line;
    bool current = false;
    if (const auto kind = journal.open(state.dataPath); kind != platform::FailureKind::none)
    {
        reportFailure(state, kind);
    }
    else
    {
        while ((current = journal.nextLine(line)) && line.compare(0, 3, "#R ") != 0)
        {
        }
    }
    for (int level = 0; level <= state.mapLast; ++level)
    {
        const auto slot = static_cast<std::size_t>(level);
        auto& changes = state.levelChanges[slot];
        auto& records = state.levelSideDefs[slot];
        changes = 0;
        records = 0;
        const auto& map = state.maps[slot];
        openLevelLine(state, "Restoring Level ", trimToLeadingRun(map.marker.name), 0, 0);
        const std::int32_t lumpOffset = map.lumps[sidedefs].lumpOffset;
        const std::int32_t lumpSize = map.lumps[sidedefs].lumpSize;
        const std::int64_t wholeRecords = lumpSize > 0 ? lumpSize / 30 : 0;
        while (current && recordNumber(line, 3, 2) == level + 1)
        {
            const std::int64_t k = static_cast<std::int64_t>(recordNumber(line, 6, 6)) - 1;
            // A line naming a record outside the lump (an edited journal) is passed over.
            if (k >= 0 && k < wholeRecords &&
                state.wad.sideDefInside(lumpOffset, static_cast<std::int32_t>(k)))
            {
                const auto index = static_cast<std::int32_t>(k);
                SideDefBytes bytes{};
                if (const auto kind = state.wad.readSideDefBytes(lumpOffset, index, bytes);
                    kind != platform::FailureKind::none)
                {
                    reportFailure(state, kind);
                }
                else
                {
                    records = index + 1;
                    constexpr std::array<std::size_t, 3> markColumns = {14, 17, 20};
                    constexpr std::array<char, 3> marks = {'A', 'B', 'R'};
                    std::uint8_t marked = 0;
                    for (std::size_t f = 0; f < marks.size(); ++f)
                    {
                        if (line.size() > markColumns[f] && line[markColumns[f]] == marks[f])
                        {
                            marked = static_cast<std::uint8_t>(marked | 1u << f);
                        }
                    }
                    const auto& outcome =
                        cache.outcome(state, level, bytes, marked, ScanMode::restore, replacements);
                    changes += outcome.changes;
                    std::memcpy(bytes.data() + 4, outcome.names.data(), outcome.names.size());
                    // Written back whether or not a field changed: the journal named it.
                    if (const auto kind = state.wad.writeSideDefBytes(lumpOffset, index, bytes);
                        kind != platform::FailureKind::none)
                    {
                        reportFailure(state, kind);
                    }
                    redrawLevelLine(state, changes, records, k);
                }
            }
            current = journal.nextLine(line);
            endIfInterrupted(state);
        }
        records = roundedRecordCount(lumpSize);
        closeLevelLine(state, changes, records);
    }
    journal.close();
}

} // namespace lvlshift
