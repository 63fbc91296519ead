// Where a downloaded installer goes and how the shell is told to run it. Pure text work:
// the file name can never leave the download folder nor be too long for the file system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::core {

// The text after the last "." of the link; the whole link when it has none.
std::string file_ext_of(std::string_view download_link);

// The most bytes a file name may hold: the limit of Linux file systems, and within the 255
// UTF-16 units of NTFS.
inline constexpr std::size_t MAX_FILE_NAME_BYTES = 255;
// An extension longer than this is cut, so that the program's name always keeps room.
inline constexpr std::size_t MAX_EXTENSION_BYTES = 64;

// A name piece made safe as a Windows file name: cut to max_bytes at a UTF-8 character
// boundary, forbidden characters (control characters, `"*/:<>?\|`) become "_", trailing
// blanks and full stops go, an empty result is "_". max_bytes is at least 1.
std::string plain_file_name_piece(std::string_view piece,
                                  std::size_t max_bytes = MAX_FILE_NAME_BYTES);

// plain_file_name_piece, and a "_" in front of a device name (CON, PRN, AUX, NUL, COM0-9,
// LPT0-9, any case) standing before the first full stop; at most max_bytes (at least 5).
std::string plain_program_name(std::string_view name, std::size_t max_bytes = MAX_FILE_NAME_BYTES);

// The installer's file name: plain name, ".", plain extension of the link; at most
// MAX_FILE_NAME_BYTES, the name cut to leave room for the extension.
std::string installer_file_name(std::string_view name, std::string_view download_link);

// "<path_reference> <install_args>", with the blank even when the arguments are empty. The
// reference is how the shell names the path that it is given as data (ShellProcess), so
// that nothing in the path is read as shell text; the arguments are shell text.
std::string installer_command_line(std::string_view path_reference, std::string_view install_args);

}  // namespace velmora::core
