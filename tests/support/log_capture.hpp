// Captures what the application logger writes while a test runs.
#pragma once

#include <spdlog/sinks/ringbuffer_sink.h>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {

struct LogLine {
    std::string level;  // "debug", "warning", "error"
    std::string text;
    bool operator==(const LogLine&) const = default;
};

class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const;
    std::vector<std::string> texts_at(const std::string& level) const;
    bool contains(const std::string& level, const std::string& text) const;

  private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace velmora::testing
