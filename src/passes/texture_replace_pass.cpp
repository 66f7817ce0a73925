#include "passes/texture_replace_pass.h"

#include "core/error_traps.h"
#include "passes/progress.h"
#include "passes/texture_match.h"

#include <charconv>
#include <cstring>
#include <iterator>
#include <vector>

namespace lvlshift
{

namespace
{

// Record numbers beyond this do not fit the journal's six columns.
constexpr std::int32_t maxRecordsPerLevel = 999999;
constexpr std::size_t recordLineSize = 21;

// Right-aligned digits ending just before end; the field was filled with blanks.
void putDigits(char* end, std::int64_t value)
{
    char digits[20];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    const auto length = static_cast<std::size_t>(written - digits);
    std::memcpy(end - length, digits, length);
}

// "#R " with the level and record numbers and the three field groups, then an "#O " line for
// each field whose original bytes the journal must carry.
void appendRecords(std::string& lines, int level, std::int32_t number, const ScanOutcome& outcome,
                   const std::uint8_t* original, std::uint8_t keepOriginal)
{
    // The same bytes as the "## ######" format gives: levels and record numbers always fit.
    char line[recordLineSize];
    std::memcpy(line, "#R                   ", recordLineSize);
    putDigits(line + 5, level + 1);
    putDigits(line + 12, number);
    std::memcpy(line + 12, " -- -- --", 9);
    const std::string_view numbers(line + 3, 9);
    const auto start = lines.size();
    lines.append(line, recordLineSize);
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        if ((outcome.replaced >> f & 1) != 0)
        {
            lines[start + 12 + 3 * f + 1] = outcome.types[f];
            lines[start + 12 + 3 * f + 2] = sideDefFieldLetters[f];
        }
    }
    lines += "\r\n";
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        if ((keepOriginal >> f & 1) != 0)
        {
            lines += "#O ";
            lines += numbers;
            lines += " -- -- -- ";
            lines += sideDefFieldLetters[f];
            lines += ' ';
            lines += hexName(
                std::string_view(reinterpret_cast<const char*>(original + nameSize * f), nameSize));
            lines += "\r\n";
        }
    }
}

struct ByteRange
{
    std::int64_t begin;
    std::int64_t end;
};

// The SIDEDEFS lumps of the levels before this one that overlap its own. Their records were
// this run's already (a lump two levels share): changing one again could chain two rules,
// which no restore could undo in the right order.
std::vector<ByteRange> earlierLumps(const RunState& state, int level)
{
    const auto& own = state.maps[static_cast<std::size_t>(level)].lumps[sidedefs];
    const ByteRange mine{own.lumpOffset, static_cast<std::int64_t>(own.lumpOffset) + own.lumpSize};
    std::vector<ByteRange> overlapping;
    for (int earlier = 0; earlier < level; ++earlier)
    {
        const auto& lump = state.maps[static_cast<std::size_t>(earlier)].lumps[sidedefs];
        const ByteRange range{lump.lumpOffset,
                              static_cast<std::int64_t>(lump.lumpOffset) + lump.lumpSize};
        if (range.begin < mine.end && mine.begin < range.end)
        {
            overlapping.push_back(range);
        }
    }
    return overlapping;
}

bool overlapsAny(const std::vector<ByteRange>& ranges, std::int64_t at, std::int64_t length)
{
    for (const auto& range : ranges)
    {
        if (range.begin < at + length && at < range.end)
        {
            return true;
        }
    }
    return false;
}

} // namespace

void replaceWallTextures(RunState& state, EditSession& session)
{
    session.beginSection(
        "#WALL TEXTURE CHANGES ('#R ', Level Index, SideDEFS#, Type, Abv, Blw, Reg)", 75);
    const RuleSet rules(state);
    const RuleSet reverse = RuleSet::reversed(state);
    ScanCache cache(rules, ScanMode::replace, &reverse);
    constexpr std::uint8_t allFields = 7;
    auto& wad = session.wad();
    std::string lines;
    for (int level = 0; level <= state.mapLast; ++level)
    {
        const auto slot = static_cast<std::size_t>(level);
        auto& changes = state.levelChanges[slot];
        auto& records = state.levelSideDefs[slot];
        changes = 0;
        records = 0;
        const auto& map = state.maps[slot];
        openLevelLine(state, "Replacing Level ", trimToLeadingRun(map.marker.name), 0, 0);
        const std::int32_t lumpOffset = map.lumps[sidedefs].lumpOffset;
        const std::int64_t lumpSize = map.lumps[sidedefs].lumpSize;
        const auto shared = earlierLumps(state, level);
        for (std::int32_t k = 0;
             static_cast<std::int64_t>(sideDefSize) * (k + 1) <= lumpSize && k < maxRecordsPerLevel;
             ++k)
        {
            if (!wad.sideDefInside(lumpOffset, k) ||
                (!shared.empty() && overlapsAny(shared,
                                                static_cast<std::int64_t>(lumpOffset) +
                                                    static_cast<std::int64_t>(sideDefSize) * k,
                                                static_cast<std::int64_t>(sideDefSize))))
            {
                continue;
            }
            SideDefBytes bytes{};
            insist(state, WadAccess::read, wad.readSideDefBytes(lumpOffset, k, bytes),
                   [&] { return wad.readSideDefBytes(lumpOffset, k, bytes); });
            ++records;
            const std::span<const std::uint8_t, sideDefNamesSize> names(
                bytes.data() + sideDefNamesAt, sideDefNamesSize);
            const auto& outcome = cache.outcome(state, level, names, allFields);
            changes += outcome.changes;
            state.labelKept = state.labelKept || outcome.labelKept;
            if (outcome.replaced != 0)
            {
                const std::int64_t at = static_cast<std::int64_t>(lumpOffset) +
                                        static_cast<std::int64_t>(sideDefSize) * k;
                // A record cut in two by a page can be left half written: every changed field
                // of it keeps its original in the journal.
                const std::uint8_t keep =
                    outcome.keepOriginal |
                    (EditSession::spansPage(at, sideDefSize) ? outcome.replaced : 0);
                lines.clear();
                appendRecords(lines, level, k + 1, outcome, bytes.data() + sideDefNamesAt, keep);
                std::memcpy(bytes.data() + sideDefNamesAt, outcome.names.data(), sideDefNamesSize);
                session.rewrite(lumpOffset, k, bytes, lines);
            }
            redrawLevelLine(state, changes, records, k);
            endIfInterrupted(state);
        }
        closeLevelLine(state, changes, records);
    }
}

} // namespace lvlshift
