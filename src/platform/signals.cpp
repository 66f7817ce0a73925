#include "platform/signals.h"

#include <csignal>

namespace lvlshift::platform
{

namespace
{

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int)
{
    interrupted = 1;
}

} // namespace

void installInterruptHandlers()
{
    struct sigaction action
    {
    };
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a prompt waiting for input returns at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A reader that goes away (| head) must not kill a run in the middle of the WAD: the
    // console's writes fail instead, and the conversion goes on.
    std::signal(SIGPIPE, SIG_IGN);
}

bool interruptRequested()
{
    return interrupted != 0;
}

} // namespace lvlshift::platform
