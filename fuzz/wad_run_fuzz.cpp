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
    writeFile("FUZZ.WAD", original);
    runProgram("FUZZ.WAD /Q /N /I /C:RULES.DAT");
    const std::string converted = readFile("FUZZ.WAD");
    checkChanges(original, converted, "conversion");
    runProgram("FUZZ.WAD /Q /I /R");
    checkChanges(converted, readFile("FUZZ.WAD"), "restore");
    return 0;
}
