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

// A record whose members are all texts, with `description` as its description's JSON text
// (quotes included) and the other members plain.
std::string text_record(const std::string& description) {
    return R"({"name": "n", "description": )" + description +
           R"(, "version": "1", "icon_url": "i", "install_args": "", "download_link": "l"})";
}

struct TextCase {
    const char* label;
    std::string text;
};

// A catalogue of one text record, its description given as JSON text.
TextCase described(const char* label, const std::string& description) {
    return {label, R"({"A": {"a": )" + text_record(description) + "}}"};
}

// A description where the byte `special` follows 0 to 16 plain bytes, so that it falls at
// every place of a word of eight and at a word's edge.
std::string at_every_place(const std::string& special) {
    std::string text = "\"";
    for (std::size_t plain = 0; plain <= 16; ++plain) {
        text += std::string(plain, 'x') + special;
    }
    return text + "\"";
}

// A catalogue of text records whose descriptions are 0 to 16 bytes long, so that a text's
// end falls at every place of a word.
std::string texts_of_every_length() {
    std::string text = R"({"A": {)";
    for (std::size_t length = 0; length <= 16; ++length) {
        text += (length == 0 ? "\"" : ", \"") + std::to_string(length) +
                "\": " + text_record('"' + std::string(length, 'x') + '"');
    }
    return text + "}}";
}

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
    {"record skipped when repeated, warned at its first place",
     R"({"A": {"k": )" + record_text + R"(, "j": 1, "k": 2, "m": )" + record_text + "}}"},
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
    {"text records ending at every place", texts_of_every_length()},
    {"text records with blanks",
     "{ \"A\" :\n{ \"a\" : { \"name\" : \"n\" ,\t\"description\":\"d\",\r\n"
     "\"version\":\"v\",\"icon_url\":\"i\",\"install_args\":\"\","
     "\"download_link\":\"l\" } } }"},
    {"text record with other and repeated members",
     R"({"A": {"a": {"x": "y", "name": "first", "description": "d", "version": "v",
        "icon_url": "i", "install_args": "", "download_link": "l", "name": "last"}}})"},
    {"text record lacking a member",
     R"({"A": {"a": {"name": "n", "description": "d", "version": "v", "icon_url": "i",
        "install_args": ""}}})"},
    {"empty record", R"({"A": {"a": {}}})"},
    {"record ending in a number", R"({"A": {"a": {"name": "n", "description": "d",
        "version": "v", "icon_url": "i", "install_args": "", "download_link": 7}}})"},
    {"repeated text record",
     R"({"A": {"k": )" + text_record(R"("old")") + R"(, "k": )" + text_record(R"("new")") + "}}"},
    {"escaped and non-ASCII names and keys",
     R"({"\u0410 \"Б\"": {"k\u00e9y \ud83d\ude00": {"na\u006de": "n", "description": "d",
        "version": "v", "icon_url": "i", "install_args": "", "download_link": "l"}}})"},
    described("every short escape", R"("\"\\\/\b\f\n\r\t")"),
    described("unicode escapes", R"("\u0041\u00e9\u00C9\u041f\u20AC\uffff\u0000")"),
    described("surrogate pair", R"("\ud83d\ude00 and \uD800\uDC00 and \udbff\udfff")"),
    described("raw UTF-8", "\"Программа \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF \x7F\""),
    described("an escape at every place", at_every_place("\\n")),
    described("a \\u escape at every place", at_every_place("\\u041f")),
    described("a two-byte sequence at every place", at_every_place("\xD0\x9F")),
    described("a four-byte sequence at every place", at_every_place("\xF0\x9F\x98\x80")),
    described("a control byte alone in a word",
              "\"" + std::string(13, 'x') + "\x1f" + std::string(8, 'x') + "\""),
    described("a lone high surrogate", R"("\ud83d")"),
    described("a high surrogate before a letter", R"("\ud83dx")"),
    described("a high surrogate before another escape", R"("\ud83d\u0041")"),
    described("a lone low surrogate", R"("\ude00")"),
    described("a bad hex digit", R"("\u12g4")"),
    described("an unknown escape", R"("\x41")"),
    described("an escaped apostrophe", R"("\'")"),
    described("an overlong form", "\"\xC0\xAF\""),
    described("an overlong three-byte form", "\"\xE0\x80\xAF\""),
    described("an overlong four-byte form", "\"\xF0\x8F\xBF\xBF\""),
    described("an encoded surrogate", "\"\xED\xA0\x80\""),
    described("past U+10FFFF", "\"\xF4\x90\x80\x80\""),
    described("a lead byte past F4", "\"\xF5\x80\x80\x80\""),
    described("a lone continuation byte", "\"\x80\""),
    described("a sequence cut by the quote", "\"\xE2\x82\""),
    described("a sequence cut by a letter", "\"\xE2\x82x\""),
    {"cut inside an escape", R"({"A": {"a": {"name": "\u04)"},
    {"cut inside a sequence", "{\"A\": {\"a\": {\"name\": \"\xD0"},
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
