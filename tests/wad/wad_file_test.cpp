/*
 * Checks the name helpers, the record codecs and WadFile, which reads through a read-ahead window
 * and gathers writes until a batch goes out. Small helpers here turn whole SIDEDEFS records and
 * directory entries into the byte calls of WadFile. The fixture puts a WAD of zero records on
 * disk, so a test can compare what WadFile returns with what the file really holds. A barrier
 * callback set on WadFile runs before a batch is written, and closing the file puts out the rest.
 * The header has to be read before the directory is loaded, because it tells where the directory
 * lies.
 */
#include "wad/wad_file.h"

#include "support/temp_dir.h"
#include "support/wad_builder.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift
{
namespace
{

using namespace std::string_literals;
using platform::FailureKind;
using testing::TempDir;
using testing::WadBuilder;

// A whole SIDEDEFS record, for the tests of the file's window and bounds: the program itself
// reads and writes a record's bytes and names only.
struct SideDef
{
    std::int16_t xOffset = 0;
    std::int16_t yOffset = 0;
    std::string upperTexture = std::string(nameSize, '\0');
    std::string lowerTexture = std::string(nameSize, '\0');
    std::string middleTexture = std::string(nameSize, '\0');
    std::int16_t sector = 0;
};

// The reverse of encodeSideDef. Names keep their full eight bytes, padding included, so a decoded
// record can be written back unchanged.
SideDef decodeSideDef(const SideDefBytes& bytes)
{
    const auto name = [&](std::size_t field)
    {
        // The explicit length matters: built from the pointer alone, the string would end at the
        // first NUL and lose the bytes behind it.
        return std::string(reinterpret_cast<const char*>(bytes.data() + sideDefNameAt(field)),
                           nameSize);
    };
    SideDef record;
    record.xOffset = getInt16(bytes, 0);
    record.yOffset = getInt16(bytes, 2);
    record.upperTexture = name(0);
    record.lowerTexture = name(1);
    record.middleTexture = name(2);
    record.sector = getInt16(bytes, sideDefSectorAt);
    return record;
}

SideDefBytes encodeSideDef(const SideDef& record)
{
    SideDefBytes bytes{};
    putInt16(bytes, 0, record.xOffset);
    putInt16(bytes, 2, record.yOffset);
    const std::string* names[] = {&record.upperTexture, &record.lowerTexture,
                                  &record.middleTexture};
    for (std::size_t field = 0; field < 3; ++field)
    {
        // storeName yields exactly nameSize bytes, so the copy neither reads past a short name nor
        // runs into the next field. Its temporary string lives until the memcpy has returned.
        std::memcpy(bytes.data() + sideDefNameAt(field), storeName(*names[field]).data(), nameSize);
    }
    putInt16(bytes, sideDefSectorAt, record.sector);
    return bytes;
}

// Whole records and entries through the calls the passes make.
FailureKind readSideDef(WadFile& wad, std::int32_t lumpOffset, std::int32_t index, SideDef& record)
{
    // The bytes go to a local array first, so a failed read leaves the caller's record as it was.
    SideDefBytes bytes{};
    if (const auto kind = wad.readSideDefBytes(lumpOffset, index, bytes); kind != FailureKind::none)
    {
        return kind;
    }
    record = decodeSideDef(bytes);
    return FailureKind::none;
}

FailureKind writeSideDef(WadFile& wad, std::int32_t lumpOffset, std::int32_t index,
                         const SideDef& record)
{
    return wad.writeSideDefBytes(lumpOffset, index, encodeSideDef(record));
}

// Takes the absolute file offset of the entry, not its index; directory().entryOffsetOf gives it.
FailureKind writeDirEntry(WadFile& wad, std::int32_t entryOffset, const DirEntry& entry)
{
    const auto bytes = encodeDirEntry(entry);
    return wad.writeAt(entryOffset, bytes);
}

// One input and its result for the table tests of the name helpers. Both are built from s
// literals, which keep embedded NULs that a plain C string would cut off.
struct Case
{
    std::string name;
    std::string expected;
};

TEST(StoreName, PadsWithNulsAndCutsToEightBytes)
{
    const Case cases[] = {
        {"MAP01"s, "MAP01\0\0\0"s},
        {"STARTAN3"s, "STARTAN3"s},
        {"STARTAN33"s, "STARTAN3"s}, // a ninth character is dropped
        {""s, "\0\0\0\0\0\0\0\0"s},
        {"AB   "s, "AB   \0\0\0"s}, // blanks are kept, only the rest is padded
        {"A\0B"s, "A\0B\0\0\0\0\0"s},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.name));
        EXPECT_EQ(storeName(c.name), c.expected);
    }
}

// The field for THINGS is eight bytes long with two NULs at its end, while the bare text has six,
// so std::string comparison tells them apart.
TEST(StoreName, PaddedFieldDiffersFromTheBareName)
{
    // Names are compared with their length: only the cut makes the field equal the text.
    EXPECT_NE(storeName("THINGS"), "THINGS"s);
    EXPECT_EQ(trimToLastAllowed(storeName("THINGS")), "THINGS"s);
}

// The search goes for the last allowed character among the first eight bytes, so disallowed ones
// before it survive. A name shorter than eight bytes comes back untouched: "ab" stays, while the
// full field "abcdefgh" has nothing allowed and becomes empty.
TEST(TrimToLastAllowed, CutsAfterTheLastAllowedCharacterOfTheField)
{
    const Case cases[] = {
        {"THINGS\0\0"s, "THINGS"s},
        {"AB\0CD\0\0\0"s, "AB\0CD"s}, // an inner NUL before the last allowed character stays
        {"\0\0\0\0\0\0\0\0"s, ""s},   // nothing allowed: the empty name
        {"ab"s, "ab"s},               // shorter than a field: unchanged
        {"AB \x01"s, "AB \x01"s},     // even when it ends outside the set
        {"WALL-_[]"s, "WALL-_[]"s},   // every character of the set counts
        {"A\\B     "s, "A\\B"s},      // the backslash belongs to the set, blanks do not
        {"abcdefgh"s, ""s},           // lower case lies outside the set
        {"ABCDEFGHIJ"s, "ABCDEFGH"s}, // only the first eight bytes are looked at
        {"ABCDEFG\0XY"s, "ABCDEFG"s},
        {"ABC\xE1\0\0\0\0"s, "ABC"s},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.name));
        EXPECT_EQ(trimToLastAllowed(c.name), c.expected);
    }
}

// Unlike trimToLastAllowed, this one stops at the first character outside the set: AB, NUL, CD
// gives AB here and keeps all five bytes there.
TEST(TrimToLeadingRun, KeepsTheLeadingRunOfAllowedCharacters)
{
    const Case cases[] = {
        {"AB\0CD\0\0\0"s, "AB"s},
        {"E1M1\0\0\0\0"s, "E1M1"s},
        {"e1m1\0\0\0\0"s, ""s}, // a lower-case first letter gives the empty name
        {" E1M1\0\0\0"s, ""s},  // so does a leading blank
        {"\0E1M1\0\0\0"s, ""s}, // and a leading NUL
        {"STARTAN3"s, "STARTAN3"s},
        {"STARTAN3X"s, "STARTAN3"s}, // at most eight characters
        {"SKY1 X"s, "SKY1"s},
        {""s, ""s},
        {"-"s, "-"s},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.name));
        EXPECT_EQ(trimToLeadingRun(c.name), c.expected);
    }
}

// The count fits 26 upper-case letters, 10 digits and the five signs - _ [ ] and backslash. Going
// through all 256 byte values also covers those that turn negative where char is signed.
TEST(LumpNameChars, HoldsTheFortyOneCharactersOnly)
{
    int allowed = 0;
    for (int byte = 0; byte < 256; ++byte)
    {
        if (isLumpNameChar(static_cast<char>(byte)))
        {
            ++allowed;
        }
    }
    EXPECT_EQ(allowed, 41);
    EXPECT_FALSE(isLumpNameChar('\0'));
    EXPECT_FALSE(isLumpNameChar(' '));
    EXPECT_FALSE(isLumpNameChar('a'));
    EXPECT_TRUE(isLumpNameChar('\\'));
}

std::string bytesOf(std::span<const std::uint8_t> bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The string needs at least N bytes, or at() throws and the test fails; bytes beyond N are
// ignored.
template <std::size_t N> std::array<std::uint8_t, N> arrayOf(const std::string& bytes)
{
    std::array<std::uint8_t, N> out{};
    for (std::size_t i = 0; i < N; ++i)
    {
        out[i] = static_cast<std::uint8_t>(bytes.at(i));
    }
    return out;
}

TEST(SideDefRecord, DecodesEveryFieldAtItsOffset)
{
    // Built by hand rather than with encodeSideDef, so that an offset wrong in both directions
    // would still show: 2 + 2 + 3 * 8 + 2 = 30 bytes. The negative numbers check the sign, 0x1234
    // the byte order.
    std::string raw;
    testing::appendInt16(raw, -1);
    testing::appendInt16(raw, 0x1234);
    raw += "STARTAN3"s + "AB\0CD\0\0\0"s + "-\0\0\0\0\0\0\0"s;
    testing::appendInt16(raw, std::numeric_limits<std::int16_t>::min());
    const auto record = decodeSideDef(arrayOf<sideDefSize>(raw));
    EXPECT_EQ(record.xOffset, -1);
    EXPECT_EQ(record.yOffset, 0x1234);
    EXPECT_EQ(record.upperTexture, "STARTAN3"s);
    EXPECT_EQ(record.lowerTexture, "AB\0CD\0\0\0"s); // all eight bytes, also after a NUL
    EXPECT_EQ(record.middleTexture, "-\0\0\0\0\0\0\0"s);
    EXPECT_EQ(record.sector, std::numeric_limits<std::int16_t>::min());
    // Written back as read, byte for byte.
    EXPECT_EQ(bytesOf(encodeSideDef(record)), raw);
}

TEST(SideDefRecord, EncodePadsShortNamesAndCutsLongOnes)
{
    SideDef record;
    record.upperTexture = "SKY1";
    record.lowerTexture = "BROWNHUGE1";
    record.middleTexture = "";
    record.sector = 7;
    // Both offsets keep their default 0 and give the first four bytes; the ten letters of
    // BROWNHUGE1 lose their last two, and the empty name becomes eight NULs.
    const std::string expected =
        "\0\0\0\0"s + "SKY1\0\0\0\0"s + "BROWNHUG"s + std::string(8, '\0') + "\x07\0"s;
    EXPECT_EQ(bytesOf(encodeSideDef(record)), expected);
}

TEST(DirEntryRecord, RoundTripsLittleEndianFieldsAndTheWholeName)
{
    std::string raw;
    testing::appendInt32(raw, 0x01020304);
    // A negative size is decoded as it stands; the codec does not judge values.
    testing::appendInt32(raw, -2);
    raw += "D_E1M1\0X"s;
    const auto entry = decodeDirEntry(arrayOf<dirEntrySize>(raw));
    EXPECT_EQ(entry.lumpOffset, 0x01020304);
    EXPECT_EQ(entry.lumpSize, -2);
    EXPECT_EQ(entry.name, "D_E1M1\0X"s);
    EXPECT_EQ(bytesOf(encodeDirEntry(entry)), raw);
    // Pins the byte order of the helper that built the input. Without it, the round trip would
    // also succeed if helper and codec shared the wrong order.
    EXPECT_EQ(raw.substr(0, 4), "\x04\x03\x02\x01"s);
}

TEST(WadHeaderRecord, DecodesTypeCountAndDirectoryOffset)
{
    std::string raw = "IWAD";
    testing::appendInt32(raw, 3);
    // The negative offset has to come through with its sign, since decoding does no bounds check.
    testing::appendInt32(raw, -12);
    const auto bytes = arrayOf<headerSize>(raw);
    const auto header = decodeHeader(bytes);
    EXPECT_EQ(header.wadType, "IWAD");
    EXPECT_EQ(header.lumpCount, 3);
    EXPECT_EQ(header.directoryOffset, -12);
}

// A WAD on disk with one lump of `records` zero SIDEDEFS records at offset 12.
class WadFileOnDisk : public ::testing::Test
{
protected:
    // Has to be called first in a test: it opens wad_ and fills header_. The file is a 12-byte
    // header, the records at 30 bytes each and one 16-byte directory entry, so two records give 12
    // + 60 + 16 = 88 bytes. The ASSERT macros need a function that returns void.
    void create(std::size_t records)
    {
        original_ = WadBuilder().lump("SIDEDEFS", std::string(records * sideDefSize, '\0')).bytes();
        dir_.write("LEVEL.WAD", original_);
        ASSERT_EQ(wad_.openReadWrite(path()), FailureKind::none);
        std::size_t count = 0;
        ASSERT_EQ(wad_.readHeader(header_, count), FailureKind::none);
        ASSERT_EQ(count, headerSize);
    }
    std::string path() const
    {
        return dir_.file("LEVEL.WAD").string();
    }
    // Reads the file apart from wad_, so it shows only what has been written out, not what wad_
    // still gathers.
    std::string onDisk() const
    {
        return dir_.read("LEVEL.WAD");
    }
    // Give a sector other than 0 where the record must be told from the zero records that create
    // writes.
    static SideDef marked(std::int16_t sector)
    {
        SideDef record;
        record.upperTexture = storeName("NEW");
        record.sector = sector;
        return record;
    }
    static std::int16_t sectorOnDisk(const std::string& bytes, std::int64_t index)
    {
        // 12 is the start of the lump, 30 the record size and 28 the place of the sector in it:
        // for index 1 that is 12 + 30 + 28 = 70.
        const auto at = static_cast<std::size_t>(12 + index * 30 + 28);
        return getInt16(bytes, at);
    }

    // Members are destroyed in reverse order, so wad_ goes before dir_, whose directory holds the
    // open file.
    TempDir dir_;
    std::string original_;
    WadFile wad_;
    WadHeader header_;
};

TEST_F(WadFileOnDisk, ReadsTheHeaderAndDirectory)
{
    create(2);
    EXPECT_EQ(header_.wadType, "PWAD");
    EXPECT_EQ(header_.lumpCount, 1);
    EXPECT_EQ(header_.directoryOffset, 12 + 60);
    ASSERT_EQ(wad_.loadDirectory(), FailureKind::none);
    const auto& directory = wad_.directory();
    ASSERT_EQ(directory.size(), 1);
    // The directory begins right behind the two records, at 12 + 2 * 30 = 72, and entry 0 stands
    // at its start.
    EXPECT_EQ(directory.entryOffsetOf(0), 72);
    const DirEntry& entry = directory.entry(0);
    EXPECT_EQ(entry.lumpOffset, 12);
    EXPECT_EQ(entry.lumpSize, 60);
    EXPECT_EQ(entry.name, "SIDEDEFS");
}

TEST_F(WadFileOnDisk, ReadsSeeEarlierWritesBeforeTheyReachTheDisk)
{
    create(4);
    int barriers = 0;
    wad_.setBarrier([&] { ++barriers; });
    SideDef record;
    ASSERT_EQ(readSideDef(wad_, 12, 0, record), FailureKind::none); // loads the read-ahead window
    // The window already holds the old bytes of record 1, so the read below succeeds only if the
    // gathered write shows through them.
    ASSERT_EQ(writeSideDef(wad_, 12, 1, marked(5)), FailureKind::none);
    ASSERT_EQ(wad_.loadDirectory(), FailureKind::none);
    // A copy: the changed name reaches the file only through writeDirEntry.
    DirEntry renamed = wad_.directory().entry(0);
    renamed.name = storeName("NEWNAME");
    const std::int32_t entryAt = wad_.directory().entryOffsetOf(0);
    ASSERT_EQ(writeDirEntry(wad_, entryAt, renamed), FailureKind::none);

    ASSERT_EQ(readSideDef(wad_, 12, 1, record), FailureKind::none);
    EXPECT_EQ(record.sector, 5);
    EXPECT_EQ(record.upperTexture, storeName("NEW"));
    // The entry read back through the window: the 13 bytes that end with its name.
    DemoHeader entry;
    // The name starts 8 bytes into the 16-byte entry. Reading 13 bytes from byte 3 on ends exactly
    // with the entry and puts the name at index 8 - 3 = 5.
    ASSERT_EQ(wad_.readDemoHeader(entryAt + 3, entry), FailureKind::none);
    EXPECT_EQ(std::string(entry.bytes.begin() + 5, entry.bytes.end()), storeName("NEWNAME"));
    EXPECT_EQ(barriers, 0);
    EXPECT_EQ(onDisk(), original_); // still gathered

    ASSERT_EQ(wad_.close(), FailureKind::none);
    // One barrier covers both gathered writes, though they lie in different parts of the file.
    EXPECT_EQ(barriers, 1);
    const std::string after = onDisk();
    ASSERT_EQ(after.size(), original_.size());
    EXPECT_EQ(sectorOnDisk(after, 1), 5);
    EXPECT_EQ(after.substr(12 + 30 + 4, 8), storeName("NEW"));
    EXPECT_EQ(after.substr(static_cast<std::size_t>(header_.directoryOffset) + 8, 8),
              storeName("NEWNAME"));
    EXPECT_EQ(after.substr(0, 12), original_.substr(0, 12));
}

TEST_F(WadFileOnDisk, ReadsFarAwaySeeWritesMadeOutsideTheWindow)
{
    // Larger than one read-ahead window, so reads at both ends need different windows.
    constexpr std::int32_t records = 40000;
    // The records take 40000 * 30 = 1,200,000 bytes, against a window of 262,144.
    create(records);
    std::vector<std::int16_t> onDiskAtBarrier;
    // Notes the last record's sector as the disk holds it whenever a barrier runs, which shows
    // whether the write came before or after.
    wad_.setBarrier([&] { onDiskAtBarrier.push_back(sectorOnDisk(onDisk(), records - 1)); });
    SideDef record;
    ASSERT_EQ(readSideDef(wad_, 12, 0, record), FailureKind::none);
    ASSERT_EQ(writeSideDef(wad_, 12, records - 1, marked(9)), FailureKind::none);
    ASSERT_EQ(writeSideDef(wad_, 12, 0, marked(3)), FailureKind::none);
    // Moving the window put the first write out, after its barrier.
    ASSERT_FALSE(onDiskAtBarrier.empty());
    // Still the 0 from create: the barrier ran before the batch was written. front() needs the
    // check above, since it is undefined on an empty vector.
    EXPECT_EQ(onDiskAtBarrier.front(), 0);
    EXPECT_EQ(sectorOnDisk(onDisk(), records - 1), 9);
    ASSERT_EQ(readSideDef(wad_, 12, records - 1, record), FailureKind::none);
    EXPECT_EQ(record.sector, 9);
    ASSERT_EQ(readSideDef(wad_, 12, 0, record), FailureKind::none);
    EXPECT_EQ(record.sector, 3);
    // A record that was never written still reads as zero, so the two writes did not spill over
    // into the middle of the file.
    ASSERT_EQ(readSideDef(wad_, 12, records / 2, record), FailureKind::none);
    EXPECT_EQ(record.sector, 0);
}

TEST_F(WadFileOnDisk, WriteStraddlingTheWindowEndIsReadBackWhole)
{
    constexpr std::int32_t records = 20000;
    create(records);
    SideDef record;
    ASSERT_EQ(readSideDef(wad_, 12, 0, record), FailureKind::none);
    // The window starts at offset 12 and is 256 KiB long: this record crosses its end.
    const std::int32_t crossing = 256 * 1024 / 30;
    // 262144 / 30 is 8738, and 8738 * 30 = 262140, so only the first four bytes of the record lie
    // inside the window. The name and the sector checked below come from the part behind its end.
    ASSERT_LT(12 + crossing * 30, 12 + 256 * 1024);
    ASSERT_GT(12 + crossing * 30 + 30, 12 + 256 * 1024);
    ASSERT_EQ(writeSideDef(wad_, 12, crossing, marked(-2)), FailureKind::none);
    ASSERT_EQ(readSideDef(wad_, 12, crossing, record), FailureKind::none);
    EXPECT_EQ(record.sector, -2);
    EXPECT_EQ(record.upperTexture, storeName("NEW"));
}

TEST_F(WadFileOnDisk, LaterWriteToTheSameRecordWins)
{
    create(2);
    ASSERT_EQ(writeSideDef(wad_, 12, 0, marked(1)), FailureKind::none);
    ASSERT_EQ(writeSideDef(wad_, 12, 1, marked(2)), FailureKind::none);
    // Record 0 is written again after a write to another record, so the order of the writes has to
    // hold even when the two for the same place do not follow each other.
    ASSERT_EQ(writeSideDef(wad_, 12, 0, marked(3)), FailureKind::none);
    ASSERT_EQ(wad_.close(), FailureKind::none);
    const std::string after = onDisk();
    EXPECT_EQ(sectorOnDisk(after, 0), 3);
    EXPECT_EQ(sectorOnDisk(after, 1), 2);
}

TEST_F(WadFileOnDisk, BarrierRunsBeforeEveryBatchReachesTheDisk)
{
    constexpr std::int32_t writes = 20000;
    create(2 * writes);
    // Counts the writes that have returned. The barrier copies it to coveredBefore, so the next
    // barrier knows which writes must be on disk by then.
    std::int32_t issued = 0;
    std::int32_t coveredBefore = 0; // writes the previous barrier let through
    std::vector<std::int32_t> seenOnDisk;
    wad_.setBarrier(
        [&]
        {
            // The batch this barrier covers is not on disk yet; every earlier batch is.
            const std::string bytes = onDisk();
            std::int32_t changed = 0;
            bool prefix = true;
            for (std::int32_t k = 0; k < writes; ++k)
            {
                // A sector other than 0 marks a written record, which works because the values
                // below start at 1.
                const bool written = sectorOnDisk(bytes, 2 * k) != 0;
                changed += written ? 1 : 0;
                // The comparison goes both ways: it fails for a write that reached the disk before
                // its barrier and for an earlier one that is missing. If the first barrier runs
                // with 500 writes issued, the second must find exactly writes 0 to 499.
                prefix = prefix && (written == (k < coveredBefore));
            }
            EXPECT_TRUE(prefix);
            seenOnDisk.push_back(changed);
            coveredBefore = issued;
        });
    while (issued < writes)
    {
        // Every other record, so that no two writes can be joined. A write counts as issued
        // once it returns: a barrier run inside it covers only the writes before it.
        const auto value = static_cast<std::int16_t>(issued % 30000 + 1);
        ASSERT_EQ(writeSideDef(wad_, 12, 2 * issued, marked(value)), FailureKind::none);
        ++issued;
    }
    ASSERT_EQ(wad_.close(), FailureKind::none);
    // One barrier comes from the close, so a second one proves that a batch went out during the
    // loop.
    ASSERT_GE(seenOnDisk.size(), 2u); // the batch limit was reached before the close
    const std::string after = onDisk();
    for (std::int32_t k = 0; k < writes; ++k)
    {
        ASSERT_EQ(sectorOnDisk(after, 2 * k), k % 30000 + 1) << k;
    }
}

TEST_F(WadFileOnDisk, WritesOutsideTheFileAreRefused)
{
    create(2);
    const std::int32_t size = static_cast<std::int32_t>(original_.size());
    DirEntry entry;
    // The file has 88 bytes: an entry at 73 would end at 89. The record at size - 29 also ends one
    // byte too far.
    EXPECT_EQ(writeDirEntry(wad_, size - 15, entry), FailureKind::other); // one byte too long
    EXPECT_EQ(writeDirEntry(wad_, -1, entry), FailureKind::other);
    EXPECT_EQ(writeSideDef(wad_, size - 29, 0, marked(1)), FailureKind::other);
    EXPECT_EQ(writeSideDef(wad_, 12, 100, marked(1)), FailureKind::other);
    // The sum 2147483647 + 1000 * 30 does not fit into 32 bits; wrapped to a negative number, it
    // could slip past a check against the end of the file.
    EXPECT_EQ(writeSideDef(wad_, std::numeric_limits<std::int32_t>::max(), 1000, marked(1)),
              FailureKind::other);
    EXPECT_FALSE(wad_.sideDefInside(12, 3)); // 12 + 90 + 30 > size
    EXPECT_TRUE(wad_.sideDefInside(12, 1));
    EXPECT_EQ(writeDirEntry(wad_, size - 16, entry), FailureKind::none); // exactly the last bytes
    ASSERT_EQ(wad_.close(), FailureKind::none);
    const std::string after = onDisk();
    // The refused writes must neither make the file grow nor turn up at the close; only the last
    // 16 bytes may differ.
    EXPECT_EQ(after.size(), original_.size());
    EXPECT_EQ(after.substr(0, static_cast<std::size_t>(size - 16)),
              original_.substr(0, static_cast<std::size_t>(size - 16)));
}

TEST_F(WadFileOnDisk, NothingOutsideTheFileIsRead)
{
    create(2);
    const std::int32_t size = static_cast<std::int32_t>(original_.size());
    SideDef record;
    record.sector = 77;
    EXPECT_EQ(readSideDef(wad_, 12, 5, record), FailureKind::other);
    EXPECT_EQ(record.sector, 77); // left as it was

    DemoHeader demo;
    // A demo header that does not lie wholly inside the file is no failure, unlike a record: the
    // call reports none and gives zeros. The filling makes sure that those zeros were really
    // stored.
    demo.bytes.fill(0xAA);
    // 76 + 13 = 89 is one byte past the end, and the bytes that do exist are not handed out
    // either.
    EXPECT_EQ(wad_.readDemoHeader(size - 12, demo), FailureKind::none);
    EXPECT_EQ(demo.bytes, (std::array<std::uint8_t, demoHeaderSize>{}));
    EXPECT_EQ(wad_.readDemoHeader(-1, demo), FailureKind::none);
    EXPECT_EQ(demo.bytes, (std::array<std::uint8_t, demoHeaderSize>{}));
    ASSERT_EQ(wad_.readDemoHeader(size - 13, demo), FailureKind::none); // wholly inside
    EXPECT_EQ(demo.bytes[0], static_cast<std::uint8_t>(original_[original_.size() - 13]));
}

TEST_F(WadFileOnDisk, ClosedFileRefusesReadsAndWrites)
{
    create(1);
    ASSERT_EQ(writeSideDef(wad_, 12, 0, marked(4)), FailureKind::none);
    ASSERT_EQ(wad_.close(), FailureKind::none);
    EXPECT_FALSE(wad_.isOpen());
    SideDef record;
    EXPECT_EQ(readSideDef(wad_, 12, 0, record), FailureKind::other);
    // The refused 8 must not replace the 4 that the close has put on disk.
    EXPECT_EQ(writeSideDef(wad_, 12, 0, marked(8)), FailureKind::other);
    EXPECT_EQ(sectorOnDisk(onDisk(), 0), 4);
}

TEST(WadFileEntryOffset, ADirectoryOutsideTheFileIsNotRead)
{
    // It lies beyond the file's end, and its second entry's offset would wrap negative in 32
    // bits (a file that reaches there: WadFileDirectory).
    TempDir dir;
    std::string bytes = "PWAD";
    testing::appendInt32(bytes, 2);
    // The file has only its 12 header bytes, while the directory is said to start at 2147483640.
    // Its second entry would stand at 2147483656, beyond the 32-bit maximum of 2147483647.
    testing::appendInt32(bytes, std::numeric_limits<std::int32_t>::max() - 7);
    dir.write("BAD.WAD", bytes);
    WadFile wad;
    ASSERT_EQ(wad.openReadWrite(dir.file("BAD.WAD").string()), FailureKind::none);
    WadHeader header;
    std::size_t count = 0;
    ASSERT_EQ(wad.readHeader(header, count), FailureKind::none);
    EXPECT_EQ(wad.loadDirectory(), FailureKind::other);
    EXPECT_FALSE(wad.directoryLoaded());
}

// The directory is read in one go, also one larger than the read-ahead window.
TEST(WadFileDirectory, HoldsEveryEntryOfALargeDirectory)
{
    constexpr int lumps = 70000; // 1.1 MB of directory
    // Gives L0 to L69999, at most six characters, so storeName cuts none of them and the names
    // stay distinct.
    const auto name = [](int i) { return std::to_string(i).insert(0, 1, 'L'); };
    WadBuilder builder;
    for (int i = 0; i < lumps; ++i)
    {
        builder.lump(name(i), "");
    }
    TempDir dir;
    dir.write("BIG.WAD", builder.bytes());
    WadFile wad;
    ASSERT_EQ(wad.openReadWrite(dir.file("BIG.WAD").string()), FailureKind::none);
    WadHeader header;
    std::size_t count = 0;
    ASSERT_EQ(wad.readHeader(header, count), FailureKind::none);
    ASSERT_FALSE(wad.directoryLoaded());
    ASSERT_EQ(wad.loadDirectory(), FailureKind::none);
    ASSERT_TRUE(wad.directoryLoaded());
    const auto& directory = wad.directory();
    ASSERT_EQ(directory.size(), lumps);
    EXPECT_EQ(directory.entry(0).name, storeName("L0"));
    EXPECT_EQ(directory.entry(lumps - 1).name, storeName(name(lumps - 1)));
    EXPECT_EQ(directory.entryOffsetOf(lumps - 1), header.directoryOffset + 16 * (lumps - 1));
    // The lookup takes the bare name, though the entries hold it padded to eight bytes.
    EXPECT_TRUE(directory.holdsName("L69999", 0));
}

// An entry's offset is 32 bits wide wherever the run names it: a directory whose last entry
// lies beyond that is not read.
TEST(WadFileDirectory, IsNotReadWhenAnEntryLiesBeyondThirtyTwoBits)
{
    // Entry 0 stands at 2147483632, which fits, even though it ends at 2147483648. A second entry
    // would start at that very number, one more than 32 bits with a sign can hold, so two lumps
    // are refused. The file is long enough in both cases, so its end cannot be the reason.
    constexpr std::int32_t at = std::numeric_limits<std::int32_t>::max() - 15;
    for (const std::int32_t lumps : {1, 2})
    {
        SCOPED_TRACE(lumps);
        TempDir dir;
        std::string header = "PWAD";
        testing::appendInt32(header, lumps);
        testing::appendInt32(header, at);
        dir.write("HUGE.WAD", header);
        // Sparse: only the header and the directory take room on disk.
        std::filesystem::resize_file(dir.file("HUGE.WAD"),
                                     std::uintmax_t{at} + 16 * static_cast<std::uintmax_t>(lumps));
        WadFile wad;
        ASSERT_EQ(wad.openReadWrite(dir.file("HUGE.WAD").string()), FailureKind::none);
        WadHeader read;
        std::size_t count = 0;
        ASSERT_EQ(wad.readHeader(read, count), FailureKind::none);
        EXPECT_EQ(wad.loadDirectory(), lumps == 1 ? FailureKind::none : FailureKind::other);
        EXPECT_EQ(wad.directoryLoaded(), lumps == 1);
    }
}

TEST(WadFileHeader, ShortFileTellsHowManyHeaderBytesExist)
{
    TempDir dir;
    // Five bytes: the type and the first byte of the lump count. A short header is no failure, so
    // the caller has to look at count; the incomplete field stays 0 although its byte is 1.
    dir.write("SHORT.WAD", "PWAD\x01");
    WadFile wad;
    ASSERT_EQ(wad.openReadWrite(dir.file("SHORT.WAD").string()), FailureKind::none);
    WadHeader header;
    // A starting value that cannot be right shows that readHeader sets the count itself.
    std::size_t count = 99;
    EXPECT_EQ(wad.readHeader(header, count), FailureKind::none);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(header.lumpCount, 0);
    EXPECT_EQ(wad.fileSize(), 5);
}

TEST(WadFileOpen, FailuresAreToldApart)
{
    TempDir dir;
    dir.write("LEVEL.WAD", WadBuilder().bytes());
    dir.write("RO.WAD", WadBuilder().bytes());
    // With read permission only, the file exists but cannot be opened for writing, which must not
    // be reported like a missing one.
    std::filesystem::permissions(dir.file("RO.WAD"), std::filesystem::perms::owner_read);

    WadFile missing;
    EXPECT_EQ(missing.openReadWrite(dir.file("NONE.WAD").string()), FailureKind::fileNotFound);
    WadFile readOnly;
    EXPECT_EQ(readOnly.openReadWrite(dir.file("RO.WAD").string()), FailureKind::pathFileAccess);
    WadFile first;
    ASSERT_EQ(first.openReadWrite(dir.file("LEVEL.WAD").string()), FailureKind::none);
    WadFile second;
    // An open WadFile keeps others out. The refusal leaves second usable, and it can open the same
    // path once first has closed.
    EXPECT_EQ(second.openReadWrite(dir.file("LEVEL.WAD").string()), FailureKind::permissionDenied);
    first.close();
    EXPECT_EQ(second.openReadWrite(dir.file("LEVEL.WAD").string()), FailureKind::none);
}

} // namespace
} // namespace lvlshift
