/*
 * Wraps the POSIX and std::filesystem calls the check needs and hands failures back as values.
 * readWholeFile and writeNewFile loop until all bytes are through, taking up calls broken off by a
 * signal. Standard output has a state of its own: writeOut records its first failure in
 * outputErrno and writes no more, and outputFailure reads that record and closes the descriptor,
 * so it has to be called after the last writeOut.
 */
#include "check/check_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace lvlshift::check
{

namespace fs = std::filesystem;

// Leaves bytes empty on each failure, so a caller that passes over the result sees an empty file.
ReadFailure readWholeFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    // Without O_NONBLOCK, a FIFO named as a WAD would wait for a writer forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
        {
            return ReadFailure::notFound;
        }
        return error == EACCES || error == EPERM ? ReadFailure::denied : ReadFailure::other;
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return ReadFailure::notRegular;
    }
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    for (;;)
    {
        // A read into no room would return 0 and look like the end of the file. So for 100 bytes
        // the first read fills the buffer, it grows to 65636, the second read returns 0, and the
        // resize below brings it back to 100.
        if (got == bytes.size())
        {
            bytes.resize(bytes.size() + 65536); // the file may have grown since fstat
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n < 0)
        {
            ::close(fd);
            bytes.clear();
            return ReadFailure::other;
        }
        if (n == 0)
        {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    ::close(fd);
    return ReadFailure::none;
}

bool isRegularFile(const std::string& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool pathExists(const std::string& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

std::optional<std::string> findInDirectory(const std::string& directory, std::string_view fileName)
{
    const auto lower = [](std::string_view text)
    {
        std::string out(text);
        for (char& c : out)
        {
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        return out;
    };
    std::error_code error;
    const fs::path exact = fs::path(directory) / fileName;
    if (fs::is_regular_file(exact, error))
    {
        return exact.string();
    }
    std::optional<std::string> found;
    const std::string wanted = lower(fileName);
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
    {
        const std::string name = it->path().filename().string();
        // The smallest path wins, so the result does not depend on directory order: of DOOM2.WAD
        // and Doom2.wad the first is taken.
        if (lower(name) == wanted && fs::is_regular_file(it->path(), error) &&
            (!found || it->path().string() < *found))
        {
            found = it->path().string();
        }
    }
    return found;
}

std::optional<std::string> journalBeside(const std::string& wadPath)
{
    const auto slash = wadPath.rfind('/');
    const std::string directory =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : wadPath.substr(0, slash));
    // "maps/E1.WAD" is looked up as "E1.RIB" in "maps", "/E1.WAD" in "/" and a bare name in ".";
    // only the last dot counts, so "my.map.wad" gives "my.map.RIB".
    const std::string name = slash == std::string::npos ? wadPath : wadPath.substr(slash + 1);
    const auto dot = name.rfind('.');
    auto found = findInDirectory(directory,
                                 (dot == std::string::npos ? name : name.substr(0, dot)) + ".RIB");
    if (found && slash == std::string::npos && found->starts_with("./"))
    {
        found->erase(0, 2); // named as the WAD was
    }
    return found;
}

std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
    {
        return std::nullopt;
    }
    return std::string(value);
}

WriteFailure writeNewFile(const std::string& path, std::string_view bytes, bool replace)
{
    if (!replace && pathExists(path))
    {
        return WriteFailure::exists;
    }
    std::error_code error;
    if (replace && fs::is_symlink(path, error))
    {
        return WriteFailure::failed; // replacing would write wherever the link points
    }
    const fs::path target(path);
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // In the target's own directory, as neither rename() nor link() works across file systems.
    std::string temporary = (directory / ".lvlshift-check-XXXXXX").string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
    {
        return WriteFailure::failed;
    }
    std::size_t put = 0;
    bool good = true;
    while (good && put < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        good = n > 0;
        put += good ? static_cast<std::size_t>(n) : 0;
    }
    // mkstemp() makes the file readable by its owner alone, hence the new mode. fsync() comes
    // before the file gets its name, so that a disk error shows while the old file is still in
    // place.
    good = good && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    // close() stands first so that the descriptor is closed even after a failure.
    good = ::close(fd) == 0 && good;
    if (good)
    {
        // Without replace, link() refuses a name that appeared meanwhile; rename() would not.
        good = replace ? ::rename(temporary.c_str(), path.c_str()) == 0
                       : ::link(temporary.c_str(), path.c_str()) == 0;
        if (!good && !replace && errno == EEXIST)
        {
            ::unlink(temporary.c_str());
            return WriteFailure::exists;
        }
    }
    // After link() the file has two names and the temporary one must go; after a good rename() it
    // is gone already.
    if (!replace || !good)
    {
        ::unlink(temporary.c_str());
    }
    return good ? WriteFailure::none : WriteFailure::failed;
}

bool makeDirectory(const std::string& path)
{
    std::error_code error;
    fs::create_directory(path, error);
    // create_directory() also gives false for a directory that exists, so only this test decides.
    return fs::is_directory(path, error);
}

std::string executableDirectory()
{
    std::error_code error;
    const auto executable = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : executable.parent_path().string();
}

namespace
{

// The first failure of a write to standard output, as errno told it; 0 while all went out.
int outputErrno = 0;

void writeAll(int fd, std::string_view text, bool remember)
{
    while (!text.empty())
    {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            // Only the first error is kept, since it is the one that explains the lost text.
            if (remember && outputErrno == 0)
            {
                // A write of 0 bytes sets no errno, so EIO stands for it.
                outputErrno = n < 0 ? errno : EIO;
            }
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

void writeOut(std::string_view text)
{
    // Once a write failed the rest would be a report with a hole in it: nothing more goes.
    if (outputErrno == 0)
    {
        writeAll(STDOUT_FILENO, text, true);
    }
}

void writeError(std::string_view text)
{
    writeAll(STDERR_FILENO, text, false);
}

// Call it once, as the last use of standard output. EBADF, for an output that was never open, and
// EINTR are not taken as lost text.
std::optional<std::string> outputFailure()
{
    // A file system that reports its errors only when the file is closed (NFS) is asked too.
    if (outputErrno == 0 && ::close(STDOUT_FILENO) != 0 && errno != EBADF && errno != EINTR)
    {
        outputErrno = errno;
    }
    if (outputErrno == 0)
    {
        return std::nullopt;
    }
    return std::string(std::strerror(outputErrno));
}

} // namespace lvlshift::check
