#pragma once

namespace lvlshift::platform
{

// What the core learns of a failed file operation; errno never leaves the platform layer.
enum class FailureKind
{
    none,
    fileNotFound,
    fileAlreadyExists,
    permissionDenied,
    driveNotReady,
    pathFileAccess,
    notRegularFile, // a directory, FIFO, socket or device where a file is wanted
    nameTooLong,    // longer than the file system allows: no such file can exist
    other,
};

// For the platform's file units: the kind of an errno, from an open or a transfer for
// reading or for writing. A real failure and an injected one go through here alike.
FailureKind failureKindOf(int error, bool writing);

} // namespace lvlshift::platform
