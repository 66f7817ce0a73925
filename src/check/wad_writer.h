#pragma once

#include <string>
#include <vector>

namespace lvlshift::check
{

struct NewLump
{
    std::string name; // at most 8 bytes, NUL-padded when written
    std::string data;
};

// A PWAD holding the lumps in this order: header, the lumps' data, then the directory.
std::string pwadBytes(const std::vector<NewLump>& lumps);

} // namespace lvlshift::check
