#pragma once

#include "check/wad_image.h"

#include <optional>
#include <string>
#include <vector>

// --textures and --label-wad: the texture WADs made from the user's own IWADs.
namespace lvlshift::check
{

struct TextureCommand
{
    std::optional<std::string> doomOne; // --doom1
    std::optional<std::string> iwad;    // --iwad
    bool force = false;
    std::vector<std::string> wads;
};

// Writes WAD-textures.wad beside each converted WAD. Exit status 0, 1 (problems named) or 2.
int writeTexturesCompanions(const TextureCommand& command);

// Writes Dm1Label.WAD in the current directory.
int writeLabelWad(const TextureCommand& command);

// The textures companion lying beside the WAD, read into companion; its path, or empty when
// there is none that can be read as a WAD.
std::string texturesCompanionBeside(const std::string& wadPath, WadImage& companion);

// The DOOM I IWAD where chocolate-doom looks: doom.wad, doomu.wad, doom1.wad in each of the
// directories, then freedoom1.wad; candidates that are no usable DOOM I IWAD are passed over.
std::optional<std::string> findDoomOneIwad();

} // namespace lvlshift::check
