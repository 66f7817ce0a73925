#pragma once

#include "platform/failure_kind.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/types.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    bool nextLine(std::string_view& line)
    {
#if defined(__SSE2__)
        // A journal's lines mostly repeat the length of the one before, CR LF after them:
        // that is checked first, in a few comparisons of whole blocks.
        if (const std::size_t length = lastLength_;
            length >= 16 && length <= 48 && end_ - at_ > length + 1)
        {
            const char* text = buffer_.data() + at_;
            if (lineOfLength(text, length))
            {
                line = std::string_view(text, length);
                at_ += length + 2;
                return true;
            }
        }
#endif
        // Journals hold millions of lines: one that lies whole in the buffer, with whatever
        // ends it, is handed out in place without a call.
        if (at_ < end_)
        {
            const auto found = findLineEnd(buffer_.data(), at_, end_);
            if (found != noEnd && (buffer_[found] == '\n' || found + 1 < end_))
            {
                lastLength_ = found - at_;
                line = std::string_view(buffer_.data() + at_, std::min(found - at_, maxLineLength));
                at_ = found + 1;
                if (buffer_[found] == '\r' && buffer_[at_] == '\n')
                {
                    ++at_;
                }
                return true;
            }
        }
        return nextLineCopied(line);
    }
    // The next `count` bytes where they lie, when the buffer holds them; else null. They
    // stay valid until the next call.
    const char* peek(std::size_t count) const
    {
        return end_ - at_ >= count ? buffer_.data() + at_ : nullptr;
    }
    // Passes over the next line when it has `length` bytes (16 to 48) and CR LF after it,
    // all in the buffer; false, and nothing passed over, otherwise.
    bool skipLine(std::size_t length)
    {
#if defined(__SSE2__)
        if (length >= 16 && length <= 48 && end_ - at_ > length + 1)
        {
            if (lineOfLength(buffer_.data() + at_, length))
            {
                at_ += length + 2;
                return true;
            }
        }
#else
        (void)length;
#endif
        return false;
    }
    FailureKind failure() const
    {
        return failure_;
    }
    // Whether the last line given ran to the end of the file without a line end.
    bool lineTorn() const
    {
        return torn_;
    }
    // The bytes read from the file so far: its length once the end was met.
    std::uint64_t bytesRead() const
    {
        return read_;
    }
    void close();

private:
    static constexpr std::size_t maxLineLength = 4096;
    static constexpr std::size_t noEnd = std::string::npos;

#if defined(__SSE2__)
    // Whether text starts a line of length bytes (16 to 48) with CR LF after it.
    static bool lineOfLength(const char* text, std::size_t length)
    {
        return text[length] == '\r' && text[length + 1] == '\n' && !holdsLineEnd(text) &&
               !holdsLineEnd(text + length - 16) && (length <= 32 || !holdsLineEnd(text + 16));
    }
    // Whether the 16 bytes from text on hold a CR or an LF.
    static bool holdsLineEnd(const char* text)
    {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
        return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\r')),
                                              _mm_cmpeq_epi8(block, _mm_set1_epi8('\n')))) != 0;
    }
#endif
    // The first CR or LF from `from` on, eight bytes at a time.
    static std::size_t findLineEnd(const char* data, std::size_t from, std::size_t end)
    {
        std::size_t at = from;
#if defined(__SSE2__)
        // Sixteen bytes at a time: a journal's record line ends within the second block.
        const __m128i crs = _mm_set1_epi8('\r');
        const __m128i lfs = _mm_set1_epi8('\n');
        for (; at + 16 <= end; at += 16)
        {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            const int found = _mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(block, crs), _mm_cmpeq_epi8(block, lfs)));
            if (found != 0)
            {
                return at +
                       static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(found)));
            }
        }
#endif
        if constexpr (std::endian::native == std::endian::little)
        {
            constexpr std::uint64_t ones = 0x0101010101010101ull;
            constexpr std::uint64_t highs = 0x8080808080808080ull;
            for (; at + 8 <= end; at += 8)
            {
                std::uint64_t word = 0;
                std::memcpy(&word, data + at, sizeof word);
                const std::uint64_t cr = word ^ (ones * '\r');
                const std::uint64_t lf = word ^ (ones * '\n');
                // The lowest flagged byte is always a true match; borrows only flag bytes above.
                const std::uint64_t found = (((cr - ones) & ~cr) | ((lf - ones) & ~lf)) & highs;
                if (found != 0)
                {
                    return at + static_cast<std::size_t>(std::countr_zero(found)) / 8;
                }
            }
        }
        for (; at < end; ++at)
        {
            if (data[at] == '\r' || data[at] == '\n')
            {
                return at;
            }
        }
        return noEnd;
    }
    bool nextLineCopied(std::string_view& line);
    bool fill();

    int fd_ = -1;
    std::string buffer_; // read into up to its size; bytes at_ to end_ are not taken yet
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    std::size_t lastLength_ = 0; // of the last line found whole in the buffer
    std::string scratch_;        // a line that did not lie whole in the buffer
    bool eof_ = false;
    bool torn_ = false;
    std::uint64_t read_ = 0;
    FailureKind failure_ = FailureKind::none;
};

// The last `size` bytes of a regular file (all of it when shorter) into bytes; whole tells
// whether they start at the file's start. Like TextReader, it never opens anything else.
FailureKind readFileTail(std::string_view dosName, std::size_t size, std::string& bytes,
                         bool& whole);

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
    // Past a megabyte, disk space is reserved some megabytes ahead of the writes, which
    // saves the file system work on every page. releaseReserve gives back what is not
    // written yet and reserves no more; close does so too.
    FailureKind write(std::string_view bytes);
    void releaseReserve();
    bool isOpen() const
    {
        return fd_ >= 0;
    }
    void close();

private:
    int fd_ = -1;
    off_t written_ = 0;  // the file's length
    off_t reserved_ = 0; // disk space held up to here, past the length too
    bool reserving_ = false;
};

// The lock on a file the run reads, held from take to release: shared for a reader,
// exclusive for a run that will truncate the file (TextWriter locks it exclusively too), so
// no run empties a journal while another still reads it, and none reads one being written.
class FileLock
{
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // permissionDenied while another process holds a lock that excludes this one; the kind
    // of the open when the file cannot be opened (then there is nothing to read either).
    FailureKind take(std::string_view dosName, bool exclusive);
    void release();

private:
    int fd_ = -1;
};

} // namespace lvlshift::platform
