#pragma once

#include "check/conversion_rules.h"
#include "check/game_names.h"
#include "check/wad_image.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lvlshift::check
{

// One thing the check found. text is the line a person reads; fields carry the same facts
// for scripts, each value already written as JSON.
struct Finding
{
    std::string kind;
    std::string text;
    std::vector<std::pair<std::string, std::string>> fields;
    bool stopsLoading = false;
    bool fixedByCompanion = false; // the companion beside the WAD makes it play as in DOOM I
};

struct AfterConversion
{
    bool loads = false;
    std::vector<Finding> findings;
};

struct LevelReport
{
    std::string map; // the marker's name in the WAD
    int slot = 0;    // DOOM II map number it is (or becomes); 0 when it has none
    bool loads = false;
    std::vector<Finding> findings;
    std::optional<AfterConversion> afterConversion; // for a level not converted yet
};

struct WadReport
{
    std::string file;
    std::string names; // where DOOM II's names came from
    bool converted = false;
    bool fromDoomOne = false; // holds DOOM I levels, or lvlshift's journal or companion
    bool loads = false;
    std::vector<Finding> findings; // what concerns the whole WAD
    std::vector<LevelReport> levels;
    std::string command;
    std::string companion; // the companion beside the WAD, when there is one
    std::string textures;  // the textures companion the verdict counts, when there is one
    std::string companionCommand;

    // Whether anything still stops or changes play: what the companion mends does not count.
    bool anyFinding() const;
};

struct CheckSettings
{
    const GameNames* names = nullptr;
    const ConversionRules* rules = nullptr; // nothing: no prediction of the conversion
    bool keepLabels = false;                // predict a conversion with /L
    std::string iwadForCommand = "doom2.wad";
};

// What the WAD beside it holds that the check counts (found by the caller on disk).
struct Surroundings
{
    bool journal = false;
    std::string companion; // path, empty when none
    std::string companionBytes;
    std::string textures;                  // the textures companion's path, empty when none
    const WadImage* texturesWad = nullptr; // its contents, loaded after the WAD
};

// A name as it may be shown: bytes outside printable ASCII as \xNN.
std::string shownName(std::string_view name);

WadReport checkWad(const std::string& file, const WadImage& wad, const CheckSettings& settings,
                   const Surroundings& surroundings);

// The DOOM II map number of a DOOM I level as lvlshift renames it (E1M1-E3M9), else 0.
int doomTwoSlot(int episode, int map);
// DOOM I's episode and map of a converted slot; 0 and 0 for DOOM II's own slots.
std::pair<int, int> doomOneOfSlot(int slot);
// A marker's episode and map (ExMy) or DOOM II map number (MAPxx); false for other names.
bool parseMarker(const std::string& name, int& episode, int& map);

// The wall texture names an engine knows with the WAD loaded after DOOM II.
std::set<std::string> wallTexturesInForce(const WadImage& wad, const GameNames& game);

// Whether the level whose marker is lump number marker holds a secret exit line.
bool hasSecretExit(const WadImage& wad, std::size_t marker);

// The words as a shell reads them back: quoted where a character could change the command.
std::string shellWord(const std::string& word);

std::string mapName(int map);

// A JSON string literal: valid UTF-8 as it is; control characters and each byte that begins
// no valid UTF-8 sequence as \u00XX (the byte's Latin-1 character), so the JSON stays UTF-8.
std::string jsonString(std::string_view text);
// The length of the valid UTF-8 sequence that starts at the byte; 0 when none starts there.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

} // namespace lvlshift::check
