#pragma once

#include <atomic>

namespace lvlshift::platform
{

// A seam for tests: makes one later call of a file operation fail as the OS would, so that
// the core's handling of I/O errors, full disks and missing media can be exercised.
enum class FaultTarget
{
    binaryRead,  // BinaryFile::readAt
    binaryWrite, // BinaryFile::writeAt
    textWrite,   // TextWriter::write
    textRead,    // TextReader::open and each read of the file it makes
};
enum class InjectedFault
{
    io,       // EIO
    noSpace,  // ENOSPC
    noMedium, // ENOMEDIUM
};

// The nth call of the target from now fails (1 = the very next one); 0 disarms the target.
// Once it has fired the target is disarmed.
void injectFault(FaultTarget target, long nth, InjectedFault fault);
void clearInjectedFaults();

namespace detail
{

constexpr int faultTargets = 4;
extern std::atomic<long> faultCountdown[faultTargets];
int fireFault(FaultTarget target);

} // namespace detail

// For the file units: the errno the next call of the target is to fail with, or 0. While
// nothing is armed this is a single test of a counter.
inline int injectedError(FaultTarget target)
{
    if (detail::faultCountdown[static_cast<int>(target)].load(std::memory_order_relaxed) == 0)
    {
        return 0;
    }
    return detail::fireFault(target);
}

} // namespace lvlshift::platform
