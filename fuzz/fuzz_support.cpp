/*
 * Runs the converter in-process on files in a scratch directory and aborts as soon as a result
 * breaks a rule, which is how a fuzzer learns of a finding. File names are relative, so
 * enterScratchDirectory has to come before anything that reads, writes or runs. convertAndRestore
 * strings the pieces together: write the WAD, convert, check the changed bytes, restore, check
 * again, then compare with the input. The files on disk are the state shared between those steps,
 * so removeRunFiles belongs before a sequence and not inside it.
 */
#include "fuzz_support.h"

#include "model/wad_records.h"
#include "run/run_conversion.h"
#include "support/wad_builder.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

namespace lvlshift::fuzz
{

namespace
{

// The precision limits the print to the view's length, since a string_view need not end in a zero
// byte.
[[noreturn]] void fail(std::string_view what, const std::string& message)
{
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(what.size()), what.data(), message.c_str());
    std::abort();
}

// The bytes a run may change, from the directory as it stands in the file.
std::vector<bool> changeableBytes(std::string_view wad)
{
    const auto size = static_cast<std::int64_t>(wad.size());
    std::vector<bool> allowed(wad.size(), false);
    // A WAD without a full 12-byte header, or with a directory that does not fit, allows no change
    // at all, so a run must leave it as it was.
    if (size < 12)
    {
        return allowed;
    }
    const std::int64_t count = getInt32(wad, 4);
    const std::int64_t directory = getInt32(wad, 8);
    // The sums are 64-bit, so a huge count cannot wrap around the test. Two entries at offset 12
    // need 12 + 32 = 44 bytes.
    if (count < 0 || (count > 0 && (directory < 12 || directory + 16 * count > size)))
    {
        return allowed;
    }
    auto allow = [&](std::int64_t from, std::int64_t to)
    {
        for (std::int64_t at = from; at < to; ++at)
        {
            allowed[static_cast<std::size_t>(at)] = true;
        }
    };
    for (std::int64_t i = 0; i < count; ++i)
    {
        const std::int64_t entry = directory + 16 * i;
        // Renaming may touch the name of any entry, but never the offset and size in its first
        // eight bytes.
        allow(entry + 8, entry + 16);
        std::string name(wad.substr(static_cast<std::size_t>(entry + 8), 8));
        // A name of eight characters has no zero byte; find then gives npos and the whole field is
        // kept.
        name = name.substr(0, name.find('\0'));
        if (name != "SIDEDEFS")
        {
            continue;
        }
        const std::int64_t offset = getInt32(wad, static_cast<std::size_t>(entry));
        const std::int64_t length = getInt32(wad, static_cast<std::size_t>(entry + 4));
        // Only whole 30-byte records count: a length of 34 gives one record, and its last four
        // bytes stay protected.
        for (std::int64_t k = 0; 30 * (k + 1) <= length; ++k)
        {
            const std::int64_t record = offset + 30 * k;
            // The offset comes from the input and may be negative. With -30 the first record is
            // skipped and the second, at 0, is still taken.
            if (record < 0)
            {
                continue;
            }
            if (record + 30 > size)
            {
                break;
            }
            // Bytes 4 to 27 hold the three texture names; the four bytes before them and the two
            // after must not change.
            allow(record + 4, record + 28);
        }
    }
    return allowed;
}

// Whether every lump the runs would rename fits their fixed tables (61 markers, 61 music
// lumps, 4 demos): beyond that a restore does not see every renamed lump, by design.
bool fitsTables(std::string_view wad)
{
    if (wad.size() < 12)
    {
        return true;
    }
    const std::int64_t count = getInt32(wad, 4);
    const std::int64_t directory = getInt32(wad, 8);
    // With no usable directory there is nothing to count, and true keeps the byte-for-byte
    // comparison in force.
    if (count <= 0 || directory < 12 ||
        directory + 16 * count > static_cast<std::int64_t>(wad.size()))
    {
        return true;
    }
    int markers = 0;
    int music = 0;
    int demos = 0;
    for (std::int64_t i = 0; i < count; ++i)
    {
        const std::string_view name =
            wad.substr(static_cast<std::size_t>(directory + 16 * i + 8), 8);
        // The conditional applies to the whole "or", so each lump adds at most one. The match is
        // loose: MAPINFO counts as a marker too.
        markers += name.substr(0, 3) == "MAP" || (name[0] == 'E' && name[2] == 'M') ? 1 : 0;
        music += name.substr(0, 2) == "D_" ? 1 : 0;
        demos += name.find("DEMO") != std::string_view::npos ? 1 : 0;
    }
    return markers <= 61 && music <= 61 && demos <= 4;
}

} // namespace

// Names sit at columns 3 and 12 of a line, padded to eight characters, so the spacing is part of
// the format.
const std::string_view fixedRules = "; rules of the fuzz runs\r\n"
                                    "#T AASTINKY AASHITTY\r\n"
                                    "#T BROWN1   BROWN96\r\n"
                                    "#L DOORRED2 LITERED\r\n"
                                    "#T REDWALL1 REDWALL\r\n"
                                    "#T STARTAN1 STARTAN3\r\n"
                                    "#T STARTAN2 STARTANX\r\n"
                                    "#P W104_1   RW22_1\r\n"
                                    "#P WALL00_1 WALL01_1\r\n";

std::string fixedWad()
{
    using testing::sideDef;
    // The fields mix names to replace, one already replaced (REDWALL), a lower-case one, an empty
    // one and STARTAN, which is only the beginning of two rule names.
    const std::string level = sideDef("STARTAN1", "-", "BROWN1") +
                              sideDef("REDWALL", "doorred2", "") +
                              sideDef("STARTAN", "AASTINKY", "STARTAN2", 1, 2, 3);
    // The demo's length is given explicitly because its bytes contain zeros; a plain literal would
    // end after four. The "tail" puts bytes after the records of E2M3.
    return testing::WadBuilder()
        .lump("E1M1")
        .lump("THINGS", "data")
        .lump("LINEDEFS", "data")
        .lump("SIDEDEFS", level)
        .lump("VERTEXES", "data")
        .lump("SEGS", "data")
        .lump("SSECTORS", "data")
        .lump("NODES", "data")
        .lump("SECTORS", "data")
        .lump("REJECT", "data")
        .lump("BLOCKMAP", "data")
        .level("E2M3", sideDef("BROWN1", "STARTAN1", "BROWN1") + "tail")
        .lump("D_E1M1", "MUS")
        .lump("DEMO1", std::string("\x6d\x02\x01\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 13))
        .lump("W104_1", "patch")
        .bytes();
}

void enterScratchDirectory()
{
    // mkdtemp overwrites the X's in place, so the string must be writable and afterwards holds the
    // real path.
    std::string pattern = "/tmp/lvlshift-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0)
    {
        std::perror("scratch directory");
        std::abort();
    }
    // Only stdout is redirected; the messages of fail go to stderr and remain visible.
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0)
    {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    // The scratch directory goes with the process; a crash leaves it for a look.
    static const std::string directory = pattern;
    // The handler captures nothing, as atexit takes a plain function pointer, hence the static
    // path. The files go first because rmdir removes only an empty directory.
    std::atexit(
        []
        {
            removeRunFiles();
            for (const char* name : {"FUZZ.WAD", "RULES.DAT", "FUZZ.DAT"})
            {
                std::remove(name);
            }
            ::rmdir(directory.c_str());
        });
}

void writeFile(const std::string& name, std::string_view bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
    {
        fail(name, "cannot be written");
    }
}

// A file that cannot be opened reads as empty, so a WAD that vanished shows up in checkChanges as
// a change of size.
std::string readFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void removeRunFiles()
{
    for (const char* name : {"FUZZ.RIB", "FUZZ.BAT", "FUZZ.DM1"})
    {
        std::remove(name);
    }
}

int runProgram(std::string_view commandTail)
{
    const int status = runConversion(commandTail);
    // Both 0 and 1 are accepted; callers use the returned status to tell a run that went through
    // from one that did not.
    if (status != 0 && status != 1)
    {
        fail(commandTail, "exit status " + std::to_string(status));
    }
    return status;
}

void checkChanges(std::string_view before, std::string_view after, std::string_view what)
{
    // Equal sizes come first, because the loop below indexes both views and the map with one
    // position.
    if (before.size() != after.size())
    {
        fail(what, "the WAD went from " + std::to_string(before.size()) + " to " +
                       std::to_string(after.size()) + " bytes");
    }
    const auto allowed = changeableBytes(before);
    for (std::size_t at = 0; at < before.size(); ++at)
    {
        if (before[at] != after[at] && !allowed[at])
        {
            fail(what, "byte " + std::to_string(at) + " changed outside a name field or record");
        }
    }
}

void convertAndRestore(std::string_view wad, std::string_view convertTail,
                       std::string_view restoreTail)
{
    writeFile("FUZZ.WAD", wad);
    const int converting = runProgram(convertTail);
    const std::string converted = readFile("FUZZ.WAD");
    checkChanges(wad, converted, "conversion");
    // The restore works on what the conversion left on disk, so nothing may be cleaned up between
    // the two runs.
    const int restoring = runProgram(restoreTail);
    const std::string restored = readFile("FUZZ.WAD");
    checkChanges(converted, restored, "restore");
    // A conversion and its restore that both went through give back the very bytes.
    if (converting == 0 && restoring == 0 && restored != wad && fitsTables(wad))
    {
        for (std::size_t at = 0; at < wad.size(); ++at)
        {
            if (restored[at] != wad[at])
            {
                fail("restore", "byte " + std::to_string(at) + " differs from the original");
            }
        }
    }
}

} // namespace lvlshift::fuzz
