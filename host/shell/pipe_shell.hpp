// A headless shell for tests: page messages arrive one per line on standard
// input, and every script the host runs in the page is written to standard
// output as one JSON string per line, in evaluation order. Input lines that
// start with "#" are the test's own (a clock, a click on a notification, a
// drop of files).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell.hpp"

namespace tovra {

class PipeShell : public Shell {
 public:
  // `busy` tells whether work is still owed to the page after the input ends
  // (downloads whose completions have not run yet). `clipboardPng` names a
  // file whose bytes stand for an image on the clipboard, read at each ask
  // (tests only); without it the clipboard holds no image. `fileDialogAnswer`
  // names a file read at each file dialog (tests only): its first line is the
  // path the user chose; an empty or missing file, or none named, is a cancel.
  explicit PipeShell(std::function<bool()> busy, std::string clipboardPng = {}, std::string fileDialogAnswer = {});
  ~PipeShell() override;

  void evaluate(const std::string& script) override;
  void wake() override;
  void load(const std::string&) override {}
  // Serves the input until it ends, then waits until nothing is owed.
  void run() override;
  // Answers at once: the file's bytes as the clipboard's PNG, or nothing.
  void readClipboardImage(std::function<void(ClipboardContent)> done) override;
  // Answers at once from the answer file.
  void chooseFile(const FileDialog& dialog, std::function<void(std::optional<std::string>)> done) override;
  // Appends the notification to the notification log as one JSON line
  // {"title","body","clock"}; none is kept without a log.
  void notify(const Notification& note, std::function<void()> clicked) override;
  void setAlarm(std::int64_t ms, std::function<void()> ring) override;
  std::int64_t clockMs() const override;

  // Tests only. The notification log: a file that each notification is
  // appended to, and each click on one ({"click": n}). An input line
  // "#click N" clicks the N-th notification shown (from 1).
  void logNotifications(std::string file) { notifyLog_ = std::move(file); }
  // Tests only: a clock of the test's own from now on, at `ms` (Unix ms). It
  // stands still until an input line "#clock MS" sets it; alarms ring by it.
  void useClock(std::int64_t ms) { testClock_ = ms; }

 private:
  std::function<bool()> busy_;
  std::string clipboardPng_;
  std::string fileDialogAnswer_;
  int wakeFds_[2] = {-1, -1};
  // The lines of the input that are the test's own, not the page's.
  void control(std::string_view line);
  // "#drop X Y URI...": files dropped on the window at that point, as the
  // Linux window takes them: the file: URIs among them become the last drop
  // and go to the page's __hjDropFiles.
  void drop(std::string_view words);
  void ringIfDue();
  std::string notifyLog_;
  std::vector<std::function<void()>> clicks_;
  std::optional<std::int64_t> testClock_;
  std::function<void()> alarm_;
  std::int64_t alarmAt_ = 0;  // by clockMs()
};

}  // namespace tovra
