// The host side of the page bridge: the table of native functions, request
// decoding, reply scripts and the dispatch queue onto the UI thread.
//
// Threads: dispatch() may be called from any thread. Everything else runs on
// the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "result.hpp"
#include "shell/shell.hpp"

namespace tovra {

enum class ParamKind { Text, Integer };
using Arg = std::variant<std::string, std::int64_t>;
using Args = std::vector<Arg>;

// What a native function answers: the value to resolve the call with (null
// when it has none), or the error text to reject it with.
using Reply = Result<nlohmann::json>;

struct Native {
  std::vector<ParamKind> params;
  std::function<Reply(const Args&)> fn;
};

// A decoded request: the call id, the method name and the raw JSON arguments
// (an array).
struct Request {
  std::int64_t id = 0;
  std::string method;
  nlohmann::json params = nlohmann::json::array();
};

class Bridge : private ShellClient {
 public:
  // Attaches itself to the shell for as long as it lives.
  explicit Bridge(Shell& shell);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Registers a native function under a name, replacing an earlier one.
  // Returns an error text when it cannot be bound; then nothing is registered.
  Result<> bind(const std::string& name, Native native);

  // UI thread: handles one page message; its reply goes through the queue.
  void handleMessage(std::string_view text);

  // The reply script for one message. Nothing only when the message carries no
  // call id that could be read (it is reported on standard error instead);
  // every request with an id gets exactly one reply, a rejection when it
  // cannot be decoded or its function fails in any way.
  std::optional<std::string> reply(std::string_view text);

  // Any thread: queues work for the UI thread and wakes its loop.
  void dispatch(std::function<void()> work);

  // UI thread, on wake-up: runs everything queued so far, in order.
  void drain();

  // UI thread: runs a script in the page (through the shell).
  void evaluate(const std::string& script) { shell_.evaluate(script); }
  // UI thread: a desktop notification, an alarm and the clock they are planned by (see Shell).
  void notify(const Notification& note, std::function<void()> clicked) { shell_.notify(note, std::move(clicked)); }
  void setAlarm(std::int64_t ms, std::function<void()> ring) { shell_.setAlarm(ms, std::move(ring)); }
  std::int64_t clockMs() const { return shell_.clockMs(); }
  // UI thread: asks the shell for the clipboard's image (see Shell::readClipboardImage).
  void readClipboardImage(std::function<void(ClipboardContent)> done) { shell_.readClipboardImage(std::move(done)); }
  // UI thread: shows a file dialog (see Shell::chooseFile).
  void chooseFile(const FileDialog& dialog, std::function<void(std::optional<std::string>)> done) {
    shell_.chooseFile(dialog, std::move(done));
  }
  // UI thread: the last drop's files while they are kept (see Shell::droppedFiles).
  std::vector<std::string> droppedFiles() const { return shell_.droppedFiles(); }

 private:
  void onMessage(std::string_view text) override { handleMessage(text); }
  void onWake() override { drain(); }
  Reply call(const Request& req);

  Shell& shell_;
  std::mutex mu_;  // guards natives_ and queue_
  std::map<std::string, Native, std::less<>> natives_;
  std::vector<std::function<void()>> queue_;
};

// Request decoding with the protocol's rules; the error text when it fails.
// Nothing outside input chooses can recurse deeply: the text is scanned with an
// explicit stack first, and arguments nested deeper than json::kMaxDepth are refused.
Result<Request> decodeRequest(std::string_view text);

// The call id of a message that decodeRequest refused, when one can be read:
// the message is a JSON object whose "id" is a 64-bit integer or absent (0).
std::optional<std::int64_t> requestId(std::string_view text);

}  // namespace tovra
