#pragma once

#include "support/wad_builder.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lvlshift::testing
{

// One 26-byte SECTORS record.
std::string sector(std::string_view floor, std::string_view ceiling, std::int16_t special = 0,
                   std::int16_t tag = 0);
// One 14-byte LINEDEFS record.
std::string lineDef(std::int16_t special, std::int16_t tag = 0);
// One 10-byte THINGS record.
std::string thing(std::int16_t type);

// A TEXTURE1/TEXTURE2 lump: each texture 64x128 with patches by PNAMES index.
std::string textureLump(const std::vector<std::pair<std::string, std::vector<int>>>& textures);
std::string patchNamesLump(const std::vector<std::string>& names);

// The lumps of a level, each given or a harmless default.
struct LevelSpec
{
    std::string things{};
    std::string lineDefs{};
    std::string sideDefs{};
    std::string sectors{};
};
WadBuilder& addLevel(WadBuilder& builder, std::string_view marker, const LevelSpec& level);

struct CheckResult
{
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the built lvlshift-check in the directory; environment entries replace (or, with an
// empty value, remove) the caller's; HOME and the XDG directories point into the directory
// so that no IWAD of the machine is found unless a test asks for one.
CheckResult runCheck(const std::filesystem::path& directory, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& environment = {});

struct EngineRun
{
    std::vector<std::string> arguments; // the program first
    bool stillRunning = false;          // when its time was up
    int status = -1;
    std::string output{};
};

// Runs each command headless (dummy video and sound, its own HOME under directory), at most
// parallel at a time, and kills each after seconds.
void runEngines(std::vector<EngineRun>& runs, const std::filesystem::path& directory, int seconds,
                int parallel);
// The home, and working directory, of the run of that index: where an engine writes files
// such as its levelstat.txt.
std::filesystem::path engineHome(const std::filesystem::path& directory, std::size_t run);

// The lines an engine stopped or complained with ("Error", "not found", parse errors).
std::vector<std::string> engineErrors(const std::string& output);

std::filesystem::path findEngine(std::string_view name); // with the real-level helpers

} // namespace lvlshift::testing
