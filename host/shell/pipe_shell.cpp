#include "pipe_shell.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "../json_text.hpp"
#include "../platform/files.hpp"

namespace tovra {

PipeShell::PipeShell(std::function<bool()> busy, std::string clipboardPng, std::string fileDialogAnswer)
    : busy_(std::move(busy)), clipboardPng_(std::move(clipboardPng)), fileDialogAnswer_(std::move(fileDialogAnswer)) {
  if (::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) std::perror("pipe");
}

PipeShell::~PipeShell() {
  ::close(wakeFds_[0]);
  ::close(wakeFds_[1]);
}

void PipeShell::evaluate(const std::string& script) {
  std::string line = json::quote(script);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void PipeShell::wake() {
  // A full pipe already holds a wake-up, which is all that is needed.
  char b = 1;
  (void)!::write(wakeFds_[1], &b, 1);
}

void PipeShell::readClipboardImage(std::function<void(ClipboardContent)> done) {
  ClipboardContent content;
  if (!clipboardPng_.empty()) {
    fs::ReadResult read = fs::readFile(clipboardPng_);
    if (read.status == fs::ReadResult::Status::Ok) content.png = std::move(read.data);
  }
  done(std::move(content));
}

void PipeShell::chooseFile(const FileDialog&, std::function<void(std::optional<std::string>)> done) {
  std::optional<std::string> path;
  if (!fileDialogAnswer_.empty()) {
    fs::ReadResult read = fs::readFile(fileDialogAnswer_);
    if (read.status == fs::ReadResult::Status::Ok) {
      std::string line = read.data.substr(0, read.data.find('\n'));
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) path = std::move(line);
    }
  }
  done(std::move(path));
}

void PipeShell::run() {
  std::string pending;
  bool inputOpen = true;
  for (;;) {
    if (!inputOpen && !busy_()) {
      // Run whatever is still queued, then stop when nothing more is owed.
      deliverWake();
      if (!busy_()) return;
    }
    pollfd fds[2] = {{wakeFds_[0], POLLIN, 0}, {inputOpen ? STDIN_FILENO : -1, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents & POLLIN) {
      char buf[256];
      while (::read(wakeFds_[0], buf, sizeof buf) > 0) {
      }
      deliverWake();
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char buf[65536];
      ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        inputOpen = false;
        if (!pending.empty()) deliverMessage(pending);
        pending.clear();
        continue;
      }
      // Only the new bytes can hold a line end: long lines (whole images) arrive in many reads.
      std::size_t searchFrom = pending.size();
      pending.append(buf, static_cast<std::size_t>(n));
      std::size_t start = 0;
      for (std::size_t nl; (nl = pending.find('\n', searchFrom)) != std::string::npos; start = searchFrom = nl + 1) {
        std::string_view line(pending.data() + start, nl - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        deliverMessage(line);
      }
      pending.erase(0, start);
    }
  }
}

}  // namespace tovra
