#include "check/corridor_support.h"

#include <algorithm>

namespace lvlshift::testing
{
namespace
{

constexpr std::int16_t depth = 128;
constexpr int blockSize = 128;
constexpr std::int16_t impassable = 1;
constexpr std::int16_t twoSided = 4;

struct Line
{
    int from = 0;
    int to = 0;
    std::int16_t flags = impassable;
    std::int16_t special = 0;
    std::int16_t tag = 0;
    int front = 0;
    int back = -1;
};

struct Seg
{
    int from = 0;
    int to = 0;
    int line = 0;
    int side = 0;
};

struct Point
{
    int x = 0;
    int y = 0;
};

// The BAM angle of an axis-aligned direction.
std::uint16_t angleOf(Point a, Point b)
{
    if (b.x > a.x)
    {
        return 0x0000;
    }
    if (b.y > a.y)
    {
        return 0x4000;
    }
    return b.x < a.x ? 0x8000 : 0xC000;
}

void append(std::string& bytes, std::initializer_list<int> values)
{
    for (const int value : values)
    {
        appendInt16(bytes, static_cast<std::int16_t>(value));
    }
}

} // namespace

WadBuilder& addCorridor(WadBuilder& wad, std::string_view marker,
                        const std::vector<CorridorRoom>& rooms,
                        const std::vector<CorridorThing>& things)
{
    const int count = static_cast<int>(rooms.size());
    std::vector<int> xs = {0};
    for (const auto& room : rooms)
    {
        xs.push_back(xs.back() + room.width);
    }
    // Vertex i is (xs[i], 0), vertex count + 1 + i is (xs[i], depth).
    std::vector<Point> vertexes;
    for (const int y : {0, int{depth}})
    {
        for (const int x : xs)
        {
            vertexes.push_back({x, y});
        }
    }
    const auto bottom = [](int i) { return i; };
    const auto top = [count](int i) { return count + 1 + i; };

    // Each line's right side is its front: walls face into their room, and the line between
    // two rooms runs south, so that its front is the western room.
    std::vector<Line> lines;
    std::vector<std::vector<Seg>> segsOf(static_cast<std::size_t>(count));
    const auto wall = [&](int room, int from, int to)
    {
        lines.push_back({from, to, impassable, 0, 0, room, -1});
        segsOf[static_cast<std::size_t>(room)].push_back(
            {from, to, static_cast<int>(lines.size()) - 1, 0});
    };
    for (int i = 0; i < count; ++i)
    {
        wall(i, bottom(i + 1), bottom(i));
        wall(i, top(i), top(i + 1));
    }
    wall(0, bottom(0), top(0));
    wall(count - 1, top(count), bottom(count));
    for (int i = 1; i < count; ++i)
    {
        const auto& room = rooms[static_cast<std::size_t>(i)];
        lines.push_back({top(i), bottom(i), twoSided, room.entrySpecial, room.entryTag, i - 1, i});
        const int line = static_cast<int>(lines.size()) - 1;
        segsOf[static_cast<std::size_t>(i - 1)].push_back({top(i), bottom(i), line, 0});
        segsOf[static_cast<std::size_t>(i)].push_back({bottom(i), top(i), line, 1});
    }

    std::string thingBytes;
    for (const auto& thing : things)
    {
        append(thingBytes, {thing.x, thing.y, 0, thing.type, thing.flags}); // facing east
    }
    std::string lineBytes;
    std::string sideBytes;
    for (const auto& line : lines)
    {
        const int front = static_cast<int>(sideBytes.size() / 30);
        const bool oneSided = line.back < 0;
        sideBytes += sideDef("STARTAN3", "STARTAN3", oneSided ? "STARTAN3" : "-", 0, 0,
                             static_cast<std::int16_t>(line.front));
        if (!oneSided)
        {
            sideBytes +=
                sideDef("STARTAN3", "STARTAN3", "-", 0, 0, static_cast<std::int16_t>(line.back));
        }
        append(lineBytes, {line.from, line.to, line.flags, line.special, line.tag, front,
                           oneSided ? -1 : front + 1});
    }
    std::string vertexBytes;
    for (const auto& v : vertexes)
    {
        append(vertexBytes, {v.x, v.y});
    }
    // Each room is convex: one subsector, its segs the lines around it.
    std::string segBytes;
    std::string subsectorBytes;
    int firstSeg = 0;
    for (const auto& segs : segsOf)
    {
        for (const auto& seg : segs)
        {
            const auto angle = angleOf(vertexes[static_cast<std::size_t>(seg.from)],
                                       vertexes[static_cast<std::size_t>(seg.to)]);
            append(segBytes,
                   {seg.from, seg.to, static_cast<std::int16_t>(angle), seg.line, seg.side, 0});
        }
        append(subsectorBytes, {static_cast<int>(segs.size()), firstSeg});
        firstSeg += static_cast<int>(segs.size());
    }
    // Node k parts room k (its left child, west of the line x = xs[k + 1] running north)
    // from the rooms east of it; the last node written is the root, the one of room 0.
    std::string nodeBytes;
    for (int k = count - 2; k >= 0; --k)
    {
        const int x = xs[static_cast<std::size_t>(k + 1)];
        const int east = k == count - 2 ? (0x8000 | (count - 1)) : (count - 3 - k);
        append(nodeBytes, {x, 0, 0, depth});
        append(nodeBytes, {depth, 0, x, xs.back()});
        append(nodeBytes, {depth, 0, xs[static_cast<std::size_t>(k)], x});
        appendInt16(nodeBytes, static_cast<std::int16_t>(east));
        appendInt16(nodeBytes, static_cast<std::int16_t>(0x8000 | k));
    }
    std::string sectorBytes;
    for (const auto& room : rooms)
    {
        append(sectorBytes, {room.floor, room.ceiling});
        sectorBytes += name8("FLOOR4_8") + name8("CEIL3_5");
        append(sectorBytes, {192, 0, room.tag});
    }
    // Every block lists the lines whose bounding box touches it, which is all the engine's
    // collision code needs (it tests each line it finds against the real segment).
    const int originX = -8;
    const int originY = -8;
    const int columns = (xs.back() - originX) / blockSize + 1;
    const int rows = (depth - originY) / blockSize + 1;
    std::string offsets;
    std::string lists;
    const int firstList = 4 + columns * rows;
    for (int row = 0; row < rows; ++row)
    {
        for (int column = 0; column < columns; ++column)
        {
            const int x0 = originX + column * blockSize;
            const int y0 = originY + row * blockSize;
            appendInt16(offsets,
                        static_cast<std::int16_t>(firstList + static_cast<int>(lists.size() / 2)));
            appendInt16(lists, 0);
            for (std::size_t i = 0; i < lines.size(); ++i)
            {
                const Point a = vertexes[static_cast<std::size_t>(lines[i].from)];
                const Point b = vertexes[static_cast<std::size_t>(lines[i].to)];
                if (std::max(a.x, b.x) >= x0 && std::min(a.x, b.x) < x0 + blockSize &&
                    std::max(a.y, b.y) >= y0 && std::min(a.y, b.y) < y0 + blockSize)
                {
                    appendInt16(lists, static_cast<std::int16_t>(i));
                }
            }
            appendInt16(lists, -1);
        }
    }
    std::string blockmap;
    append(blockmap, {originX, originY, columns, rows});
    blockmap += offsets + lists;

    return wad.lump(marker)
        .lump("THINGS", thingBytes)
        .lump("LINEDEFS", lineBytes)
        .lump("SIDEDEFS", sideBytes)
        .lump("VERTEXES", vertexBytes)
        .lump("SEGS", segBytes)
        .lump("SSECTORS", subsectorBytes)
        .lump("NODES", nodeBytes)
        .lump("SECTORS", sectorBytes)
        .lump("REJECT", std::string(static_cast<std::size_t>((count * count + 7) / 8), '\0'))
        .lump("BLOCKMAP", blockmap);
}

std::string walkingDemo(int map, int tics)
{
    // Version 1.9, skill 3, episode 1, the map, no deathmatch, respawn, fast or nomonsters,
    // player 1 the console player and the only one.
    std::string demo = {109, 2, 1, static_cast<char>(map), 0, 0, 0, 0, 0, 1, 0, 0, 0};
    constexpr char walk = 25;
    constexpr char use = 2;
    for (int tic = 0; tic < tics; ++tic)
    {
        demo += {walk, 0, 0, tic % 2 == 0 ? use : char{0}};
    }
    demo += '\x80';
    return demo;
}

} // namespace lvlshift::testing
