/*
 * Turns DOS-style names into host paths and answers questions about the files behind them.
 * hostPath does the central work: it walks a name component by component, tries the exact spelling
 * first and scans the directory for a case match only when that fails. The probing, removing and
 * comparing functions send their names through it before they touch a file, while
 * installedDataFile starts from the running executable instead. Nothing is cached, so a name can
 * resolve differently once files appear or vanish.
 */
#include "platform/paths.h"

#include "platform/argument_paths.h"

#include "platform/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace lvlshift::platform
{

namespace
{

char asciiLower(char c)
{
    // ASCII letters only, whatever the locale: accented letters in UTF-8 names must match byte for
    // byte.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first, since std::equal would otherwise read past the end of a
    // shorter b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

bool exists(const std::string& path)
{
    struct stat info
    {
    };
    // lstat counts a dangling link as present, so its exact spelling wins over a case variant.
    return ::lstat(path.c_str(), &info) == 0;
}

std::string joinPath(const std::string& directory, std::string_view name)
{
    // An empty directory means a relative path; a slash added here would turn it into one from the
    // root.
    if (directory.empty())
    {
        return std::string(name);
    }
    if (directory.back() == '/')
    {
        return directory + std::string(name);
    }
    return directory + "/" + std::string(name);
}

// Of the names in a directory that equal `name` without regard to case, the first in byte
// order: directory order depends on the file system and on the files' history, and two runs
// must resolve one name to one file.
std::string firstCaseMatch(const std::string& directory, std::string_view name)
{
    std::string chosen;
    if (DIR* listing = ::opendir(directory.c_str()))
    {
        while (const dirent* entry = ::readdir(listing))
        {
            const std::string_view found = entry->d_name;
            if (equalIgnoringCase(found, name) && (chosen.empty() || found < chosen))
            {
                // Copied into a string, because the next readdir may overwrite the entry's name.
                chosen = found;
            }
        }
        ::closedir(listing);
    }
    return chosen;
}

} // namespace

std::string hostPath(std::string_view dosName)
{
    bool whole = false;
    std::string name = argumentPath(dosName, whole);
    // A whole name skips the rewriting below, so its backslashes and case stay untouched.
    if (whole)
    {
        return name; // the very file an argument named
    }
    std::replace(name.begin(), name.end(), '\\', '/');
    std::string result = (!name.empty() && name.front() == '/') ? "/" : "";
    bool lookingUp = true;
    std::size_t at = 0;
    // The bound includes name.size(), where a final empty component ends the walk. With a
    // directory "maps" holding "e1.wad", "MAPS\E1.WAD" becomes "maps", then "maps/e1.wad".
    while (at <= name.size())
    {
        auto end = name.find('/', at);
        if (end == std::string::npos)
        {
            end = name.size();
        }
        const std::string_view component(name.data() + at, end - at);
        at = end + 1;
        if (component.empty())
        {
            // Leading, doubled and trailing slashes leave empty components: "a//b/" gives "a/b".
            continue;
        }
        std::string chosen(component);
        if (lookingUp && component != "." && component != "..")
        {
            const std::string directory = result.empty() ? "." : result;
            if (!exists(joinPath(result, component)))
            {
                chosen = firstCaseMatch(directory, component);
                if (chosen.empty())
                {
                    chosen = component;
                    lookingUp = false; // nothing below a missing directory can exist
                }
            }
        }
        result = joinPath(result, chosen);
    }
    return result;
}

std::string installedDataFile(std::string_view fileName)
{
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
    {
        return {};
    }
    const auto directory = executable.parent_path();
    // For /opt/x/bin/prog this tries /opt/x/bin first, then /opt/x/share/lvlshift.
    for (const auto& candidate :
         {directory / fileName, directory.parent_path() / "share" / "lvlshift" / fileName})
    {
        if (std::filesystem::is_regular_file(candidate, error))
        {
            return candidate.lexically_normal().string();
        }
    }
    return {};
}

FailureKind probeRead(std::string_view dosName)
{
    FailureKind kind = FailureKind::none;
    const int fd = openRegularFile(hostPath(dosName), O_RDONLY, 0, kind);
    if (fd < 0)
    {
        return kind;
    }
    char first = 0;
    // An open can succeed where reading fails, hence the byte; an empty file reads 0 and still
    // passes.
    const auto got = ::read(fd, &first, 1);
    // Saved at once, since close may change errno.
    const int error = errno;
    ::close(fd);
    return got < 0 ? failureKindOf(error, false) : FailureKind::none;
}

FailureKind removeFile(std::string_view dosName)
{
    const std::string path = hostPath(dosName);
    struct stat info
    {
    };
    if (::lstat(path.c_str(), &info) != 0)
    {
        return failureKindOf(errno, true);
    }
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
    {
        return FailureKind::notRegularFile;
    }
    return ::unlink(path.c_str()) == 0 ? FailureKind::none : failureKindOf(errno, true);
}

bool hasCaseVariant(std::string_view dosName)
{
    const std::string path = hostPath(dosName);
    const auto slash = path.find_last_of('/');
    // "a.wad" gives ".", "/a.wad" gives "/" and "x/a.wad" gives "x".
    const std::string directory =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string_view name = slash == std::string::npos
                                      ? std::string_view(path)
                                      : std::string_view(path).substr(slash + 1);
    bool found = false;
    if (DIR* listing = ::opendir(directory.c_str()))
    {
        while (const dirent* entry = ::readdir(listing))
        {
            const std::string_view other = entry->d_name;
            // The resolved spelling itself is no variant; a directory that cannot be listed yields
            // false.
            if (other != name && equalIgnoringCase(other, name))
            {
                found = true;
                break;
            }
        }
        ::closedir(listing);
    }
    return found;
}

bool sameFile(std::string_view dosName, std::string_view otherDosName)
{
    struct stat one
    {
    };
    struct stat other
    {
    };
    // Inode numbers are unique only within one device, so both must agree. If either stat fails
    // the answer is false, even for one missing name given twice.
    return ::stat(hostPath(dosName).c_str(), &one) == 0 &&
           ::stat(hostPath(otherDosName).c_str(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

} // namespace lvlshift::platform
