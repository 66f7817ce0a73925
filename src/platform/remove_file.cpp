/*
 * Unlinks the resolved path, counting a name already gone as success and any other failure as one
 * kind.
 */
#include "platform/remove_file.h"

#include <cerrno>
#include <unistd.h>

namespace lvlshift::platform
{

FailureKind removeFile(std::string_view dosName)
{
    if (::unlink(hostPath(dosName).c_str()) == 0 || errno == ENOENT)
    {
        return FailureKind::none;
    }
    return FailureKind::other;
}

} // namespace lvlshift::platform
