// The input is a TEXTURE1/TEXTURE2 lump and, read again, a PNAMES lump: the readers must stay
// inside it, and what they read must write back to a lump that reads the same, without
// problems.
#include "check/texture_lumps.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view lump(reinterpret_cast<const char*>(data), size);
    const auto textures = lvlshift::check::readTextureLump(lump);
    const std::string rewritten = lvlshift::check::writeTextureLump(textures.textures);
    const auto again = lvlshift::check::readTextureLump(rewritten);
    if (!again.problems.empty() || again.textures.size() != textures.textures.size() ||
        lvlshift::check::writeTextureLump(again.textures) != rewritten)
    {
        std::abort();
    }
    const auto names = lvlshift::check::readPatchNames(lump);
    const auto namesAgain =
        lvlshift::check::readPatchNames(lvlshift::check::writePatchNames(names.names));
    if (!namesAgain.problems.empty() || namesAgain.names != names.names)
    {
        std::abort();
    }
    return 0;
}
