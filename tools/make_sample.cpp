// Writes the sample DOOM I PWAD that the README converts: two small levels of episode 1 that
// a vanilla engine can play, each one convex room whose walls use DOOM I-only textures, their
// music, a demo and a sky patch of its own. With a directory as well, it also writes there
// two stand-in IWADs for the README's texture examples, doom.wad and doom2.wad: a few
// textures of the sample's names, drawn here, as DOOM I and DOOM II define them.
#include "../tests/support/wad_builder.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{

using namespace lvlshift::testing;

struct Point
{
    int x = 0;
    int y = 0;
};

struct Wall
{
    const char* upper;
    const char* lower;
    const char* middle;
};

struct Room
{
    std::vector<Point> corners; // clockwise, so that each wall's right side faces inward
    std::vector<Wall> walls;    // one per corner: the wall from it to the next corner
    const char* floor;
    const char* ceiling;
    std::int16_t ceilingHeight;
};

constexpr int blockSize = 128;

// Whether the segment a-b passes through the box [x0, x1] x [y0, y1] (Liang-Barsky).
bool crossesBox(Point a, Point b, double x0, double y0, double x1, double y1)
{
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
    for (int i = 0; i < 4; ++i)
    {
        if (p[i] == 0.0)
        {
            if (q[i] < 0.0)
            {
                return false;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
        {
            t0 = std::max(t0, t);
        }
        else
        {
            t1 = std::min(t1, t);
        }
        if (t0 > t1)
        {
            return false;
        }
    }
    return true;
}

// The blockmap: a grid of 128-unit blocks over the level, each with the list of linedefs
// that pass through it, as the engine's collision code reads it.
std::string blockmap(const std::vector<Point>& corners)
{
    int minX = corners[0].x;
    int minY = corners[0].y;
    int maxX = minX;
    int maxY = minY;
    for (const auto& c : corners)
    {
        minX = std::min(minX, c.x);
        minY = std::min(minY, c.y);
        maxX = std::max(maxX, c.x);
        maxY = std::max(maxY, c.y);
    }
    const int originX = minX - 8;
    const int originY = minY - 8;
    const int columns = (maxX - originX) / blockSize + 1;
    const int rows = (maxY - originY) / blockSize + 1;
    std::vector<std::string> lists;
    for (int row = 0; row < rows; ++row)
    {
        for (int column = 0; column < columns; ++column)
        {
            const double x0 = originX + column * blockSize;
            const double y0 = originY + row * blockSize;
            std::string list;
            appendInt16(list, 0); // every list starts with a zero
            for (std::size_t i = 0; i < corners.size(); ++i)
            {
                const Point a = corners[i];
                const Point b = corners[(i + 1) % corners.size()];
                if (crossesBox(a, b, x0, y0, x0 + blockSize - 1, y0 + blockSize - 1))
                {
                    appendInt16(list, static_cast<std::int16_t>(i));
                }
            }
            appendInt16(list, -1);
            lists.push_back(list);
        }
    }
    std::string header;
    appendInt16(header, static_cast<std::int16_t>(originX));
    appendInt16(header, static_cast<std::int16_t>(originY));
    appendInt16(header, static_cast<std::int16_t>(columns));
    appendInt16(header, static_cast<std::int16_t>(rows));
    std::string body;
    const std::size_t firstList = 4 + lists.size(); // in 16-bit words
    std::string offsets;
    for (const auto& list : lists)
    {
        appendInt16(offsets, static_cast<std::int16_t>(firstList + body.size() / 2));
        body += list;
    }
    return header + offsets + body;
}

// The BAM angle of the direction from a to b, for the axis-aligned and 45-degree walls used.
std::int16_t angleOf(Point a, Point b)
{
    const int dx = (b.x > a.x) - (b.x < a.x);
    const int dy = (b.y > a.y) - (b.y < a.y);
    const int eighths[3][3] = {{5, 4, 3}, {6, 0, 2}, {7, 0, 1}}; // [dx + 1][dy + 1]
    return static_cast<std::int16_t>(eighths[dx + 1][dy + 1] * 0x2000);
}

// One convex room is one subsector: it needs no BSP node, and its segs are its walls.
void addLevel(WadBuilder& wad, const char* marker, const Room& room, Point start)
{
    const auto count = room.corners.size();
    std::string things;
    for (const int value : {start.x, start.y, 90, 1, 7}) // player 1, facing north, all skills
    {
        appendInt16(things, static_cast<std::int16_t>(value));
    }
    std::string lineDefs;
    std::string sideDefs;
    std::string vertexes;
    std::string segs;
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto next = static_cast<std::int16_t>((i + 1) % count);
        const auto self = static_cast<std::int16_t>(i);
        for (const int value : {int{self}, int{next}, 1, 0, 0, int{self}, -1}) // impassable
        {
            appendInt16(lineDefs, static_cast<std::int16_t>(value));
        }
        const Wall& wall = room.walls[i];
        sideDefs += sideDef(wall.upper, wall.lower, wall.middle);
        appendInt16(vertexes, static_cast<std::int16_t>(room.corners[i].x));
        appendInt16(vertexes, static_cast<std::int16_t>(room.corners[i].y));
        const auto angle = angleOf(room.corners[i], room.corners[(i + 1) % count]);
        for (const int value : {int{self}, int{next}, int{angle}, int{self}, 0, 0})
        {
            appendInt16(segs, static_cast<std::int16_t>(value));
        }
    }
    std::string subsectors;
    appendInt16(subsectors, static_cast<std::int16_t>(count));
    appendInt16(subsectors, 0);
    std::string sectors;
    appendInt16(sectors, 0);
    appendInt16(sectors, room.ceilingHeight);
    sectors += name8(room.floor) + name8(room.ceiling);
    for (const int value : {160, 0, 0}) // light, special, tag
    {
        appendInt16(sectors, static_cast<std::int16_t>(value));
    }
    wad.lump(marker)
        .lump("THINGS", things)
        .lump("LINEDEFS", lineDefs)
        .lump("SIDEDEFS", sideDefs)
        .lump("VERTEXES", vertexes)
        .lump("SEGS", segs)
        .lump("SSECTORS", subsectors)
        .lump("NODES")
        .lump("SECTORS", sectors)
        .lump("REJECT", std::string(1, '\0')) // one sector sees itself
        .lump("BLOCKMAP", blockmap(room.corners));
}

// A MUS song with no instruments whose score ends at once: silence a player can load.
std::string silentSong()
{
    std::string song = "MUS\x1A";
    for (const int value : {1, 16, 1, 0, 0, 0}) // score length and start, channels, ...
    {
        appendInt16(song, static_cast<std::int16_t>(value));
    }
    return song + "\x60"; // score end
}

// A picture in the patch format, one post per column, every column alike: row y has the
// colour colourOfRow(y).
template <typename ColourOfRow>
std::string columnPatch(int width, int height, ColourOfRow colourOfRow)
{
    std::string patch;
    for (const int value : {width, height, 0, 0})
    {
        appendInt16(patch, static_cast<std::int16_t>(value));
    }
    const int columnSize = 4 + height + 1;
    for (int x = 0; x < width; ++x)
    {
        appendInt32(patch, static_cast<std::int32_t>(8 + 4 * width + x * columnSize));
    }
    for (int x = 0; x < width; ++x)
    {
        patch += std::string("\x00", 1) + static_cast<char>(height) + '\0';
        for (int y = 0; y < height; ++y)
        {
            patch += static_cast<char>(colourOfRow(y));
        }
        patch += std::string("\x00\xFF", 2);
    }
    return patch;
}

// A 256 x 128 sky of its own: a gradient through the blues.
std::string skyPatch()
{
    return columnPatch(256, 128, [](int y) { return 192 + y / 8; });
}

// A 64 x 128 wall patch of one colour.
std::string wallPatch(int colour)
{
    return columnPatch(64, 128, [colour](int) { return colour; });
}

// A TEXTURE1 lump: each texture 64 x 128, made of one patch by PNAMES index.
std::string textureLump(const std::vector<std::pair<std::string, int>>& textures)
{
    std::string lump;
    appendInt32(lump, static_cast<std::int32_t>(textures.size()));
    const std::size_t entry = 22 + 10;
    for (std::size_t i = 0; i < textures.size(); ++i)
    {
        appendInt32(lump, static_cast<std::int32_t>(4 + 4 * textures.size() + entry * i));
    }
    for (const auto& [name, patch] : textures)
    {
        lump += name8(name);
        appendInt32(lump, 0);
        appendInt16(lump, 64);
        appendInt16(lump, 128);
        appendInt32(lump, 0);
        appendInt16(lump, 1);
        for (const int value : {0, 0, patch, 1, 0})
        {
            appendInt16(lump, static_cast<std::int16_t>(value));
        }
    }
    return lump;
}

std::string patchNamesLump(const std::vector<std::string>& names)
{
    std::string lump;
    appendInt32(lump, static_cast<std::int32_t>(names.size()));
    for (const auto& name : names)
    {
        lump += name8(name);
    }
    return lump;
}

WadBuilder& flats(WadBuilder& wad)
{
    wad.lump("F_START");
    for (const char* flat : {"FLOOR4_8", "CEIL3_5", "FLAT14", "F_SKY1"})
    {
        wad.lump(flat, std::string(4096, '\x60'));
    }
    return wad.lump("F_END");
}

// DOOM II's stand-in defines the names the conversion gives the sample's walls and those of
// both games; DOOM I's the sample's own, the DOOM I-only ones each with a patch of its own.
bool writeStandIns(const std::string& directory)
{
    WadBuilder doomTwo;
    doomTwo.type("IWAD").lump("MAP01");
    std::vector<std::pair<std::string, int>> doomTwoTextures;
    for (const char* name : {"AASHITTY", "STARTAN3", "COMPWERD", "DOOR3", "LITE5", "STEP6",
                             "SKINMET1", "BRNSMALC", "TEKWALL6", "SP_ROCK1", "BROWN96", "SKY1"})
    {
        doomTwoTextures.emplace_back(name, std::string(name) == "SKY1" ? 1 : 0);
    }
    doomTwo.lump("TEXTURE1", textureLump(doomTwoTextures))
        .lump("PNAMES", patchNamesLump({"D2WALL", "RSKY1"}))
        .lump("D2WALL", wallPatch(0x60))
        .lump("RSKY1", skyPatch());
    flats(doomTwo);

    WadBuilder doomOne;
    doomOne.type("IWAD").lump("E1M1");
    std::vector<std::pair<std::string, int>> doomOneTextures = {
        {"AASTINKY", 0}, {"DOOR3", 0}, {"STEP6", 0}, {"BROWN96", 0}};
    std::vector<std::string> patchNames = {"D2WALL"};
    for (const char* name :
         {"STARTAN1", "COMPUTE2", "LITE4", "SKINTEK1", "BRNBIGC", "TEKWALL5", "SP_ROCK2"})
    {
        doomOneTextures.emplace_back(name, static_cast<int>(patchNames.size()));
        patchNames.push_back("D1WALL" + std::to_string(patchNames.size()));
    }
    doomOne.lump("TEXTURE1", textureLump(doomOneTextures))
        .lump("PNAMES", patchNamesLump(patchNames))
        .lump("D2WALL", wallPatch(0x60));
    for (std::size_t i = 1; i < patchNames.size(); ++i)
    {
        doomOne.lump(patchNames[i], wallPatch(0x40 + static_cast<int>(i) * 8));
    }
    flats(doomOne);

    std::ofstream two(directory + "/doom2.wad", std::ios::binary);
    two << doomTwo.bytes();
    std::ofstream one(directory + "/doom.wad", std::ios::binary);
    one << doomOne.bytes();
    return static_cast<bool>(two) && static_cast<bool>(one);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2 && argc != 3)
    {
        std::cerr << "usage: make_sample OUTPUT.WAD [IWAD-DIRECTORY]\n";
        return 2;
    }
    if (argc == 3 && !writeStandIns(argv[2]))
    {
        return 1;
    }
    const Room hall = {
        {{0, 0}, {0, 512}, {256, 768}, {512, 512}, {512, 0}},
        {{"-", "-", "STARTAN1"},
         {"COMPUTE2", "STARTAN1", "COMPUTE2"},
         {"-", "-", "DOOR3"},
         {"LITE4", "STEP6", "LITE4"},
         {"-", "-", "STARTAN1"}},
        "FLOOR4_8",
        "CEIL3_5",
        128,
    };
    const Room yard = {
        {{0, 0}, {0, 384}, {384, 384}, {384, 0}},
        {{"-", "-", "SKINTEK1"},
         {"BRNBIGC", "-", "TEKWALL5"},
         {"-", "-", "TEKWALL5"},
         {"SP_ROCK2", "-", "BROWN96"}},
        "FLAT14",
        "F_SKY1", // open to the sky, drawn from the sky patch
        160,
    };
    WadBuilder wad;
    addLevel(wad, "E1M1", hall, {256, 128});
    addLevel(wad, "E1M2", yard, {192, 96});
    std::string demo = std::string("\x6D\x02\x01\x01\x00\x01\x00\x00\x00\x00\x00\x00\x00", 13) +
                       std::string("\x80", 1);
    wad.lump("D_E1M1", silentSong())
        .lump("D_E1M2", silentSong())
        .lump("DEMO1", demo)
        .lump("P_START")
        .lump("SKY1", skyPatch())
        .lump("P_END");
    std::ofstream out(argv[1], std::ios::binary);
    out << wad.bytes();
    return out ? 0 : 1;
}
