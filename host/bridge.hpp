// The host side of the page bridge: the table of native functions, request
// decoding, result shaping, reply scripts and the dispatch queue onto the UI
// thread.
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

#include "shell/shell.hpp"

namespace tovra {

enum class ParamKind { Text, Integer };
using Arg = std::variant<std::string, std::int64_t>;

// One result of a native function: a value, or an error slot that holds an
// error text when present and nothing when absent.
struct Result {
  bool isError = false;
  nlohmann::json value;
  std::optional<std::string> error;

  static Result of(nlohmann::json v) { return {false, std::move(v), std::nullopt}; }
  static Result err(std::optional<std::string> e) { return {true, nullptr, std::move(e)}; }
};
using Results = std::vector<Result>;

struct Native {
  std::vector<ParamKind> params;
  int resultCount = 0;  // as declared; more than two cannot be bound
  std::function<Results(std::vector<Arg>&)> fn;
};

// A decoded request: the call id, the method name and the raw JSON arguments.
struct Decoded {
  std::int64_t id = 0;
  std::string method;
  std::vector<nlohmann::json> params;
};

class Bridge {
 public:
  explicit Bridge(Shell& shell);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Registers a native function under a name, replacing an earlier one.
  // Returns an error text when it cannot be bound; then nothing is registered.
  std::optional<std::string> bind(const std::string& name, Native native);

  // UI thread: handles one page message; its reply goes through the queue.
  void handleMessage(std::string_view text);

  // The reply script for one message, or nothing when the message is not a
  // request (that is written to standard error and never answered).
  std::optional<std::string> reply(std::string_view text);

  // Any thread: queues work for the UI thread and wakes its loop.
  void dispatch(std::function<void()> work);

  // UI thread, on wake-up: runs everything queued so far, in order.
  void drain();

  // UI thread: runs a script in the page (through the shell).
  void evaluate(const std::string& script) { shell_.evaluate(script); }

 private:
  Shell& shell_;
  std::mutex mu_;  // guards natives_ and queue_
  std::map<std::string, Native, std::less<>> natives_;
  std::vector<std::function<void()>> queue_;
};

// Request decoding with the protocol's rules; an error text when it fails.
std::variant<Decoded, std::string> decodeRequest(std::string_view text);

// The reply for shaped results: either a value to resolve with or an error text.
std::variant<nlohmann::json, std::string> shapeResults(const Results& results);

}  // namespace tovra
