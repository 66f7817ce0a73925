#include "platform/command_tail.h"
#include "platform/signals.h"
#include "run/run_conversion.h"

int main(int argc, char* argv[])
{
    lvlshift::platform::installInterruptHandlers();
    return lvlshift::runConversion(lvlshift::platform::commandTail(argc, argv));
}
