// The input is the WAD: a conversion of it, then a restore of the result.
#include "fuzz_support.h"

using namespace lvlshift::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    enterScratchDirectory();
    writeFile("RULES.DAT", fixedRules);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string original(asText(data, size));
    removeRunFiles();
    convertAndRestore(original, "FUZZ.WAD /Q /N /I /C:RULES.DAT", "FUZZ.WAD /Q /I /R");
    return 0;
}
