#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The binary TEXTURE1/TEXTURE2 and PNAMES lumps, read and written whole. No run state: what
// reads a lump takes its bytes, what writes one gives them back.
namespace lvlshift::check
{

// One patch of a texture as stored: where it lies, and its PNAMES index.
struct TexturePatch
{
    std::int16_t originX = 0;
    std::int16_t originY = 0;
    std::int16_t patch = 0;
    std::int16_t stepDir = 0;  // unused by the engines, kept for a byte-exact round trip
    std::int16_t colormap = 0; // likewise
};

struct Texture
{
    std::string name; // as the engine compares it: up to the first NUL, upper case
    std::int32_t masked = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::int32_t columnDirectory = 0; // obsolete, kept for the round trip
    std::vector<TexturePatch> patches;
};

// What a reader made of a lump. A lump that cannot be read whole gives the definitions it
// could read and one problem line for each fault; it never reads outside the lump.
struct TextureLumpRead
{
    std::vector<Texture> textures;
    std::vector<std::string> problems;
};
struct PatchNamesRead
{
    std::vector<std::string> names; // engine form, as Texture::name
    std::vector<std::string> problems;
};

TextureLumpRead readTextureLump(std::string_view lump);
PatchNamesRead readPatchNames(std::string_view lump);

// The lumps as the engines read them: a count, an offset table, then the definitions in order.
// Names are written as given, NUL-padded to 8 bytes.
std::string writeTextureLump(const std::vector<Texture>& textures);
std::string writePatchNames(const std::vector<std::string>& names);

} // namespace lvlshift::check
