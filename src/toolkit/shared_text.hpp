// SharedText: an immutable string whose copies share one buffer. Thousands of controls show
// the same long text (a badge's tooltip, a description their program also holds); each
// keeps a pointer to it instead of its own copy.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace velmora::toolkit {

class SharedText {
  public:
    SharedText() = default;
    SharedText(std::string text)  // NOLINT(google-explicit-constructor)
        : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
    SharedText(const char* text) : SharedText(std::string(text)) {}  // NOLINT

    const std::string& str() const { return text_ ? *text_ : nothing(); }
    operator const std::string&() const { return str(); }  // NOLINT(google-explicit-constructor)
    operator std::string_view() const { return str(); }    // NOLINT(google-explicit-constructor)
    bool empty() const { return !text_; }

    friend bool operator==(const SharedText& left, const SharedText& right) {
        return left.str() == right.str();
    }
    friend bool operator==(const SharedText& left, const std::string& right) {
        return left.str() == right;
    }
    friend bool operator==(const SharedText& left, std::string_view right) {
        return left.str() == right;
    }
    friend bool operator==(const SharedText& left, const char* right) {
        return left.str() == right;
    }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& text) {
        return out << text.str();
    }

  private:
    static const std::string& nothing() {
        static const std::string nothing;
        return nothing;
    }

    std::shared_ptr<const std::string> text_;
};

}  // namespace velmora::toolkit
