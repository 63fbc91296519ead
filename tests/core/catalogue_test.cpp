// Decoding catalogue documents: order, member values, skipped records and refused documents.
#include "core/catalogue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using velmora::core::Catalogue;
using velmora::core::CatalogueFormatError;
using velmora::core::decode_catalogue;
using Json = nlohmann::ordered_json;

// Text that is not JSON at all makes parse throw its own error before decode_catalogue is reached,
// so the tests here hold well-formed JSON only. The ordered type keeps keys as written.
Catalogue decode(const char* text) {
    return decode_catalogue(Json::parse(text));
}

// "category/name" for every record, in the order decoded.
std::vector<std::string> record_names(const Catalogue& catalogue) {
    std::vector<std::string> names;
    for (const auto& category : catalogue.categories) {
        for (const auto& record : category.records) {
            names.push_back(category.name + "/" + record.name);
        }
    }
    return names;
}

// Unlike record_names, this also shows categories that hold no record, which would otherwise leave
// no trace.
std::vector<std::string> category_names(const Catalogue& catalogue) {
    std::vector<std::string> names;
    for (const auto& category : catalogue.categories) {
        names.push_back(category.name);
    }
    return names;
}

using Names = std::vector<std::string>;

TEST(DecodeCatalogueTest, KeepsDocumentOrderAcrossCategories) {
    // Neither categories nor keys are in alphabetical order, so a sorted map would show.
    const auto catalogue = decode(R"({
        "Офис": {
            "z": {"name": "a1", "description": "", "version": "1", "icon_url": "i",
                  "install_args": "", "download_link": "l"},
            "a": {"name": "a2", "description": "", "version": "1", "icon_url": "i",
                  "install_args": "", "download_link": "l"}
        },
        "Browsers": {
            "m": {"name": "b1", "description": "", "version": "1", "icon_url": "i",
                  "install_args": "", "download_link": "l"}
        }
    })");
    // Sorting by bytes would put "Browsers" first, because Latin letters come before Cyrillic ones
    // in UTF-8.
    EXPECT_EQ(category_names(catalogue), (Names{"Офис", "Browsers"}));
    // Sorting the record keys would put "a" before "z" and so give a2 ahead of a1.
    EXPECT_EQ(record_names(catalogue), (Names{"Офис/a1", "Офис/a2", "Browsers/b1"}));
    EXPECT_TRUE(catalogue.warnings.empty());
}

// The members come in a different order from the other tests and are mixed with two unknown ones,
// an array and an object. Neither unknown member may cost the record or raise a warning, although
// the same types in a known member do.
TEST(DecodeCatalogueTest, ReadsEveryMemberByNameAndIgnoresTheRest) {
    const auto catalogue = decode(R"({"Tools": {"7zip": {
        "download_link": "https://example.com/7z.exe", "extra": [1, 2], "install_args": "/S",
        "icon_url": "https://example.com/7z.png", "version": "23.01",
        "description": "  Архиватор  ", "name": "7-Zip", "rating": {"stars": 5}}}})");
    // This check and the next are fatal because the reference below would otherwise point into an
    // empty vector.
    ASSERT_EQ(catalogue.categories.size(), 1u);
    ASSERT_EQ(catalogue.categories[0].records.size(), 1u);
    const auto& record = catalogue.categories[0].records[0];
    EXPECT_EQ(record.name, "7-Zip");
    // The blanks at both ends belong to the value and are not trimmed.
    EXPECT_EQ(record.description, "  Архиватор  ");
    EXPECT_EQ(record.version, "23.01");
    EXPECT_EQ(record.icon_url, "https://example.com/7z.png");
    EXPECT_EQ(record.install_args, "/S");
    EXPECT_EQ(record.download_link, "https://example.com/7z.exe");
    EXPECT_TRUE(catalogue.warnings.empty());
}

TEST(DecodeCatalogueTest, EmptyCatalogueAndEmptyCategories) {
    EXPECT_TRUE(decode("{}").categories.empty());

    const auto catalogue = decode(R"({"Empty": {}, "Tools": {"k": {"name": "t",
        "description": "", "version": "", "icon_url": "", "install_args": "",
        "download_link": ""}}, "Also empty": {}})");
    // Empty categories keep their place on either side of the filled one instead of being dropped.
    EXPECT_EQ(category_names(catalogue), (Names{"Empty", "Tools", "Also empty"}));
    EXPECT_EQ(record_names(catalogue), (Names{"Tools/t"}));
}

// The name "p" occurs twice within A under different keys, and the key "k" occurs in both A and B.
// Neither a shared name nor a shared key may merge records, so three come out.
TEST(DecodeCatalogueTest, RepeatedRecordsStayIndependent) {
    const auto catalogue = decode(R"({
        "A": {"k": {"name": "p", "description": "", "version": "1", "icon_url": "",
                    "install_args": "", "download_link": ""},
              "k2": {"name": "p", "description": "", "version": "1", "icon_url": "",
                     "install_args": "", "download_link": ""}},
        "B": {"k": {"name": "p", "description": "", "version": "1", "icon_url": "",
                    "install_args": "", "download_link": ""}}
    })");
    EXPECT_EQ(record_names(catalogue), (Names{"A/p", "A/p", "B/p"}));
}

TEST(DecodeCatalogueTest, MemberValuesOfOtherTypesBecomeText) {
    // Each pair holds a member as raw JSON and the text it must become. Null turns into an empty
    // text, and numbers and booleans keep their spelling. The last expected value gives its
    // length, 2, because a plain literal would end at the zero byte.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"null", ""},   {"42", "42"},     {"-7", "-7"},
        {"1.5", "1.5"}, {"true", "true"}, {"false", "false"},
        {R"("")", ""},  {R"(" ")", " "},  {R"("\u0000x")", std::string("\0x", 2)},
    };
    for (const auto& [member, expected] : cases) {
        // The member goes in without added quotes, so 42 arrives as a number while the string
        // cases bring their own quotes. It is used for both description and version, so two
        // members are checked in each round.
        const std::string text = R"({"C": {"k": {"name": "n", "description": )" + member +
                                 R"(, "version": )" + member +
                                 R"(, "icon_url": "", "install_args": "", "download_link": ""}}})";
        const auto catalogue = decode(text.c_str());
        // Stops before the indexing below if the record was skipped.
        ASSERT_EQ(record_names(catalogue), (Names{"C/n"})) << member;
        EXPECT_EQ(catalogue.categories[0].records[0].description, expected) << member;
        EXPECT_EQ(catalogue.categories[0].records[0].version, expected) << member;
        EXPECT_TRUE(catalogue.warnings.empty()) << member;
    }
}

TEST(DecodeCatalogueTest, SkipsBadRecordsWithOneWarningEachAndKeepsTheRest) {
    // Every member is present, and all but the name are empty, which is enough for a record to be
    // kept.
    const std::string good = R"({"name": "good", "description": "", "version": "",
        "icon_url": "", "install_args": "", "download_link": ""})";
    struct BadRecord {
        std::string json;
        std::string reason;  // a word the warning must hold
    };
    // The first two cases lack a member and the next two hold an array or object where text is
    // needed; the warning must name that member. The last four are no objects at all, and there
    // the warning must name the JSON type found.
    const std::vector<BadRecord> cases = {
        {R"({"description": "", "version": "", "icon_url": "", "install_args": "",
             "download_link": ""})",
         "name"},
        {R"({"name": "x", "description": "", "version": "", "icon_url": "",
             "install_args": ""})",
         "download_link"},
        {R"({"name": "x", "description": "", "version": ["1"], "icon_url": "",
             "install_args": "", "download_link": ""})",
         "version"},
        {R"({"name": "x", "description": "", "version": "", "icon_url": {"url": ""},
             "install_args": "", "download_link": ""})",
         "icon_url"},
        {R"("just text")", "string"},
        {"null", "null"},
        {"[]", "array"},
        {"5", "number"},
    };
    for (const auto& [bad, reason] : cases) {
        // The bad record sits between two good ones, so the test shows both that earlier records
        // survive and that decoding goes on afterwards.
        const std::string text = R"({"Сеть": {"first": )" + good + R"(, "broken key": )" + bad +
                                 R"(, "last": )" + good + "}}";
        const auto catalogue = decode(text.c_str());
        EXPECT_EQ(record_names(catalogue), (Names{"Сеть/good", "Сеть/good"})) << bad;
        // Exactly one warning, and fatal because the next line takes the first element.
        ASSERT_EQ(catalogue.warnings.size(), 1u) << bad;
        const std::string& warning = catalogue.warnings[0];
        // The warning must let a reader find the record, so it has to hold the category, the key
        // and the reason.
        EXPECT_NE(warning.find("Сеть"), std::string::npos) << warning;
        EXPECT_NE(warning.find("broken key"), std::string::npos) << warning;
        EXPECT_NE(warning.find(reason), std::string::npos) << warning;
    }
}

TEST(DecodeCatalogueTest, RefusesDocumentsThatAreNoCatalogue) {
    // A document or category that is no object refuses the whole catalogue, whereas a bad record
    // costs only itself. The second text is the JSON type for a wrong document and the category
    // name for a wrong category. The valid "Tools" ahead of "Игры" does not rescue that document.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[]", "array"},
        {R"("catalogue")", "string"},
        {"42", "number"},
        {"null", "null"},
        {R"({"Tools": {}, "Игры": []})", "Игры"},
        {R"({"Tools": "none"})", "Tools"},
        {R"({"Tools": null})", "Tools"},
    };
    for (const auto& [text, mention] : cases) {
        try {
            decode_catalogue(Json::parse(text));
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted " << text;
        } catch (const CatalogueFormatError& error) {
            // An exception of another type is not caught here and fails the test by itself.
            EXPECT_NE(std::string(error.what()).find(mention), std::string::npos) << error.what();
        }
    }
}

}  // namespace
