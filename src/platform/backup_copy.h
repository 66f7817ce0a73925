#pragma once

#include "platform/failure_kind.h"

#include <string_view>

namespace lvlshift::platform
{

// What lies under a backup's name.
enum class BackupState
{
    absent,
    usable,   // a regular file that is not empty (not a symbolic link)
    unusable, // a directory, device, FIFO, socket, empty file, or a link of any kind
};
BackupState backupState(std::string_view dosName);

enum class TemporaryFile
{
    unnamedWherePossible, // named only where the file system has no unnamed files
    named,
};

// Copies a regular file byte for byte (permissions too) to a name that must not exist;
// nothing is ever replaced. The copy is made in a temporary file in the target's directory
// and gets its name only once it is complete and on the disk (the file, then the directory
// are synced), so a failed copy leaves no file at all. SIGINT or SIGTERM during the copy
// stops it the same way. Only a kill can leave a named temporary file behind; an unnamed
// one vanishes with the process.
FailureKind makeBackupCopy(std::string_view fromDosName, std::string_view toDosName,
                           TemporaryFile temporary = TemporaryFile::unnamedWherePossible);

} // namespace lvlshift::platform
