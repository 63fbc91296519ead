// What the two ways of decoding a catalogue share: one record, and the texts of warnings
// and refusals.
#pragma once

#include <optional>
#include <string>

#include "core/catalogue.hpp"

namespace velmora::core::detail {

// The record, or the reason it cannot be one.
std::optional<CatalogueRecord> decode_record(const nlohmann::ordered_json& value,
                                             std::string& reason);
std::string skipped_record(const std::string& key, const std::string& category,
                           const std::string& reason);
// The refusal of a category whose value is not an object.
CatalogueFormatError refused_category(const std::string& name, const nlohmann::ordered_json& value);

}  // namespace velmora::core::detail
