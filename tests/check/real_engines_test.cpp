// The check's verdicts against the real engines: chocolate-doom decides, level by level,
// whether a level loads, and dsda-doom and woof whether they take the companions. The DOOM II
// stand-in is freedoom2.wad with its TEXTURE1 cut to exactly DOOM II's 428 names and without
// the patch lumps only DOOM I has, given to both the engine and the check as the IWAD;
// freedoom1.wad stands for the DOOM I IWAD.

#include "check/check_support.h"
#include "check/texture_lumps.h"
#include "end_to_end/real_levels_support.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <fstream>
#include <map>
#include <regex>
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

namespace fs = std::filesystem;

// How long an engine may run. A level counts as loading when its process is still alive at the end
// of this time, so the value must outlast an engine's startup and level load, or a level that
// stops late would pass.
constexpr int secondsPerLevel = 3;
constexpr int levelsAtOnce = 8;

// The "loads" verdict of each level of the check's JSON, by the level's marker.
std::map<std::string, bool> checkVerdicts(const std::string& json)
{
    // The verdicts are keyed by marker, so if a marker came up twice the later verdict would
    // replace the earlier one.
    std::map<std::string, bool> verdicts;
    // The pattern depends on the order map, slot, loads in the JSON. For example {"map": "MAP07",
    // "slot": 7, "loads": true gives MAP07 the verdict true. The "loads" inside an
    // "afterConversion" object is not picked up, because no map and slot stand directly before it.
    static const std::regex level(
        "\\{\"map\": \"([^\"]+)\", \"slot\": [^,]+, \"loads\": (true|false)");
    for (std::sregex_iterator it(json.begin(), json.end(), level), end; it != end; ++it)
    {
        verdicts[(*it)[1]] = (*it)[2] == "true";
    }
    return verdicts;
}

// Pads to two digits, so 7 gives MAP07 and 12 gives MAP12. The engine verdicts are keyed with
// this, and expectAgreement looks the same keys up among the check's markers, so both spellings
// must match.
std::string mapName(int map)
{
    return (map < 10 ? "MAP0" : "MAP") + std::to_string(map);
}

// A file that cannot be opened gives an empty list and no error. SetUp relies on its size
// assertion to notice that.
std::vector<std::string> readLines(const std::string& path)
{
    std::ifstream in(path);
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

// Searches from the back, so the last lump of a name wins, as in Doom's own lookup. The result
// points into the given vector and is good only while that vector lives unchanged; it is null when
// no lump has the name.
const Lump* findLump(const std::vector<Lump>& lumps, const std::string& name)
{
    for (auto it = lumps.rbegin(); it != lumps.rend(); ++it)
    {
        if (engineName(it->name) == name)
        {
            return &*it;
        }
    }
    return nullptr;
}

// The SIDEDEFS of every level, in directory order.
std::vector<std::string> sideDefLumps(const std::vector<Lump>& lumps)
{
    // The data is copied out, so the lists from two WADs can be compared byte for byte after the
    // lumps they came from are gone.
    std::vector<std::string> out;
    for (const auto& lump : lumps)
    {
        if (engineName(lump.name) == "SIDEDEFS")
        {
            out.push_back(lump.data);
        }
    }
    return out;
}

// GoogleTest makes a new fixture object for each test, so each one starts with its own directory
// and its own freshly cut doom2.wad, and the files one test writes cannot reach another.
class RealEngines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        games_ = findGames();
        if (!games_.missing.empty())
        {
            // A skip in SetUp also keeps the test body from running, so the tests may take the
            // game files for granted.
            GTEST_SKIP() << "needs the real games, not installed: " << games_.missing;
        }
        const std::string facts = std::string(LVLSHIFT_SOURCE_DIR) + "/data/facts/";
        doomOne_ = readTextureFacts(facts + "doom1-textures.txt");
        doomTwo_ = readTextureFacts(facts + "doom2-textures.txt");
        ASSERT_EQ(doomTwo_.order.size(), 428U);

        const auto doomOnePatches = readLines(facts + "doom1-pnames.txt");
        const auto doomTwoPatches = readLines(facts + "doom2-pnames.txt");
        std::set<std::string> onlyDoomOne(doomOnePatches.begin(), doomOnePatches.end());
        for (const auto& patch : doomTwoPatches)
        {
            onlyDoomOne.erase(patch);
        }
        ASSERT_EQ(onlyDoomOne.size(), 64U);
        auto iwad = readWadLumps(games_.freedoomTwo);
        std::erase_if(iwad, [&](const Lump& lump)
                      { return onlyDoomOne.count(engineName(lump.name)) != 0; });
        for (auto& lump : iwad)
        {
            if (engineName(lump.name) == "TEXTURE1")
            {
                lump.data = cutTextureLump({lump.data}, doomTwo_.order);
            }
            else if (engineName(lump.name) == "TEXTURE2")
            {
                // Four zero bytes are a texture count of 0. The lump stays in the directory but
                // defines nothing, so no extra name can come in through TEXTURE2.
                lump.data = std::string(4, '\0');
            }
        }
        dir_.write("doom2.wad", wadBytes("IWAD", iwad));
        // A copy of the found games in which only the DOOM II path differs. What runs on strict_
        // sees the cut IWAD, while games_ still leads to the full freedoom2.wad.
        strict_ = games_;
        strict_.freedoomTwo = dir_.file("doom2.wad");
    }

    // Runs the check inside the temporary directory, which is why the IWAD and the WAD are given
    // by bare file name. The extra arguments go before the WAD name.
    std::map<std::string, bool> check(const std::string& wad, std::vector<std::string> more = {})
    {
        std::vector<std::string> args = {"--json", "--iwad", "doom2.wad"};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(wad);
        // Status 1 is an ordinary result here, the one given for a WAD that does not load. Only
        // status 2 fails the test, and the error text is shown with it.
        const auto result = runCheck(dir_.path(), args);
        EXPECT_NE(result.status, 2) << result.err;
        return checkVerdicts(result.out);
    }

    // chocolate-doom's verdict for each MAPxx level of the WAD: it ran until its time was up
    // without an error.
    std::map<std::string, bool> engine(const std::string& wad, std::vector<fs::path> pwads = {})
    {
        // The WAD under test is added after the others, so its lumps win over lumps of the same
        // name in them.
        pwads.push_back(dir_.file(wad));
        const auto maps = doomTwoMaps(readWadLumps(dir_.file(wad)));
        const auto runs =
            runLevels(strict_, dir_.path(), pwads, maps, secondsPerLevel, levelsAtOnce);
        std::map<std::string, bool> verdicts;
        for (const auto& run : runs)
        {
            // Both conditions are needed: a process can end without a recognised error line, and
            // it can print an error and still be alive.
            verdicts[mapName(run.map)] = run.stillRunning && engineErrors(run.output).empty();
        }
        return verdicts;
    }

    // Goes through the engine's verdicts and looks each one up in the check's. The expected number
    // of levels is compared first, because an empty set of runs would otherwise agree with
    // anything.
    void expectAgreement(const std::map<std::string, bool>& checked,
                         const std::map<std::string, bool>& played, int levels)
    {
        EXPECT_EQ(played.size(), static_cast<std::size_t>(levels));
        for (const auto& [map, loads] : played)
        {
            const auto found = checked.find(map);
            if (found == checked.end())
            {
                ADD_FAILURE() << map << ": the check has no verdict";
                // There is nothing to compare for this level, and found must not be dereferenced
                // when it is the end iterator.
                continue;
            }
            EXPECT_EQ(found->second, loads)
                << map << ": the check says it " << (found->second ? "loads" : "does not load")
                << ", chocolate-doom " << (loads ? "plays it" : "stops");
        }
    }

    // Every converted Freedoom level starts, with the companion, in a UMAPINFO port, and a
    // companion it cannot parse stops it.
    void startEveryConvertedLevelWithTheCompanion(const char* program, const char* package)
    {
        const fs::path port = findEngine(program);
        if (port.empty())
        {
            // The skip returns from this helper only, not from its caller. The tests that use it
            // have no statement after the call, and that must stay so.
            GTEST_SKIP() << "needs " << program << " (package " << package << ")";
        }
        const auto levels = fixture();
        dir_.write("DSDA.WAD", levels.wad);
        const auto converted = runLvlShift(dir_.path(), {"DSDA.WAD", "/N", "/Q"});
        ASSERT_EQ(converted.status, 0) << converted.output;
        // The check writes the companion next to the WAD and builds its name from the WAD's, so
        // DSDA.WAD gives DSDA-UMAPINFO.WAD. It has to run after the conversion, when the levels
        // have their MAPxx markers.
        const auto written = runCheck(dir_.path(), {"--umapinfo", "DSDA.WAD"});
        ASSERT_EQ(written.status, 0) << written.err;
        ASSERT_TRUE(dir_.exists("DSDA-UMAPINFO.WAD"));
        // A companion the port cannot parse: without this stop the test could pass on an
        // engine that ignores the lump.
        dir_.write("BROKEN.WAD",
                   WadBuilder().lump("UMAPINFO", "MAP MAP01\n{\n levelname = \n}\n").bytes());

        const auto maps = doomTwoMaps(readWadLumps(dir_.file("DSDA.WAD")));
        // Without this count a level lost in the conversion would simply not be run, and the test
        // would still pass.
        ASSERT_EQ(maps.size(), static_cast<std::size_t>(levels.levels));
        std::vector<EngineRun> runs;
        for (const int map : maps)
        {
            runs.push_back(
                {{port.string(), "-iwad", games_.freedoomTwo.string(), "-file",
                  dir_.file("DSDA.WAD").string(), dir_.file("DSDA-UMAPINFO.WAD").string(), "-warp",
                  std::to_string(map), "-nodraw", "-nosound", "-nomusic"}});
        }
        // The control run goes in last. That keeps runs[i] in step with maps[i] in the loop below
        // and leaves the control at runs.back().
        runs.push_back({{port.string(), "-iwad", games_.freedoomTwo.string(), "-file",
                         dir_.file("DSDA.WAD").string(), dir_.file("BROKEN.WAD").string(), "-warp",
                         "1", "-nodraw", "-nosound", "-nomusic"}});
        // The results are written back into the entries of runs. These ports get one second more
        // than chocolate-doom does.
        runEngines(runs, dir_.path(), secondsPerLevel + 1, levelsAtOnce);
        for (std::size_t i = 0; i < maps.size(); ++i)
        {
            SCOPED_TRACE(mapName(maps[i]));
            EXPECT_TRUE(runs[i].stillRunning) << "ended with " << runs[i].status << ":\n"
                                              << runs[i].output;
            EXPECT_TRUE(engineErrors(runs[i].output).empty()) << runs[i].output;
        }
        // The control has to stop and also report an error, which shows that the port really reads
        // the UMAPINFO lump the other runs depend on.
        EXPECT_FALSE(runs.back().stillRunning) << program << " took a broken UMAPINFO";
        EXPECT_FALSE(engineErrors(runs.back().output).empty()) << runs.back().output;

        // With the companion beside it, the check counts none of the play changes it mends.
        const auto check = runCheck(dir_.path(), {"--iwad", "doom2.wad", "--json", "DSDA.WAD"});
        // The part [^{}]* cannot cross a brace, so a kind is paired only with the flag of its own
        // JSON object and not with that of the next finding.
        static const std::regex finding(
            "\\{\"kind\": \"(\\w+)\"[^{}]*\"fixedByCompanion\": (true|false)");
        // Counts by kind the findings the companion does not mend, so a failure prints which kinds
        // are left. The conditional below evaluates left[...] only for those; otherwise operator[]
        // would add a zero entry for mended kinds and the comparison with an empty map would fail.
        std::map<std::string, int> left;
        int mended = 0;
        for (std::sregex_iterator it(check.out.begin(), check.out.end(), finding), end; it != end;
             ++it)
        {
            ((*it)[2] == "true" ? mended : left[(*it)[1]]) += 1;
        }
        EXPECT_GT(mended, 10) << check.out; // boss deaths, episode ends, secret exits, exit order
        EXPECT_EQ(left, (std::map<std::string, int>{})) << check.out;
        EXPECT_EQ(check.status, 0) << check.out;
    }

    // Builds the fixture anew from freedoom1.wad on each call. Tests call it again just for the
    // level count, so the same input must give the same levels.
    FreedoomFixture fixture()
    {
        return buildFreedoomFixture(readWadLumps(games_.freedoomOne), doomOne_, doomTwo_);
    }

    // freedoom1's E1-E3 levels with freedoom1's own TEXTURE1, TEXTURE2 and PNAMES plus NEWTEX,
    // made of the new patch NEWPATCH and put on one wall of each level; converted.
    void writeOwnTexturesWad(const std::string& wad)
    {
        // The file is written three times over: first the plain fixture, to read its lumps back,
        // then the version with the added lumps, and last the converter's result in place.
        dir_.write(wad, fixture().wad);
        auto lumps = readWadLumps(dir_.file(wad));
        const auto doomOne = readWadLumps(games_.freedoomOne);
        auto textures = check::readTextureLump(findLump(doomOne, "TEXTURE1")->data).textures;
        auto patchNames = check::readPatchNames(findLump(doomOne, "PNAMES")->data).names;
        // A one-patch texture as the model, so that the new one is whole.
        const auto model = std::find_if(textures.begin(), textures.end(),
                                        [](const check::Texture& t)
                                        { return t.patches.size() == 1 && t.width == 64; });
        // Guards the dereferences of model below, which would be undefined if no such texture
        // existed.
        ASSERT_NE(model, textures.end());
        // A texture refers to its patches by index into PNAMES. The name is copied here because it
        // is needed later to fetch the picture that becomes NEWPATCH.
        const std::string patch =
            patchNames[static_cast<std::size_t>(model->patches.front().patch)];
        // The copy has to be made before textures grows, since push_back can invalidate model.
        check::Texture added = *model;
        added.name = "NEWTEX";
        // The size before the push_back is the index the new name will get: with 350 names at 0 to
        // 349, NEWPATCH becomes 350. Swapping this line with the next would point one past the
        // end.
        added.patches.front().patch = static_cast<std::int16_t>(patchNames.size());
        patchNames.push_back("NEWPATCH");
        textures.push_back(added);
        int walls = 0;
        for (auto& lump : lumps)
        {
            if (engineName(lump.name) != "SIDEDEFS")
            {
                continue;
            }
            // A SIDEDEFS record is 30 bytes, with the middle texture name in bytes 20 to 27. The
            // bound leaves out an incomplete record at the end, so the accesses below stay inside
            // the lump.
            for (std::size_t at = 0; at + 30 <= lump.data.size(); at += 30)
            {
                // A name starting with '-' means no middle texture. The first side that has one is
                // changed, and the break leaves the other walls as they were.
                if (lump.data[at + 20] != '-')
                {
                    // Exactly eight bytes replace eight, so the records after this one keep their
                    // place. The explicit length is needed because a string built from the literal
                    // alone would end at the first zero byte.
                    lump.data.replace(at + 20, 8, std::string("NEWTEX\0\0", 8));
                    ++walls;
                    break;
                }
            }
        }
        // Shows that each level got its wall. A level without NEWTEX could load without the
        // companion and spoil the tests that expect all of them to stop.
        ASSERT_EQ(walls, fixture().levels);
        lumps.push_back({name8("TEXTURE1"), check::writeTextureLump(textures)});
        lumps.push_back({name8("TEXTURE2"), findLump(doomOne, "TEXTURE2")->data});
        // The new name was only appended, so the indexes used by the unchanged TEXTURE2 and by the
        // existing textures still lead to the same patches.
        lumps.push_back({name8("PNAMES"), check::writePatchNames(patchNames)});
        // The new patch is the model's picture under another name, so the engine gets a valid
        // patch of the size the texture expects.
        lumps.push_back({name8("NEWPATCH"), findLump(doomOne, patch)->data});
        dir_.write(wad, wadBytes("PWAD", lumps));
        const auto converted = runLvlShift(dir_.path(), {wad, "/N", "/Q"});
        ASSERT_EQ(converted.status, 0) << converted.output;
    }

    // The fixture without textures of its own, converted with /L and the given data file.
    void writeLabelsWad(const std::string& wad, const std::string& data = {})
    {
        dir_.write(wad, fixture().wad);
        std::vector<std::string> arguments = {wad, "/N", "/Q", "/L"};
        if (!data.empty())
        {
            arguments.push_back("/C:" + data);
        }
        const auto converted = runLvlShift(dir_.path(), arguments);
        ASSERT_EQ(converted.status, 0) << converted.output;
    }

    void writeLabelWad()
    {
        const auto made = runCheck(dir_.path(), {"--label-wad", "--iwad", "doom2.wad", "--doom1",
                                                 games_.freedoomOne.string()});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        ASSERT_TRUE(dir_.exists("Dm1Label.WAD"));
    }

    // chocolate-doom on each level of the WAD, with the files loaded in the given order.
    std::map<std::string, bool> engineWith(const std::string& wad,
                                           const std::vector<std::string>& files)
    {
        // Unlike engine(), this does not add the WAD itself: wad only tells which levels to run,
        // so it must also appear in files. The order is kept because a later file overrides an
        // earlier one.
        std::vector<fs::path> pwads;
        for (const auto& file : files)
        {
            pwads.push_back(dir_.file(file));
        }
        const auto maps = doomTwoMaps(readWadLumps(dir_.file(wad)));
        std::map<std::string, bool> verdicts;
        for (const auto& run :
             runLevels(strict_, dir_.path(), pwads, maps, secondsPerLevel, levelsAtOnce))
        {
            verdicts[mapName(run.map)] = run.stillRunning && engineErrors(run.output).empty();
        }
        return verdicts;
    }

    static int loading(const std::map<std::string, bool>& verdicts)
    {
        return static_cast<int>(std::count_if(verdicts.begin(), verdicts.end(),
                                              [](const auto& v) { return v.second; }));
    }

    Games games_;
    Games strict_;
    TextureFacts doomOne_;
    TextureFacts doomTwo_;
    // The checks, conversions and engines run in this directory, and the file names given to the
    // tools are relative to it.
    TempDir dir_;
};

TEST_F(RealEngines, VerdictsAgreeBeforeAndAfterConversionAndUnderL)
{
    const auto levels = fixture();
    // Before: the markers alone renamed, so the engine meets the DOOM I texture names.
    dir_.write("ORIG.WAD", levels.wad);
    auto lumps = readWadLumps(dir_.file("ORIG.WAD"));
    for (auto& lump : lumps)
    {
        const std::string name = engineName(lump.name);
        // Matches markers such as E1M3 by their length and two fixed letters, so the lumps of the
        // level itself keep their names.
        if (name.size() == 4 && name[0] == 'E' && name[2] == 'M')
        {
            const int map = name[3] - '0';
            // E1M3 goes to slot 3, E2M1 to 11 + 1 = 12 and E3M1 to 20 + 1 = 21. The three episodes
            // fill 1 to 9, 12 to 20 and 21 to 29 and never collide.
            const int slot = name[1] == '1' ? map : name[1] == '2' ? 11 + map : 20 + map;
            lump.name = name8(mapName(slot));
        }
    }
    dir_.write("RENAMED.WAD", wadBytes("PWAD", lumps));
    const auto before = check("RENAMED.WAD");
    const auto beforePlayed = engine("RENAMED.WAD");
    expectAgreement(before, beforePlayed, levels.levels);
    EXPECT_GT(std::count_if(beforePlayed.begin(), beforePlayed.end(),
                            [](const auto& v) { return !v.second; }),
              0)
        << "no level stops before conversion: the comparison proves nothing";

    // The unconverted original: no level loads as it is; the check's prediction of the
    // conversion is held to the converted WAD below.
    const auto original = runCheck(dir_.path(), {"--json", "--iwad", "doom2.wad", "ORIG.WAD"});
    const auto originalVerdicts = checkVerdicts(original.out);
    EXPECT_EQ(originalVerdicts.size(), static_cast<std::size_t>(levels.levels));
    for (const auto& [map, loads] : originalVerdicts)
    {
        EXPECT_FALSE(loads) << map;
    }
    // Refers into original, which lives to the end of the test, so the loop below can still read
    // the prediction made before the conversion.
    const std::string& predicted = original.out;

    for (const bool labels : {false, true})
    {
        SCOPED_TRACE(labels ? "converted with /L" : "converted");
        const std::string wad = labels ? "LABELS.WAD" : "CONV.WAD";
        dir_.write(wad, levels.wad);
        std::vector<std::string> arguments = {wad, "/N", "/Q"};
        if (labels)
        {
            arguments.emplace_back("/L");
        }
        const auto converted = runLvlShift(dir_.path(), arguments);
        ASSERT_EQ(converted.status, 0) << converted.output;
        const auto checked = check(wad);
        const auto played = engine(wad);
        expectAgreement(checked, played, levels.levels);
        const auto loading =
            std::count_if(played.begin(), played.end(), [](const auto& v) { return v.second; });
        if (labels)
        {
            EXPECT_LT(loading, levels.levels) << "no label kept: /L proves nothing";
        }
        else
        {
            EXPECT_EQ(loading, levels.levels);
            // What the check predicted for the original is what the conversion did.
            const std::regex after("\"afterConversion\": \\{\"loads\": (true|false)");
            // The matches are counted because a pattern that found nothing would skip the loop and
            // pass without a single prediction compared.
            int predictions = 0;
            for (std::sregex_iterator it(predicted.begin(), predicted.end(), after), end; it != end;
                 ++it)
            {
                EXPECT_EQ((*it)[1], "true");
                ++predictions;
            }
            EXPECT_EQ(predictions, levels.levels);
        }
    }
}

TEST_F(RealEngines, FreedoomTwoLevelsAgainstDoomTwoNames)
{
    const auto lumps = readWadLumps(games_.freedoomTwo);
    std::vector<Lump> levels;
    int count = 0;
    for (std::size_t i = 0; i < lumps.size(); ++i)
    {
        const std::string name = engineName(lumps[i].name);
        // A level is its marker and the ten lumps after it. The bound makes sure all eleven exist,
        // so the range copied below ends inside the directory.
        if (name.size() == 5 && name.starts_with("MAP") && i + 10 < lumps.size())
        {
            levels.insert(levels.end(), lumps.begin() + static_cast<std::ptrdiff_t>(i),
                          lumps.begin() + static_cast<std::ptrdiff_t>(i) + 11);
            ++count;
        }
    }
    ASSERT_EQ(count, 32);
    // Put in a PWAD of their own, the levels keep Freedoom's texture names but meet the cut IWAD,
    // so those using a name outside the 428 should stop.
    dir_.write("FD2MAPS.WAD", wadBytes("PWAD", levels));
    const auto played = engine("FD2MAPS.WAD");
    expectAgreement(check("FD2MAPS.WAD"), played, count);
    const auto stopping =
        std::count_if(played.begin(), played.end(), [](const auto& v) { return !v.second; });
    EXPECT_GT(stopping, 0) << "every level loads: the comparison proves little";
    RecordProperty("freedoom2LevelsThatStop", static_cast<int>(stopping));
}

TEST_F(RealEngines, OwnTexture1WithAMissingPatchIsFlaggedAndStopsTheEngine)
{
    WadBuilder wad;
    wad.lump("MAP01");
    // freedoom2's own MAP01 with a TEXTURE1 whose texture names a patch nobody holds.
    const auto iwad = readWadLumps(games_.freedoomTwo);
    for (std::size_t i = 0; i < iwad.size(); ++i)
    {
        if (engineName(iwad[i].name) == "MAP01")
        {
            // Copies the ten lumps that follow the marker, which was already added under its own
            // name above.
            for (std::size_t k = 1; k <= 10; ++k)
            {
                wad.lump(iwad[i + k].name, iwad[i + k].data);
            }
        }
    }
    std::vector<std::string> names = {"NOPATCH1"};
    // Both textures use patch index 0, which is NOPATCH1 in the one-entry PNAMES below. The WAD's
    // TEXTURE1 and PNAMES replace those of the IWAD as whole lumps, so the engine cannot fall back
    // on the IWAD's list.
    wad.lump("TEXTURE1", textureLump({{"AASHITTY", {0}}, {"BROKEN", {0}}}));
    wad.lump("PNAMES", patchNamesLump(names));
    dir_.write("PATCH.WAD", wad.bytes());

    const auto result = runCheck(dir_.path(), {"--iwad", "doom2.wad", "PATCH.WAD"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("patch NOPATCH1 is in neither the WAD nor DOOM II"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("PATCH.WAD: does not load"), std::string::npos) << result.out;

    // Calls runLevels directly because the engine's message is needed below, and engine() passes
    // on only true or false.
    const auto runs =
        runLevels(strict_, dir_.path(), {dir_.file("PATCH.WAD")}, {1}, secondsPerLevel, 1);
    ASSERT_EQ(runs.size(), 1U);
    EXPECT_FALSE(runs[0].stillRunning);
    // The message ties the stop to the missing patch. The process ending could just as well come
    // from some other startup error.
    EXPECT_NE(runs[0].output.find("R_InitTextures: Missing patch in texture"), std::string::npos)
        << runs[0].output;
}

TEST_F(RealEngines, DsdaDoomStartsEveryConvertedLevelWithTheCompanion)
{
    startEveryConvertedLevelWithTheCompanion("dsda-doom", "dsda-doom");
}

TEST_F(RealEngines, WoofStartsEveryConvertedLevelWithTheCompanion)
{
    // The program and its package have different names here; the package name is used only in the
    // skip message.
    startEveryConvertedLevelWithTheCompanion("woof", "woof-doom");
}

TEST_F(RealEngines, OwnTexturesStopTheEngineAndLoadWithTheTexturesCompanion)
{
    writeOwnTexturesWad("OWN.WAD");
    const int levels = fixture().levels;
    // This run and the check after it must come before the companion is made, because the check
    // takes a companion lying beside the WAD into account.
    const auto before = engine("OWN.WAD");
    expectAgreement(check("OWN.WAD"), before, levels);
    EXPECT_EQ(loading(before), 0) << "a level loads without the companion: it proves nothing";

    const auto made = runCheck(dir_.path(), {"--textures", "--iwad", "doom2.wad", "--doom1",
                                             games_.freedoomOne.string(), "OWN.WAD"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    // Fixes the load order offered to the player: the companion comes after the WAD, so that its
    // texture lumps win.
    EXPECT_TRUE(made.out.find("play: chocolate-doom -iwad doom2.wad -file OWN.WAD "
                              "OWN-TEXTURES.WAD -warp 1\n") != std::string::npos)
        << made.out;
    const auto companion = readWadLumps(dir_.file("OWN-TEXTURES.WAD"));
    const auto textures = check::readTextureLump(findLump(companion, "TEXTURE1")->data).textures;
    const auto defines = [&](const std::string& name)
    {
        return std::any_of(textures.begin(), textures.end(),
                           [&](const check::Texture& t) { return t.name == name; });
    };
    EXPECT_TRUE(defines("NEWTEX"));
    // NEWPATCH stays in OWN.WAD alone, so the companion works only when it is loaded together with
    // that WAD.
    EXPECT_EQ(findLump(companion, "NEWPATCH"), nullptr) << "the WAD's own patch was copied";
    ASSERT_NE(findLump(companion, "TEXTURE2"), nullptr);
    // The companion's empty TEXTURE2 is loaded last and hides the one in OWN.WAD, which leaves
    // TEXTURE1 as the only source of texture definitions.
    EXPECT_EQ(check::readTextureLump(findLump(companion, "TEXTURE2")->data).textures.size(), 0U);
    // The largest case: all of DOOM I's definitions (the WAD's own) on top of DOOM II's 428.
    for (const auto& name : doomOne_.order)
    {
        EXPECT_TRUE(defines(name)) << name;
    }
    EXPECT_GE(textures.size(), 428U + 55U);
    RecordProperty("companionTextures", static_cast<int>(textures.size()));

    // The same levels that all stopped above are run again, with the companion as the only
    // difference.
    const auto after = engineWith("OWN.WAD", {"OWN.WAD", "OWN-TEXTURES.WAD"});
    expectAgreement(check("OWN.WAD"), after, levels); // the check counts the companion beside
    EXPECT_EQ(loading(after), levels);
}

TEST_F(RealEngines, LabelsKeptUnderLLoadWithTheLabelWad)
{
    writeLabelsWad("LABELS.WAD");
    writeLabelWad();
    const int levels = fixture().levels;
    // This run without the label WAD is the control for the next line, where the same levels must
    // all load.
    EXPECT_LT(loading(engine("LABELS.WAD")), levels) << "no label kept: /L proves nothing";
    EXPECT_EQ(loading(engineWith("LABELS.WAD", {"Dm1Label.WAD", "LABELS.WAD"})), levels);
}

TEST_F(RealEngines, WithTheAllLabelDataNoWallChangesAndEveryLevelLoadsWithTheLabelWad)
{
    dir_.write("ORIGINAL.WAD", fixture().wad);
    // Taken before the conversion, as the reference for the comparison below. It covers each
    // SIDEDEFS lump in full, so a changed offset or sector number would show up as well as a
    // changed texture name.
    const auto original = sideDefLumps(readWadLumps(dir_.file("ORIGINAL.WAD")));
    writeLabelsWad("ALLL.WAD", std::string(LVLSHIFT_SOURCE_DIR) + "/data/LvlShiftL.DAT");
    EXPECT_EQ(sideDefLumps(readWadLumps(dir_.file("ALLL.WAD"))), original)
        << "a wall texture changed";
    writeLabelWad();
    const int levels = fixture().levels;
    EXPECT_LT(loading(engine("ALLL.WAD")), levels);
    EXPECT_EQ(loading(engineWith("ALLL.WAD", {"Dm1Label.WAD", "ALLL.WAD"})), levels);
}

TEST_F(RealEngines, DsdaDoomAndWoofLoadBothCompanionsWithTheUmapinfoCompanion)
{
    writeOwnTexturesWad("OWN.WAD");
    writeLabelsWad("LABELS.WAD");
    writeLabelWad();
    for (const char* wad : {"OWN.WAD", "LABELS.WAD"})
    {
        const auto written = runCheck(dir_.path(), {"--umapinfo", wad});
        ASSERT_EQ(written.status, 0) << written.err;
    }
    const auto made = runCheck(dir_.path(), {"--textures", "--iwad", "doom2.wad", "--doom1",
                                             games_.freedoomOne.string(), "OWN.WAD"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    // Each row is one load order, from first to last. The textures companion follows its WAD,
    // while the label WAD goes before the WAD that needs it.
    const std::vector<std::vector<std::string>> cases = {
        {"OWN.WAD", "OWN-TEXTURES.WAD", "OWN-UMAPINFO.WAD"},
        {"Dm1Label.WAD", "LABELS.WAD", "LABELS-UMAPINFO.WAD"},
    };
    int engines = 0;
    for (const char* name : {"dsda-doom", "woof"})
    {
        const fs::path program = findEngine(name);
        if (program.empty())
        {
            // One absent port is no failure; the test is skipped only when neither is found.
            continue;
        }
        ++engines;
        std::vector<EngineRun> runs;
        std::vector<std::string> what;
        for (const auto& files : cases)
        {
            // The levels are read from OWN.WAD for both rows. That works because OWN.WAD and
            // LABELS.WAD are converted from the same fixture.
            for (const int map : doomTwoMaps(readWadLumps(dir_.file("OWN.WAD"))))
            {
                // The cut doom2.wad is the IWAD here, so the levels depend on the textures
                // companion or the label WAD as well as on UMAPINFO.
                EngineRun run{
                    {program.string(), "-iwad", dir_.file("doom2.wad").string(), "-file"}};
                for (const auto& file : files)
                {
                    run.arguments.push_back(dir_.file(file).string());
                }
                for (const char* more : {"-nodraw", "-nosound", "-nomusic", "-warp"})
                {
                    run.arguments.emplace_back(more);
                }
                // The level number must come right after -warp, which is why -warp stands last in
                // the list above.
                run.arguments.push_back(std::to_string(map));
                runs.push_back(std::move(run));
                // Kept in step with runs, one entry for each, so a failure names the engine, the
                // second file of the row and the level.
                what.push_back(std::string(name) + " " + files[1] + " " + mapName(map));
            }
        }
        runEngines(runs, dir_.path(), secondsPerLevel + 1, levelsAtOnce);
        for (std::size_t i = 0; i < runs.size(); ++i)
        {
            SCOPED_TRACE(what[i]);
            EXPECT_TRUE(runs[i].stillRunning) << "ended with " << runs[i].status << ":\n"
                                              << runs[i].output.substr(0, 4000);
            EXPECT_TRUE(engineErrors(runs[i].output).empty()) << runs[i].output.substr(0, 4000);
        }
    }
    if (engines == 0)
    {
        GTEST_SKIP() << "needs dsda-doom or woof-doom";
    }
}

} // namespace
} // namespace lvlshift::testing
