// Shared texts: copies point at one buffer, and the buffer lives as long as one holder does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/shared_text.hpp"

namespace {

namespace tk = velmora::toolkit;

TEST(SharedTextTest, CopiesShareOneBufferThatOutlivesTheOriginal) {
    auto original = std::make_unique<tk::SharedText>(std::string(300, 'x'));
    const std::string* buffer = &original->str();
    std::vector<tk::SharedText> copies(3, *original);
    tk::SharedText assigned;
    assigned = copies[0];
    original.reset();
    copies.erase(copies.begin());
    for (const auto& copy : copies) {
        EXPECT_EQ(&copy.str(), buffer);
    }
    EXPECT_EQ(&assigned.str(), buffer);
    EXPECT_EQ(assigned, std::string(300, 'x'));
}

TEST(SharedTextTest, AMovedFromTextIsEmptyAndAnEmptyTextHoldsNothing) {
    tk::SharedText text("value");
    const tk::SharedText moved = std::move(text);
    EXPECT_EQ(moved, "value");
    EXPECT_TRUE(text.empty());  // NOLINT(bugprone-use-after-move): moving leaves it empty
    EXPECT_EQ(text.str(), "");
    EXPECT_TRUE(tk::SharedText(std::string()).empty());
    tk::SharedText self("kept");
    const tk::SharedText& same = self;
    self = same;
    EXPECT_EQ(self, "kept");
}

}  // namespace
