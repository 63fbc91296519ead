// A small asynchronous HTTP client over libcurl on Qt's event loop: a session, GET, the
// reply's status and headers, its JSON body, or its body in reads of at most N bytes.
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora::platform {

namespace detail {
class CurlMulti;
class Transfer;
}  // namespace detail

// Every failure to reach the peer or to get the whole reply from it: refused, unresolvable
// host, reset or closed early, inactivity time-out, TLS failure, an address that cannot be
// fetched.
class ConnectionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A reply body that is not JSON.
class JsonBodyError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A transfer that moves no byte for this long fails with ConnectionError. Not a total
// time-out: a large download that keeps moving never hits it.
inline constexpr std::chrono::milliseconds default_inactivity_timeout{60'000};

struct HttpSettings {
    std::chrono::milliseconds inactivity_timeout = default_inactivity_timeout;
    // Every address of a transfer, the redirects' included, must be one that may serve
    // code (HttpAddress::may_serve_code); a redirect elsewhere is refused before its request.
    bool code_only = false;
    // A PEM file of certificate authorities trusted instead of the system's.
    std::string certificate_authorities;
};

// The reply to one GET, known once its status and headers are in. Closing it (destroying
// it) releases the reply; an unfinished transfer is aborted.
class HttpResponse {
  public:
    HttpResponse(HttpResponse&&) noexcept;
    HttpResponse& operator=(HttpResponse&&) noexcept;
    ~HttpResponse();

    int status() const;
    // The address that gave this reply, after any redirects.
    std::string url() const;
    // Header names compare without regard to case; those of the final reply only.
    bool has_header(std::string_view name) const;
    std::string header(std::string_view name, std::string_view fallback = {}) const;

    // Reads the whole body and decodes it, keeping every object's members in document order.
    // JsonBodyError for a body that is not JSON, ConnectionError for one that did not arrive.
    QCoro::Task<nlohmann::ordered_json> json();
    // At most max_bytes of the body; fewer when fewer are ready; empty only at its end. A
    // transfer that fails (a body cut short, chunked or of a Content-Length, included)
    // throws ConnectionError once every byte that did arrive has been handed out.
    QCoro::Task<QByteArray> read(qint64 max_bytes);

  private:
    friend class HttpSession;
    explicit HttpResponse(std::shared_ptr<detail::Transfer> transfer);

    std::shared_ptr<detail::Transfer> transfer_;
};

// A client session: certificate verification on, http and https only, redirects followed
// but never from https to http. Responses that outlive it fail as closed.
class HttpSession {
  public:
    HttpSession();
    explicit HttpSession(std::chrono::milliseconds inactivity_timeout);
    explicit HttpSession(HttpSettings settings);
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;
    ~HttpSession();

    // Sends a GET with no headers of ours and resolves once the final status is known. The
    // link is sent as a browser would send it (HttpAddress).
    QCoro::Task<HttpResponse> get(std::string url);

  private:
    HttpSettings settings_;
    // Made on the first request, so that libcurl loads only then.
    std::unique_ptr<detail::CurlMulti> multi_;
};

}  // namespace velmora::platform
