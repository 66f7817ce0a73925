/*
 * Turns rule lines into rules and keeps texture rules in a sorted set that scans address by
 * position. A line is accepted on its tag, upper-cased and cut at fixed columns. Building a set
 * sorts its rules first, then derives the letter index and the replacements, so one position means
 * the same rule in all of them. Turning a set round swaps the names and builds a new set, because
 * the order depends on the name being searched for.
 */
#include "model/rule_set.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace lvlshift
{

namespace
{

// A line that ends before the column gives an empty name, and one that ends inside it gives what
// is there; substr would throw on a start past the end.
std::string_view column(std::string_view line, std::size_t from, std::size_t width)
{
    return line.size() <= from ? std::string_view() : line.substr(from, width);
}

std::string_view withoutLeadingBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

char tagOf(std::string_view line)
{
    if (line.size() < 3 || line[0] != '#' || line[2] != ' ')
    {
        // Equals no tag the callers test for, so the line is passed over.
        return '\0';
    }
    const char tag = line[1];
    return tag >= 'a' && tag <= 'z' ? static_cast<char>(tag - 'a' + 'A') : tag;
}

} // namespace

std::string cleanTextureName(std::string_view field)
{
    const std::string text = upperCase(trimBlanks(field));
    if (!text.empty() && text.front() == '-')
    {
        // Whatever follows the dash is dropped: "-ABC" becomes "-".
        return "-";
    }
    return trimToLeadingRun(text);
}

std::string replacementName(const TextureRule& rule)
{
    return storeName(trimToLeadingRun(upperCase(trimBlanks(rule.toName))));
}

std::optional<TextureRule> textureRuleOfLine(std::string_view line)
{
    const char tag = tagOf(line);
    if (tag != 'T' && tag != 'L')
    {
        return std::nullopt;
    }
    const std::string upper = upperCase(line);
    TextureRule rule;
    // Blanks go after the cut, so an indented name cannot draw in characters from beyond its eight
    // columns.
    rule.fromName = storeName(withoutLeadingBlanks(column(upper, 3, nameSize)));
    rule.toName = storeName(withoutLeadingBlanks(column(upper, 12, nameSize)));
    rule.ruleType = tag;
    return rule;
}

std::optional<PatchRule> patchRuleOfLine(std::string_view line)
{
    if (tagOf(line) != 'P')
    {
        return std::nullopt;
    }
    const std::string upper = upperCase(line);
    PatchRule rule;
    rule.fromName = storeName(column(upper, 3, nameSize));
    rule.toName = storeName(column(upper, 12, nameSize));
    return rule;
}

void sortRules(std::span<TextureRule> rules)
{
    const auto before = [](const TextureRule& a, const TextureRule& b)
    { return a.fromName.compare(b.fromName) < 0; };
    if (std::is_sorted(rules.begin(), rules.end(), before))
    {
        return; // a run's rules, read once and sorted already
    }
    // Sorted as positions, then moved once each: a rule is two strings.
    std::vector<std::size_t> order(rules.size());
    // Stability matters beyond tidiness: a field ends with the last matching rule, so swapping
    // equal names could change the result.
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b)
                     { return before(rules[a], rules[b]); });
    std::vector<TextureRule> sorted;
    sorted.reserve(rules.size());
    for (const std::size_t i : order)
    {
        sorted.push_back(std::move(rules[i]));
    }
    std::move(sorted.begin(), sorted.end(), rules.begin());
}

std::array<std::int32_t, letterCount> letterIndexOf(std::span<const TextureRule> sorted)
{
    std::array<std::int32_t, letterCount> index{};
    unsigned char previous = '-';
    for (std::size_t i = 0; i < sorted.size(); ++i)
    {
        // Compared unsigned, as std::string orders its characters. With AB, AC, C1 the index gets
        // A = 0 and C = 2, while B stays 0, which merely skips nothing.
        const auto c = static_cast<unsigned char>(sorted[i].fromName[0]);
        if (c > previous)
        {
            previous = c;
            if (c >= 'A' && c <= 'Z')
            {
                index[static_cast<std::size_t>(c - 'A')] = static_cast<std::int32_t>(i);
            }
        }
    }
    return index;
}

RuleSet::RuleSet(std::vector<TextureRule> rules) : rules_(std::move(rules))
{
    // Must come first: everything below is stored by sorted position.
    sortRules(rules_);
    letterIndex_ = letterIndexOf(rules_);
    for (const auto& rule : rules_)
    {
        replacements_.push_back(replacementName(rule));
        std::uint64_t bits = 0;
        std::memcpy(&bits, replacements_.back().data(), nameSize);
        replacementBits_.push_back(bits);
    }
}

RuleSet RuleSet::turnedRound() const
{
    std::vector<TextureRule> turned = rules_;
    for (auto& rule : turned)
    {
        std::swap(rule.fromName, rule.toName);
    }
    return RuleSet(std::move(turned));
}

int RuleSet::startIndex(char start) const
{
    if (start >= 'A' && start <= 'Z')
    {
        return letterIndex_[static_cast<std::size_t>(start - 'A')];
    }
    return 0; // digits and the signs after Z have no entry: nothing before can be skipped
}

int RuleSet::firstRuleFor(std::string_view cleanName) const
{
    // An empty name would otherwise match the first rule, being a prefix of every name.
    if (cleanName.empty() || cleanName == "-")
    {
        return -1;
    }
    // A prefix match: "WALL" finds "WALL1", and the lowest position wins.
    const auto found = std::find_if(rules_.begin(), rules_.end(), [&](const TextureRule& rule)
                                    { return rule.fromName.compare(0, cleanName.size(), cleanName) == 0; });
    return found == rules_.end() ? -1 : static_cast<int>(found - rules_.begin());
}

} // namespace lvlshift
