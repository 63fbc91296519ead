// The one application logger: levels debug, warning and error, to standard error.
#pragma once

#include <spdlog/logger.h>

#include <string>
#include <string_view>

namespace velmora::platform {

spdlog::logger& logger();

// Outside text (a catalogue name, a link) made safe to log: control characters, C0 and C1,
// become escapes such as "\n" or "\x1b", so that the text cannot break a log line or drive
// the terminal. Everything else stays as it is.
std::string loggable(std::string_view text);

}  // namespace velmora::platform
