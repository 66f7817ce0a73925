/*
 * Checks the table of texture rules in a RunState and what is derived from it: the index of each
 * letter's first rule and the text block that lists the textures. The tests fill the slots in the
 * order of a rule file, call sortTextureRules and then look at the slots, the index or the text.
 * The sort has to come first, since the index and the block both follow slot order. Names are held
 * as storeName gives them, short ones filled up with NULs to eight bytes, and that filling takes
 * part in the order.
 */
#include "data/texture_order.h"

#include "support/temp_dir.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift
{
namespace
{

using namespace std::string_literals;
using testing::TempDir;

// A rule as a test writes it, with unpadded names. The type has a default so that tests which do
// not look at it can leave it out.
struct Rule
{
    std::string from;
    std::string to;
    char type = 'T';
};

// Fills the table in the order given. textureLast is the index of the last slot in use, not a
// count: it is -1 for an empty table and is raised before the slot is filled, so the first rule
// lands in slot 0.
std::unique_ptr<RunState> stateWith(const std::vector<Rule>& rules)
{
    auto state = std::make_unique<RunState>();
    for (const auto& rule : rules)
    {
        auto& slot = state->textures[static_cast<std::size_t>(++state->textureLast)];
        slot.fromName = storeName(rule.from);
        slot.toName = storeName(rule.to);
        slot.ruleType = rule.type;
    }
    return state;
}

std::vector<std::string> fromNames(const RunState& state)
{
    std::vector<std::string> names;
    // The bound is inclusive; with textureLast at -1 the loop does not run and the list stays
    // empty.
    for (int i = 0; i <= state.textureLast; ++i)
    {
        names.push_back(state.textures[static_cast<std::size_t>(i)].fromName);
    }
    return names;
}

TEST(TextureSort, OrdersByUnsignedBytesWithNulAndBlankFirst)
{
    auto state = stateWith({
        {"ABCD"s, "1"},
        {"ABC     "s, "2"},
        {"\xE1"s, "3"}, // above every ASCII byte
        {"_A"s, "4"},
        {"ABC"s, "5"},
        {"ZZ"s, "6"},
        {"9"s, "7"},
        {" SKY"s, "8"},
        {"-"s, "9"},
        {"[X"s, "10"},
    });
    // "ABC" is stored with five NULs and comes before "ABC" with five blanks, as NUL is below
    // blank; both come before "ABCD". The byte \xE1 has to compare as 225: as a signed char it
    // would be -31 and come first.
    sortTextureRules(*state);
    const std::vector<std::string> expected = {
        storeName(" SKY"), storeName("-"),  storeName("9"),  storeName("ABC"), "ABC     "s,
        storeName("ABCD"), storeName("ZZ"), storeName("[X"), storeName("_A"),  storeName("\xE1"),
    };
    EXPECT_EQ(fromNames(*state), expected);
    // Whole slots move together.
    EXPECT_EQ(state->textures[3].toName, storeName("5"));
    // The \xE1 rule went in third, with target 3, and ends in the last slot.
    EXPECT_EQ(state->textures[9].toName, storeName("3"));
}

TEST(TextureSort, EqualNamesKeepTheirFileOrder)
{
    auto state = stateWith({
        {"SKY1", "B1", 'T'},
        {"BROWN1", "X", 'T'},
        {"SKY1", "B2", 'L'},
        {"ASHWALL", "Y", 'T'},
        {"SKY1", "B3", 'T'},
        {"BROWN1", "Z", 'L'},
    });
    // The type is no second sort key: BROWN1 to X of type T stays ahead of BROWN1 to Z of type L,
    // although L is below T.
    sortTextureRules(*state);
    const Rule expected[] = {
        {"ASHWALL", "Y", 'T'}, {"BROWN1", "X", 'T'}, {"BROWN1", "Z", 'L'},
        {"SKY1", "B1", 'T'},   {"SKY1", "B2", 'L'},  {"SKY1", "B3", 'T'},
    };
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        const auto& slot = state->textures[static_cast<std::size_t>(i)];
        EXPECT_EQ(slot.fromName, storeName(expected[i].from));
        EXPECT_EQ(slot.toName, storeName(expected[i].to));
        EXPECT_EQ(slot.ruleType, expected[i].type);
    }
}

TEST(TextureSort, FullReversedTableEndsSorted)
{
    auto state = std::make_unique<RunState>();
    for (int i = 200; i >= 0; --i)
    {
        // Adding 1000 gives every number four digits, so that text order is number order; T99
        // would sort after T100.
        const std::string number = std::to_string(1000 + i);
        state->textures[static_cast<std::size_t>(++state->textureLast)].fromName =
            storeName("T" + number);
    }
    sortTextureRules(*state);
    const auto names = fromNames(*state);
    ASSERT_EQ(names.size(), 201u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST(LetterIndex, PointsAtTheFirstRuleOfEachLetter)
{
    struct Case
    {
        const char* what;
        std::vector<Rule> rules;
        // 0 stands both for a first rule in slot 0 and for a letter without rules: below, A holds
        // 0 for the first reason and B for the second.
        std::vector<std::pair<char, int>> slots; // every letter not named holds 0
    };
    // Slots are counted after the sort. 1WALL, BRICK, \X, _WALL gives B slot 1. In the NUL case
    // four names come before SKY1, so S gets 4, SKY2 leaves that alone, and T gets 6.
    const Case cases[] = {
        {"empty table", {}, {}},
        {"A at 0 to 4, C from 5 on",
         {{"A1", ""}, {"A2", ""}, {"A3", ""}, {"A4", ""}, {"A5", ""}, {"C1", ""}, {"C2", ""}},
         {{'A', 0}, {'B', 0}, {'C', 5}, {'D', 0}}},
        {"digits and the characters after Z set no slot",
         {{"1WALL", ""}, {"BRICK", ""}, {"_WALL", ""}, {"\\X", ""}},
         {{'B', 1}}},
        {"NUL, blank and minus leave the search start alone",
         {{""s, ""}, {" SKY", ""}, {"-", ""}, {"-A", ""}, {"SKY1", ""}, {"SKY2", ""}, {"TEK", ""}},
         {{'S', 4}, {'T', 6}}},
        {"the table is sorted first",
         {{"Z", ""}, {"B", ""}, {"A", ""}},
         {{'A', 0}, {'B', 1}, {'Z', 2}}},
        {"unsorted input is sorted before the index is read",
         {{"M2", ""}, {"M1", ""}, {"K", ""}, {"Y", ""}, {"M3", ""}},
         {{'K', 0}, {'M', 1}, {'Y', 4}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto state = stateWith(c.rules);
        sortTextureRules(*state);
        // The empty braces set the array to zero, so letters a case does not name are checked as
        // well.
        std::array<std::int32_t, letterCount> expected{};
        for (const auto& [letter, index] : c.slots)
        {
            expected[static_cast<std::size_t>(letter - 'A')] = index;
        }
        const auto sorted = textureRulesOf(*state);
        EXPECT_EQ(letterIndexOf(sorted), expected);
    }
}

class TexturesUsedBlock : public ::testing::Test
{
protected:
    std::string written(RunState& state)
    {
        return texturesUsed(state);
    }
};

// The rule has 59 signs, the length of the title text without its line end.
const std::string title = "#TEXTURES USED (Sorted on Doom I) - (Type, Doom II, Doom I)\r\n"s +
                          std::string(59, '=') + "\r\n";

TEST_F(TexturesUsedBlock, ListsEverySortedRuleAsTypeNewOld)
{
    auto state = stateWith({{"STARTAN1", "STARTAN3", 'T'}, {"BROWN1", "BROWN96", 'L'}});
    sortTextureRules(*state);
    // The lines follow the old names, BROWN1 before STARTAN1, although the new name is printed
    // first. The names keep their NULs, one after BROWN96 and two after BROWN1.
    EXPECT_EQ(written(*state), title + "#L BROWN96\0 BROWN1\0\0\r\n"s + "#T STARTAN3 STARTAN1\r\n");
}

TEST_F(TexturesUsedBlock, EmptyTableWritesTitleAndRuleOnly)
{
    auto state = std::make_unique<RunState>();
    sortTextureRules(*state);
    EXPECT_EQ(written(*state), title);
}

} // namespace
} // namespace lvlshift
