#pragma once

#include "model/field_memo.h"
#include "model/rule_set.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lvlshift::check
{

// The three texture fields of a SIDEDEFS record, 8 bytes each as stored.
using SideDefNames = std::array<std::string, 3>;

// The texture rules of a data file, matched by the converter's own rule set and scan, so
// that the check predicts exactly what a conversion leaves.
class ConversionRules
{
public:
    // Lines end at CR LF, CR or LF; lines that are not "#T "/"#L " rule lines are notes.
    static ConversionRules parse(std::string_view text);

    std::size_t size() const
    {
        return rules_->rules().size();
    }
    std::span<const TextureRule> rules() const
    {
        return rules_->rules();
    }

    struct Outcome
    {
        SideDefNames names;
        std::array<char, 3> keptLabel{}; // 'L' where /L kept a field, else 0
    };
    // The record's fields after the conversion, with or without /L.
    Outcome convert(const SideDefNames& fields, bool keepLabels) const;

    // The rules the other way round (a journal's rules read back for a replay), sorted anew.
    ConversionRules turnedRound() const;
    // What lvlshift's restore puts into a record's fields with these rules: only the fields
    // whose bit (1 upper, 2 lower, 4 middle) is in marks change.
    SideDefNames restore(const SideDefNames& fields, std::uint8_t marks) const;

    // The first rule (in sorted order) whose DOOM I name begins with the clean name.
    const TextureRule* ruleFor(std::string_view cleanName) const;

private:
    explicit ConversionRules(RuleSet rules);
    FieldMemo& memo() const;

    // Shared, so that a copy or move leaves the memo's rules where they are; the memo only
    // remembers what the rules give, made when first wanted.
    std::shared_ptr<const RuleSet> rules_;
    mutable std::shared_ptr<FieldMemo> memo_;
};

// The next line of text from at on, as lvlshift reads lines: they end at CR LF, at a lone CR
// or at a lone LF. False at the end of the text.
bool nextTextLine(std::string_view text, std::size_t& at, std::string_view& line);

} // namespace lvlshift::check
