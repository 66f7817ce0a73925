// Checks the shipped data/LvlShift.DAT against the games' own texture and patch names
// (data/facts). Reads the file the way LvlShift does, with a parser of its own, so a
// slip in the data shows here and not as a broken level.

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#ifndef LVLSHIFT_SOURCE_DIR
#error "LVLSHIFT_SOURCE_DIR must be the repository root as a string literal"
#endif

namespace
{

constexpr std::size_t nameSize = 8;

std::string readFile(const std::string& relative)
{
    std::ifstream in(std::string(LVLSHIFT_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct DataLine
{
    int number = 0;
    std::string text; // without its line end
};

// A line ends at CR; an LF right after the CR belongs to that line end. The file holds no
// lone LF (EveryLineEndsInCrLf), so these are the lines LvlShift reads.
std::vector<DataLine> splitAtCr(const std::string& bytes)
{
    std::vector<DataLine> lines;
    std::size_t start = 0;
    while (start < bytes.size())
    {
        const std::size_t cr = bytes.find('\r', start);
        const std::size_t end = cr == std::string::npos ? bytes.size() : cr;
        lines.push_back({static_cast<int>(lines.size()) + 1, bytes.substr(start, end - start)});
        start = end + 1;
        if (cr != std::string::npos && start < bytes.size() && bytes[start] == '\n')
        {
            ++start;
        }
    }
    return lines;
}

std::string upper(std::string text)
{
    for (auto& c : text)
    {
        if (c >= 'a' && c <= 'z')
        {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

bool isNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '[' || c == ']' ||
           c == '\\' || c == '-';
}

bool isName(std::string_view text)
{
    return !text.empty() && text.size() <= nameSize &&
           std::all_of(text.begin(), text.end(), isNameChar);
}

// The 8-byte name field as LvlShift keeps it: cut at 8, padded with NULs.
std::string stored(std::string_view text)
{
    std::string field(text.substr(0, std::min(text.size(), nameSize)));
    field.resize(nameSize, '\0');
    return field;
}

std::string columns(std::string_view line, std::size_t from, std::size_t width)
{
    return line.size() <= from ? std::string() : std::string(line.substr(from, width));
}

std::string withoutLeadingBlanks(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// The name a stored field stands for: up to the first NUL, trailing blanks dropped.
std::string plain(const std::string& field)
{
    std::string name = field.substr(0, field.find('\0'));
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

bool fieldBeginsWith(const std::string& field, const std::string& name)
{
    return field.compare(0, name.size(), name) == 0;
}

struct Rule
{
    int line = 0;
    std::string text;
    char tag = ' ';   // 'T', 'L' or 'P'
    std::string from; // stored DOOM I field
    std::string to;   // stored DOOM II field
    std::string fromName;
    std::string toName;
};

struct DataFile
{
    std::string bytes;
    std::vector<DataLine> lines;
    std::vector<Rule> rules;

    std::vector<const Rule*> of(bool patches) const
    {
        std::vector<const Rule*> picked;
        for (const auto& rule : rules)
        {
            if ((rule.tag == 'P') == patches)
            {
                picked.push_back(&rule);
            }
        }
        return picked;
    }
    std::vector<const Rule*> textureRules() const
    {
        return of(false);
    }
    std::vector<const Rule*> patchRules() const
    {
        return of(true);
    }
};

const DataFile& dataFile()
{
    static const DataFile file = []
    {
        DataFile parsed;
        parsed.bytes = readFile("data/LvlShift.DAT");
        parsed.lines = splitAtCr(parsed.bytes);
        for (const auto& line : parsed.lines)
        {
            const std::string text = upper(line.text);
            const std::string tag = text.substr(0, 3);
            if (tag != "#T " && tag != "#L " && tag != "#P ")
            {
                continue;
            }
            Rule rule;
            rule.line = line.number;
            rule.text = line.text;
            rule.tag = tag[1];
            if (rule.tag == 'P')
            {
                rule.from = stored(columns(text, 3, nameSize));
            }
            else
            {
                rule.from = stored(withoutLeadingBlanks(columns(text, 3, nameSize)));
            }
            rule.to = stored(rule.tag == 'P' ? columns(text, 12, nameSize)
                                             : withoutLeadingBlanks(columns(text, 12, nameSize)));
            rule.fromName = plain(rule.from);
            rule.toName = plain(rule.to);
            parsed.rules.push_back(std::move(rule));
        }
        return parsed;
    }();
    return file;
}

std::vector<std::string> factLines(const std::string& name)
{
    std::istringstream in(readFile("data/facts/" + name));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
    {
        if (!line.empty())
        {
            lines.push_back(line);
        }
    }
    return lines;
}

// First word of each line of a facts file: "NAME WIDTH HEIGHT" or a bare name.
std::vector<std::string> factNames(const std::string& name)
{
    std::vector<std::string> names;
    for (const auto& line : factLines(name))
    {
        names.push_back(line.substr(0, line.find(' ')));
    }
    return names;
}

struct Facts
{
    std::set<std::string> doomOne;
    std::set<std::string> doomTwo;
    std::set<std::string> doomOneOnly;
    std::set<std::string> doomOnePatches;
    std::set<std::string> doomTwoPatches;

    bool inBoth(const std::string& name) const
    {
        return doomOne.count(name) && doomTwo.count(name);
    }
    std::set<std::string> all() const
    {
        std::set<std::string> names = doomOne;
        names.insert(doomTwo.begin(), doomTwo.end());
        return names;
    }
};

const Facts& facts()
{
    static const Facts loaded = []
    {
        Facts f;
        const auto names = [](const std::string& file)
        {
            const auto list = factNames(file);
            return std::set<std::string>(list.begin(), list.end());
        };
        f.doomOne = names("doom1-textures.txt");
        f.doomTwo = names("doom2-textures.txt");
        f.doomOneOnly = names("doom1-only-textures.txt");
        f.doomOnePatches = names("doom1-pnames.txt");
        f.doomTwoPatches = names("doom2-pnames.txt");
        return f;
    }();
    return loaded;
}

std::string where(const Rule& rule)
{
    return "line " + std::to_string(rule.line) + ": " + rule.text;
}

TEST(DefaultFacts, ListsHoldTheGamesTextures)
{
    const auto& f = facts();
    EXPECT_EQ(f.doomOne.size(), 287u);
    EXPECT_EQ(f.doomTwo.size(), 428u);
    EXPECT_EQ(f.doomOnePatches.size(), 351u);
    EXPECT_EQ(f.doomTwoPatches.size(), 469u);

    std::set<std::string> missingInTwo;
    std::set_difference(f.doomOne.begin(), f.doomOne.end(), f.doomTwo.begin(), f.doomTwo.end(),
                        std::inserter(missingInTwo, missingInTwo.end()));
    EXPECT_EQ(f.doomOneOnly, missingInTwo);

    for (const auto& file : {"doom1-textures.txt", "doom2-textures.txt"})
    {
        for (const auto& line : factLines(file))
        {
            SCOPED_TRACE(std::string(file) + ": " + line);
            std::istringstream words(line);
            std::string name;
            int width = 0;
            int height = 0;
            std::string rest;
            ASSERT_TRUE(static_cast<bool>(words >> name >> width >> height));
            EXPECT_FALSE(static_cast<bool>(words >> rest)) << "only name and size belong here";
            EXPECT_TRUE(isName(name));
            EXPECT_GT(width, 0);
            EXPECT_GT(height, 0);
        }
    }
}

TEST(DefaultData, EveryLineEndsInCrLf)
{
    const std::string& bytes = dataFile().bytes;
    ASSERT_FALSE(bytes.empty()) << "data/LvlShift.DAT is missing or empty";
    EXPECT_EQ(bytes.substr(bytes.size() - std::min<std::size_t>(2, bytes.size())), "\r\n")
        << "the last line needs its CR LF too";
    int line = 1;
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        SCOPED_TRACE("line " + std::to_string(line));
        const char c = bytes[i];
        if (c == '\r')
        {
            EXPECT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "CR without LF";
            ++line;
        }
        else if (c == '\n')
        {
            EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "a lone LF: the file is CR LF throughout";
        }
        else
        {
            // A tab or other control byte would shift the fixed columns.
            EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "byte " << static_cast<int>(c);
        }
    }
}

TEST(DefaultData, EveryLineTakenAsARuleIsWellFormed)
{
    // Lines are upper-cased before the tag is looked at, so "#t " is a rule too: a note
    // that starts like that is caught here.
    ASSERT_FALSE(dataFile().rules.empty());
    for (const auto& rule : dataFile().rules)
    {
        SCOPED_TRACE(where(rule));
        const std::string& text = rule.text;
        EXPECT_EQ(text.substr(0, 3), std::string("#") + rule.tag + " ") << "tag in upper case";
        ASSERT_GE(text.size(), 13u);
        EXPECT_LE(text.size(), 20u);

        const std::string first = text.substr(3, nameSize);
        const std::size_t firstEnd = std::min(first.find(' '), first.size());
        EXPECT_TRUE(isName(first.substr(0, firstEnd))) << "first name starts in column 4";
        EXPECT_EQ(first.find_first_not_of(' ', firstEnd), std::string::npos)
            << "only blanks pad the first name to column 11";
        EXPECT_EQ(text[11], ' ') << "column 12 separates the names";
        EXPECT_TRUE(isName(text.substr(12))) << "second name from column 13 to the line end, "
                                                "no trailing blanks";
    }
}

TEST(DefaultData, EveryDoomOneOnlyTextureHasOneRule)
{
    std::map<std::string, int> rulesFor;
    for (const Rule* rule : dataFile().textureRules())
    {
        ++rulesFor[rule->fromName];
    }
    ASSERT_EQ(facts().doomOneOnly.size(), 55u);
    for (const auto& name : facts().doomOneOnly)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(rulesFor[name], 1);
    }
}

TEST(DefaultData, RuleNamesBelongToTheirGames)
{
    const auto& f = facts();
    for (const Rule* rule : dataFile().textureRules())
    {
        SCOPED_TRACE(where(*rule));
        EXPECT_TRUE(f.doomOne.count(rule->fromName)) << "DOOM I name is no DOOM I texture";
        EXPECT_TRUE(f.doomOneOnly.count(rule->fromName)) << "a texture DOOM II has needs no rule";
        EXPECT_TRUE(f.doomTwo.count(rule->toName)) << "DOOM II name is no DOOM II texture";
        EXPECT_FALSE(f.doomOneOnly.count(rule->toName));
    }
    for (const Rule* rule : dataFile().patchRules())
    {
        SCOPED_TRACE(where(*rule));
        EXPECT_TRUE(f.doomOnePatches.count(rule->fromName)) << "no DOOM I patch";
        EXPECT_FALSE(f.doomTwoPatches.count(rule->fromName))
            << "a patch DOOM II draws must keep its name";
        EXPECT_TRUE(f.doomTwoPatches.count(rule->toName)) << "no DOOM II patch";
    }
}

TEST(DefaultData, NoSourceIsAProperPrefixOfAnother)
{
    const auto rules = dataFile().textureRules();
    for (const Rule* a : rules)
    {
        for (const Rule* b : rules)
        {
            if (a != b && a->fromName != b->fromName)
            {
                SCOPED_TRACE(where(*a) + " / " + where(*b));
                EXPECT_FALSE(b->fromName.compare(0, a->fromName.size(), a->fromName) == 0);
            }
        }
    }
}

TEST(DefaultData, SourceBeginningWithATextureOfBothGamesMapsToIt)
{
    // Such a source also matches walls of the shorter name; mapping to that name makes
    // the match leave them as they are.
    const std::set<std::pair<std::string, std::string>> expected = {
        {"BRNPOIS2", "BRNPOIS"},
        {"REDWALL1", "REDWALL"},
    };
    std::set<std::pair<std::string, std::string>> found;
    for (const Rule* rule : dataFile().textureRules())
    {
        for (const auto& name : facts().all())
        {
            if (name.size() < rule->fromName.size() &&
                rule->fromName.compare(0, name.size(), name) == 0)
            {
                SCOPED_TRACE(where(*rule) + " begins with " + name);
                EXPECT_TRUE(facts().inBoth(name));
                EXPECT_EQ(rule->toName, name);
                found.insert({rule->fromName, name});
            }
        }
    }
    EXPECT_EQ(found, expected);
}

TEST(DefaultData, PrefixMatchRewritesOnlyDoomOneOnlyNames)
{
    // A wall name matches every rule whose stored DOOM I field begins with it. Every name
    // either game can show is tried: DOOM I-only names must find just their own rule, all
    // others (also the names a converted level holds) must stay as they are.
    const auto rules = dataFile().textureRules();
    for (const auto& name : facts().all())
    {
        SCOPED_TRACE(name);
        std::vector<const Rule*> matches;
        for (const Rule* rule : rules)
        {
            if (fieldBeginsWith(rule->from, name))
            {
                matches.push_back(rule);
            }
        }
        if (facts().doomOneOnly.count(name))
        {
            EXPECT_EQ(matches.size(), 1u);
            for (const Rule* rule : matches)
            {
                EXPECT_EQ(rule->fromName, name) << where(*rule);
                EXPECT_NE(rule->toName, name) << where(*rule);
            }
            continue;
        }
        for (const Rule* rule : matches)
        {
            EXPECT_EQ(rule->toName, name) << where(*rule);
        }
    }
}

TEST(DefaultData, RestoreFindsOneRuleForEachTarget)
{
    // A restore looks for the DOOM II name by the same prefix match: a target used twice,
    // or the beginning of another target, would make it guess.
    const auto rules = dataFile().textureRules();
    for (const Rule* rule : rules)
    {
        SCOPED_TRACE(where(*rule));
        std::vector<const Rule*> matches;
        for (const Rule* other : rules)
        {
            if (fieldBeginsWith(other->to, rule->toName))
            {
                matches.push_back(other);
            }
        }
        EXPECT_EQ(matches.size(), 1u);
        for (const Rule* other : matches)
        {
            EXPECT_EQ(other, rule) << "also " << where(*other);
        }
    }
}

TEST(DefaultData, TargetsBeginNoOtherTextureADoomOneLevelCanShow)
{
    const auto& f = facts();
    for (const Rule* rule : dataFile().textureRules())
    {
        for (const auto& name : f.doomTwo)
        {
            if (name != rule->toName && f.doomOne.count(name) &&
                name.compare(0, rule->toName.size(), rule->toName) == 0)
            {
                ADD_FAILURE() << where(*rule) << ": " << rule->toName << " begins " << name;
            }
        }
    }
}

TEST(DefaultData, PatchRulesAreUnambiguous)
{
    const auto rules = dataFile().patchRules();
    std::set<std::string> sources;
    std::set<std::string> targets;
    for (const Rule* rule : rules)
    {
        SCOPED_TRACE(where(*rule));
        EXPECT_TRUE(sources.insert(rule->fromName).second) << "patch renamed twice";
        EXPECT_TRUE(targets.insert(rule->toName).second) << "two patches to one name";
    }
}

// The README names every patch the shipped data renames: the three skies, which take the
// names DOOM II builds its skies from, and W104_1 (all of ASHWALL) to RW22_1 (all of
// ASHWALL2).
TEST(DefaultData, PatchRulesAreTheSkiesAndTheAshWall)
{
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"SKY1", "RSKY1"},
        {"SKY2", "RSKY2"},
        {"SKY3", "RSKY3"},
        {"W104_1", "RW22_1"},
    };
    std::vector<std::pair<std::string, std::string>> found;
    for (const Rule* rule : dataFile().patchRules())
    {
        found.emplace_back(rule->fromName, rule->toName);
    }
    EXPECT_EQ(found, expected);
}

// The all-L data differs from the default data in its notes and in the type of its texture
// rules only, so that the two never drift apart.
TEST(AllLabelData, IsTheDefaultDataWithEveryTextureRuleOfTypeL)
{
    const std::string labels = readFile("data/LvlShiftL.DAT");
    ASSERT_FALSE(labels.empty());
    const auto rules = [](const std::string& bytes, bool allLabels)
    {
        std::vector<std::string> out;
        for (const auto& line : splitAtCr(bytes))
        {
            std::string text = line.text;
            if (text.starts_with("#T ") && allLabels)
            {
                text[1] = 'L';
            }
            if (text.starts_with("#T ") || text.starts_with("#L ") || text.starts_with("#P "))
            {
                out.push_back(text);
            }
        }
        return out;
    };
    const auto expected = rules(readFile("data/LvlShift.DAT"), true);
    EXPECT_EQ(rules(labels, false), expected);
    EXPECT_GE(expected.size(), 55U); // one rule for each DOOM I-only texture at least
    EXPECT_EQ(labels.find("\n#T "), std::string::npos);
    // Every line ends in CR LF, the last as well.
    EXPECT_TRUE(labels.ends_with("\r\n"));
    for (std::size_t at = labels.find('\n'); at != std::string::npos;
         at = labels.find('\n', at + 1))
    {
        ASSERT_TRUE(at > 0 && labels[at - 1] == '\r') << "a lone LF at byte " << at;
    }
}

} // namespace
