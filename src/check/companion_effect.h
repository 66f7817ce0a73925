#pragma once

#include "check/level_check.h"
#include "check/wad_image.h"

#include <string>

namespace lvlshift::check
{

// Marks the findings that the companion beside the WAD makes play as in DOOM I in the
// UMAPINFO ports: only where its entry for the level is the one --umapinfo writes for the WAD
// as it is now. A companion without a readable UMAPINFO lump, or with entries that differ,
// adds a finding of its own and fixes nothing of those levels. companionBytes is the whole
// companion file.
void applyCompanion(WadReport& report, const WadImage& wad, const std::string& companionBytes);

} // namespace lvlshift::check
