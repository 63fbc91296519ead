// The one picture loader of the process: one request per distinct address, the result
// (picture or failure) kept for every later image showing that address.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <string>
#include <unordered_map>
#include <vector>

#include "toolkit/rendering/widgets.hpp"

class QNetworkAccessManager;
class QNetworkReply;

namespace velmora::toolkit::detail {

class ImageLoader : public QObject {
  public:
    // Larger bodies are refused.
    static constexpr qint64 max_body_bytes = 10 * 1024 * 1024;

    static ImageLoader& instance();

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
    };

    explicit ImageLoader(QObject* parent);
    void start(const std::string& address);
    void finished(const std::string& address, QNetworkReply* reply);
    void complete(const std::string& address, QImage picture);

    QNetworkAccessManager* network_;
    std::unordered_map<std::string, Entry> entries_;
    int loading_ = 0;
};

}  // namespace velmora::toolkit::detail
