#include "platform/command_tail.h"

#include "platform/files.h"

#include <algorithm>
#include <string_view>
#include <sys/stat.h>

namespace lvlshift::platform
{

namespace
{

// A directory is no file to convert: "/B" stays an option even where a directory /b exists.
bool namesExistingFile(const std::string& name)
{
    struct stat info
    {
    };
    return !name.empty() && ::stat(hostPath(name).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::string dosForm(std::string name)
{
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

std::size_t dataOptionEnd(const std::string& argument)
{
    for (std::size_t at = 0; at + 3 <= argument.size(); ++at)
    {
        const char lead = argument[at];
        const char letter = argument[at + 1];
        if ((lead == '/' || lead == '-') && (letter == 'C' || letter == 'c') &&
            argument[at + 2] == ':')
        {
            return at + 3;
        }
    }
    return std::string::npos;
}

} // namespace

std::string commandTail(int argc, const char* const argv[])
{
    std::string tail;
    for (int i = 1; i < argc; ++i)
    {
        std::string argument = argv[i];
        if (namesExistingFile(argument))
        {
            argument = dosForm(argument);
        }
        else if (const auto start = dataOptionEnd(argument); start != std::string::npos)
        {
            const std::string rest = argument.substr(start);
            if (namesExistingFile(rest))
            {
                argument.replace(start, std::string::npos, dosForm(rest));
            }
        }
        if (i > 1)
        {
            tail += ' ';
        }
        tail += argument;
    }
    return tail;
}

} // namespace lvlshift::platform
