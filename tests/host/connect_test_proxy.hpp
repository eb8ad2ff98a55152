// An https proxy on loopback for the feed client's tests: it takes
// "CONNECT host:port", answers "200 Connection established" and then relays
// bytes both ways. Only IPv4 literal hosts are reached.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovra::test {

class ConnectTestProxy {
 public:
  ConnectTestProxy();
  ~ConnectTestProxy();
  ConnectTestProxy(const ConnectTestProxy&) = delete;
  ConnectTestProxy& operator=(const ConnectTestProxy&) = delete;

  // "http://127.0.0.1:port", the form the https_proxy setting takes.
  std::string address() const;
  // The "host:port" of every CONNECT received so far.
  std::vector<std::string> targets();

 private:
  void serve(int fd);
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  std::vector<std::thread> workers_;
  std::mutex mu_;
  std::vector<std::string> targets_;
};

}  // namespace tovra::test
