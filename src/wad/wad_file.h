#pragma once

#include "model/wad_directory.h"
#include "model/wad_records.h"
#include "platform/files.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lvlshift
{

// Whether the header's first four bytes name a WAD type, "IWAD" or "PWAD": a file that
// starts otherwise is no WAD, and editing it in place would corrupt whatever it is.
bool namesWadType(const WadHeader& header);

// The open WAD. Reads come from a window of the file that is read ahead in one go; writes
// are gathered and go out in batches, each preceded by the barrier (which puts the journal
// records of the batch on disk first). Nothing outside the file is ever read or written.
class WadFile
{
public:
    using Failure = platform::FailureKind;

    WadFile() = default;
    WadFile(const WadFile&) = delete;
    WadFile& operator=(const WadFile&) = delete;

    Failure openReadWrite(std::string_view path);
    bool isOpen() const
    {
        return file_.isOpen();
    }
    std::int64_t fileSize() const
    {
        return file_.size();
    }
    void setBarrier(std::function<void()> barrier)
    {
        barrier_ = std::move(barrier);
    }

    // The header as far as it could be read; count tells how many bytes of it exist.
    Failure readHeader(WadHeader& header, std::size_t& count);
    bool liesInside(std::int64_t offset, std::int64_t length) const;

    // The directory, read from the file in one go (after the header) and kept from then on:
    // every later look at it, renames included, goes to the model, not to the file.
    Failure loadDirectory();
    bool directoryLoaded() const
    {
        return directoryLoaded_;
    }
    const WadDirectory& directory() const
    {
        return directory_;
    }
    // An entry written anew (a rename): the kept directory holds it from now on.
    void noteEntry(std::int32_t entryOffset, const DirEntry& entry)
    {
        directory_.replace(entryOffset, entry);
    }

    // A record wholly inside the file and clear of the header and the directory: only such a
    // record is ever read for a change or written.
    bool sideDefInside(std::int32_t lumpOffset, std::int32_t index) const;
    Failure readSideDefBytes(std::int32_t lumpOffset, std::int32_t index, SideDefBytes& bytes);
    Failure writeSideDefBytes(std::int32_t lumpOffset, std::int32_t index,
                              const SideDefBytes& bytes);
    // 13 zero bytes when the header does not lie wholly inside the file.
    Failure readDemoHeader(std::int32_t lumpOffset, DemoHeader& header);

    // Whether records first to first + count - 1 are all inside the file and clear of the
    // header and the directory, as sideDefInside tells of one.
    bool sideDefsInside(std::int32_t lumpOffset, std::int64_t first, std::int64_t count) const;
    // The bytes from offset on as the window holds them, at most length of them; the window
    // is read afresh at offset when it holds fewer than minimum there. The view lasts until
    // the window moves: changes to it go through writeAt.
    Failure view(std::int64_t offset, std::size_t length, std::size_t minimum,
                 std::span<const std::uint8_t>& bytes)
    {
        // The window lies inside the file: bytes it holds need no other check.
        if (windowLength_ != 0 && inWindow(offset, minimum))
        {
            const auto held = static_cast<std::size_t>(
                windowStart_ + static_cast<std::int64_t>(windowLength_) - offset);
            bytes = std::span<const std::uint8_t>(window_.get() + (offset - windowStart_),
                                                  std::min(length, held));
            return Failure::none;
        }
        return viewAfresh(offset, length, minimum, bytes);
    }

    // Any bytes inside the file; gathered like the record writes.
    Failure writeAt(std::int64_t offset, std::span<const std::uint8_t> bytes)
    {
        if (extendsLastWrite(offset, bytes.size()))
        {
            std::memcpy(window_.get() + (offset - windowStart_), bytes.data(), bytes.size());
            return Failure::none;
        }
        return writeBytes(offset, bytes);
    }
    // The same for a write whose size is known when compiled: the copy is a few moves.
    template <std::size_t length> Failure writeAt(std::int64_t offset, const std::uint8_t* bytes)
    {
        if (extendsLastWrite(offset, length))
        {
            std::memcpy(window_.get() + (offset - windowStart_), bytes, length);
            return Failure::none;
        }
        return writeBytes(offset, std::span<const std::uint8_t>(bytes, length));
    }

    // Puts every gathered write on disk, barrier first. A write that fails stays gathered,
    // with those after it, so that a second flush tries it again.
    Failure flush();
    // Forgets the gathered writes: the run ends without them.
    void discard()
    {
        dirty_.clear();
    }
    bool wroteAny() const
    {
        return wroteAny_;
    }
    // Flushes, then closes; gathered writes are dropped only when the run ends without it.
    Failure close();

private:
    static constexpr std::size_t dirtyLimit = 4096;
    // Writes this close together go out as one, the bytes between rewritten with what the file
    // holds: one write costs more than copying a page.
    static constexpr std::int64_t mergeGap = 4096;

    // Most writes land just after the last one, in the window: they only extend it. True
    // when this one did, and its bytes may go into the window.
    bool extendsLastWrite(std::int64_t offset, std::size_t length)
    {
        if (dirty_.empty() || dirty_.size() >= dirtyLimit || !inWindow(offset, length))
        {
            return false;
        }
        auto& back = dirty_.back();
        const std::int64_t backEnd = back.offset + static_cast<std::int64_t>(back.length);
        if (offset < back.offset || offset > backEnd + mergeGap)
        {
            return false;
        }
        const std::int64_t end = offset + static_cast<std::int64_t>(length);
        back.length = static_cast<std::size_t>(std::max(end, backEnd) - back.offset);
        return true;
    }
    Failure viewAfresh(std::int64_t offset, std::size_t length, std::size_t minimum,
                       std::span<const std::uint8_t>& bytes);
    Failure readBytes(std::int64_t offset, std::span<std::uint8_t> bytes);
    Failure writeBytes(std::int64_t offset, std::span<const std::uint8_t> bytes);
    bool inWindow(std::int64_t offset, std::size_t length) const
    {
        return offset >= windowStart_ &&
               offset + static_cast<std::int64_t>(length) <=
                   windowStart_ + static_cast<std::int64_t>(windowLength_);
    }
    // Writes out what is dirty, then reads the window that starts at offset.
    Failure loadWindow(std::int64_t offset, std::size_t length);

    platform::BinaryFile file_;
    WadHeader header_;
    WadDirectory directory_;
    bool directoryLoaded_ = false;
    // The window is also the write buffer: written bytes stay in it, marked dirty, until
    // the batch goes out; the dirty spans never leave the window.
    std::unique_ptr<std::uint8_t[]> window_; // allocated once, not cleared: it is read over
    std::size_t windowLength_ = 0;
    std::int64_t windowStart_ = 0;
    struct DirtySpan
    {
        std::int64_t offset;
        std::size_t length;
    };
    std::vector<DirtySpan> dirty_;
    std::function<void()> barrier_;
    bool wroteAny_ = false;
};

} // namespace lvlshift
