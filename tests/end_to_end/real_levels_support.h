#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lvlshift::testing
{

// A lump of a whole WAD read into memory; name is the 8-byte field as stored.
struct Lump
{
    std::string name;
    std::string data;
};

// Every lump of a WAD, in directory order; throws when the file is missing or damaged.
std::vector<Lump> readWadLumps(const std::filesystem::path& path);
std::string wadBytes(std::string_view type, const std::vector<Lump>& lumps);

// A name field as the engine looks it up: up to its first NUL, without regard to case.
std::string engineName(std::string_view field);

struct TextureSize
{
    int width = 0;
    int height = 0;
};

// One game's texture names with sizes, in its lump order.
struct TextureFacts
{
    std::vector<std::string> order;
    std::map<std::string, TextureSize> sizes;

    bool has(const std::string& name) const
    {
        return sizes.count(name) != 0;
    }
};

// "NAME WIDTH HEIGHT" lines.
TextureFacts readTextureFacts(const std::filesystem::path& path);

// The textures a TEXTURE1 or TEXTURE2 lump defines.
TextureFacts texturesOfLump(std::string_view lump);

// A TEXTURE1 lump holding only the given names, in that order, each with its definition
// from the given lumps (so it still fits their PNAMES); throws when one is missing.
std::string cutTextureLump(const std::vector<std::string_view>& lumps,
                           const std::vector<std::string>& names);

// Of the textures both games define with one size, the nearest to the size asked for (by
// the sum of the width and height differences; on a tie the first in DOOM II's order).
std::string nearestCommonTexture(TextureSize size, const TextureFacts& doomOne,
                                 const TextureFacts& doomTwo);

// The real games as the Debian packages freedoom and chocolate-doom install them.
struct Games
{
    std::filesystem::path freedoomOne;
    std::filesystem::path freedoomTwo;
    std::filesystem::path engine;
    std::string missing; // what is not installed; empty when all of it is
};

Games findGames();

// E1M1-E3M9 of freedoom1.wad, each marker with its ten lumps, then the music of those
// levels and the demos. Texture names that neither game has are replaced by the nearest
// texture of both games, so that what is left to convert are DOOM I names.
struct FreedoomFixture
{
    std::string wad;
    int levels = 0;
    std::set<std::string> replaced; // the Freedoom-only names swapped out
};

FreedoomFixture buildFreedoomFixture(const std::vector<Lump>& freedoomOne,
                                     const TextureFacts& doomOne, const TextureFacts& doomTwo);

// The names each level's SIDEDEFS use, by level marker; a name counts once per field.
using NameUses = std::map<std::string, std::map<std::string, int>>;

NameUses sideDefNamesByLevel(const std::vector<Lump>& lumps);

// Map numbers of the MAPxx markers, in directory order.
std::vector<int> doomTwoMaps(const std::vector<Lump>& lumps);

struct LevelRun
{
    int map = 0;
    bool stillRunning = false; // when its time was up
    int status = -1;           // exit status (or 128 + signal) when it ended before
    std::string output;
};

// Starts the engine headless on each map, at most `parallel` at a time, and kills each one
// after `seconds`. The engine loads every texture a level's sidedefs name before its
// first tic, and stops with an error when one is missing.
std::vector<LevelRun> runLevels(const Games& games, const std::filesystem::path& directory,
                                const std::vector<std::filesystem::path>& pwads,
                                const std::vector<int>& maps, int seconds, int parallel);

// An engine by its program name, on PATH or in /usr/games; empty when not installed.
std::filesystem::path findEngine(std::string_view name);

// Runs a command line as a user types it (the engine named first; `-nosound` is added) in
// `directory`, with the engine kept off any display, and kills it after `seconds`.
LevelRun runCommandLine(const std::vector<std::string>& arguments,
                        const std::filesystem::path& directory, int seconds);

} // namespace lvlshift::testing
