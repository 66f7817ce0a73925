/*
 * Translates host file names to core names and back, through one list of the files that arguments
 * named. Names are stored in core form beside their host paths, and a lookup tries the exact name
 * before it tries a shared directory.
 */
#include "platform/argument_paths.h"

#include <algorithm>
#include <vector>

namespace lvlshift::platform
{

namespace
{

struct ArgumentFile
{
    std::string name;          // core name
    std::string file;          // host path as resolved when the argument was read
    std::string nameDirectory; // the core name up to and including its last "\"
    std::string fileDirectory; // the host path up to and including its last "/"
};

std::vector<ArgumentFile>& argumentFiles()
{
    static std::vector<ArgumentFile> files;
    return files;
}

// Keeps the separator, so a last part can be appended directly; without one the result is empty.
std::string upToLast(std::string_view text, char separator)
{
    const auto at = text.rfind(separator);
    return at == std::string_view::npos ? std::string() : std::string(text.substr(0, at + 1));
}

std::string blanksRestored(std::string_view name)
{
    std::string host(name);
    std::replace(host.begin(), host.end(), heldBlank, ' ');
    return host;
}

} // namespace

std::string coreName(std::string_view hostName)
{
    std::string name(hostName);
    for (char& c : name)
    {
        if (c == '/')
        {
            c = '\\';
        }
        else if (c == ' ')
        {
            c = heldBlank;
        }
        else if (c >= 'a' && c <= 'z')
        {
            // Only ASCII letters change, whatever the locale; other bytes pass through as they
            // are.
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return name;
}

void rememberArgumentFile(std::string_view name, std::string_view file)
{
    auto& files = argumentFiles();
    const bool known = std::any_of(files.begin(), files.end(),
                                   [name](const ArgumentFile& f) { return f.name == name; });
    if (!known) // the first argument to give a name decides its file
    {
        files.push_back(
            {std::string(name), std::string(file), upToLast(name, '\\'), upToLast(file, '/')});
    }
}

void forgetArgumentFiles()
{
    argumentFiles().clear();
}

std::string argumentPath(std::string_view dosName, bool& whole)
{
    whole = false;
    const auto& files = argumentFiles();
    for (const auto& f : files)
    {
        if (f.name == dosName)
        {
            whole = true;
            return f.file;
        }
    }
    for (const auto& f : files)
    {
        // The min keeps substr from throwing when the name is shorter than the directory.
        const auto rest = dosName.substr(std::min(f.nameDirectory.size(), dosName.size()));
        // An empty directory would match any name, and a further "\" means a subdirectory. With
        // "/u/Doom/a.wad" remembered as "\U\DOOM\A.WAD", "\U\DOOM\B.WAD" gives "/u/Doom/B.WAD".
        if (!f.nameDirectory.empty() && dosName.starts_with(f.nameDirectory) &&
            rest.find('\\') == std::string_view::npos)
        {
            return f.fileDirectory + blanksRestored(rest);
        }
    }
    // Nothing matched: "\" and upper case stay, and whole remains false.
    return blanksRestored(dosName);
}

} // namespace lvlshift::platform
