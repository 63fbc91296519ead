// The catalogue document: categories in document order, each with its records in order.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::core {

struct CatalogueRecord {
    std::string name;
    std::string description;
    std::string version;
    std::string icon_url;
    std::string install_args;
    std::string download_link;
};

struct CatalogueCategory {
    std::string name;
    std::vector<CatalogueRecord> records;
};

struct Catalogue {
    std::vector<CatalogueCategory> categories;
    // One line per skipped record, naming its category and key.
    std::vector<std::string> warnings;
};

// The document is not a catalogue at all (not an object, or a category that is not one).
class CatalogueFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Members are read as text: null is empty, a number or boolean its JSON text; a record
// that is not an object, lacks one of the six members, or holds an array or object in one,
// is skipped with a warning.
Catalogue decode_catalogue(const nlohmann::ordered_json& document);

}  // namespace velmora::core
