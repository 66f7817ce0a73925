#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lvlshift::fuzz
{

// Every run works in one scratch directory, made at start-up; the program's own output goes
// to /dev/null so that only the fuzzer's reports show.
void enterScratchDirectory();

void writeFile(const std::string& name, std::string_view bytes);
std::string readFile(const std::string& name);
// Removes what a run leaves beside the WAD (journal, launcher, backup), so that the next run
// starts from the same files.
void removeRunFiles();

// One in-process run; aborts when the exit status is none the program gives.
int runProgram(std::string_view commandTail);

// Aborts unless `after` has the length of `before` and every byte that differs lies in the
// name field of a directory entry or in the texture names of a SIDEDEFS record, both taken
// from the directory of `before`. `what` names the run in the report.
void checkChanges(std::string_view before, std::string_view after, std::string_view what);

// Converts FUZZ.WAD (holding `wad`) with the given options, then restores it, checking the
// bytes each run changed and, when both runs went through, that the restore gave the
// original back byte for byte.
void convertAndRestore(std::string_view wad, std::string_view convertTail,
                       std::string_view restoreTail);

// A small rule file and a small WAD that uses its rules: levels, music, a demo, a patch.
extern const std::string_view fixedRules;
std::string fixedWad();

inline std::string_view asText(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace lvlshift::fuzz
