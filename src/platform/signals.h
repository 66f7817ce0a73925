#pragma once

namespace lvlshift::platform
{

// SIGINT and SIGTERM only raise a flag: the passes finish the record in hand and end the
// run themselves, so the journal always covers what reached the WAD. SIGPIPE is ignored.
void installInterruptHandlers();
bool interruptRequested();

} // namespace lvlshift::platform
