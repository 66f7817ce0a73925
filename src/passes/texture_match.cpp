#include "passes/texture_match.h"

#include "data/texture_order.h"
#include "passes/progress.h"

#include <cstring>
#include <memory>

namespace lvlshift
{

namespace
{

constexpr std::size_t cacheSlots = 4096; // a power of two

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
    }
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

ScanCache::ScanCache(const RuleSet& rules, ScanMode mode, const RuleSet* reverse)
    : rules_(rules), mode_(mode), reverse_(reverse), slots_(cacheSlots)
{
}

const ScanOutcome& ScanCache::outcome(RunState& state, int level,
                                      std::span<const std::uint8_t, sideDefNamesSize> names,
                                      std::uint8_t marks)
{
    // Neighbouring records often repeat their names: the last outcome is tried first.
    if (last_ != nullptr && last_->used && last_->marks == marks &&
        std::memcmp(last_->key.data(), names.data(), sideDefNamesSize) == 0)
    {
        return last_->outcome;
    }
    std::uint64_t hash = (load64(names.data()) * 0x9E3779B97F4A7C15ull) ^ load64(names.data() + 8);
    hash = (hash * 0xC2B2AE3D27D4EB4Full) ^ load64(names.data() + 16);
    hash = (hash * 0x165667B19E3779F9ull) ^ marks;
    hash ^= hash >> 29;
    Slot& slot = slots_[hash & (cacheSlots - 1)];
    last_ = &slot;
    if (slot.used && slot.marks == marks &&
        std::memcmp(slot.key.data(), names.data(), sideDefNamesSize) == 0)
    {
        return slot.outcome;
    }
    RecordScan scan(names, marks);
    auto& changes = state.levelChanges[static_cast<std::size_t>(level)];
    const std::int32_t before = changes;
    ScanOutcome found;
    scanRecord(rules_, scan, mode_, state.options.keepLabels, changes, found.labelKept, &state,
               level);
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
    if (reverse_ != nullptr && found.replaced != 0)
    {
        found.keepOriginal = fieldsNotRestored(names, found.names, found.replaced);
    }
    slot.used = true;
    slot.marks = marks;
    std::memcpy(slot.key.data(), names.data(), sideDefNamesSize);
    slot.outcome = found;
    return slot.outcome;
}

std::uint8_t ScanCache::fieldsNotRestored(std::span<const std::uint8_t, sideDefNamesSize> original,
                                          std::span<const std::uint8_t, sideDefNamesSize> names,
                                          std::uint8_t marks) const
{
    // A restore meets the converted names, or the original ones where a run stopped before
    // its write: both must come back as the original.
    std::uint8_t lost = 0;
    for (const auto from : {names, original})
    {
        RecordScan scan(from, marks);
        std::int32_t changes = 0;
        bool labelKept = false;
        scanRecord(*reverse_, scan, ScanMode::restore, false, changes, labelKept, nullptr, 0);
        for (std::size_t f = 0; f < scan.fields.size(); ++f)
        {
            if ((marks >> f & 1) != 0 && scan.fields[f].value != fieldOf(original, f))
            {
                lost = static_cast<std::uint8_t>(lost | 1u << f);
            }
        }
    }
    return lost;
}

} // namespace lvlshift
