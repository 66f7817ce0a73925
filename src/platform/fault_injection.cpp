/*
 * Keeps a countdown and an errno for each fault target. injectFault arms them, and the call that
 * takes the countdown from 1 to 0 gets the errno.
 */
#include "platform/fault_injection.h"

#include <cerrno>

namespace lvlshift::platform
{

namespace detail
{

std::atomic<long> faultCountdown[faultTargets] = {};

} // namespace detail

namespace
{

std::atomic<int> faultErrors[detail::faultTargets] = {};

int errorOf(InjectedFault fault)
{
    switch (fault)
    {
    case InjectedFault::io:
        return EIO;
    case InjectedFault::noSpace:
        return ENOSPC;
    case InjectedFault::noMedium:
        return ENOMEDIUM;
    }
    return EIO;
}

} // namespace

void injectFault(FaultTarget target, long nth, InjectedFault fault)
{
    const auto at = static_cast<int>(target);
    faultErrors[at] = errorOf(fault);
    // Stored after the errno, so whoever sees the countdown armed finds the matching error.
    detail::faultCountdown[at] = nth > 0 ? nth : 0;
}

void clearInjectedFaults()
{
    for (auto& countdown : detail::faultCountdown)
    {
        countdown = 0;
    }
}

namespace detail
{

int fireFault(FaultTarget target)
{
    const auto at = static_cast<int>(target);
    long remaining = faultCountdown[at].load();
    // A failed exchange reloads remaining and tries again. With nth = 2 the first call takes 2 to
    // 1 and returns 0, the second takes 1 to 0 and fires.
    while (remaining > 0 && !faultCountdown[at].compare_exchange_weak(remaining, remaining - 1))
    {
    }
    return remaining == 1 ? faultErrors[at].load() : 0;
}

} // namespace detail

} // namespace lvlshift::platform
