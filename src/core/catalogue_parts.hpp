// What the two ways of decoding a catalogue share: one record, and the texts of warnings
// and refusals.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/catalogue.hpp"

namespace velmora::core::detail {

// The six members of a record, in the order their faults are reported.
struct MemberSlot {
    std::string_view name;
    std::string CatalogueRecord::*field;
};

inline constexpr std::array<MemberSlot, 6> record_members = {{
    {"name", &CatalogueRecord::name},
    {"description", &CatalogueRecord::description},
    {"version", &CatalogueRecord::version},
    {"icon_url", &CatalogueRecord::icon_url},
    {"install_args", &CatalogueRecord::install_args},
    {"download_link", &CatalogueRecord::download_link},
}};

// Why a record is skipped; `type` is a JSON type's name ("array", "number").
std::string not_an_object(const std::string& type);
std::string missing_member(std::string_view name);
std::string not_a_text(std::string_view name, const std::string& type);

// The record, or the reason it cannot be one.
std::optional<CatalogueRecord> decode_record(const nlohmann::ordered_json& value,
                                             std::string& reason);
std::string skipped_record(const std::string& key, const std::string& category,
                           const std::string& reason);
// The refusal of a category whose value is not an object.
CatalogueFormatError refused_category(const std::string& name, const nlohmann::ordered_json& value);

}  // namespace velmora::core::detail
