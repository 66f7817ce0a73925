#include "passes/texture_restore_pass.h"

#include "core/error_traps.h"
#include "model/journal_records.h"
#include "passes/progress.h"
#include "passes/record_numbers.h"
#include "data/texture_order.h"
#include "model/scan_cache.h"
#include "platform/files.h"
#include "platform/signals.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace lvlshift
{

namespace
{

// Whether 16 hex digits spell the 8 bytes: compared as text, which is quicker than reading
// the digits.
bool spellsBytes(const char* digits, const std::uint8_t* bytes)
{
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
    char text[2 * nameSize];
    for (std::size_t b = 0; b < nameSize; ++b)
    {
        std::memcpy(text + 2 * b, digitPairs[bytes[b]].data(), 2);
    }
    return std::memcmp(text, digits, sizeof text) == 0;
}

// The original bytes an "#O " line gives back, into the names of its record; the bit of the
// field it gave, 0 for none. A replay over the original finds them in the record as it lies
// (held, when given), which is looked at first.
std::uint8_t takeOriginal(std::string_view line, std::span<std::uint8_t, sideDefNamesSize> names,
                          const std::uint8_t* held = nullptr)
{
    const auto original = originalFieldColumns(line);
    if (!original)
    {
        return 0;
    }
    const std::size_t f = original->field;
    const std::size_t at = nameSize * f;
    if (held != nullptr && spellsBytes(original->digits.data(), held + at))
    {
        std::memcpy(names.data() + at, held + at, nameSize);
        return static_cast<std::uint8_t>(1u << f);
    }
    if (!nameFromHex(original->digits,
                     std::span<std::uint8_t, nameSize>(names.data() + at, nameSize)))
    {
        return 0;
    }
    return static_cast<std::uint8_t>(1u << f);
}

// A kill that stops a conversion while it writes its journal leaves the file ending at a page
// boundary, perhaps inside the lines of the record in hand, whose write never happened then.
// The conversion gives a record whose lines come near a boundary every changed field's
// original, so a record without them all ends two bytes or more before one: a record at the
// end of a journal that ends at a boundary, with fewer originals than marked fields (its own
// line cut short, too), was cut, and its names are as they were.
constexpr std::uint64_t journalPage = 4096;

bool endsAtPage(const platform::TextReader& journal)
{
    return journal.bytesRead() % journalPage == 0;
}

// Whether the line after a record's originals is the end of a cut journal: none, or an
// original cut short.
bool cutAfterOriginals(const platform::TextReader& journal, bool current, std::string_view line)
{
    const auto begun = std::min(line.size(), originalTag.size());
    const bool cutOriginal =
        journal.lineTorn() && line.substr(0, begun) == originalTag.substr(0, begun);
    return (!current || cutOriginal) && endsAtPage(journal);
}

} // namespace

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

namespace
{

enum class Walk
{
    restore, // the DOOM I names back
    replay,  // the conversion's names again
    check,   // only whether a replay would find a field holding its conversion already
};

// What a restore or a replay does to the records the journal's lines name, level by level.
// A check writes and shows nothing and stops at the first field that still holds what the
// conversion wrote; its result says whether it found one.
template <Walk walk> bool walkRecords(RunState& state, EditSession& session)
{
    constexpr bool restore = walk == Walk::restore;
    const RuleSet rules(textureRulesOf(state));
    // A replay cannot tell from a field alone whether it holds its original or its conversion
    // (with rules in a chain a name can be both): it works out the record's originals as a
    // restore does, the journal's kept originals in place, and gives the marked fields what
    // the conversion gave that record, with the conversion's /L. A field that holds it
    // already is left as it is.
    std::optional<RuleSet> reverse;
    if (!restore)
    {
        reverse.emplace(rules.turnedRound());
    }
    ScanCache cache(rules, restore ? ScanMode::restore : ScanMode::replay,
                    restore ? nullptr : &*reverse, state.journalKeptLabels);
    auto& wad = session.wad();
    platform::TextReader journal;
    std::string_view line;
    bool current = false;
    if (const auto kind = journal.open(state.dataPath); kind != platform::FailureKind::none)
    {
        endForUnreadableJournal(kind);
    }
    // A read that fails is no end of the journal: the records after it would stay as they are.
    // Asked only when no line came, it costs the loop nothing.
    const auto nextLine = [&journal, &line]
    {
        if (journal.nextLine(line)) [[likely]]
        {
            return true;
        }
        if (journal.failure() != platform::FailureKind::none) [[unlikely]]
        {
            endForUnreadableJournal(journal.failure());
        }
        return false;
    };
    while ((current = nextLine()) && !isRecordLine(line))
    {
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
        // The level's two columns as a conversion writes them, tried before they are read.
        const char levelText[2] = {level + 1 < 10 ? ' ' : static_cast<char>('0' + (level + 1) / 10),
                                   static_cast<char>('0' + (level + 1) % 10)};
        const auto ofLevel = [&](std::string_view text)
        {
            return (level < recordLevelLargest && text.size() > recordLevelAt + 1 &&
                    text[recordLevelAt] == levelText[0] &&
                    text[recordLevelAt + 1] == levelText[1]) ||
                   recordLevel(text) == level + 1;
        };
        // Record lines mostly number the records one after the other: the next number's text
        // is compared before the columns are read as digits.
        RecordNumberText expected;
        std::int32_t previous = 0;
        // Most lumps lie whole inside the file, clear of the header and the directory: then
        // a record number inside the lump needs no other check.
        const bool allInside = wad.sideDefsInside(lumpOffset, 0, wholeRecords);
        // The line's clock is looked at every so many records: records take nanoseconds.
        const bool redrawn = progressRedrawn(state);
        std::int32_t taken = 0;
        while (current && ofLevel(line))
        {
            // A journal may name record 999999: the number after it has no text.
            const bool predicted = previous < RecordNumberText::largest &&
                                   line.size() >= recordNumbersEnd &&
                                   expected.heldBy(line.data(), previous + 1);
            const std::int32_t number = predicted ? previous + 1 : recordNumber(line);
            previous = number;
            const std::int64_t k = static_cast<std::int64_t>(number) - 1;
            // A line naming a record outside the lump (an edited journal) is passed over, and
            // so, outside a restore, is an original without its record line before it.
            const bool original = isOriginalLine(line);
            if ((original && !restore) || k < 0 || k >= wholeRecords ||
                (!allInside && !wad.sideDefInside(lumpOffset, static_cast<std::int32_t>(k))))
            {
                current = nextLine();
                endIfInterrupted(state);
                continue;
            }
            const auto index = static_cast<std::int32_t>(k);
            // The names are taken from the read window and go back there: the rest of the
            // record is never changed.
            const std::int64_t namesAt = static_cast<std::int64_t>(lumpOffset) +
                                         static_cast<std::int64_t>(sideDefSize) * k +
                                         static_cast<std::int64_t>(sideDefNamesAt);
            // The outcome is looked up on the names as the window holds them.
            const std::span<const std::uint8_t, sideDefNamesSize> held(
                session.view(namesAt, sideDefNamesSize, sideDefNamesSize).data(), sideDefNamesSize);
            std::uint8_t marks = 0;
            if (!original)
            {
                records = index + 1;
                marks = recordMarks(line);
            }
            // The originals the conversion kept for this record follow its line: the level's
            // and the number's columns as a conversion writes them are compared as text first.
            const auto sameRecord = [&](std::string_view next)
            {
                return (level < recordLevelLargest && next.size() >= recordNumbersEnd &&
                        next[recordLevelAt] == levelText[0] &&
                        next[recordLevelAt + 1] == levelText[1] &&
                        expected.heldBy(next.data(), number)) ||
                       (ofLevel(next) && recordNumber(next) == number);
            };
            if constexpr (restore)
            {
                std::array<std::uint8_t, sideDefNamesSize> names;
                std::int32_t recordChanges = 0;
                if (original)
                {
                    std::memcpy(names.data(), held.data(), sideDefNamesSize);
                    takeOriginal(line, names);
                }
                else
                {
                    const auto& outcome = cache.outcome(held, marks);
                    recordChanges = outcome.changes;
                    std::memcpy(names.data(), outcome.names.data(), sideDefNamesSize);
                }
                current = nextLine();
                std::uint8_t originalFields = 0;
                while (current && isOriginalLine(line) && sameRecord(line))
                {
                    originalFields |= takeOriginal(line, names);
                    current = nextLine();
                }
                // Written back whether or not a field changed: the journal named it.
                // Mostly a whole line follows: then the record's lines are whole too.
                if ((current && !journal.lineTorn()) || (marks & ~originalFields) == 0 ||
                    !cutAfterOriginals(journal, current, line))
                {
                    changes += recordChanges;
                    session.rewriteNames(namesAt, names.data(), 0);
                }
            }
            else
            {
                // The kept originals decide the record: they are read before its outcome.
                std::array<std::uint8_t, sideDefNamesSize> originals;
                std::uint8_t kept = 0;
                current = nextLine();
                while (current && isOriginalLine(line) && sameRecord(line))
                {
                    kept |= takeOriginal(line, originals, held.data());
                    current = nextLine();
                }
                if ((!current || journal.lineTorn()) && (marks & ~kept) != 0 &&
                    cutAfterOriginals(journal, current, line))
                {
                    continue;
                }
                const auto& outcome = kept == 0 ? cache.outcome(held, marks)
                                                : cache.replayed(held, marks, originals, kept);
                if (walk == Walk::check && outcome.holdsConversion != 0)
                {
                    journal.close();
                    return true;
                }
                // Counted as the conversion counted the fields rewritten: a replay over the
                // original shows the conversion's figures, one over the converted WAD none.
                if (walk == Walk::replay && outcome.rewritten != 0)
                {
                    changes += outcome.changes;
                    session.rewriteNames(namesAt, outcome.names.data(), 0);
                }
            }
            if (redrawn && (++taken & (redrawStride - 1)) == 0)
            {
                redrawLevelLine(state, changes, records, k);
            }
            if (platform::interruptRequested())
            {
                endIfInterrupted(state);
            }
        }
        records = roundedRecordCount(lumpSize);
        closeLevelLine(state, changes, records);
    }
    journal.close();
    return false;
}

} // namespace

void restoreWallTextures(RunState& state, EditSession& session)
{
    if (state.options.restore)
    {
        walkRecords<Walk::restore>(state, session);
    }
    else
    {
        walkRecords<Walk::replay>(state, session);
    }
}

bool wallsHoldConversion(RunState& replay, EditSession& session)
{
    return walkRecords<Walk::check>(replay, session);
}

} // namespace lvlshift
