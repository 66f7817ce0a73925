// --svg: the pictures parse as XML, hold one <line> per LINEDEF, and colour exactly the lines
// the conversion changes (or would) and those that would still stop DOOM II.

#include "check/check_support.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string vertex(std::int16_t x, std::int16_t y)
{
    std::string bytes;
    appendInt16(bytes, x);
    appendInt16(bytes, y);
    return bytes;
}

// A LINEDEFS record between two vertices with its right and left SIDEDEFs (-1: none).
std::string line(std::int16_t from, std::int16_t to, std::int16_t right, std::int16_t left = -1)
{
    std::string bytes;
    for (const std::int16_t value : {from, to, static_cast<std::int16_t>(left == -1 ? 1 : 4),
                                     std::int16_t{0}, std::int16_t{0}, right, left})
    {
        appendInt16(bytes, value);
    }
    return bytes;
}

// A square room split by a two-sided line: one wall a rule converts, one that no rule and no
// DOOM II texture knows, one already DOOM II's, one converted by a second rule.
std::string roomWad(const std::string& marker)
{
    WadBuilder wad;
    wad.lump(marker);
    wad.lump("THINGS", thing(1));
    wad.lump("LINEDEFS",
             line(0, 1, 0) + line(1, 2, 1) + line(2, 3, 2) + line(3, 0, 3) + line(4, 5, 4, 5));
    wad.lump("SIDEDEFS", sideDef("-", "-", "STARTAN1") + sideDef("-", "-", "A&B<1") +
                             sideDef("-", "-", "STARTAN3") + sideDef("COMPUTE2", "-", "STARTAN3") +
                             sideDef("-", "-", "-") + sideDef("-", "-", "-"));
    wad.lump("VERTEXES", vertex(0, 0) + vertex(0, 256) + vertex(256, 256) + vertex(256, 0) +
                             vertex(128, 0) + vertex(128, 256));
    for (const char* name : {"SEGS", "SSECTORS", "NODES"})
    {
        wad.lump(name, "data");
    }
    wad.lump("SECTORS", sector("FLOOR4_8", "CEIL3_5"));
    wad.lump("REJECT", "data").lump("BLOCKMAP", "data");
    return wad.bytes();
}

// Each <line> of the picture as "LINEDEF:classes", read by a strict XML parser; "" when the
// file is no well-formed XML.
std::string linesOf(const TempDir& dir, const std::string& picture)
{
    dir.write("lines.py", "import sys, xml.etree.ElementTree as ET\n"
                          "root = ET.parse(sys.argv[1]).getroot()\n"
                          "lines = root.iter('{http://www.w3.org/2000/svg}line')\n"
                          "print('|'.join(l.get('data-linedef') + ':' + l.get('class') "
                          "for l in lines))\n");
    const std::string command = "cd '" + dir.path().string() + "' && python3 lines.py '" + picture +
                                "' > lines.txt 2> /dev/null";
    if (std::system(command.c_str()) != 0)
    {
        return {};
    }
    return dir.read("lines.txt");
}

TEST(CheckPictures, ColourExactlyTheChangedAndTheStoppingLines)
{
    if (std::system("python3 -c 'import xml.etree.ElementTree' 2> /dev/null") != 0)
    {
        GTEST_SKIP() << "python3 is not installed";
    }
    TempDir dir;
    dir.write("T.WAD", roomWad("E1M1"));
    dir.write("MINE.DAT", "#T STARTAN1 STARTAN3\n#T COMPUTE2 COMPWERD\n");
    const std::vector<std::string> args = {"--builtin-names", "--data",   "MINE.DAT",
                                           "--svg",           "pictures", "T.WAD"};
    const std::string expected = "0:linedef one-sided changed|1:linedef one-sided stopping|"
                                 "2:linedef one-sided|3:linedef one-sided changed|"
                                 "4:linedef two-sided\n";

    // Before the conversion: what the rules would change.
    const auto before = runCheck(dir.path(), args);
    EXPECT_EQ(before.status, 0) << before.err;
    EXPECT_EQ(before.out, "built-in DOOM II name lists\nwrote pictures/T-E1M1.svg\n");
    EXPECT_EQ(linesOf(dir, "pictures/T-E1M1.svg"), expected);
    const std::string svg = dir.read("pictures/T-E1M1.svg");
    EXPECT_TRUE(contains(svg, ">T.WAD: E1M1 (MAP01 once converted)</text>")) << svg;
    EXPECT_TRUE(contains(svg, ">textures the conversion would change (2 lines)</text>")) << svg;
    EXPECT_TRUE(contains(svg, ">A&amp;B&lt;1</text>")) << "the unknown name labels its line";
    EXPECT_TRUE(contains(svg, ">COMPWERD</text>")) << "the new name labels a changed line";

    // After it: what the journal says it changed.
    ASSERT_EQ(runLvlShift(dir.path(), {"T.WAD", "/N", "/Q", "/C:MINE.DAT"}).status, 0);
    const auto after = runCheck(dir.path(), args);
    EXPECT_EQ(after.out, "built-in DOOM II name lists\nwrote pictures/T-MAP01.svg\n") << after.err;
    EXPECT_EQ(linesOf(dir, "pictures/T-MAP01.svg"), expected);
    EXPECT_TRUE(contains(dir.read("pictures/T-MAP01.svg"),
                         ">textures the conversion changed (2 lines)</text>"));

    // Without its journal nothing tells which lines the conversion changed.
    std::filesystem::remove(dir.file("T.RIB"));
    runCheck(dir.path(), args);
    EXPECT_EQ(linesOf(dir, "pictures/T-MAP01.svg"),
              "0:linedef one-sided|1:linedef one-sided stopping|2:linedef one-sided|"
              "3:linedef one-sided|4:linedef two-sided\n");
}

TEST(CheckPictures, ADirectoryThatCannotBeMadeStopsTheRun)
{
    TempDir dir;
    dir.write("T.WAD", roomWad("MAP01"));
    dir.write("FILE", "x");
    const auto result = runCheck(dir.path(), {"--builtin-names", "--svg", "FILE/sub", "T.WAD"});
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(contains(result.err, "FILE/sub: no directory, and none can be made")) << result.err;
    const auto json = runCheck(dir.path(), {"--json", "--svg", "out", "T.WAD"});
    EXPECT_EQ(json.status, 2);
    EXPECT_FALSE(dir.exists("out"));
}

} // namespace
} // namespace lvlshift::testing
