#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lvlshift
{

// The bare new name (no padding), or nothing when the table does not know the name.
std::optional<std::string> translateMapName(std::string_view name, bool restore);
std::optional<std::string> translateMusicName(std::string_view name, bool restore);
// The DOOM I map whose conversion gives this DOOM II name; nothing for the names only a
// restore knows (MAP10, MAP11, MAP30-MAP32) and for any other.
std::optional<std::string> mapNameConvertedTo(std::string_view name);
// Blanks removed at both ends, then cut at a NUL that stands in the first seven bytes.
std::string translationKey(std::string_view name);

// What a directory scan takes an entry for, from its 8-byte name field as the directory holds
// it (no case folded): a level marker, a music lump, a demo lump in a conversion or replay
// (restore false) or in a restore.
bool isMapMarkerName(std::string_view field);
bool isMusicName(std::string_view field);
bool isDemoLumpName(std::string_view field, bool restore);
// Whether the scan of any kind of run takes an entry of this name for a level marker, music
// or a demo: an entry given such a name would be taken for one by the next run.
bool scanTakesForMapMusicOrDemo(std::string_view field);

} // namespace lvlshift
