// The Russian plural form of a noun for a count.
#pragma once

#include <array>
#include <string>

namespace velmora::core {

// forms: the form after a count ending in 1, the one after 2 to 4, the one for the rest
// (and for counts ending in 11 to 14). Negative counts use the floor modulo.
const std::string& word_form(long long count, const std::array<std::string, 3>& forms);

}  // namespace velmora::core
