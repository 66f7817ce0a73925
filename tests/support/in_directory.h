#pragma once

#include <filesystem>

namespace lvlshift::testing
{

// Relative names resolve against the working directory; a test that needs one moves there
// and back.
class InDirectory
{
public:
    explicit InDirectory(const std::filesystem::path& directory)
        : saved_(std::filesystem::current_path())
    {
        std::filesystem::current_path(directory);
    }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;
    ~InDirectory()
    {
        std::filesystem::current_path(saved_);
    }

private:
    std::filesystem::path saved_;
};

} // namespace lvlshift::testing
