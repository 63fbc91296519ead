// A raw TCP server on 127.0.0.1 on the test's own event loop, for replies a real HTTP server
// will not send: cut short, stalled, or trickling.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {

// One accepted connection; writes never block the loop the client also runs on.
class RawConnection : public QObject {
  public:
    RawConnection(int socket, std::function<void(RawConnection&)> on_request);
    ~RawConnection() override;

    void write(const QByteArray& bytes);
    // Closes once everything written has been sent.
    void close_after_writes();

  private:
    void receive();
    void flush();

    int socket_;
    std::function<void(RawConnection&)> on_request_;
    QByteArray received_;
    bool answered_ = false;
    QByteArray outbox_;
    bool closing_ = false;
    QSocketNotifier readable_;
    QSocketNotifier writable_;
};

class RawServer {
  public:
    // Called once per connection, when the request's header block is in.
    explicit RawServer(std::function<void(RawConnection&)> on_request);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    std::string url() const;

  private:
    int socket_;
    int port_ = 0;
    std::unique_ptr<QSocketNotifier> incoming_;
    std::function<void(RawConnection&)> on_request_;
    std::vector<std::unique_ptr<RawConnection>> connections_;
};

}  // namespace velmora::testing
