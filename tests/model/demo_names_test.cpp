/*
 * Checks, table by table, how demo names are translated in both directions and how a demo's header
 * bytes become report text. A case expecting nullopt means the name is left as it is. The two
 * directions differ in strictness: converting looks at the start of a name, restoring at all of
 * it.
 */
#include "model/demo_names.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace lvlshift
{
namespace
{

using namespace std::string_literals;

TEST(DemoRename, ConversionLooksAtTheFirstFiveBytes)
{
    struct Case
    {
        std::string field;
        std::optional<std::string> expected;
    };
    // The s suffix keeps the NUL bytes in the strings; a plain literal would end at the first one
    // and give a 5-byte field.
    const Case cases[] = {
        {"DEMO1\0\0\0"s, "DM1DEMO1"s},
        {"DEMO2\0\0\0"s, "DM1DEMO2"s},
        {"DEMO3\0\0\0"s, "DM1DEMO3"s},
        {"DEMO2ABC"s, "DM1DEMO2"s}, // the last three bytes do not count
        {"DEMO4\0\0\0"s, std::nullopt},
        {"DM1DEMO3"s, std::nullopt},
        {"demo1\0\0\0"s, std::nullopt},
        {"DEMO\0\0\0\0"s, std::nullopt},
        {" DEMO1\0\0"s, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.field));
        EXPECT_EQ(translateDemoName(c.field, false), c.expected);
    }
}

// The result is padded with NULs whatever followed the name before conversion: DEMO2ABC becomes
// DM1DEMO2, which no longer carries the ABC.
TEST(DemoRename, RestoreWantsTheWholeDummyName)
{
    struct Case
    {
        std::string field;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"DM1DEMO1"s, "DEMO1\0\0\0"s},  {"DM1DEMO3"s, "DEMO3\0\0\0"s}, // stored with NUL padding
        {"DEMO3\0\0\0"s, std::nullopt}, // still a DOOM I name: no change
        {"DM1DEMO4"s, std::nullopt},    {"DM1DEMO"s, std::nullopt},    {"dm1demo1"s, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.field));
        EXPECT_EQ(translateDemoName(c.field, true), c.expected);
    }
}

TEST(DemoRename, NameTestsOfTheScan)
{
    EXPECT_TRUE(isDoomOneDemoName("DEMO3XYZ"s));
    EXPECT_FALSE(isDoomOneDemoName("DEMO4\0\0\0"s));
    EXPECT_TRUE(isDummyDemoName("DM1DEMO2"s));
    EXPECT_FALSE(isDummyDemoName("DM1DEMO2X"s));
    EXPECT_FALSE(isDummyDemoName("DEMO2\0\0\0"s));
}

TEST(DemoVersionName, FollowsTheVersionByte)
{
    struct Case
    {
        // An int, because a std::uint8_t would show up in the trace as a character.
        int version;
        std::string expected;
    };
    // The cases sit on both sides of each limit: up to 102 there is one shared name, 103 to 109
    // each have their own, and above that only 200 is exact, with 199 and 201 both shown as
    // "v2.0+".
    const Case cases[] = {
        {0, "v1.2-"},   {3, "v1.2-"},   {102, "v1.2-"}, {103, "v1.3"},  {104, "v1.4"},
        {105, "v1.5"},  {106, "v1.6"},  {107, "v1.7"},  {108, "v1.8"},  {109, "v1.9"},
        {110, "v2.0+"}, {199, "v2.0+"}, {200, "v2.0"},  {201, "v2.0+"}, {255, "v2.0+"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(demoVersionName(static_cast<std::uint8_t>(c.version)), c.expected);
    }
}

TEST(DemoInfoText, ShowsTheHeaderBytesAsTheyAre)
{
    struct Case
    {
        std::array<std::uint8_t, 4> bytes;
        std::string expected;
    };
    // The bytes are version, skill, episode and map in this order: 109, 3, 1, 5 reads v1.9, skill
    // 3, E1M5.
    const Case cases[] = {
        {{109, 3, 1, 5}, "Ver=v1.9 Skill=3 Map=E1M5"},
        {{102, 0, 3, 9}, "Ver=v1.2- Skill=0 Map=E3M9"}, // skill is not made 1-based
        {{109, 4, 1, 12}, "Ver=v1.9 Skill=4 Map=E1M12"},
        {{200, 255, 0, 0}, "Ver=v2.0 Skill=255 Map=E0M0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected);
        DemoHeader header;
        std::copy(c.bytes.begin(), c.bytes.end(), header.bytes.begin());
        header.bytes[4] = 77; // the rest of the header is not shown
        EXPECT_EQ(demoInfoText(header), c.expected);
    }
}

} // namespace
} // namespace lvlshift
