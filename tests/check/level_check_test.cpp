#include "check/level_check.h"

#include <utility>

#include <gtest/gtest.h>

namespace lvlshift::check
{
namespace
{

// The DOOM II map lvlshift makes of each DOOM I level, written out here: E1 to MAP01-MAP09,
// E2 to MAP12-MAP20, E3 to MAP21-MAP29; MAP10, MAP11 and MAP30-MAP32 come from none.
int expectedSlot(int episode, int map)
{
    if (map < 1 || map > 9 || episode < 1 || episode > 3)
    {
        return 0;
    }
    return episode == 1 ? map : (episode == 2 ? 11 + map : 20 + map);
}

TEST(LevelSlots, EveryDoomOneLevelHasItsDoomTwoMapAndBack)
{
    int converted = 0;
    for (int episode = 0; episode <= 9; ++episode)
    {
        for (int map = 0; map <= 10; ++map)
        {
            SCOPED_TRACE(::testing::Message() << "E" << episode << "M" << map);
            const int slot = doomTwoSlot(episode, map);
            EXPECT_EQ(slot, expectedSlot(episode, map));
            if (slot != 0)
            {
                ++converted;
                EXPECT_EQ(doomOneOfSlot(slot), std::make_pair(episode, map));
            }
        }
    }
    EXPECT_EQ(converted, 27);
    for (const int slot : {-1, 0, 10, 11, 30, 31, 32, 99, 100})
    {
        SCOPED_TRACE(slot);
        EXPECT_EQ(doomOneOfSlot(slot), std::make_pair(0, 0));
    }
}

} // namespace
} // namespace lvlshift::check
