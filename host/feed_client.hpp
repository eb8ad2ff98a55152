// Downloads one file of the news feed from its primary source. One client per
// process; any number of downloads may run at once, each on its own thread.
// One implementation per OS: feed_client.cpp (libcurl), and
// platform/windows_feed_client.cpp (WinHTTP); isFeedPath is feed_path.cpp.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace tovra {

// Whole paths only: "monthly/YYYY-MM.json" (digits) or "calendar.json".
bool isFeedPath(std::string_view path);

// The error text of an answer that is not 200: "http 429", followed by
// " (Retry-After: 300)" when the answer's Retry-After header (its value, as
// sent) is a number of seconds, so the page can wait as long as the server asks.
std::string statusError(long status, std::string_view retryAfter);

// Names the calendar site's weekly export, which lives at a fixed address of
// its own rather than under the feed's base.
inline constexpr std::string_view kWeeklyExportPath = "weekly-export";

// The address a download of `path` asks for: the base followed by a feed path,
// or the weekly export's address (when one is set); nothing for any other path.
std::optional<std::string> feedAddress(std::string_view path, const std::string& base,
                                       const std::string& weeklyExport);

class FeedClient {
 public:
  static constexpr long kTimeLimitMs = 25'000;
  static constexpr std::size_t kBodyLimit = 8'388'608;
  static constexpr const char* kUserAgent = "halvek-journal/1.0";

  // `base` ends in "news/"; a file's address is the base followed by its path.
  // `caFile`: PEM certificates to trust instead of the default bundle (tests' own servers); empty: the default.
  // `weeklyExport`: the weekly export's address; empty: that path is not allowed.
  explicit FeedClient(std::string base, long timeLimitMs = kTimeLimitMs, std::string caFile = {},
                      std::string weeklyExport = {});
  ~FeedClient();
  FeedClient(const FeedClient&) = delete;
  FeedClient& operator=(const FeedClient&) = delete;

  // Blocking; safe to call from several threads at once. The body, or the
  // error's text. When `cancel` is given and becomes true, the transfer stops
  // within about a second and fails with "cancelled".
  Result<std::string> fetch(std::string_view path, const std::atomic<bool>* cancel = nullptr) const;

 private:
  struct Shared;  // the HTTP library's own state, shared by all downloads
  std::string base_;
  std::string weeklyExport_;
  long timeLimitMs_;
  std::string caFile_;
  std::unique_ptr<Shared> shared_;
};

}  // namespace tovra
