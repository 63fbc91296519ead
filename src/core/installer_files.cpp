// File names for downloaded installers and the shell command line that runs them.
#include "core/installer_files.hpp"

#include <algorithm>
#include <array>

namespace velmora::core {

namespace {

constexpr std::string_view forbidden_characters = "\"*/:<>?\\|";

bool is_forbidden(char c) {
    // Bytes of UTF-8 sequences are >= 0x80 and so never match below.
    const auto byte = static_cast<unsigned char>(c);
    // The unsigned byte matters where char is signed: 0xD0, the first byte of many Cyrillic
    // letters, would be -48 and count as a control character.
    return byte < 0x20 || forbidden_characters.find(c) != std::string_view::npos;
}

bool is_continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The longest prefix of at most max_bytes that does not cut a UTF-8 character in two. Text
// that is not UTF-8 is cut at max_bytes: a character has at most three continuation bytes.
std::size_t character_boundary_within(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) {
        return text.size();
    }
    for (std::size_t cut = max_bytes; cut > 0 && cut + 3 >= max_bytes; --cut) {
        if (!is_continuation_byte(text[cut])) {
            return cut;
        }
    }
    return max_bytes;
}

// The result is a view into the given text and must not outlive it. Text made up solely of the
// listed characters gives an empty view.
std::string_view without_trailing(std::string_view text, std::string_view characters) {
    const auto last = text.find_last_not_of(characters);
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

// ASCII only: the locale must not decide what names a device.
char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The second text must already be upper case, as only the first is converted. Lengths are compared
// too, so "CONX" does not equal "CON".
bool equals_ignoring_case(std::string_view text, std::string_view upper) {
    return std::equal(text.begin(), text.end(), upper.begin(), upper.end(),
                      [](char a, char b) { return ascii_upper(a) == b; });
}

bool is_device_name(std::string_view stem) {
    constexpr std::array<std::string_view, 4> fixed = {"CON", "PRN", "AUX", "NUL"};
    if (std::any_of(fixed.begin(), fixed.end(), [stem](std::string_view device) {
            return equals_ignoring_case(stem, device);
        })) {
        return true;
    }
    // Exactly one digit may follow the prefix: "com1" is a device name, "COM10" is not.
    const bool numbered = stem.size() == 4 && stem[3] >= '0' && stem[3] <= '9';
    return numbered && (equals_ignoring_case(stem.substr(0, 3), "COM") ||
                        equals_ignoring_case(stem.substr(0, 3), "LPT"));
}

}  // namespace

// "setup.tar.gz" gives "gz". A link ending in a full stop gives empty text, which
// plain_file_name_piece later turns into "_".
std::string file_ext_of(std::string_view download_link) {
    const auto last_dot = download_link.rfind('.');
    if (last_dot == std::string_view::npos) {
        return std::string(download_link);
    }
    return std::string(download_link.substr(last_dot + 1));
}

std::string plain_file_name_piece(std::string_view piece, std::size_t max_bytes) {
    std::string plain(piece.substr(0, character_boundary_within(piece, max_bytes)));
    std::replace_if(plain.begin(), plain.end(), is_forbidden, '_');
    // After the cut, so that a cut never leaves a trailing blank or full stop.
    plain.resize(without_trailing(plain, " .").size());
    if (plain.empty()) {
        plain = "_";
    }
    return plain;
}

std::string plain_program_name(std::string_view name, std::size_t max_bytes) {
    std::string plain = plain_file_name_piece(name, max_bytes);
    const std::string_view stem = std::string_view(plain).substr(0, plain.find('.'));
    if (is_device_name(without_trailing(stem, " "))) {
        // Cut again so that the "_" fits; the device name itself is far shorter than the cap.
        plain = "_" + plain_file_name_piece(plain, max_bytes - 1);
    }
    return plain;
}

std::string installer_file_name(std::string_view name, std::string_view download_link) {
    const std::string extension =
        plain_file_name_piece(file_ext_of(download_link), MAX_EXTENSION_BYTES);
    return plain_program_name(name, MAX_FILE_NAME_BYTES - 1 - extension.size()) + "." + extension;
}

std::string installer_command_line(std::string_view path_reference, std::string_view install_args) {
    std::string line;
    line.reserve(path_reference.size() + install_args.size() + 1);
    line.append(path_reference).append(" ").append(install_args);
    return line;
}

}  // namespace velmora::core
