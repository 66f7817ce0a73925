#pragma once

#include "platform/failure_kind.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace lvlshift::platform
{

// The WAD, open for reading and writing under an exclusive lock.
class BinaryFile
{
public:
    BinaryFile() = default;
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;
    ~BinaryFile();

    // Only a regular file opens (a link to one is followed); a directory, FIFO, socket or
    // device is notRegularFile, at once.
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
    // `reached`, when given, tells whether any byte reached the file, also when the write
    // failed part way.
    FailureKind writeAt(std::int64_t offset, std::span<const std::uint8_t> bytes,
                        bool* reached = nullptr);
    void close();

private:
    int fd_ = -1;
    std::int64_t size_ = 0;
};

} // namespace lvlshift::platform
