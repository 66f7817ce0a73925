// The input is the journal: a restore with it over a converted fixed WAD, a conversion that
// finds it in place and replays it, and one with /Y that must refuse it or start afresh.
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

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
    // A fresh journal over this one: a conversion, or refused with nothing changed.
    removeRunFiles();
    writeFile("FUZZ.RIB", journal);
    writeFile("FUZZ.WAD", converted);
    const int fresh = runProgram("FUZZ.WAD /Q /N /Y /C:RULES.DAT");
    const std::string after = readFile("FUZZ.WAD");
    checkChanges(converted, after, "/Y");
    if (fresh != 0 && (after != converted || readFile("FUZZ.RIB") != journal))
    {
        std::fprintf(stderr, "/Y: a refused run changed the WAD or its journal\n");
        std::abort();
    }
    return 0;
}
