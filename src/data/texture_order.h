#pragma once

#include "core/run_state.h"
#include "model/rule_set.h"

#include <vector>

namespace lvlshift
{

// Stable in place: rules with the same fromName keep their order from the file. The run's
// rules are sorted once they are read; the journal lists them in this order.
void sortTextureRules(RunState& state);
// The run's texture rules, for a RuleSet.
std::vector<TextureRule> textureRulesOf(const RunState& state);
// The "#TEXTURES USED" block of the journal, line ends included.
std::string texturesUsed(const RunState& state);

} // namespace lvlshift
