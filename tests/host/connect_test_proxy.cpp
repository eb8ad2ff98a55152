/*
 * Runs a small CONNECT proxy on threads. One thread accepts connections and hands each to a
 * worker, which reads the request head, notes the target, dials it and copies bytes until either
 * end closes. The mutex guards the worker list and the recorded targets, which several threads
 * touch. Every wait for input is a 50 ms poll followed by a look at the stop flag, so the
 * destructor can join the threads even while connections sit idle.
 */
#include "connect_test_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string_view>

namespace tovra::test {
namespace {

// A stream socket may take only part of the buffer, so this loops until everything is sent.
// MSG_NOSIGNAL turns a write to a closed peer into a false return instead of a SIGPIPE that would
// end the test process. Size 0 succeeds without a call.
bool sendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A connected socket to "a.b.c.d:port", or -1.
int dial(const std::string& target) {
  std::size_t colon = target.rfind(':');
  if (colon == std::string::npos) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(std::stoi(target.substr(colon + 1))));
  if (::inet_pton(AF_INET, target.substr(0, colon).c_str(), &addr.sin_addr) != 1) return -1;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

ConnectTestProxy::ConnectTestProxy() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listenFd_, 16);
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  // The bind asked for port 0, so the system picked a free one; getsockname is what reveals it for
  // address().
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

ConnectTestProxy::~ConnectTestProxy() {
  stopping_ = true;
  // The accept thread must end first: it is what adds to workers_, so after this join the list can
  // be walked without the lock.
  acceptThread_.join();
  for (auto& w : workers_) w.join();
  ::close(listenFd_);
}

std::string ConnectTestProxy::address() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> ConnectTestProxy::targets() {
  std::lock_guard lock(mu_);
  return targets_;
}

void ConnectTestProxy::serve(int client) {
  std::string in;
  char buf[16384];
  std::size_t end;
  while ((end = in.find("\r\n\r\n")) == std::string::npos) {
    pollfd p{client, POLLIN, 0};
    if (stopping_) break;
    if (::poll(&p, 1, 50) <= 0) continue;
    ssize_t n = ::read(client, buf, sizeof buf);
    if (n <= 0) break;
    in.append(buf, static_cast<std::size_t>(n));
  }
  int upstream = -1;
  if (end != std::string::npos && in.rfind("CONNECT ", 0) == 0) {
    std::string target = in.substr(8, in.find(' ', 8) - 8);
    {
      std::lock_guard lock(mu_);
      // Recorded before dialling, so a target that turns out unreachable is still listed.
      targets_.push_back(target);
    }
    upstream = dial(target);
  }
  if (upstream < 0) {
    constexpr std::string_view refused = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
    sendAll(client, refused.data(), refused.size());
    ::close(client);
    return;
  }
  constexpr std::string_view established = "HTTP/1.1 200 Connection established\r\n\r\n";
  // Bytes the client sent after the CONNECT head already belong to the tunnel.
  std::string early = in.substr(end + 4);
  bool open = sendAll(client, established.data(), established.size()) && sendAll(upstream, early.data(), early.size());
  // Relay until either side ends.
  while (open && !stopping_) {
    pollfd p[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    if (::poll(p, 2, 50) <= 0) continue;
    for (int i = 0; i < 2 && open; ++i) {
      // A hang-up or error is read too: the read then returns 0 or less, which ends the relay.
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(p[i].fd, buf, sizeof buf);
      open = n > 0 && sendAll(p[1 - i].fd, buf, static_cast<std::size_t>(n));
    }
  }
  ::close(upstream);
  ::close(client);
}

}  // namespace tovra::test
