// What every installer file name must satisfy, whatever the record held. Shared by the
// property test and the fuzz target, and written apart from the code it checks.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace velmora::testing {

inline bool is_forbidden_in_file_name(unsigned char byte) {
    return byte <= 31 ||
           std::string_view("\"*/:<>?\\|").find(static_cast<char>(byte)) != std::string_view::npos;
}

inline bool names_a_device(std::string_view file_name) {
    std::string stem(file_name.substr(0, file_name.find('.')));
    while (!stem.empty() && stem.back() == ' ') {
        stem.pop_back();
    }
    for (char& c : stem) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
        if (stem == device) {
            return true;
        }
    }
    for (std::string_view prefix : {"COM", "LPT"}) {
        for (char digit = '0'; digit <= '9'; ++digit) {
            if (stem == std::string(prefix) + digit) {
                return true;
            }
        }
    }
    return false;
}

// Well-formed sequences only by their shape: a lead byte and its continuation bytes.
inline bool is_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80   ? 1
                                   : lead < 0xC0 ? 0
                                   : lead < 0xE0 ? 2
                                   : lead < 0xF0 ? 3
                                   : lead < 0xF8 ? 4
                                                 : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// The first rule the name breaks, or an empty text when it keeps them all.
inline std::string plain_name_violation(std::string_view file_name) {
    if (file_name.empty()) {
        return "empty";
    }
    if (file_name.size() > 255) {
        return "longer than 255 bytes";
    }
    if (file_name == "." || file_name == "..") {
        return "a dot directory";
    }
    for (char c : file_name) {
        if (is_forbidden_in_file_name(static_cast<unsigned char>(c))) {
            return "holds a forbidden character";
        }
    }
    if (file_name.back() == ' ' || file_name.back() == '.') {
        return "ends in a blank or a full stop";
    }
    if (names_a_device(file_name)) {
        return "names a device";
    }
    return {};
}

}  // namespace velmora::testing
