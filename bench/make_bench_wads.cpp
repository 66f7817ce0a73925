// Builds the benchmark's workloads:
//   make_bench_wads levels IWAD OUT.WAD
//       the levels E1M1-E3M9 of IWAD (each marker with its ten lumps) and their music, as a PWAD
//   make_bench_wads synthetic DATA OUT.WAD LEVELS RECORDS
//       LEVELS levels of RECORDS SIDEDEFS each, every record holding three names that the
//       texture rules of DATA replace, picked so that the rule scan runs as long as it can
//   make_bench_wads names DATA OUT.WAD LEVELS RECORDS
//       LEVELS levels of RECORDS SIDEDEFS each, every field a random one of the names in the
//       texture rules of DATA (either side), now and then cut short or in lower case
//   make_bench_wads ranges BEFORE.WAD AFTER.WAD JOURNAL OUT
//       for bench_floor: the journal's size, then the byte ranges in which the two WADs
//       differ, ranges closer than 4 KiB merged as the program merges its writes
#include "model/wad_records.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using lvlshift::appendInt16;
using lvlshift::appendInt32;
using lvlshift::getInt32;

struct Lump
{
    std::string name; // 8 bytes
    std::string data;
};

std::string name8(std::string_view name)
{
    std::string field(name.substr(0, 8));
    field.resize(8, '\0');
    return field;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        throw std::runtime_error("cannot read " + path);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Streams the lumps out one by one, so that a 60 MB workload never sits in memory whole.
class WadWriter
{
public:
    explicit WadWriter(const std::string& path) : out_(path, std::ios::binary | std::ios::trunc)
    {
        if (!out_)
        {
            throw std::runtime_error("cannot write " + path);
        }
        out_.write("PWAD\0\0\0\0\0\0\0\0", 12);
    }
    void lump(std::string_view name, std::string_view data)
    {
        directory_.push_back(
            {name8(name), static_cast<std::int32_t>(at_), static_cast<std::int32_t>(data.size())});
        out_.write(data.data(), static_cast<std::streamsize>(data.size()));
        at_ += data.size();
    }
    void finish()
    {
        std::string entries;
        for (const auto& entry : directory_)
        {
            appendInt32(entries, entry.offset);
            appendInt32(entries, entry.size);
            entries += entry.name;
        }
        out_.write(entries.data(), static_cast<std::streamsize>(entries.size()));
        std::string header = "PWAD";
        appendInt32(header, static_cast<std::int32_t>(directory_.size()));
        appendInt32(header, static_cast<std::int32_t>(at_));
        out_.seekp(0);
        out_.write(header.data(), 12);
        out_.close();
        if (!out_)
        {
            throw std::runtime_error("write failed");
        }
    }

private:
    struct Entry
    {
        std::string name;
        std::int32_t offset;
        std::int32_t size;
    };
    std::ofstream out_;
    std::vector<Entry> directory_;
    std::size_t at_ = 12;
};

bool isWantedLevel(std::string_view name)
{
    return name.size() == 8 && name[0] == 'E' && name[1] >= '1' && name[1] <= '3' &&
           name[2] == 'M' && name[3] >= '1' && name[3] <= '9' && name[4] == '\0';
}

bool isWantedMusic(std::string_view name)
{
    return name.substr(0, 2) == "D_" && isWantedLevel(name8(name.substr(2, 4)));
}

void writeLevels(const std::string& iwadPath, const std::string& outPath)
{
    const std::string wad = readFile(iwadPath);
    const auto count = getInt32(wad, 4);
    const auto directory = static_cast<std::size_t>(getInt32(wad, 8));
    std::vector<Lump> lumps;
    for (std::int32_t i = 0; i < count; ++i)
    {
        const std::size_t at = directory + 16 * static_cast<std::size_t>(i);
        lumps.push_back(
            {wad.substr(at + 8, 8), wad.substr(static_cast<std::size_t>(getInt32(wad, at)),
                                               static_cast<std::size_t>(getInt32(wad, at + 4)))});
    }
    WadWriter out(outPath);
    int levels = 0;
    for (std::size_t i = 0; i < lumps.size(); ++i)
    {
        if (isWantedLevel(lumps[i].name))
        {
            for (std::size_t k = i; k <= i + 10 && k < lumps.size(); ++k)
            {
                out.lump(lumps[k].name, lumps[k].data);
            }
            ++levels;
            i += 10;
        }
    }
    for (const auto& lump : lumps)
    {
        if (isWantedMusic(lump.name))
        {
            out.lump(lump.name, lump.data);
        }
    }
    out.finish();
    std::cout << outPath << ": " << levels << " levels\n";
}

struct Rule
{
    std::string from;
    std::string to;
};

std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
    {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The "#T" rules of a data file whose replacement differs from the name: lines end at CR.
std::vector<Rule> replacingRules(const std::string& dataPath)
{
    const std::string text = readFile(dataPath);
    std::vector<Rule> rules;
    std::size_t at = 0;
    while (at < text.size())
    {
        auto end = text.find('\r', at);
        if (end == std::string::npos)
        {
            end = text.size();
        }
        std::string_view line(text.data() + at, end - at);
        if (!line.empty() && line.front() == '\n')
        {
            line.remove_prefix(1);
        }
        if (line.substr(0, 3) == "#T " && line.size() > 12)
        {
            Rule rule{trimmed(line.substr(3, 8)), trimmed(line.substr(12, 8))};
            if (!rule.from.empty() && name8(rule.from) != name8(rule.to))
            {
                rules.push_back(rule);
            }
        }
        at = end + 1;
    }
    std::sort(rules.begin(), rules.end(),
              [](const Rule& a, const Rule& b) { return a.from < b.from; });
    // A name that begins a later rule's name is also replaced by that rule: such names are
    // left out, so every record changes exactly as the first matching rule says.
    std::vector<Rule> unique;
    for (std::size_t i = 0; i < rules.size(); ++i)
    {
        if (i + 1 < rules.size() && rules[i + 1].from.starts_with(rules[i].from))
        {
            continue;
        }
        unique.push_back(rules[i]);
    }
    if (unique.size() < 3)
    {
        throw std::runtime_error("too few texture rules in " + dataPath);
    }
    return unique;
}

std::string levelMarker(int level)
{
    std::string marker = level < 27 ? "E0M0" : "MAP00";
    if (level < 27)
    {
        marker[1] = static_cast<char>('1' + level / 9);
        marker[3] = static_cast<char>('1' + level % 9);
        return marker;
    }
    // Past MAP32, so that neither the conversion nor the restore renames these markers.
    const int map = level - 27 + 33;
    marker[3] = static_cast<char>('0' + map / 10);
    marker[4] = static_cast<char>('0' + map % 10);
    return marker;
}

void appendSideDef(std::string& bytes, const std::string& upper, const std::string& lower,
                   const std::string& middle, std::int16_t sector)
{
    bytes.append(4, '\0');
    bytes += name8(upper) + name8(lower) + name8(middle);
    appendInt16(bytes, sector);
}

void writeSynthetic(const std::string& dataPath, const std::string& outPath, int levels,
                    int records)
{
    const auto rules = replacingRules(dataPath);
    const std::size_t n = rules.size();
    WadWriter out(outPath);
    for (int level = 0; level < levels; ++level)
    {
        std::string sideDefs;
        sideDefs.reserve(static_cast<std::size_t>(records) * 30);
        for (int k = 0; k < records; ++k)
        {
            // The smallest name sets where the scan starts, the largest where it may stop:
            // one from the first rules, one from the middle, one from the last.
            const auto u = static_cast<std::size_t>(k) % 3;
            appendSideDef(sideDefs, rules[u].from, rules[n / 2 - 1 + u].from, rules[n - 1 - u].from,
                          static_cast<std::int16_t>(k % 100));
        }
        out.lump(levelMarker(level), {});
        for (const auto* name : {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS",
                                 "NODES", "SECTORS", "REJECT", "BLOCKMAP"})
        {
            out.lump(name, std::string_view(name) == "SIDEDEFS" ? std::string_view(sideDefs)
                                                                : std::string_view("data"));
        }
    }
    out.finish();
    std::cout << outPath << ": " << levels << " levels x " << records << " records\n";
}

// Both names of every texture rule of a data file, so that fields are converted, left alone
// or met in a restore alike.
std::vector<std::string> ruleNames(const std::string& dataPath)
{
    const std::string text = readFile(dataPath);
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < text.size())
    {
        auto end = text.find_first_of("\r\n", at);
        end = end == std::string::npos ? text.size() : end;
        const std::string_view line(text.data() + at, end - at);
        if ((line.substr(0, 3) == "#T " || line.substr(0, 3) == "#L ") && line.size() > 4)
        {
            for (const std::size_t from : {std::size_t{3}, std::size_t{12}})
            {
                if (auto name = trimmed(line.substr(std::min(from, line.size()), 8));
                    !name.empty())
                {
                    names.push_back(name);
                }
            }
        }
        at = end + 1;
    }
    if (names.empty())
    {
        throw std::runtime_error("no texture rules in " + dataPath);
    }
    return names;
}

void writeManyNames(const std::string& dataPath, const std::string& outPath, int levels,
                    int records)
{
    const auto names = ruleNames(dataPath);
    std::uint64_t state = 0x2545F4914F6CDD1Dull; // fixed: the same workload every time
    const auto next = [&state]
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    const auto field = [&]
    {
        std::string name = names[next() % names.size()];
        switch (next() % 16)
        {
        case 0:
            return name.substr(0, 1 + next() % name.size());
        case 1:
            for (auto& c : name)
            {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            return name;
        default:
            return name;
        }
    };
    WadWriter out(outPath);
    for (int level = 0; level < levels; ++level)
    {
        std::string sideDefs;
        sideDefs.reserve(static_cast<std::size_t>(records) * 30);
        for (int k = 0; k < records; ++k)
        {
            const auto upper = field();
            const auto lower = field();
            const auto middle = field();
            appendSideDef(sideDefs, upper, lower, middle, static_cast<std::int16_t>(k % 100));
        }
        out.lump(levelMarker(level), {});
        for (const auto* name : {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS",
                                 "NODES", "SECTORS", "REJECT", "BLOCKMAP"})
        {
            out.lump(name, std::string_view(name) == "SIDEDEFS" ? std::string_view(sideDefs)
                                                                : std::string_view("data"));
        }
    }
    out.finish();
    std::cout << outPath << ": " << levels << " levels x " << records << " records of "
              << names.size() << " names\n";
}

void writeRanges(const std::string& beforePath, const std::string& afterPath,
                 const std::string& journalPath, const std::string& outPath)
{
    const std::string before = readFile(beforePath);
    const std::string after = readFile(afterPath);
    std::ofstream out(outPath);
    out << readFile(journalPath).size() << '\n';
    constexpr std::size_t gap = 4096;
    std::size_t start = 0;
    std::size_t end = 0;
    bool open = false;
    for (std::size_t at = 0; at < before.size() && at < after.size(); ++at)
    {
        if (before[at] == after[at])
        {
            continue;
        }
        if (open && at <= end + gap)
        {
            end = at + 1;
            continue;
        }
        if (open)
        {
            out << start << ' ' << end - start << '\n';
        }
        start = at;
        end = at + 1;
        open = true;
    }
    if (open)
    {
        out << start << ' ' << end - start << '\n';
    }
}

} // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try
    {
        if (args.size() == 3 && args[0] == "levels")
        {
            writeLevels(args[1], args[2]);
            return 0;
        }
        if (args.size() == 5 && args[0] == "synthetic")
        {
            writeSynthetic(args[1], args[2], std::stoi(args[3]), std::stoi(args[4]));
            return 0;
        }
        if (args.size() == 5 && args[0] == "names")
        {
            writeManyNames(args[1], args[2], std::stoi(args[3]), std::stoi(args[4]));
            return 0;
        }
        if (args.size() == 5 && args[0] == "ranges")
        {
            writeRanges(args[1], args[2], args[3], args[4]);
            return 0;
        }
    }
    catch (const std::exception& failure)
    {
        std::cerr << "make_bench_wads: " << failure.what() << '\n';
        return 1;
    }
    std::cerr << "usage: make_bench_wads levels IWAD OUT.WAD\n"
                 "       make_bench_wads synthetic DATA OUT.WAD LEVELS RECORDS\n"
                 "       make_bench_wads names DATA OUT.WAD LEVELS RECORDS\n"
                 "       make_bench_wads ranges BEFORE.WAD AFTER.WAD JOURNAL OUT\n";
    return 2;
}
