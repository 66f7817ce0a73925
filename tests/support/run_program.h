#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lvlshift::testing
{

struct ProgramResult
{
    int status = -1; // exit status, or 128 + signal
    std::string output;
    std::string errors; // standard error, when it was captured on its own
};

// Runs the built lvlshift in a directory with the given arguments, standard input fed from
// a pipe and standard output (and errors) captured from a pipe.
ProgramResult runLvlShift(const std::filesystem::path& directory,
                          const std::vector<std::string>& arguments, const std::string& input = {});

// The same with standard error captured apart from standard output, into `errors`.
ProgramResult runLvlShiftApart(const std::filesystem::path& directory,
                               const std::vector<std::string>& arguments,
                               const std::string& input = {});

} // namespace lvlshift::testing
