/*
 * Builds one spdlog logger on the first call and hands every caller a reference to that same
 * instance.
 */
#include "platform/logger.hpp"

#include <spdlog/sinks/stdout_sinks.h>

namespace velmora::platform {

spdlog::logger& logger() {
    static const auto instance = [] {
        auto made = std::make_shared<spdlog::logger>(
            "velmora", std::make_shared<spdlog::sinks::stderr_sink_mt>());
        made->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
        made->set_level(spdlog::level::debug);
        // Flushes from the lowest enabled level up, so no accepted message waits in a buffer.
        made->flush_on(spdlog::level::debug);
        return made;
    }();
    return *instance;
}

}  // namespace velmora::platform
