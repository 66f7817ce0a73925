#pragma once

#include "platform/failure_kind.h"

#include <string>

namespace lvlshift::platform
{

// For the platform's file units.

// The DOS read-only attribute: a regular file whose mode grants write to nobody. Root
// ignores mode bits, so they are tested before an open for writing.
bool hasReadOnlyAttribute(const std::string& hostPath, bool followLink);

// Opens a file with open(2) flags (O_CLOEXEC is added) and makes sure it is a regular
// file; the descriptor, or -1 with kind telling why. A FIFO or device never makes the open
// wait, and a directory, FIFO, socket or device gives notRegularFile.
int openRegularFile(const std::string& hostPath, int flags, unsigned createMode, FailureKind& kind);

} // namespace lvlshift::platform
