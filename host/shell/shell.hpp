// What a web view back-end gives the host core: a page that can post string
// messages to the host, script evaluation, a wake-up of the UI loop from any
// thread, document loading and the loop itself. The GTK/WebKitGTK window and
// the headless pipe shell both implement it; nothing else in the core knows
// which one runs.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tovra {

class Shell {
 public:
  virtual ~Shell() = default;

  // Called by the back-end on the UI thread for every string message the page posts.
  std::function<void(std::string_view)> onMessage;
  // Called by the back-end on the UI thread after wake() was called.
  std::function<void()> onWake;

  // UI thread: runs a script in the page without waiting for its outcome.
  virtual void evaluate(const std::string& script) = 0;
  // Any thread: makes the UI loop call onWake soon, whatever state the loop is in.
  virtual void wake() = 0;
  // UI thread: loads the document from a string.
  virtual void load(const std::string& html) = 0;
  // UI thread: serves the page until it is gone.
  virtual void run() = 0;
};

}  // namespace tovra
