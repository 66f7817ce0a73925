// The textures companion and the label WAD, built from small IWADs: what they define, in
// which order, which PNAMES their patch numbers index, which patch lumps they copy, and what
// they refuse.

#include "check/texture_companion.h"

#include "check/check_support.h"
#include "check/texture_lumps.h"

#include <string>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

using check::WadImage;

WadImage parsed(const std::string& bytes)
{
    WadImage wad;
    EXPECT_EQ(wad.parse(bytes), check::WadDamage::none);
    return wad;
}

// A DOOM II stand-in: a dummy texture 0, a switch, and REDWALL, which both games have.
std::string doomTwoIwad()
{
    WadBuilder iwad;
    iwad.type("IWAD");
    addLevel(iwad, "MAP01", {});
    iwad.lump("TEXTURE1", textureLump({{"AASHITTY", {0}}, {"SW1BLUE", {1}}, {"REDWALL", {0}}}));
    iwad.lump("PNAMES", patchNamesLump({"D2PATCH", "SWPATCH"}));
    iwad.lump("D2PATCH", "d2").lump("SWPATCH", "sw");
    return iwad.bytes();
}

// A DOOM I stand-in: REDWALL as DOOM II has it, and names and patches DOOM II lacks.
std::string doomOneIwad(bool withTexture2 = true)
{
    WadBuilder iwad;
    iwad.type("IWAD");
    addLevel(iwad, "E1M1", {});
    iwad.lump(
        "TEXTURE1",
        textureLump({{"AASTINKY", {0}}, {"PLANET1", {1}}, {"REDWALL", {0}}, {"BROWN144", {2}}}));
    if (withTexture2)
    {
        // Both texture lumps index the one PNAMES, so SKY4 with number 2 draws D1ONLY2, the same
        // patch as BROWN144.
        iwad.lump("TEXTURE2", textureLump({{"SKY4", {2}}}));
    }
    iwad.lump("PNAMES", patchNamesLump({"D2PATCH", "D1ONLY", "D1ONLY2"}));
    iwad.lump("D2PATCH", "d1's d2").lump("D1ONLY", "only one").lump("D1ONLY2", "only two");
    return iwad.bytes();
}

std::string level(WadBuilder& wad, const std::vector<std::string>& walls)
{
    std::string sideDefs;
    for (const auto& wall : walls)
    {
        sideDefs += sideDef("-", "-", wall);
    }
    addLevel(wad, "MAP01", {.sideDefs = sideDefs});
    return sideDefs;
}

// A flat view of the written lumps that the tests can compare by name. Texture and lump names keep
// their written order, which matters because the engine numbers textures by position.
struct Made
{
    std::vector<std::string> lumps;
    std::vector<std::string> textures1;
    std::vector<std::string> textures2;
    std::vector<std::string> patchNames;
    // Each texture's patches by name, through the companion's own PNAMES.
    std::map<std::string, std::vector<std::string>> patches;
    // Keyed by lump name, so of two lumps with one name only the last would be kept; the lumps
    // list still shows both.
    std::map<std::string, std::string> data;
};

Made look(const check::TextureWad& made)
{
    Made out;
    for (const auto& lump : made.lumps)
    {
        out.lumps.push_back(lump.name);
        out.data[lump.name] = lump.data;
    }
    // Read before the textures, because the loop below turns each patch number into a name through
    // this list.
    out.patchNames = check::readPatchNames(out.data["PNAMES"]).names;
    for (const bool second : {false, true})
    {
        // For a lump that was not written, operator[] yields an empty string, and the texture list
        // is then expected to be empty. It also adds the name to data, so ask lumps and not data
        // whether a lump exists.
        const auto read = check::readTextureLump(out.data[second ? "TEXTURE2" : "TEXTURE1"]);
        for (const auto& texture : read.textures)
        {
            (second ? out.textures2 : out.textures1).push_back(texture.name);
            for (const auto& patch : texture.patches)
            {
                // at() throws for a number outside PNAMES, and a negative one becomes a huge index
                // and throws as well, so a companion with a wrong patch number fails the test
                // instead of reading past the list.
                out.patches[texture.name].push_back(
                    out.patchNames.at(static_cast<std::size_t>(patch.patch)));
            }
        }
    }
    return out;
}

using Names = std::vector<std::string>;

// Brings all three sources together: DOOM II's textures keep their places, the WAD's own follow,
// and of DOOM I's only BROWN144 is added, since a level uses it and the WAD does not define it.
// SKY4 stays out because no level uses it.
TEST(TexturesCompanion, DoomTwoFirstThenTheWadsOwnThenTheDoomOneTexturesItsLevelsUse)
{
    const auto doomTwo = parsed(doomTwoIwad());
    const auto doomOne = parsed(doomOneIwad());
    WadBuilder builder;
    level(builder, {"PLANET1", "NEWTEX", "SW1BLUE", "BROWN144"});
    builder.lump("TEXTURE1", textureLump({{"AASTINKY", {0}}, {"PLANET1", {0}}, {"NEWTEX", {1}}}));
    builder.lump("TEXTURE2", textureLump({{"REDWALL", {1}}})); // redefined: its own patch
    builder.lump("PNAMES", patchNamesLump({"D1ONLY", "NEWPATCH"}));
    builder.lump("NEWPATCH", "new");
    const auto wad = parsed(builder.bytes());

    const auto made = check::texturesCompanion(wad, doomTwo, &doomOne);
    // GoogleTest evaluates the streamed message only when the check fails, so front() is not
    // called on an empty list.
    EXPECT_TRUE(made.problems.empty()) << made.problems.front();
    EXPECT_TRUE(made.loads);
    auto out = look(made);
    // The WAD has a TEXTURE2: the companion's hides it. NEWPATCH is the WAD's: not copied.
    EXPECT_EQ(out.lumps, (Names{"TEXTURE1", "TEXTURE2", "PNAMES", "D1ONLY", "D1ONLY2"}));
    EXPECT_EQ(out.data["D1ONLY"], "only one");
    // The WAD's own in its lump order, then DOOM I's in DOOM I's.
    EXPECT_EQ(out.textures1, (Names{"AASHITTY", "SW1BLUE", "REDWALL", "AASTINKY", "PLANET1",
                                    "NEWTEX", "BROWN144"}));
    EXPECT_TRUE(out.textures2.empty());
    // Patches are renumbered: DOOM II's keep 0 and 1, and new ones follow as the written textures
    // first need them. REDWALL sits in DOOM II's third place and brings NEWPATCH as 2, then
    // AASTINKY brings D1ONLY as 3, which was number 0 in the WAD's own PNAMES.
    EXPECT_EQ(out.patchNames, (Names{"D2PATCH", "SWPATCH", "NEWPATCH", "D1ONLY", "D1ONLY2"}));
    EXPECT_EQ(out.patches["REDWALL"], Names{"NEWPATCH"}); // the WAD's, in DOOM II's place
    EXPECT_EQ(out.patches["PLANET1"], Names{"D1ONLY"});   // the WAD's, not DOOM I's
    EXPECT_EQ(out.patches["SW1BLUE"], Names{"SWPATCH"});
    EXPECT_EQ(out.patches["BROWN144"], Names{"D1ONLY2"}); // DOOM I's, its levels use it
    EXPECT_EQ(made.doomTwoTextures, 3);
    // AASTINKY, PLANET1, NEWTEX and the redefined REDWALL. REDWALL is counted here and among DOOM
    // II's 3, so the counts add up to 8 while only 7 textures are written.
    EXPECT_EQ(made.ownTextures, 4);
    EXPECT_EQ(made.doomOneTextures, 1);
    EXPECT_EQ(made.copiedPatches, 2);
}

TEST(TexturesCompanion, ADefinitionLikeDoomTwosKeepsDoomTwosAndNoTexture2WithoutOne)
{
    const auto doomTwo = parsed(doomTwoIwad());
    WadBuilder builder;
    level(builder, {"REDWALL"});
    builder.lump("TEXTURE1", textureLump({{"REDWALL", {0}}}));
    builder.lump("PNAMES", patchNamesLump({"D2PATCH"}));
    const auto made = check::texturesCompanion(parsed(builder.bytes()), doomTwo, nullptr);
    auto out = look(made);
    EXPECT_EQ(out.lumps, (Names{"TEXTURE1", "PNAMES"}));
    EXPECT_EQ(out.textures1, (Names{"AASHITTY", "SW1BLUE", "REDWALL"}));
    EXPECT_EQ(made.ownTextures, 0);
}

// SKY2 must not move into TEXTURE1 with the rest, while the WAD's NEWTEX is appended to TEXTURE1
// and not after SKY2 at the very end.
TEST(TexturesCompanion, AnIwadsTexture2StaysInTheCompanionsTexture2)
{
    WadBuilder iwad;
    iwad.type("IWAD");
    addLevel(iwad, "MAP01", {});
    iwad.lump("TEXTURE1", textureLump({{"AASHITTY", {0}}}));
    iwad.lump("TEXTURE2", textureLump({{"SKY2", {0}}}));
    iwad.lump("PNAMES", patchNamesLump({"D2PATCH"})).lump("D2PATCH", "d2");
    WadBuilder builder;
    level(builder, {"NEWTEX"});
    builder.lump("TEXTURE1", textureLump({{"NEWTEX", {0}}}));
    builder.lump("PNAMES", patchNamesLump({"D2PATCH"}));
    auto out =
        look(check::texturesCompanion(parsed(builder.bytes()), parsed(iwad.bytes()), nullptr));
    EXPECT_EQ(out.lumps, (Names{"TEXTURE1", "TEXTURE2", "PNAMES"}));
    EXPECT_EQ(out.textures1, (Names{"AASHITTY", "NEWTEX"}));
    EXPECT_EQ(out.textures2, Names{"SKY2"});
}

// What decides is whether a level uses the broken texture: GONETEX on a wall prevents the
// companion, while the same definition unused is dropped with a message and the rest is written.
TEST(TexturesCompanion, ProblemsAreNamedAndACompanionThatWouldNotLoadIsNotMade)
{
    const auto doomTwo = parsed(doomTwoIwad());
    const auto doomOne = parsed(doomOneIwad());
    struct Case
    {
        std::string what;
        std::vector<std::string> walls;
        std::string texture1;
        bool withDoomOne;
        std::string problem; // a part of the first problem line; empty: none
        // Whether lumps are expected at all. It is separate from the problem text because a
        // companion can be written and still have problems to report.
        bool written;
    };
    const Case cases[] = {
        {"patch number outside PNAMES, unused",
         {"REDWALL"},
         textureLump({{"BADINDEX", {7}}}),
         true,
         "texture BADINDEX of its TEXTURE1 names patch number 7, but PNAMES holds 2",
         true},
        {"a used texture whose patch nobody holds",
         {"GONETEX"},
         textureLump({{"GONETEX", {0}}}),
         true,
         "texture GONETEX of the WAD: its patch GONE is in neither the WAD, DOOM II nor DOOM I",
         false},
        {"an unused texture whose patch nobody holds: left out",
         {"REDWALL"},
         textureLump({{"GONETEX", {0}}}),
         true,
         "no level uses it: left out",
         true},
        {"a DOOM I texture without the DOOM I IWAD",
         {"PLANET1"},
         textureLump({{"REDWALL", {1}}}),
         false,
         "wall texture PLANET1 stays undefined",
         false},
        {"a cut TEXTURE1", {"REDWALL"}, "\x05\0\0\0\x10\0", true, "its TEXTURE1 is damaged", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WadBuilder builder;
        level(builder, c.walls);
        builder.lump("TEXTURE1", c.texture1);
        // Number 0 is a patch no WAD holds and number 1 one that DOOM II has. In the cases above,
        // {0} therefore means a missing patch, {1} a good one, and {7} lies outside the two names.
        builder.lump("PNAMES", patchNamesLump({"GONE", "D2PATCH"}));
        const auto made = check::texturesCompanion(parsed(builder.bytes()), doomTwo,
                                                   c.withDoomOne ? &doomOne : nullptr);
        // Has to be ASSERT: the next check calls front(), which must not be reached with an empty
        // list.
        ASSERT_FALSE(made.problems.empty());
        EXPECT_NE(made.problems.front().find(c.problem), std::string::npos)
            << made.problems.front();
        EXPECT_EQ(!made.lumps.empty(), c.written);
    }
}

TEST(TexturesCompanion, NoneForAWadWithoutTexturesWhoseLevelsNeedNoDoomOneTexture)
{
    const auto doomTwo = parsed(doomTwoIwad());
    const auto doomOne = parsed(doomOneIwad());
    WadBuilder plain;
    level(plain, {"REDWALL", "SW1BLUE"});
    // Having nothing to do is not a problem: both walls are DOOM II's, so the result has no lumps
    // and no problems, only a note that says why.
    const auto none = check::texturesCompanion(parsed(plain.bytes()), doomTwo, &doomOne);
    EXPECT_TRUE(none.lumps.empty());
    EXPECT_TRUE(none.problems.empty());
    EXPECT_FALSE(none.notes.empty());

    WadBuilder labels; // converted with /L: a DOOM I label left
    level(labels, {"REDWALL", "PLANET1"});
    // This WAD has no TEXTURE1 either, but one wall needs DOOM I's PLANET1. That alone calls for a
    // companion, with this one texture and its patch D1ONLY; the unused AASTINKY, BROWN144 and
    // SKY4 stay out.
    auto out = look(check::texturesCompanion(parsed(labels.bytes()), doomTwo, &doomOne));
    EXPECT_EQ(out.textures1, (Names{"AASHITTY", "SW1BLUE", "REDWALL", "PLANET1"}));
    EXPECT_EQ(out.lumps, (Names{"TEXTURE1", "PNAMES", "D1ONLY"}));
}

TEST(LabelWad, DoomTwosDefinitionsThenEveryDoomOneTextureDoomTwoLacks)
{
    const auto made = check::labelWad(parsed(doomTwoIwad()), parsed(doomOneIwad()));
    EXPECT_TRUE(made.problems.empty());
    auto out = look(made);
    EXPECT_EQ(out.lumps, (Names{"TEXTURE1", "PNAMES", "D1ONLY", "D1ONLY2"}));
    // Unlike the companion, the label WAD asks for no level and takes every name DOOM II lacks:
    // AASTINKY, PLANET1, BROWN144 and SKY4, the 4 counted below. SKY4 comes from DOOM I's TEXTURE2
    // but lands in TEXTURE1, as this DOOM II has no second lump. REDWALL keeps DOOM II's
    // definition.
    EXPECT_EQ(out.textures1,
              (Names{"AASHITTY", "SW1BLUE", "REDWALL", "AASTINKY", "PLANET1", "BROWN144", "SKY4"}));
    EXPECT_EQ(out.patches["REDWALL"], Names{"D2PATCH"});
    EXPECT_EQ(out.patches["SKY4"], Names{"D1ONLY2"});
    EXPECT_EQ(made.doomOneTextures, 4);
}

// One broken texture does not cost the others: PLANET1 is still added, and the single problem
// names both the texture LOST and its patch NOWHERE.
TEST(LabelWad, ADoomOneTextureWhosePatchIsMissingIsLeftOutAndNamed)
{
    WadBuilder doomOne;
    doomOne.type("IWAD");
    addLevel(doomOne, "E1M1", {});
    doomOne.lump("TEXTURE1", textureLump({{"PLANET1", {0}}, {"LOST", {1}}}));
    doomOne.lump("PNAMES", patchNamesLump({"D2PATCH", "NOWHERE"}));
    const auto made = check::labelWad(parsed(doomTwoIwad()), parsed(doomOne.bytes()));
    ASSERT_EQ(made.problems.size(), 1U);
    EXPECT_NE(made.problems[0].find("LOST"), std::string::npos);
    EXPECT_NE(made.problems[0].find("NOWHERE"), std::string::npos);
    EXPECT_EQ(look(made).textures1, (Names{"AASHITTY", "SW1BLUE", "REDWALL", "PLANET1"}));
}

// Texture numbers are 16-bit in every SIDEDEF and patch numbers in every definition: a set
// the engine cannot number is refused whole.
TEST(LabelWad, MoreTexturesThanTheEngineCanNumberAreRefused)
{
    for (const int count : {32767 - 3, 32767 - 2})
    {
        SCOPED_TRACE(count);
        std::vector<std::pair<std::string, std::vector<int>>> many;
        for (int i = 0; i < count; ++i)
        {
            std::string name(1, 'T');
            name += std::to_string(i);
            many.push_back({name, {0}});
        }
        WadBuilder doomOne;
        doomOne.type("IWAD").lump("E1M1");
        doomOne.lump("TEXTURE1", textureLump(many)).lump("PNAMES", patchNamesLump({"D2PATCH"}));
        const auto made = check::labelWad(parsed(doomTwoIwad()), parsed(doomOne.bytes()));
        const bool fits = 3 + count <= 32767;
        // Over the limit no lump at all may come out, not a list cut to 32767, and a problem has
        // to say so.
        EXPECT_EQ(made.lumps.empty(), !fits);
        EXPECT_EQ(made.problems.empty(), fits);
    }
}

// The ending follows the case of the extension: .WAD gives -TEXTURES.WAD, .wad gives
// -textures.wad. Without an extension it is lower case, and the dot in the directory x.y must not
// be taken for the start of one.
TEST(TexturesCompanionPath, BesideTheWadInItsLetterCase)
{
    EXPECT_EQ(check::texturesCompanionPath("dir/LEVEL.WAD"), "dir/LEVEL-TEXTURES.WAD");
    EXPECT_EQ(check::texturesCompanionPath("my level.wad"), "my level-textures.wad");
    EXPECT_EQ(check::texturesCompanionPath("x.y/Level"), "x.y/Level-textures.wad");
}

} // namespace
} // namespace lvlshift::testing
