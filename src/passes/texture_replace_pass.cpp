#include "passes/texture_replace_pass.h"

#include "core/error_traps.h"
#include "data/journal.h"
#include "passes/progress.h"
#include "passes/record_numbers.h"
#include "data/texture_order.h"
#include "model/scan_cache.h"
#include "platform/signals.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <vector>

namespace lvlshift
{

namespace
{

// The journal is cut where a page of the file ends, when a kill stops its write.
constexpr std::uint64_t journalPage = 4096;

// Record numbers beyond this do not fit the journal's six columns.
constexpr std::int32_t maxRecordsPerLevel = 999999;

// The longest text of one record: its "#R " line and an "#O " line for each field, with their
// line ends.
constexpr std::size_t originalLineSize = originalLineLength + 2;
constexpr std::size_t recordTextSize = recordLineLength + 2 + sideDefFieldCount * originalLineSize;

// "#R " and the level's number, the first six columns of each of its record lines.
std::array<char, recordNumberAt> levelColumns(int level)
{
    std::array<char, recordNumberAt> columns = {'#', 'R', ' ', ' ', ' ', ' '};
    putDigits(columns.data() + recordLevelAt + recordLevelWidth, level + 1);
    return columns;
}

// "#R " with the level and record numbers and the three field groups, then an "#O " line for
// each field whose original bytes the journal must carry; the length of the text.
std::size_t formatRecords(char* out, const std::array<char, recordNumberAt>& level,
                          std::uint64_t number, const ScanOutcome& outcome,
                          const std::uint8_t* original, std::uint8_t keepOriginal)
{
    // Both digits of every byte value: one lookup per byte of a kept original.
    static constexpr auto digitPairs = []
    {
        constexpr char hex[] = "0123456789ABCDEF";
        std::array<std::array<char, 2>, 256> pairs{};
        for (std::size_t byte = 0; byte < pairs.size(); ++byte)
        {
            pairs[byte] = {hex[byte >> 4], hex[byte & 0xF]};
        }
        return pairs;
    }();
    // The same bytes as the "## ######" format gives: levels and record numbers always fit.
    // The number's word is stored whole; the field groups that follow overwrite its NULs.
    std::memcpy(out, level.data(), level.size());
    std::memcpy(out + recordNumberAt, &number, sizeof number);
    std::memcpy(out + recordNumbersEnd, outcome.recordTail.data(), outcome.recordTail.size());
    std::size_t length = recordLineLength + 2;
    if (keepOriginal == 0)
    {
        return length;
    }
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        if ((keepOriginal >> f & 1) != 0)
        {
            char* line = out + length;
            // The record line's numbers, its groups as unmarked, the field and the bytes.
            std::memcpy(line, originalTag.data(), originalTag.size());
            std::memcpy(line + recordLevelAt, out + recordLevelAt,
                        recordNumbersEnd - recordLevelAt);
            std::memcpy(line + recordNumbersEnd, " -- -- --  ",
                        originalLetterAt - recordNumbersEnd);
            line[originalLetterAt] = sideDefFieldLetters[f];
            line[originalLetterAt + 1] = ' ';
            for (std::size_t b = 0; b < nameSize; ++b)
            {
                std::memcpy(line + originalDigitsAt + 2 * b,
                            digitPairs[original[nameSize * f + b]].data(), 2);
            }
            line[originalLineLength] = '\r';
            line[originalLineLength + 1] = '\n';
            length += originalLineSize;
        }
    }
    return length;
}

struct ByteRange
{
    std::int64_t begin;
    std::int64_t end;
};

// The SIDEDEFS lumps of the levels before this one that overlap its own. Their records were
// this run's already (a lump two levels share): changing one again could chain two rules,
// which no restore could undo in the right order. A lump without bytes held no record: it
// overlaps nothing, wherever its offset points.
std::vector<ByteRange> earlierLumps(const RunState& state, int level)
{
    const auto& own = state.maps[static_cast<std::size_t>(level)].lumps[sidedefs];
    const ByteRange mine{own.lumpOffset, static_cast<std::int64_t>(own.lumpOffset) + own.lumpSize};
    std::vector<ByteRange> overlapping;
    for (int earlier = 0; earlier < level; ++earlier)
    {
        const auto& lump = state.maps[static_cast<std::size_t>(earlier)].lumps[sidedefs];
        if (lump.lumpSize <= 0)
        {
            continue;
        }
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
    const RuleSet rules(textureRulesOf(state));
    const RuleSet reverse = rules.turnedRound();
    ScanCache cache(rules, ScanMode::replace, &reverse, state.options.keepLabels);
    constexpr std::uint8_t allFields = 7;
    auto& wad = session.wad();
    static_assert(recordTextSize <= EditSession::recordRoomLimit);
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
        const std::int32_t count = static_cast<std::int32_t>(std::clamp<std::int64_t>(
            lumpSize / static_cast<std::int64_t>(sideDefSize), 0, maxRecordsPerLevel));
        RecordNumberText numbers;
        const auto columns = levelColumns(level);
        const auto shared = earlierLumps(state, level);
        // The counters live in registers while the level runs; the run state gets them where
        // they show (a redraw on a terminal, the finished line, an interrupt's report).
        std::int32_t changed = 0;
        std::int32_t seen = 0;
        bool labelKept = state.labelKept;
        const bool redrawn = progressRedrawn(state);
        const auto settle = [&]
        {
            changes = changed;
            records = seen;
            state.labelKept = labelKept;
        };
        // One record as the file holds it; its changed names go back in place.
        const auto convert = [&](std::int32_t k, const std::uint8_t* record)
        {
            ++seen;
            const std::span<const std::uint8_t, sideDefNamesSize> names(record + sideDefNamesAt,
                                                                        sideDefNamesSize);
            const auto& outcome = cache.outcome(names, allFields);
            changed += outcome.changes;
            labelKept = labelKept || outcome.labelKept;
            if (outcome.replaced != 0)
            {
                const std::int64_t at = static_cast<std::int64_t>(lumpOffset) +
                                        static_cast<std::int64_t>(sideDefSize) * k;
                // A record cut in two by a page can be left half written: every changed field
                // of it keeps its original in the journal.
                std::uint8_t keep =
                    outcome.keepOriginal |
                    (EditSession::spansPage(at, sideDefSize) ? outcome.replaced : 0);
                // A kill can cut the journal at a page boundary inside a record's lines, before
                // the record's write: a restore must then tell them from a whole record's. So
                // a record whose lines could come within a byte of a boundary carries every
                // changed field's original, and fewer originals where the journal ends at a
                // boundary mean a cut record, whose write never happened.
                if ((session.journalOffset() & (journalPage - 1)) + recordTextSize >=
                    journalPage - 1)
                {
                    keep = outcome.replaced;
                }
                // The journal lines go in place into the journal, the names into the file.
                const auto length =
                    formatRecords(session.recordRoom(recordTextSize), columns,
                                  numbers.columns(k + 1), outcome, record + sideDefNamesAt, keep);
                session.rewriteNames(at + static_cast<std::int64_t>(sideDefNamesAt),
                                     outcome.names.data(), length);
            }
            // The line's clock is looked at every so many records: records take nanoseconds.
            if (redrawn && (seen & (redrawStride - 1)) == 0)
            {
                settle();
                redrawLevelLine(state, changed, seen, k);
            }
            if (platform::interruptRequested())
            {
                settle();
                endIfInterrupted(state);
            }
        };
        if (shared.empty() && wad.sideDefsInside(lumpOffset, 0, count))
        {
            // The records are taken where the window holds them, as many at a time as it does.
            for (std::int32_t k = 0; k < count;)
            {
                const std::int64_t at = static_cast<std::int64_t>(lumpOffset) +
                                        static_cast<std::int64_t>(sideDefSize) * k;
                const auto held = session.view(
                    at, sideDefSize * static_cast<std::size_t>(count - k), sideDefSize);
                if (held.size() < sideDefSize)
                {
                    break; // not reached: the WAD's report ends a run whose read fails
                }
                const auto* record = held.data();
                for (auto n = held.size() / sideDefSize; n > 0; --n, ++k, record += sideDefSize)
                {
                    convert(k, record);
                }
            }
        }
        else
        {
            for (std::int32_t k = 0; k < count; ++k)
            {
                if (!wad.sideDefInside(lumpOffset, k) ||
                    overlapsAny(shared,
                                static_cast<std::int64_t>(lumpOffset) +
                                    static_cast<std::int64_t>(sideDefSize) * k,
                                static_cast<std::int64_t>(sideDefSize)))
                {
                    continue;
                }
                SideDefBytes bytes{};
                if (const auto kind = wad.readSideDefBytes(lumpOffset, k, bytes);
                    kind != platform::FailureKind::none)
                {
                    insist(state, WadAccess::read, kind,
                           [&] { return wad.readSideDefBytes(lumpOffset, k, bytes); });
                }
                convert(k, bytes.data());
            }
        }
        settle();
        closeLevelLine(state, changes, records);
    }
}

} // namespace lvlshift
