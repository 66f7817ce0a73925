/*
 * Checks the command line that starts the game after a run, built from fields of RunState, and the
 * helper that strips the directory from a WAD path.
 */
#include "run/launcher.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace lvlshift
{
namespace
{

TEST(LaunchCommand, StartsTheGameAtTheLowestLevel)
{
    struct Case
    {
        const char* what;
        bool restore;
        bool keepLabels;
        bool labelKept;
        std::string wadPath;
        std::string warpTarget;
        std::string expected;
    };
    // Restore selects DOOM, a conversion DOOM2. The targets "99" and "9 9" stand for no renamed
    // level and drop "-WARP" just as an empty target does, but the blank after the WAD name stays.
    // Dm1Label.WAD is added when keepLabels and labelKept are both set; either one alone is not
    // enough.
    const Case cases[] = {
        {"conversion", false, false, false, "LEVEL.WAD", "01", "DOOM2 -FILE LEVEL.WAD -WARP 01"},
        {"restore", true, false, false, "LEVEL.WAD", "1 1", "DOOM -FILE LEVEL.WAD -WARP 1 1"},
        {"conversion without levels", false, false, false, "LEVEL.WAD", "",
         "DOOM2 -FILE LEVEL.WAD "},
        {"restore without levels", true, false, false, "LEVEL.WAD", "", "DOOM -FILE LEVEL.WAD "},
        {"restore that renamed no level", true, false, false, "LEVEL.WAD", "9 9",
         "DOOM -FILE LEVEL.WAD "},
        {"conversion that renamed no level", false, false, false, "LEVEL.WAD", "99",
         "DOOM2 -FILE LEVEL.WAD "},
        {"full path", false, false, false, "C:\\GAMES\\LEVEL.WAD", "12",
         "DOOM2 -FILE C:\\GAMES\\LEVEL.WAD -WARP 12"},
        {"labels kept under /L", false, true, true, "LEVEL.WAD", "01",
         "DOOM2 -FILE Dm1Label.WAD LEVEL.WAD -WARP 01"},
        {"/L without a kept label", false, true, false, "LEVEL.WAD", "01",
         "DOOM2 -FILE LEVEL.WAD -WARP 01"},
        {"a label mark without /L", false, false, true, "LEVEL.WAD", "01",
         "DOOM2 -FILE LEVEL.WAD -WARP 01"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh state for each case, so no flag carries over from the one before.
        auto state = std::make_unique<RunState>();
        state->options.restore = c.restore;
        state->options.keepLabels = c.keepLabels;
        state->labelKept = c.labelKept;
        state->wadPath = c.wadPath;
        state->warpTarget = c.warpTarget;
        EXPECT_EQ(buildLaunchCommand(*state), c.expected);
    }
}

// The name is what follows the last backslash, so a path ending in one gives an empty name.
TEST(LaunchCommand, BatchFileNamesTheWadWithoutItsDirectory)
{
    EXPECT_EQ(fileNameOf("C:\\GAMES\\LEVEL.WAD"), "LEVEL.WAD");
    EXPECT_EQ(fileNameOf("LEVEL.WAD"), "LEVEL.WAD");
    EXPECT_EQ(fileNameOf("..\\LEVEL.WAD"), "LEVEL.WAD");
    EXPECT_EQ(fileNameOf("DIR\\"), "");
    EXPECT_EQ(fileNameOf("A/B.WAD"), "A/B.WAD"); // only the backslash separates
}

} // namespace
} // namespace lvlshift
