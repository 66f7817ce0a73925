#pragma once

#include "core/run_state.h"

namespace lvlshift
{

// Stable in place: rules with the same fromName keep their order from the file.
void sortTextureRules(RunState& state);
// Sorts, then records where the rules of each first letter A to Z begin.
void buildLetterIndex(RunState& state);
// The "#TEXTURES USED" block of the journal, line ends included.
std::string texturesUsed(const RunState& state);

} // namespace lvlshift
