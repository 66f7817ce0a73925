// --textures and --label-wad as a user runs them: which IWADs they take and say, what they
// write, what the check then says, and that no file is ever left half written or replaced
// without --force.

#include "check/check_support.h"
#include "platform/test_support.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Takes the builder by reference and hands the same one back, so the callers can end with
// flats(iwad).bytes(). F_START and F_END mark where the flats lie, so both flats have to be added
// between them.
WadBuilder& flats(WadBuilder& wad)
{
    return wad.lump("F_START").lump("FLOOR4_8", "flat").lump("CEIL3_5", "flat").lump("F_END");
}

// The numbers in each definition index PNAMES from 0: AASHITTY and STARTAN3 draw D2PATCH, SW1BLUE
// draws SWPATCH. The expected messages count these three textures, so adding one here changes the
// "DOOM II's 3 textures" in two tests.
std::string doomTwoIwad()
{
    WadBuilder iwad;
    iwad.type("IWAD");
    addLevel(iwad, "MAP01", {});
    iwad.lump("TEXTURE1", textureLump({{"AASHITTY", {0}}, {"STARTAN3", {0}}, {"SW1BLUE", {1}}}));
    iwad.lump("PNAMES", patchNamesLump({"D2PATCH", "SWPATCH"}));
    iwad.lump("D2PATCH", "d2").lump("SWPATCH", "sw");
    return flats(iwad).bytes();
}

// Shares only D2PATCH with doomTwoIwad(); neither of its texture names is there, and D1ONLY is the
// one patch that has to be copied from here. bigPatch becomes the bytes of D1ONLY, so a caller can
// make any output that copies this patch as large as it likes.
std::string doomOneIwad(const std::string& bigPatch = "only one")
{
    WadBuilder iwad;
    iwad.type("IWAD");
    addLevel(iwad, "E1M1", {});
    iwad.lump("TEXTURE1", textureLump({{"AASTINKY", {0}}, {"PLANET1", {1}}}));
    iwad.lump("PNAMES", patchNamesLump({"D2PATCH", "D1ONLY"}));
    iwad.lump("D2PATCH", "d2").lump("D1ONLY", bigPatch);
    return flats(iwad).bytes();
}

// A converted level WAD with DOOM I's definitions of its own plus a new texture.
std::string levelWithOwnTextures()
{
    WadBuilder wad;
    addLevel(wad, "MAP01",
             {.sideDefs = sideDef("-", "-", "PLANET1") + sideDef("-", "-", "NEWTEX") +
                          sideDef("-", "-", "STARTAN3")});
    wad.lump(
        "TEXTURE1",
        textureLump({{"AASTINKY", {0}}, {"PLANET1", {1}}, {"STARTAN3", {0}}, {"NEWTEX", {2}}}));
    // PNAMES names three patches, but the WAD holds only NEWPATCH. D2PATCH can come from
    // doom2.wad; D1ONLY is in neither this WAD nor doom2.wad, so the companion has to bring it.
    wad.lump("PNAMES", patchNamesLump({"D2PATCH", "D1ONLY", "NEWPATCH"}));
    wad.lump("NEWPATCH", "new");
    return wad.bytes();
}

// GoogleTest builds a new fixture for each test, so each starts with its own directory holding two
// good IWADs and LEVEL.WAD, and may delete or replace them. The check runs in that directory and
// finds the IWADs there without options, which is why messages name them as ./doom2.wad and
// ./doom.wad.
class TextureCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir_.write("doom2.wad", doomTwoIwad());
        dir_.write("doom.wad", doomOneIwad());
        dir_.write("LEVEL.WAD", levelWithOwnTextures());
    }

    TempDir dir_;
};

// Runs the check on the same WAD before and after --textures. The first verdict has to be a
// failure, or the second would not show that the companion made the difference.
TEST_F(TextureCommands, TheCompanionMakesTheWadLoadAndTheCheckCountsIt)
{
    const auto before = runCheck(dir_.path(), {"LEVEL.WAD"});
    EXPECT_EQ(before.status, 1);
    EXPECT_TRUE(contains(before.out, "LEVEL.WAD: does not load")) << before.out;

    const auto made = runCheck(dir_.path(), {"--textures", "LEVEL.WAD"});
    EXPECT_EQ(made.status, 0) << made.out << made.err;
    EXPECT_EQ(made.out, "DOOM II textures from ./doom2.wad; DOOM I textures from ./doom.wad\n"
                        "wrote LEVEL-TEXTURES.WAD: DOOM II's 3 textures, 3 of the WAD's own, 0 of "
                        "DOOM I's and 1 of its patches; play: chocolate-doom -iwad doom2.wad "
                        "-file LEVEL.WAD LEVEL-TEXTURES.WAD -warp 1\n");
    EXPECT_TRUE(made.err.empty()) << made.err;
    ASSERT_TRUE(dir_.exists("LEVEL-TEXTURES.WAD"));

    // The arguments are those of the first run: the companion is not named, so the check has to
    // find it beside LEVEL.WAD by its name and list it after the WAD in the play line.
    const auto after = runCheck(dir_.path(), {"LEVEL.WAD"});
    EXPECT_EQ(after.status, 0) << after.out;
    EXPECT_TRUE(contains(after.out, "LEVEL.WAD: loads in a vanilla DOOM II engine; play: "
                                    "chocolate-doom -iwad doom2.wad -file LEVEL.WAD "
                                    "LEVEL-TEXTURES.WAD -warp 1\n"))
        << after.out;
    const auto json = runCheck(dir_.path(), {"--json", "LEVEL.WAD"});
    EXPECT_TRUE(contains(json.out, "\"textures\": \"LEVEL-TEXTURES.WAD\"")) << json.out;
}

TEST_F(TextureCommands, TheLabelWadIsWrittenHereFromTheDoomOneIwad)
{
    const auto made = runCheck(dir_.path(), {"--label-wad"});
    EXPECT_EQ(made.status, 0) << made.out << made.err;
    // AASTINKY and PLANET1 are the 2 textures DOOM II lacks. Both come over, used by a level or
    // not, but only D1ONLY is copied, as D2PATCH is in doom2.wad already.
    EXPECT_EQ(made.out, "DOOM II textures from ./doom2.wad; DOOM I textures from ./doom.wad\n"
                        "wrote Dm1Label.WAD: DOOM II's 3 textures, 2 of DOOM I's and 1 of its "
                        "patches; play a conversion made with /L: chocolate-doom -iwad doom2.wad "
                        "-file Dm1Label.WAD LEVEL.WAD\n");
    EXPECT_TRUE(dir_.exists("Dm1Label.WAD"));
}

// The order of names outranks the order of places: DOOM1.WAD in DOOMWADDIR is taken although
// freedoom1.wad lies in the current directory. Its upper-case name is found as well.
TEST_F(TextureCommands, IwadsAreFoundWhereChocolateDoomLooksFreedoomOneLast)
{
    fs::remove(dir_.file("doom.wad"));
    fs::create_directories(dir_.file("waddir"));
    dir_.write("freedoom1.wad", doomOneIwad());
    dir_.write("waddir/DOOM1.WAD", doomOneIwad());
    dir_.write("waddir/freedoom2.wad", doomTwoIwad());
    fs::remove(dir_.file("doom2.wad"));
    const std::string waddir = dir_.file("waddir").string();
    const auto made = runCheck(dir_.path(), {"--label-wad"}, {{"DOOMWADDIR", waddir}});
    EXPECT_EQ(made.status, 0) << made.err;
    // The file holds the same bytes as the fixture's doom2.wad, for which no such remark appears,
    // so the words about Freedoom hang on the name freedoom2.wad and not on its textures.
    EXPECT_TRUE(made.out.starts_with("DOOM II textures from " + waddir +
                                     "/freedoom2.wad; DOOM I "
                                     "textures from " +
                                     waddir +
                                     "/DOOM1.WAD; freedoom2.wad "
                                     "holds DOOM I's textures too: the verdict holds for "
                                     "Freedoom, not for DOOM II\n"))
        << made.out;

    fs::remove(dir_.file("waddir/DOOM1.WAD"));
    // The label WAD of the first run would otherwise stop the second one, since an existing file
    // is not replaced without --force.
    fs::remove(dir_.file("Dm1Label.WAD"));
    const auto freedoom = runCheck(dir_.path(), {"--label-wad"}, {{"DOOMWADDIR", waddir}});
    EXPECT_TRUE(contains(freedoom.out, "DOOM I textures from ./freedoom1.wad")) << freedoom.out;
}

// Every case has to end with status 2, its exact message, an empty standard output and no file.
// The empty output means that the line naming the texture sources must not appear before both
// IWADs are accepted.
TEST_F(TextureCommands, BadIwadsAreRefusedAndNothingIsWritten)
{
    WadBuilder noTextures;
    noTextures.type("IWAD");
    addLevel(noTextures, "E1M1", {});
    noTextures.lump("PNAMES", patchNamesLump({"D2PATCH"}));
    dir_.write("notex.wad", noTextures.bytes());
    WadBuilder noPatchNames;
    noPatchNames.type("IWAD");
    addLevel(noPatchNames, "E1M1", {});
    noPatchNames.lump("TEXTURE1", textureLump({{"PLANET1", {0}}}));
    dir_.write("nopnames.wad", noPatchNames.bytes());
    // Shorter than the 12-byte header that every WAD starts with (type, lump count, directory
    // offset), so it is reported as damaged and not as an IWAD of the wrong game.
    dir_.write("cut.wad", "IWAD\x05\0\0\0");
    struct Case
    {
        std::vector<std::string> args;
        std::string error;
    };
    // doom2.wad fails as --doom1 although it has TEXTURE1 and PNAMES, and doom.wad fails as --iwad
    // for want of MAP01: having the lumps is not enough, the levels have to be those of the right
    // game.
    const Case cases[] = {
        {{"--doom1", "notex.wad"}, "notex.wad is no DOOM I IWAD (no TEXTURE1 or PNAMES)"},
        {{"--doom1", "nopnames.wad"}, "nopnames.wad is no DOOM I IWAD (no TEXTURE1 or PNAMES)"},
        {{"--doom1", "doom2.wad"}, "doom2.wad is a DOOM II IWAD, not DOOM I's"},
        {{"--doom1", "missing.wad"}, "missing.wad cannot be read"},
        {{"--doom1", "cut.wad"}, "cut.wad is damaged"},
        {{"--iwad", "doom.wad"}, "doom.wad is no DOOM II IWAD"},
    };
    for (const auto& c : cases)
    {
        for (const char* command : {"--textures", "--label-wad"})
        {
            SCOPED_TRACE(c.error + " " + command);
            std::vector<std::string> args = {command};
            args.insert(args.end(), c.args.begin(), c.args.end());
            if (std::string(command) == "--textures")
            {
                args.emplace_back("LEVEL.WAD");
            }
            const auto result = runCheck(dir_.path(), args);
            EXPECT_EQ(result.status, 2);
            // The table leaves out the ending of two messages, added here by their wording: "DOOM
            // I's" brings the list of accepted file names, "no DOOM II" the list of missing lumps.
            // The others end with a plain newline, so a new case containing either phrase gets
            // that ending too.
            EXPECT_EQ(result.err,
                      "lvlshift-check: " + c.error.substr(0, c.error.find(' ')) +
                          c.error.substr(c.error.find(' ')) +
                          (contains(c.error, "DOOM I's")     ? " (doom.wad, doomu.wad or "
                                                               "doom1.wad)\n"
                           : contains(c.error, "no DOOM II") ? " (no MAP01, TEXTURE1 or PNAMES)\n"
                                                             : "\n"));
            EXPECT_TRUE(result.out.empty()) << result.out;
            EXPECT_FALSE(dir_.exists("LEVEL-TEXTURES.WAD"));
            EXPECT_FALSE(dir_.exists("Dm1Label.WAD"));
        }
    }
}

// Runs four obstacles against both output names. Without --force anything under the name stops the
// command; with it an ordinary file is replaced, but a link or a directory is still refused.
TEST_F(TextureCommands, AnExistingFileIsKeptWithoutForceAndNeverWrittenThrough)
{
    struct Case
    {
        std::string what;
        std::function<void(const fs::path&)> place; // puts something under the name
        bool force;
        std::string error;
    };
    const Case cases[] = {
        {"a companion", [](const fs::path& p) { std::ofstream(p) << "mine"; }, false,
         ": exists already; --force replaces it\n"},
        {"a link", [](const fs::path& p) { fs::create_symlink("elsewhere.wad", p); }, false,
         ": exists already; --force replaces it\n"},
        {"a link, forced", [](const fs::path& p) { fs::create_symlink("elsewhere.wad", p); }, true,
         ": cannot be written (a link, a directory, no room or no permission): nothing "
         "written\n"},
        {"a directory, forced", [](const fs::path& p) { fs::create_directory(p); }, true,
         ": cannot be written (a link, a directory, no room or no permission): nothing "
         "written\n"},
    };
    for (const auto& c : cases)
    {
        for (const std::string name : {"LEVEL-TEXTURES.WAD", "Dm1Label.WAD"})
        {
            SCOPED_TRACE(c.what + " " + name);
            // Written before each round, so the link, whose relative target resolves in its own
            // directory, points to a real file. Writing through the link would change "theirs",
            // which the read further down would show.
            dir_.write("elsewhere.wad", "theirs");
            c.place(dir_.file(name));
            std::vector<std::string> args = {name == "Dm1Label.WAD" ? "--label-wad" : "--textures"};
            if (c.force)
            {
                args.emplace_back("--force");
            }
            if (name != "Dm1Label.WAD")
            {
                args.emplace_back("LEVEL.WAD");
            }
            const auto result = runCheck(dir_.path(), args);
            EXPECT_EQ(result.status, 2);
            EXPECT_EQ(result.err, name + c.error);
            EXPECT_EQ(dir_.read("elsewhere.wad"), "theirs");
            // Only an ordinary file may be replaced, so only this case goes on: the refused run
            // must have left "mine" untouched, and the same command with --force must then put a
            // WAD in its place.
            if (c.what == "a companion")
            {
                EXPECT_EQ(dir_.read(name), "mine");
                const auto forced =
                    runCheck(dir_.path(),
                             name == "Dm1Label.WAD"
                                 ? std::vector<std::string>{"--label-wad", "--force"}
                                 : std::vector<std::string>{"--textures", "--force", "LEVEL.WAD"});
                EXPECT_EQ(forced.status, 0) << forced.err;
                EXPECT_TRUE(dir_.read(name).starts_with("PWAD"));
            }
            // Covers refused and forced runs alike: none may leave behind a file whose name starts
            // with .lvlshift-check.
            for (const auto& entry : fs::directory_iterator(dir_.path()))
            {
                EXPECT_FALSE(entry.path().filename().string().starts_with(".lvlshift-check"))
                    << "a temporary file was left: " << entry.path();
            }
            // Clears the name for the next case. remove_all takes files and directories, and
            // removes a link itself without following it to elsewhere.wad.
            fs::remove_all(dir_.file(name));
        }
    }
}

TEST(TextureCommandsOnAFullDisk, LeaveNoFileAtAll)
{
    platform::testing::SmallDisk disk;
    if (!disk.mounted())
    {
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    }
    // The IWADs lie outside the small disk, so that LEVEL.WAD is the only file on it and the final
    // listing can be compared exactly. They therefore have to be named with --iwad and --doom1.
    TempDir iwads;
    iwads.write("doom2.wad", doomTwoIwad());
    // The patch to copy is larger than the disk.
    iwads.write("doom.wad", doomOneIwad(std::string(1200 * 1024, 'P')));
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the check reads the file.
        std::ofstream(disk.file("LEVEL.WAD"), std::ios::binary) << levelWithOwnTextures();
    }
    const std::vector<std::string> given = {"--iwad", iwads.file("doom2.wad").string(), "--doom1",
                                            iwads.file("doom.wad").string()};
    // Both outputs need D1ONLY, 1200 * 1024 = 1228800 bytes here, so both run out of room. The
    // second round runs on the same disk, and anything left by the first would show in its listing
    // too.
    for (const bool label : {false, true})
    {
        SCOPED_TRACE(label ? "--label-wad" : "--textures");
        std::vector<std::string> args = {label ? "--label-wad" : "--textures"};
        args.insert(args.end(), given.begin(), given.end());
        if (!label)
        {
            args.emplace_back("LEVEL.WAD");
        }
        const auto result = runCheck(disk.mountPoint(), args);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(contains(result.err, "cannot be written")) << result.err;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(disk.mountPoint()))
        {
            left.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(left, std::vector<std::string>{"LEVEL.WAD"});
    }
}

TEST_F(TextureCommands, ReportsWhatItCannotMendAndWritesOnlyACompanionThatLoads)
{
    WadBuilder wad;
    addLevel(wad, "MAP01", {.sideDefs = sideDef("-", "-", "GONETEX")});
    // Two different faults: WILD asks for patch 9 where PNAMES has only number 0, and GONETEX has
    // a valid number whose patch GONE no WAD holds. The level uses GONETEX, so no companion could
    // make it load and the status is 1.
    wad.lump("TEXTURE1", textureLump({{"GONETEX", {0}}, {"WILD", {9}}}));
    wad.lump("PNAMES", patchNamesLump({"GONE"}));
    dir_.write("BAD.WAD", wad.bytes());
    const auto result = runCheck(dir_.path(), {"--textures", "BAD.WAD"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(contains(result.out, "BAD.WAD:\n  texture WILD of its TEXTURE1 names patch number "
                                     "9, but PNAMES holds 1\n  texture GONETEX of the WAD: its "
                                     "patch GONE is in neither the WAD, DOOM II nor DOOM I\n"))
        << result.out;
    EXPECT_TRUE(contains(result.out, "BAD.WAD: no textures companion written")) << result.out;
    EXPECT_FALSE(dir_.exists("BAD-TEXTURES.WAD"));

    WadBuilder e1;
    addLevel(e1, "E1M1", {});
    dir_.write("E1.WAD", e1.bytes());
    // The unconverted WAD comes first on purpose of order: its error sets the status to 2 for the
    // whole run but must not end the loop before LEVEL.WAD is handled.
    const auto unconverted = runCheck(dir_.path(), {"--textures", "E1.WAD", "LEVEL.WAD"});
    EXPECT_EQ(unconverted.status, 2);
    EXPECT_TRUE(contains(unconverted.err, "E1.WAD: not converted yet")) << unconverted.err;
    EXPECT_TRUE(dir_.exists("LEVEL-TEXTURES.WAD")); // the next WAD still gets its companion
}

// The directory is empty, so none of the named files exists and the errors must come from the
// options alone. Status 2 also stands for unreadable files, hence the look for the help hint,
// which tells a usage error apart.
TEST(TextureCommandOptions, WrongCombinationsAreUsageErrors)
{
    TempDir dir;
    // In turn: --label-wad takes no WAD, --textures needs one, --doom1 needs one of the two
    // commands, the two commands exclude each other, --textures excludes --json, and --doom1 lacks
    // its value.
    const std::vector<std::vector<std::string>> cases = {
        {"--label-wad", "LEVEL.WAD"},          {"--textures"},
        {"--doom1", "doom.wad", "LEVEL.WAD"},  {"--textures", "--label-wad", "LEVEL.WAD"},
        {"--textures", "--json", "LEVEL.WAD"}, {"--doom1"},
    };
    for (const auto& args : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(args));
        const auto result = runCheck(dir.path(), args);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(contains(result.err, "Try 'lvlshift-check --help' for more.")) << result.err;
    }
}

} // namespace
} // namespace lvlshift::testing
