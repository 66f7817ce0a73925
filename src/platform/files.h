#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lvlshift::platform
{

// What the core learns of a failed file operation; errno never leaves the platform layer.
enum class FailureKind
{
    none,
    fileNotFound,
    fileAlreadyOpen,
    fileAlreadyExists,
    permissionDenied,
    driveNotReady,
    pathFileAccess,
    commandTailUnavailable,
    notRegularFile,
    other,
};

// The host path for a DOS-shaped name: "\" is "/", each component is matched against its
// directory without regard to case (an exact match wins); a component that does not exist
// keeps the spelling it was given.
std::string hostPath(std::string_view dosName);

// Opens the file for reading, reads its first byte and closes it: the existence tests.
FailureKind probeRead(std::string_view dosName);

// Copies a file through a temporary file in the target's directory, renamed when complete,
// so that a failed copy never leaves a partial target behind.
FailureKind copyFile(std::string_view fromDosName, std::string_view toDosName);

// The data file installed with the program (beside the executable, or in the install's
// share/lvlshift); empty when there is none.
std::string installedDataFile(std::string_view fileName);

// A text file read line by line; a line ends at CR only, an LF right after the CR belongs
// to the line end, every other byte (NUL included) belongs to the line. Only regular files
// open, and a line keeps at most its first 4096 bytes.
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
    FailureKind failure() const
    {
        return failure_;
    }
    void close();

private:
    bool fill();

    int fd_ = -1;
    std::string buffer_;
    std::size_t at_ = 0;
    bool eof_ = false;
    FailureKind failure_ = FailureKind::none;
};

// A file written from start to end; every write goes straight to the file.
class TextWriter
{
public:
    TextWriter() = default;
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;
    ~TextWriter();

    // Creates the file, or truncates it; with exclusive, an existing file is a failure.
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

// The WAD, open for reading and writing under an exclusive lock.
class BinaryFile
{
public:
    BinaryFile() = default;
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;
    ~BinaryFile();

    FailureKind openReadWrite(std::string_view dosName);
    bool isOpen() const
    {
        return fd_ >= 0;
    }
    std::int64_t size() const
    {
        return size_;
    }
    // Reads up to bytes.size() bytes at offset; count tells how many arrived (short at the end).
    FailureKind readAt(std::int64_t offset, std::span<std::uint8_t> bytes, std::size_t& count);
    FailureKind writeAt(std::int64_t offset, std::span<const std::uint8_t> bytes);
    void close();

private:
    int fd_ = -1;
    std::int64_t size_ = 0;
};

} // namespace lvlshift::platform
