// Links as they go on the wire, and the one rule for where code may be fetched from.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora::platform {

// A link that cannot be parsed, or is not http or https.
class AddressError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An http or https address in the form a browser sends: a blank, `|` and the other bytes
// that may not stand in a URL percent-encoded, escapes already there (`%20`) kept, a
// non-ASCII host in its ASCII (punycode) form.
class HttpAddress {
  public:
    // AddressError when `link` is no http or https address.
    explicit HttpAddress(std::string_view link);

    const std::string& text() const { return text_; }
    bool is_https() const { return https_; }
    // Downloaded code is run, so it must come over https; plain http only from this machine
    // (127.0.0.0/8, ::1, localhost).
    bool may_serve_code() const;

  private:
    std::string text_;
    std::string host_;
    bool https_ = false;
};

}  // namespace velmora::platform
