// An https server on loopback for the feed client's tests: `openssl s_server`
// in its web mode, with a self-signed certificate for 127.0.0.1 made at start.
// Each path is a file holding a whole response, so it is answered as scripted.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "http_test_server.hpp"

namespace tovra::test {

class TlsTestServer {
 public:
  // Throws std::runtime_error when the server cannot be made ready in time.
  TlsTestServer();
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  // Stall is not offered; every answer closes its connection.
  void answer(const std::string& path, const Answer& a);
  // "https://127.0.0.1:port/"
  std::string base() const;
  // The certificate to trust (PEM).
  std::string caFile() const;

 private:
  void start();
  void stop();
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int outFd_ = -1;  // the server's standard output, kept open so its writes never fail
  int port_ = 0;
};

}  // namespace tovra::test
