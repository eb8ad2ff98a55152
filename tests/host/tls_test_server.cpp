/*
 * Runs an openssl child process as an https server on loopback, working out of a temporary folder.
 * start() has one openssl run write the key and certificate there, then launches a second and
 * reads its output until the port is known. answer() writes into that same folder, the child's
 * working directory, so responses can be added while it runs. stop() undoes whatever part of
 * start() was reached.
 */
#include "tls_test_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace tovra::test {
namespace {

constexpr auto kReadyLimit = std::chrono::seconds(15);

// Starts `openssl` with the arguments in `dir`, standard output to `outFd`
// (-1: /dev/null), standard input and error from and to /dev/null.
pid_t spawnOpenssl(const std::filesystem::path& dir, std::vector<std::string> args, int outFd) {
  // The insert comes before argv is filled, since it moves the strings that argv points into.
  args.insert(args.begin(), "openssl");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start openssl");
  return pid;
}

}  // namespace

TlsTestServer::TlsTestServer() {
  try {
    start();
  } catch (...) {
    // A constructor that throws gets no destructor call, so the partial start is undone here.
    stop();
    throw;
  }
}

TlsTestServer::~TlsTestServer() { stop(); }

void TlsTestServer::start() {
  // mkdtemp fills in the X's in place; dir_ is set only once the folder exists, so stop() removes
  // nothing else.
  std::string dir = (std::filesystem::temp_directory_path() / "tovra-tls-XXXXXX").string();
  if (!::mkdtemp(dir.data())) throw std::runtime_error("cannot make a temporary folder");
  dir_ = dir;

  pid_t req = spawnOpenssl(dir_,
                           {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                            "-keyout", "key.pem", "-out", "cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1",
                            "-addext", "subjectAltName=IP:127.0.0.1"},
                           -1);
  int status = 0;
  if (::waitpid(req, &status, 0) != req || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("openssl req could not make a certificate");

  int out[2];
  // Close-on-exec leaves the child only its copy on descriptor 1. With the parent's write end
  // closed too, read() returns 0 if the child exits early.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  outFd_ = out[0];
  // Port 0: the server picks a free port and names it in its "ACCEPT 127.0.0.1:PORT" line.
  try {
    pid_ = spawnOpenssl(dir_, {"s_server", "-HTTP", "-accept", "127.0.0.1:0", "-cert", "cert.pem", "-key", "key.pem"},
                        out[1]);
  } catch (...) {
    ::close(out[1]);
    throw;
  }
  ::close(out[1]);

  std::string text;
  auto deadline = std::chrono::steady_clock::now() + kReadyLimit;
  while (true) {
    std::size_t at = text.find("ACCEPT ");
    std::size_t eol = at == std::string::npos ? at : text.find('\n', at);
    if (eol != std::string::npos) {
      port_ = std::atoi(text.c_str() + text.rfind(':', eol) + 1);
      break;
    }
    // Worked out anew each round, so the limit covers the whole wait and not each read.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{outFd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
      throw std::runtime_error("openssl s_server did not get ready: " + text);
    char buf[256];
    ssize_t n = ::read(outFd_, buf, sizeof buf);
    if (n <= 0) throw std::runtime_error("openssl s_server ended: " + text);
    text.append(buf, static_cast<std::size_t>(n));
  }
}

void TlsTestServer::stop() {
  // The guard matters: kill() with -1 would signal every process it may.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (outFd_ >= 0) ::close(outFd_);
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

void TlsTestServer::answer(const std::string& path, const Answer& a) {
  // Without its leading slash "/a/b" lands in dir_; an absolute path would replace dir_
  // altogether.
  std::filesystem::path file = dir_ / path.substr(1);
  std::filesystem::create_directories(file.parent_path());
  std::string head = answerHead(a);
  // s_server ends each connection after one answer: say so, so the client never reuses it.
  head.insert(head.size() - 2, "Connection: close\r\n");
  std::ofstream(file, std::ios::binary) << a.interim << head << a.body;
}

std::string TlsTestServer::base() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

// Being self-signed, the server's certificate is also the one that vouches for it.
std::string TlsTestServer::caFile() const { return (dir_ / "cert.pem").string(); }

}  // namespace tovra::test
