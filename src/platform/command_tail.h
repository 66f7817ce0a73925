#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lvlshift::platform
{

// What the core reads its command line from. An argument that names an existing file (or
// the part of one after "/C:" or "-C:") is in DOS form in `text`: "/" turned into "\", a
// blank into heldBlank, so that neither the slashes of a path nor its blanks split or
// change it. `optionText` is `text` with the characters of those names turned into blanks:
// options are looked for there only, so that "ICE-BREAKER.WAD" never switches /B on.
struct CommandTail
{
    std::string text;
    std::string optionText;
};

// The arguments joined with single blanks, treated as above; the files they name are the
// files those names open (argument_paths.h).
CommandTail commandTail(int argc, const char* const argv[]);

// The first argument that begins with "--" and is neither --help nor --version (in any case):
// a long option the program does not have, which GNU tools refuse.
std::optional<std::string> unknownLongOption(int argc, const char* const argv[]);

// An answer typed at the prompt: its blank-separated words are treated as arguments. The
// answer replaces the command line, so the files its arguments named are forgotten.
CommandTail answerTail(std::string_view answer);

} // namespace lvlshift::platform
