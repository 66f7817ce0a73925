#pragma once

#include "support/wad_builder.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lvlshift::testing
{

// A level a real engine plays: rooms in a row from west to east, each 128 units deep, the
// player starting in the first one facing east. Walking east takes the player through the
// rooms in turn, across the line between each room and the next (the line's front faces
// west, the side the player comes from, as a teleporter needs).
struct CorridorRoom
{
    std::int16_t width = 128;
    std::int16_t floor = 0;
    std::int16_t ceiling = 128; // = floor: a closed door, which neither sight nor the player passes
    std::int16_t tag = 0;
    std::int16_t entrySpecial = 0; // of the line from the room before into this one
    std::int16_t entryTag = 0;
};

struct CorridorThing
{
    std::int16_t x = 0;
    std::int16_t y = 64;
    std::int16_t type = 1;
    std::int16_t flags = 7; // every skill
};

// The ten lumps of the level after its marker: THINGS, LINEDEFS, SIDEDEFS, VERTEXES, SEGS,
// SSECTORS, NODES (one node between each two rooms), SECTORS, REJECT, BLOCKMAP. Every wall
// is STARTAN3, every floor FLOOR4_8, every ceiling CEIL3_5: names of both games.
WadBuilder& addCorridor(WadBuilder& wad, std::string_view marker,
                        const std::vector<CorridorRoom>& rooms,
                        const std::vector<CorridorThing>& things);

// A DOOM 1.9 demo of player 1 at skill 3 on MAPxx that walks east for `tics` tics, pressing
// and releasing use in turn, which also moves every intermission on.
std::string walkingDemo(int map, int tics);

} // namespace lvlshift::testing
