// The HTTP client over Qt Network: waiting on a reply's signals, error mapping, body reads.
#include "platform/http_client.hpp"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <array>
#include <coroutine>
#include <utility>

namespace velmora::platform {

namespace {

// Keeps reply memory flat when the reader is slower than the network.
constexpr qint64 reply_buffer_bytes = 1 << 20;
constexpr qint64 json_read_bytes = 1 << 16;

// Resumes the awaiting coroutine on the reply's next sign of progress: headers, body bytes,
// the end of the transfer, or the reply's destruction (its session went away).
class ReplyProgress {
  public:
    explicit ReplyProgress(QNetworkReply* reply) : reply_(reply) {}

    bool await_ready() const noexcept { return reply_ == nullptr; }
    void await_suspend(std::coroutine_handle<> waiting) {
        waiting_ = waiting;
        const auto wake = [this] {
            resume();
        };
        connections_ = {
            QObject::connect(reply_, &QNetworkReply::metaDataChanged, reply_, wake),
            QObject::connect(reply_, &QNetworkReply::readyRead, reply_, wake),
            QObject::connect(reply_, &QNetworkReply::finished, reply_, wake),
            QObject::connect(reply_, &QObject::destroyed, wake),
        };
    }
    void await_resume() const noexcept {}

  private:
    void resume() {
        for (const auto& connection : connections_) {
            QObject::disconnect(connection);
        }
        std::exchange(waiting_, nullptr).resume();
    }

    QNetworkReply* reply_;
    std::coroutine_handle<> waiting_;
    std::array<QMetaObject::Connection, 4> connections_;
};

// Returned from a function rather than built in the co_await expression (GCC 12 destroys a
// braced temporary awaiter twice).
ReplyProgress progress_of(QNetworkReply* reply) {
    return ReplyProgress(reply);
}

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int status_of(const QNetworkReply& reply) {
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool has_final_status(const QNetworkReply& reply) {
    const int status = status_of(reply);
    return status > 0 && !is_redirect(status);
}

// Errors Qt sets for an HTTP error status; the reply itself arrived whole.
bool is_status_error(QNetworkReply::NetworkError error) {
    return (error >= QNetworkReply::ContentAccessDenied &&
            error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError &&
            error <= QNetworkReply::UnknownServerError);
}

bool failed_in_transfer(const QNetworkReply& reply) {
    return reply.error() != QNetworkReply::NoError && !is_status_error(reply.error());
}

std::string address_of(const QNetworkReply& reply) {
    return reply.url().toString().toStdString();
}

std::string failure_text(const QNetworkReply& reply) {
    // Our own aborts disconnect first, so a cancelled reply seen here was cancelled by the
    // transfer time-out.
    if (reply.error() == QNetworkReply::OperationCanceledError) {
        return "no data received for " + std::to_string(reply.request().transferTimeout()) + " ms";
    }
    return reply.errorString().toStdString();
}

ConnectionError closed_error() {
    return ConnectionError("the HTTP session was closed before the reply was complete");
}

void release(QPointer<QNetworkReply>& reply) {
    if (!reply) {
        return;
    }
    // Disconnected first so that the abort resumes no coroutine still waiting on it.
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    if (!reply->isFinished()) {
        reply->abort();
    }
    reply->deleteLater();
    reply.clear();
}

}  // namespace

HttpResponse::HttpResponse(QNetworkReply* reply) : reply_(reply) {}

HttpResponse::HttpResponse(HttpResponse&& other) noexcept
    : reply_(std::exchange(other.reply_, nullptr)) {}

HttpResponse& HttpResponse::operator=(HttpResponse&& other) noexcept {
    if (this != &other) {
        release(reply_);
        reply_ = std::exchange(other.reply_, nullptr);
    }
    return *this;
}

HttpResponse::~HttpResponse() {
    release(reply_);
}

int HttpResponse::status() const {
    return reply_ ? status_of(*reply_) : 0;
}

std::string HttpResponse::url() const {
    return reply_ ? reply_->url().toString().toStdString() : std::string();
}

bool HttpResponse::has_header(std::string_view name) const {
    return reply_ && reply_->hasRawHeader(QByteArray(name.data(), qsizetype(name.size())));
}

std::string HttpResponse::header(std::string_view name, std::string_view fallback) const {
    if (!has_header(name)) {
        return std::string(fallback);
    }
    return reply_->rawHeader(QByteArray(name.data(), qsizetype(name.size()))).toStdString();
}

QCoro::Task<QByteArray> HttpResponse::read(qint64 max_bytes) {
    if (max_bytes <= 0) {
        throw std::invalid_argument("HttpResponse::read needs a positive byte count");
    }
    for (;;) {
        if (!reply_) {
            throw closed_error();
        }
        // Bytes already received are handed out before any failure of the transfer.
        if (reply_->bytesAvailable() > 0) {
            co_return reply_->read(max_bytes);
        }
        if (reply_->isFinished()) {
            if (failed_in_transfer(*reply_)) {
                throw ConnectionError("GET " + address_of(*reply_) +
                                      ": the body did not arrive whole: " + failure_text(*reply_));
            }
            co_return QByteArray();
        }
        co_await progress_of(reply_);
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

HttpSession::HttpSession() : HttpSession(default_inactivity_timeout) {}

HttpSession::HttpSession(std::chrono::milliseconds inactivity_timeout)
    : manager_(new QNetworkAccessManager), inactivity_timeout_(inactivity_timeout) {
    if (inactivity_timeout.count() <= 0) {
        delete manager_;
        throw std::invalid_argument("the inactivity time-out must be positive");
    }
}

HttpSession::~HttpSession() {
    // Later, because QCoro may still be inside one of its replies' signals.
    if (manager_) {
        manager_->deleteLater();
    }
}

QCoro::Task<HttpResponse> HttpSession::get(std::string url) {
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    if (!address.isValid() || (address.scheme() != "http" && address.scheme() != "https") ||
        address.host().isEmpty()) {
        throw ConnectionError("GET " + url + ": not an http or https address");
    }
    if (!manager_) {
        throw closed_error();
    }
    QNetworkRequest request(address);
    request.setTransferTimeout(static_cast<int>(inactivity_timeout_.count()));
    QNetworkReply* reply = manager_->get(request);
    reply->setReadBufferSize(reply_buffer_bytes);
    // Owned from here on, so a failure below aborts the transfer.
    HttpResponse response(reply);
    // The session may be gone after the first suspension: only the reply is touched.
    while (response.reply_ && !response.reply_->isFinished() &&
           !has_final_status(*response.reply_)) {
        co_await progress_of(response.reply_);
    }
    if (!response.reply_) {
        throw closed_error();
    }
    if (!has_final_status(*response.reply_)) {
        throw ConnectionError("GET " + url + ": " + failure_text(*response.reply_));
    }
    co_return response;
}

}  // namespace velmora::platform
