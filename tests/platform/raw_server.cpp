/*
 * Serves raw TCP clients on a loopback port, driven by Qt socket notifiers on the caller's event
 * loop. The listener's notifier accepts a client into a connection, which gathers bytes until a
 * blank line ends the request headers and then hands itself to the callback. The callback replies
 * through an outbox that is sent as fast as the socket takes it, and a requested close waits until
 * that outbox is empty.
 */
#include "raw_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace velmora::testing {

RawConnection::RawConnection(int socket, std::function<void(RawConnection&)> on_request)
    : socket_(socket),
      on_request_(std::move(on_request)),
      readable_(socket, QSocketNotifier::Read),
      writable_(socket, QSocketNotifier::Write) {
    // Without this a full send buffer would block the loop that the client needs to drain it.
    fcntl(socket_, F_SETFL, fcntl(socket_, F_GETFL) | O_NONBLOCK);
    // An idle socket is nearly always writable, so an enabled notifier would fire endlessly with
    // nothing to send.
    writable_.setEnabled(false);
    QObject::connect(&writable_, &QSocketNotifier::activated, this, [this] { flush(); });
    QObject::connect(&readable_, &QSocketNotifier::activated, this, [this] { receive(); });
}

void RawConnection::receive() {
    char bytes[4096];
    const ssize_t count = ::recv(socket_, bytes, sizeof bytes, 0);
    // At end of stream the socket stays readable and would keep firing. It stays open, so queued
    // output can still go out.
    if (count <= 0) {
        readable_.setEnabled(false);
        return;
    }
    received_.append(bytes, count);
    // Searching all bytes so far finds a blank line split over two reads.
    if (!answered_ && received_.contains("\r\n\r\n")) {
        answered_ = true;
        on_request_(*this);
    }
}

RawConnection::~RawConnection() {
    if (socket_ >= 0) {
        ::close(socket_);
    }
}

void RawConnection::write(const QByteArray& bytes) {
    outbox_ += bytes;
    flush();
}

void RawConnection::close_after_writes() {
    closing_ = true;
    flush();
}

void RawConnection::flush() {
    while (!outbox_.isEmpty()) {
        // MSG_NOSIGNAL turns a write to a vanished peer into an error instead of a fatal SIGPIPE.
        const ssize_t sent = ::send(socket_, outbox_.constData(), outbox_.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                writable_.setEnabled(true);
                return;
            }
            outbox_.clear();  // the peer went
            break;
        }
        // A send may be partial: 4 of 10 bytes taken leaves 6 for the next round.
        outbox_.remove(0, sent);
    }
    writable_.setEnabled(false);
    if (closing_ && socket_ >= 0) {
        // The notifier is silenced before its descriptor goes, and -1 keeps the destructor from
        // closing it twice.
        readable_.setEnabled(false);
        ::close(socket_);
        socket_ = -1;
    }
}

RawServer::RawServer(std::function<void(RawConnection&)> on_request)
    : socket_(::socket(AF_INET, SOCK_STREAM, 0)), on_request_(std::move(on_request)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed port lets the kernel pick a free one, which getsockname then reads back.
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(socket_, 16) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("the raw server could not listen");
    }
    port_ = ntohs(address.sin_port);
    incoming_ = std::make_unique<QSocketNotifier>(socket_, QSocketNotifier::Read);
    QObject::connect(incoming_.get(), &QSocketNotifier::activated, [this] {
        const int accepted = ::accept(socket_, nullptr, nullptr);
        if (accepted < 0) {
            return;
        }
        connections_.push_back(std::make_unique<RawConnection>(accepted, on_request_));
    });
}

RawServer::~RawServer() {
    connections_.clear();
    incoming_.reset();
    ::close(socket_);
}

std::string RawServer::url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

}  // namespace velmora::testing
