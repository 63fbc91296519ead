// Calls run_app and reports how it ended: exit 3 with the message for NoDisplayError.
#include <iostream>

#include "toolkit/app_runner.hpp"

int main() {
    try {
        velmora::toolkit::run_app([](velmora::toolkit::Page&) -> QCoro::Task<> { co_return; });
    } catch (const velmora::toolkit::NoDisplayError& error) {
        std::cout << error.what() << '\n';
        return 3;
    }
    return 0;
}
