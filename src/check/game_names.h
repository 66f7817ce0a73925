#pragma once

#include "check/wad_image.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lvlshift::check
{

// What the DOOM II IWAD brings to an engine: its texture definitions, its PNAMES, the names
// of its lumps and of its flats.
struct GameNames
{
    std::string source;   // for the report: where the names came from
    std::string iwadPath; // empty for the built-in lists
    std::vector<TextureDefinition> texture1;
    std::optional<std::vector<TextureDefinition>> texture2;
    std::vector<std::string> patchNames;
    std::set<std::string> lumps;
    std::set<std::string> flats; // between F_START and F_END
    bool builtIn = false;        // texture definitions then carry no patches
};

GameNames builtinGameNames();

enum class IwadProblem
{
    none,
    unreadable,
    damaged,
    notDoomTwo, // no MAP01, or no TEXTURE1 and PNAMES
};
// The names of an IWAD file; problem tells why there are none.
std::optional<GameNames> iwadGameNames(const std::string& path, IwadProblem& problem);

// The DOOM II IWAD where chocolate-doom looks for one: the current directory, DOOMWADDIR,
// DOOMWADPATH, then the XDG data directories and the usual system places; in each, doom2.wad
// before freedoom2.wad. Candidates that are no usable DOOM II IWAD are passed over.
std::optional<GameNames> findIwadGameNames();

// Freedoom's DOOM II IWAD defines DOOM I's textures as well: what loads with it may not load
// with doom2.wad.
bool isFreedoomTwo(const std::string& path);
inline constexpr const char* freedoomTwoNote =
    "freedoom2.wad holds DOOM I's textures too: the verdict holds for Freedoom, not for DOOM II";

// The directories in the order they are searched.
std::vector<std::string> iwadSearchDirectories();

} // namespace lvlshift::check
