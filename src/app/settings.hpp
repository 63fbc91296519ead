// The program's whole configuration: fixed values of the application module.
#pragma once

#include <string_view>

namespace velmora::app {

extern const std::string_view SILENT_INSTALLATION_TOOLTIP;
extern const std::string_view MANUAL_INSTALLATION_TOOLTIP;
extern const std::string_view NO_INTERNET_ERROR;
extern const std::string_view SERVER_ERROR;
extern const std::string_view SILENT_INSTALLATION_ICON_URL;
inline constexpr int DOWNLOAD_CHUNK_SIZE = 5120;  // bytes, the most asked for in one read
inline constexpr int INSTALLATION_TIMEOUT_SECONDS = 300;
inline constexpr std::string_view DOWNLOAD_DIRECTORY = "downloads";

// Scheme and host of the catalogue backend, fixed at build time (no trailing "/").
extern const std::string_view BACKEND_BASE_URL;

}  // namespace velmora::app
