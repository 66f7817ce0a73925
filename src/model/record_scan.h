#pragma once

#include "model/field_memo.h"
#include "model/rule_set.h"

#include <algorithm>
#include <bit>
#include <array>
#include <cstdint>
#include <span>

namespace lvlshift
{

enum class ScanMode
{
    replace, // rules of type L are kept under /L
    restore, // only marked fields, and the rule type does not matter
    // Marked fields get what the conversion gave the record that a restore would give back:
    // what the conversion wrote, whether the record holds its originals or that already.
    replay,
};

// What matching the rules does to one record; the same for every record with its names. A
// restore-mode cache fills in only the names, replaced and changes; a replay-mode one the
// names, rewritten, changes (what the conversion counted in the fields it rewrites), replaced
// (the fields it rewrites that the conversion counted) and holdsConversion.
struct ScanOutcome
{
    std::array<std::uint8_t, sideDefNamesSize> names{};
    std::array<char, sideDefFieldCount> types{};
    std::uint8_t replaced = 0; // bit f: field f received a replacement
    // Bit f: a restore from the journal could not give field f back byte for byte (the rules
    // give another spelling, or they would change the field had the write not happened), so
    // the journal carries its original bytes.
    std::uint8_t keepOriginal = 0;
    std::int32_t changes = 0;
    bool labelKept = false;
    // Replay, bit f: field f holds what the conversion wrote there, which is not its original.
    std::uint8_t holdsConversion = 0;
    std::uint8_t rewritten = 0; // replay, bit f: field f gets other bytes
    // Columns 12 on of the record's "#R " line, its line end included: the three field groups.
    std::array<char, 11> recordTail{};
};

// A record's scan against its sorted rules, from the fields' memos: what a conversion
// (replace), a restore (only the marked fields) or a replay does to its three names.
void scanRecord(const RuleSet& rules, FieldMemo& memo,
                std::span<const std::uint8_t, sideDefNamesSize> names, std::uint8_t marks,
                ScanMode mode, bool keepLabels, ScanOutcome& outcome);

// Per field, what scanRecord's conversion gives it: its bytes after the scan, its last rule
// (-1 for none) and whether a label of type L was kept there.
struct FieldConversion
{
    std::uint64_t bits = 0;
    std::int32_t lastRule = -1;
    bool labelKept = false;
};
std::array<FieldConversion, sideDefFieldCount>
convertedFields(const RuleSet& rules, FieldMemo& memo,
                std::span<const std::uint8_t, sideDefNamesSize> names, bool keepLabels);

// The steps of a scan, shared by scanRecord and the scan cache's shortcuts.
namespace scan
{

// The rule of every scan: a record's scan tries the sorted rules from its start (the first
// rule of the smallest name's first letter; "A" when that is "-") to the rule that settles
// the last field still open (the first rule at or after its name), and each field ends with
// the last of those rules that begins with its name.
struct Window
{
    std::int32_t from = 0;
    std::int32_t last = 0; // the last rule tried; below from when none is
};

// An empty field counts as beyond every character: the smallest is a minimum, which needs
// no branch on names that mix at random.
inline std::int32_t startOf(const RuleSet& rules, const FieldEntries& fields)
{
    constexpr unsigned none = 0x100;
    unsigned smallest = none;
    for (const auto* field : fields)
    {
        const unsigned front = field->empty ? none : static_cast<unsigned char>(field->front);
        smallest = std::min(smallest, front);
    }
    return rules.startIndex((smallest == none || smallest == '-') ? 'A'
                                                                  : static_cast<char>(smallest));
}

// Marked fields stay open until settled; unmarked ones too when openUnmarked (a conversion
// tries every field, and one it never tries is never settled).
inline Window windowOf(const RuleSet& rules, const FieldEntries& fields, std::uint8_t marks,
                       bool openUnmarked)
{
    const std::int32_t count = static_cast<std::int32_t>(rules.rules().size());
    Window window;
    window.from = startOf(rules, fields);
    if (window.from >= count)
    {
        window.last = window.from - 1;
        return window;
    }
    // Selects rather than branches: the records that come here mix their names at random.
    std::int32_t last = window.from;
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        const bool marked = (marks >> f & 1) != 0;
        const bool open = !fields[f]->settled && (marked || openUnmarked);
        const std::int32_t settledAt = marked ? std::int32_t{fields[f]->first} : count;
        last = std::max(last, open ? settledAt : window.from);
    }
    window.last = std::min(last, count - 1);
    return window;
}

// The rules of the window that begin with the field's name: [begin, end).
struct Range
{
    std::int32_t begin = 0;
    std::int32_t end = 0;
};
inline Range rangeOf(const Window& window, const FieldMemo::Entry& field)
{
    return {std::max<std::int32_t>(window.from, field.first),
            std::min<std::int32_t>(window.last + 1, field.matchEnd)};
}

// What a field meets in its range, its 8 bytes being value before: it takes each rule's
// name in turn, a label aside when labels are kept.
struct FieldChain
{
    std::uint64_t value;
    char type = ' ';            // the rule type of its last change
    std::int32_t lastRule = -1; // the rule of its last change, -1 for none
    std::int32_t changes = 0;
    bool labelKept = false;
};
inline FieldChain chainOf(const RuleSet& rules, std::uint64_t value, Range range,
                          bool keepLabelRules)
{
    FieldChain chain{value};
    const auto all = rules.rules();
    for (std::int32_t i = range.begin; i < range.end; ++i)
    {
        const char ruleType = all[static_cast<std::size_t>(i)].ruleType;
        if (keepLabelRules && ruleType == 'L')
        {
            chain.labelKept = true;
        }
        else if (rules.replacementBits(i) != chain.value)
        {
            chain.value = rules.replacementBits(i);
            ++chain.changes;
            chain.type = ruleType;
            chain.lastRule = i;
        }
    }
    return chain;
}

// chainOf's value where no label is kept: the last rule's name, in one step.
inline std::uint64_t endValueOf(const RuleSet& rules, std::uint64_t value, Range range)
{
    return range.begin < range.end ? rules.replacementBits(range.end - 1) : value;
}

// scanRecord's outcome from each field's entry and its 8 bytes; lastRule[f] is the rule that
// gave field f its last value, -1 for none; fieldChanges, when given, the replacements of
// each field.
void scanFields(const RuleSet& rules, const FieldEntries& fields,
                const std::array<std::uint64_t, sideDefFieldCount>& values, std::uint8_t marks,
                ScanMode mode, bool keepLabels, ScanOutcome& outcome,
                std::array<std::int32_t, sideDefFieldCount>& lastRule,
                std::array<std::int32_t, sideDefFieldCount>* fieldChanges = nullptr);

// The names a restore-mode scan gives the marked fields, and nothing else of its outcome.
std::array<std::uint64_t, sideDefFieldCount>
restoredNames(const RuleSet& rules, const FieldEntries& fields,
              std::array<std::uint64_t, sideDefFieldCount> values, std::uint8_t marks);

// The one rule a marked field meets whatever the rest of its record holds, or -1 for none;
// false when the rest of the record decides.
bool ruleAlone(FieldMemo& memo, const std::uint8_t* field, std::int32_t& rule);

// The record line's columns 12 on (" tl tl tl\r\n") from the outcome's replaced fields and
// their rule types.
void describe(ScanOutcome& outcome);

// Where a field's rule type lies in the first 8 bytes of " tl tl tl\r\n", as a shift of a
// little-endian word.
constexpr std::array<unsigned, sideDefFieldCount> typeShifts = {8, 32, 56};

// The record line's field groups for each set of replaced fields, rule types left out.
struct RecordTail
{
    std::uint64_t head;
    std::uint32_t tail;
};
constexpr auto recordTails = []
{
    std::array<RecordTail, 1u << sideDefFieldCount> tails{};
    for (unsigned replaced = 0; replaced < tails.size(); ++replaced)
    {
        std::array<std::uint8_t, 11> text = {' ', '-', '-', ' ',  '-', '-',
                                             ' ', '-', '-', '\r', '\n'};
        for (std::size_t f = 0; f < sideDefFieldCount; ++f)
        {
            if ((replaced >> f & 1) != 0)
            {
                text[3 * f + 1] = 0;
                text[3 * f + 2] = static_cast<std::uint8_t>(sideDefFieldLetters[f]);
            }
        }
        for (std::size_t b = 0; b < 8; ++b)
        {
            tails[replaced].head |= std::uint64_t{text[b]} << (8 * b);
        }
        for (std::size_t b = 8; b < 11; ++b)
        {
            tails[replaced].tail |= std::uint32_t{text[b]} << (8 * (b - 8));
        }
    }
    return tails;
}();

// The tail for the replaced fields and their rule types (typeBytes: each at its shift).
inline void putTail(ScanOutcome& outcome, unsigned replaced, std::uint64_t typeBytes)
{
    if constexpr (std::endian::native == std::endian::little)
    {
        // The line is read back whole right after: one 8-byte and one 3-byte store, since a
        // read across many single-byte stores waits for all of them.
        const std::uint64_t head = recordTails[replaced].head | typeBytes;
        std::memcpy(outcome.recordTail.data(), &head, 8);
        std::memcpy(outcome.recordTail.data() + 8, &recordTails[replaced].tail, 3);
    }
    else
    {
        describe(outcome);
    }
}

} // namespace scan

} // namespace lvlshift
