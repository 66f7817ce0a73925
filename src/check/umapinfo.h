#pragma once

#include "check/wad_image.h"

#include <string>

namespace lvlshift::check
{

// The UMAPINFO lump that makes the converted DOOM I levels of the WAD play in UMAPINFO ports
// as they did in DOOM I: one entry for each converted level the WAD holds, none for the
// rest. Empty when the WAD holds no converted DOOM I level.
std::string umapinfoText(const WadImage& wad);

// A PWAD holding just that lump.
std::string companionWad(const std::string& umapinfo);

// The companion's file name beside the WAD: its name with "-umapinfo" added before the
// extension (upper case for an upper-case name).
std::string companionPath(const std::string& wadPath);
// The same for another companion: "-" and the kind (lower case) before the extension.
std::string companionPath(const std::string& wadPath, const std::string& kind);

} // namespace lvlshift::check
