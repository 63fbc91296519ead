// The HTTP client's public face: a GET waits for the final headers, reads hand out what the
// transfer buffered and wait for more, and every failure becomes a ConnectionError.
#include "platform/http_client.hpp"

#include <coroutine>
#include <utility>

#include "platform/curl_transfer.hpp"

namespace velmora::platform {

namespace {

constexpr qint64 json_read_bytes = 1 << 16;

// Resumes the awaiting coroutine on the transfer's next sign of progress.
class TransferProgress {
  public:
    explicit TransferProgress(detail::Transfer& transfer) : transfer_(transfer) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) { transfer_.wait(waiting); }
    void await_resume() const noexcept {}

  private:
    detail::Transfer& transfer_;
};

// Returned from a function rather than built in the co_await expression (GCC 12 destroys a
// braced temporary awaiter twice).
TransferProgress progress_of(detail::Transfer& transfer) {
    return TransferProgress(transfer);
}

ConnectionError transfer_error(const detail::Transfer& transfer, const std::string& what) {
    return ConnectionError("GET " + transfer.url() + ": " + what + ": " +
                           transfer.failure().value_or("closed"));
}

}  // namespace

HttpResponse::HttpResponse(std::shared_ptr<detail::Transfer> transfer)
    : transfer_(std::move(transfer)) {}

HttpResponse::HttpResponse(HttpResponse&& other) noexcept = default;

HttpResponse& HttpResponse::operator=(HttpResponse&& other) noexcept {
    if (this != &other) {
        if (transfer_) {
            transfer_->cancel();
        }
        transfer_ = std::move(other.transfer_);
    }
    return *this;
}

HttpResponse::~HttpResponse() {
    if (transfer_) {
        transfer_->cancel();
    }
}

int HttpResponse::status() const {
    return transfer_ ? transfer_->status() : 0;
}

std::string HttpResponse::url() const {
    return transfer_ ? transfer_->url() : std::string();
}

bool HttpResponse::has_header(std::string_view name) const {
    return transfer_ && transfer_->header(name).has_value();
}

std::string HttpResponse::header(std::string_view name, std::string_view fallback) const {
    if (!transfer_) {
        return std::string(fallback);
    }
    return transfer_->header(name).value_or(std::string(fallback));
}

QCoro::Task<QByteArray> HttpResponse::read(qint64 max_bytes) {
    if (max_bytes <= 0) {
        throw std::invalid_argument("HttpResponse::read needs a positive byte count");
    }
    for (;;) {
        if (!transfer_) {
            throw ConnectionError("the response was moved away");
        }
        // Bytes already received are handed out before any failure of the transfer, and
        // all of them in the same turn: a wait per read would cost a loop turn per read.
        if (transfer_->has_buffered()) {
            co_return transfer_->take(max_bytes);
        }
        if (transfer_->ended()) {
            if (transfer_->failure()) {
                throw transfer_error(*transfer_, "the body did not arrive whole");
            }
            co_return QByteArray();
        }
        co_await progress_of(*transfer_);
    }
}

QCoro::Task<nlohmann::ordered_json> HttpResponse::json() {
    QByteArray body;
    for (;;) {
        const QByteArray chunk = co_await read(json_read_bytes);
        if (chunk.isEmpty()) {
            break;
        }
        body += chunk;
    }
    try {
        co_return nlohmann::ordered_json::parse(body.cbegin(), body.cend());
    } catch (const nlohmann::json::parse_error& error) {
        throw JsonBodyError(std::string("the reply body is not JSON: ") + error.what());
    }
}

HttpSession::HttpSession() : HttpSession(HttpSettings{}) {}

HttpSession::HttpSession(std::chrono::milliseconds inactivity_timeout)
    : HttpSession([inactivity_timeout] {
          HttpSettings settings;
          settings.inactivity_timeout = inactivity_timeout;
          return settings;
      }()) {}

HttpSession::HttpSession(HttpSettings settings) : settings_(std::move(settings)) {
    if (settings_.inactivity_timeout.count() <= 0) {
        throw std::invalid_argument("the inactivity time-out must be positive");
    }
}

HttpSession::~HttpSession() = default;

QCoro::Task<HttpResponse> HttpSession::get(std::string url) {
    std::shared_ptr<detail::Transfer> transfer;
    try {
        const HttpAddress address(url);
        if (settings_.code_only && !address.may_serve_code()) {
            throw AddressError("the link is neither https nor on this machine");
        }
        if (!multi_) {
            multi_ = std::make_unique<detail::CurlMulti>();
        }
        transfer = std::make_shared<detail::Transfer>(*multi_, address, settings_);
    } catch (const AddressError& error) {
        throw ConnectionError("GET " + url + ": " + error.what());
    }
    transfer->start();
    // Owned from here on, so a failure below aborts the transfer.
    HttpResponse response(transfer);
    while (!transfer->headers_ready()) {
        co_await progress_of(*transfer);
    }
    if (transfer->status() == 0) {
        throw ConnectionError("GET " + url + ": " + transfer->failure().value_or("no reply"));
    }
    co_return response;
}

}  // namespace velmora::platform
