#pragma once

#include "model/texture_rules.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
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

// A rule line of a data file or journal: "#T " or "#L " (any case) and two 8-column names
// from columns 4 and 13, leading blanks dropped; "#P " for a patch rule, names as they
// stand. The names are as the line gives them: a journal's lines stand as (new, old).
std::optional<TextureRule> textureRuleOfLine(std::string_view line);
std::optional<PatchRule> patchRuleOfLine(std::string_view line);

// Stable: rules with the same fromName keep their order from the file.
void sortRules(std::span<TextureRule> rules);
// Where the sorted rules of each first letter A to Z begin; a letter without rules, 0.
std::array<std::int32_t, letterCount> letterIndexOf(std::span<const TextureRule> sorted);

// Texture rules sorted on fromName with their letter index and what each rule puts into a
// field: the rules that begin with a name lie side by side, so a field is matched without
// trying the rules one by one.
class RuleSet
{
public:
    explicit RuleSet(std::vector<TextureRule> rules);
    // Each rule turned round (the new name found, the old one put back), sorted anew: the
    // rules a restore reads back from a journal.
    RuleSet turnedRound() const;

    std::span<const TextureRule> rules() const
    {
        return rules_;
    }
    const std::string& replacement(int i) const
    {
        return replacements_[static_cast<std::size_t>(i)];
    }
    // The replacement of rule i as the 8 bytes of a field, for a comparison in one step.
    std::uint64_t replacementBits(int i) const
    {
        return replacementBits_[static_cast<std::size_t>(i)];
    }
    // The first rule a scan tries for a start character.
    int startIndex(char start) const;
    // The first rule whose fromName begins with the clean name, or -1.
    int firstRuleFor(std::string_view cleanName) const;

private:
    std::vector<TextureRule> rules_;
    std::array<std::int32_t, letterCount> letterIndex_{};
    std::vector<std::string> replacements_;
    std::vector<std::uint64_t> replacementBits_;
};

} // namespace lvlshift
