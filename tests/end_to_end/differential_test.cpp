// Every file a run writes and its console output, held to fixed digests over a spread of
// WADs built here: the journal's "#R " and "#O " lines, the converted and restored WADs, the
// backup and the launcher must stay the same byte for byte whatever the code does to be fast.

#include "end_to_end/e2e_fixtures.h"
#include "support/sha256.h"

#include <fstream>
#include <iterator>
#include <map>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

// Rules that begin one another, rules of type L, a lower-case rule, a rule for a digit
// name and one for "-", a name two rules share, and a patch rule.
const std::string tangledRules = dosLines({
    "#T STARTAN1 STARTAN3",
    "#T START    STARTER",
    "#T STARTAN1 STARTAN2",
    "#L SKINTEK1 COMPSPAN",
    "#L SKIN     SKINNY",
    "#T BROWN1   BROWN96",
    "#T BROWN    BROWNIE",
    "#t brown144 brown96",
    "#T COMP     COMPUTE1",
    "#T A        AASHY",
    "#T 1DIGIT   DIGIT1",
    "#T -        NOTHING",
    "#T ZZTOP    ZZBOTTOM",
    "#P WALL1    WALL2A",
});

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The from-names of a data file's texture rules, as they stand in its lines.
std::vector<std::string> ruleNames(const std::string& data)
{
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < data.size())
    {
        auto end = data.find_first_of("\r\n", at);
        end = end == std::string::npos ? data.size() : end;
        const std::string line = data.substr(at, end - at);
        if (line.size() > 4 && line[0] == '#' &&
            (line[1] == 'T' || line[1] == 'L' || line[1] == 't' || line[1] == 'l'))
        {
            auto name = line.substr(3, 8);
            name.erase(name.find_last_not_of(' ') + 1);
            names.push_back(name);
        }
        at = end + 1;
    }
    return names;
}

// A fixed sequence of numbers, the same on every machine.
class Sequence
{
public:
    explicit Sequence(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n)
    {
        return static_cast<std::size_t>(next() % n);
    }

private:
    std::uint64_t state_;
};

// One 8-byte texture field: mostly a rule's name, now and then a spelling the rules must
// cope with.
std::string field(Sequence& random, const std::vector<std::string>& names)
{
    std::string name = names[random.below(names.size())];
    switch (random.below(16))
    {
    case 0:
        return name.substr(0, 1 + random.below(name.size())); // a prefix
    case 1:
        for (auto& c : name)
        {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return name;
    case 2:
        return (" " + name).substr(0, 8); // a leading blank
    case 3:
        return "-";
    case 4:
        return std::string(8, '\0'); // empty
    case 5:
        return std::string(8, ' '); // blank
    case 6:
    {
        std::string garbage(8, '\0');
        for (auto& c : garbage)
        {
            c = static_cast<char>(random.below(256));
        }
        return garbage;
    }
    case 7:
        return name8(name.substr(0, 6)).replace(7, 1, "X"); // a byte after the NUL
    case 8:
        return "NOMATCH" + std::to_string(random.below(10));
    default:
        return name;
    }
}

std::string sideDefs(Sequence& random, const std::vector<std::string>& names, int records)
{
    std::string bytes;
    for (int k = 0; k < records; ++k)
    {
        // One after the other: the order of a call's arguments is the compiler's choice.
        const auto middle = field(random, names);
        const auto lower = field(random, names);
        const auto upper = field(random, names);
        bytes += sideDef(upper, lower, middle, static_cast<std::int16_t>(k), -1,
                         static_cast<std::int16_t>(k % 7));
    }
    return bytes;
}

struct Level
{
    std::string marker;
    int records;
    std::size_t tail = 0; // bytes after the last whole record
};

struct Case
{
    std::string name;
    bool defaultData;
    std::vector<Level> levels;
    std::vector<std::string> options; // added to every conversion
    std::map<std::string, std::string> digests;
};

std::string buildWad(const Case& c, const std::vector<std::string>& names)
{
    std::uint64_t seed = 0xCBF29CE484222325ull;
    for (const char letter : c.name)
    {
        seed = (seed ^ static_cast<unsigned char>(letter)) * 0x100000001B3ull;
    }
    Sequence random(seed);
    WadBuilder wad;
    // Lumps of odd sizes before each level, so that records lie across 4 KiB pages.
    for (const auto& level : c.levels)
    {
        wad.lump("FILLER", std::string(1 + random.below(5000), 'f'));
        wad.level(level.marker,
                  sideDefs(random, names, level.records) + std::string(level.tail, 'T'));
    }
    wad.lump("D_E1M1", "MUS\x1A").lump("WALL1", "patch");
    return wad.bytes();
}

// The console without its last line, whose elapsed time depends on the clock.
std::string withoutElapsedTime(const std::string& output)
{
    if (output.size() < 2)
    {
        return output;
    }
    const auto previous = output.rfind('\n', output.size() - 2);
    return previous == std::string::npos ? std::string() : output.substr(0, previous + 1);
}

// The date a run wrote into a file, made a fixed mark.
std::string withoutDate(std::string text, const RunResult& run)
{
    for (const auto& day : {run.firstDay, run.lastDay})
    {
        for (auto at = text.find(day); at != std::string::npos; at = text.find(day, at))
        {
            text.replace(at, day.size(), "DATE");
        }
    }
    return text;
}

// The change counts of the wall-texture lines of a run's console, in order.
std::vector<std::string> wallChanges(const std::string& output)
{
    std::vector<std::string> counts;
    const std::string opening = " Wall Textures...CHGS=(";
    for (auto at = output.find(opening); at != std::string::npos; at = output.find(opening, at))
    {
        at += opening.size();
        const auto end = output.find(')', at);
        std::string count = output.substr(at, end - at);
        count.erase(0, count.find_first_not_of(' '));
        counts.push_back(count);
    }
    return counts;
}

std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more)
{
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// Runs every mode over the case and returns the digest of each output; checks on the way
// what must hold whatever the digests say.
std::map<std::string, std::string> runModes(const Case& c)
{
    std::map<std::string, std::string> digests;
    const std::string data =
        c.defaultData ? readFile(LVLSHIFT_SOURCE_DIR "/data/LvlShift.DAT") : tangledRules;
    const std::string original = buildWad(c, ruleNames(data));
    const auto digest = [](std::string_view bytes) { return sha256Hex(bytes).substr(0, 16); };

    TempDir dir;
    dir.write("LVLSHIFT.DAT", data);
    dir.write("LEVEL.WAD", original);
    const auto convert = runIn(dir, with({"LEVEL.WAD"}, c.options));
    EXPECT_EQ(convert.status, 0) << convert.output;
    EXPECT_EQ(dir.read("LEVEL.DM1"), original);
    const std::string converted = dir.read("LEVEL.WAD");
    const std::string journal = dir.read("LEVEL.RIB");
    digests["convert console"] = digest(withoutElapsedTime(convert.output));
    digests["convert wad"] = digest(converted);
    digests["convert journal"] = digest(withoutDate(journal, convert));
    digests["convert launcher"] = digest(withoutDate(dir.read("LEVEL.BAT"), convert));

    const auto restore = runIn(dir, {"LEVEL.WAD", "/R"});
    EXPECT_EQ(restore.status, 0) << restore.output;
    EXPECT_EQ(dir.read("LEVEL.WAD"), original);
    digests["restore console"] = digest(withoutElapsedTime(restore.output));

    // A replay over the original gives every field the conversion's bytes and counts as the
    // conversion counted; over the converted WAD it changes nothing.
    const auto replay = runIn(dir, with({"LEVEL.WAD"}, c.options));
    EXPECT_EQ(replay.status, 0) << replay.output;
    EXPECT_EQ(dir.read("LEVEL.RIB"), journal);
    EXPECT_EQ(dir.read("LEVEL.WAD"), converted);
    EXPECT_EQ(wallChanges(replay.output), wallChanges(convert.output));
    digests["replay wad"] = digest(dir.read("LEVEL.WAD"));
    digests["replay console"] = digest(withoutElapsedTime(replay.output));
    const auto again = runIn(dir, with({"LEVEL.WAD"}, c.options));
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(dir.read("LEVEL.WAD"), converted);
    for (const auto& changes : wallChanges(again.output))
    {
        EXPECT_EQ(changes, "0");
    }

    TempDir bare;
    bare.write("LVLSHIFT.DAT", data);
    bare.write("LEVEL.WAD", original);
    const auto noBackup = runIn(bare, with({"LEVEL.WAD", "/N"}, c.options));
    EXPECT_EQ(noBackup.status, 0) << noBackup.output;
    EXPECT_EQ(bare.read("LEVEL.WAD"), converted);
    EXPECT_EQ(withoutDate(bare.read("LEVEL.RIB"), noBackup), withoutDate(journal, convert));
    EXPECT_FALSE(bare.exists("LEVEL.DM1"));
    digests["no backup console"] = digest(withoutElapsedTime(noBackup.output));
    return digests;
}

std::string printed(const std::map<std::string, std::string>& digests)
{
    std::string text;
    for (const auto& [part, value] : digests)
    {
        text += "{\"" + part + "\", \"" + value + "\"},\n";
    }
    return text;
}

TEST(EveryOutput, StaysTheSameByteForByteInEveryMode)
{
    const std::vector<Case> cases = {
        {"tangled rules",
         false,
         {{"E1M1", 40}, {"E1M2", 3000, 7}, {"E2M5", 1}, {"E3M9", 0}},
         {},
         {{"convert console", "b083ae7664c088d7"},
          {"convert journal", "896565b9fa4af8c5"},
          {"convert launcher", "20662c1b72e943e4"},
          {"convert wad", "7e7221e08a327353"},
          {"no backup console", "ba82fe2b5c667070"},
          {"replay console", "56a694d67cb053f3"},
          {"replay wad", "7e7221e08a327353"},
          {"restore console", "80e1580605c349e9"}}},
        {"tangled rules, labels kept",
         false,
         {{"E1M1", 40}, {"E1M2", 3000, 7}, {"E2M5", 1}},
         {"/L"},
         {{"convert console", "f1fcc8c3160b6eca"},
          {"convert journal", "167ca5a4c661f4aa"},
          {"convert launcher", "03cb724d22f74948"},
          {"convert wad", "e78af8166ad4cf04"},
          {"no backup console", "b766e97c758068c5"},
          {"replay console", "0c36b6d24f3c5ce1"},
          {"replay wad", "e78af8166ad4cf04"},
          {"restore console", "5e4dc317be86033a"}}},
        {"default rules",
         true,
         {{"E1M1", 5000}, {"E1M3", 200, 29}, {"E2M1", 900}},
         {},
         {{"convert console", "0c5b4a0da6cb6013"},
          {"convert journal", "175a84bd3729bb6a"},
          {"convert launcher", "20662c1b72e943e4"},
          {"convert wad", "2f1eaaf434e3ceac"},
          {"no backup console", "512d537ae6d50442"},
          {"replay console", "ba69d735cff9a751"},
          {"replay wad", "2f1eaaf434e3ceac"},
          {"restore console", "3e8fe0535f011e1e"}}},
        {"default rules, labels kept",
         true,
         {{"E1M1", 2500}, {"E2M2", 300}},
         {"/L"},
         {{"convert console", "6324a7affcecee03"},
          {"convert journal", "8fbcd3d8a801459a"},
          {"convert launcher", "03cb724d22f74948"},
          {"convert wad", "c25787d7f47713db"},
          {"no backup console", "3a42287acba8935e"},
          {"replay console", "ddfc8fcd585e2c51"},
          {"replay wad", "c25787d7f47713db"},
          {"restore console", "2c26c8bd10a67a59"}}},
        {"bypassed textures",
         true,
         {{"E1M1", 300}, {"E1M2", 30}},
         {"/B"},
         {{"convert console", "b90057dafe25159d"},
          {"convert journal", "8970a6b669552d01"},
          {"convert launcher", "20662c1b72e943e4"},
          {"convert wad", "a8ac5e96a2ddcc03"},
          {"no backup console", "1947a6e0c77f2d43"},
          {"replay console", "888b4dd0a6257537"},
          {"replay wad", "a8ac5e96a2ddcc03"},
          {"restore console", "39cdcfe990a45525"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto digests = runModes(c);
        EXPECT_EQ(digests, c.digests) << printed(digests);
    }
}

} // namespace
} // namespace lvlshift::testing
