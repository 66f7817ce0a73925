#pragma once

#include "core/run_state.h"
#include "wad/wad_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lvlshift
{

// Whether an entry of the directory other than the one at `self` already has `name` (as an
// engine compares names: up to the first character a name cannot hold, without regard to
// case), counting the names this run gave. A rename to such a name would leave two entries
// that no restore could tell apart.
bool directoryHoldsName(RunState& state, WadFile& wad, std::string_view name, std::int32_t self);

// A name table of the map, music and demo passes: the new name for a name, either way.
using NameTable = std::optional<std::string> (*)(std::string_view name, bool restore);

// The name a pass gives the entry at entryOffset (now `name`, looked up in the table as
// `key`), or nothing: a restore renames back only what its journal's records of the pass's
// own tag ('E', 'M' or 'D') say the conversion renamed, and a conversion gives no name the
// directory holds already.
std::optional<std::string> newEntryName(RunState& state, WadFile& wad, const std::string& name,
                                        std::string_view key, std::int32_t entryOffset,
                                        NameTable table, char tag);
// Whether the table turns `renamed` back into the 8 bytes of `original`; when it does not,
// the journal keeps the original bytes.
bool tableGivesBack(NameTable table, std::string_view renamed, const std::string& original,
                    bool restore);

} // namespace lvlshift
