#pragma once

#include "check/wad_image.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lvlshift::check
{

// One texture name the conversion replaced by another (or, for a label kept under /L, left),
// with the number of fields and the first SIDEDEFs (numbered from 0, as editors count).
struct TextureChange
{
    std::string from;
    std::string to;
    int fields = 0;
    int sideDefs = 0;
    std::vector<int> firstSideDefs; // at most three
};

struct LevelChanges
{
    int level = 0;       // the journal's level number: the level's place among the markers
    std::string marker;  // its name before the conversion
    std::string renamed; // the name the conversion gave it; empty when it kept its name
    bool inWad = true;   // the WAD holds a level in this place
    std::vector<TextureChange> textures;
    std::vector<TextureChange> labelsKept;
    int sideDefs = 0; // records the conversion rewrote
    // Replaced fields that hold their DOOM I name again (a restore, /R /B) or another one.
    int notInWad = 0;
};

struct NameChange
{
    char tag = ' '; // 'M' music, 'D' demo, 'P' patch
    std::string from;
    std::string to;
    std::string detail; // a demo's version, skill and map as the journal gives them
};

struct ChangeReport
{
    std::string file;
    std::string journal;
    bool finished = false;  // the journal holds its closing "#C " record
    bool labelWad = false;  // the launcher loads Dm1Label.WAD: /L kept labels
    std::string command;    // the DOS command line the journal closes with
    std::string journalFor; // the file name the journal's "#INFO: " line names
    std::vector<LevelChanges> levels;
    std::vector<NameChange> names; // music, demos and patches in journal order
};

// What the journal says the conversion of the WAD did, read against the WAD as it is now:
// a replaced field's old name comes from the original the journal kept, else from its rules
// turned round, exactly as lvlshift's restore would give it back.
ChangeReport readChanges(const std::string& file, const std::string& journalPath,
                         const WadImage& wad, std::string_view journal);

// The SIDEDEFs (numbered from 0) whose fields the journal's "#R " records say the conversion
// replaced, with those fields (bit 1 upper, 2 lower, 4 middle), by the journal's level number.
std::map<int, std::map<int, std::uint8_t>> journalSideDefs(std::string_view journal);

// The journal's level number of each level as lvlshift's directory scan counts them (every
// entry that starts like a marker, with the ten entries after it): the lump index of each
// marker, in order.
std::vector<std::size_t> journalLevelMarkers(const WadImage& wad);

// Whether the journal's "#INFO: " line names the WAD of this file name (as lvlshift writes
// it: upper case, a blank as byte 0xFF); a journal without one is taken as the WAD's.
bool journalIsFor(const ChangeReport& report, const std::string& wadFileName);

std::string humanChanges(const ChangeReport& report);
std::string jsonChanges(const ChangeReport& report);

} // namespace lvlshift::check
