// The built-in lists stand in for doom2.wad when none is at hand.

#include "check/game_names.h"

#include "end_to_end/real_levels_support.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

// Pins the built-in DOOM II name lists by their sizes and first entries, then compares them with a
// real freedoom2.wad where that is installed. Textures and flats are looked up by name, patches by
// position.
TEST(BuiltinNames, HoldDoomTwosListsWhole)
{
    const auto names = check::builtinGameNames();
    EXPECT_TRUE(names.builtIn);
    EXPECT_EQ(names.texture1.size(), 428U);
    EXPECT_EQ(names.patchNames.size(), 469U);
    EXPECT_EQ(names.flats.size(), 145U);
    EXPECT_EQ(names.texture1.front().name, "AASHITTY");
    EXPECT_EQ(names.patchNames[0], "BODIES");
}

TEST(BuiltinNames, AgreeWithFreedoomTwo)
{
    const std::filesystem::path iwad = "/usr/share/games/doom/freedoom2.wad";
    if (!std::filesystem::exists(iwad))
    {
        GTEST_SKIP() << "needs freedoom2.wad (package freedoom)";
    }
    check::IwadProblem problem = check::IwadProblem::none;
    const auto real = check::iwadGameNames(iwad.string(), problem);
    ASSERT_TRUE(real.has_value());
    const auto builtIn = check::builtinGameNames();
    std::set<std::string> realTextures;
    for (const auto& texture : real->texture1)
    {
        realTextures.insert(texture.name);
    }
    // One direction only: names that freedoom2.wad has beyond the built-in ones fail nothing.
    for (const auto& texture : builtIn.texture1)
    {
        EXPECT_EQ(realTextures.count(texture.name), 1U) << texture.name;
    }
    for (const auto& flat : builtIn.flats)
    {
        EXPECT_EQ(real->flats.count(flat), 1U) << flat << " is no flat of freedoom2.wad";
    }
    // freedoom2.wad's PNAMES starts with DOOM II's.
    ASSERT_GE(real->patchNames.size(), builtIn.patchNames.size());
    // The order counts here, because TEXTURE1 refers to a patch by its index in PNAMES; the size
    // assertion above keeps i in range.
    for (std::size_t i = 0; i < builtIn.patchNames.size(); ++i)
    {
        EXPECT_EQ(engineName(real->patchNames[i]), builtIn.patchNames[i]) << i;
    }
}

} // namespace
} // namespace lvlshift::testing
