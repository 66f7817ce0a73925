// The input is the journal: a restore with it over a converted fixed WAD, and a conversion
// that finds it in place and replays it.
#include "fuzz_support.h"

using namespace lvlshift::fuzz;

namespace
{

std::string converted;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    enterScratchDirectory();
    writeFile("RULES.DAT", fixedRules);
    removeRunFiles();
    writeFile("FUZZ.WAD", fixedWad());
    runProgram("FUZZ.WAD /Q /N /C:RULES.DAT");
    converted = readFile("FUZZ.WAD");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view journal = asText(data, size);
    for (const char* tail : {"FUZZ.WAD /Q /R", "FUZZ.WAD /Q /N"})
    {
        removeRunFiles();
        writeFile("FUZZ.RIB", journal);
        writeFile("FUZZ.WAD", converted);
        runProgram(tail);
        checkChanges(converted, readFile("FUZZ.WAD"), tail);
    }
    return 0;
}
