/*
 * Checks a WAD directory that is built from raw bytes or from ready entries, addresses its entries
 * by file offset and tells whether another entry already holds a name. The fixed cases share
 * `sample()`, whose positions they turn into offsets with `offsetOf`. Where a test calls
 * `replace`, its later checks depend on the renames before them, so their order matters. The last
 * test drops the fixed cases and compares the look-up with a plain walk over a second list that is
 * renamed in step with the directory.
 */
#include "model/wad_directory.h"

#include "model/lump_names.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift
{
namespace
{

using namespace std::string_literals;

// Not zero, so that an offset cannot be mistaken for an index: entry 0 starts at 400, and offset 0
// lies before the directory and can stand for "no entry".
constexpr std::int64_t directoryAt = 400;

// Stores the name as given and adds no padding, so a caller who wants a full eight-byte field
// spells out its NULs. The size is always 30, which the test of the parsed bytes expects back.
DirEntry named(const std::string& name, std::int32_t lumpOffset = 12)
{
    DirEntry entry;
    entry.lumpOffset = lumpOffset;
    entry.lumpSize = 30;
    entry.name = name;
    return entry;
}

// An entry takes 16 bytes, so index 3 gives 400 + 48 = 448. The index is not checked against the
// number of entries.
std::int64_t offsetOf(std::int32_t index)
{
    return directoryAt + 16 * index;
}

// Entry 0 to 6, in this order.
WadDirectory sample()
{
    // The `s` suffix matters: without it the string would end at its first NUL, losing the padding
    // and the XY after MAP01, and entry 6 would be empty instead of eight NULs.
    return WadDirectory(directoryAt, {
                                         named("E1M1\0\0\0\0"s),
                                         named("d_e1m1\0\0"s), // lower case, as some editors write
                                         named("MAP01\0XY"s),  // bytes after the NUL
                                         named("SKY1\0\0\0\0"s), // held twice
                                         named("SKY1\0\0\0\0"s),
                                         named("AB*CDEFG"s), // a sign ends the name
                                         named("\0\0\0\0\0\0\0\0"s),
                                     });
}

TEST(WadDirectoryFromBytes, HoldsTheEntriesInOrderWithTheirOffsets)
{
    std::vector<std::uint8_t> bytes;
    // The four bytes of 0x12345678 all differ, so a wrong byte order in reading or writing would
    // show.
    for (const auto& entry : {named("THINGS\0\0"s, 12), named("LINEDEFS"s, 0x12345678)})
    {
        const auto encoded = encodeDirEntry(entry);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }
    // One byte less than an entry: 32 + 15 = 47 bytes must still give two entries.
    bytes.resize(bytes.size() + 15, 'X'); // a short rest is no entry
    const WadDirectory directory(directoryAt, bytes);
    // An assertion that ends the test, because the lines below read entries 0 and 1.
    ASSERT_EQ(directory.size(), 2);
    EXPECT_EQ(directory.entry(0).name, "THINGS\0\0"s);
    EXPECT_EQ(directory.entry(1).lumpOffset, 0x12345678);
    EXPECT_EQ(directory.entry(1).lumpSize, 30);
    EXPECT_EQ(directory.entryOffsetOf(1), directoryAt + 16);

    // The misses are 408 in the middle of entry 0, 384 a whole entry too early, and 432 just past
    // the last entry, where the short rest began.
    const struct
    {
        std::int64_t at;
        int index; // -1: no entry starts there
    } cases[] = {{directoryAt, 0},       {directoryAt + 16, 1},  {directoryAt + 8, -1},
                 {directoryAt - 16, -1}, {directoryAt + 32, -1}, {0, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.at);
        const DirEntry* found = directory.entryAt(c.at);
        // Compares addresses, not contents: `entryAt` has to point at the very element that
        // `entry` refers to. The index -1 is never passed on to `entry`.
        EXPECT_EQ(found, c.index < 0 ? nullptr : &directory.entry(c.index));
    }
}

TEST(WadDirectoryHoldsName, ComparesAsAnEngineLooksANameUp)
{
    const WadDirectory directory = sample();
    // `self` is the offset of the entry left out of the search, so that a lump does not clash with
    // its own name. The wanted and the held name are cut alike: "AB.XY" and the held "AB*CDEFG"
    // both come down to AB. With `self` at 0 nothing is left out, and entry 0 itself answers for
    // E1M1.
    const struct
    {
        const char* what;
        std::string name;
        std::int64_t self;
        bool held;
    } cases[] = {
        {"another entry's name", "E1M1", offsetOf(3), true},
        {"only the entry's own name", "E1M1", offsetOf(0), false},
        {"padded with NULs", "E1M1\0\0\0\0"s, offsetOf(3), true},
        {"other letter case", "e1M1", offsetOf(3), true},
        {"held in lower case", "D_E1M1", offsetOf(0), true},
        {"the bytes after a NUL left out", "MAP01", offsetOf(0), true},
        {"the wanted name's bytes after a NUL left out", "MAP01\0ZZ"s, offsetOf(0), true},
        {"longer than the held name", "MAP01XY", offsetOf(0), false},
        {"a prefix of a held name", "MAP0", offsetOf(0), false},
        {"held twice, self one of them", "SKY1", offsetOf(3), true},
        {"held twice, self the other", "SKY1", offsetOf(4), true},
        {"cut at its sign", "AB", offsetOf(0), true},
        {"cut at the sign of its own", "AB.XY", offsetOf(0), true},
        {"the empty name", ""s, offsetOf(0), true},
        {"the empty name, self the only empty one", ""s, offsetOf(6), false},
        {"no entry's name", "MAP02", offsetOf(0), false},
        {"self no entry", "E1M1", 0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(directory.holdsName(c.name, c.self), c.held);
    }
}

TEST(WadDirectoryHoldsName, CountsTheNamesGivenInTheRunAndNoLongerTheOldOnes)
{
    WadDirectory directory = sample();
    // From here entries 0 and 2 both read as MAP01, so each sees the name in the other, while E1M1
    // must be gone from whichever side it is asked.
    directory.replace(offsetOf(0), named(storeName("MAP01"))); // E1M1 became MAP01
    EXPECT_EQ(directory.entry(0).name, storeName("MAP01"));
    EXPECT_FALSE(directory.holdsName("E1M1", offsetOf(3)));
    EXPECT_TRUE(directory.holdsName("MAP01", offsetOf(2))); // the given one
    EXPECT_TRUE(directory.holdsName("MAP01", offsetOf(0))); // the one held before
    EXPECT_FALSE(directory.holdsName("E1M1", offsetOf(0)));

    // Only entry 4 still has SKY1: entry 3 sees it there, but entry 4, leaving itself out, finds
    // no second one.
    directory.replace(offsetOf(3), named(storeName("RSKY1"))); // one SKY1 of two renamed
    EXPECT_TRUE(directory.holdsName("SKY1", offsetOf(3)));
    EXPECT_FALSE(directory.holdsName("SKY1", offsetOf(4)));
    EXPECT_TRUE(directory.holdsName("RSKY1", offsetOf(4)));

    directory.replace(offsetOf(3), named(storeName("SKY1"))); // and back
    EXPECT_TRUE(directory.holdsName("SKY1", offsetOf(4)));
    EXPECT_FALSE(directory.holdsName("RSKY1", offsetOf(4)));

    // Taken before the two calls that must change nothing: 424 lies inside entry 1, and 512 is
    // just past entry 6.
    const std::string before = directory.entry(1).name;
    directory.replace(offsetOf(1) + 8, named(storeName("GIVEN"))); // no entry starts there
    directory.replace(directoryAt + 16 * 7, named(storeName("GIVEN")));
    EXPECT_FALSE(directory.holdsName("GIVEN", offsetOf(0)));
    EXPECT_EQ(directory.entry(1).name, before);
}

// The look-up answers as a walk of every other entry, comparing each name as the engine
// does, whatever the names hold and however often they are given.
TEST(WadDirectoryHoldsName, AnswersAsAWalkOfTheEntriesWould)
{
    // So few characters make equal names frequent, and they mix letter case, NULs and signs, the
    // things the comparison has to deal with.
    const std::string bytes = "ABab\0-*"s;
    // A fixed seed, so a failing step comes up again in the next run.
    std::mt19937 random(7);
    const auto randomName = [&]
    {
        // Zero to four characters are drawn and the rest stays NUL. Empty names occur, and a drawn
        // NUL or sign can cut a name short.
        std::string name(nameSize, '\0');
        const auto length = random() % 5;
        for (std::size_t i = 0; i < length; ++i)
        {
            name[i] = bytes[random() % bytes.size()];
        }
        return name;
    };
    // The rule written out for the walk: "ab*A" and "AB" both give AB.
    const auto key = [](const std::string& name) { return trimToLeadingRun(upperCase(name)); };
    std::vector<DirEntry> entries;
    for (int i = 0; i < 24; ++i)
    {
        entries.push_back(named(randomName()));
    }
    WadDirectory directory(directoryAt, entries);
    for (int step = 0; step < 300; ++step)
    {
        const std::string name = randomName();
        const auto self = static_cast<std::int32_t>(random() % entries.size());
        bool walked = false;
        // The walk leaves out `self` by index, the directory by offset; both mean the same entry.
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            walked = walked ||
                     (i != static_cast<std::size_t>(self) && key(entries[i].name) == key(name));
        }
        // Stops at the first difference, with the name printed so that its NULs can be seen.
        ASSERT_EQ(directory.holdsName(name, offsetOf(self)), walked)
            << ::testing::PrintToString(name) << " self " << self << " step " << step;
        // The name is given even when it is already held, so duplicates build up and later vanish
        // again. List and directory must change together, or the next steps would compare
        // different states.
        entries[static_cast<std::size_t>(self)] = named(name);
        directory.replace(offsetOf(self), entries[static_cast<std::size_t>(self)]);
    }
}

} // namespace
} // namespace lvlshift
