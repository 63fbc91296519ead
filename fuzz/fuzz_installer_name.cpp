// Any name and link give one safe installer file name of at most 255 bytes, cut only at a
// character boundary, and a command line that starts with the path's reference.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/installer_files.hpp"
#include "plain_name_invariants.hpp"

namespace {

// Aborting is what makes the fuzzer record the input as a failure. The printed text stops at its
// first zero byte, if it has one.
void require(bool holds, const char* what, const std::string& text) {
    if (!holds) {
        std::fprintf(stderr, "%s: \"%s\"\n", what, text.c_str());
        std::abort();
    }
}

}  // namespace

// One input is split in two: a name of varying length first, then everything left as the link.
// Either may be empty, and the checks must still hold.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string name = input.ConsumeRandomLengthString();
    const std::string link = input.ConsumeRemainingBytesAsString();

    using namespace velmora::core;
    using velmora::testing::is_utf8;
    using velmora::testing::plain_name_violation;
    const std::string plain = plain_program_name(name);
    require(plain_name_violation(plain).empty(), "unsafe program name", plain);
    // Making a plain name plain again must change nothing.
    require(plain_program_name(plain) == plain, "plain form not stable", plain);

    const std::string extension = plain_file_name_piece(file_ext_of(link), MAX_EXTENSION_BYTES);
    // The extension is judged behind a stem, as it will stand in a file name.
    require(plain_name_violation("x." + extension).empty(), "unsafe extension", extension);
    require(extension.size() <= MAX_EXTENSION_BYTES, "extension over its cap", extension);

    const std::string file_name = installer_file_name(name, link);
    require(file_name.size() <= 255, "file name over 255 bytes", file_name);
    // The stem gets what 255 bytes leave after the dot and the extension: with a 3-byte extension,
    // 251 + 1 + 3 = 255.
    require(file_name == plain_program_name(name, 254 - extension.size()) + "." + extension,
            "file name not joined", file_name);
    require(plain_name_violation(file_name).empty(), "unsafe file name", file_name);
    // Input that was not UTF-8 to begin with cannot show whether a character was cut.
    if (is_utf8(name) && is_utf8(link)) {
        require(is_utf8(file_name), "a character cut in two", file_name);
    }

    const std::string reference = "\"$P\"";
    const std::string command = installer_command_line(reference, link);
    require(command == reference + " " + link, "arguments not kept as they are", command);
    return 0;
}
