/*
 * Exercises the file layer against a real temporary directory: turning DOS names into host paths,
 * reading lines, probing, copying and creating files. The tests build a small tree, pass names in
 * DOS or host spelling, and compare both the returned FailureKind and what is on disk afterwards.
 * Most are tables of cases run in a loop, with SCOPED_TRACE naming the case that failed. dos() and
 * entriesOf() are the shared helpers, one for making core-style names and one for showing that
 * nothing unexpected was left in a directory.
 */
#include "platform/files.h"

#include "support/in_directory.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift::platform
{
namespace
{

using namespace std::string_literals;
using lvlshift::testing::InDirectory;
using lvlshift::testing::TempDir;

// The core's DOS form of a host path.
std::string dos(const std::filesystem::path& path)
{
    // An absolute host path keeps its root as a leading backslash, so /tmp/a becomes \tmp\a.
    std::string name = path.string();
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

// Lists one level of a directory, subdirectories included, as bare names. They are sorted because
// directory_iterator gives no particular order, so callers must write their expected lists in byte
// order.
std::vector<std::string> entriesOf(const std::filesystem::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
    {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(HostPath, MatchesEachComponentWithoutRegardToCase)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("Games/Doom"));
    dir.write("Games/Doom/Level.wad", "x");
    const std::string root = dir.path().string();
    struct Case
    {
        std::string dosName;
        std::string expected;
    };
    const Case cases[] = {
        {dos(dir.path()) + "\\GAMES\\DOOM\\LEVEL.WAD", root + "/Games/Doom/Level.wad"},
        {root + "/games/doom/level.WAD", root + "/Games/Doom/Level.wad"},
        // A file that does not exist yet keeps the core's spelling in the resolved directory.
        {dos(dir.path()) + "\\GAMES\\DOOM\\LEVEL.RIB", root + "/Games/Doom/LEVEL.RIB"},
        // Nothing below a missing directory is looked up.
        {dos(dir.path()) + "\\NONE\\DOOM\\LEVEL.WAD", root + "/NONE/DOOM/LEVEL.WAD"},
        {dos(dir.path()) + "\\GAMES\\DOOM\\..\\DOOM\\LEVEL.WAD",
         root + "/Games/Doom/../Doom/Level.wad"},
        {dos(dir.path()) + "\\GAMES\\LEVEL.WADX", root + "/Games/LEVEL.WADX"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dosName);
        EXPECT_EQ(hostPath(c.dosName), c.expected);
    }
}

// On a case-sensitive file system the three names are three files, so a name that exists exactly
// as asked must be returned even though the others match without regard to case.
TEST(HostPath, ExactMatchWinsOverAnotherCase)
{
    TempDir dir;
    dir.write("level.wad", "lower");
    dir.write("LEVEL.WAD", "upper");
    dir.write("Level.Wad", "mixed");
    const std::string root = dir.path().string();
    EXPECT_EQ(hostPath(root + "/LEVEL.WAD"), root + "/LEVEL.WAD");
    EXPECT_EQ(hostPath(root + "/level.wad"), root + "/level.wad");
    EXPECT_EQ(hostPath(root + "/Level.Wad"), root + "/Level.Wad");
    // No file is spelled LEVEL.wad, so a match in another case is taken. This test accepts
    // whichever of the three is found, but not the unmatched spelling itself.
    const std::string other = hostPath(root + "/LEVEL.wad");
    EXPECT_TRUE(other == root + "/level.wad" || other == root + "/LEVEL.WAD" ||
                other == root + "/Level.Wad")
        << other;
}

TEST(HostPath, RelativeNamesResolveInTheWorkingDirectory)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("sub"));
    dir.write("sub/e1.wad", "x");
    dir.write("lvlshift.dat", "x");
    // Has to stand before the lookups below, which give no directory of their own.
    InDirectory here(dir.path());
    EXPECT_EQ(hostPath("SUB\\E1.WAD"), "sub/e1.wad");
    EXPECT_EQ(hostPath("LvlShift.DAT"), "lvlshift.dat");
    EXPECT_EQ(hostPath("LEVEL.BAT"), "LEVEL.BAT");
    EXPECT_EQ(hostPath(".\\SUB\\E1.WAD"), "./sub/e1.wad");
}

// One input and the lines it must give. Both are std::string, since some cases hold NUL bytes that
// a C string would end at; what is the label shown when a case fails.
struct LineCase
{
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
};

TEST(TextReader, EndsLinesAtCarriageReturnsOnly)
{
    const std::string longLine(200000, 'A');
    // 65535 bytes and the CR make 65536, so a following LF arrives with the next read and must
    // still be taken as part of the same line end.
    const std::string edge(65535, 'B'); // the CR is the last byte of the first read
    // Traced by hand, "\r\n\r\r\n" is CR LF, CR, CR LF: three line ends and so three empty lines.
    // In "A\r\n\nB\r\n" the first LF belongs to the CR before it, while the second has no CR and
    // becomes the first byte of the next line. The s suffix on the NUL case keeps the bytes after
    // the first NUL.
    const LineCase cases[] = {
        {"empty file", "", {}},
        {"CR LF", "ONE\r\nTWO\r\n", {"ONE", "TWO"}},
        {"CR alone", "ONE\rTWO\r", {"ONE", "TWO"}},
        {"LF alone stays in the line", "ONE\nTWO\r\nTHREE", {"ONE\nTWO", "THREE"}},
        {"last line without line end", "ONE\r\nTWO", {"ONE", "TWO"}},
        {"empty lines", "\r\n\r\r\n", {"", "", ""}},
        {"LF after LF", "A\r\n\nB\r\n", {"A", "\nB"}},
        {"NUL bytes are kept",
         "#T SKY1\0\0\0\0 SKY3\0\0\0\0\r\n"s,
         {"#T SKY1\0\0\0\0 SKY3\0\0\0\0"s}},
        {"a line longer than a read", longLine + "\r\nEND", {longLine, "END"}},
        {"CR LF split across reads", edge + "\r\nNEXT\r\n", {edge, "NEXT"}},
        {"CR at the end of a read, no LF", edge + "\rNEXT", {edge, "NEXT"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("DATA.TXT", c.bytes);
        TextReader reader;
        ASSERT_EQ(reader.open(dir.file("DATA.TXT").string()), FailureKind::none);
        std::vector<std::string> lines;
        std::string line;
        while (reader.nextLine(line))
        {
            lines.push_back(line);
        }
        // A very long line may come back cut, but never shorter than the columns readers
        // use, and it never spills into the next line.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
        {
            SCOPED_TRACE(i);
            const auto& expected = c.lines[i];
            // The shortest result allowed is the whole line or 80 bytes, whichever is less: 3 for
            // "ONE", 80 for the line of 200000.
            EXPECT_GE(lines[i].size(), std::min<std::size_t>(expected.size(), 80));
            // Together with the size check this demands a true prefix of the expected line, so a
            // cut line passes but a changed one does not.
            EXPECT_EQ(expected.substr(0, lines[i].size()), lines[i]);
        }
        // nextLine returns false at the end of the file, so failure() is asked as well to rule out
        // a read error.
        EXPECT_EQ(reader.failure(), FailureKind::none);
        EXPECT_FALSE(reader.nextLine(line)); // stays at the end
    }
}

TEST(TextReader, OpenFailuresAreToldApart)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("FOLDER"));
    TextReader reader;
    EXPECT_EQ(reader.open(dir.file("NONE.DAT").string()), FailureKind::fileNotFound);
    // The directory exists, so the answer must differ from the one for a missing file.
    EXPECT_EQ(reader.open(dir.file("FOLDER").string()), FailureKind::other);
    std::string line;
    EXPECT_FALSE(reader.nextLine(line)); // never waits on a file that did not open
}

TEST(ProbeRead, TellsTheKindOfFailure)
{
    TempDir dir;
    dir.write("LEVEL.WAD", "PWAD");
    dir.write("EMPTY.WAD", "");
    std::filesystem::create_directory(dir.file("FOLDER"));
    struct Case
    {
        std::string name;
        FailureKind expected;
    };
    // A lower-case DOS name still finds LEVEL.WAD, so the probe resolves case as hostPath does. An
    // empty file counts as readable. A missing file, a missing directory and a path that runs
    // through a file all give fileNotFound.
    const Case cases[] = {
        {dir.file("LEVEL.WAD").string(), FailureKind::none},
        {dos(dir.file("level.wad")), FailureKind::none},
        {dir.file("EMPTY.WAD").string(), FailureKind::none},
        {dir.file("NONE.WAD").string(), FailureKind::fileNotFound},
        {dir.file("NODIR/LEVEL.WAD").string(), FailureKind::fileNotFound},
        {dir.file("LEVEL.WAD/X").string(), FailureKind::fileNotFound}, // through a file
        {dir.file("FOLDER").string(), FailureKind::other},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(probeRead(c.name), c.expected);
    }
}

TEST(CopyFile, CopiesBytesAndPermissions)
{
    TempDir dir;
    std::string bytes;
    for (int i = 0; i < 300000; ++i)
    {
        // Since 7 is odd, the low byte runs through all 256 values before repeating. The data
        // therefore holds NUL, CR and LF, which a copy in text mode or by C strings would damage.
        bytes += static_cast<char>(i * 7);
    }
    dir.write("LEVEL.WAD", bytes);
    // Mode 0640, chosen explicitly so that the comparison below does not rest on the default mode
    // of a new file.
    std::filesystem::permissions(dir.file("LEVEL.WAD"), std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_write |
                                                            std::filesystem::perms::group_read);
    // The source is found through another case, while the new file must carry the name exactly as
    // given.
    ASSERT_EQ(copyFile(dos(dir.file("level.wad")), dos(dir.file("LEVEL.DM1"))), FailureKind::none);
    EXPECT_EQ(dir.read("LEVEL.DM1"), bytes);
    EXPECT_EQ(std::filesystem::status(dir.file("LEVEL.DM1")).permissions(),
              std::filesystem::status(dir.file("LEVEL.WAD")).permissions());
    // The full listing also shows that no temporary file remains beside the copy.
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"LEVEL.DM1", "LEVEL.WAD"}));
}

TEST(CopyFile, FailedCopyLeavesNoFileBehind)
{
    TempDir dir;
    dir.write("LEVEL.WAD", "PWAD data");
    dir.write("OLD.DM1", "an earlier backup");
    std::filesystem::create_directory(dir.file("FOLDER"));
    struct Case
    {
        const char* what;
        std::string from;
        std::string to;
        FailureKind expected;
    };
    // The cases share one directory, so a file left by one of them would show in the listing after
    // it. The last case must neither overwrite nor remove the existing target, which is why
    // OLD.DM1 is read back too.
    const Case cases[] = {
        {"missing source", dir.file("NONE.WAD").string(), dir.file("NONE.DM1").string(),
         FailureKind::fileNotFound},
        {"source is a directory", dir.file("FOLDER").string(), dir.file("FOLDER.DM1").string(),
         FailureKind::other},
        {"target directory missing", dir.file("LEVEL.WAD").string(),
         dir.file("NODIR/LEVEL.DM1").string(), FailureKind::fileNotFound},
        {"target exists", dir.file("LEVEL.WAD").string(), dir.file("OLD.DM1").string(),
         FailureKind::other},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(copyFile(c.from, c.to), c.expected);
        EXPECT_EQ(entriesOf(dir.path()),
                  (std::vector<std::string>{"FOLDER", "LEVEL.WAD", "OLD.DM1"}));
        EXPECT_EQ(dir.read("OLD.DM1"), "an earlier backup");
    }
}

TEST(TextWriter, CreateFailuresAreToldApart)
{
    TempDir dir;
    dir.write("OLD.RIB", "old");
    dir.write("RO.RIB", "read-only");
    // Leaves the file without a write bit, which the table below treats as the read-only
    // attribute.
    std::filesystem::permissions(dir.file("RO.RIB"), std::filesystem::perms::owner_read);
    struct Case
    {
        const char* what;
        std::string name;
        bool exclusive;
        FailureKind expected;
    };
    // The exclusive flag decides the second case: the same OLD.RIB is refused here with true and
    // is truncated further down with false.
    const Case cases[] = {
        {"new file", dir.file("NEW.BAT").string(), true, FailureKind::none},
        {"existing file, exclusive", dir.file("OLD.RIB").string(), true,
         FailureKind::fileAlreadyExists},
        {"read-only attribute", dir.file("RO.RIB").string(), false, FailureKind::pathFileAccess},
        {"missing directory", dir.file("NODIR/NEW.RIB").string(), false, FailureKind::fileNotFound},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TextWriter writer;
        EXPECT_EQ(writer.create(c.name, c.exclusive), c.expected);
        EXPECT_EQ(writer.isOpen(), c.expected == FailureKind::none);
    }
    // A refused create must not have truncated the file first.
    EXPECT_EQ(dir.read("OLD.RIB"), "old");
    EXPECT_EQ(dir.read("RO.RIB"), "read-only");

    TextWriter writer;
    ASSERT_EQ(writer.create(dir.file("OLD.RIB").string(), false), FailureKind::none);
    EXPECT_EQ(dir.read("OLD.RIB"), ""); // truncated
    ASSERT_EQ(writer.write("A\0B\r\n"s), FailureKind::none);
    // Read back while the writer is still open, so bytes held in a buffer until close would be
    // missed here. The NUL is written like other bytes.
    EXPECT_EQ(dir.read("OLD.RIB"), "A\0B\r\n"s); // straight to the file
}

TEST(TextWriter, NewFileTakesTheCoreSpellingInTheResolvedDirectory)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("Levels"));
    TextWriter writer;
    // LEVELS is matched to the existing Levels, but LEVEL.BAT has nothing to match and keeps its
    // capitals.
    ASSERT_EQ(writer.create(dos(dir.path()) + "\\LEVELS\\LEVEL.BAT", true), FailureKind::none);
    writer.close();
    EXPECT_EQ(entriesOf(dir.file("Levels")), (std::vector<std::string>{"LEVEL.BAT"}));
}

} // namespace
} // namespace lvlshift::platform
