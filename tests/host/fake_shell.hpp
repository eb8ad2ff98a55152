// A shell that records what the core asks of it, for tests without a page.
#pragma once

#include <atomic>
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
  // What the loop does when a wake-up arrives.
  void serveWake() { deliverWake(); }
};

}  // namespace tovra::test
