// The one picture loader of the process: one request per distinct address through the
// platform's HTTP client, the result (picture or failure) kept for later images showing that
// address while it is among the most recently shown. A picture is decoded at the size it is
// shown, never larger; one that no box waits for any more when it comes is dropped.
#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/http_client.hpp"
#include "toolkit/rendering/widgets.hpp"

namespace velmora::toolkit::detail {

class ImageLoader : public QObject {
  public:
    // Larger bodies are refused.
    static constexpr qint64 max_body_bytes = 10 * 1024 * 1024;
    // A picture whose header declares more pixels is refused before it is decoded.
    static constexpr qint64 max_pixels = 4096 * 4096;
    // Results kept for later images: a catalogue can hold a hundred thousand icons. What a box
    // shows it holds itself, so forgetting a result costs only a new request when shown again.
    static constexpr qint64 kept_bytes = 8 * 1024 * 1024;
    static constexpr std::size_t kept_results = 1024;

    static ImageLoader& instance();
    ~ImageLoader() override;

    // Gives `box` the picture at `address` now or once it has loaded, if the box still
    // shows that address then; a failed load leaves the box empty.
    void show(const std::string& address, ImageBox* box);

    // Addresses still loading.
    int loading() const { return loading_; }

  private:
    struct Entry {
        bool done = false;
        QImage picture;
        std::vector<QPointer<ImageBox>> waiting;
        std::list<const std::string*>::iterator recent;  // once done
    };

    explicit ImageLoader(QObject* parent);
    QCoro::Task<> load(std::string address, std::shared_ptr<bool> alive);
    QCoro::Task<std::optional<QByteArray>> fetch(const std::string& address);
    QImage decode(const std::string& address, QByteArray body) const;
    void complete(const std::string& address, QImage picture);
    // Forgets the results shown least recently while more than the caps are kept.
    void forget_beyond_caps();
    void decode_waiting();

    std::unique_ptr<platform::HttpSession> session_;
    // Cleared before the session goes, so that no load resumes into a loader being destroyed.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unordered_map<std::string, Entry> entries_;
    std::list<const std::string*> recent_;  // addresses of the done entries, last shown first
    qint64 kept_bytes_ = 0;
    int loading_ = 0;
    // Bodies loaded, decoded on the loop turn after they came.
    std::vector<std::pair<std::string, QByteArray>> undecoded_;
    QTimer decoding_;
};

}  // namespace velmora::toolkit::detail
