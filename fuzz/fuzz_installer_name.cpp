// Any name and link give one safe installer file name and an unbroken command line.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/installer_files.hpp"
#include "plain_name_invariants.hpp"

namespace {

// Aborting is what makes libFuzzer record the input as a crash; the message names the broken rule
// and the text that broke it.
void require(bool holds, const char* what, const std::string& text) {
    if (!holds) {
        std::fprintf(stderr, "%s: \"%s\"\n", what, text.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Takes a part of the input whose length the data itself decides, and the link gets the rest.
    // Either may be empty.
    const std::string name = input.ConsumeRandomLengthString();
    const std::string link = input.ConsumeRemainingBytesAsString();

    using namespace velmora::core;
    using velmora::testing::plain_name_violation;
    const std::string plain = plain_program_name(name);
    require(plain_name_violation(plain).empty(), "unsafe program name", plain);
    // Cleaning an already clean name must change nothing.
    require(plain_program_name(plain) == plain, "plain form not stable", plain);

    const std::string extension = plain_file_name_piece(file_ext_of(link));
    require(plain_name_violation("x." + extension).empty(), "unsafe extension", extension);

    const std::string file_name = installer_file_name(name, link);
    require(file_name == plain + "." + extension, "file name not joined", file_name);
    require(plain_name_violation(file_name).empty(), "unsafe file name", file_name);

    const std::string command = installer_command_line(file_name, link);
    // The 3 covers two quotes and a space: for a.exe the first 5 + 3 = 8 characters must be
    // "a.exe" in quotes and a space. A shorter command simply compares unequal.
    require(command.compare(0, file_name.size() + 3, "\"" + file_name + "\" ") == 0,
            "path not quoted as one word", command);
    return 0;
}
