#pragma once

#include "model/wad_records.h"

#include <optional>
#include <string>
#include <string_view>

namespace lvlshift
{

// The new 8-byte name field of a demo lump, or nothing when it keeps its name.
std::optional<std::string> translateDemoName(std::string_view field, bool restore);
std::string demoVersionName(std::uint8_t version);
std::string demoInfoText(const DemoHeader& header);
// The first five bytes name one of DEMO1 to DEMO3.
bool isDoomOneDemoName(std::string_view field);
// All eight bytes are one of DM1DEMO1 to DM1DEMO3.
bool isDummyDemoName(std::string_view field);

} // namespace lvlshift
