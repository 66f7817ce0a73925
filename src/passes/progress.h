#pragma once

#include "core/run_state.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace lvlshift
{

using FieldItem = std::variant<std::int64_t, std::string_view>;

// Fills a format's number fields (runs of "#" and ",") and text fields ("\", blanks, "\").
std::string formatFields(std::string_view format, std::initializer_list<FieldItem> items);
char spinnerChar(std::int64_t position);

void openLevelLine(RunState& state, std::string_view text, std::string_view levelName,
                   std::int32_t changes, std::int32_t records);
// Whether progress lines are redrawn while they run (on a terminal, without /Q); off one,
// only the finished line shows, and a pass need not keep its counters up to date.
bool progressRedrawn(const RunState& state);
// A pass over records calls redrawLevelLine every so many records (a power of two), not
// for each: records take nanoseconds, a look at the clock does not.
constexpr std::int32_t redrawStride = 64;
void redrawLevelLine(RunState& state, std::int32_t changes, std::int32_t records,
                     std::int64_t position);
void closeLevelLine(RunState& state, std::int32_t changes, std::int32_t records);
void openPatchLine(RunState& state);
void redrawPatchLine(RunState& state, std::int32_t count, std::int64_t position);
void closePatchLine(RunState& state, std::int32_t count);

} // namespace lvlshift
