// An HTTP server on 127.0.0.1 and a free port, running on its own thread for one test.
#pragma once

#include <httplib.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace velmora::testing {

class LoopbackServer {
  public:
    LoopbackServer();  // routes are added to server() before start()
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return server_; }
    void start();
    // "http://127.0.0.1:PORT"
    std::string base_url() const;
    std::string url(const std::string& path) const { return base_url() + path; }
    int port() const { return port_; }
    // Requests received so far, counted by path.
    int request_count(const std::string& path) const;
    // Requests received so far, on every path.
    int total_requests() const;

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, int> counts_;
};

// "http://127.0.0.1:PORT" for a port that nothing listens on.
std::string unused_port_url();

}  // namespace velmora::testing
