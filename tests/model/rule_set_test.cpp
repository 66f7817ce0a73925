/*
 * Checks how lines of rule text become texture and patch rules, and how a set of texture rules is
 * ordered and searched. Names are cut out by column, not by blanks, so most parsing cases probe
 * the column edges. A RuleSet sorts its rules on the old name, and lookups answer with indexes
 * into that order. Turning the set round swaps the names and sorts again, so indexes from one set
 * mean nothing in the other.
 */
#include "model/rule_set.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift
{
namespace
{

using namespace std::string_literals;

TEST(RuleLines, TakeTheNamesFromTheirColumns)
{
    struct Case
    {
        const char* what;
        std::string line;
        std::optional<TextureRule> texture; // from, to, type as stored
        bool patch = false;
        std::string patchFrom = {};
        std::string patchTo = {};
    };
    const auto rule = [](std::string from, std::string to, char type)
    { return TextureRule{storeName(from), storeName(to), type}; };
    const Case cases[] = {
        {"a texture rule", "#T STARTAN1 STARTAN3", rule("STARTAN1", "STARTAN3", 'T')},
        {"a label, tag in lower case, names upper-cased, blanks in the column kept",
         "#l brown1   brown96", rule("BROWN1  ", "BROWN96", 'L')},
        {"leading blanks of a column dropped, the others kept", "#T   SKY   A B C",
         rule("SKY   ", "B C", 'T')},
        {"a line that ends before the second column", "#T LONGNAME", rule("LONGNAME", "", 'T')},
        {"a line of the tag alone", "#T ", rule("", "", 'T')},
        {"the columns hold whatever stands there", "#T ABCDEFGHIJ KLMNOPQRSTU",
         rule("ABCDEFGH", "J KLMNOP", 'T')},
        {"no blank after the tag: a note", "#TSTARTAN1 STARTAN3", std::nullopt},
        {"another tag: a note", "#R  1     1 TR -- --", std::nullopt},
        {"too short for a tag", "#T", std::nullopt},
        {"a patch rule keeps its columns' blanks", "#P  W94_1   W94_2", std::nullopt, true,
         " W94_1  ", "W94_2"},
        {"a patch rule in lower case", "#p w94_1    w94_2", std::nullopt, true, "W94_1   ",
         "W94_2"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto texture = textureRuleOfLine(c.line);
        // Stops the test on a mismatch, so the comparisons below never read an empty optional.
        ASSERT_EQ(texture.has_value(), c.texture.has_value());
        if (texture)
        {
            EXPECT_EQ(texture->fromName, c.texture->fromName);
            EXPECT_EQ(texture->toName, c.texture->toName);
            EXPECT_EQ(texture->ruleType, c.texture->ruleType);
        }
        // Each line goes to both parsers, so a texture line must give no patch rule and a patch
        // line no texture rule.
        const auto patch = patchRuleOfLine(c.line);
        ASSERT_EQ(patch.has_value(), c.patch);
        if (patch)
        {
            EXPECT_EQ(patch->fromName, storeName(c.patchFrom));
            EXPECT_EQ(patch->toName, storeName(c.patchTo));
        }
    }
}

TEST(RuleSet, SortsTurnsRoundAndFindsTheFirstRuleOfAName)
{
    // Given out of order on purpose, with BROWN1 twice, to show both the sorting and the order of
    // equal names.
    const RuleSet rules({{storeName("STARTAN1"), storeName("STARTAN3"), 'T'},
                         {storeName("BROWN1"), storeName("BROWN96"), 'L'},
                         {storeName("STARTAN"), storeName("STARTAN2"), 'T'},
                         {storeName("BROWN1"), storeName("BROWNHUG"), 'T'}});
    ASSERT_EQ(rules.rules().size(), 4u);
    // Sorted on the old name, equal names in their file order.
    EXPECT_EQ(rules.rules()[0].toName, storeName("BROWN96"));
    EXPECT_EQ(rules.rules()[1].toName, storeName("BROWNHUG"));
    EXPECT_EQ(rules.rules()[2].fromName, storeName("STARTAN"));
    EXPECT_EQ(rules.startIndex('B'), 0);
    EXPECT_EQ(rules.startIndex('S'), 2);
    // No rule starts with a digit here, and the answer is the start of the list.
    EXPECT_EQ(rules.startIndex('7'), 0);
    EXPECT_EQ(rules.firstRuleFor("STARTAN"), 2);
    // The beginning of a rule's name is enough for a match, so BRO finds BROWN1 at index 0.
    EXPECT_EQ(rules.firstRuleFor("BRO"), 0);
    EXPECT_EQ(rules.firstRuleFor("-"), -1);
    EXPECT_EQ(rules.firstRuleFor(""), -1);
    EXPECT_EQ(rules.firstRuleFor("X"), -1);
    EXPECT_EQ(rules.replacement(2), storeName("STARTAN2"));

    // The new names are now sorted: BROWN96, BROWNHUG, STARTAN2, STARTAN3. Each rule keeps its
    // type letter as it moves.
    const RuleSet back = rules.turnedRound();
    ASSERT_EQ(back.rules().size(), 4u);
    EXPECT_EQ(back.rules()[0].fromName, storeName("BROWN96"));
    EXPECT_EQ(back.rules()[0].toName, storeName("BROWN1"));
    EXPECT_EQ(back.rules()[0].ruleType, 'L');
    EXPECT_EQ(back.rules()[3].fromName, storeName("STARTAN3"));
    EXPECT_EQ(back.startIndex('S'), 2);
}

TEST(RuleSet, AReplacementIsTheCleanedNewName)
{
    struct Case
    {
        std::string to;
        std::string field;
    };
    // The cleaned name is in upper case, has no leading blank and ends before a dot. An empty name
    // and a lone dash pass through as they are.
    const Case cases[] = {
        {"startan3", "STARTAN3"}, {" SKY1", "SKY1"}, {"AB.CD", "AB"}, {"", ""}, {"-", "-"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.to);
        EXPECT_EQ(replacementName({storeName("X"), storeName(c.to), 'T'}), storeName(c.field));
    }
}

} // namespace
} // namespace lvlshift
