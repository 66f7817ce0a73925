/*
 * Gives a test a directory of its own under the system's temporary path, with helpers to write,
 * read and look up files in it as raw bytes. The directory lives as long as the object, so
 * whatever works in it must be done before then.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <string_view>

namespace lvlshift::testing
{

// A fresh directory, removed with everything in it at the end of the test.
class TempDir
{
public:
    TempDir()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lvlshift-test-XXXXXX").string();
        // mkdtemp replaces the six X in place, so pattern holds the real path afterwards.
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    // A copy would remove the same directory a second time.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        std::error_code ignored;
        // A directory left without write permission could not be emptied; errors are dropped
        // because a destructor must not throw.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const
    {
        return path_;
    }
    std::filesystem::path file(std::string_view name) const
    {
        return path_ / name;
    }
    void write(std::string_view name, std::string_view bytes) const
    {
        std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string read(std::string_view name) const
    {
        // A missing file reads as an empty string.
        std::ifstream in(file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool exists(std::string_view name) const
    {
        return std::filesystem::exists(file(name));
    }

private:
    std::filesystem::path path_;
};

} // namespace lvlshift::testing
