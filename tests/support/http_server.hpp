#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/process.hpp"

namespace support {

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // Content-Length is added
    std::string body;
};

HttpResponse redirect_to(std::string location, int status = 302);

// An HTTP server on 127.0.0.1 and a free port, answering from a table of request targets (path
// and query) on a thread of its own, one connection at a time, each closed after its answer. A
// target not in the table gets 404. Stops in the destructor.
class HttpServer {
  public:
    HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;
    ~HttpServer();

    void serve(const std::string& target, HttpResponse response);
    int port() const { return port_; }
    std::string url(std::string_view target) const;  // "http://127.0.0.1:PORT" + target
    std::vector<std::string> requests() const;       // the targets asked for, in order

  private:
    void serve_connections();
    void answer(int client);
    HttpResponse response_for(const std::string& target);

    UniqueFd listener_;
    UniqueFd stop_read_;
    UniqueFd stop_write_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, HttpResponse> table_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A port on 127.0.0.1 where no connection is ever made: its listener accepts none, and its
// queue of connections is full, so that the system leaves every further attempt unanswered,
// as a dead server's machine would. Lives as long as the object.
class UnansweredPort {
  public:
    UnansweredPort();
    int port() const { return port_; }
    std::string url(std::string_view target) const;  // "http://127.0.0.1:PORT" + target

  private:
    UniqueFd listener_;
    UniqueFd queued_[2];
    int port_ = 0;
};

}  // namespace support
