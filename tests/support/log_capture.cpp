/*
 * Adds an in-memory sink to the shared application logger for the object's lifetime and parses the
 * stored lines back into level and text. The constructor's pattern and the split in lines() must
 * stay in step, as the other queries build on it. Only the latest 100,000 messages are kept.
 */
#include "log_capture.hpp"

#include <algorithm>

#include "platform/logger.hpp"

namespace velmora::testing {

LogCapture::LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(100'000)) {
    sink_->set_pattern("%l|%v");
    platform::logger().sinks().push_back(sink_);
}

LogCapture::~LogCapture() {
    auto& sinks = platform::logger().sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
}

std::vector<LogLine> LogCapture::lines() const {
    std::vector<LogLine> result;
    for (const auto& formatted : sink_->last_formatted()) {
        auto text = formatted;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        // Splits at the first bar only, so "debug|a|b" gives level "debug" and text "a|b".
        const auto bar = text.find('|');
        auto level = text.substr(0, bar);
        if (level == "warn") {
            level = "warning";
        }
        result.push_back({level, text.substr(bar + 1)});
    }
    return result;
}

std::vector<std::string> LogCapture::texts_at(const std::string& level) const {
    std::vector<std::string> result;
    for (const auto& line : lines()) {
        if (line.level == level) {
            result.push_back(line.text);
        }
    }
    return result;
}

bool LogCapture::contains(const std::string& level, const std::string& text) const {
    const auto all = lines();
    return std::find(all.begin(), all.end(), LogLine{level, text}) != all.end();
}

}  // namespace velmora::testing
