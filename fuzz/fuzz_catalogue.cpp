// Any byte string decoded as a catalogue: either a catalogue or a CatalogueFormatError.
#include <cstddef>
#include <cstdint>

#include "core/catalogue.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto document =
        nlohmann::ordered_json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) {
        return 0;
    }
    try {
        velmora::core::decode_catalogue(document);
    } catch (const velmora::core::CatalogueFormatError&) {
        // A refused document is a valid outcome; any other exception escapes and is reported.
    }
    return 0;
}
