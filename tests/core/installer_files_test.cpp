// Installer file names and command lines: example tables and a random property check.
#include "core/installer_files.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "plain_name_invariants.hpp"

namespace {

using namespace velmora::core;

// Both fields are std::string rather than char pointers, because some rows hold a NUL byte and
// need an explicit length.
struct TextCase {
    std::string input;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing row with it; without it
// the row would show as raw object bytes.
std::ostream& operator<<(std::ostream& out, const TextCase& c) {
    return out << '"' << c.input << "\" -> \"" << c.expected << '"';
}

class FileExtTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(FileExtTest, TakesTheTextAfterTheLastFullStop) {
    EXPECT_EQ(file_ext_of(GetParam().input), GetParam().expected);
}

// The whole link is searched, not its last path segment, so a query stays in the result:
// "setup.exe?lang=ru" gives "exe?lang=ru". A link with no full stop comes back entire, and one
// that ends in a full stop gives an empty text.
INSTANTIATE_TEST_SUITE_P(
    Links, FileExtTest,
    ::testing::Values(TextCase{"https://cdn.example.com/tools/app-1.2.3.exe", "exe"},
                      TextCase{"https://example.com/setup.exe?lang=ru", "exe?lang=ru"},
                      TextCase{"https://example/download", "https://example/download"},
                      TextCase{"https://example.com/setup.", ""}, TextCase{"", ""},
                      TextCase{".msi", "msi"}));

class PlainPieceTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(PlainPieceTest, MakesThePieceSafe) {
    EXPECT_EQ(plain_file_name_piece(GetParam().input), GetParam().expected);
}

// Each forbidden character turns into one underscore, so the "://" in the third row becomes three.
// An empty piece becomes "_", while inner full stops stay.
INSTANTIATE_TEST_SUITE_P(
    Pieces, PlainPieceTest,
    ::testing::Values(TextCase{"exe", "exe"}, TextCase{"exe?lang=ru", "exe_lang=ru"},
                      TextCase{"https://example/download", "https___example_download"},
                      TextCase{"", "_"}, TextCase{"a*b<c>d|e", "a_b_c_d_e"},
                      TextCase{"tar.gz", "tar.gz"},
                      // Device names matter for the program name only.
                      TextCase{"con", "con"}));

class PlainProgramNameTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(PlainProgramNameTest, MakesTheNameSafe) {
    EXPECT_EQ(plain_program_name(GetParam().input), GetParam().expected);
}

// Control bytes are replaced one for one: x, 0x01, 0x1f, tab, y, newline gives "x___y_". The
// length 8 in the last row is needed because a string made from the bare literal would end at the
// NUL.
INSTANTIATE_TEST_SUITE_P(Separators, PlainProgramNameTest,
                         ::testing::Values(TextCase{"Foo\\Bar", "Foo_Bar"},
                                           TextCase{"../../evil", ".._.._evil"},
                                           TextCase{"C:Tool", "C_Tool"},
                                           TextCase{"say \"hi\"", "say _hi_"},
                                           TextCase{"a*b?c<d>e|f", "a_b_c_d_e_f"},
                                           TextCase{std::string("x\x01\x1f\ty\n", 6), "x___y_"},
                                           TextCase{std::string("nul\0byte", 8), "nul_byte"}));

// Blanks and full stops are stripped from the end in any mix, and a name with nothing left becomes
// "_". Leading blanks stay. A trailing tab is replaced rather than stripped.
INSTANTIATE_TEST_SUITE_P(
    EmptyAndTrailing, PlainProgramNameTest,
    ::testing::Values(TextCase{"", "_"}, TextCase{"   ", "_"}, TextCase{".", "_"},
                      TextCase{"..", "_"}, TextCase{". . .", "_"}, TextCase{"Tool.", "Tool"},
                      TextCase{"Tool . . ", "Tool"}, TextCase{"  Tool", "  Tool"},
                      TextCase{"Tool 2.0 Pro", "Tool 2.0 Pro"}, TextCase{"Tool\t", "Tool_"}));

// A device is recognised, in either case, by what stands before the first full stop, less trailing
// blanks: "lpt9 .txt" has the stem "lpt9" and gets the underscore. Replacement comes first, so
// "con?" has already become "con_" and needs no prefix. COM and LPT count only with a single digit
// after them, which is why COM10 passes.
INSTANTIATE_TEST_SUITE_P(
    Devices, PlainProgramNameTest,
    ::testing::Values(TextCase{"con", "_con"}, TextCase{"CON", "_CON"},
                      TextCase{"Nul.Tools", "_Nul.Tools"}, TextCase{"aux", "_aux"},
                      TextCase{"Prn", "_Prn"}, TextCase{"COM1", "_COM1"}, TextCase{"com0", "_com0"},
                      TextCase{"lpt9 .txt", "_lpt9 .txt"}, TextCase{"aux  ", "_aux"},
                      TextCase{"con.", "_con"}, TextCase{"con?", "con_"}, TextCase{" con", " con"},
                      TextCase{"COM10", "COM10"}, TextCase{"COM", "COM"}, TextCase{"LPTX", "LPTX"},
                      TextCase{"console", "console"}, TextCase{"Tools.con", "Tools.con"}));

// Multi-byte letters pass through whole, and so does 0x7f: among control characters only those up
// to 0x1f are replaced.
INSTANTIATE_TEST_SUITE_P(OtherScripts, PlainProgramNameTest,
                         ::testing::Values(TextCase{"Яндекс Браузер", "Яндекс Браузер"},
                                           TextCase{"Редактор «Текст» №1", "Редактор «Текст» №1"},
                                           TextCase{"Ünïcödé\x7f", "Ünïcödé\x7f"},
                                           TextCase{"Программа/Версия", "Программа_Версия"}));

// `times` counts pieces, not bytes, which matters for the cap of 255 bytes: "Я" takes two bytes,
// so 127 of them (254 bytes) fit; "€" takes three, so exactly 85 fit.
std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// Cut to the byte cap at a character boundary; what the cut leaves at the end is made
// plain again.
INSTANTIATE_TEST_SUITE_P(
    ByteCap, PlainProgramNameTest,
    ::testing::Values(TextCase{repeated("a", 255), repeated("a", 255)},
                      TextCase{repeated("a", 256), repeated("a", 255)},
                      TextCase{repeated("Я", 130), repeated("Я", 127)},
                      TextCase{"a" + repeated("Я", 130), "a" + repeated("Я", 127)},
                      TextCase{repeated("€", 90), repeated("€", 85)},
                      TextCase{repeated("a", 254) + " b", repeated("a", 254)},
                      TextCase{repeated("a", 253) + ". b", repeated("a", 253)},
                      TextCase{"con" + repeated(" ", 300), "_con"},
                      TextCase{"con." + repeated("x", 300), "_con." + repeated("x", 250)},
                      TextCase{repeated("\xff", 300), repeated("\xff", 255)}));

// The command line test reuses this type with `name` as the path reference and `link` as the
// arguments.
struct FileNameCase {
    std::string name;
    std::string link;
    std::string expected;
};

// The extension is cut to 64 bytes, and the name gets what is left of 255 after it and the full
// stop. In the last row 40 two-byte letters are cut to 32, which leaves 255 - 64 - 1 = 190 bytes
// for the name.
TEST(InstallerFileNameTest, JoinsThePlainNameAndThePlainExtension) {
    const std::vector<FileNameCase> cases = {
        {"Firefox", "https://cdn.example.com/firefox-120.0.1.exe", "Firefox.exe"},
        {"7-Zip", "https://example.com/setup.exe?lang=ru", "7-Zip.exe_lang=ru"},
        {"Tool", "https://example/download", "Tool.https___example_download"},
        {"Tool", "https://example.com/setup.", "Tool._"},
        {"con", "https://example.com/x.msi", "_con.msi"},
        {"a/b\\c", "https://example.com/x.exe", "a_b_c.exe"},
        {"..", "https://example.com/x.exe", "_.exe"},
        {"Браузер", "https://example.com/браузер.exe", "Браузер.exe"},
        // 130 Cyrillic letters are 260 bytes: the name gives way to the extension.
        {repeated("Я", 130), "https://example.com/x.sh", repeated("Я", 126) + ".sh"},
        {repeated("Я", 130), "https://example.com/x.exe", repeated("Я", 125) + ".exe"},
        {repeated("a", 300), "https://example.com/x.exe", repeated("a", 251) + ".exe"},
        {"Tool", "https://example.com/x." + repeated("e", 300), "Tool." + repeated("e", 64)},
        {repeated("a", 300), "https://example.com/x." + repeated("Я", 40),
         repeated("a", 190) + "." + repeated("Я", 32)},
    };
    for (const auto& [name, link, expected] : cases) {
        EXPECT_EQ(installer_file_name(name, link), expected) << name << " / " << link;
    }
}

// The two parts are joined by one blank, with no trimming or quoting: empty arguments still leave
// a blank at the end, and a single blank gives two.
TEST(InstallerCommandLineTest, PutsTheArgumentsAsTheyAreAfterThePathReference) {
    const std::vector<FileNameCase> cases = {
        {"\"%VELMORA_INSTALLER%\"", "", "\"%VELMORA_INSTALLER%\" "},
        {"\"$VELMORA_INSTALLER\"", " ", "\"$VELMORA_INSTALLER\"  "},
        {"\"$P\"", "/S /D=\"C:\\Program Files\"", "\"$P\" /S /D=\"C:\\Program Files\""},
    };
    for (const auto& [reference, args, expected] : cases) {
        EXPECT_EQ(installer_command_line(reference, args), expected) << reference << " / " << args;
    }
}

// Random names built from the pieces that are most likely to break the rules.
class RandomNames {
  public:
    // With the same standard library a seed gives the same names again, so a failure can be
    // repeated.
    explicit RandomNames(unsigned seed) : generator_(seed) {}

    std::string next() {
        // Built once, on the first call. The NUL piece needs the count constructor, as a "\0"
        // literal would convert to an empty text.
        static const std::vector<std::string> fragments = {
            "/",
            "\\",
            ":",
            "\"",
            "*",
            "?",
            "<",
            ">",
            "|",
            ".",
            "..",
            " ",
            "  ",
            "\t",
            "\x01",
            "\x1f",
            std::string(1, '\0'),
            "con",
            "CON",
            "Nul",
            "aux",
            "PrN",
            "com1",
            "LPT9",
            "com",
            "a",
            "Z",
            "7",
            "Файл",
            "é",
            "\x7f",
            "\xff",
            "exe",
            "Tool",
            "№",
            "_",
            // Long pieces, so that the byte cap is reached and cut inside a letter.
            std::string(100, 'a'),
            repeated("Я", 60),
            repeated("€", 30),
        };
        // Both bounds are inclusive, so a name has zero to ten pieces and may be empty.
        std::uniform_int_distribution<std::size_t> length(0, 10);
        std::uniform_int_distribution<std::size_t> pick(0, fragments.size() - 1);
        std::string text;
        for (std::size_t i = length(generator_); i > 0; --i) {
            text += fragments[pick(generator_)];
        }
        return text;
    }

  private:
    std::mt19937 generator_;
};

// plain_name_violation returns the broken rule as text, so comparing it with "" puts that rule
// into the failure message.
TEST(PlainNamePropertyTest, RandomNamesAlwaysGiveOneSafeFileName) {
    RandomNames names(20240611);
    for (int i = 0; i < 5000; ++i) {
        const std::string name = names.next();
        const std::string link = names.next();
        const std::string plain = plain_program_name(name);
        const std::string file_name = installer_file_name(name, link);
        ASSERT_EQ(velmora::testing::plain_name_violation(plain), "") << '"' << name << '"';
        ASSERT_EQ(velmora::testing::plain_name_violation(file_name), "")
            << '"' << name << "\" / \"" << link << '"';
        // A second pass must change nothing, which catches a cut or a prefix that itself leaves
        // something to repair.
        ASSERT_EQ(plain_program_name(plain), plain) << "not stable for \"" << name << '"';
        // One of the pieces is a lone 0xff, which is not UTF-8, so whole letters can be demanded
        // only when both inputs were well formed.
        if (velmora::testing::is_utf8(name) && velmora::testing::is_utf8(link)) {
            ASSERT_TRUE(velmora::testing::is_utf8(file_name)) << "a letter cut in two: " << name;
        }
    }
}

}  // namespace
