#pragma once

#include "check/texture_lumps.h"
#include "check/wad_image.h"
#include "check/wad_writer.h"

#include <set>
#include <string>
#include <vector>

// The two texture WADs that make DOOM I levels load under DOOM II: the textures companion of
// a WAD with textures of its own (loaded after it), and the label WAD Dm1Label.WAD (loaded
// before a WAD without them). Both hold DOOM II's own definitions first, unchanged and in
// their order, so that texture 0 stays DOOM II's and every switch texture is defined; what
// they add comes after, with its patches appended to DOOM II's PNAMES.
namespace lvlshift::check
{

// One game's or one WAD's texture definitions, each patch named.
struct NamedTexture
{
    Texture texture;
    std::vector<std::string> patches; // PNAMES name of each patch, in definition order
    bool inTexture2 = false;
};

struct TextureSource
{
    std::vector<NamedTexture> textures; // TEXTURE1, then TEXTURE2
    std::vector<std::string> patchNames;
    bool hasTexture1 = false;
    bool hasTexture2 = false;
    bool hasPatchNames = false;
    std::vector<std::string> problems; // unreadable lumps, patch numbers outside PNAMES
};

// The definitions in force in the WAD alone; a TEXTURE lump without PNAMES of the WAD indexes
// fallbackPatchNames, as it does in the engine.
TextureSource textureSource(const WadImage& wad,
                            const std::vector<std::string>& fallbackPatchNames = {});

struct TextureWad
{
    std::vector<NewLump> lumps; // empty: nothing to write
    bool loads = true;          // every texture the levels use is defined, every patch found
    int doomTwoTextures = 0;
    int ownTextures = 0;     // the WAD's own definitions taken (new names and redefinitions)
    int doomOneTextures = 0; // definitions taken from the DOOM I IWAD
    int copiedPatches = 0;   // patch lumps copied from the DOOM I IWAD
    std::vector<std::string> problems; // findings: what is missing, what stops loading
    std::vector<std::string> notes;    // said, but no fault
};

// The companion for the converted WAD; doomOne may be null (no DOOM I IWAD at hand).
TextureWad texturesCompanion(const WadImage& wad, const WadImage& doomTwo, const WadImage* doomOne);

// Dm1Label.WAD: DOOM II's definitions and every DOOM I definition of a name DOOM II lacks.
TextureWad labelWad(const WadImage& doomTwo, const WadImage& doomOne);

// The names the levels' SIDEDEFS give their walls, as the engine looks them up.
std::set<std::string> wallTexturesUsed(const WadImage& wad);

// The textures companion's file name beside the WAD, as the UMAPINFO companion's.
std::string texturesCompanionPath(const std::string& wadPath);

} // namespace lvlshift::check
