// Loading pictures over HTTP with a size cap, one request per address.
#include "toolkit/rendering/image_loader.hpp"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "platform/logger.hpp"

namespace velmora::toolkit::detail {

namespace {

constexpr int transfer_timeout_ms = 30'000;

}  // namespace

ImageLoader& ImageLoader::instance() {
    // Lives as long as the application object, which owns it.
    static QPointer<ImageLoader> loader;
    // The QPointer turns null once the application has deleted the loader, so a later application
    // gets a new one with no entries.
    if (!loader) {
        loader = new ImageLoader(QCoreApplication::instance());
    }
    return *loader;
}

ImageLoader::ImageLoader(QObject* parent)
    : QObject(parent), network_(new QNetworkAccessManager(this)) {}

void ImageLoader::show(const std::string& address, ImageBox* box) {
    if (address.empty()) {
        return;
    }
    // An entry is inserted only for an unknown address, so three images with the same address make
    // one request and three waiting boxes.
    auto [found, inserted] = entries_.try_emplace(address);
    Entry& entry = found->second;
    // Failed loads are done too: the box then gets a null picture and nothing is requested again.
    if (entry.done) {
        box->set_picture(entry.picture);
        return;
    }
    // The box must be waiting before start() runs, because a rejected address is completed inside
    // that call.
    entry.waiting.emplace_back(box);
    if (inserted) {
        start(address);
    }
}

void ImageLoader::start(const std::string& address) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https")) {
        platform::logger().warn("image {} not loaded: not an http or https address", address);
        complete(address, {});
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(transfer_timeout_ms);
    QNetworkReply* reply = network_->get(request);
    // Rejected addresses never get here, so each increment is matched by the decrement in
    // finished().
    ++loading_;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, address](qint64 received, qint64 total) {
                         // The total is -1 while the length is unknown, so the received count is
                         // checked as well; a known total stops the download early.
                         if (received > max_body_bytes || total > max_body_bytes) {
                             platform::logger().warn("image {} not loaded: larger than {} bytes",
                                                     address, max_body_bytes);
                             // Set before abort(), which emits finished during the call; the
                             // handler there reads this flag.
                             reply->setProperty("velmora_oversized", true);
                             reply->abort();
                         }
                     });
    QObject::connect(reply, &QNetworkReply::finished, this,
                     [this, reply, address] { finished(address, reply); });
}

void ImageLoader::finished(const std::string& address, QNetworkReply* reply) {
    // The reply is still emitting its signal, so it is deleted later from the event loop, and its
    // body can still be read below.
    reply->deleteLater();
    --loading_;
    // Tested before error(), since an aborted reply also reports an error and would be logged
    // twice.
    if (reply->property("velmora_oversized").toBool()) {
        complete(address, {});
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        platform::logger().warn("image {} not loaded: {}", address,
                                reply->errorString().toStdString());
        complete(address, {});
        return;
    }
    const QByteArray body = reply->readAll();
    QImage picture = QImage::fromData(body);
    if (picture.isNull()) {
        platform::logger().warn("image {} not loaded: the body is not a picture", address);
    }
    complete(address, std::move(picture));
}

void ImageLoader::complete(const std::string& address, QImage picture) {
    Entry& entry = entries_[address];
    entry.done = true;
    entry.picture = std::move(picture);
    // Taking the list out leaves the entry with no waiting boxes. A box deleted meanwhile reads as
    // null, and one that has moved to another address is skipped.
    for (const auto& box : std::exchange(entry.waiting, {})) {
        if (box && box->source() == address && !entry.picture.isNull()) {
            box->set_picture(entry.picture);
        }
    }
}

}  // namespace velmora::toolkit::detail
