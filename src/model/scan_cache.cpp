#include "model/scan_cache.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace lvlshift
{

ScanCache::ScanCache(const RuleSet& rules, ScanMode mode, const RuleSet* reverse, bool keepLabels)
    : rules_(rules), mode_(mode), reverse_(reverse), keepLabels_(keepLabels), memo_(rules),
      slots_(std::size_t{1} << cacheBits)
{
    if (reverse_ != nullptr)
    {
        reverseMemo_ = std::make_unique<FieldMemo>(*reverse_);
    }
    if (reverse_ != nullptr && mode_ == ScanMode::replace)
    {
        // What each replacement meets in the reverse rules: a converted name is always one.
        for (int i = 0; i < static_cast<int>(rules_.rules().size()); ++i)
        {
            const std::uint64_t bits = rules_.replacementBits(i);
            std::uint8_t bytes[nameSize];
            std::memcpy(bytes, &bits, nameSize);
            replacementsBack_.push_back(reverseMemo_->entry(bytes));
        }
    }
}

void ScanCache::scan(std::span<const std::uint8_t, sideDefNamesSize> names, std::uint8_t marks,
                     ScanOutcome& found)
{
    if (mode_ == ScanMode::replay)
    {
        replayScan(names, marks, nullptr, 0, found);
        scan::describe(found);
        return;
    }
    std::array<std::uint64_t, sideDefFieldCount> values{};
    std::array<FieldMemo::Entry, sideDefFieldCount> copies;
    const FieldEntries fields = memo_.recordEntries(names.data(), values, copies);
    std::array<std::int32_t, sideDefFieldCount> lastRule{};
    scan::scanFields(rules_, fields, values, marks, mode_, keepLabels_, found, lastRule);
    if (reverse_ != nullptr && found.replaced != 0)
    {
        found.keepOriginal = fieldsNotRestored(values, found, lastRule);
    }
    scan::describe(found);
}

FieldMemo::Part ScanCache::fieldPart(const std::uint8_t* field)
{
    if (mode_ == ScanMode::replay)
    {
        return replayPart(field);
    }
    auto& entry = memo_.entry(field);
    if (entry.part.kind != FieldMemo::Part::unknown)
    {
        return entry.part;
    }
    FieldMemo::Part part;
    part.bits = nameBits(field);
    std::int32_t rule = -1;
    if (!scan::ruleAlone(memo_, field, rule))
    {
        part.kind = FieldMemo::Part::dependsOnRecord;
        entry.part = part;
        return part;
    }
    part.kind = FieldMemo::Part::alone;
    if (rule >= 0)
    {
        const auto& matched = rules_.rules()[static_cast<std::size_t>(rule)];
        const std::uint64_t value = rules_.replacementBits(rule);
        if (mode_ == ScanMode::replace && matched.ruleType == 'L' && keepLabels_)
        {
            part.labelKept = true;
        }
        else if (value != part.bits)
        {
            part.replaced = true;
            part.type = matched.ruleType;
            part.bits = value;
        }
    }
    if (part.replaced && reverse_ != nullptr)
    {
        // Whether a restore gives the field back, from its new name or from its own where
        // the write never happened; when that depends on the record, the record decides.
        std::uint8_t converted[nameSize];
        std::memcpy(converted, &part.bits, nameSize);
        std::uint64_t fromConverted = 0;
        std::uint64_t fromOriginal = 0;
        if (!restoredAlone(converted, fromConverted) || !restoredAlone(field, fromOriginal))
        {
            part = FieldMemo::Part{};
            part.kind = FieldMemo::Part::dependsOnRecord;
        }
        else
        {
            const std::uint64_t original = nameBits(field);
            part.keepOriginal = fromConverted != original || fromOriginal != original;
        }
    }
    // ruleAlone and restoredAlone only read this memo's entry again, or the other memo.
    entry.part = part;
    return part;
}

// A conversion's scan of a record whose names depend on each other, as scanSortedFields and
// fieldsNotRestored work it out, in one go from the names' entries where they lie; false
// when one of them is not found so, and the scan must run the long way.
bool ScanCache::composeDependent(const std::array<std::uint64_t, sideDefFieldCount>& values,
                                 ScanOutcome& found) const
{
    FieldEntries fields{};
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        fields[f] = memo_.find(values[f]);
        if (fields[f] == nullptr)
        {
            return false;
        }
    }
    constexpr std::uint8_t allFields = (1u << sideDefFieldCount) - 1;
    const scan::Window window = scan::windowOf(rules_, fields, allFields, true);
    std::array<std::uint64_t, sideDefFieldCount> converted = values;
    std::array<std::int32_t, sideDefFieldCount> lastRule = {-1, -1, -1};
    unsigned replaced = 0;
    std::int32_t changes = 0;
    bool labelKept = false;
    std::uint64_t typeBytes = 0;
    found.types.fill(' ');
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        const auto& field = *fields[f];
        if (field.empty)
        {
            continue;
        }
        const auto chain =
            scan::chainOf(rules_, values[f], scan::rangeOf(window, field), keepLabels_);
        converted[f] = chain.value;
        found.types[f] = chain.type;
        lastRule[f] = chain.lastRule;
        changes += chain.changes;
        labelKept = labelKept || chain.labelKept;
        if (chain.lastRule >= 0)
        {
            replaced |= 1u << f;
            typeBytes |= std::uint64_t{static_cast<unsigned char>(chain.type)}
                         << scan::typeShifts[f];
        }
    }
    unsigned keep = 0;
    if (replaced != 0 && reverse_ != nullptr)
    {
        // What a restore gives back from the converted names and from the originals.
        FieldEntries originalBack{};
        for (std::size_t f = 0; f < sideDefFieldCount; ++f)
        {
            originalBack[f] = reverseMemo_->find(values[f]);
            if (originalBack[f] == nullptr)
            {
                return false;
            }
        }
        keep = lostFields(values, converted, lastRule, originalBack,
                          static_cast<std::uint8_t>(replaced));
    }
    std::memcpy(found.names.data(), converted.data(), sideDefNamesSize);
    found.replaced = static_cast<std::uint8_t>(replaced);
    found.keepOriginal = static_cast<std::uint8_t>(keep);
    found.labelKept = labelKept;
    found.changes = changes;
    scan::putTail(found, replaced, typeBytes);
    return true;
}

bool ScanCache::composeFromParts(std::span<const std::uint8_t, sideDefNamesSize> names,
                                 std::uint8_t marks, ScanOutcome& found)
{
    // An unmarked field keeps its name and adds nothing.
    static const FieldMemo::Part unmarked = []
    {
        FieldMemo::Part part;
        part.kind = FieldMemo::Part::alone;
        return part;
    }();
    std::array<std::uint64_t, sideDefFieldCount> values{};
    std::array<const FieldMemo::Part*, sideDefFieldCount> known{};
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        values[f] = nameBits(names.data() + nameSize * f);
        // Looked up whether marked or not, so that the choice is a select, not a branch.
        const FieldMemo::Part* part = memo_.knownPart(values[f]);
        known[f] = (marks >> f & 1) != 0 ? part : &unmarked;
    }
    const auto met = [](const FieldMemo::Part* part) { return part != nullptr ? 1u : 0u; };
    if ((met(known[0]) & met(known[1]) & met(known[2])) != 0)
    {
        // One test for the three: which of them fails is a guess for the processor.
        const auto alone = [](const FieldMemo::Part* part)
        { return part->kind == FieldMemo::Part::alone ? 1u : 0u; };
        if ((alone(known[0]) & alone(known[1]) & alone(known[2])) == 0)
        {
            // A conversion's record whose names depend on each other, from their entries.
            constexpr std::uint8_t allFields = (1u << sideDefFieldCount) - 1;
            return mode_ == ScanMode::replace && marks == allFields &&
                   composeDependent(values, found);
        }
        combineParts(known, values, marks, found);
        return true;
    }
    // A name met for the first time: working out its part may clear the memo, so the parts
    // found first are copied.
    std::array<FieldMemo::Part, sideDefFieldCount> parts{};
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        parts[f] = known[f] != nullptr ? *known[f] : FieldMemo::Part{};
    }
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        if (known[f] == nullptr)
        {
            parts[f] = fieldPart(names.data() + nameSize * f);
        }
        if (parts[f].kind != FieldMemo::Part::alone)
        {
            return false;
        }
    }
    combineParts({&parts[0], &parts[1], &parts[2]}, values, marks, found);
    return true;
}

void ScanCache::combineParts(const std::array<const FieldMemo::Part*, sideDefFieldCount>& parts,
                             const std::array<std::uint64_t, sideDefFieldCount>& values,
                             std::uint8_t marks, ScanOutcome& found) const
{
    // Random mixes of names make every test on a part a guess for the processor: the parts
    // are combined with arithmetic, not branches.
    unsigned replaced = 0;
    std::int32_t changes = 0;
    const auto takeName = [&](std::size_t f)
    {
        const auto& part = *parts[f];
        const std::uint64_t marked = std::uint64_t{0} - (marks >> f & 1u);
        const std::uint64_t bits = (part.bits & marked) | (values[f] & ~marked);
        std::memcpy(found.names.data() + nameSize * f, &bits, nameSize);
        const unsigned r = part.replaced ? 1u : 0u;
        replaced |= r << f;
        changes += static_cast<std::int32_t>(r);
        return r;
    };
    if (mode_ != ScanMode::replace)
    {
        // A restore or replay writes the names back and counts them; the rest is a journal
        // line's.
        if (mode_ == ScanMode::restore)
        {
            for (std::size_t f = 0; f < sideDefFieldCount; ++f)
            {
                takeName(f);
            }
        }
        else
        {
            unsigned holds = 0;
            unsigned rewritten = 0;
            for (std::size_t f = 0; f < sideDefFieldCount; ++f)
            {
                takeName(f);
                holds |= (parts[f]->holds ? 1u : 0u) << f;
                rewritten |= (nameBits(found.names.data() + nameSize * f) != values[f] ? 1u : 0u)
                             << f;
            }
            found.holdsConversion = static_cast<std::uint8_t>(holds & marks);
            found.rewritten = static_cast<std::uint8_t>(rewritten);
        }
        found.replaced = static_cast<std::uint8_t>(replaced);
        found.changes = changes;
        return;
    }
    unsigned keep = 0;
    unsigned label = 0;
    std::uint64_t typeBytes = 0; // each replaced field's rule type where its group has it
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        const auto& part = *parts[f];
        const unsigned r = takeName(f);
        keep |= (part.keepOriginal ? 1u : 0u) << f;
        label |= part.labelKept ? 1u : 0u;
        found.types[f] = part.type;
        typeBytes |= std::uint64_t{static_cast<unsigned char>(part.type) * r}
                     << scan::typeShifts[f];
    }
    found.replaced = static_cast<std::uint8_t>(replaced);
    found.keepOriginal = static_cast<std::uint8_t>(keep);
    found.labelKept = label != 0;
    found.changes = changes;
    // The line's field groups: what is not a rule type comes from the replaced fields alone.
    scan::putTail(found, replaced, typeBytes);
}

bool ScanCache::replayedFrom(std::uint64_t held, std::uint64_t original, FieldMemo::Part& part)
{
    std::uint8_t bytes[nameSize];
    std::memcpy(bytes, &original, nameSize);
    std::int32_t rule = -1;
    if (!scan::ruleAlone(memo_, bytes, rule))
    {
        return false;
    }
    std::uint64_t converted = original;
    if (rule >= 0)
    {
        const bool labelKept =
            rules_.rules()[static_cast<std::size_t>(rule)].ruleType == 'L' && keepLabels_;
        converted = labelKept ? original : rules_.replacementBits(rule);
    }
    part = FieldMemo::Part{};
    part.kind = FieldMemo::Part::alone;
    part.bits = converted;
    part.replaced = converted != held && converted != original;
    part.holds = converted == held && original != held;
    return true;
}

FieldMemo::Part ScanCache::replayPart(const std::uint8_t* field)
{
    if (const auto& entry = memo_.entry(field); entry.part.kind != FieldMemo::Part::unknown)
    {
        return entry.part;
    }
    // The field alone decides when both what a restore gives back and the conversion of
    // that do not depend on the rest of the record.
    FieldMemo::Part part;
    std::uint64_t original = 0;
    if (!restoredAlone(field, original) || !replayedFrom(nameBits(field), original, part))
    {
        part = FieldMemo::Part{};
        part.kind = FieldMemo::Part::dependsOnRecord;
    }
    // Looked up again: the original's entry may have moved this field's.
    memo_.entry(field).part = part;
    return part;
}

bool ScanCache::replayedAlone(std::span<const std::uint8_t, sideDefNamesSize> names,
                              std::uint8_t marks, const std::uint8_t* originals, std::uint8_t kept,
                              ScanOutcome& found)
{
    std::array<FieldMemo::Part, sideDefFieldCount> parts{};
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        if ((marks >> f & 1) == 0)
        {
            parts[f].kind = FieldMemo::Part::alone;
            continue;
        }
        const std::uint8_t* field = names.data() + nameSize * f;
        std::uint64_t original = 0;
        if ((kept >> f & 1) != 0)
        {
            original = nameBits(originals + nameSize * f);
        }
        else if (!restoredAlone(field, original))
        {
            return false;
        }
        if (!replayedFrom(nameBits(field), original, parts[f]))
        {
            return false;
        }
    }
    std::array<std::uint64_t, sideDefFieldCount> values{};
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        values[f] = nameBits(names.data() + nameSize * f);
    }
    found = ScanOutcome{};
    found.types.fill(' ');
    combineParts({&parts[0], &parts[1], &parts[2]}, values, marks, found);
    return true;
}

void ScanCache::replayScan(std::span<const std::uint8_t, sideDefNamesSize> names,
                           std::uint8_t marks, const std::uint8_t* originals, std::uint8_t kept,
                           ScanOutcome& found)
{
    // The record a restore gives back, the originals the journal kept in place: the one the
    // conversion met. When the journal kept every marked field's, that is all.
    std::array<std::uint8_t, sideDefNamesSize> back{};
    std::memcpy(back.data(), names.data(), sideDefNamesSize);
    const bool allKept = (kept & marks) == marks;
    if (!allKept)
    {
        std::array<std::uint64_t, sideDefFieldCount> values{};
        std::array<FieldMemo::Entry, sideDefFieldCount> copies;
        const FieldEntries fields = reverseMemo_->recordEntries(names.data(), values, copies);
        const auto restored = scan::restoredNames(*reverse_, fields, values, marks);
        std::memcpy(back.data(), restored.data(), sideDefNamesSize);
    }
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        if ((kept >> f & 1) != 0)
        {
            std::memcpy(back.data() + nameSize * f, originals + nameSize * f, nameSize);
        }
    }
    // The conversion's scan of it tries every field, marked or not.
    constexpr std::uint8_t allFields = (1u << sideDefFieldCount) - 1;
    std::array<std::int32_t, sideDefFieldCount> fieldChanges{};
    std::array<std::uint64_t, sideDefFieldCount> values{};
    std::array<FieldMemo::Entry, sideDefFieldCount> copies;
    const FieldEntries fields = memo_.recordEntries(back.data(), values, copies);
    ScanOutcome outcome;
    std::array<std::int32_t, sideDefFieldCount> lastRule{};
    scan::scanFields(rules_, fields, values, allFields, ScanMode::replace, keepLabels_, outcome,
                     lastRule, &fieldChanges);
    const std::array<std::uint8_t, sideDefNamesSize>& converted = outcome.names;
    found = ScanOutcome{};
    found.types.fill(' ');
    std::memcpy(found.names.data(), names.data(), sideDefNamesSize);
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        const auto at = nameSize * f;
        if ((marks >> f & 1) == 0)
        {
            continue;
        }
        const auto bit = static_cast<std::uint8_t>(1u << f);
        if (std::memcmp(converted.data() + at, names.data() + at, nameSize) != 0)
        {
            found.rewritten = static_cast<std::uint8_t>(found.rewritten | bit);
            std::memcpy(found.names.data() + at, converted.data() + at, nameSize);
            found.changes += fieldChanges[f];
            found.replaced =
                static_cast<std::uint8_t>(found.replaced | (fieldChanges[f] > 0 ? bit : 0));
        }
        else if (std::memcmp(back.data() + at, names.data() + at, nameSize) != 0)
        {
            found.holdsConversion = static_cast<std::uint8_t>(found.holdsConversion | bit);
        }
    }
}


} // namespace lvlshift
