#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lvlshift::check
{

// A texture rule of the conversion data as lvlshift stores it: both names as 8-byte fields
// (blanks the line holds inside the columns are kept, NULs pad).
struct TextureRule
{
    std::string fromName;
    std::string toName;
    char type = 'T'; // 'T', or 'L' for a label that /L keeps
};

// The three texture fields of a SIDEDEFS record, 8 bytes each as stored.
using SideDefNames = std::array<std::string, 3>;

// The texture rules of a data file, matched the way lvlshift matches them, so that the check
// predicts exactly what a conversion leaves.
class ConversionRules
{
public:
    // Lines end at CR LF, CR or LF; lines that are not "#T "/"#L " rule lines are notes.
    static ConversionRules parse(std::string_view text);

    std::size_t size() const
    {
        return rules_.size();
    }
    const std::vector<TextureRule>& rules() const
    {
        return rules_;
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
    void sortAndIndex();
    // Where the scan of a record starts: the letter index's entry for the first character of
    // its smallest clean name ("-" and none as "A"), else the first rule.
    std::size_t scanStart(const std::string* smallest) const;

    std::vector<TextureRule> rules_; // sorted by fromName, file order kept among equals
    std::array<int, 26> letterIndex_{};
};

// The next line of text from at on, as lvlshift reads lines: they end at CR LF, at a lone CR
// or at a lone LF. False at the end of the text.
bool nextTextLine(std::string_view text, std::size_t& at, std::string_view& line);

// The text with a to z in upper case, every other byte as it is.
std::string upperCase(std::string_view text);

// A field as the rules see it: blanks gone, upper case, "-" for no texture, else the run of
// lump-name characters from the start.
std::string cleanTextureName(std::string_view field);

} // namespace lvlshift::check
