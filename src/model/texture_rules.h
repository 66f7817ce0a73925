#pragma once

#include "model/lump_names.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace lvlshift
{

// What one run can hold: the slots of its tables. A data file or journal with more rules
// than these keeps the first ones.
constexpr int mapSlots = 61;
constexpr int musicSlots = 61;
constexpr int demoSlots = 4;
constexpr int textureSlots = 201;
constexpr int patchSlots = 401;
constexpr int letterCount = 26;
// Every directory entry a conversion can rename: markers, music, demos and patches.
constexpr int renameSlots = mapSlots + musicSlots + demoSlots + patchSlots;
constexpr std::string_view defaultDataName = "LvlShift.DAT";

struct TextureRule
{
    std::string fromName = std::string(nameSize, '\0');
    std::string toName = std::string(nameSize, '\0');
    char ruleType = 'T';
};

struct PatchRule
{
    std::string fromName = std::string(nameSize, '\0');
    std::string toName = std::string(nameSize, '\0');
    std::int32_t entryOffset = 0;
    // The WAD already holds a lump under the new name: renaming would leave two lumps of
    // one name, which no restore could tell apart.
    bool targetPresent = false;
};

} // namespace lvlshift
