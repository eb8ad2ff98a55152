// Downloads one file of the news feed from its primary source. One client per
// process; any number of downloads may run at once, each on its own thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tovra {

// Whole paths only: "monthly/YYYY-MM.json" (digits) or "calendar.json".
bool isFeedPath(std::string_view path);

struct FeedResult {
  bool ok = false;
  std::string text;  // the body when ok, the error's text when not
};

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

  // Blocking; safe to call from several threads at once.
  FeedResult fetch(std::string_view path) const;

 private:
  struct Shared;
  std::string base_;
  long timeLimitMs_;
  std::string caFile_;
  const char* redirectProtocols_ = "http,https";  // "https" when the base is https
  std::unique_ptr<Shared> shared_;
};

}  // namespace tovra
