/*
 * Maps errno values to the few failure kinds the core tells apart.
 */
#include "platform/failure_kind.h"

#include <cerrno>

namespace lvlshift::platform
{

FailureKind failureKindOf(int error, bool writing)
{
    switch (error)
    {
    case ENOENT:
    case ENOTDIR:
        return FailureKind::fileNotFound;
    case EROFS:
    case EACCES:
    case EPERM:
        // The direction matters only here: EACCES is pathFileAccess for a write but other for a
        // read.
        return writing ? FailureKind::pathFileAccess : FailureKind::other;
    case EWOULDBLOCK: // another run holds the lock on this file
    case EBUSY:
    case ETXTBSY:
        return FailureKind::permissionDenied;
    case ENAMETOOLONG:
        return FailureKind::nameTooLong;
    case ENOMEDIUM:
        return FailureKind::driveNotReady;
    case EEXIST:
        return FailureKind::fileAlreadyExists;
    // Whatever is not listed, such as EIO or ENOSPC, ends up as other.
    default:
        return FailureKind::other;
    }
}

} // namespace lvlshift::platform
