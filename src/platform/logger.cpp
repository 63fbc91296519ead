#include "platform/logger.hpp"

#include <spdlog/sinks/stdout_sinks.h>

namespace velmora::platform {

namespace {

void append_hex(std::string& out, std::string_view prefix, unsigned char code) {
    constexpr std::string_view digits = "0123456789abcdef";
    out += prefix;
    out += digits[code >> 4];
    out += digits[code & 0xf];
}

void append_c0_escape(std::string& out, unsigned char code) {
    switch (code) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            append_hex(out, "\\x", code);
    }
}

// The second byte of U+0080 to U+009F, whose first byte is 0xC2.
bool is_c1_second_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 && byte <= 0x9f;
}

}  // namespace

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

std::string loggable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f) {
            append_c0_escape(out, byte);
        } else if (byte == 0xc2 && i + 1 < text.size() && is_c1_second_byte(text[i + 1])) {
            // C1 controls in UTF-8, NEL (U+0085) and CSI (U+009B) among them.
            append_hex(out, "\\u00", static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace velmora::platform
