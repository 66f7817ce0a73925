#pragma once

// The scan as the rules state it, trying the sorted rules one by one: the reference the
// program's memoised scans are held to.

#include "model/record_scan.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace lvlshift
{

// One SIDEDEFS record's names while the rules are matched against them.
struct RecordScan
{
    struct Field
    {
        std::string value;
        std::string cleaned;
        bool resolved = false;
        bool replaced = false;
        bool marked = true; // restore: the journal names this field
        char type = ' ';
        std::int32_t changes = 0; // the replacements it received
    };

    std::array<Field, sideDefFieldCount> fields;

    RecordScan(std::span<const std::uint8_t, sideDefNamesSize> names, std::uint8_t marks);
};

inline RecordScan::RecordScan(std::span<const std::uint8_t, sideDefNamesSize> names, std::uint8_t marks)
{
    for (std::size_t f = 0; f < fields.size(); ++f)
    {
        auto& field = fields[f];
        field.value = std::string(reinterpret_cast<const char*>(names.data() + nameSize * f), nameSize);
        field.cleaned = cleanTextureName(field.value);
        field.marked = (marks >> f & 1) != 0;
        // An empty name is no texture: it is left alone rather than matching every rule.
        field.resolved = field.cleaned == "-" || field.cleaned.empty();
    }
}

inline void scanRuleByRule(const RuleSet& rules, RecordScan& scan, ScanMode mode,
                           bool keepLabels, std::int32_t& changes, bool& labelKept)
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

} // namespace lvlshift
