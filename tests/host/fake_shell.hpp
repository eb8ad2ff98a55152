// A shell that records what the core asks of it, for tests without a page.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace tovra::test {

struct FakeShell : Shell {
  std::vector<std::string> scripts;
  std::atomic<int> wakes{0};
  void evaluate(const std::string& script) override { scripts.push_back(script); }
  void wake() override { ++wakes; }
  void load(const std::string&) override {}
  void run() override {}
  // Clipboard reads asked for and not answered yet; a test answers them.
  std::vector<std::function<void(ClipboardContent)>> clipboardReads;
  void readClipboardImage(std::function<void(ClipboardContent)> done) override {
    clipboardReads.push_back(std::move(done));
  }
  // File dialogs asked for and not answered yet; a test answers them.
  struct DialogAsked {
    FileDialog dialog;
    std::function<void(std::optional<std::string>)> done;
  };
  std::vector<DialogAsked> dialogs;
  void chooseFile(const FileDialog& dialog, std::function<void(std::optional<std::string>)> done) override {
    dialogs.push_back({dialog, std::move(done)});
  }
  // Notifications shown, with their click; the alarm set (ms < 0: none) and the clock.
  struct Shown {
    Notification note;
    std::function<void()> clicked;
  };
  std::vector<Shown> notes;
  void notify(const Notification& note, std::function<void()> clicked) override { notes.push_back({note, std::move(clicked)}); }
  std::int64_t alarmMs = -1;
  std::function<void()> alarm;
  void setAlarm(std::int64_t ms, std::function<void()> ring) override {
    alarm = std::move(ring);
    alarmMs = alarm ? ms : -1;
  }
  std::int64_t now = 0;
  std::int64_t clockMs() const override { return now; }
  // What the loop does when a wake-up arrives.
  void serveWake() { deliverWake(); }
  // Files dropped on the window.
  void drop(std::vector<std::string> uris) { noteDrop(std::move(uris)); }
};

}  // namespace tovra::test
