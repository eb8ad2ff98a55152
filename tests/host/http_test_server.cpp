/*
 * One thread accepts loopback connections and gives each its own worker, which reads request
 * heads, looks the path up among the scripted answers and sends the reply. The scripts, the
 * recorded heads and the worker list share one mutex. Waits for input are polls of at most 50 ms,
 * so the threads can notice the stop flag that the destructor sets before joining them. A path
 * must be scripted before it is requested, since an unknown one gets a 404.
 */
#include "http_test_server.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tovra::test {
namespace {

// The few places where Winsock and POSIX sockets differ.
#ifdef _WIN32
struct Winsock {
  Winsock() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
};
using SockLen = int;
constexpr int kNoSignal = 0;
int pollOne(std::intptr_t fd, int timeoutMs) {
  WSAPOLLFD p{static_cast<SOCKET>(fd), POLLIN, 0};
  return ::WSAPoll(&p, 1, timeoutMs);
}
void closeSocket(std::intptr_t fd) { ::closesocket(static_cast<SOCKET>(fd)); }
#else
using SockLen = socklen_t;
// Sending to a connection the client has closed would otherwise raise SIGPIPE, which ends the
// process by default; with this flag send() fails instead and the loop in serve() stops.
constexpr int kNoSignal = MSG_NOSIGNAL;
int pollOne(std::intptr_t fd, int timeoutMs) {
  pollfd p{static_cast<int>(fd), POLLIN, 0};
  return ::poll(&p, 1, timeoutMs);
}
void closeSocket(std::intptr_t fd) { ::close(static_cast<int>(fd)); }
#endif

}  // namespace

std::string answerHead(const Answer& a) {
  std::string out = "HTTP/1.1 " + std::to_string(a.status) + " X\r\n";
  for (const auto& h : a.headers) out += h + "\r\n";
  out += "Content-Length: " + std::to_string(a.body.size()) + "\r\n\r\n";
  return out;
}

HttpTestServer::HttpTestServer() {
#ifdef _WIN32
  static Winsock winsock;
  listenFd_ = static_cast<Socket>(::socket(AF_INET, SOCK_STREAM, 0));
#else
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
  sockaddr_in addr{};
  // The port stays zero, so bind() takes a free one, which getsockname() reads back for base().
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listenFd_, 16);
  SockLen len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptThread_ = std::thread([this] {
    while (!stopping_) {
      if (pollOne(listenFd_, 50) <= 0) continue;
#ifdef _WIN32
      SOCKET accepted = ::accept(static_cast<SOCKET>(listenFd_), nullptr, nullptr);
      if (accepted == INVALID_SOCKET) continue;
      Socket fd = static_cast<Socket>(accepted);
#else
      int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
#endif
      std::lock_guard lock(mu_);
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  });
}

HttpTestServer::~HttpTestServer() {
  stopping_ = true;
  // Once the accept thread has ended no worker can be added, so the list is walked without the
  // lock. The listening socket is closed last because that thread polls it.
  acceptThread_.join();
  for (auto& w : workers_) w.join();
  closeSocket(listenFd_);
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

void HttpTestServer::serve(Socket fd) {
  // Keep-alive: answer requests on this connection until the client leaves.
  std::string in;
  char buf[4096];
  while (!stopping_) {
    std::size_t end;
    while ((end = in.find("\r\n\r\n")) == std::string::npos) {
      if (stopping_) break;
      if (pollOne(fd, 50) <= 0) continue;
      auto n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) {
        closeSocket(fd);
        return;
      }
      in.append(buf, static_cast<std::size_t>(n));
    }
    if (stopping_) break;
    std::string head = in.substr(0, end);
    // Bytes past the blank line stay in the buffer as the start of the next request.
    in.erase(0, end + 4);
    // In "GET /a.json HTTP/1.1" the first space is at 3, so the path starts at 4 and ends before
    // the next space.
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
    // With stallAfter 2 the body [1,2,3] goes out as [1 while Content-Length still says 7, so the
    // client keeps waiting.
    std::size_t bodyBytes = a.stallAfter >= 0 ? static_cast<std::size_t>(a.stallAfter) : a.body.size();
    out += a.body.substr(0, bodyBytes);
    std::size_t sent = 0;
    while (sent < out.size()) {
      auto n = ::send(fd, out.data() + sent, static_cast<int>(out.size() - sent), kNoSignal);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    if (a.stallAfter >= 0) {
      while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  closeSocket(fd);
}

}  // namespace tovra::test
