// What a web view back-end gives the host core: a page that can post string
// messages to the host, script evaluation, a wake-up of the UI loop from any
// thread, document loading and the loop itself. The GTK/WebKitGTK window and
// the headless pipe shell both implement it; nothing else in the core knows
// which one runs.
//
// The two directions are explicit: the core calls the shell through Shell's
// methods, and the shell reports to the one ShellClient attached to it (the
// bridge), which must stay alive while it is attached.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra {

// What the system clipboard holds that may be a screenshot, as a shell read it.
struct ClipboardContent {
  std::string png;                // an image on the clipboard, encoded as PNG; empty when there is none
  std::vector<std::string> uris;  // else the addresses of copied files (text/uri-list), in their order
};

// The most a clipboard image may be. A shell need not read an image past
// them (it may refuse one before decoding it); the core refuses it anyway.
inline constexpr std::uint64_t kClipboardImageLimit = 64ull << 20;  // bytes of PNG
inline constexpr std::uint32_t kClipboardImageMaxSide = 32767;      // pixels, either side
inline constexpr std::uint64_t kClipboardImageMaxPixels = 100'000'000;

// A file dialog the host asks the user to fill in. The path it gives back is
// the user's own choice; the page never names one.
struct FileDialog {
  enum class Kind { Save, Open } kind = Kind::Save;
  std::string title;
  std::string suggestedName;          // Save: the name the dialog starts with
  std::string filterName;             // what the patterns are called ("ZIP")
  std::vector<std::string> patterns;  // "*.zip"; the first gives a Save its default extension
};

// A desktop notification, as plain text (UTF-8): the back-end escapes it for
// whatever its system's notification service reads as markup.
struct Notification {
  std::string title;
  std::string body;  // lines separated by "\n"
};

class ShellClient {
 public:
  // UI thread: one string message the page posted.
  virtual void onMessage(std::string_view text) = 0;
  // UI thread: the loop woke up because Shell::wake() was called.
  virtual void onWake() = 0;

 protected:
  ~ShellClient() = default;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // UI thread: who hears the page and the wake-ups from now on; nullptr detaches.
  void attach(ShellClient* client) { client_ = client; }

  // UI thread: runs a script in the page without waiting for its outcome.
  virtual void evaluate(const std::string& script) = 0;
  // Any thread: makes the UI loop call the client's onWake soon, whatever state the loop is in.
  virtual void wake() = 0;
  // UI thread: loads the document from a string.
  virtual void load(const std::string& html) = 0;
  // UI thread: serves the page until it is gone.
  virtual void run() = 0;
  // UI thread: asks the system clipboard for an image, or else copied files,
  // without waiting and without running a nested loop (a page call must not
  // start while a native runs). `done` is called once, on the UI thread, at
  // once or from the loop later; it is never called once the shell is gone.
  virtual void readClipboardImage(std::function<void(ClipboardContent)> done) = 0;
  // UI thread: shows a file dialog, modal to the window, and returns at once,
  // without waiting for the user and without a nested loop (a page call must
  // not start while a native runs). `done` gets the chosen path as UTF-8, or
  // nothing when the dialog was cancelled or could not be shown; it is called
  // once, on the UI thread, at once or from the loop later, and never once
  // the shell is gone.
  virtual void chooseFile(const FileDialog& dialog, std::function<void(std::optional<std::string>)> done) = 0;
  // UI thread: shows a desktop notification, with the system's own sound,
  // and returns at once; a system without a notification service drops it.
  // A click on it brings the window to the front, then calls `clicked` on the
  // UI thread (never once the shell is gone).
  virtual void notify(const Notification& note, std::function<void()> clicked) = 0;
  // UI thread: calls `ring` once, on the UI thread, `ms` milliseconds from now
  // (0: at the loop's next turn), in place of the alarm set before; an empty
  // `ring` only cancels that one. Nothing rings once the shell is gone.
  virtual void setAlarm(std::int64_t ms, std::function<void()> ring) = 0;
  // The wall clock that alarms are planned against, in Unix milliseconds; a
  // test shell stands in a clock of its own.
  virtual std::int64_t clockMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
  // UI thread: the file: URIs of the last drop of files on the window, until
  // kDropKept has passed since it (then none). The host reads a dropped file
  // for the page only when it is one of these, so the page can never name
  // another file for it to read.
  std::vector<std::string> droppedFiles(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) const {
    if (dropped_.empty() || now - droppedAt_ > kDropKept) return {};
    return dropped_;
  }
  // The page asks for a drop's file as soon as it hears of the drop.
  static constexpr std::chrono::seconds kDropKept{60};

 protected:
  // For back-ends, on the UI thread: hand a page message or a wake-up to the client.
  void deliverMessage(std::string_view text) {
    if (client_) client_->onMessage(text);
  }
  void deliverWake() {
    if (client_) client_->onWake();
  }
  // For back-ends, on the UI thread, before the page hears of it: files
  // dropped on the window, in place of the last drop's.
  void noteDrop(std::vector<std::string> uris) {
    dropped_ = std::move(uris);
    droppedAt_ = std::chrono::steady_clock::now();
  }

 private:
  ShellClient* client_ = nullptr;
  std::vector<std::string> dropped_;
  std::chrono::steady_clock::time_point droppedAt_;
};

}  // namespace tovra
