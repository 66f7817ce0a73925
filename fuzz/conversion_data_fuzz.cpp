// The input is the conversion data: its lines straight into the rule tables, then a whole
// conversion of a fixed WAD with it, and the restore of that.
#include "data/conversion_data.h"
#include "data/texture_order.h"
#include "fuzz_support.h"
#include "core/run_state.h"

#include <memory>

using namespace lvlshift::fuzz;

namespace
{

std::string wad;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    enterScratchDirectory();
    wad = fixedWad();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = asText(data, size);
    auto state = std::make_unique<lvlshift::RunState>();
    state->journalReplay = size > 0 && (data[0] & 1) != 0;
    for (std::size_t at = 0; at <= text.size();)
    {
        auto end = text.find('\r', at);
        if (end == std::string_view::npos)
        {
            end = text.size();
        }
        lvlshift::takeRuleLine(*state, text.substr(at, end - at));
        at = end + 1;
    }
    lvlshift::sortTextureRules(*state);

    removeRunFiles();
    writeFile("FUZZ.DAT", text);
    convertAndRestore(wad, "FUZZ.WAD /Q /N /C:FUZZ.DAT", "FUZZ.WAD /Q /R");
    return 0;
}
