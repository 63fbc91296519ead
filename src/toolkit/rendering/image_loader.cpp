// Loading pictures over HTTP with caps on the body and on the declared picture size.
#include "toolkit/rendering/image_loader.hpp"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <algorithm>
#include <chrono>

#include "platform/logger.hpp"

namespace velmora::toolkit::detail {

namespace {

using namespace std::chrono_literals;

constexpr auto inactivity_timeout = 30s;
// Reading in pieces of 64 KiB lets the size cap be tested while the body is still arriving.
constexpr qint64 read_bytes = 1 << 16;

// The largest size any of the boxes shows, in device pixels; a box without a fixed width or
// height bounds nothing in that direction.
QSize shown_bound(const std::vector<QPointer<ImageBox>>& boxes) {
    int width = 0;
    int height = 0;
    for (const auto& box : boxes) {
        if (!box) {
            continue;
        }
        const qreal ratio = box->devicePixelRatioF();
        const QSize most = box->maximumSize();
        // A box limited to 48 at a ratio of 1.5 gives 72 device pixels. QWIDGETSIZE_MAX means no
        // limit and is passed on unscaled.
        const auto device = [ratio](int pixels) {
            return pixels >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX
                                             : static_cast<int>(std::ceil(pixels * ratio));
        };
        // Width and height are maximised apart, so the bound may fit no single box: boxes of
        // 100x20 and 30x80 give 100x80.
        width = std::max(width, device(most.width()));
        height = std::max(height, device(most.height()));
    }
    return {width, height};
}

}  // namespace

ImageLoader& ImageLoader::instance() {
    // Lives as long as the application object, which owns it.
    static QPointer<ImageLoader> loader;
    // The pointer turns null when the application deletes the loader, so a second application in
    // the same process gets a fresh one.
    if (!loader) {
        loader = new ImageLoader(QCoreApplication::instance());
    }
    return *loader;
}

ImageLoader::ImageLoader(QObject* parent)
    : QObject(parent), session_(std::make_unique<platform::HttpSession>(inactivity_timeout)) {
    decoding_.setSingleShot(true);
    // An interval of 0 fires when control is back in the event loop, not inside the call that
    // started the timer.
    decoding_.setInterval(0);
    QObject::connect(&decoding_, &QTimer::timeout, this, [this] { decode_waiting(); });
}

ImageLoader::~ImageLoader() {
    *alive_ = false;
    // Done by hand while the other members still exist. The session is declared first, so left to
    // itself it would be destroyed last, after the entries and the timer.
    session_.reset();
}

void ImageLoader::show(const std::string& address, ImageBox* box) {
    if (address.empty()) {
        return;
    }
    auto [found, inserted] = entries_.try_emplace(address);
    Entry& entry = found->second;
    // Done covers failures too: the box is handed the stored null picture, and no new request goes
    // out while the entry is kept.
    if (entry.done) {
        // Splicing moves the list node itself, so entry.recent stays valid.
        recent_.splice(recent_.begin(), recent_, entry.recent);
        box->set_picture(entry.picture);
        return;
    }
    // The box has to be waiting before the load starts, because a QCoro task runs at once up to
    // its first suspension. Later calls for the same address join this list and send no request.
    entry.waiting.emplace_back(box);
    if (inserted) {
        ++loading_;
        load(address, alive_);
    }
}

// The address and the flag are taken by value because the coroutine outlives the call and may
// outlive the loader; fetch() then refers to the copy held in this frame.
QCoro::Task<> ImageLoader::load(std::string address, std::shared_ptr<bool> alive) {
    std::optional<QByteArray> body = co_await fetch(address);
    // Nothing of the loader may be touched after the wait until this test has passed.
    if (!*alive) {
        co_return;
    }
    // A failure has nothing to decode, so it is completed right here with a null picture.
    if (!body) {
        --loading_;
        complete(address, QImage());
        co_return;
    }
    // The reply may land in the middle of a frame: decoding waits for the next loop turn,
    // after the frame has been drawn.
    undecoded_.emplace_back(std::move(address), std::move(*body));
    // Bodies that arrive before the timer fires share its one run.
    if (!decoding_.isActive()) {
        decoding_.start();
    }
}

void ImageLoader::decode_waiting() {
    // The batch is taken out first, so a body added while this runs goes into a fresh list and not
    // into the one being walked.
    for (auto& [address, body] : std::exchange(undecoded_, {})) {
        --loading_;
        // The entry is still there: forget_beyond_caps() erases by way of recent_, which holds
        // done entries and not loading ones.
        const auto& waiting = entries_.at(address).waiting;
        if (std::none_of(waiting.begin(), waiting.end(),
                         [&address](const auto& box) { return box && box->source() == address; })) {
            // Every box went (a list scrolled past it): there is no size to decode at, and a
            // box showing it later loads it again.
            entries_.erase(address);
            continue;
        }
        complete(address, decode(address, std::move(body)));
    }
}

QCoro::Task<std::optional<QByteArray>> ImageLoader::fetch(const std::string& address) {
    auto& log = platform::logger();
    // Only the session is touched across a suspension: the loader outlives it.
    platform::HttpSession& session = *session_;
    try {
        platform::HttpResponse response = co_await session.get(address);
        if (response.status() != 200) {
            log.warn("image {} not loaded: the server answered with status {}", address,
                     response.status());
            co_return std::nullopt;
        }
        QByteArray body;
        for (;;) {
            const QByteArray chunk = co_await response.read(read_bytes);
            if (chunk.isEmpty()) {
                co_return body;
            }
            body += chunk;
            // Tested on the bytes received, so the cap does not depend on a length the server
            // declares.
            if (body.size() > max_body_bytes) {
                log.warn("image {} not loaded: larger than {} bytes", address, max_body_bytes);
                co_return std::nullopt;
            }
        }
    } catch (const platform::ConnectionError& error) {
        log.warn("image {} not loaded: {}", address, error.what());
    }
    co_return std::nullopt;
}

// Reads the size from the header first, so that a picture declared too large is refused and one
// larger than its boxes is scaled while being read. The address must still have its entry, whose
// waiting boxes give the bound.
QImage ImageLoader::decode(const std::string& address, QByteArray body) const {
    auto& log = platform::logger();
    QBuffer device(&body);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    const QSize declared = reader.size();
    if (declared.isValid()) {
        // Widened before multiplying, as 70000x70000 would overflow an int. A picture of exactly
        // 4096x4096 passes.
        if (static_cast<qint64>(declared.width()) * declared.height() > max_pixels) {
            log.warn("image {} not loaded: it declares {}x{} pixels, more than {}", address,
                     declared.width(), declared.height(), max_pixels);
            return {};
        }
        const QSize bound = shown_bound(entries_.at(address).waiting);
        if (declared.width() > bound.width() || declared.height() > bound.height()) {
            // A 1000x500 picture bound by 200x200 is read at 200x100. One of 4000x1 bound by
            // 100x100 would get height 0, which expandedTo raises to 1.
            reader.setScaledSize(declared.scaled(bound, Qt::KeepAspectRatio).expandedTo({1, 1}));
        }
    }
    QImage picture = reader.read();
    if (picture.isNull()) {
        log.warn("image {} not loaded: the body is not a picture", address);
    }
    return picture;
}

// Stores the outcome, puts it first in the recent list, hands it to the boxes still on this
// address and then applies the caps. The entry must exist.
void ImageLoader::complete(const std::string& address, QImage picture) {
    const auto found = entries_.find(address);
    Entry& entry = found->second;
    entry.done = true;
    entry.picture = std::move(picture);
    // The list points at the map's own key. Nodes of an unordered_map do not move on a rehash, so
    // the pointer holds until the entry is erased.
    entry.recent = recent_.insert(recent_.begin(), &found->first);
    kept_bytes_ += entry.picture.sizeInBytes();
    for (const auto& box : std::exchange(entry.waiting, {})) {
        // A box that has died or been given another source since is passed over; after a failure
        // the boxes stay as they are.
        if (box && box->source() == address && !entry.picture.isNull()) {
            box->set_picture(entry.picture);
        }
    }
    forget_beyond_caps();
}

void ImageLoader::forget_beyond_caps() {
    // The newest result stays even when it alone exceeds the byte cap, so the entry just completed
    // or shown is not the one erased.
    while (recent_.size() > 1 && (kept_bytes_ > kept_bytes || recent_.size() > kept_results)) {
        const auto oldest = entries_.find(*recent_.back());
        kept_bytes_ -= oldest->second.picture.sizeInBytes();
        // The pointer to the key goes before the entry that owns the key.
        recent_.pop_back();
        entries_.erase(oldest);
    }
}

}  // namespace velmora::toolkit::detail
