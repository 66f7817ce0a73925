#pragma once

#include <string>

namespace lvlshift::platform
{

// The arguments joined with single blanks; an argument (or the part after "/C:" or "-C:")
// that names an existing file is handed over in DOS form, its "/" turned into "\", so that
// the slashes of a path are never taken for options.
std::string commandTail(int argc, const char* const argv[]);

} // namespace lvlshift::platform
