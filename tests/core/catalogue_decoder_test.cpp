// Decoding a catalogue as its text arrives gives what decoding the whole parsed text gives,
// wherever the pieces are cut, for good texts and bad ones alike.
#include <gtest/gtest.h>

#include <cctype>
#include <numeric>
#include <string>
#include <vector>

#include "catalogue_outcome.hpp"

namespace velmora::testing {
namespace {

const std::string record_text = R"({"name": "n\"}", "description": "{[", "version": 1.5,
    "icon_url": null, "install_args": "", "download_link": "l", "extra": [{"a": []}]})";

struct TextCase {
    const char* label;
    std::string text;
};

const std::vector<TextCase> texts = {
    {"empty catalogue", "{}"},
    {"blanks and a byte order mark", "\xEF\xBB\xBF \r\n\t{ } \n"},
    {"records", R"({"A": {"a1": )" + record_text + R"(, "a2": )" + record_text +
                    R"(}, "B": {}, "C": {"c": )" + record_text + "}}"},
    {"skipped records",
     R"({"A": {"x": 5, "y": "text", "z": {"name": "only"}, "ok": )" + record_text + "}}"},
    {"repeated category: the last counts, at the first place",
     R"({"A": {"a": )" + record_text + R"(}, "B": {}, "A": {"b": 1}})"},
    {"repeated record",
     R"({"A": {"k": 1, "j": )" + record_text + R"(, "k": )" + record_text + "}}"},
    {"refused category replaced", R"({"A": [1, {"}": 2}], "A": {}})"},
    {"refused category", R"({"A": {}, "B": "none", "C": []})"},
    {"category refused later", R"({"A": {}, "A": null})"},
    {"not an object", R"([{"A": {}}])"},
    {"a number", "42"},
    {"nothing", ""},
    {"only blanks", "   "},
    {"a second mark", "\xEF\xBB\xBF \xEF\xBB\xBF{}"},
    {"cut short", R"({"A": {"a": )" + record_text},
    {"cut inside a record", R"({"A": {"a": {"name": "x)"},
    {"text after", R"({"A": {}} {})"},
    {"missing colon", R"({"A" {}})"},
    {"missing comma", R"({"A": {} "B": {}})"},
    {"trailing comma", R"({"A": {"a": 1,}})"},
    {"closing twice", R"({"A": {}}})"},
    {"name that is no text", R"({1: {}})"},
    {"bad escape in a name", R"({"\q": {}})"},
    {"bad record", R"({"A": {"a": [1, }}})"},
    {"bad scalar record", R"({"A": {"a": tru}})"},
    {"bad category value", R"({"A": nul})"},
    {"control character", "{\"A\": {\"a\": \"\x01\"}}"},
    {"bad UTF-8", "{\"A\x80\": {}}"},
    {"a number too large", R"({"A": {"a": 1)" + std::string(400, '0') + "}}"},
    {"a NUL byte ends the text", std::string("{\"A\": []}\n\0 garbage", 17)},
    {"a NUL byte inside a record", std::string("{\"A\": {\"a\": 1\0}}", 16)},
};

class DecoderAgrees : public ::testing::TestWithParam<TextCase> {};

TEST_P(DecoderAgrees, WithTheWholeTextWhereverItIsCut) {
    const std::string& text = GetParam().text;
    const CatalogueOutcome expected = decoded_whole(text);
    EXPECT_EQ(decoded_in_pieces(text, {}), expected) << "in one piece";
    std::vector<std::size_t> every_byte(text.size());
    std::iota(every_byte.begin(), every_byte.end(), 0);
    EXPECT_EQ(decoded_in_pieces(text, every_byte), expected) << "byte by byte";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        EXPECT_EQ(decoded_in_pieces(text, {cut}), expected) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, DecoderAgrees, ::testing::ValuesIn(texts),
                         [](const ::testing::TestParamInfo<TextCase>& input) {
                             std::string name;
                             for (const char c : std::string(input.param.label)) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST(CatalogueDecoderTest, KeepsRecordsInOrderAndWarnsOfSkippedOnes) {
    core::CatalogueDecoder decoder;
    decoder.feed(R"({"Tools": {"bad": 5, "good": )" + record_text + "}}");
    const auto catalogue = decoder.finish();
    ASSERT_EQ(catalogue.categories.size(), 1u);
    ASSERT_EQ(catalogue.categories[0].records.size(), 1u);
    EXPECT_EQ(catalogue.categories[0].records[0].name, "n\"}");
    EXPECT_EQ(catalogue.categories[0].records[0].version, "1.5");
    ASSERT_EQ(catalogue.warnings.size(), 1u);
    EXPECT_NE(catalogue.warnings[0].find("bad"), std::string::npos);
}

TEST(CatalogueDecoderTest, ATextThatIsNotJsonFailsOnlyAtTheEnd) {
    core::CatalogueDecoder decoder;
    decoder.feed("{\"A\": oops");
    decoder.feed(" and more that is read and ignored");
    EXPECT_THROW(decoder.finish(), core::CatalogueSyntaxError);
}

}  // namespace
}  // namespace velmora::testing
