// The native functions the page calls through the bridge, and their binding.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bridge.hpp"
#include "feed_client.hpp"
#include "journal_store.hpp"
#include "platform/files.hpp"

namespace tovra {

// Hands an allowed web address to the user's browser (platform code).
using UrlOpener = std::function<void(const std::string&)>;

inline constexpr std::size_t kNewsCacheLimit = 16'777'216;
inline constexpr std::size_t kImageTextLimit = 25'165'824;

bool isDateKey(std::string_view s);
bool isImageName(std::string_view s);

// What the functions work on, captured at start-up.
struct NativeContext {
  JournalStore& store;
  std::string newsCachePath;
  std::string imagesPath;
  const FeedClient& feed;
  UrlOpener openUrl;
  // Unix time in nanoseconds, for image names; replaceable in tests.
  std::function<std::int64_t()> clock = fs::unixNanos;
};

// Text or error, for functions with a value and an error result.
struct TextOrError {
  std::string text;
  std::optional<std::string> error;
};

std::string hjLoad(const NativeContext& c);
TextOrError hjSave(const NativeContext& c, std::string_view id, std::string_view doc);
std::string hjLoadNews(const NativeContext& c);
std::optional<std::string> hjSaveNews(const NativeContext& c, std::string_view cache);
void hjOpen(const NativeContext& c, std::string_view address);
TextOrError hjImgSave(const NativeContext& c, std::string_view dateKey, std::string_view base64);
TextOrError hjImgLoad(const NativeContext& c, std::string_view name);
std::optional<std::string> hjImgDelete(const NativeContext& c, std::string_view name);

// Downloads under way; each ends with one completion script in the page.
class Downloads {
 public:
  Downloads(Bridge& bridge, const FeedClient& feed) : bridge_(bridge), feed_(feed) {}
  // Starts the download on a thread of its own and returns at once.
  void start(std::int64_t id, std::string path);
  // Started but whose completion has not run in the page yet (UI thread).
  int underWay() const { return underWay_.load(); }

 private:
  Bridge& bridge_;
  const FeedClient& feed_;
  std::atomic<int> underWay_{0};
};

// Binds the nine functions in their fixed order.
void bindNatives(Bridge& bridge, NativeContext& ctx, Downloads& downloads);

}  // namespace tovra
