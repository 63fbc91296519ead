// SharedText: an immutable string whose copies share one buffer. Thousands of controls show
// the same long text (a badge's tooltip, a description their program also holds); each
// keeps a pointer to it instead of its own copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace velmora::toolkit {

class SharedText {
  public:
    SharedText() = default;
    SharedText(std::string text)  // NOLINT(google-explicit-constructor)
        : shared_(text.empty() ? nullptr : new Shared{std::move(text)}) {}
    SharedText(const char* text) : SharedText(std::string(text)) {}  // NOLINT
    SharedText(const SharedText& other) noexcept : shared_(other.shared_) {
        if (shared_) {
            shared_->holders.fetch_add(1, std::memory_order_relaxed);
        }
    }
    SharedText(SharedText&& other) noexcept : shared_(std::exchange(other.shared_, nullptr)) {}
    SharedText& operator=(SharedText other) noexcept {
        std::swap(shared_, other.shared_);
        return *this;
    }
    ~SharedText() {
        if (shared_ && shared_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete shared_;
        }
    }

    const std::string& str() const { return shared_ ? shared_->text : nothing(); }
    operator const std::string&() const { return str(); }  // NOLINT(google-explicit-constructor)
    operator std::string_view() const { return str(); }    // NOLINT(google-explicit-constructor)
    bool empty() const { return !shared_; }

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
    // The text and the count of its holders in one allocation, behind one pointer: a
    // catalogue holds hundreds of thousands of these.
    struct Shared {
        const std::string text;
        std::atomic<std::uint32_t> holders{1};
    };

    static const std::string& nothing() {
        static const std::string nothing;
        return nothing;
    }

    Shared* shared_ = nullptr;
};

}  // namespace velmora::toolkit
