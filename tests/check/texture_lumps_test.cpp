// The TEXTURE/PNAMES codec and the PWAD writer: what is written reads back the same, and a
// hostile lump gives problems and the definitions that can be read, never a read outside it.

#include "check/texture_lumps.h"

#include "check/wad_image.h"
#include "check/wad_writer.h"

#include <string>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

using namespace std::string_literals;
using check::Texture;

// Checks the texture and patch-name codecs by round trips, by exact bytes and by damaged copies of
// a good lump. sample() feeds both the codec tests and the PWAD test, and same() compares its
// textures field by field. The hostile tests write a valid lump first, then overwrite a count or
// an offset through withInt32 and withInt16, or cut the end off. The sizes of sample()'s
// definitions are therefore built into the numbers below: a patch added there moves the offsets
// and changes the totals.
std::vector<Texture> sample()
{
    Texture plain{"STARTAN3", 0, 128, 128, 0, {{0, 0, 2, 1, 0}}};
    // Odd values in every field, a negative origin and a name of the full 8 bytes.
    Texture odd{"SW1[\\]-_", 0x01020304, 64, 72, -5, {{-16, 8, 0, 0, 0}, {48, -3, 1, 7, 9}}};
    // Without patches the definition is its 22 fixed bytes alone; being last, it also ends the
    // lump.
    Texture empty{"AASTINKY", 0, 24, 72, 0, {}};
    return {plain, odd, empty};
}

bool same(const Texture& a, const Texture& b)
{
    // The patch counts have to match before the loop, which indexes both lists by the length of
    // the first.
    if (a.name != b.name || a.masked != b.masked || a.width != b.width || a.height != b.height ||
        a.columnDirectory != b.columnDirectory || a.patches.size() != b.patches.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < a.patches.size(); ++i)
    {
        const auto& p = a.patches[i];
        const auto& q = b.patches[i];
        if (p.originX != q.originX || p.originY != q.originY || p.patch != q.patch ||
            p.stepDir != q.stepDir || p.colormap != q.colormap)
        {
            return false;
        }
    }
    return true;
}

TEST(TextureLumps, WrittenTexturesReadBackTheSameAndRewriteByteForByte)
{
    const auto textures = sample();
    const std::string bytes = check::writeTextureLump(textures);
    // count, 3 offsets, 3 x 22 fixed bytes and 3 patches of 10
    EXPECT_EQ(bytes.size(), 4U + 12U + 66U + 30U);
    const auto read = check::readTextureLump(bytes);
    EXPECT_TRUE(read.problems.empty());
    // Fatal on a mismatch, since the loop indexes the textures read by the length of the list
    // written.
    ASSERT_EQ(read.textures.size(), textures.size());
    for (std::size_t i = 0; i < textures.size(); ++i)
    {
        EXPECT_TRUE(same(read.textures[i], textures[i])) << textures[i].name;
    }
    // Comparing bytes also covers what same() cannot see, such as the offset table and the padding
    // of names.
    EXPECT_EQ(check::writeTextureLump(read.textures), bytes);
    EXPECT_EQ(check::writeTextureLump({}), std::string(4, '\0'));
}

// The name goes through the writer and the reader, so this pins the result of the pair, not which
// of them changes the case.
TEST(TextureLumps, LowerCaseNamesReadAsTheEngineComparesThem)
{
    auto lower = sample();
    lower[0].name = "startan3";
    const auto read = check::readTextureLump(check::writeTextureLump(lower));
    ASSERT_FALSE(read.textures.empty());
    EXPECT_EQ(read.textures[0].name, "STARTAN3");
}

TEST(TextureLumps, PatchNamesRoundTrip)
{
    const std::vector<std::string> names = {"WALL00_3", "W94_1", "SW1S0", "A"};
    const std::string bytes = check::writePatchNames(names);
    // A name of 8 characters fills its field with no terminator, and shorter ones are padded with
    // zeros. The s suffix keeps the literal from ending at its first zero byte.
    EXPECT_EQ(bytes, "\x04\0\0\0WALL00_3W94_1\0\0\0SW1S0\0\0\0A\0\0\0\0\0\0\0"s);
    const auto read = check::readPatchNames(bytes);
    EXPECT_TRUE(read.problems.empty());
    EXPECT_EQ(read.names, names);
    EXPECT_EQ(check::readPatchNames("\x01\0\0\0w94_1\0\0\0"s).names,
              std::vector<std::string>{"W94_1"});
}

// Stores the value low byte first, as WAD integers are laid out. The string is taken by value, so
// the caller's good lump stays intact for the next case. All four bytes from at must lie inside
// the string, as nothing here checks it.
std::string withInt32(std::string bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

std::string withInt16(std::string bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
    return bytes;
}

TEST(TextureLumps, HostileTextureLumpsGiveProblemsAndWhatCanBeRead)
{
    const std::string good = check::writeTextureLump(sample());
    const std::size_t second = 4 + 12 + 22 + 10; // where the second definition starts
    struct Case
    {
        std::string what;
        std::string lump;
        std::size_t readable;
    };
    // The good lump is 112 bytes: the count at 0, offsets at 4, 8 and 12, then definitions of 32,
    // 42 and 22 bytes. Position 8 is thus the second texture's offset, and second + 20 its patch
    // count, the last 2 of its 22 fixed bytes. An offset of 112 - 21 leaves one byte too few for
    // those. The cut at 48 + 22 + 15 = 85 splits the second texture's last patch and also drops
    // the third, which starts at 90, so one texture remains.
    const Case cases[] = {
        {"empty", ""s, 0},
        {"three bytes", "\x01\0\0"s, 0},
        {"negative count", withInt32(good, 0, 0xFFFFFFFF), 0},
        {"huge count", withInt32(good, 0, 0x7FFFFFFF), 3},
        {"count one too many", withInt32(good, 0, 4), 3},
        {"offset negative", withInt32(good, 8, 0x80000000), 2},
        {"offset past the end", withInt32(good, 8, 100000), 2},
        {"offset 21 bytes before the end",
         withInt32(good, 8, static_cast<std::uint32_t>(good.size() - 21)), 2},
        {"patch count past the end", withInt16(good, second + 20, 100), 2},
        {"patch count negative", withInt16(good, second + 20, 0xFFFF), 2},
        {"cut in the last patch", good.substr(0, second + 22 + 15), 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto read = check::readTextureLump(c.lump);
        EXPECT_FALSE(read.problems.empty());
        // A count past the table reads the bytes after it as offsets: some may then point
        // at a definition, so only the real ones are sure.
        if (c.what == "huge count" || c.what == "count one too many")
        {
            EXPECT_GE(read.textures.size(), 3U);
        }
        else
        {
            EXPECT_EQ(read.textures.size(), c.readable);
        }
    }
}

TEST(TextureLumps, HostilePatchNamesGiveProblemsAndTheNamesThatFit)
{
    const std::string good = check::writePatchNames({"A", "B", "C"});
    // The top bit makes the count negative as a signed number, and then no name is read, though
    // three whole ones follow.
    const auto negative = check::readPatchNames(withInt32(good, 0, 0x80000000));
    EXPECT_FALSE(negative.problems.empty());
    EXPECT_TRUE(negative.names.empty());
    const auto tooMany = check::readPatchNames(withInt32(good, 0, 0x7FFFFFFF));
    EXPECT_FALSE(tooMany.problems.empty());
    EXPECT_EQ(tooMany.names, (std::vector<std::string>{"A", "B", "C"}));
    // One byte less leaves the third name 7 of its 8 bytes, so it is dropped and not returned
    // shortened.
    const auto cut = check::readPatchNames(good.substr(0, good.size() - 1));
    EXPECT_FALSE(cut.problems.empty());
    EXPECT_EQ(cut.names.size(), 2U);
    EXPECT_FALSE(check::readPatchNames("\0\0"s).problems.empty());
}

TEST(WadWriter, WritesAPwadTheCheckReadsBack)
{
    const std::vector<check::NewLump> lumps = {{"TEXTURE1", check::writeTextureLump(sample())},
                                               {"P_START", ""},
                                               {"PATCHNAM", "\x01\x02\x03"s},
                                               {"P_END", ""}};
    const std::string bytes = check::pwadBytes(lumps);
    check::WadImage wad;
    // Fatal on damage, because the checks below rely on a parsed directory.
    ASSERT_EQ(wad.parse(bytes), check::WadDamage::none);
    EXPECT_FALSE(wad.isIwad());
    ASSERT_EQ(wad.lumps().size(), lumps.size());
    for (std::size_t i = 0; i < lumps.size(); ++i)
    {
        EXPECT_EQ(wad.lumps()[i].name, lumps[i].name);
        EXPECT_TRUE(wad.lumps()[i].inside);
        EXPECT_EQ(wad.data(wad.lumps()[i]), lumps[i].data);
    }
    // The data is the 112-byte texture lump plus 3 bytes, the markers adding none. The directory
    // follows it at 12 + 115 = 127, or 0x7f, with 16 bytes for each of the 4 lumps.
    EXPECT_EQ(bytes.substr(0, 12), "PWAD\x04\0\0\0\x7f\0\0\0"s); // 12 + 115 bytes of data
    EXPECT_EQ(bytes.size(), 12U + 115U + 4U * 16U);
    // With no lumps the directory offset still points just past the header, at 12.
    EXPECT_EQ(check::pwadBytes({}), "PWAD\0\0\0\0\x0c\0\0\0"s);
}

} // namespace
} // namespace lvlshift::testing
