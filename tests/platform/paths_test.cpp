/*
 * Pins down how names given by the core reach the host file system: how hostPath chooses among
 * spellings, and how probeRead and removeFile treat links, directories, devices and FIFOs. The
 * tests create the entries in a temporary directory, make the call with a DOS or host name, and
 * compare the result with the expected path or FailureKind. The removal test also lists what is
 * left. The probe of a FIFO runs in a child process with a time limit, because a blocking open
 * would otherwise stop the whole run.
 */
#include "platform/paths.h"

#include "platform/test_support.h"
#include "support/in_directory.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift::platform
{
namespace
{

using lvlshift::testing::InDirectory;
using lvlshift::testing::TempDir;
using testing::dos;
using testing::entriesOf;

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
    // The third and fourth cases differ in where matching stops: with only the file missing, Games
    // and Doom are still corrected, but after the missing NONE the rest stays in capitals. A ..
    // component passes through unchanged, and LEVEL.WADX is not matched to a shorter name.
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

TEST(HostPath, ExactMatchWinsOverAnotherCase)
{
    TempDir dir;
    dir.write("level.wad", "lower");
    dir.write("LEVEL.WAD", "upper");
    dir.write("Level.Wad", "mixed");
    const std::string root = dir.path().string();
    // All three files exist side by side, so folding case before looking for the exact name could
    // return the wrong one.
    EXPECT_EQ(hostPath(root + "/LEVEL.WAD"), root + "/LEVEL.WAD");
    EXPECT_EQ(hostPath(root + "/level.wad"), root + "/level.wad");
    EXPECT_EQ(hostPath(root + "/Level.Wad"), root + "/Level.Wad");
}

// Directory order depends on the file system and on the order the files were made in: of
// several case-insensitive matches, the first in byte order counts, made in any order.
TEST(HostPath, OfSeveralOtherCaseMatchesTakesTheFirstInByteOrder)
{
    // Capitals come before small letters in byte order, so the sequence is LEVEL.WAD, LEVEL.wAD,
    // Level.Wad, lEVEL.WAD, level.wad.
    const std::vector<std::string> names = {"level.wad", "LEVEL.WAD", "Level.Wad", "lEVEL.WAD",
                                            "LEVEL.wAD"};
    for (std::size_t first = 0; first < names.size(); ++first)
    {
        SCOPED_TRACE(names[first] + " made first");
        TempDir dir;
        for (std::size_t i = 0; i < names.size(); ++i)
        {
            // Rotates the list: with first = 3 the files are made in the order 3, 4, 0, 1, 2, so
            // each name is once the first made.
            const auto& name = names[(first + i) % names.size()];
            dir.write(name, name);
        }
        const std::string root = dir.path().string();
        // Neither spelling asked for exists. LEVEL.wAD is nearer to LEVEL.wad, but byte order
        // decides, not likeness.
        EXPECT_EQ(hostPath(root + "/LEVEL.wad"), root + "/LEVEL.WAD");
        EXPECT_EQ(hostPath(root + "/level.WAD"), root + "/LEVEL.WAD");
    }
}

TEST(HostPath, RelativeNamesResolveInTheWorkingDirectory)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("sub"));
    dir.write("sub/e1.wad", "x");
    dir.write("lvlshift.dat", "x");
    // The relative names below are looked up from here, so this object must live until the last of
    // them.
    InDirectory here(dir.path());
    EXPECT_EQ(hostPath("SUB\\E1.WAD"), "sub/e1.wad");
    EXPECT_EQ(hostPath("LvlShift.DAT"), "lvlshift.dat");
    EXPECT_EQ(hostPath("LEVEL.BAT"), "LEVEL.BAT");
    EXPECT_EQ(hostPath(".\\SUB\\E1.WAD"), "./sub/e1.wad");
}

TEST(ProbeRead, TellsTheKindOfFailure)
{
    TempDir dir;
    dir.write("LEVEL.WAD", "PWAD");
    dir.write("EMPTY.WAD", "");
    std::filesystem::create_directory(dir.file("FOLDER"));
    std::filesystem::create_symlink(dir.file("LEVEL.WAD"), dir.file("LINK.WAD"));
    // NONE.WAD is not created, so following this link ends at nothing and the probe reports
    // fileNotFound, although the link itself exists.
    std::filesystem::create_symlink(dir.file("NONE.WAD"), dir.file("DANGLING.WAD"));
    struct Case
    {
        std::string name;
        FailureKind expected;
    };
    // Existing is not enough: a directory and a character device are both there, yet give
    // notRegularFile.
    const Case cases[] = {
        {dir.file("LEVEL.WAD").string(), FailureKind::none},
        {dos(dir.file("level.wad")), FailureKind::none},
        {dir.file("EMPTY.WAD").string(), FailureKind::none},
        {dir.file("LINK.WAD").string(), FailureKind::none}, // reading through a link is fine
        {dir.file("NONE.WAD").string(), FailureKind::fileNotFound},
        {dir.file("DANGLING.WAD").string(), FailureKind::fileNotFound},
        {dir.file("NODIR/LEVEL.WAD").string(), FailureKind::fileNotFound},
        {dir.file("LEVEL.WAD/X").string(), FailureKind::fileNotFound}, // through a file
        {dir.file("FOLDER").string(), FailureKind::notRegularFile},
        {"/dev/null", FailureKind::notRegularFile},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(probeRead(c.name), c.expected);
    }
}

// Opening a FIFO for reading normally blocks until a writer comes, and here none does.
TEST(ProbeRead, ReturnsAtOnceForAFifo)
{
    TempDir dir;
    testing::makeFifo(dir.file("LEVEL.WAD"));
    const std::string name = dir.file("LEVEL.WAD").string();
    // The helper hands an int back from the child, so the kind is cast on the way out and back
    // again below.
    const auto kind =
        testing::inChildWithin10Seconds([&name] { return static_cast<int>(probeRead(name)); });
    ASSERT_TRUE(kind.has_value()) << "the probe waited on the FIFO";
    EXPECT_EQ(static_cast<FailureKind>(*kind), FailureKind::notRegularFile);
}

TEST(RemoveFile, RemovesFilesAndLinksButNeverWhatALinkPointsTo)
{
    TempDir dir;
    dir.write("LEVEL.RIB", "journal");
    dir.write("OTHER.TXT", "someone else's");
    std::filesystem::create_symlink(dir.file("OTHER.TXT"), dir.file("LINK.RIB"));
    std::filesystem::create_symlink(dir.file("NONE.TXT"), dir.file("DANGLING.RIB"));
    std::filesystem::create_directory(dir.file("FOLDER.RIB"));
    testing::makeFifo(dir.file("FIFO.RIB"));
    struct Case
    {
        const char* name;
        FailureKind expected;
    };
    // A link is judged as a link and not by its target, so removing the dangling one succeeds,
    // whereas NONE.RIB has no entry at all. The directory and the FIFO are refused and must still
    // be there in the final listing.
    const Case cases[] = {
        {"LEVEL.RIB", FailureKind::none},
        {"LINK.RIB", FailureKind::none},
        {"DANGLING.RIB", FailureKind::none},
        {"NONE.RIB", FailureKind::fileNotFound},
        {"FOLDER.RIB", FailureKind::notRegularFile},
        {"FIFO.RIB", FailureKind::notRegularFile},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(removeFile(dos(dir.file(c.name))), c.expected);
    }
    EXPECT_EQ(entriesOf(dir.path()),
              (std::vector<std::string>{"FIFO.RIB", "FOLDER.RIB", "OTHER.TXT"}));
    // LINK.RIB pointed here; only the link may be gone.
    EXPECT_EQ(dir.read("OTHER.TXT"), "someone else's");
}

} // namespace
} // namespace lvlshift::platform
