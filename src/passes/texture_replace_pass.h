#pragma once

#include "run/run_state.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace lvlshift
{

// A SIDEDEFS texture field as the rules see it: blanks gone, upper case, "-" kept as the
// mark of no texture, otherwise the run of lump-name characters from the start.
std::string cleanTextureName(std::string_view field);
// What a field receives from a rule: its toName cleaned and NUL-padded.
std::string replacementName(const TextureRule& rule);

enum class ScanMode
{
    replace, // rules of type L are kept under /L
    restore, // only marked fields, and the rule type does not matter
};

// One SIDEDEFS record while the rules are matched against it.
struct RecordScan
{
    struct Field
    {
        std::string* value = nullptr;
        std::string cleaned;
        bool resolved = false;
        bool replaced = false;
        bool marked = true; // restore: the journal names this field
        char type = ' ';
    };

    SideDef record;
    std::array<Field, 3> fields; // upper, lower, middle

    explicit RecordScan(const SideDef& read);
    RecordScan(const RecordScan&) = delete;
    RecordScan& operator=(const RecordScan&) = delete;
};

// The scan's outcome depends on the three names alone (and, in a restore, on which fields
// the journal marks): records that repeat a combination take it from here.
class ScanCache
{
public:
    static constexpr std::size_t namesSize = 3 * nameSize;
    using Names = std::array<std::uint8_t, namesSize>;
    struct Outcome
    {
        Names names{};
        std::array<char, 3> types{};
        std::uint8_t replaced = 0; // bit f: field f received a replacement
        std::int32_t changes = 0;
        bool labelKept = false;
    };

    ScanCache();
    // The outcome for the names at bytes 4 to 27 of a record, worked out on a miss.
    const Outcome& outcome(RunState& state, int level, const SideDefBytes& bytes,
                           std::uint8_t marks, ScanMode mode,
                           const std::vector<std::string>& replacements);

private:
    struct Slot
    {
        bool used = false;
        std::uint8_t marks = 0;
        Names key{};
        Outcome outcome;
    };
    std::vector<Slot> slots_;
    const Slot* last_ = nullptr;
};

int scanStartIndex(const RunState& state, const RecordScan& scan);
// Matches the record against the sorted rules; counts each replacement in levelChanges[level].
void scanRecord(RunState& state, int level, RecordScan& scan, ScanMode mode,
                const std::vector<std::string>& replacements);
std::vector<std::string> replacementNames(const RunState& state);

// "#R " with the level and record numbers and the three field groups.
struct JournalRecord
{
    std::array<char, 21> bytes{};
    std::string_view text() const
    {
        return {bytes.data(), bytes.size()};
    }
};
JournalRecord journalRecord(int level, std::int32_t number, const ScanCache::Outcome& outcome);

void replaceWallTextures(RunState& state);

} // namespace lvlshift
