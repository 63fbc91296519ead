// Where a downloaded installer goes and how the shell is told to run it. Pure text work:
// the file name can never leave the download folder nor break the quoted command line.
#pragma once

#include <string>
#include <string_view>

namespace velmora::core {

// The text after the last "." of the link; the whole link when it has none.
std::string file_ext_of(std::string_view download_link);

// A name piece made safe as a Windows file name: forbidden characters (control characters,
// `"*/:<>?\|`) become "_", trailing blanks and full stops go, an empty result is "_".
std::string plain_file_name_piece(std::string_view piece);

// plain_file_name_piece, and a "_" in front of a device name (CON, PRN, AUX, NUL, COM0-9,
// LPT0-9, any case) standing before the first full stop.
std::string plain_program_name(std::string_view name);

// The installer's file name: plain name, ".", plain extension of the link.
std::string installer_file_name(std::string_view name, std::string_view download_link);

// "\"<installer_path>\" <install_args>", with the blank even when the arguments are empty.
std::string installer_command_line(std::string_view installer_path, std::string_view install_args);

}  // namespace velmora::core
