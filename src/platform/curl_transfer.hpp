// libcurl's multi-socket interface on Qt's event loop: a QSocketNotifier per socket curl
// watches, one precise single-shot QTimer for its time-outs, no thread. A Transfer is one
// GET: its headers, a capped body buffer that pauses curl when full, and how it ended.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/curl_library.hpp"
#include "platform/http_address.hpp"
#include "platform/http_client.hpp"

namespace velmora::platform::detail {

class CurlMulti;

class Transfer : public std::enable_shared_from_this<Transfer> {
  public:
    Transfer(CurlMulti& multi, const HttpAddress& address, const HttpSettings& settings);
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer();

    CURL* easy() const { return easy_; }
    void start();
    // Stops the transfer and forgets any waiting coroutine; nothing of it is resumed.
    void cancel();

    // The final reply's status and headers are in, or the transfer has ended.
    bool headers_ready() const { return headers_ready_ || ended(); }
    bool ended() const { return ended_ || closed_; }
    int status() const { return closed_ ? 0 : status_; }
    const std::string& url() const { return url_; }
    std::optional<std::string> header(std::string_view name) const;

    bool has_buffered() const { return offset_ < buffer_.size(); }
    QByteArray take(qint64 max_bytes);
    // Why the transfer did not deliver the whole body, once it has ended; nothing when it did.
    std::optional<std::string> failure() const;

    // Resumes `waiting` on the transfer's next progress (headers, bytes, its end, closing).
    void wait(std::coroutine_handle<> waiting) { waiting_ = waiting; }

    // Called by the multi handle.
    void finished(CURLcode result);
    void close();
    void resume_waiting();

  private:
    void configure(const HttpAddress& address);
    static size_t on_header(char* data, size_t size, size_t count, void* self);
    static size_t on_body(char* data, size_t size, size_t count, void* self);
    static int on_note(CURL* easy, curl_infotype type, char* data, size_t size, void* self);
    static int on_request(void* self, char* primary_ip, char* local_ip, int primary_port,
                          int local_port);
    void header_line(std::string_view line);
    void end_of_headers();
    void saw_progress();
    void watch_idleness();
    void on_inactive();
    void remove_from_multi();

    CurlMulti* multi_;
    const CurlLibrary& curl_;
    CURL* easy_;
    std::string started_at_;
    HttpSettings settings_;
    QTimer idle_timer_;
    std::chrono::steady_clock::time_point last_progress_;
    char error_text_[CURL_ERROR_SIZE] = {};

    std::size_t header_bytes_ = 0;
    std::vector<std::pair<std::string, std::string>> headers_;
    int status_ = 0;
    std::string url_;
    bool headers_ready_ = false;

    QByteArray buffer_;
    qsizetype offset_ = 0;
    qint64 received_ = 0;
    bool paused_ = false;

    bool in_multi_ = false;
    bool ended_ = false;
    bool closed_ = false;
    bool wake_posted_ = false;
    bool went_https_ = false;
    CURLcode result_ = CURLE_OK;
    std::optional<std::string> refusal_;
    std::coroutine_handle<> waiting_;
};

// One multi handle per session; its transfers are closed when it goes.
class CurlMulti : public QObject {
  public:
    CurlMulti();
    ~CurlMulti() override;

    // Every transfer of the session, running or ended, until it is closed.
    void keep(Transfer& transfer);
    void forget(Transfer& transfer);
    // Its easy handle into and out of the multi handle.
    void add(Transfer& transfer);
    void remove(Transfer& transfer);
    // Resumes the transfer's waiting coroutine on a later loop turn, never inside curl.
    void post_wake(std::weak_ptr<Transfer> transfer);

  private:
    struct Watch {
        QSocketNotifier* read;
        QSocketNotifier* write;
    };
    static int on_socket(CURL* easy, curl_socket_t socket, int what, void* self, void* watch);
    static int on_timer(CURLM* multi, long timeout_ms, void* self);
    void act(curl_socket_t socket, int events);
    void collect_finished();

    const CurlLibrary& curl_;
    CURLM* multi_;
    QTimer timer_;
    std::list<Watch> watches_;
    // Closed, and their readers resumed, when the session goes.
    std::vector<Transfer*> transfers_;
};

}  // namespace velmora::platform::detail
