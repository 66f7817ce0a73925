#pragma once

// The file services of the platform layer, one header each; this one gathers them.
#include "platform/backup_copy.h"
#include "platform/binary_file.h"
#include "platform/failure_kind.h"
#include "platform/paths.h"
#include "platform/text_files.h"
