// A small asynchronous HTTP client over Qt Network: a session, GET, the reply's status and
// headers, its JSON body, or its body in reads of at most N bytes.
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

class QNetworkAccessManager;
class QNetworkReply;

namespace velmora::platform {

// Every failure to reach the peer or to get the whole reply from it: refused, unresolvable
// host, reset or closed early, inactivity time-out, TLS failure.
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
    // Header names compare without regard to case.
    bool has_header(std::string_view name) const;
    std::string header(std::string_view name, std::string_view fallback = {}) const;

    // Reads the whole body and decodes it, keeping every object's members in document order.
    // JsonBodyError for a body that is not JSON, ConnectionError for one that did not arrive.
    QCoro::Task<nlohmann::ordered_json> json();
    // At most max_bytes of the body; fewer when fewer are ready; empty only at its end. A
    // transfer that fails (a body cut short of its Content-Length included) throws
    // ConnectionError once every byte that did arrive has been handed out.
    QCoro::Task<QByteArray> read(qint64 max_bytes);

  private:
    friend class HttpSession;
    explicit HttpResponse(QNetworkReply* reply);

    QPointer<QNetworkReply> reply_;
};

// A client session made without settings: certificate verification on, redirects within
// https followed, https to http refused.
class HttpSession {
  public:
    HttpSession();
    explicit HttpSession(std::chrono::milliseconds inactivity_timeout);
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;
    ~HttpSession();

    // Sends a GET with no headers of ours and resolves once the status is known.
    QCoro::Task<HttpResponse> get(std::string url);

  private:
    QPointer<QNetworkAccessManager> manager_;
    std::chrono::milliseconds inactivity_timeout_;
};

}  // namespace velmora::platform
