#include "check/conversion_rules.h"

#include <algorithm>

namespace lvlshift::check
{

namespace
{

constexpr std::size_t nameSize = 8;
// lvlshift's texture table has this many slots: later texture rules are passed over.
constexpr std::size_t ruleLimit = 201;
constexpr std::string_view lumpNameChars = "-_ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789][\\";

std::string field8(std::string_view name)
{
    std::string field(name.substr(0, std::min(name.size(), nameSize)));
    field.resize(nameSize, '\0');
    return field;
}

std::string trimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
    {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::string leadingRun(std::string_view name)
{
    std::size_t keep = 0;
    while (keep < name.size() && keep < nameSize && name[keep] != '\0' &&
           lumpNameChars.find(name[keep]) != std::string_view::npos)
    {
        ++keep;
    }
    return std::string(name.substr(0, keep));
}

std::string column(std::string_view line, std::size_t from, std::size_t width)
{
    if (line.size() <= from)
    {
        return {};
    }
    const std::string text(line.substr(from, width));
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

} // namespace

bool nextTextLine(std::string_view text, std::size_t& at, std::string_view& line)
{
    if (at >= text.size())
    {
        return false;
    }
    const auto end = text.find_first_of("\r\n", at);
    line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (end != std::string_view::npos && text[end] == '\r' && at < text.size() &&
        text[at] == '\n')
    {
        ++at;
    }
    return true;
}

std::string upperCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
    {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return out;
}

std::string cleanTextureName(std::string_view field)
{
    const std::string text = upperCase(trimBlanks(field));
    if (!text.empty() && text.front() == '-')
    {
        return "-";
    }
    return leadingRun(text);
}

std::size_t ConversionRules::scanStart(const std::string* smallest) const
{
    const char start = (smallest == nullptr || smallest->front() == '-') ? 'A' : smallest->front();
    return start >= 'A' && start <= 'Z'
               ? static_cast<std::size_t>(letterIndex_[static_cast<std::size_t>(start - 'A')])
               : 0;
}

ConversionRules ConversionRules::parse(std::string_view text)
{
    ConversionRules result;
    std::size_t at = 0;
    std::string_view line;
    while (nextTextLine(text, at, line))
    {
        if (line.size() < 3 || line[0] != '#' || line[2] != ' ')
        {
            continue;
        }
        const std::string upperLine = upperCase(line);
        const char kind = upperLine[1];
        if ((kind != 'T' && kind != 'L') || result.rules_.size() >= ruleLimit)
        {
            continue;
        }
        result.rules_.push_back(
            {field8(column(upperLine, 3, 8)), field8(column(upperLine, 12, 8)), kind});
    }
    result.sortAndIndex();
    return result;
}

void ConversionRules::sortAndIndex()
{
    std::stable_sort(rules_.begin(), rules_.end(),
                     [](const TextureRule& a, const TextureRule& b)
                     { return a.fromName < b.fromName; });
    // Where the rules of each first letter begin; a letter without rules starts at 0.
    letterIndex_.fill(0);
    unsigned char previous = '-';
    for (std::size_t i = 0; i < rules_.size(); ++i)
    {
        const auto c = static_cast<unsigned char>(rules_[i].fromName[0]);
        if (c > previous)
        {
            previous = c;
            if (c >= 'A' && c <= 'Z')
            {
                letterIndex_[static_cast<std::size_t>(c - 'A')] = static_cast<int>(i);
            }
        }
    }
}

ConversionRules ConversionRules::turnedRound() const
{
    ConversionRules result;
    result.rules_ = rules_;
    for (auto& rule : result.rules_)
    {
        std::swap(rule.fromName, rule.toName);
    }
    result.sortAndIndex();
    return result;
}

SideDefNames ConversionRules::restore(const SideDefNames& fields, std::uint8_t marks) const
{
    std::array<std::string, 3> cleaned;
    std::array<bool, 3> resolved{};
    SideDefNames names = fields;
    const std::string* smallest = nullptr;
    for (std::size_t f = 0; f < cleaned.size(); ++f)
    {
        cleaned[f] = cleanTextureName(fields[f]);
        // A field the journal does not mark is left alone but still chooses where the scan
        // starts, as in lvlshift's restore.
        resolved[f] = cleaned[f] == "-" || cleaned[f].empty() || (marks >> f & 1) == 0;
        if (!cleaned[f].empty() && (smallest == nullptr || cleaned[f] < *smallest))
        {
            smallest = &cleaned[f];
        }
    }
    const std::size_t first = scanStart(smallest);
    for (std::size_t i = first; i < rules_.size(); ++i)
    {
        const auto& rule = rules_[i];
        for (std::size_t f = 0; f < cleaned.size(); ++f)
        {
            if (cleaned[f].empty() || (marks >> f & 1) == 0)
            {
                continue;
            }
            const int order = rule.fromName.compare(0, cleaned[f].size(), cleaned[f]);
            if (order == 0)
            {
                resolved[f] = true;
                names[f] = field8(leadingRun(upperCase(trimBlanks(rule.toName))));
            }
            else if (order > 0)
            {
                resolved[f] = true;
            }
        }
        if (resolved[0] && resolved[1] && resolved[2])
        {
            break;
        }
    }
    return names;
}

ConversionRules::Outcome ConversionRules::convert(const SideDefNames& fields, bool keepLabels) const
{
    struct Field
    {
        std::string cleaned;
        bool resolved = false;
    };
    Outcome outcome;
    std::array<Field, 3> scan;
    const std::string* smallest = nullptr;
    for (std::size_t f = 0; f < scan.size(); ++f)
    {
        outcome.names[f] = fields[f];
        scan[f].cleaned = cleanTextureName(fields[f]);
        // An empty name is no texture to the rules: it matches none rather than every one.
        scan[f].resolved = scan[f].cleaned == "-" || scan[f].cleaned.empty();
        if (!scan[f].cleaned.empty() && (smallest == nullptr || scan[f].cleaned < *smallest))
        {
            smallest = &scan[f].cleaned;
        }
    }
    // The scan starts at the first letter of the smallest name, as lvlshift's does.
    const std::size_t first = scanStart(smallest);
    for (std::size_t i = first; i < rules_.size(); ++i)
    {
        const auto& rule = rules_[i];
        const std::string replacement = field8(leadingRun(upperCase(trimBlanks(rule.toName))));
        for (std::size_t f = 0; f < scan.size(); ++f)
        {
            auto& field = scan[f];
            // Resolved fields are still tested: a later rule beginning with the same name
            // replaces the field again.
            if (field.cleaned.empty())
            {
                continue;
            }
            const int order = rule.fromName.compare(0, field.cleaned.size(), field.cleaned);
            if (order == 0)
            {
                field.resolved = true;
                if (rule.type == 'L' && keepLabels)
                {
                    outcome.keptLabel[f] = 'L';
                }
                else
                {
                    outcome.names[f] = replacement;
                }
            }
            else if (order > 0)
            {
                field.resolved = true;
            }
        }
        if (std::all_of(scan.begin(), scan.end(), [](const Field& f) { return f.resolved; }))
        {
            break;
        }
    }
    return outcome;
}

const TextureRule* ConversionRules::ruleFor(std::string_view cleanName) const
{
    if (cleanName.empty() || cleanName == "-")
    {
        return nullptr;
    }
    for (const auto& rule : rules_)
    {
        if (rule.fromName.compare(0, cleanName.size(), cleanName) == 0)
        {
            return &rule;
        }
    }
    return nullptr;
}

} // namespace lvlshift::check
