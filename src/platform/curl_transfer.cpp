#include "platform/curl_transfer.hpp"

#include <QMetaObject>
#include <algorithm>
#include <cctype>

namespace velmora::platform::detail {

namespace {

// The body waiting for the reader is kept below this; curl is paused when it is reached.
constexpr qsizetype buffer_cap = 1 << 20;
// curl's own read size, its largest; a fast peer then costs fewer loop turns.
constexpr long receive_buffer_bytes = 512 * 1024;
// A reply whose header block is larger is refused as soon as it gets there.
constexpr std::size_t max_header_bytes = 256 * 1024;
constexpr long max_redirects = 20;

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool same_name(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The option setter is variadic and unchecked: these are the only argument types we pass.
template <class Value>
void set_option(const CurlLibrary& curl, CURL* easy, CURLoption option, Value value) {
    static_assert(std::is_same_v<Value, long> || std::is_same_v<Value, const char*> ||
                  std::is_same_v<Value, void*> || std::is_pointer_v<Value>);
    if (const CURLcode code = curl.easy_setopt(easy, option, value); code != CURLE_OK) {
        throw ConnectionError(std::string("libcurl refused an option: ") +
                              curl.easy_strerror(code));
    }
}

}  // namespace

Transfer::Transfer(CurlMulti& multi, const HttpAddress& address, const HttpSettings& settings)
    : multi_(&multi),
      curl_(curl_library()),
      easy_(curl_.easy_init()),
      started_at_(address.text()),
      settings_(settings) {
    if (easy_ == nullptr) {
        throw ConnectionError("libcurl could not make a transfer");
    }
    try {
        configure(address);
    } catch (...) {
        curl_.easy_cleanup(easy_);
        throw;
    }
    idle_timer_.setSingleShot(true);
    idle_timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&idle_timer_, &QTimer::timeout, [this] { on_inactive(); });
    buffer_.reserve(buffer_cap + CURL_MAX_WRITE_SIZE);
    multi_->keep(*this);
}

void Transfer::configure(const HttpAddress& address) {
    const auto set = [this](CURLoption option, auto value) {
        set_option(curl_, easy_, option, value);
    };
    set(CURLOPT_URL, started_at_.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, address.is_https() ? "https" : "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, max_redirects);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings_.certificate_authorities.empty()) {
        set(CURLOPT_CAINFO, settings_.certificate_authorities.c_str());
    }
    // As before the move to libcurl: no proxy from the environment.
    set(CURLOPT_PROXY, "");
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_BUFFERSIZE, receive_buffer_bytes);
    set(CURLOPT_ERRORBUFFER, static_cast<char*>(error_text_));
    set(CURLOPT_PRIVATE, static_cast<void*>(this));
    set(CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    set(CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    // Verbose only so that the debug callback sees curl's notes; nothing is printed.
    set(CURLOPT_VERBOSE, 1L);
    set(CURLOPT_DEBUGFUNCTION, &Transfer::on_note);
    set(CURLOPT_DEBUGDATA, static_cast<void*>(this));
    set(CURLOPT_PREREQFUNCTION, &Transfer::on_request);
    set(CURLOPT_PREREQDATA, static_cast<void*>(this));
}

Transfer::~Transfer() {
    close();
    curl_.easy_cleanup(easy_);
}

void Transfer::start() {
    multi_->add(*this);
    in_multi_ = true;
    watch_idleness();
}

void Transfer::cancel() {
    waiting_ = nullptr;
    close();
}

void Transfer::close() {
    if (closed_) {
        return;
    }
    remove_from_multi();
    closed_ = true;
    if (multi_ != nullptr) {
        multi_->forget(*this);
        multi_ = nullptr;
    }
    idle_timer_.stop();
    headers_.clear();
    buffer_.clear();
    offset_ = 0;
}

void Transfer::remove_from_multi() {
    if (in_multi_) {
        in_multi_ = false;
        multi_->remove(*this);
    }
}

std::optional<std::string> Transfer::header(std::string_view name) const {
    std::optional<std::string> value;
    for (const auto& [key, text] : headers_) {
        if (same_name(key, name)) {
            // Repeated headers read as one list, as HTTP allows.
            value = value ? *value + ", " + text : text;
        }
    }
    return value;
}

QByteArray Transfer::take(qint64 max_bytes) {
    const qsizetype count = std::min<qsizetype>(max_bytes, buffer_.size() - offset_);
    // A copy, never a share: mid() of the whole buffer would share it, and the buffer would
    // then be reallocated (fresh pages, a fault each) on its next append.
    QByteArray piece(buffer_.constData() + offset_, count);
    offset_ += count;
    if (offset_ == buffer_.size()) {
        buffer_.resize(0);
        offset_ = 0;
        if (paused_ && !ended()) {
            paused_ = false;
            watch_idleness();
            // Delivers what curl held back at once, which may pause it again.
            curl_.easy_pause(easy_, CURLPAUSE_CONT);
        }
    }
    return piece;
}

std::optional<std::string> Transfer::failure() const {
    if (closed_) {
        return "the HTTP session was closed before the reply was complete";
    }
    if (refusal_) {
        return refusal_;
    }
    if (result_ != CURLE_OK) {
        std::string text = curl_.easy_strerror(result_);
        if (error_text_[0] != '\0') {
            text += std::string(": ") + error_text_;
        }
        return text;
    }
    return std::nullopt;
}

void Transfer::finished(CURLcode result) {
    result_ = result;
    ended_ = true;
    idle_timer_.stop();
    if (result == CURLE_OK && !refusal_) {
        curl_off_t expected = -1;
        curl_.easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        if (expected >= 0 && expected != received_) {
            refusal_ = "the body held " + std::to_string(received_) + " of " +
                       std::to_string(expected) + " bytes";
        }
    }
    remove_from_multi();
    saw_progress();
}

void Transfer::resume_waiting() {
    wake_posted_ = false;
    if (const auto waiting = std::exchange(waiting_, nullptr)) {
        waiting.resume();
    }
}

void Transfer::saw_progress() {
    if (waiting_ && !wake_posted_ && multi_ != nullptr) {
        wake_posted_ = true;
        multi_->post_wake(weak_from_this());
    }
}

void Transfer::watch_idleness() {
    last_progress_ = std::chrono::steady_clock::now();
    idle_timer_.start(settings_.inactivity_timeout);
}

void Transfer::on_inactive() {
    if (ended() || paused_) {
        return;
    }
    // Progress only stamps the time, which is cheaper than restarting a timer per chunk.
    const auto idle = std::chrono::steady_clock::now() - last_progress_;
    if (idle < settings_.inactivity_timeout) {
        idle_timer_.start(
            std::chrono::ceil<std::chrono::milliseconds>(settings_.inactivity_timeout - idle));
        return;
    }
    refusal_ =
        "no data received for " + std::to_string(settings_.inactivity_timeout.count()) + " ms";
    ended_ = true;
    remove_from_multi();
    saw_progress();
}

size_t Transfer::on_header(char* data, size_t size, size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    const std::size_t bytes = size * count;
    transfer.header_line(std::string_view(data, bytes));
    if (transfer.refusal_) {
        return 0;  // aborts the transfer
    }
    return bytes;
}

void Transfer::header_line(std::string_view line) {
    last_progress_ = std::chrono::steady_clock::now();
    if (line.rfind("HTTP/", 0) == 0) {
        // Each reply of a redirect chain starts afresh: only the final one's headers count.
        headers_.clear();
        header_bytes_ = 0;
    }
    header_bytes_ += line.size();
    if (header_bytes_ > max_header_bytes) {
        refusal_ = "the reply's headers are larger than " +
                   std::to_string(max_header_bytes / 1024) + " KiB";
        return;
    }
    const std::string_view text = trimmed(line);
    if (text.empty()) {
        end_of_headers();
        return;
    }
    const auto colon = text.find(':');
    if (colon != std::string_view::npos && line.rfind("HTTP/", 0) != 0) {
        headers_.emplace_back(trimmed(text.substr(0, colon)), trimmed(text.substr(colon + 1)));
    }
}

void Transfer::end_of_headers() {
    long status = 0;
    curl_.easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    // An interim reply, or one that curl follows to the next.
    if (status < 200 || (is_redirect(static_cast<int>(status)) && header("location"))) {
        return;
    }
    status_ = static_cast<int>(status);
    char* address = nullptr;
    curl_.easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &address);
    url_ = address != nullptr ? address : started_at_;
    headers_ready_ = true;
    saw_progress();
}

size_t Transfer::on_body(char* data, size_t size, size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    const std::size_t bytes = size * count;
    if (transfer.buffer_.size() - transfer.offset_ >= buffer_cap) {
        transfer.paused_ = true;
        transfer.idle_timer_.stop();
        return CURL_WRITEFUNC_PAUSE;
    }
    // Reads drain the buffer, so this is rare: a reader that stopped half-way.
    if (transfer.offset_ > buffer_cap) {
        transfer.buffer_.remove(0, transfer.offset_);
        transfer.offset_ = 0;
    }
    transfer.buffer_.append(data, static_cast<qsizetype>(bytes));
    transfer.received_ += static_cast<qint64>(bytes);
    transfer.last_progress_ = std::chrono::steady_clock::now();
    transfer.saw_progress();
    return bytes;
}

int Transfer::on_note(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    // curl keeps the first Content-Length bytes of a longer body and calls that success; it
    // says so only in this note ("Excess found in a read" in 7.88, "Excess found writing
    // body" later). More bytes than the server promised is a broken reply: refuse it.
    constexpr std::string_view excess = "Excess found";
    if (type == CURLINFO_TEXT && std::string_view(data, size).substr(0, excess.size()) == excess) {
        static_cast<Transfer*>(self)->refusal_ = "the body is longer than its Content-Length";
    }
    return 0;
}

int Transfer::on_request(void* self, char*, char*, int, int) {
    auto& transfer = *static_cast<Transfer*>(self);
    char* address = nullptr;
    transfer.curl_.easy_getinfo(transfer.easy_, CURLINFO_EFFECTIVE_URL, &address);
    const std::string hop = address != nullptr ? address : "";
    try {
        const HttpAddress parsed(hop);
        if (transfer.settings_.code_only && !parsed.may_serve_code()) {
            transfer.refusal_ = "it was redirected to an untrusted address: " + hop;
        } else if (parsed.is_https()) {
            transfer.went_https_ = true;
        } else if (transfer.went_https_) {
            transfer.refusal_ = "it was redirected from https to http: " + hop;
        }
    } catch (const AddressError& error) {
        transfer.refusal_ = error.what();
    }
    return transfer.refusal_ ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

CurlMulti::CurlMulti() : curl_(curl_library()), multi_(curl_.multi_init()) {
    if (multi_ == nullptr) {
        throw ConnectionError("libcurl could not make a session");
    }
    curl_.multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::on_socket);
    curl_.multi_setopt(multi_, CURLMOPT_SOCKETDATA, static_cast<void*>(this));
    curl_.multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::on_timer);
    curl_.multi_setopt(multi_, CURLMOPT_TIMERDATA, static_cast<void*>(this));
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMulti::~CurlMulti() {
    std::vector<std::weak_ptr<Transfer>> closed;
    for (Transfer* transfer : std::vector(transfers_)) {
        closed.push_back(transfer->weak_from_this());
        transfer->close();
    }
    // Their readers learn that the session went; one of them may end another transfer.
    for (const auto& weak : closed) {
        if (const auto transfer = weak.lock()) {
            transfer->resume_waiting();
        }
    }
    curl_.multi_cleanup(multi_);
}

void CurlMulti::keep(Transfer& transfer) {
    transfers_.push_back(&transfer);
}

void CurlMulti::forget(Transfer& transfer) {
    std::erase(transfers_, &transfer);
}

void CurlMulti::add(Transfer& transfer) {
    if (curl_.multi_add_handle(multi_, transfer.easy()) != CURLM_OK) {
        throw ConnectionError("libcurl could not start a transfer");
    }
}

void CurlMulti::remove(Transfer& transfer) {
    curl_.multi_remove_handle(multi_, transfer.easy());
}

void CurlMulti::post_wake(std::weak_ptr<Transfer> transfer) {
    QMetaObject::invokeMethod(
        this,
        [transfer = std::move(transfer)] {
            if (const auto alive = transfer.lock()) {
                alive->resume_waiting();
            }
        },
        Qt::QueuedConnection);
}

int CurlMulti::on_socket(CURL*, curl_socket_t socket, int what, void* self, void* watch_data) {
    auto& multi = *static_cast<CurlMulti*>(self);
    auto* watch = static_cast<Watch*>(watch_data);
    if (what == CURL_POLL_REMOVE) {
        if (watch != nullptr) {
            // Later, because this may run inside one of the notifiers' own signals, and the
            // socket number may come back for another connection within the same call.
            for (QSocketNotifier* notifier : {watch->read, watch->write}) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
            multi.watches_.remove_if([watch](const Watch& kept) { return &kept == watch; });
        }
        return 0;
    }
    if (watch == nullptr) {
        watch = &multi.watches_.emplace_back(
            Watch{new QSocketNotifier(socket, QSocketNotifier::Read, &multi),
                  new QSocketNotifier(socket, QSocketNotifier::Write, &multi)});
        QObject::connect(watch->read, &QSocketNotifier::activated, &multi,
                         [&multi, socket] { multi.act(socket, CURL_CSELECT_IN); });
        QObject::connect(watch->write, &QSocketNotifier::activated, &multi,
                         [&multi, socket] { multi.act(socket, CURL_CSELECT_OUT); });
        multi.curl_.multi_assign(multi.multi_, socket, watch);
    }
    watch->read->setEnabled((what & CURL_POLL_IN) != 0);
    watch->write->setEnabled((what & CURL_POLL_OUT) != 0);
    return 0;
}

int CurlMulti::on_timer(CURLM*, long timeout_ms, void* self) {
    auto& multi = *static_cast<CurlMulti*>(self);
    if (timeout_ms < 0) {
        multi.timer_.stop();
    } else {
        multi.timer_.start(static_cast<int>(timeout_ms));
    }
    return 0;
}

void CurlMulti::act(curl_socket_t socket, int events) {
    int running = 0;
    curl_.multi_socket_action(multi_, socket, events, &running);
    collect_finished();
}

void CurlMulti::collect_finished() {
    int queued = 0;
    while (CURLMsg* message = curl_.multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        void* transfer = nullptr;
        curl_.easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        // Read before finished() removes the handle, which frees the message.
        const CURLcode result = message->data.result;
        static_cast<Transfer*>(transfer)->finished(result);
    }
}

}  // namespace velmora::platform::detail
