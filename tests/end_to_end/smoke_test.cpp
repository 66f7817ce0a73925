/*
 * Converts a small WAD and restores it by running the real program twice in one directory, so the
 * second run works on what the first left behind, and expects the original bytes back.
 */
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/wad_builder.h"

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

TEST(ConversionRoundTrip, RestoreGivesBackTheOriginalBytes)
{
    TempDir dir;
    const std::string original =
        WadBuilder()
            .level("E1M1", sideDef("STARTAN1", "-", "-") + sideDef("-", "-", "BROWN1"))
            .lump("D_E1M1", "MUS")
            .bytes();
    dir.write("LEVEL.WAD", original);
    dir.write("LVLSHIFT.DAT", "#T STARTAN1 STARTAN3\r\n#T BROWN1   BROWN96\r\n");

    const auto converted = runLvlShift(dir.path(), {"level.wad", "/q"});
    EXPECT_EQ(converted.status, 0) << converted.output;
    EXPECT_EQ(converted.output, "");
    const std::string after = dir.read("LEVEL.WAD");
    EXPECT_EQ(after.size(), original.size());
    // Without this check a conversion that changed nothing would also pass the round trip below.
    EXPECT_NE(after, original);

    const auto restored = runLvlShift(dir.path(), {"level.wad", "/q", "/r"});
    EXPECT_EQ(restored.status, 0) << restored.output;
    EXPECT_EQ(dir.read("LEVEL.WAD"), original);
}

} // namespace
} // namespace lvlshift::testing
