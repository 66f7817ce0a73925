// The check's prediction against a real conversion on data files of the user's own: rules
// beginning with digits or signs, prefix chains, duplicates, labels, more rules than lvlshift
// keeps. Each case converts a WAD built here with lvlshift (/N, with and without /L) and asks
// lvlshift-check (--data, --keep-labels) what the conversion would leave, field by field and
// level by level. LVLSHIFT_AGREEMENT_CASES sets how many random cases run (a few by default).

#include "check/check_support.h"
#include "check/conversion_rules.h"
#include "end_to_end/real_levels_support.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/wad_builder.h"

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef LVLSHIFT_SOURCE_DIR
#error "LVLSHIFT_SOURCE_DIR must be the repository root as a string literal"
#endif

namespace lvlshift::testing
{
namespace
{

using check::ConversionRules;
using check::SideDefNames;

// A record's place in sideDefs is its SIDEDEF number in the WAD. The three names are kept in lump
// order: upper, lower, middle.
struct Level
{
    std::string marker;
    std::vector<SideDefNames> sideDefs;
};

// How a missing texture is used within one level: count is the number of SIDEDEFS that name it,
// not of fields, and first is the lowest SIDEDEF number among them.
struct Uses
{
    int count = 0;
    int first = 0;
    bool operator==(const Uses&) const = default;
};
using Missing = std::map<std::string, Uses>;

// The facts file is read on the first call and kept, as the lookup runs for the fields of each
// converted level.
const TextureFacts& doomTwoTextures()
{
    static const TextureFacts facts =
        readTextureFacts(std::string(LVLSHIFT_SOURCE_DIR) + "/data/facts/doom2-textures.txt");
    return facts;
}

// The wall names of a level DOOM II lacks, as the check counts them.
Missing missingOf(const std::vector<SideDefNames>& sideDefs)
{
    Missing missing;
    for (std::size_t i = 0; i < sideDefs.size(); ++i)
    {
        // The set makes a name on two fields of one SIDEDEF count once. If SIDEDEF 3 names QX
        // twice and SIDEDEF 5 once, the result is count 2, first 3.
        std::set<std::string> here;
        for (const auto& field : sideDefs[i])
        {
            // A name that begins with "-" means no texture, whatever follows, so it can't be
            // missing. That is tested on the raw field; the lookup and the map key use the
            // engineName form, which the names in the JSON must match.
            if (field[0] != '-' && !doomTwoTextures().has(engineName(field)))
            {
                here.insert(engineName(field));
            }
        }
        for (const auto& name : here)
        {
            auto& uses = missing[name];
            // Records are visited in rising order, so the index seen when the count is still 0 is
            // the first one.
            if (uses.count++ == 0)
            {
                uses.first = static_cast<int>(i);
            }
        }
    }
    return missing;
}

std::string unescapeJson(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\' || i + 1 == text.size())
        {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'u' && i + 4 < text.size())
        {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 4), nullptr, 16));
            i += 4;
        }
        else
        {
            // Escapes other than n, t and r yield the character itself, which covers the quote and
            // the backslash.
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        }
    }
    return out;
}

// Of each level of the check's JSON, in order, the missing wall textures after conversion.
// Read by plain search: std::regex recurses per byte and a level's line can be long.
std::vector<Missing> predictedMissing(const std::string& json)
{
    std::vector<Missing> levels;
    // These patterns include the exact spacing and key order of the check's JSON, one level to a
    // line. A change in that layout makes the search find nothing, which shows up as a wrong
    // number of levels or as differing textures.
    const std::string levelStart = "\n  {\"map\": ";
    const std::string texture = "{\"kind\": \"missingTexture\", \"name\": \"";
    for (auto at = json.find(levelStart); at != std::string::npos;
         at = json.find(levelStart, at + 1))
    {
        const auto lineEnd = json.find('\n', at + 1);
        const std::string line = json.substr(at, lineEnd - at);
        Missing missing;
        // Findings listed before this key describe the level as it stands and must not be counted.
        // Without the key the inner loop does not run, and the level gets an empty map.
        const auto after = line.find("\"afterConversion\"");
        for (auto t = after == std::string::npos ? after : line.find(texture, after);
             t != std::string::npos; t = line.find(texture, t + 1))
        {
            std::size_t end = t + texture.size();
            // An escape is skipped as a pair, so an escaped quote inside a name does not end it.
            while (line[end] != '"')
            {
                end += line[end] == '\\' ? 2 : 1;
            }
            const std::string name =
                unescapeJson(line.substr(t + texture.size(), end - t - texture.size()));
            // The numbers belong to the finding whose name ends at end, so the search starts
            // there. The added 12 and 16 are the lengths of the two key patterns, and stoi stops
            // at the first character after the digits.
            const auto count = line.find("\"sidedefs\": ", end);
            const auto first = line.find("\"firstSidedef\": ", end);
            missing[name] = {std::stoi(line.substr(count + 12)),
                             std::stoi(line.substr(first + 16))};
        }
        levels.push_back(std::move(missing));
    }
    return levels;
}

// Names may hold zero and control bytes; this prints them quoted and escaped so that a message
// shows where two names differ.
std::string shown(const std::string& bytes)
{
    return ::testing::PrintToString(bytes);
}

// Converts the levels with lvlshift and the data, and compares each field the conversion
// left with the check's rules, and each level's missing textures with the check's JSON.
// Returns the differences, empty when they agree.
std::vector<std::string> disagreements(const std::string& data, const std::vector<Level>& levels,
                                       bool keepLabels)
{
    std::vector<std::string> found;
    // Keeps the first twelve differences, since one broken rule can affect a great many fields.
    auto differ = [&](std::string text)
    {
        if (found.size() < 12)
        {
            found.push_back(std::move(text));
        }
    };
    // The same levels go three ways: through lvlshift itself, through ConversionRules in this
    // process, and through lvlshift-check. The converted fields are the reference for both
    // predictions.
    WadBuilder wad;
    for (const auto& level : levels)
    {
        std::string sideDefs;
        for (const auto& record : level.sideDefs)
        {
            sideDefs += sideDef(record[0], record[1], record[2]);
        }
        wad.level(level.marker, sideDefs);
    }
    TempDir dir;
    dir.write("R.DAT", data);
    dir.write("AGREE.WAD", wad.bytes());
    // lvlshift rewrites AGREE.WAD in place, so the check needs an untouched copy to predict from.
    dir.write("ORIGINAL.WAD", wad.bytes());
    std::vector<std::string> arguments = {"AGREE.WAD", "/N", "/Q", "/C:R.DAT"};
    std::vector<std::string> checkArguments = {"--builtin-names", "--json", "--data", "R.DAT"};
    // Both programs must get the same choice about labels, or they would rightly disagree.
    if (keepLabels)
    {
        arguments.emplace_back("/L");
        checkArguments.emplace_back("--keep-labels");
    }
    checkArguments.emplace_back("ORIGINAL.WAD");
    const auto run = runLvlShift(dir.path(), arguments);
    // Without a finished conversion there is nothing to compare, so the program's own output
    // becomes the only difference.
    if (run.status != 0)
    {
        return {"lvlshift ended with " + std::to_string(run.status) + ": " + run.output};
    }
    // The SIDEDEFS lumps are gathered in WAD order, which is the order the levels were added in,
    // so converted[l] belongs to levels[l]. The size test below protects that indexing.
    std::vector<std::string> converted;
    for (const auto& lump : readWadLumps(dir.file("AGREE.WAD")))
    {
        if (lump.name == name8("SIDEDEFS"))
        {
            converted.push_back(lump.data);
        }
    }
    if (converted.size() != levels.size())
    {
        return {"the converted WAD holds " + std::to_string(converted.size()) + " levels"};
    }
    const auto rules = ConversionRules::parse(data);
    std::vector<Missing> actualMissing;
    for (std::size_t l = 0; l < levels.size(); ++l)
    {
        const auto& records = levels[l].sideDefs;
        std::vector<SideDefNames> after(records.size());
        for (std::size_t r = 0; r < records.size(); ++r)
        {
            const auto predicted = rules.convert(records[r], keepLabels).names;
            for (std::size_t f = 0; f < 3; ++f)
            {
                // A SIDEDEFS record has 30 bytes: two 16-bit offsets, then three names of 8 bytes.
                // Field 1 of record 2 thus starts at 2 * 30 + 4 + 8 = 72.
                after[r][f] = converted[l].substr(r * 30 + 4 + f * 8, 8);
                if (after[r][f] != predicted[f])
                {
                    differ(levels[l].marker + " SIDEDEF " + std::to_string(r) + " field " +
                           std::to_string(f) + " " + shown(records[r][f]) + ": lvlshift wrote " +
                           shown(after[r][f]) + ", the check predicts " + shown(predicted[f]));
                }
            }
        }
        // Counted from what lvlshift wrote, not from the predicted names, so a wrong rule
        // prediction can't hide a wrong JSON report.
        actualMissing.push_back(missingOf(after));
    }
    // Runs after the conversion but reads ORIGINAL.WAD, so the order of the two programs does not
    // affect its answer.
    const auto check = runCheck(dir.path(), checkArguments);
    const auto predicted = predictedMissing(check.out);
    // The loops below index predicted by level, so a different number of levels has to end the
    // comparison here. Field differences found so far are still returned.
    if (predicted.size() != levels.size())
    {
        differ("the check reports " + std::to_string(predicted.size()) + " levels: " + check.out +
               check.err);
        return found;
    }
    for (std::size_t l = 0; l < levels.size(); ++l)
    {
        for (const auto& [name, uses] : actualMissing[l])
        {
            const auto it = predicted[l].find(name);
            if (it == predicted[l].end() || !(it->second == uses))
            {
                differ(levels[l].marker + ": the conversion leaves " + shown(name) + " on " +
                       std::to_string(uses.count) + " SIDEDEFS, first #" +
                       std::to_string(uses.first) + "; the check's JSON " +
                       (it == predicted[l].end()
                            ? std::string("does not list it")
                            : "says " + std::to_string(it->second.count) + ", first #" +
                                  std::to_string(it->second.first)));
            }
        }
        // The loop above covers names that are absent from the JSON or have other numbers. What
        // remains are names only the JSON lists, so their presence is enough to test.
        for (const auto& [name, uses] : predicted[l])
        {
            if (actualMissing[l].count(name) == 0)
            {
                differ(levels[l].marker + ": the check's JSON lists " + shown(name) +
                       ", which the conversion does not leave");
            }
        }
    }
    return found;
}

// Brings the names to the 8-byte form they have in a lump, which convert and the comparison work
// on.
SideDefNames fields(std::string_view upper, std::string_view lower, std::string_view middle)
{
    return {name8(upper), name8(lower), name8(middle)};
}

// A rule line with its first name in columns 4-11.
std::string ruleLine(std::string_view tag, std::string_view from, std::string_view to)
{
    // With a three-character tag, the resize to 11 fills the name's eight columns and would cut a
    // longer name. The space is column 12 and the second name starts at column 13: "#T DUP" gets
    // five blanks, then the separator, then QFIRST.
    std::string line(tag);
    line += from;
    line.resize(11, ' ');
    return line + " " + std::string(to) + "\r\n";
}

// Hand-picked data files, each aimed at one peculiarity of how rules are met. Each is run with and
// without labels kept, because that setting can change the outcome for the same names.
TEST(ConversionRulesAgreeWithLvlShift, OnTangledDataFiles)
{
    // Exactly 200 rules, AQ1000 to AQ1199, so that in the case using them ZZLAST is rule 201 and
    // ZZGONE rule 202. AQ1000 is looked up too, to show that the start of a full table still
    // works.
    std::string manyRules;
    for (int i = 0; i < 200; ++i)
    {
        manyRules += ruleLine("#T ", "AQ" + std::to_string(1000 + i), "ZQ" + std::to_string(i));
    }
    struct Case
    {
        const char* what;
        std::string data;
        std::vector<SideDefNames> sideDefs;
    };
    // Field names shorter than a rule's name are deliberate: BROWN is a beginning of BROWN1, and D
    // and S are beginnings of DUP and SELF. The last case also has a rule without names, a
    // lower-case tag and fields of zero bytes.
    const Case cases[] = {
        // A "-" beside a name makes lvlshift start at the "A" entry: the digit rule, above
        // it, is then not met, and the first record keeps 1WALL.
        {"rules beginning with a digit or a sign after Z are met from the table's top",
         ruleLine("#T ", "1WALL", "QDIGIT") + ruleLine("#T ", "_WALL", "QUNDER") +
             ruleLine("#T ", "[WALL", "QBRACK") + ruleLine("#T ", "\\WALL", "QBACK") +
             ruleLine("#T ", "]WALL", "QCLOSE") + ruleLine("#T ", "AWALL", "QLETTER"),
         {fields("1WALL", "-", "-"), fields("_WALL", "-", "-"), fields("[WALL", "]WALL", "-"),
          fields("\\WALL", "-", "-"), fields("1", "_", "AWALL")}},
        {"a prefix chain: a name meets every rule that begins with it",
         ruleLine("#T ", "BROWN1", "QONE") + ruleLine("#L ", "BROWN144", "QLABEL") +
             ruleLine("#T ", "BROWN1444", "QLONG") + ruleLine("#T ", "BROWN14", "QMID") +
             ruleLine("#L ", "LABEL1", "QLAB") + ruleLine("#T ", "LABEL", "QPLAIN"),
         // LABEL meets both rules: under /L the label keeps what the rule before it gave.
         {fields("BROWN1", "brown14", "BROWN144"), fields("BROWN", "BROWN1444", "BROWN2"),
          fields("  BROWN1", "BROWN1  ", "-BROWN1"), fields("LABEL", "LABEL1", "LABE")}},
        {"the 201st rule is kept, later ones are not",
         manyRules + ruleLine("#T ", "ZZLAST", "QKEPT") + ruleLine("#T ", "ZZGONE", "QDROP"),
         {fields("ZZLAST", "ZZGONE", "AQ1000")}},
        {"same names, empty names and names replaced by themselves",
         ruleLine("#T ", "DUP", "QFIRST") + ruleLine("#T ", "DUP", "QSECOND") +
             ruleLine("#T ", "SELF", "SELF") + "#T \r\n" + ruleLine("#t ", "low", "qlow"),
         {fields("DUP", "", "SELF"), fields("", "", ""), fields("LOW", "-", std::string(8, '\0')),
          fields("\x01", "D", "S")}},
    };
    for (const auto& c : cases)
    {
        for (const bool keepLabels : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (keepLabels ? ", /L" : ""));
            // A single level is enough here, as the cases differ in their rules and names, not in
            // the number of levels.
            const auto found = disagreements(c.data, {{"E1M1", c.sideDefs}}, keepLabels);
            for (const auto& text : found)
            {
                ADD_FAILURE() << text;
            }
        }
    }
}

// Random data files and levels whose names meet their rules in every way a name can.
class RandomCase
{
public:
    // The seed fixes the whole case, so a failure can be repeated from the number in its message.
    explicit RandomCase(unsigned seed) : random_(seed) {}

    // Filled by make, which appends to both members; use a fresh object for each case.
    std::string data;
    std::vector<Level> levels;

    void make()
    {
        // Must come first: fieldName draws from the names that makeRules puts in stems_, and
        // without them the fields would seldom meet a rule.
        makeRules();
        const int levelCount = pick(1, 3);
        for (int l = 0; l < levelCount; ++l)
        {
            Level level;
            // The digit after E follows the loop, so markers within one WAD differ even when the
            // random map digit repeats, as in E1M4 and E2M4.
            level.marker = std::string("E") + static_cast<char>('1' + l) + 'M' +
                           static_cast<char>('0' + pick(1, 9));
            const int records = pick(5, 60);
            for (int r = 0; r < records; ++r)
            {
                level.sideDefs.push_back(
                    {name8(fieldName()), name8(fieldName()), name8(fieldName())});
            }
            levels.push_back(std::move(level));
        }
    }

private:
    // Both ends are included, and low must not exceed high. Each draw advances the shared
    // generator, so adding or moving a call changes what the existing seeds produce.
    int pick(int low, int high)
    {
        return std::uniform_int_distribution<int>(low, high)(random_);
    }
    bool chance(int percent)
    {
        return pick(1, 100) <= percent;
    }
    // chars must not be empty, as the highest index is its size less one.
    char oneOf(std::string_view chars)
    {
        return chars[static_cast<std::size_t>(pick(0, static_cast<int>(chars.size()) - 1))];
    }
    std::string word(int low, int high)
    {
        std::string text;
        const int length = pick(low, high);
        for (int i = 0; i < length; ++i)
        {
            text += oneOf("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_[\\]-");
        }
        return text;
    }
    std::string lowered(std::string text)
    {
        for (char& c : text)
        {
            // The coin is tossed for each capital letter separately, giving mixed case such as
            // bRoWN1. Other characters pass unchanged and use no draw.
            c = static_cast<char>(c >= 'A' && c <= 'Z' && chance(50) ? c - 'A' + 'a' : c);
        }
        return text;
    }

    // Returns a name of 1 to 8 characters. The code that cuts and extends stems relies on both
    // limits: an empty stem would leave pick(1, 0), and a longer one would not fit its columns.
    std::string fromName()
    {
        if (!stems_.empty() && chance(40))
        {
            // A prefix chain or a duplicate: a known name, cut, kept or made longer.
            std::string stem =
                stems_[static_cast<std::size_t>(pick(0, static_cast<int>(stems_.size()) - 1))];
            const int how = pick(0, 2);
            if (how == 0)
            {
                stem = stem.substr(
                    0, static_cast<std::size_t>(pick(1, static_cast<int>(stem.size()))));
            }
            else if (how == 1 && stem.size() < 8)
            {
                // Fills at most up to eight characters: a stem of 3 gets 1 to 5 more.
                stem += word(1, static_cast<int>(8 - stem.size()));
            }
            return stem;
        }
        std::string name;
        // Three of the six draws reach the default, so about half of the new names are plain ones
        // starting with a letter. The others start with a digit or sign, belong to the BROWN1
        // family, or hold a blank, a dot or a byte above ASCII.
        switch (pick(0, 5))
        {
        case 0:
            name = std::string(1, oneOf("0123456789_[\\]-")) + word(0, 6);
            break;
        case 1:
            name = "BROWN1" + std::string(static_cast<std::size_t>(pick(0, 2)), '4');
            break;
        case 2:
            name = word(1, 3) + oneOf(" .\xC9") + word(1, 3);
            break;
        default:
            name = std::string(1, oneOf("ABCDEFGHIJKLMNOPQRSTUVWXYZ")) + word(0, 7);
            break;
        }
        return name;
    }

    // The replacements include blanks around a name, an empty name and "-", where the two sides
    // could easily part ways over trimming or over what counts as no texture.
    std::string toName()
    {
        switch (pick(0, 9))
        {
        case 0:
            return "STARTAN3"; // a DOOM II name: it leaves no finding
        case 1:
            return lowered("Q" + std::to_string(pick(0, 999)));
        case 2:
            return " Q" + std::to_string(pick(0, 99)) + "  ";
        case 3:
            return "QA.B";
        case 4:
            return "";
        case 5:
            return "-";
        case 6:
            // A replacement that is itself a rule's name shows whether a converted field is
            // converted again. makeRules adds the current name beforehand, so a rule may also
            // replace a name by itself.
            return stems_.empty() ? "QSAME"
                                  : stems_[static_cast<std::size_t>(
                                        pick(0, static_cast<int>(stems_.size()) - 1))];
        default:
            return "Q" + std::to_string(pick(0, 99999));
        }
    }

    void makeRules()
    {
        // A quarter of the files have 190 to 230 rules, on both sides of the 201 that lvlshift
        // keeps; the rest stay small.
        const int count = chance(25) ? pick(190, 230) : pick(1, 40);
        for (int i = 0; i < count; ++i)
        {
            const std::string from = fromName();
            // Stored before the changes of case and the leading blank below, so later names build
            // on the plain form.
            stems_.push_back(from);
            std::string line = chance(80) ? "#T " : "#L ";
            if (chance(10))
            {
                line[1] = static_cast<char>(line[1] - 'A' + 'a');
            }
            std::string first = chance(20) ? lowered(from) : from;
            // Only names with a free column are shifted, so the blank does not push the last
            // character out.
            if (chance(10) && first.size() < 8)
            {
                first = " " + first;
            }
            line += first;
            const char pad = chance(15) ? '\0' : ' ';
            // Tag and name take at most 3 + 8 characters, so this only pads, with zero bytes now
            // and then instead of blanks.
            line.resize(11, pad);
            // Column 12 lies between the two names; an x there tests that its content makes no
            // difference to the check's agreement with lvlshift.
            line += chance(90) ? ' ' : 'x';
            line += toName();
            if (chance(10))
            {
                // Replacements have at most eight characters, so 12 + 8 = 20 cuts nothing and the
                // note starts beyond the second name.
                line.resize(20, ' ');
                line += " note";
            }
            data += line;
            if (chance(10))
            {
                // The draw only serves as a coin toss. Both strings begin with a line end, so the
                // extra text stands on its own line after the rule.
                data += oneOf("\r\n") == '\r' ? "\r\n#P PATCH1   PATCH2" : "\n; a note";
            }
            // Mixes the three line endings within one file, a lone carriage return among them.
            const int end = pick(0, 2);
            data += end == 0 ? "\r\n" : end == 1 ? "\n" : "\r";
        }
    }

    // Most fields come from a rule's name, kept or slightly changed, so that they land on or just
    // beside a match. The others are empty, begin with "-" or a control byte, or are random words.
    std::string fieldName()
    {
        if (stems_.empty() || chance(15))
        {
            switch (pick(0, 5))
            {
            case 0:
                return "-";
            case 1:
                return "";
            case 2:
                return lowered("-" + word(0, 3));
            case 3:
                return std::string("\x01") + word(0, 3);
            default:
                return word(1, 8);
            }
        }
        std::string name =
            stems_[static_cast<std::size_t>(pick(0, static_cast<int>(stems_.size()) - 1))];
        switch (pick(0, 6))
        {
        case 0:
            // Keeps at least one character; a cut name is the beginning of a rule's name, the
            // reverse of a rule that begins a longer field.
            name = name.substr(0, static_cast<std::size_t>(pick(1, static_cast<int>(name.size()))));
            break;
        case 1:
            name = lowered(name);
            break;
        case 2:
            if (name.size() < 7)
            {
                // Leading blanks are limited to the free columns: a name of 6 gets one or two.
                name =
                    std::string(
                        static_cast<std::size_t>(pick(1, static_cast<int>(8 - name.size()))), ' ') +
                    name;
            }
            break;
        case 3:
            if (name.size() < 8)
            {
                name += chance(50) ? std::string(" ") : word(1, static_cast<int>(8 - name.size()));
            }
            break;
        case 4:
            if (name.size() < 7)
            {
                // Puts letters behind a zero byte, where a reader that stops at the zero and one
                // that takes the full width would see different names.
                name += std::string(1, '\0') + "XY";
            }
            break;
        default:
            break;
        }
        return name;
    }

    std::mt19937 random_;
    // Plain forms of the rule names made so far, repeats included, so a name used more often is
    // also drawn more often.
    std::vector<std::string> stems_;
};

TEST(ConversionRulesAgreeWithLvlShift, OnRandomDataFilesAndLevels)
{
    int cases = 120;
    // The variable replaces the default count. Text that atoi can't read as a number counts as 0
    // and runs no case.
    if (const char* wanted = std::getenv("LVLSHIFT_AGREEMENT_CASES"))
    {
        cases = std::atoi(wanted);
    }
    // Seeds run from 1 upwards, so raising the number of cases keeps the earlier ones and adds new
    // ones after them.
    for (int seed = 1; seed <= cases; ++seed)
    {
        RandomCase c(static_cast<unsigned>(seed));
        c.make();
        for (const bool keepLabels : {false, true})
        {
            const auto found = disagreements(c.data, c.levels, keepLabels);
            for (const auto& text : found)
            {
                ADD_FAILURE() << "seed " << seed << (keepLabels ? " /L" : "") << ": " << text;
            }
            // Stops at the first seed that fails and prints its data file, as further seeds would
            // probably repeat the same cause and bury it.
            if (!found.empty())
            {
                ADD_FAILURE() << "seed " << seed << " data file:\n" << shown(c.data);
                return;
            }
        }
    }
}

} // namespace
} // namespace lvlshift::testing
