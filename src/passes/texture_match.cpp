#include "passes/texture_match.h"

#include "data/texture_order.h"
#include "passes/progress.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace lvlshift
{

namespace
{

std::uint64_t load64(const std::uint8_t* bytes)
{
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::string fieldOf(std::span<const std::uint8_t, sideDefNamesSize> names, std::size_t f)
{
    return std::string(reinterpret_cast<const char*>(names.data() + nameSize * f), nameSize);
}

} // namespace

std::string cleanTextureName(std::string_view field)
{
    const std::string text = upperCase(trimBlanks(field));
    if (!text.empty() && text.front() == '-')
    {
        return "-";
    }
    return trimToLeadingRun(text);
}

std::string replacementName(const TextureRule& rule)
{
    return storeName(trimToLeadingRun(upperCase(trimBlanks(rule.toName))));
}

RuleSet::RuleSet(const RunState& state)
    : rules_(state.textures.begin(), state.textures.begin() + (state.textureLast + 1)),
      letterIndex_(state.letterIndex)
{
    for (const auto& rule : rules_)
    {
        replacements_.push_back(replacementName(rule));
        replacementBits_.push_back(
            load64(reinterpret_cast<const std::uint8_t*>(storeName(replacements_.back()).data())));
    }
    sorted_ = std::is_sorted(rules_.begin(), rules_.end(),
                             [](const TextureRule& a, const TextureRule& b)
                             { return a.fromName.compare(b.fromName) < 0; });
}

RuleSet RuleSet::reversed(const RunState& state)
{
    // The journal lists each rule as (toName, fromName); a restore reads them in that order.
    auto scratch = std::make_unique<RunState>();
    for (int i = 0; i <= state.textureLast; ++i)
    {
        const auto& rule = state.textures[static_cast<std::size_t>(i)];
        auto& turned = scratch->textures[static_cast<std::size_t>(++scratch->textureLast)];
        turned.fromName = rule.toName;
        turned.toName = rule.fromName;
        turned.ruleType = rule.ruleType;
    }
    buildLetterIndex(*scratch);
    return RuleSet(*scratch);
}

int RuleSet::startIndex(char start) const
{
    if (start >= 'A' && start <= 'Z')
    {
        return letterIndex_[static_cast<std::size_t>(start - 'A')];
    }
    return 0; // digits and the signs after Z have no entry: nothing before can be skipped
}

RecordScan::RecordScan(std::span<const std::uint8_t, sideDefNamesSize> names, std::uint8_t marks)
{
    for (std::size_t f = 0; f < fields.size(); ++f)
    {
        auto& field = fields[f];
        field.value = fieldOf(names, f);
        field.cleaned = cleanTextureName(field.value);
        field.marked = (marks >> f & 1) != 0;
        // An empty name is no texture: it is left alone rather than matching every rule.
        field.resolved = field.cleaned == "-" || field.cleaned.empty();
    }
}

void scanRecord(const RuleSet& rules, RecordScan& scan, ScanMode mode, bool keepLabels,
                std::int32_t& changes, bool& labelKept, RunState* progress, int level)
{
    if (mode == ScanMode::restore)
    {
        for (auto& field : scan.fields)
        {
            field.resolved = field.resolved || !field.marked;
        }
    }
    const std::string* smallest = nullptr;
    for (const auto& field : scan.fields)
    {
        if (!field.cleaned.empty() && (smallest == nullptr || field.cleaned < *smallest))
        {
            smallest = &field.cleaned;
        }
    }
    const char start = (smallest == nullptr || smallest->front() == '-') ? 'A' : smallest->front();
    const auto all = rules.rules();
    for (int i = rules.startIndex(start); i < static_cast<int>(all.size()); ++i)
    {
        if (progress != nullptr)
        {
            redrawLevelLine(*progress, changes,
                            progress->levelSideDefs[static_cast<std::size_t>(level)], i);
        }
        const auto& rule = all[static_cast<std::size_t>(i)];
        const std::string& replacement = rules.replacement(i);
        bool allResolved = true;
        for (auto& field : scan.fields)
        {
            // Resolved fields are tested too: a later rule that begins with the same name
            // replaces the field again while the scan goes on for another field.
            if (field.cleaned.empty() || !field.marked)
            {
                continue;
            }
            const int order = rule.fromName.compare(0, field.cleaned.size(), field.cleaned);
            if (order == 0)
            {
                field.resolved = true;
                if (mode == ScanMode::replace && rule.ruleType == 'L' && keepLabels)
                {
                    labelKept = true;
                }
                else if (replacement != field.value)
                {
                    field.value = replacement;
                    ++changes;
                    ++field.changes;
                    field.replaced = true;
                    field.type = rule.ruleType;
                }
            }
            else if (order > 0)
            {
                field.resolved = true;
            }
        }
        for (const auto& field : scan.fields)
        {
            allResolved = allResolved && field.resolved;
        }
        if (allResolved)
        {
            return;
        }
    }
}

static_assert(textureSlots <= INT16_MAX, "rule indices of a memo entry are 16 bits");

FieldMemo::FieldMemo(const RuleSet& rules) : rules_(rules), slots_(std::size_t{1} << slotBits) {}

FieldMemo::Entry& FieldMemo::entry(const std::uint8_t* field)
{
    const std::uint64_t key = load64(field);
    constexpr std::size_t mask = (std::size_t{1} << slotBits) - 1;
    std::size_t at = slotOf(key);
    for (; slots_[at].used; at = (at + 1) & mask)
    {
        if (slots_[at].key == key)
        {
            return slots_[at];
        }
    }
    // Half full: a file of ever new names starts afresh rather than probing long runs.
    if (used_ >= slots_.size() / 2)
    {
        std::fill(slots_.begin(), slots_.end(), Entry{});
        used_ = 0;
        at = slotOf(key);
    }
    ++used_;
    Entry& slot = slots_[at];
    const std::string cleaned =
        cleanTextureName(std::string_view(reinterpret_cast<const char*>(field), nameSize));
    slot = Entry{};
    slot.key = key;
    slot.used = true;
    slot.empty = cleaned.empty();
    slot.settled = slot.empty || cleaned == "-";
    slot.front = slot.empty ? '\0' : cleaned.front();
    if (!slot.empty)
    {
        const auto all = rules_.rules();
        const auto order = [&cleaned](const TextureRule& rule)
        { return rule.fromName.compare(0, cleaned.size(), cleaned); };
        const auto first = std::partition_point(all.begin(), all.end(),
                                                [&](const TextureRule& r) { return order(r) < 0; });
        const auto end = std::partition_point(first, all.end(),
                                              [&](const TextureRule& r) { return order(r) == 0; });
        slot.first = static_cast<std::int16_t>(first - all.begin());
        slot.matchEnd = static_cast<std::int16_t>(end - all.begin());
    }
    return slot;
}

namespace
{

// Pointers to copies of entries, for records whose names had to be looked up with entry().
FieldEntries entriesOf(const std::array<FieldMemo::Entry, sideDefFieldCount>& copies)
{
    return {&copies[0], &copies[1], &copies[2]};
}

// The first rule a record's scan tries: where the smallest name's letter starts, as
// scanRecord's scan does.
std::int32_t scanStart(const RuleSet& rules, const FieldEntries& fields)
{
    // An empty field counts as beyond every character: the smallest is a minimum, which
    // needs no branch on names that mix at random.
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

// What a field meets among the sorted rules from begin to end - 1, its 8 bytes being value
// before: it takes each rule's name in turn, a label aside when labels are kept.
struct FieldChain
{
    std::uint64_t value;
    char type = ' ';            // the rule type of its last change
    std::int32_t lastRule = -1; // the rule of its last change, -1 for none
    std::int32_t changes = 0;
    bool labelKept = false;
};
FieldChain chainOf(const RuleSet& rules, std::uint64_t value, std::int32_t begin, std::int32_t end,
                   bool keepLabelRules)
{
    FieldChain chain{value};
    const auto all = rules.rules();
    for (std::int32_t i = begin; i < end; ++i)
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

// scanRecordSorted's scan from what each field's name meets in the rules and its 8 bytes;
// lastRule[f] is the rule that gave field f its last value, -1 for none; fieldChanges, when
// given, the replacements of each field.
void scanSortedFields(const RuleSet& rules, const FieldEntries& fields,
                      const std::array<std::uint64_t, sideDefFieldCount>& values,
                      std::uint8_t marks, ScanMode mode, bool keepLabels, ScanOutcome& outcome,
                      std::array<std::int32_t, sideDefFieldCount>& lastRule,
                      std::array<std::int32_t, sideDefFieldCount>* fieldChanges = nullptr)
{
    outcome = ScanOutcome{};
    outcome.types.fill(' ');
    lastRule.fill(-1);
    std::memcpy(outcome.names.data(), values.data(), sideDefNamesSize);
    const std::int32_t count = static_cast<std::int32_t>(rules.rules().size());
    const std::int32_t from = scanStart(rules, fields);
    if (from >= count)
    {
        return;
    }
    // It stops at the rule that settles the last field still open, or runs to the end.
    std::int32_t last = from;
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        const bool marked = (marks >> f & 1) != 0;
        const auto& field = *fields[f];
        const bool open = !field.settled && (marked || mode == ScanMode::replace);
        // An unmarked field of a replace scan is never tried, so it is never settled.
        const std::int32_t settledAt = marked ? std::int32_t{field.first} : count;
        last = std::max(last, open ? settledAt : from);
    }
    last = std::min(last, count - 1);
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        const auto& field = *fields[f];
        if (field.empty || (marks >> f & 1) == 0)
        {
            continue;
        }
        const auto chain = chainOf(rules, values[f], std::max<std::int32_t>(from, field.first),
                                   std::min<std::int32_t>(last + 1, field.matchEnd),
                                   mode == ScanMode::replace && keepLabels);
        outcome.labelKept = outcome.labelKept || chain.labelKept;
        outcome.changes += chain.changes;
        if (fieldChanges != nullptr)
        {
            (*fieldChanges)[f] = chain.changes;
        }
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

// The names a restore-mode scan gives the marked fields, and nothing else of its outcome:
// the check of what a restore gives back runs two of these for a record.
std::array<std::uint64_t, sideDefFieldCount>
restoredNames(const RuleSet& rules, const FieldEntries& fields,
              std::array<std::uint64_t, sideDefFieldCount> values, std::uint8_t marks)
{
    const std::int32_t count = static_cast<std::int32_t>(rules.rules().size());
    const std::int32_t from = scanStart(rules, fields);
    if (from >= count)
    {
        return values;
    }
    // Selects rather than branches: the records that come here mix their names at random.
    std::int32_t last = from;
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        const bool open = !fields[f]->settled && (marks >> f & 1) != 0;
        last = std::max(last, open ? std::int32_t{fields[f]->first} : from);
    }
    last = std::min(last, count - 1);
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        // The field takes each rule's name in turn: it ends with the last one's.
        const std::int32_t end = std::min<std::int32_t>(last + 1, fields[f]->matchEnd);
        const bool met = !fields[f]->empty && (marks >> f & 1) != 0 &&
                         std::max<std::int32_t>(from, fields[f]->first) < end;
        values[f] = met ? rules.replacementBits(std::max(end - 1, 0)) : values[f];
    }
    return values;
}

} // namespace

void scanRecordSorted(const RuleSet& rules, FieldMemo& memo,
                      std::span<const std::uint8_t, sideDefNamesSize> names, std::uint8_t marks,
                      ScanMode mode, bool keepLabels, ScanOutcome& outcome)
{
    // Copies: the three names may share one slot of the memo.
    std::array<FieldMemo::Entry, sideDefFieldCount> fields{};
    std::array<std::uint64_t, sideDefFieldCount> values{};
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        fields[f] = memo.entry(names.data() + nameSize * f);
        values[f] = load64(names.data() + nameSize * f);
    }
    std::array<std::int32_t, sideDefFieldCount> lastRule{};
    scanSortedFields(rules, entriesOf(fields), values, marks, mode, keepLabels, outcome, lastRule);
}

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

void ScanCache::scan(RunState& state, int level,
                     std::span<const std::uint8_t, sideDefNamesSize> names, std::uint8_t marks,
                     ScanOutcome& found)
{
    if (mode_ == ScanMode::replay)
    {
        replayScan(names, marks, nullptr, 0, found);
        return;
    }
    if (!rules_.sorted())
    {
        RecordScan scan(names, marks);
        auto& changes = state.levelChanges[static_cast<std::size_t>(level)];
        const std::int32_t before = changes;
        found = ScanOutcome{};
        scanRecord(rules_, scan, mode_, keepLabels_, changes, found.labelKept, &state, level);
        found.changes = changes - before;
        changes = before;
        for (std::size_t f = 0; f < scan.fields.size(); ++f)
        {
            const auto& field = scan.fields[f];
            std::memcpy(found.names.data() + nameSize * f, field.value.data(), nameSize);
            found.types[f] = field.type;
            found.replaced =
                static_cast<std::uint8_t>(found.replaced | (field.replaced ? 1u << f : 0u));
        }
    }
    else
    {
        std::array<std::uint64_t, sideDefFieldCount> values{};
        FieldEntries fields{};
        for (std::size_t f = 0; f < sideDefFieldCount; ++f)
        {
            values[f] = load64(names.data() + nameSize * f);
            fields[f] = memo_.find(values[f]);
        }
        // Names met before are read where they lie; otherwise copies, since entry() may clear
        // the memo for a later name.
        std::array<FieldMemo::Entry, sideDefFieldCount> copies;
        if (fields[0] == nullptr || fields[1] == nullptr || fields[2] == nullptr)
        {
            for (std::size_t f = 0; f < sideDefFieldCount; ++f)
            {
                copies[f] = memo_.entry(names.data() + nameSize * f);
            }
            fields = entriesOf(copies);
        }
        std::array<std::int32_t, sideDefFieldCount> lastRule{};
        scanSortedFields(rules_, fields, values, marks, mode_, keepLabels_, found, lastRule);
        if (reverse_ != nullptr && found.replaced != 0 && reverse_->sorted())
        {
            found.keepOriginal = fieldsNotRestored(values, found, lastRule);
            return;
        }
    }
    if (reverse_ == nullptr || found.replaced == 0)
    {
        return;
    }
    found.keepOriginal = fieldsNotRestored(names, found.names, found.replaced);
}

std::uint8_t
ScanCache::fieldsNotRestored(const std::array<std::uint64_t, sideDefFieldCount>& original,
                             const ScanOutcome& converted,
                             const std::array<std::int32_t, sideDefFieldCount>& lastRule)
{
    // A restore meets the converted names, or the original ones where a run stopped before
    // its write: both must come back as the original. What a converted name meets in the
    // reverse rules is known from the rule that gave it.
    std::array<std::uint64_t, sideDefFieldCount> convertedValues{};
    FieldEntries originalBack{};
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        originalBack[f] = reverseMemo_->find(original[f]);
        convertedValues[f] = load64(converted.names.data() + nameSize * f);
    }
    std::array<FieldMemo::Entry, sideDefFieldCount> copies;
    if (originalBack[0] == nullptr || originalBack[1] == nullptr || originalBack[2] == nullptr)
    {
        for (std::size_t f = 0; f < sideDefFieldCount; ++f)
        {
            std::uint8_t bytes[nameSize];
            std::memcpy(bytes, &original[f], nameSize);
            copies[f] = reverseMemo_->entry(bytes);
        }
        originalBack = entriesOf(copies);
    }
    return lostFields(original, convertedValues, lastRule, originalBack, converted.replaced);
}

// Inline: a conversion calls it for every record whose names depend on each other.
inline std::uint8_t
ScanCache::lostFields(const std::array<std::uint64_t, sideDefFieldCount>& original,
                      const std::array<std::uint64_t, sideDefFieldCount>& converted,
                      const std::array<std::int32_t, sideDefFieldCount>& lastRule,
                      const FieldEntries& originalBack, std::uint8_t replaced) const
{
    FieldEntries convertedBack{};
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        convertedBack[f] = lastRule[f] >= 0
                               ? &replacementsBack_[static_cast<std::size_t>(lastRule[f])]
                               : originalBack[f];
    }
    const auto fromConverted = restoredNames(*reverse_, convertedBack, converted, replaced);
    const auto fromOriginal = restoredNames(*reverse_, originalBack, original, replaced);
    unsigned lost = 0;
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        const std::uint64_t differs =
            (fromConverted[f] ^ original[f]) | (fromOriginal[f] ^ original[f]);
        lost |= (differs != 0 ? 1u : 0u) << f;
    }
    return static_cast<std::uint8_t>(lost & replaced);
}

namespace
{

// The one rule a marked field of a sorted scan meets whatever the rest of the record holds,
// or -1 for none; false when the rest of the record decides. The field meets the rules from
// max(start, first) to min(stop + 1, matchEnd), where start and stop come from the whole
// record. With no rule that begins with its name, nothing changes it. With one, the stop is
// never before it (the scan goes on until this open field is settled), and the start is never
// after it when its name begins with a letter or a later sign: the scan starts at the
// smallest name's first letter, or at 'A' when a field is "-".
bool ruleAlone(FieldMemo& memo, const std::uint8_t* field, std::int32_t& rule)
{
    // A name met before mostly lies in its first slot, found without the probe.
    const FieldMemo::Entry* found = memo.find(load64(field));
    const auto& entry = found != nullptr ? *found : memo.entry(field);
    rule = -1;
    if (entry.empty || entry.matchEnd == entry.first)
    {
        return true;
    }
    if (entry.matchEnd - entry.first == 1 && !entry.settled &&
        static_cast<unsigned char>(entry.front) >= 'A')
    {
        rule = entry.first;
        return true;
    }
    return false;
}

} // namespace

namespace
{

// A field's group of the record line, its rule type and letter or "--", as two bytes.
std::uint32_t fieldGroup(std::size_t field, bool replaced, char type)
{
    const std::uint32_t group =
        static_cast<unsigned char>(type) |
        static_cast<std::uint32_t>(static_cast<unsigned char>(sideDefFieldLetters[field])) << 8;
    return replaced ? group : 0x2D2Du;
}

// " tl tl tl\r\n" from the three groups. The line is read back whole right after: on a
// little-endian machine it is put in one 8-byte and one 3-byte store, since a read across
// many single-byte stores waits for all of them.
void putRecordTail(const std::array<std::uint32_t, sideDefFieldCount>& groups, ScanOutcome& outcome)
{
    if constexpr (std::endian::native == std::endian::little)
    {
        const std::uint64_t head = 0x20u | std::uint64_t{groups[0]} << 8 |
                                   std::uint64_t{0x20} << 24 | std::uint64_t{groups[1]} << 32 |
                                   std::uint64_t{0x20} << 48 |
                                   std::uint64_t{groups[2] & 0xFFu} << 56;
        const std::uint32_t tail =
            groups[2] >> 8 | std::uint32_t{'\r'} << 8 | std::uint32_t{'\n'} << 16;
        std::memcpy(outcome.recordTail.data(), &head, 8);
        std::memcpy(outcome.recordTail.data() + 8, &tail, 3);
    }
    else
    {
        std::memcpy(outcome.recordTail.data(), " -- -- --\r\n", outcome.recordTail.size());
        for (std::size_t f = 0; f < sideDefFieldCount; ++f)
        {
            outcome.recordTail[3 * f + 1] = static_cast<char>(groups[f] & 0xFFu);
            outcome.recordTail[3 * f + 2] = static_cast<char>(groups[f] >> 8);
        }
    }
}

} // namespace

namespace
{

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

} // namespace

void ScanCache::describe(ScanOutcome& outcome)
{
    std::array<std::uint32_t, sideDefFieldCount> groups{};
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        groups[f] = fieldGroup(f, (outcome.replaced >> f & 1) != 0, outcome.types[f]);
    }
    putRecordTail(groups, outcome);
}

FieldMemo::Part ScanCache::fieldPart(const std::uint8_t* field, bool keepLabels)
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
    part.bits = load64(field);
    std::int32_t rule = -1;
    if (!ruleAlone(memo_, field, rule))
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
        if (mode_ == ScanMode::replace && matched.ruleType == 'L' && keepLabels)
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
        if (!reverse_->sorted() || !restoredAlone(converted, fromConverted) ||
            !restoredAlone(field, fromOriginal))
        {
            part = FieldMemo::Part{};
            part.kind = FieldMemo::Part::dependsOnRecord;
        }
        else
        {
            const std::uint64_t original = load64(field);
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
                                 bool keepLabels, ScanOutcome& found) const
{
    if (reverse_ != nullptr && !reverse_->sorted())
    {
        return false;
    }
    FieldEntries fields{};
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        fields[f] = memo_.find(values[f]);
        if (fields[f] == nullptr)
        {
            return false;
        }
    }
    const std::int32_t count = static_cast<std::int32_t>(rules_.rules().size());
    const std::int32_t from = scanStart(rules_, fields);
    std::int32_t last = from;
    for (const auto* field : fields)
    {
        last = std::max(last, field->settled ? from : std::int32_t{field->first});
    }
    last = std::min(last, count - 1);
    std::array<std::uint64_t, sideDefFieldCount> converted = values;
    std::array<std::int32_t, sideDefFieldCount> lastRule = {-1, -1, -1};
    unsigned replaced = 0;
    std::int32_t changes = 0;
    bool labelKept = false;
    std::uint64_t typeBytes = 0;
    found.types.fill(' ');
    for (std::size_t f = 0; f < sideDefFieldCount && from < count; ++f)
    {
        const auto& field = *fields[f];
        if (field.empty)
        {
            continue;
        }
        const auto chain = chainOf(rules_, values[f], std::max<std::int32_t>(from, field.first),
                                   std::min<std::int32_t>(last + 1, field.matchEnd), keepLabels);
        converted[f] = chain.value;
        found.types[f] = chain.type;
        lastRule[f] = chain.lastRule;
        changes += chain.changes;
        labelKept = labelKept || chain.labelKept;
        if (chain.lastRule >= 0)
        {
            replaced |= 1u << f;
            typeBytes |= std::uint64_t{static_cast<unsigned char>(chain.type)} << typeShifts[f];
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
    if constexpr (std::endian::native == std::endian::little)
    {
        const std::uint64_t head = recordTails[replaced].head | typeBytes;
        std::memcpy(found.recordTail.data(), &head, 8);
        std::memcpy(found.recordTail.data() + 8, &recordTails[replaced].tail, 3);
    }
    found.replaced = static_cast<std::uint8_t>(replaced);
    found.keepOriginal = static_cast<std::uint8_t>(keep);
    found.labelKept = labelKept;
    found.changes = changes;
    if constexpr (std::endian::native != std::endian::little)
    {
        describe(found);
    }
    return true;
}

bool ScanCache::composeFromParts(std::span<const std::uint8_t, sideDefNamesSize> names,
                                 std::uint8_t marks, bool keepLabels, ScanOutcome& found)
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
        values[f] = load64(names.data() + nameSize * f);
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
                   composeDependent(values, keepLabels, found);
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
            parts[f] = fieldPart(names.data() + nameSize * f, keepLabels);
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
                rewritten |= (load64(found.names.data() + nameSize * f) != values[f] ? 1u : 0u)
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
        typeBytes |= std::uint64_t{static_cast<unsigned char>(part.type) * r} << typeShifts[f];
    }
    if constexpr (std::endian::native == std::endian::little)
    {
        // The line's field groups: what is not a rule type comes from the replaced fields alone.
        const std::uint64_t head = recordTails[replaced].head | typeBytes;
        std::memcpy(found.recordTail.data(), &head, 8);
        std::memcpy(found.recordTail.data() + 8, &recordTails[replaced].tail, 3);
    }
    else
    {
        describe(found);
    }
    found.replaced = static_cast<std::uint8_t>(replaced);
    found.keepOriginal = static_cast<std::uint8_t>(keep);
    found.labelKept = label != 0;
    found.changes = changes;
}

bool ScanCache::restoredAlone(const std::uint8_t* field, std::uint64_t& restored)
{
    std::int32_t rule = -1;
    if (!ruleAlone(*reverseMemo_, field, rule))
    {
        return false;
    }
    restored = rule < 0 ? load64(field) : reverse_->replacementBits(rule);
    return true;
}

bool ScanCache::replayedFrom(std::uint64_t held, std::uint64_t original, FieldMemo::Part& part)
{
    std::uint8_t bytes[nameSize];
    std::memcpy(bytes, &original, nameSize);
    std::int32_t rule = -1;
    if (!ruleAlone(memo_, bytes, rule))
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
    if (!reverse_->sorted() || !restoredAlone(field, original) ||
        !replayedFrom(load64(field), original, part))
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
    if (!rules_.sorted() || !reverse_->sorted())
    {
        return false;
    }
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
            original = load64(originals + nameSize * f);
        }
        else if (!restoredAlone(field, original))
        {
            return false;
        }
        if (!replayedFrom(load64(field), original, parts[f]))
        {
            return false;
        }
    }
    std::array<std::uint64_t, sideDefFieldCount> values{};
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        values[f] = load64(names.data() + nameSize * f);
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
    if (!allKept && reverse_->sorted())
    {
        std::array<std::uint64_t, sideDefFieldCount> values{};
        FieldEntries fields{};
        for (std::size_t f = 0; f < sideDefFieldCount; ++f)
        {
            values[f] = load64(names.data() + nameSize * f);
            fields[f] = reverseMemo_->find(values[f]);
        }
        std::array<FieldMemo::Entry, sideDefFieldCount> copies;
        if (fields[0] == nullptr || fields[1] == nullptr || fields[2] == nullptr)
        {
            for (std::size_t f = 0; f < sideDefFieldCount; ++f)
            {
                copies[f] = reverseMemo_->entry(names.data() + nameSize * f);
            }
            fields = entriesOf(copies);
        }
        const auto restored = restoredNames(*reverse_, fields, values, marks);
        std::memcpy(back.data(), restored.data(), sideDefNamesSize);
    }
    else if (!allKept)
    {
        RecordScan scan(names, marks);
        std::int32_t changes = 0;
        bool labelKept = false;
        scanRecord(*reverse_, scan, ScanMode::restore, false, changes, labelKept, nullptr, 0);
        for (std::size_t f = 0; f < sideDefFieldCount; ++f)
        {
            std::memcpy(back.data() + nameSize * f, scan.fields[f].value.data(), nameSize);
        }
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
    std::array<std::uint8_t, sideDefNamesSize> converted{};
    std::array<std::int32_t, sideDefFieldCount> fieldChanges{};
    if (rules_.sorted())
    {
        std::array<std::uint64_t, sideDefFieldCount> values{};
        FieldEntries fields{};
        for (std::size_t f = 0; f < sideDefFieldCount; ++f)
        {
            values[f] = load64(back.data() + nameSize * f);
            fields[f] = memo_.find(values[f]);
        }
        // Names met before are read where they lie; otherwise copies, since entry() may clear
        // the memo for a later name.
        std::array<FieldMemo::Entry, sideDefFieldCount> copies;
        if (fields[0] == nullptr || fields[1] == nullptr || fields[2] == nullptr)
        {
            for (std::size_t f = 0; f < sideDefFieldCount; ++f)
            {
                copies[f] = memo_.entry(back.data() + nameSize * f);
            }
            fields = entriesOf(copies);
        }
        ScanOutcome outcome;
        std::array<std::int32_t, sideDefFieldCount> lastRule{};
        scanSortedFields(rules_, fields, values, allFields, ScanMode::replace, keepLabels_, outcome,
                         lastRule, &fieldChanges);
        converted = outcome.names;
    }
    else
    {
        RecordScan scan(back, allFields);
        std::int32_t changes = 0;
        bool labelKept = false;
        scanRecord(rules_, scan, ScanMode::replace, keepLabels_, changes, labelKept, nullptr, 0);
        for (std::size_t f = 0; f < sideDefFieldCount; ++f)
        {
            std::memcpy(converted.data() + nameSize * f, scan.fields[f].value.data(), nameSize);
            fieldChanges[f] = scan.fields[f].changes;
        }
    }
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

std::uint8_t ScanCache::fieldsNotRestored(std::span<const std::uint8_t, sideDefNamesSize> original,
                                          std::span<const std::uint8_t, sideDefNamesSize> names,
                                          std::uint8_t marks)
{
    // A restore meets the converted names, or the original ones where a run stopped before
    // its write: both must come back as the original.
    std::uint8_t lost = 0;
    for (const auto from : {names, original})
    {
        std::array<std::uint8_t, sideDefNamesSize> back{};
        if (reverse_->sorted())
        {
            ScanOutcome restored;
            scanRecordSorted(*reverse_, *reverseMemo_, from, marks, ScanMode::restore, false,
                             restored);
            back = restored.names;
        }
        else
        {
            RecordScan scan(from, marks);
            std::int32_t changes = 0;
            bool labelKept = false;
            scanRecord(*reverse_, scan, ScanMode::restore, false, changes, labelKept, nullptr, 0);
            for (std::size_t f = 0; f < scan.fields.size(); ++f)
            {
                std::memcpy(back.data() + nameSize * f, scan.fields[f].value.data(), nameSize);
            }
        }
        for (std::size_t f = 0; f < sideDefFieldCount; ++f)
        {
            if ((marks >> f & 1) != 0 && std::memcmp(back.data() + nameSize * f,
                                                     original.data() + nameSize * f, nameSize) != 0)
            {
                lost = static_cast<std::uint8_t>(lost | 1u << f);
            }
        }
    }
    return lost;
}

} // namespace lvlshift
