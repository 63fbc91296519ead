// Decoding the catalogue document into categories and records, keeping document order.
#include "core/catalogue.hpp"

#include <array>
#include <optional>

#include "core/catalogue_parts.hpp"

namespace velmora::core {

namespace {

using Json = nlohmann::ordered_json;

std::string type_of(const Json& value) {
    return value.type_name();
}

// The member as text, or nothing when it is an array or an object.
std::optional<std::string> member_text(const Json& value) {
    // Strings skip dump() because it would keep the JSON quotes and escapes: the text 1.0 would
    // come out with quotation marks around it.
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_null()) {
        return std::string();
    }
    if (value.is_structured()) {
        return std::nullopt;
    }
    // Only scalars get here, so the number 7 becomes "7" and true becomes "true".
    return value.dump();
}

}  // namespace

namespace detail {

std::string not_an_object(const std::string& type) {
    return "the record is " + type + ", not an object";
}

std::string missing_member(std::string_view name) {
    return "member \"" + std::string(name) + "\" is missing";
}

std::string not_a_text(std::string_view name, const std::string& type) {
    return "member \"" + std::string(name) + "\" is " + type + ", not a text";
}

std::optional<CatalogueRecord> decode_record(const Json& value, std::string& reason) {
    if (!value.is_object()) {
        reason = not_an_object(type_of(value));
        return std::nullopt;
    }
    CatalogueRecord record;
    for (const auto& slot : record_members) {
        const auto member = value.find(slot.name);
        if (member == value.end()) {
            reason = missing_member(slot.name);
            return std::nullopt;
        }
        auto text = member_text(*member);
        if (!text) {
            reason = not_a_text(slot.name, type_of(*member));
            return std::nullopt;
        }
        record.*slot.field = std::move(*text);
    }
    return record;
}

std::string skipped_record(const std::string& key, const std::string& category,
                           const std::string& reason) {
    return "skipped record \"" + key + "\" in category \"" + category + "\": " + reason;
}

CatalogueFormatError refused_category(const std::string& name, const Json& value) {
    return CatalogueFormatError("category \"" + name + "\" is " + type_of(value) +
                                ", not a JSON object");
}

}  // namespace detail

Catalogue decode_catalogue(const Json& document) {
    if (!document.is_object()) {
        throw CatalogueFormatError("the catalogue is " + type_of(document) + ", not a JSON object");
    }
    Catalogue catalogue;
    catalogue.categories.reserve(document.size());
    for (const auto& [category_name, records] : document.items()) {
        if (!records.is_object()) {
            throw detail::refused_category(category_name, records);
        }
        auto& category = catalogue.categories.emplace_back();
        category.name = category_name;
        category.records.reserve(records.size());
        for (const auto& [key, value] : records.items()) {
            std::string reason;
            if (auto record = detail::decode_record(value, reason)) {
                category.records.push_back(std::move(*record));
            } else {
                catalogue.warnings.push_back(detail::skipped_record(key, category_name, reason));
            }
        }
    }
    return catalogue;
}

}  // namespace velmora::core
