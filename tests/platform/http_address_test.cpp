// Links as they are sent, and where code may come from.
#include "platform/http_address.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velmora::platform {
namespace {

TEST(HttpAddress, IsWrittenAsABrowserSendsIt) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://cdn.example/setup.exe", "https://cdn.example/setup.exe"},
        {"https://cdn.example/Setup Tool.exe", "https://cdn.example/Setup%20Tool.exe"},
        {"https://cdn.example/a|b.exe", "https://cdn.example/a%7Cb.exe"},
        {"https://cdn.example/Setup%20Tool.exe", "https://cdn.example/Setup%20Tool.exe"},
        {"https://cdn.example/get?name=a b", "https://cdn.example/get?name=a%20b"},
        {"https://bücher.example/setup.exe", "https://xn--bcher-kva.example/setup.exe"},
        {"https://cdn.example/файл.exe", "https://cdn.example/%D1%84%D0%B0%D0%B9%D0%BB.exe"},
        {"HTTPS://CDN.example/x", "https://cdn.example/x"},
        {"  https://cdn.example/x  ", "https://cdn.example/x"},
        {"https://cdn.example/x#part", "https://cdn.example/x"},
    };
    for (const auto& [link, sent] : cases) {
        EXPECT_EQ(HttpAddress(link).text(), sent) << link;
    }
}

TEST(HttpAddress, RefusesWhatIsNoHttpAddressAndSaysWhy) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "cannot be parsed"},
        {"http://exa mple.com/", "cannot be parsed"},
        {"http://[::1/", "cannot be parsed"},
        {"ftp://127.0.0.1/setup.exe", "not an http or https address"},
        {"file:///bin/sh", "not an http or https address"},
        {"setup.exe", "not an http or https address"},
        {"http:///setup.exe", "names no host"},
    };
    for (const auto& [link, reason] : cases) {
        try {
            HttpAddress{link};
            ADD_FAILURE() << link << ": no error";
        } catch (const AddressError& error) {
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
        }
    }
}

TEST(HttpAddress, MayServeCodeOverHttpsAnywhereButPlainHttpOnlyFromThisMachine) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://cdn.example/setup.exe", true},
        {"HTTPS://cdn.example/setup.exe", true},
        {"http://127.0.0.1:8080/setup.exe", true},
        {"http://127.45.6.7/setup.exe", true},
        {"http://127.1/setup.exe", true},
        {"http://localhost/setup.exe", true},
        {"http://LocalHost:9000/setup.exe", true},
        {"http://[::1]:8080/setup.exe", true},
        {"http://[0:0:0:0:0:0:0:1]/setup.exe", true},
        {"http://cdn.example/setup.exe", false},
        {"http://10.0.0.1/setup.exe", false},
        {"http://0.0.0.0/setup.exe", false},
        {"http://128.0.0.1/setup.exe", false},
        {"http://127.0.0.1.cdn.example/setup.exe", false},
        {"http://localhost.cdn.example/setup.exe", false},
        {"http://[::2]/setup.exe", false},
    };
    for (const auto& [link, trusted] : cases) {
        EXPECT_EQ(HttpAddress(link).may_serve_code(), trusted) << link;
    }
}

}  // namespace
}  // namespace velmora::platform
