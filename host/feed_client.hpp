// Downloads one file of the news feed from its primary source. One client per
// process; any number of downloads may run at once, each on its own thread.
// One implementation per OS: feed_client.cpp (libcurl), and
// platform/windows_feed_client.cpp (WinHTTP); isFeedPath is feed_path.cpp.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "result.hpp"

namespace tovra {

// Whole paths only: "monthly/YYYY-MM.json" (digits) or "calendar.json".
bool isFeedPath(std::string_view path);

class FeedClient {
 public:
  static constexpr long kTimeLimitMs = 25'000;
  static constexpr std::size_t kBodyLimit = 8'388'608;
  static constexpr const char* kUserAgent = "halvek-journal/1.0";

  // `base` ends in "news/"; a file's address is the base followed by its path.
  // `caFile`: PEM certificates to trust instead of the default bundle (tests' own servers); empty: the default.
  explicit FeedClient(std::string base, long timeLimitMs = kTimeLimitMs, std::string caFile = {});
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
  long timeLimitMs_;
  std::string caFile_;
  std::unique_ptr<Shared> shared_;
};

}  // namespace tovra
