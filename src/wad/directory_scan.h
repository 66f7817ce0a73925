#pragma once

#include "core/run_state.h"
#include "wad/wad_file.h"

namespace lvlshift
{

// The directory as the run sees it: read from the file the first time it is wanted, under the
// trap in force then (a read that fails ends the run with its report), and kept with every
// rename the run makes.
const WadDirectory& directoryOf(RunState& state, WadFile& wad);

// The one pass over the directory: map markers with their level lumps, music, demos with
// their headers, and the directory entry of each patch rule.
void scanDirectory(RunState& state, WadFile& wad);

// What the scan takes an entry for, from its 8-byte name field as the directory holds it
// (no case folded): a level marker, a music lump, a demo lump in a conversion or replay
// (restore false) or in a restore.
bool isMapMarkerName(std::string_view field);
bool isMusicName(std::string_view field);
bool isDemoLumpName(std::string_view field, bool restore);
// Whether the scan of any kind of run takes an entry of this name for a level marker, music
// or a demo: an entry given such a name would be taken for one by the next run.
bool scanTakesForMapMusicOrDemo(std::string_view field);

// A name as the scan compares it: blanks removed at both ends, upper case, cut after the
// last allowed character.
std::string entryKey(std::string_view name);

} // namespace lvlshift
