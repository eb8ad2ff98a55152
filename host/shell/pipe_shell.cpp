/*
 * Drives the host core from standard input instead of a window, with one poll loop at its centre.
 * The loop hands input lines to the client as page messages or, when they start with "#", treats
 * them as test commands; it also passes on wake-ups that arrive through a pipe, which is how
 * another thread can interrupt the wait. Scripts leave on standard output, clipboard and dialog
 * answers are read from files, and notifications go to a log. Alarms are compared with clockMs(),
 * which a test can hold still.
 */
#include "pipe_shell.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>

#include "../json_text.hpp"
#include "../page_scripts.hpp"
#include "../platform/files.hpp"

namespace tovra {

PipeShell::PipeShell(std::function<bool()> busy, std::string clipboardPng, std::string fileDialogAnswer)
    : busy_(std::move(busy)), clipboardPng_(std::move(clipboardPng)), fileDialogAnswer_(std::move(fileDialogAnswer)) {
  // Both ends are non-blocking: wake() must not stall on a full pipe, and the draining loop in
  // run() ends only because reading an empty pipe fails instead of waiting.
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
  // Standard output into a pipe is buffered in blocks, so without the flush the reader could wait
  // for a script that is still held here.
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

void PipeShell::notify(const Notification& note, std::function<void()> clicked) {
  if (notifyLog_.empty()) return;
  // Callbacks are kept after a click, so the N in "#click N" stays fixed for the whole run and the
  // same notification can be clicked twice.
  clicks_.push_back(std::move(clicked));
  (void)fs::appendLine(notifyLog_, "{\"title\":" + json::quote(note.title) + ",\"body\":" + json::quote(note.body) +
                                       ",\"clock\":" + std::to_string(clockMs()) + "}");
}

void PipeShell::setAlarm(std::int64_t ms, std::function<void()> ring) {
  alarm_ = std::move(ring);
  // With the test clock at 1000, an alarm of 500 ms is due at 1500: "#clock 1499" leaves it set
  // and "#clock 1500" rings it. Negative delays count as 0.
  alarmAt_ = clockMs() + std::max<std::int64_t>(ms, 0);
}

std::int64_t PipeShell::clockMs() const { return testClock_ ? *testClock_ : Shell::clockMs(); }

void PipeShell::ringIfDue() {
  if (!alarm_ || alarmAt_ > clockMs()) return;
  // The slot is emptied before the call, so the callback can set the next alarm without it being
  // wiped afterwards.
  auto ring = std::move(alarm_);
  alarm_ = nullptr;
  ring();
}

void PipeShell::control(std::string_view line) {
  // The whole rest of the line must be a number: "#clock 12x" gives nothing and ends up reported
  // as unknown.
  auto number = [&](std::string_view prefix) -> std::optional<std::int64_t> {
    if (line.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::int64_t n = 0;
    auto rest = line.substr(prefix.size());
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
    if (ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
    return n;
  };
  if (auto ms = number("#clock "); ms && testClock_) {
    testClock_ = *ms;
    ringIfDue();
  } else if (auto n = number("#click "); n && *n >= 1 && static_cast<std::size_t>(*n) <= clicks_.size()) {
    (void)fs::appendLine(notifyLog_, "{\"click\":" + std::to_string(*n) + "}");
    if (auto& clicked = clicks_[static_cast<std::size_t>(*n - 1)]) clicked();
  } else if (line.substr(0, 6) == "#drop ") {
    drop(line.substr(6));
  } else {
    std::fprintf(stderr, "tovra-bridge: unknown test line\n");
  }
}

void PipeShell::drop(std::string_view words) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0; at < words.size();) {
    std::size_t end = std::min(words.find(' ', at), words.size());
    if (end > at) parts.push_back(words.substr(at, end - at));
    // Runs of spaces yield no empty words: "3  4 u" splits into "3", "4" and "u".
    at = end + 1;
  }
  int x = 0, y = 0;
  auto number = [](std::string_view s, int& n) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    return ec == std::errc() && end == s.data() + s.size();
  };
  if (parts.size() < 3 || !number(parts[0], x) || !number(parts[1], y)) {
    std::fprintf(stderr, "tovra-bridge: unknown test line\n");
    return;
  }
  std::vector<std::string> files;
  for (std::size_t i = 2; i < parts.size(); ++i)
    if (parts[i].substr(0, 5) == "file:") files.emplace_back(parts[i]);
  if (files.empty()) return;
  // Recorded first, because the page may ask for a dropped file as soon as the script tells it of
  // the drop.
  noteDrop(files);
  evaluate(dropFilesScript(files, x, y));
}

void PipeShell::run() {
  auto deliver = [this](std::string_view line) {
    if (!line.empty() && line[0] == '#') control(line);
    else deliverMessage(line);
  };
  std::string pending;
  bool inputOpen = true;
  for (;;) {
    if (!inputOpen && !busy_()) {
      // Run whatever is still queued, then stop when nothing more is owed.
      deliverWake();
      // Asked again because the client's onWake may have started new work. A pending alarm alone
      // does not keep the loop alive.
      if (!busy_()) return;
    }
    pollfd fds[2] = {{wakeFds_[0], POLLIN, 0}, {inputOpen ? STDIN_FILENO : -1, POLLIN, 0}};
    // An alarm due rings at once; a later one by the real clock when the poll
    // times out, by the test's clock when a line moves it.
    int timeout = -1;
    if (alarm_) {
      std::int64_t left = alarmAt_ - clockMs();
      // The cap, about 12 days, keeps the wait within an int; a longer one is simply recomputed on
      // the next turn.
      timeout = left <= 0 ? 0 : testClock_ ? -1 : static_cast<int>(std::min<std::int64_t>(left, 1 << 30));
    }
    if (::poll(fds, 2, timeout) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents & POLLIN) {
      char buf[256];
      // Drained before the client is told, so a wake-up sent during onWake leaves a new byte for
      // the next poll.
      while (::read(wakeFds_[0], buf, sizeof buf) > 0) {
      }
      deliverWake();
    }
    // A closed pipe may report only POLLHUP; reading then returns 0, which is how the end of input
    // is noticed.
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char buf[65536];
      ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        inputOpen = false;
        if (!pending.empty()) deliver(pending);
        pending.clear();
        continue;
      }
      // Only the new bytes can hold a line end: long lines (whole images) arrive in many reads.
      std::size_t searchFrom = pending.size();
      pending.append(buf, static_cast<std::size_t>(n));
      std::size_t start = 0;
      // If "ab" is pending and "c\nd" arrives, the search starts at 2, finds the end at 3,
      // delivers "abc" and leaves "d" for the next read.
      for (std::size_t nl; (nl = pending.find('\n', searchFrom)) != std::string::npos; start = searchFrom = nl + 1) {
        std::string_view line(pending.data() + start, nl - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        deliver(line);
      }
      pending.erase(0, start);
    }
    ringIfDue();
  }
}

}  // namespace tovra
