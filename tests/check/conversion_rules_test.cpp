// The check predicts what a conversion leaves: its rule matching must be lvlshift's own, which
// the agreement test holds it to by converting a WAD with the real program.

#include "check/conversion_rules.h"

#include "end_to_end/real_levels_support.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/wad_builder.h"

#include <fstream>
#include <string>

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

// Tests the predictor of a conversion twice: on short rule texts with expected results written by
// hand, and against lvlshift itself. For the second, one loop fills both a list of SIDEDEF records
// and the lump bytes made from them, so that index r means the same SIDEDEF in both. lvlshift then
// converts a WAD holding that lump, and each 8-byte name it wrote is compared with what convert
// predicts for the same record from the shipped data.
std::string readText(const std::string& path)
{
    // Binary mode hands the parser the line ends as they stand in the file. A file that can't be
    // opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string shippedData()
{
    return readText(std::string(LVLSHIFT_SOURCE_DIR) + "/data/LvlShift.DAT");
}

SideDefNames fields(std::string_view upper, std::string_view lower, std::string_view middle)
{
    return {name8(upper), name8(lower), name8(middle)};
}

TEST(ConversionRules, ReplacesEveryFieldTheRulesMatch)
{
    const auto rules = ConversionRules::parse("#T STARTAN1 STARTAN3\r\n"
                                              "#T BRNPOIS2 BRNPOIS\r\n"
                                              "#L PLANET1  SHAWN2\r\n");
    ASSERT_EQ(rules.size(), 3U);
    struct Case
    {
        SideDefNames in;
        bool keepLabels;
        SideDefNames out;
    };
    // The first two cases differ in keepLabels alone: PLANET1 has an #L rule, so keeping labels
    // leaves it. STARTAN begins STARTAN1 and is replaced; STARTAN2 does not and stays.
    const Case cases[] = {
        {fields("STARTAN1", "-", "PLANET1"), false, fields("STARTAN3", "-", "SHAWN2")},
        {fields("STARTAN1", "-", "PLANET1"), true, fields("STARTAN3", "-", "PLANET1")},
        // A wall name matches every rule that begins with it: BRNPOIS (a name of both games)
        // meets BRNPOIS2's rule, whose replacement is BRNPOIS itself.
        {fields("BRNPOIS", "-", "-"), false, fields("BRNPOIS", "-", "-")},
        {fields("startan1", "", "-"), false, fields("STARTAN3", "", "-")},
        {fields("STARTAN", "-", "-"), false, fields("STARTAN3", "-", "-")},
        {fields("STARTAN2", "-", "-"), false, fields("STARTAN2", "-", "-")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        EXPECT_EQ(rules.convert(c.in, c.keepLabels).names, c.out);
    }
}

TEST(ConversionRules, LinesEndAtCrLfCrOrLf)
{
    for (const std::string end : {"\r\n", "\n", "\r"})
    {
        SCOPED_TRACE(::testing::PrintToString(end));
        // The last rule has no line end, so the end of the text must close it too.
        const auto rules =
            ConversionRules::parse("; note" + end + "#T AAA      BBB" + end + "#l CCC      DDD");
        ASSERT_EQ(rules.size(), 2U);
        EXPECT_EQ(rules.rules()[1].ruleType, 'L');
        EXPECT_EQ(rules.convert(fields("ccc", "-", "-"), false).names[0], name8("DDD"));
    }
}

// Every combination a level could hold, converted by lvlshift and predicted by the check.
TEST(ConversionRulesAgreeWithLvlShift, OnEveryDoomOneNameItsPrefixesAndOddSpellings)
{
    const auto doomOne =
        readTextureFacts(std::string(LVLSHIFT_SOURCE_DIR) + "/data/facts/doom1-textures.txt");
    std::vector<std::string> names = {"-", "", "  LITE4", "lite4", "COMPUTE2\x01", "ZZZ", "9X"};
    for (const auto& name : doomOne.order)
    {
        // Starts at 1 because the empty name is in the list already; n = size() adds the whole
        // name.
        for (std::size_t n = 1; n <= name.size(); ++n)
        {
            names.push_back(name.substr(0, n));
        }
    }
    std::string sideDefs;
    std::vector<SideDefNames> records;
    // Neighbouring names in three fields, so that fields start the scan at other letters.
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        // Record 2 takes names 2, 17 and 31; the modulo wraps the strides at the end of the list.
        const SideDefNames record = {name8(names[i]), name8(names[(i * 7 + 3) % names.size()]),
                                     name8(names[(i * 13 + 5) % names.size()])};
        records.push_back(record);
        sideDefs += sideDef(record[0], record[1], record[2]);
    }
    const auto rules = ConversionRules::parse(shippedData());
    // An unreadable data file would yield no rules and stops here, before any comparison.
    ASSERT_GT(rules.size(), 50U);
    for (const bool keepLabels : {false, true})
    {
        SCOPED_TRACE(keepLabels ? "/L" : "without /L");
        // lvlshift rewrites the WAD in place, so each pass needs a fresh directory and an
        // unconverted file.
        TempDir dir;
        dir.write("AGREE.WAD", WadBuilder().level("E1M1", sideDefs).bytes());
        std::vector<std::string> arguments = {"AGREE.WAD", "/N", "/Q"};
        if (keepLabels)
        {
            arguments.emplace_back("/L");
        }
        const auto result = runLvlShift(dir.path(), arguments);
        ASSERT_EQ(result.status, 0) << result.output;
        const auto lumps = readWadLumps(dir.file("AGREE.WAD"));
        ASSERT_GE(lumps.size(), 4U);
        const std::string& converted = lumps[3].data;
        ASSERT_EQ(converted.size(), sideDefs.size());
        ASSERT_NE(converted, sideDefs) << "the conversion changed nothing";
        int differences = 0;
        for (std::size_t r = 0; r < records.size(); ++r)
        {
            const auto predicted = rules.convert(records[r], keepLabels).names;
            for (std::size_t f = 0; f < 3; ++f)
            {
                // A SIDEDEF takes 30 bytes, its names starting after two 16-bit offsets: record 2,
                // field 1 lies at 60 + 4 + 8 = 72.
                const std::string actual = converted.substr(r * 30 + 4 + f * 8, 8);
                // The increment runs on each mismatch, before the limit is compared, so ten are
                // described but the total stays complete.
                if (actual != predicted[f] && ++differences <= 10)
                {
                    ADD_FAILURE() << "record " << r << " field " << f << ": lvlshift wrote "
                                  << ::testing::PrintToString(actual) << ", the check predicts "
                                  << ::testing::PrintToString(predicted[f]);
                }
            }
        }
        EXPECT_EQ(differences, 0);
    }
}

} // namespace
} // namespace lvlshift::testing
