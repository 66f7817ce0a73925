#pragma once

#include "platform/failure_kind.h"

#include <string>
#include <string_view>

namespace lvlshift::platform
{

// The host path for a DOS-shaped name: "\" is "/", each component is matched against its
// directory without regard to case (an exact match wins, else the first match in byte order
// of the names); a component that does not exist keeps the spelling it was given.
std::string hostPath(std::string_view dosName);

// The data file installed with the program (beside the executable, or in the install's
// share/lvlshift); empty when there is none.
std::string installedDataFile(std::string_view fileName);

// Opens the file for reading, reads its first byte and closes it: the existence tests.
// Anything but a regular file (a link is followed) is notRegularFile, and a FIFO never
// makes it wait.
FailureKind probeRead(std::string_view dosName);

// Removes a file the run created. A link is removed itself, never what it points to; a
// directory, FIFO or device is left alone (notRegularFile).
FailureKind removeFile(std::string_view dosName);

// Whether the directory of the named file holds another entry whose name equals the file's
// without regard to case: the two would share every file named after them.
bool hasCaseVariant(std::string_view dosName);

// Whether two names lead to one file (the same name, a hard link, a link to it).
bool sameFile(std::string_view dosName, std::string_view otherDosName);

} // namespace lvlshift::platform
