/*
 * Sorts the run's texture rules, copies them out and lists them for the journal, in each case over
 * slots 0 to textureLast of the state.
 */
#include "data/texture_order.h"


namespace lvlshift
{

void sortTextureRules(RunState& state)
{
    // textureLast is an index, not a count: -1 gives an empty span.
    sortRules(std::span(state.textures.data(), static_cast<std::size_t>(state.textureLast + 1)));
}

std::vector<TextureRule> textureRulesOf(const RunState& state)
{
    return {state.textures.begin(), state.textures.begin() + (state.textureLast + 1)};
}

std::string texturesUsed(const RunState& state)
{
    std::string text = "#TEXTURES USED (Sorted on Doom I) - (Type, Doom II, Doom I)\r\n";
    text += std::string(59, '=') + "\r\n";
    for (int i = 0; i <= state.textureLast; ++i)
    {
        const auto& rule = state.textures[static_cast<std::size_t>(i)];
        text += std::string("#") + rule.ruleType + " " + rule.toName + " " + rule.fromName + "\r\n";
    }
    return text;
}

} // namespace lvlshift
