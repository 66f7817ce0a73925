/*
 * Checks the translation of Doom map and music names between the two games against tables written
 * out by hand. The tables run through checkRows, which takes a translator and a function that
 * shapes the name, so one loop serves both padded map fields and bare music names. The
 * translators' second argument picks the direction: false leads from the E1M1 style to the MAP01
 * style, true leads back. Further tests count how many names are known at all and pin down how raw
 * bytes become a lookup key.
 */
#include "model/level_names.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace lvlshift
{
namespace
{

using namespace std::string_literals;

// One pair of names. Going back, doomTwo must give doomOne in each row; going forward, doomOne
// gives doomTwo only where bothWays is set.
struct Row
{
    std::string doomOne;
    std::string doomTwo;
    // False where an earlier row already owns the forward direction. E1M8 goes to MAP08, yet both
    // MAP08 and MAP10 come back as E1M8, so the MAP10 row is checked backwards only.
    bool bothWays;
};

// The game's own names, written out here independently of the program's tables.
const Row mapRows[] = {
    {"E1M1", "MAP01", true},  {"E1M2", "MAP02", true},  {"E1M3", "MAP03", true},
    {"E1M4", "MAP04", true},  {"E1M5", "MAP05", true},  {"E1M6", "MAP06", true},
    {"E1M7", "MAP07", true},  {"E1M8", "MAP08", true},  {"E1M9", "MAP09", true},
    {"E1M8", "MAP10", false}, {"E1M9", "MAP11", false}, {"E2M1", "MAP12", true},
    {"E2M2", "MAP13", true},  {"E2M3", "MAP14", true},  {"E2M4", "MAP15", true},
    {"E2M5", "MAP16", true},  {"E2M6", "MAP17", true},  {"E2M7", "MAP18", true},
    {"E2M8", "MAP19", true},  {"E2M9", "MAP20", true},  {"E3M1", "MAP21", true},
    {"E3M2", "MAP22", true},  {"E3M3", "MAP23", true},  {"E3M4", "MAP24", true},
    {"E3M5", "MAP25", true},  {"E3M6", "MAP26", true},  {"E3M7", "MAP27", true},
    {"E3M8", "MAP28", true},  {"E3M9", "MAP29", true},  {"E3M7", "MAP30", false},
    {"E3M8", "MAP31", false}, {"E3M9", "MAP32", false},
};

// The same five slots as in the map table work backwards only. The last three rows belong to no
// map and go both ways.
const Row musicRows[] = {
    {"D_E1M1", "D_RUNNIN", true},  {"D_E1M2", "D_STALKS", true},  {"D_E1M3", "D_COUNTD", true},
    {"D_E1M4", "D_BETWEE", true},  {"D_E1M5", "D_DOOM", true},    {"D_E1M6", "D_THE_DA", true},
    {"D_E1M7", "D_SHAWN", true},   {"D_E1M8", "D_DDTBLU", true},  {"D_E1M9", "D_IN_CIT", true},
    {"D_E1M8", "D_DEAD", false},   {"D_E1M9", "D_STLKS2", false}, {"D_E2M1", "D_THEDA2", true},
    {"D_E2M2", "D_DOOM2", true},   {"D_E2M3", "D_DDTBL2", true},  {"D_E2M4", "D_RUNNI2", true},
    {"D_E2M5", "D_DEAD2", true},   {"D_E2M6", "D_STLKS3", true},  {"D_E2M7", "D_ROMERO", true},
    {"D_E2M8", "D_SHAWN2", true},  {"D_E2M9", "D_MESSAG", true},  {"D_E3M1", "D_COUNT2", true},
    {"D_E3M2", "D_DDTBL3", true},  {"D_E3M3", "D_AMPIE", true},   {"D_E3M4", "D_THEDA3", true},
    {"D_E3M5", "D_ADRIAN", true},  {"D_E3M6", "D_MESSG2", true},  {"D_E3M7", "D_ROMER2", true},
    {"D_E3M8", "D_TENSE", true},   {"D_E3M9", "D_SHAWN3", true},  {"D_E3M7", "D_OPENIN", false},
    {"D_E3M8", "D_EVIL", false},   {"D_E3M9", "D_ULTIMA", false}, {"D_VICTOR", "D_READ_M", true},
    {"D_INTRO", "D_DM2TTL", true}, {"D_INTER", "D_DM2INT", true},
};

// A map marker is handed over as its whole 8-byte field.
std::string field(const std::string& name)
{
    std::string bytes = name;
    // Pads E1M1 with four NULs to eight bytes. resize would also cut a longer name, but the names
    // passed here have five characters at most.
    bytes.resize(8, '\0');
    return bytes;
}

// A music name is handed over cut by its leading run, so without padding.
std::string bare(const std::string& name)
{
    return name;
}

// Checks each row four ways: the new name translates back, the new name is unknown forwards, the
// old name translates forwards if the row allows it, and the old name is unknown backwards. A name
// handed over with the wrong direction must therefore give nothing rather than come back
// unchanged.
template <typename Translate, typename Form>
void checkRows(const Row* begin, const Row* end, Translate translate, Form form)
{
    for (const Row* row = begin; row != end; ++row)
    {
        SCOPED_TRACE(row->doomOne + " / " + row->doomTwo);
        EXPECT_EQ(translate(form(row->doomTwo), true), std::optional<std::string>(row->doomOne));
        EXPECT_EQ(translate(form(row->doomTwo), false), std::nullopt);
        if (row->bothWays)
        {
            // Skipped for one-way rows, since E1M8 would rightly answer MAP08 where the row says
            // MAP10.
            EXPECT_EQ(translate(form(row->doomOne), false),
                      std::optional<std::string>(row->doomTwo));
        }
        EXPECT_EQ(translate(form(row->doomOne), true), std::nullopt);
    }
}

TEST(MapNames, EveryRowTranslatesInItsDirections)
{
    checkRows(std::begin(mapRows), std::end(mapRows), translateMapName, field);
}

TEST(MusicNames, EveryRowTranslatesInItsDirections)
{
    checkRows(std::begin(musicRows), std::end(musicRows), translateMusicName, bare);
}

// mapNameConvertedTo is stricter than translating back. MAP08 gives E1M8, but MAP10 gives nothing
// although translateMapName restores it to E1M8, because no conversion ever produces MAP10.
TEST(MapNames, ConvertedToGivesBackOnlyWhatAConversionGives)
{
    for (const auto& row : mapRows)
    {
        SCOPED_TRACE(row.doomOne + " / " + row.doomTwo);
        EXPECT_EQ(mapNameConvertedTo(field(row.doomTwo)),
                  row.bothWays ? std::optional<std::string>(row.doomOne) : std::nullopt);
        EXPECT_EQ(mapNameConvertedTo(field(row.doomOne)), std::nullopt);
    }
}

TEST(MapNames, ForwardKnowsOnlyTheFirstThreeEpisodes)
{
    int known = 0;
    // Tries all hundred names from E0M0 to E9M9. Exactly 27 may be known, three episodes of nine
    // maps, so episode 0, map 0 and episodes 4 to 9 are ruled out without listing them.
    for (char episode = '0'; episode <= '9'; ++episode)
    {
        for (char map = '0'; map <= '9'; ++map)
        {
            // The s suffix matters: adding a char to a plain literal would move a pointer instead
            // of joining text.
            known += translateMapName(field("E"s + episode + "M" + map), false) ? 1 : 0;
        }
    }
    EXPECT_EQ(known, 27);
    int back = 0;
    for (int map = 0; map <= 99; ++map)
    {
        // Numbers below ten get a leading zero, so 7 becomes MAP07. MAP00 and MAP33 to MAP99 must
        // stay unknown, which leaves 32.
        const std::string name = "MAP" + std::string(map < 10 ? "0" : "") + std::to_string(map);
        back += translateMapName(field(name), true) ? 1 : 0;
    }
    EXPECT_EQ(back, 32);
}

TEST(MapNames, KeyRules)
{
    struct Case
    {
        std::string name;
        bool restore;
        std::optional<std::string> expected;
    };
    // The s suffix keeps the NULs inside these literals; without it each string would end at its
    // first NUL and the padding cases would test nothing.
    const Case cases[] = {
        {"E1M1\0\0\0\0"s, false, "MAP01"s},
        {"  E1M1\0\0"s, false, "MAP01"s},     // leading blanks go
        {"E1M1  \0\0"s, false, std::nullopt}, // blanks before the NUL padding stay in the key
        {"E1M1"s, false, "MAP01"s},           // a bare name without padding
        {"MAP01\0\0\0"s, true, "E1M1"s},
        {"MAP01\0\0\0"s, false, std::nullopt},
        {"e1m1\0\0\0\0"s, false, std::nullopt}, // not upper-cased
        {"E1M10\0\0\0"s, false, std::nullopt},
        {"E1M1\0XYZ"s, false, "MAP01"s},        // cut at the first NUL
        {"\0E1M1\0\0\0"s, false, std::nullopt}, // a NUL first gives the empty key
        {"E1M1XYZ\0"s, false, std::nullopt},    // a NUL in the 8th byte stays in the key
        {"MAP10\0\0\0"s, true, "E1M8"s},
        {"MAP10\0\0\0"s, false, std::nullopt},
        {"E1M1\tXX\0"s, false, std::nullopt}, // a tab is no blank
    };
    for (const auto& c : cases)
    {
        // PrintToString writes NULs as escapes, so names that differ only in padding can be told
        // apart in a failure.
        SCOPED_TRACE(::testing::PrintToString(c.name) + (c.restore ? " restore" : ""));
        EXPECT_EQ(translateMapName(c.name, c.restore), c.expected);
    }
}

TEST(MusicNames, KeyRules)
{
    struct Case
    {
        std::string name;
        bool restore;
        std::optional<std::string> expected;
    };
    // Names of seven letters show the edge of the NUL rule. D_INTRO is found bare, but with a NUL
    // as its eighth byte the key is one byte longer and matches nothing, while D_DEAD has its
    // first NUL in the seventh byte and is cut there.
    const Case cases[] = {
        {"D_E1M5\0\0"s, false, "D_DOOM"s}, // bare new name, no padding
        {"D_VICTOR"s, false, "D_READ_M"s},
        {"D_READ_M"s, true, "D_VICTOR"s},
        {"D_DEAD\0\0"s, true, "D_E1M8"s},
        {"D_DEAD\0\0"s, false, std::nullopt},
        {"D_E1M1X\0"s, false, std::nullopt},
        {"D_RUNNINX"s, true, "D_E1M1"s}, // only the first eight bytes count
        {"D_INTRO"s, false, "D_DM2TTL"s},
        {"D_INTRO\0"s, false, std::nullopt}, // a NUL in the 8th byte stays in the key
        {"D_SHAWN\0"s, true, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.name) + (c.restore ? " restore" : ""));
        EXPECT_EQ(translateMusicName(c.name, c.restore), c.expected);
    }
}

TEST(TranslationKey, CutsAtANulInTheFirstSevenBytes)
{
    struct Case
    {
        std::string name;
        std::string expected;
    };
    // A key has at most eight bytes, loses its leading blanks and ends before a NUL found among
    // the first seven. ABCDEFG followed by a NUL therefore keeps all eight bytes, and a field of
    // blanks or NULs alone gives the empty key.
    const Case cases[] = {
        {"E1M1\0\0\0\0"s, "E1M1"s},
        {" E1M1 \0\0"s, "E1M1 "s}, // a blank before the NUL is no
                                   // trailing blank of the text
        {"ABCDEFG\0"s, "ABCDEFG\0"s},
        {"ABCDEFGHIJ"s, "ABCDEFGH"s},
        {"\0\0\0\0\0\0\0\0"s, ""s},
        {"        "s, ""s},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.name));
        EXPECT_EQ(translationKey(c.name), c.expected);
    }
}

} // namespace
} // namespace lvlshift
