#pragma once

#include <span>
#include <string_view>

namespace lvlshift::check
{

// DOOM II's names as the repository lists them (data/facts), built into the program for a
// check without a DOOM II IWAD at hand.
std::span<const std::string_view> builtinDoomTwoTextures(); // TEXTURE1, lump order
std::span<const std::string_view> builtinDoomTwoPatches();  // PNAMES, lump order
std::span<const std::string_view> builtinDoomTwoFlats();

} // namespace lvlshift::check
