/*
 * Checks which of three Russian noun forms word_form picks for a count, using one table of counts
 * that includes negative numbers and both ends of long long.
 */
#include "core/word_form.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using velmora::core::word_form;

// The order matters, as the choice is made by position: the form for 1, the form for 2 to 4, then
// the form for the rest.
const std::array<std::string, 3> program_forms = {"программу", "программы", "программ"};

struct WordFormCase {
    long long count;
    const char* form;
};

class WordFormTest : public ::testing::TestWithParam<WordFormCase> {};

TEST_P(WordFormTest, ChoosesTheFormForTheCount) {
    const auto& [count, form] = GetParam();
    EXPECT_EQ(word_form(count, program_forms), form) << "count " << count;
}

// The last digit decides except for 11 to 14, so 21 takes the first form and 111 the third.
// Negative counts use the non-negative remainder: -9 counts as 1 and -8 as 2.
INSTANTIATE_TEST_SUITE_P(
    Counts, WordFormTest,
    ::testing::Values(WordFormCase{0, "программ"}, WordFormCase{1, "программу"},
                      WordFormCase{2, "программы"}, WordFormCase{4, "программы"},
                      WordFormCase{5, "программ"}, WordFormCase{11, "программ"},
                      WordFormCase{12, "программ"}, WordFormCase{13, "программ"},
                      WordFormCase{14, "программ"}, WordFormCase{21, "программу"},
                      WordFormCase{22, "программы"}, WordFormCase{25, "программ"},
                      WordFormCase{101, "программу"}, WordFormCase{111, "программ"},
                      WordFormCase{112, "программ"}, WordFormCase{-1, "программ"},
                      WordFormCase{-8, "программы"}, WordFormCase{-9, "программу"},
                      // Extremes: a sign flip or an offset before the modulo would overflow.
                      WordFormCase{std::numeric_limits<long long>::max(), "программ"},
                      WordFormCase{std::numeric_limits<long long>::min(), "программы"}));

}  // namespace
