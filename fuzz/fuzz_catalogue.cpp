// Any byte string decoded as a catalogue: either a catalogue or a refusal, and the same one
// whether the text is parsed whole or decoded as it arrives in pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "catalogue_outcome.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Any other exception escapes and is reported.
    const auto whole = velmora::testing::decoded_whole(text);
    // Cuts taken from the text itself, so that the fuzzer explores them too.
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at < size; at += 1 + data[at] % 16) {
        cuts.push_back(at);
    }
    if (!(velmora::testing::decoded_in_pieces(text, cuts) == whole)) {
        std::abort();
    }
    return 0;
}
