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

} // namespace lvlshift
