/*
 * Runs guardIwad over a table of WAD images, paths and options, and checks whether the run goes
 * on, what is printed and that the file keeps its bytes. The loop writes an image to a fresh
 * directory, opens it, reads its header into the run state and only then calls the guard. A
 * refusal arrives as a RunEnded exception, a pass as a plain return.
 */
#include "wad/iwad_guard.h"

#include "support/temp_dir.h"
#include "support/wad_builder.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace lvlshift
{
namespace
{

using namespace std::string_literals;
using testing::TempDir;
using testing::WadBuilder;

constexpr const char* sharewareRefusal =
    "ERROR: Not allowed to use against the DOOM I Shareware IWAD!\n";
constexpr const char* iwadRefusal = "ERROR: File is a IWAD Type! Restart with the /I option.\n";
constexpr const char* sameNameInfo =
    "INFO: IWAD has the same file name as DOOM I Shareware, it should be renamed.\n";

struct GuardCase
{
    const char* what;
    // The image itself is stored as GAME.WAD, so the shareware name can only be found in this
    // string, not in the name of the opened file.
    std::string wadPath; // as the command line derived it
    std::string wadBytes;
    bool allowIwad;
    bool passes;
    // Standard output followed by standard error, so an information line stands before a refusal.
    std::string output;
};

// With maps of the first episode only, the IWAD type and a path holding DOOM1.WAD, this image is
// refused even with /I.
std::string shareware(std::string_view type = "IWAD")
{
    return WadBuilder().type(type).lump("PLAYPAL").level("E1M1", "").lump("E1M2").bytes();
}

// E2M1 sets this image apart from the shareware one: under the same name it costs an information
// line, and /I lets it through.
std::string registered()
{
    return WadBuilder().type("IWAD").lump("PLAYPAL").lump("E1M1").lump("E2M1").bytes();
}

TEST(IwadGuard, RefusesTheSharewareIwadAndIwadsWithoutTheOption)
{
    // The E2M1 behind the NUL name would clear this image if it were reached, as E3M1 in entry 0
    // clears the next one.
    std::string nulThenLater =
        WadBuilder().type("IWAD").lump("PLAYPAL").lump("\0\0\0\0\0\0\0\0"s).lump("E2M1").bytes();
    std::string firstEntryLater =
        WadBuilder().type("IWAD").lump("E3M1").lump("\0\0\0\0\0\0\0\0"s).bytes();
    const GuardCase cases[] = {
        {"shareware", "C:\\GAMES\\DOOM1.WAD", shareware(), false, false, sharewareRefusal},
        {"shareware even with /I", "C:\\GAMES\\DOOM1.WAD", shareware(), true, false,
         sharewareRefusal},
        {"name holding DOOM1.WAD", "MYDOOM1.WAD", shareware(), true, false, sharewareRefusal},
        {"registered under the shareware name, no /I", "DOOM1.WAD", registered(), false, false,
         std::string(sameNameInfo) + iwadRefusal},
        {"registered under the shareware name, /I", "DOOM1.WAD", registered(), true, true,
         sameNameInfo},
        {"examining stops at a NUL name after entry 0", "DOOM1.WAD", nulThenLater, true, false,
         sharewareRefusal},
        {"entry 0 is examined whatever follows", "DOOM1.WAD", firstEntryLater, true, true,
         sameNameInfo},
        {"no entries at all", "DOOM1.WAD", WadBuilder().type("IWAD").bytes(), true, false,
         sharewareRefusal},
        {"other IWAD without /I", "DOOM.WAD", registered(), false, false, iwadRefusal},
        {"other IWAD with /I", "DOOM.WAD", registered(), true, true, ""},
        {"PWAD under the shareware name", "DOOM1.WAD", shareware("PWAD"), false, true, ""},
        {"lower-case type is no IWAD", "DOOM1.WAD", shareware("iwad"), false, true, ""},
        {"unknown type", "LEVEL.WAD", shareware("ABCD"), false, true, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("GAME.WAD", c.wadBytes);
        auto state = std::make_unique<RunState>();
        state->wadPath = c.wadPath;
        state->options.allowIwad = c.allowIwad;
        state->options.quiet = true; // the messages show all the same
        WadFile wad;
        ASSERT_EQ(wad.openReadWrite(dir.file("GAME.WAD").string()), platform::FailureKind::none);
        std::size_t count = 0;
        ASSERT_EQ(wad.readHeader(state->header, count), platform::FailureKind::none);

        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        bool passed = true;
        int status = -1;
        try
        {
            guardIwad(*state, wad);
        }
        catch (const RunEnded& ended)
        {
            passed = false;
            status = ended.status;
        }
        // The information comes first, on standard output; a refusal is an error report.
        const std::string output = ::testing::internal::GetCapturedStdout();
        // Joining the streams checks the whole text at once; the check after it makes sure that no
        // refusal went to standard output.
        EXPECT_EQ(output + ::testing::internal::GetCapturedStderr(), c.output);
        EXPECT_EQ(output.find("ERROR"), std::string::npos);
        EXPECT_EQ(passed, c.passes);
        if (!passed)
        {
            EXPECT_EQ(status, 1);
        }
        // Closing first puts out writes that are still gathered, so the comparison also catches
        // one left pending by the guard.
        wad.close();
        EXPECT_EQ(dir.read("GAME.WAD"), c.wadBytes);
    }
}

} // namespace
} // namespace lvlshift
