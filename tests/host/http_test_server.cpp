#include "http_test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tovra::test {

std::string answerHead(const Answer& a) {
  std::string out = "HTTP/1.1 " + std::to_string(a.status) + " X\r\n";
  for (const auto& h : a.headers) out += h + "\r\n";
  out += "Content-Length: " + std::to_string(a.body.size()) + "\r\n\r\n";
  return out;
}

HttpTestServer::HttpTestServer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listenFd_, 16);
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptThread_ = std::thread([this] {
    while (!stopping_) {
      pollfd p{listenFd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mu_);
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  });
}

HttpTestServer::~HttpTestServer() {
  stopping_ = true;
  acceptThread_.join();
  for (auto& w : workers_) w.join();
  ::close(listenFd_);
}

void HttpTestServer::answer(const std::string& path, Answer a) {
  std::lock_guard lock(mu_);
  answers_[path] = std::move(a);
}

std::string HttpTestServer::base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::vector<std::string> HttpTestServer::requests() {
  std::lock_guard lock(mu_);
  return requests_;
}

void HttpTestServer::serve(int fd) {
  // Keep-alive: answer requests on this connection until the client leaves.
  std::string in;
  char buf[4096];
  while (!stopping_) {
    std::size_t end;
    while ((end = in.find("\r\n\r\n")) == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (stopping_) break;
      if (::poll(&p, 1, 50) <= 0) continue;
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) {
        ::close(fd);
        return;
      }
      in.append(buf, static_cast<std::size_t>(n));
    }
    if (stopping_) break;
    std::string head = in.substr(0, end);
    in.erase(0, end + 4);
    std::string path = head.substr(head.find(' ') + 1);
    path = path.substr(0, path.find(' '));
    Answer a;
    {
      std::lock_guard lock(mu_);
      requests_.push_back(head);
      auto it = answers_.find(path);
      a = it != answers_.end() ? it->second : Answer{404, "no such file", {}, -1};
    }
    std::string out = a.interim + answerHead(a);
    std::size_t bodyBytes = a.stallAfter >= 0 ? static_cast<std::size_t>(a.stallAfter) : a.body.size();
    out += a.body.substr(0, bodyBytes);
    std::size_t sent = 0;
    while (sent < out.size()) {
      ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    if (a.stallAfter >= 0) {
      while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ::close(fd);
}

}  // namespace tovra::test
