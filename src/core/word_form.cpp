#include "core/word_form.hpp"

namespace velmora::core {

namespace {

// C++ `%` keeps the sign of the dividend; the rule needs a non-negative remainder.
long long floor_mod(long long value, long long divisor) {
    const long long remainder = value % divisor;
    return remainder < 0 ? remainder + divisor : remainder;
}

}  // namespace

const std::string& word_form(long long count, const std::array<std::string, 3>& forms) {
    const long long last_two = floor_mod(count, 100);
    if (last_two >= 11 && last_two <= 14) {
        return forms[2];
    }
    const long long last = floor_mod(count, 10);
    if (last == 1) {
        return forms[0];
    }
    if (last >= 2 && last <= 4) {
        return forms[1];
    }
    return forms[2];
}

}  // namespace velmora::core
