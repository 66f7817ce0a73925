/*
 * Reads texture rules from text and applies them to the names of a sidedef, forwards or back. The
 * names are packed into a fixed-size record, scanned together with the rule set and a memo, and
 * unpacked again only for the fields concerned. The rule set is const once built and held by
 * shared pointer.
 */
#include "check/conversion_rules.h"

#include "model/record_scan.h"

#include <cstring>

namespace lvlshift::check
{

namespace
{

// Field f takes the nameSize bytes from nameSize * f on, the same layout restore reads back.
// storeName has to return at least nameSize bytes, since that many are copied.
std::array<std::uint8_t, sideDefNamesSize> recordOf(const SideDefNames& fields)
{
    std::array<std::uint8_t, sideDefNamesSize> bytes{};
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        const std::string field = storeName(fields[f]);
        std::memcpy(bytes.data() + nameSize * f, field.data(), nameSize);
    }
    return bytes;
}

// Copies the bytes in memory order and keeps any zero padding, so the result is always nameSize
// long.
std::string fieldOf(std::uint64_t bits)
{
    std::string field(nameSize, '\0');
    std::memcpy(field.data(), &bits, nameSize);
    return field;
}

} // namespace

// Takes LF, CR or CRLF as a line end. For "a\r\nb" the first call yields "a" and moves at to 3,
// the second yields "b", the third returns false. The line is a view into text, which must outlive
// it.
bool nextTextLine(std::string_view text, std::size_t& at, std::string_view& line)
{
    if (at >= text.size())
    {
        return false;
    }
    const auto end = text.find_first_of("\r\n", at);
    line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    // Without this step each CRLF would give an extra empty line.
    if (end != std::string_view::npos && text[end] == '\r' && at < text.size() &&
        text[at] == '\n')
    {
        ++at;
    }
    return true;
}

ConversionRules::ConversionRules(RuleSet rules)
    : rules_(std::make_shared<const RuleSet>(std::move(rules)))
{
}

// Built on first use from this object's own rules; turnedRound returns a new object, which builds
// its own.
FieldMemo& ConversionRules::memo() const
{
    if (memo_ == nullptr)
    {
        memo_ = std::make_shared<FieldMemo>(*rules_);
    }
    return *memo_;
}

ConversionRules ConversionRules::parse(std::string_view text)
{
    std::vector<TextureRule> rules;
    std::size_t at = 0;
    std::string_view line;
    while (nextTextLine(text, at, line))
    {
        // lvlshift's texture table has this many slots: later texture rules are passed over.
        if (auto rule = textureRuleOfLine(line); rule && rules.size() < textureSlots)
        {
            rules.push_back(std::move(*rule));
        }
    }
    return ConversionRules(RuleSet(std::move(rules)));
}

ConversionRules ConversionRules::turnedRound() const
{
    return ConversionRules(rules_->turnedRound());
}

// Bit f of marks selects field f: with marks 5, fields 0 and 2 come from the scan and field 1
// stays as given.
SideDefNames ConversionRules::restore(const SideDefNames& fields, std::uint8_t marks) const
{
    const auto record = recordOf(fields);
    ScanOutcome outcome;
    scanRecord(*rules_, memo(), record, marks, ScanMode::restore, false, outcome);
    SideDefNames names = fields;
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        if ((marks >> f & 1) != 0)
        {
            names[f].assign(reinterpret_cast<const char*>(outcome.names.data()) + nameSize * f,
                            nameSize);
        }
    }
    return names;
}

ConversionRules::Outcome ConversionRules::convert(const SideDefNames& fields, bool keepLabels) const
{
    const auto record = recordOf(fields);
    const auto converted = convertedFields(*rules_, memo(), record, keepLabels);
    Outcome outcome;
    for (std::size_t f = 0; f < sideDefFieldCount; ++f)
    {
        // A field no rule changed keeps its name as it came, whatever its length.
        outcome.names[f] = converted[f].lastRule >= 0 ? fieldOf(converted[f].bits) : fields[f];
        outcome.keptLabel[f] = converted[f].labelKept ? 'L' : '\0';
    }
    return outcome;
}

// The first matching rule wins. The pointer leads into the shared rule set and must not outlive
// it; null means no rule matches.
const TextureRule* ConversionRules::ruleFor(std::string_view cleanName) const
{
    const int i = rules_->firstRuleFor(cleanName);
    return i < 0 ? nullptr : &rules_->rules()[static_cast<std::size_t>(i)];
}

} // namespace lvlshift::check
