/*
 * The constructor binds the socket and starts the thread, so a test can use the base address at
 * once. The thread takes one connection at a time, reads one request from it, replies or waits,
 * and closes it. The reply settings and the recorded requests are shared with the test's thread
 * under one mutex. A silent connection lasts until its client closes or fails, so clients must be
 * gone before the destructor joins the thread.
 */
#pragma once
// A one-thread HTTP server on 127.0.0.1 for tests of the package-cache
// check: it records each request's head and body and answers with the
// status and body the test set, or does not answer at all.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Quillon::Testing {

class LoopbackHttpServer {
 public:
  struct Request {
    std::string Head;
    std::string Body;
  };

  LoopbackHttpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname then reads back for
    // BaseAddress().
    address.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(listener_, 8);
    // Started last, because Serve() needs the listening socket at once.
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackHttpServer() {
    // Set before the shutdown, which wakes a blocked accept() with an error and so lets Serve()
    // return.
    stop_.store(true);
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }

  std::string BaseAddress() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api"; }
  void Answer(int status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
    silent_ = false;
  }
  void StaySilent() {
    std::lock_guard lock(mutex_);
    silent_ = true;
  }
  // Returns a copy, so the caller can look through it while the thread records more.
  std::vector<Request> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void Serve() {
    while (!stop_.load()) {
      int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      std::string data;
      char buffer[4096];
      size_t headEnd = std::string::npos;
      size_t contentLength = 0;
      while (true) {
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        data.append(buffer, static_cast<size_t>(n));
        if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
          size_t at = data.find("Content-Length: ");
          // The header text is 16 characters long, and stoul stops at the carriage return. Without
          // the header the length stays 0.
          if (at != std::string::npos && at < headEnd) contentLength = std::stoul(data.substr(at + 16));
        }
        // With headEnd at 100 and a body of 20 bytes, the request is complete at 124 bytes.
        if (headEnd != std::string::npos && data.size() >= headEnd + 4 + contentLength) break;
      }
      bool silent;
      std::string reply;
      {
        std::lock_guard lock(mutex_);
        // Recorded before the reply goes out, so a client that has its answer finds its request in
        // the list.
        if (headEnd != std::string::npos) requests_.push_back({data.substr(0, headEnd), data.substr(headEnd + 4)});
        silent = silent_;
        reply = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Length: " + std::to_string(body_.size()) +
                "\r\nConnection: close\r\n\r\n" + body_;
      }
      if (silent) {
        // Hold the connection open without a word until the client gives up.
        while (!stop_.load() && ::recv(client, buffer, sizeof buffer, 0) > 0) {
        }
      } else {
        ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
      }
      ::close(client);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  int status_ = 200;
  std::string body_;
  bool silent_ = false;
  std::vector<Request> requests_;
};

}  // namespace Quillon::Testing
