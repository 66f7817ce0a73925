#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The only unit of lvlshift-check that touches the file system and the environment.
namespace lvlshift::check
{

enum class ReadFailure
{
    none,
    notFound,
    notRegular, // a directory, FIFO or device
    denied,
    other,
};

// The whole file; the check only ever reads a WAD, so nothing is kept open.
ReadFailure readWholeFile(const std::string& path, std::string& bytes);

bool isRegularFile(const std::string& path);
bool pathExists(const std::string& path); // also a dangling link: never write through one

// The entry of the directory whose name equals fileName regardless of case (an exact match
// wins), as a path; nothing when there is none.
std::optional<std::string> findInDirectory(const std::string& directory, std::string_view fileName);

// The journal lvlshift keeps beside the WAD: its base name with ".RIB", in any case.
std::optional<std::string> journalBeside(const std::string& wadPath);

std::optional<std::string> environment(const char* name);

// Creates the file with these bytes through a temporary file renamed into place, so that a
// failed write never leaves half a file. Without replace an existing name is refused.
enum class WriteFailure
{
    none,
    exists,
    failed,
};
WriteFailure writeNewFile(const std::string& path, std::string_view bytes, bool replace);

// The directory, made when it does not exist yet (its parent must); false when there is no
// directory of the name afterwards.
bool makeDirectory(const std::string& path);

// The directory of the running executable, for the data file installed with it.
std::string executableDirectory();

// Standard output and standard error, unbuffered: nothing is held back to the end.
void writeOut(std::string_view text);
void writeError(std::string_view text);
// Why standard output lost text (a full disk, a closed pipe, a device error), once the run's
// output is all written; closes it. Nothing when all of it went out.
std::optional<std::string> outputFailure();

} // namespace lvlshift::check
