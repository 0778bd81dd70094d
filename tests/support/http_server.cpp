/*
 * Answers HTTP requests from a table on a background thread, and separately offers a port whose
 * connections hang. The server's constructor opens the listener and a pipe before it starts the
 * thread; the thread polls both, and a byte in the pipe ends it. A request goes from its head to a
 * target, then through the table to a formatted answer. The table and the list of requests are
 * shared with the callers' threads under one mutex, while the descriptors and the port are set
 * before the thread starts.
 */
#include "support/http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace support {

namespace {

// Takes the error from errno, so no other call may come between the failed one and this.
void check(bool ok, const char* what) {
    if (!ok) throw std::system_error(errno, std::generic_category(), what);
}

UniqueFd listen_on_loopback(int& port, int backlog = 16) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    check(bool(fd), "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname below reads back which.
    address.sin_port = 0;
    check(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
    check(::listen(fd.get(), backlog) == 0, "listen");
    socklen_t length = sizeof address;
    check(::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) == 0,
          "getsockname");
    port = ntohs(address.sin_port);
    return fd;
}

// A connection to 127.0.0.1:`port` begun without waiting for it to be made.
UniqueFd connect_without_waiting(int port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    check(bool(fd), "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const int result = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    // A non-blocking connect usually reports EINPROGRESS, and the system carries on with the
    // attempt after this function has returned.
    check(result == 0 || errno == EINPROGRESS, "connect");
    return fd;
}

// The request line and headers; a client that sends nothing for a while gets its answer anyway.
std::string read_request_head(int client) {
    timeval wait{.tv_sec = 5, .tv_usec = 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string head;
    char buffer[4096];
    // The head may come in pieces, so the end mark is looked for in the whole text and not in the
    // last piece. The size limit stops a head that never ends; the last piece can carry it past
    // 65536 by at most 4095 bytes.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
        // 0 is the client's hang-up and -1 an error or the timeout; what has come so far is still
        // returned.
        if (count <= 0) break;
        head.append(buffer, static_cast<size_t>(count));
    }
    return head;
}

// "GET /path?query HTTP/1.1" gives "/path?query".
std::string request_target(const std::string& head) {
    const auto start = head.find(' ');
    if (start == std::string::npos) return {};
    // In "GET /a HTTP/1.1" start is 3 and end is 6, so the 2 characters from 4 on are taken. A
    // line without a version ends at its line break instead.
    const auto end = head.find_first_of(" \r\n", start + 1);
    return head.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

std::string format_response(const HttpResponse& response) {
    std::string text =
        "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) text += name + ": " + value + "\r\n";
    text += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    text += "Connection: close\r\n\r\n";
    return text + response.body;
}

// MSG_NOSIGNAL: a client that hangs up early must not take the test process down with SIGPIPE.
void send_all(int client, std::string_view data) {
    // send may take only part of the data; that part is cut off the front and the rest offered
    // again. An error other than an interruption drops the rest without a report.
    while (!data.empty()) {
        const ssize_t count = ::send(client, data.data(), data.size(), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        data.remove_prefix(static_cast<size_t>(count));
    }
}

}  // namespace

HttpResponse redirect_to(std::string location, int status) {
    return {.status = status, .headers = {{"Location", std::move(location)}}, .body = {}};
}

HttpServer::HttpServer() {
    listener_ = listen_on_loopback(port_);
    int ends[2];
    check(::pipe2(ends, O_CLOEXEC) == 0, "pipe");
    stop_read_.reset(ends[0]);
    stop_write_.reset(ends[1]);
    thread_ = std::thread([this] { serve_connections(); });
}

HttpServer::~HttpServer() {
    const char stop = 's';
    // The byte wakes the thread out of poll. The join has to follow before the members are
    // destroyed, because the thread uses them until it returns.
    while (::write(stop_write_.get(), &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
}

void HttpServer::serve(const std::string& target, HttpResponse response) {
    const std::lock_guard lock(mutex_);
    // Replaces the answer of a target that is already there, so a test can change it between two
    // requests.
    table_[target] = std::move(response);
}

std::string HttpServer::url(std::string_view target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

std::vector<std::string> HttpServer::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

void HttpServer::serve_connections() {
    while (true) {
        // Built anew on each pass. The limit of -1 lets the thread sleep until a client or the
        // stop byte comes.
        pollfd ready[2] = {{.fd = listener_.get(), .events = POLLIN, .revents = 0},
                           {.fd = stop_read_.get(), .events = POLLIN, .revents = 0}};
        if (::poll(ready, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Tested before the listener, so that a stop wins over a waiting client. A client already
        // being answered is finished first, which the destructor's join waits for.
        if (ready[1].revents != 0) return;
        UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (client) answer(client.get());
    }
}

void HttpServer::answer(int client) {
    const std::string target = request_target(read_request_head(client));
    send_all(client, format_response(response_for(target)));
    // Closing with unread input would reset the connection and could cost the client the end of
    // the answer; so wait for the client to hang up first.
    ::shutdown(client, SHUT_WR);
    timeval wait{.tv_sec = 1, .tv_usec = 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buffer[1024];
    // The bytes are thrown away. The loop ends when the client hangs up, on an error, or after a
    // second without data, so a client that stays connected in silence can't hold the thread.
    while (::recv(client, buffer, sizeof buffer, 0) > 0) {
    }
}

HttpResponse HttpServer::response_for(const std::string& target) {
    const std::lock_guard lock(mutex_);
    // Recorded before the lookup, so targets that get 404 are listed too. A head without a space
    // is recorded as an empty target.
    requests_.push_back(target);
    const auto found = table_.find(target);
    // Returns a copy made under the lock, so serve() may replace the entry while the answer is
    // being sent.
    if (found != table_.end()) return found->second;
    return {.status = 404, .headers = {{"Content-Type", "text/plain"}}, .body = "not found\n"};
}

UnansweredPort::UnansweredPort() {
    // A backlog of 0 holds one connection. Once it is taken (by the first of these), the system
    // drops further attempts without an answer, and their senders try again until they give up.
    listener_ = listen_on_loopback(port_, 0);
    // Neither call waits, so an attempt that gets no answer doesn't hold up the constructor.
    for (UniqueFd& fd : queued_) fd = connect_without_waiting(port_);
}

std::string UnansweredPort::url(std::string_view target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

}  // namespace support
