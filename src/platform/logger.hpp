// The one application logger: levels debug, warning and error, to standard error.
#pragma once

#include <spdlog/logger.h>

namespace velmora::platform {

spdlog::logger& logger();

}  // namespace velmora::platform
