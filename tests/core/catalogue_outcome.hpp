// The outcome of decoding one catalogue text, both ways, in a form that compares.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/catalogue.hpp"

namespace velmora::testing {

struct CatalogueOutcome {
    core::Catalogue catalogue;
    std::string failure;  // "not JSON", or the text of a refusal

    bool operator==(const CatalogueOutcome&) const = default;
};

// Parsed as one document, then decoded.
inline CatalogueOutcome decoded_whole(std::string_view text) {
    try {
        return {core::decode_catalogue(nlohmann::ordered_json::parse(text)), {}};
    } catch (const nlohmann::json::exception&) {  // not JSON, or a number too large
        return {{}, "not JSON"};
    } catch (const core::CatalogueFormatError& error) {
        return {{}, error.what()};
    }
}

// Fed to the decoder in pieces cut at `cuts` (increasing offsets into the text).
inline CatalogueOutcome decoded_in_pieces(std::string_view text,
                                          const std::vector<std::size_t>& cuts) {
    core::CatalogueDecoder decoder;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        decoder.feed(text.substr(from, cut - from));
        from = cut;
    }
    decoder.feed(text.substr(from));
    try {
        return {decoder.finish(), {}};
    } catch (const core::CatalogueSyntaxError&) {
        return {{}, "not JSON"};
    } catch (const core::CatalogueFormatError& error) {
        return {{}, error.what()};
    }
}

}  // namespace velmora::testing
