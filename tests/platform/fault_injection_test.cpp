/*
 * Checks that a failure armed with injectFault comes out of the real file classes as the expected
 * FailureKind, at the chosen call and for the chosen target. The fixture opens a small WAD and a
 * journal in a temporary directory, and call() turns a FaultTarget into one operation on them or
 * on a reader, so the tests can loop over the targets alike. Faults are armed through free
 * functions, not on an object, so they have to be cleared after use. The last test compares an
 * injected full disk with a real one.
 */
#include "platform/fault_injection.h"

#include "platform/binary_file.h"
#include "platform/test_support.h"
#include "platform/text_files.h"
#include "support/temp_dir.h"

#include <array>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace lvlshift::platform
{
namespace
{

using lvlshift::testing::TempDir;

// A WAD open for reading and writing and a journal open for writing, each target of the
// seam called through one function.
class FaultSeam : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Fourteen bytes, so the two-byte read and write at offset 4 in call() stay inside the
        // file and leave its length unchanged.
        dir.write("LEVEL.WAD", "PWAD0123456789");
        ASSERT_EQ(wad.openReadWrite(dir.file("LEVEL.WAD").string()), FailureKind::none);
        ASSERT_EQ(journal.create(dir.file("LEVEL.RIB").string(), false), FailureKind::none);
    }
    void TearDown() override
    {
        // A fault that a failing test armed but did not reach could otherwise strike in the next
        // test.
        clearInjectedFaults();
    }

    FailureKind call(FaultTarget target)
    {
        std::array<std::uint8_t, 2> bytes{'A', 'B'};
        std::size_t count = 0;
        switch (target)
        {
        case FaultTarget::binaryRead:
            return wad.readAt(4, bytes, count);
        case FaultTarget::binaryWrite:
            return wad.writeAt(4, bytes);
        case FaultTarget::textWrite:
            return journal.write("AB");
        case FaultTarget::textRead:
            // The open is one call; the reads of the file it makes are the others.
            return reader.open(dir.file("LEVEL.WAD").string());
        }
        // Reached only by a value outside the enumerators, since each case returns.
        return FailureKind::other;
    }

    TempDir dir;
    BinaryFile wad;
    TextWriter journal;
    TextReader reader;
};

constexpr FaultTarget allTargets[] = {FaultTarget::binaryRead, FaultTarget::binaryWrite,
                                      FaultTarget::textWrite, FaultTarget::textRead};

TEST_F(FaultSeam, EachFaultComesOutAsTheKindTheOsErrorGives)
{
    struct Case
    {
        InjectedFault fault;
        FailureKind expected;
    };
    const Case cases[] = {
        {InjectedFault::io, FailureKind::other},
        {InjectedFault::noSpace, FailureKind::other},
        {InjectedFault::noMedium, FailureKind::driveNotReady},
    };
    for (const auto target : allTargets)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << "target " << static_cast<int>(target) << ", fault "
                                              << static_cast<int>(c.fault));
            // Count 1 makes the very next call on this target the failing one.
            injectFault(target, 1, c.fault);
            EXPECT_EQ(call(target), c.expected);
            EXPECT_EQ(call(target), FailureKind::none); // fired once, then off
        }
    }
    // A failed write wrote nothing: the journal holds only the three that succeeded.
    EXPECT_EQ(dir.read("LEVEL.WAD"), "PWADAB23456789");
    EXPECT_EQ(dir.read("LEVEL.RIB"), "ABABAB");
}

// With count 3, a call on each other target neither fails nor counts; the target's own calls then
// give none, none, driveNotReady, none.
TEST_F(FaultSeam, CountsCallsFromTheInjectionAndHitsOnlyItsTarget)
{
    for (const auto target : allTargets)
    {
        SCOPED_TRACE(static_cast<int>(target));
        injectFault(target, 3, InjectedFault::noMedium);
        for (const auto other : allTargets)
        {
            if (other != target)
            {
                EXPECT_EQ(call(other), FailureKind::none);
            }
        }
        EXPECT_EQ(call(target), FailureKind::none);
        EXPECT_EQ(call(target), FailureKind::none);
        EXPECT_EQ(call(target), FailureKind::driveNotReady);
        EXPECT_EQ(call(target), FailureKind::none);
    }
}

TEST_F(FaultSeam, IsTurnedOffByZeroAndByClearing)
{
    for (const auto target : allTargets)
    {
        SCOPED_TRACE(static_cast<int>(target));
        injectFault(target, 2, InjectedFault::io);
        // Count 0 disarms the count of 2 set just before. Two calls follow because the second is
        // the one that would have failed.
        injectFault(target, 0, InjectedFault::io);
        EXPECT_EQ(call(target), FailureKind::none);
        EXPECT_EQ(call(target), FailureKind::none);
        injectFault(target, 1, InjectedFault::io);
        clearInjectedFaults();
        EXPECT_EQ(call(target), FailureKind::none);
    }
}

TEST(FaultSeamAgainstTheOs, AnInjectedFullDiskIsWhatARealOneGives)
{
    testing::SmallDisk disk;
    if (!disk.mounted())
    {
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    }
    TextWriter writer;
    ASSERT_EQ(writer.create(disk.file("LEVEL.RIB").string(), false), FailureKind::none);
    // 2 << 20 bytes is 2 MiB, twice the size of the tmpfs, so this write cannot fit.
    const FailureKind real = writer.write(std::string(2 << 20, 'x'));
    EXPECT_NE(real, FailureKind::none);
    injectFault(FaultTarget::textWrite, 1, InjectedFault::noSpace);
    EXPECT_EQ(writer.write("x"), real);
    // This test has no fixture whose TearDown would clear the faults.
    clearInjectedFaults();
}

} // namespace
} // namespace lvlshift::platform
