#pragma once

#include "platform/failure_kind.h"

#include <string>
#include <string_view>

namespace lvlshift::platform
{

// A text file read line by line. A line ends at CR LF, at a lone CR or at a lone LF, so
// files saved on DOS, old Macs and Linux read alike; every other byte (NUL included)
// belongs to the line. Only regular files open, and a line keeps at most its first 4096
// bytes.
class TextReader
{
public:
    TextReader() = default;
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;
    ~TextReader();

    FailureKind open(std::string_view dosName);
    // False at the end of the file, or when a read fails (failure() then tells the kind).
    bool nextLine(std::string& line);
    // The same without a copy: the line stays valid until the next call.
    bool nextLine(std::string_view& line);
    FailureKind failure() const
    {
        return failure_;
    }
    void close();

private:
    bool fill();

    int fd_ = -1;
    std::string buffer_; // read into up to its size; bytes at_ to end_ are not taken yet
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    std::string scratch_; // a line that did not lie whole in the buffer
    bool eof_ = false;
    FailureKind failure_ = FailureKind::none;
};

// A file written from start to end; every write goes straight to the file. It is held
// under an exclusive lock while open, so two runs never write one journal.
class TextWriter
{
public:
    TextWriter() = default;
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;
    ~TextWriter();

    // Creates the file, or truncates it once it is locked; a file another process holds
    // the lock on is permissionDenied and left as it is. With exclusive, any existing name
    // (a symbolic link too) is fileAlreadyExists. A name that is a symbolic link is never
    // written through: without exclusive it is a failure (other). Anything but a regular
    // file is notRegularFile.
    FailureKind create(std::string_view dosName, bool exclusive);
    FailureKind write(std::string_view bytes);
    bool isOpen() const
    {
        return fd_ >= 0;
    }
    void close();

private:
    int fd_ = -1;
};

} // namespace lvlshift::platform
