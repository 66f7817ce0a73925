#pragma once

#include "check/conversion_rules.h"
#include "check/wad_image.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lvlshift::check
{

struct LevelPicture
{
    std::string fileName; // WAD name, "-", marker name, ".svg"
    std::string svg;
    int changedLines = 0;
    int stoppingLines = 0;
};

struct PictureSettings
{
    const std::set<std::string>* textures = nullptr; // the wall textures DOOM II knows
    const ConversionRules* rules = nullptr;          // to predict what converting changes
    bool keepLabels = false;
    const std::string* journal = nullptr; // the text of the WAD's own journal, when beside it
};

// One SVG picture per level of the WAD, drawn as an editor draws the map (one-sided lines
// solid, two-sided faint): the lines whose textures the conversion changed (after it: as its
// journal records them; before it: as the rules would) in one colour, those that would still
// stop DOOM II in another, each labelled with its texture names, a legend and the level's
// name. One <line> element per LINEDEF.
std::vector<LevelPicture> levelPictures(const std::string& wadFileName, const WadImage& wad,
                                        const PictureSettings& settings);

} // namespace lvlshift::check
