/*
 * Applies a rule set to the three name fields of a SIDEDEF record and reports the resulting names,
 * the fields replaced and the text that marks them in a journal line. The memo supplies an entry
 * and the name's bits for each field; windowOf then makes one window for the record, rangeOf
 * narrows it to a field, and chainOf or endValueOf follows the rules from there. Because the
 * window is made from the fields together, it has to exist before the first field is followed.
 * scanRecord fills a whole outcome, while convertedFields gives each field's result by itself.
 */
#include "model/record_scan.h"

namespace lvlshift
{

namespace scan
{

void scanFields(const RuleSet& rules, const FieldEntries& fields,
                const std::array<std::uint64_t, sideDefFieldCount>& values, std::uint8_t marks,
                ScanMode mode, bool keepLabels, ScanOutcome& outcome,
                std::array<std::int32_t, sideDefFieldCount>& lastRule,
                std::array<std::int32_t, sideDefFieldCount>* fieldChanges)
{
    // The outcome may hold an earlier record's results, so it is reset first. The names start as
    // the input values, and only fields whose value changes are written again below.
    outcome = ScanOutcome{};
    outcome.types.fill(' ');
    lastRule.fill(-1);
    std::memcpy(outcome.names.data(), values.data(), sideDefNamesSize);
    const Window window = windowOf(rules, fields, marks, mode == ScanMode::replace);
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        const auto& field = *fields[f];
        // Bit f of marks admits field f: marks 5 tries fields 0 and 2 and skips field 1. A skipped
        // field keeps its name, type ' ' and lastRule -1, and its place in fieldChanges is not
        // written.
        if (field.empty || (marks >> f & 1) == 0)
        {
            continue;
        }
        // keepLabels has effect in replace mode only.
        const auto chain = chainOf(rules, values[f], rangeOf(window, field),
                                   mode == ScanMode::replace && keepLabels);
        outcome.labelKept = outcome.labelKept || chain.labelKept;
        outcome.changes += chain.changes;
        if (fieldChanges != nullptr)
        {
            (*fieldChanges)[f] = chain.changes;
        }
        // This test and the one on the value are separate: a chain that ends on the value it began
        // with still counts as replaced if it has a last rule.
        if (chain.lastRule >= 0)
        {
            outcome.replaced = static_cast<std::uint8_t>(outcome.replaced | 1u << f);
            outcome.types[f] = chain.type;
            lastRule[f] = chain.lastRule;
        }
        if (chain.value != values[f])
        {
            std::memcpy(outcome.names.data() + nameSize * f, &chain.value, nameSize);
        }
    }
}

std::array<std::uint64_t, sideDefFieldCount>
restoredNames(const RuleSet& rules, const FieldEntries& fields,
              std::array<std::uint64_t, sideDefFieldCount> values, std::uint8_t marks)
{
    // The window is made with false, as scanFields does in a mode other than replace, so only
    // names come back and no outcome is built.
    const Window window = windowOf(rules, fields, marks, false);
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        const bool tried = !fields[f]->empty && (marks >> f & 1) != 0;
        values[f] = tried ? endValueOf(rules, values[f], rangeOf(window, *fields[f])) : values[f];
    }
    return values;
}

// The field meets the rules of rangeOf(window): with no rule that begins with its name,
// nothing changes it. With one, the window's last rule is never before it (the scan goes on
// until this open field is settled), and its start is never after it when the name begins
// with a letter or a later sign.
bool ruleAlone(FieldMemo& memo, const std::uint8_t* field, std::int32_t& rule)
{
    // A name met before mostly lies in its first slot, found without the probe.
    const FieldMemo::Entry* found = memo.find(nameBits(field));
    const auto& entry = found != nullptr ? *found : memo.entry(field);
    // Set before the tests: a true result with rule still -1 means no rule applies, and a false
    // result leaves -1 as well, so the caller must look at the result first.
    rule = -1;
    if (entry.empty || entry.matchEnd == entry.first)
    {
        return true;
    }
    // first and matchEnd bound a half-open range, so 12 and 13 mean the single rule 12. The cast
    // makes bytes from 0x80 up count as later than 'A' where char is signed.
    if (entry.matchEnd - entry.first == 1 && !entry.settled &&
        static_cast<unsigned char>(entry.front) >= 'A')
    {
        rule = entry.first;
        return true;
    }
    return false;
}

void describe(ScanOutcome& outcome)
{
    // The tail follows a record line's number columns, which end at 12. Field f has its type at 3
    // * f + 1 and its letter at 3 * f + 2, so the letters land at 14, 17 and 20, where recordMarks
    // looks for them.
    std::memcpy(outcome.recordTail.data(), " -- -- --\r\n", outcome.recordTail.size());
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        if ((outcome.replaced >> f & 1) != 0)
        {
            outcome.recordTail[3 * f + 1] = outcome.types[f];
            outcome.recordTail[3 * f + 2] = sideDefFieldLetters[f];
        }
    }
}

} // namespace scan

void scanRecord(const RuleSet& rules, FieldMemo& memo,
                std::span<const std::uint8_t, sideDefNamesSize> names, std::uint8_t marks,
                ScanMode mode, bool keepLabels, ScanOutcome& outcome)
{
    std::array<std::uint64_t, sideDefFieldCount> values{};
    std::array<FieldMemo::Entry, sideDefFieldCount> copies;
    const FieldEntries fields = memo.recordEntries(names.data(), values, copies);
    std::array<std::int32_t, sideDefFieldCount> lastRule{};
    scan::scanFields(rules, fields, values, marks, mode, keepLabels, outcome, lastRule);
    // Has to follow scanFields, whose replaced bits and types it turns into text.
    scan::describe(outcome);
}

std::array<FieldConversion, sideDefFieldCount>
convertedFields(const RuleSet& rules, FieldMemo& memo,
                std::span<const std::uint8_t, sideDefNamesSize> names, bool keepLabels)
{
    // Three fields give 7, so each field takes part in the window, whatever a record line marks.
    constexpr std::uint8_t allFields = (1u << sideDefFieldCount) - 1;
    std::array<std::uint64_t, sideDefFieldCount> values{};
    std::array<FieldMemo::Entry, sideDefFieldCount> copies;
    const FieldEntries fields = memo.recordEntries(names.data(), values, copies);
    const scan::Window window = scan::windowOf(rules, fields, allFields, true);
    std::array<FieldConversion, sideDefFieldCount> converted{};
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        const std::uint64_t bits = values[f];
        // An empty field follows no rules and gives back its own bits, with the other members at
        // their defaults.
        converted[f].bits = bits;
        if (!fields[f]->empty)
        {
            const auto chain =
                scan::chainOf(rules, bits, scan::rangeOf(window, *fields[f]), keepLabels);
            converted[f] = {chain.value, chain.lastRule, chain.labelKept};
        }
    }
    return converted;
}

} // namespace lvlshift
