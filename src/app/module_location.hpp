// Where the loaded application module lies; the module layer records it while it loads.
#pragma once

#include <filesystem>

namespace velmora::app {

void record_module_file(const std::filesystem::path& file);
// The recorded file; the working folder's "main" when nothing was recorded.
std::filesystem::path module_file();

}  // namespace velmora::app
