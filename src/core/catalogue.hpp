// The catalogue document: categories in document order, each with its records in order.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::core {

struct CatalogueRecord {
    std::string name;
    std::string description;
    std::string version;
    std::string icon_url;
    std::string install_args;
    std::string download_link;

    bool operator==(const CatalogueRecord&) const = default;
};

struct CatalogueCategory {
    std::string name;
    std::vector<CatalogueRecord> records;

    bool operator==(const CatalogueCategory&) const = default;
};

struct Catalogue {
    std::vector<CatalogueCategory> categories;
    // One line per skipped record, naming its category and key.
    std::vector<std::string> warnings;

    bool operator==(const Catalogue&) const = default;
};

// The document is not a catalogue at all (not an object, or a category that is not one).
class CatalogueFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The text is not JSON.
class CatalogueSyntaxError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Members are read as text: null is empty, a number or boolean its JSON text; a record
// that is not an object, lacks one of the six members, or holds an array or object in one,
// is skipped with a warning.
Catalogue decode_catalogue(const nlohmann::ordered_json& document);

// Decodes the catalogue's text piece by piece as it arrives, one record at a time, so
// that a large catalogue is never held as one document. Gives what decode_catalogue gives
// for the parsed text, or the same failure; a text that is not JSON fails with
// CatalogueSyntaxError.
class CatalogueDecoder {
  public:
    CatalogueDecoder();
    ~CatalogueDecoder();
    CatalogueDecoder(const CatalogueDecoder&) = delete;
    CatalogueDecoder& operator=(const CatalogueDecoder&) = delete;

    // Decodes every record that `piece` completes. A fault found here is kept for finish():
    // the rest of the text is still to be read and ignored.
    void feed(std::string_view piece);
    // After the last piece: the catalogue, or its failure.
    Catalogue finish();

  private:
    class Scanner;
    std::unique_ptr<Scanner> scanner_;
};

}  // namespace velmora::core
