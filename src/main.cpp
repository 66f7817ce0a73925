#include "platform/command_tail.h"
#include "platform/console.h"
#include "platform/signals.h"
#include "run/run_conversion.h"

int main(int argc, char* argv[])
{
    // Refused before anything else happens, as GNU tools refuse it: no banner, no file.
    if (const auto option = lvlshift::platform::unknownLongOption(argc, argv))
    {
        lvlshift::platform::printErrorTextLine("lvlshift: unknown option '" + *option + "'");
        lvlshift::platform::printErrorTextLine("Try 'lvlshift --help' for more.");
        return 2;
    }
    lvlshift::platform::installInterruptHandlers();
    return lvlshift::runConversion(lvlshift::platform::commandTail(argc, argv));
}
