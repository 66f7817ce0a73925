#include "data/texture_order.h"

#include <utility>

namespace lvlshift
{

void sortTextureRules(RunState& state)
{
    int limit = state.textureLast;
    for (;;)
    {
        int lastSwap = -1;
        for (int i = 0; i < limit; ++i)
        {
            auto& left = state.textures[static_cast<std::size_t>(i)];
            auto& right = state.textures[static_cast<std::size_t>(i + 1)];
            if (left.fromName.compare(right.fromName) > 0)
            {
                std::swap(left, right);
                lastSwap = i;
            }
        }
        limit = lastSwap;
        if (lastSwap == -1)
        {
            return;
        }
    }
}

void buildLetterIndex(RunState& state)
{
    state.letterIndex.fill(0);
    sortTextureRules(state);
    unsigned char previous = '-';
    for (int i = 0; i <= state.textureLast; ++i)
    {
        const auto c =
            static_cast<unsigned char>(state.textures[static_cast<std::size_t>(i)].fromName[0]);
        if (c > previous)
        {
            previous = c;
            if (c >= 'A' && c <= 'Z')
            {
                state.letterIndex[static_cast<std::size_t>(c - 'A')] = i;
            }
        }
    }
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
