#pragma once

#include <string>
#include <string_view>

namespace lvlshift::platform
{

// A blank inside a file name travels through the core as this byte, which the core never
// takes for a blank (the blank DOS users typed as Alt+255).
constexpr char heldBlank = '\xFF';

// A host file name as the core sees it once it has upper-cased the command line: "\" for
// "/", a blank as heldBlank, letters upper case.
std::string coreName(std::string_view hostName);

// Remembers that the core name `name` stands for the host file `file`, which an argument
// named: that name opens exactly this file, whatever other file differs from it only in
// case, and the names derived from it are looked up in the same directory.
void rememberArgumentFile(std::string_view name, std::string_view file);
// The command line has been replaced (by an answer at the prompt).
void forgetArgumentFiles();

// The host name for a core name as far as the arguments decide it: the argument's own file
// (then `whole` is set and the name needs no further lookup), or the name with the directory
// of an argument's file, as the user wrote it, in front of its last part. Every heldBlank is
// a blank again.
std::string argumentPath(std::string_view dosName, bool& whole);

} // namespace lvlshift::platform
