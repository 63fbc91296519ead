// Outside text made safe for the log: no control character reaches a log line.
#include "platform/logger.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::platform {
namespace {

TEST(Loggable, EscapesControlCharactersAndKeepsEverythingElse) {
    struct Case {
        std::string text;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"Firefox 120.0", "Firefox 120.0"},
        {"Яндекс «Браузер» №1 €", "Яндекс «Браузер» №1 €"},
        {"a\nb", "a\\nb"},
        {"Evil\r\n2026-12-30 [error] forged", "Evil\\r\\n2026-12-30 [error] forged"},
        {"tab\there", "tab\\there"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\x1b[2Kwiped", "\\x1b[2Kwiped"},
        {"del\x7f", "del\\x7f"},
        // C1 controls in UTF-8: NEL ends a line on some terminals, CSI starts a sequence.
        {"next\xc2\x85line", "next\\u0085line"},
        {"\xc2\x9b"
         "31m",
         "\\u009b31m"},
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},
        {"cut\xc2", "cut\xc2"},
        {"C:\\Program Files\\Tool", "C:\\Program Files\\Tool"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(loggable(c.text), c.logged) << c.logged;
    }
}

}  // namespace
}  // namespace velmora::platform
