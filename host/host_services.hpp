// The host's working parts, made at start-up in the same way by the app and by
// the headless bridge tool: the data folder, the journal store, the feed
// client and the nine native functions bound into the bridge.
#pragma once

#include <optional>
#include <string>

#include "bridge.hpp"
#include "feed_client.hpp"
#include "journal_store.hpp"
#include "natives.hpp"

namespace tovra {

// The base folder: the AppData value when set and not empty, else ".".
std::string baseFolder(const char* appData);
// The base folder joined with "TovraJournal".
std::string dataFolder(const std::string& base);

// Makes the data folder ready under the base folder: when no data folder
// exists at all, the folder of the app's former name ("HalvekJournal") is moved
// into place (a failed move is ignored); then the data folder and its missing
// parents are created, mode 0700. Returns the creation's error, or nothing.
std::optional<std::string> prepareDataFolder(const std::string& base);

struct HostSettings {
  std::string dataFolder;       // must exist
  std::string feedBase;         // primary feed source, ends in "news/"
  UrlOpener openUrl;            // how allowed links reach the browser
  long feedTimeLimitMs = FeedClient::kTimeLimitMs;
};

class HostServices {
 public:
  // Opens the store; the rest is made by start(), once a bridge exists.
  explicit HostServices(HostSettings settings);

  // Makes the HTTP client and binds the nine native functions.
  void start(Bridge& bridge);

  JournalStore& store() { return store_; }
  // Downloads started and not yet completed in the page (UI thread).
  int downloadsUnderWay() const { return downloads_ ? downloads_->underWay() : 0; }

 private:
  HostSettings settings_;
  JournalStore store_;
  std::optional<FeedClient> feed_;
  std::optional<NativeContext> ctx_;
  std::optional<Downloads> downloads_;
};

}  // namespace tovra
