// A tiny HTTP/1.1 server on loopback for the feed client's tests. Each path is
// answered as scripted; every request's head is kept for inspection.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovra::test {

struct Answer {
  int status = 200;
  std::string body;
  std::vector<std::string> headers;  // extra header lines, without CRLF
  // Send the headers and this many body bytes, then stall until the server stops.
  long stallAfter = -1;
  // Sent as it is ahead of the answer: interim blocks such as
  // "HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n".
  std::string interim = {};
};

// The answer's status line, header lines, Content-Length and blank line.
std::string answerHead(const Answer& a);

class HttpTestServer {
 public:
  HttpTestServer();
  ~HttpTestServer();

  void answer(const std::string& path, Answer a);
  // "http://127.0.0.1:port/"
  std::string base() const;
  // Request heads received so far (request line and header lines).
  std::vector<std::string> requests();

 private:
  // Sockets as the system numbers them (a SOCKET on Windows, an int elsewhere).
  using Socket = std::intptr_t;
  void serve(Socket fd);
  Socket listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  std::vector<std::thread> workers_;
  std::mutex mu_;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> requests_;
};

}  // namespace tovra::test
