// bench_floor MODE WAD RANGES JOURNAL: the I/O a conversion or restore cannot avoid, done
// with nothing else, as the yardstick of the program's own overhead:
//   write  read WAD in large blocks, write back in place the byte ranges listed in RANGES
//          (one "offset length" per line) as each block goes by, and write a journal file
//          JOURNAL of the size given in RANGES' first line, interleaved with the blocks
//   read   the same, reading JOURNAL in blocks instead of writing it
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

int main(int argc, char* argv[])
{
    if (argc != 5)
    {
        std::cerr << "usage: bench_floor write|read WAD RANGES JOURNAL\n";
        return 2;
    }
    const std::string mode = argv[1];
    std::ifstream list(argv[3]);
    std::int64_t journalSize = 0;
    list >> journalSize;
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    for (std::int64_t offset = 0, length = 0; list >> offset >> length;)
    {
        ranges.emplace_back(offset, length);
    }
    const int wad = ::open(argv[2], O_RDWR);
    const int journal = mode == "write" ? ::open(argv[4], O_WRONLY | O_CREAT | O_TRUNC, 0666)
                                        : ::open(argv[4], O_RDONLY);
    if (wad < 0 || journal < 0)
    {
        std::perror("bench_floor");
        return 1;
    }
    struct stat info
    {
    };
    ::fstat(wad, &info);
    const std::int64_t size = info.st_size;
    constexpr std::int64_t block = 1 << 20;
    std::vector<char> data(block);
    std::vector<char> text(512 * 1024, 'R');
    std::int64_t journalDone = 0;
    std::size_t next = 0;
    for (std::int64_t at = 0; at < size; at += block)
    {
        const auto got = ::pread(wad, data.data(), static_cast<std::size_t>(block), at);
        if (got <= 0)
        {
            break;
        }
        // The journal keeps pace with the file, ahead of the writes it covers.
        const std::int64_t due = journalSize * std::min(size, at + got) / std::max<std::int64_t>(size, 1);
        while (journalDone < due)
        {
            const auto n = static_cast<std::size_t>(
                std::min<std::int64_t>(due - journalDone, static_cast<std::int64_t>(text.size())));
            const auto done = mode == "write" ? ::write(journal, text.data(), n)
                                              : ::read(journal, text.data(), n);
            if (done <= 0)
            {
                break;
            }
            journalDone += done;
        }
        for (; next < ranges.size() && ranges[next].first < at + got; ++next)
        {
            const auto [offset, length] = ranges[next];
            const auto from = std::max(offset, at);
            const auto to = std::min(offset + length, at + got);
            if (to > from &&
                ::pwrite(wad, data.data() + (from - at), static_cast<std::size_t>(to - from), from) < 0)
            {
                std::perror("bench_floor: write");
                return 1;
            }
            if (offset + length > at + got)
            {
                break; // the rest of this range lies in the next block
            }
        }
    }
    ::close(wad);
    ::close(journal);
    return 0;
}
