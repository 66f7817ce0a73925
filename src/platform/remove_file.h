#pragma once

#include "platform/files.h"

#include <string_view>

namespace lvlshift::platform
{

// Removes a file the run created; a symbolic link under the name is removed, never followed.
FailureKind removeFile(std::string_view dosName);

} // namespace lvlshift::platform
