// The host's working parts, made at start-up in the same way by the app and by
// the headless bridge tool: the data folder, the journal store, the feed
// client and the native functions bound into the bridge.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "alerts.hpp"
#include "bridge.hpp"
#include "feed_client.hpp"
#include "journal_store.hpp"
#include "natives.hpp"

namespace tovra {

// The base folder: the AppData value when set and not empty, else ".".
std::string baseFolder(const char* appData);
// The base folder joined with "TovraJournal", cleaned lexically (with the base
// "." it is the relative path "TovraJournal").
std::string dataFolder(const std::string& base);

// Makes the data folder ready under the base folder: when no data folder
// exists at all, the folder of the app's former name ("HalvekJournal") is moved
// into place (a failed move is ignored); then the data folder and its missing
// parents are created, mode 0700. Fails with the creation's error.
Result<> prepareDataFolder(const std::string& base);

struct HostSettings {
  std::string dataFolder;       // must exist
  std::string feedBase;         // primary feed source, ends in "news/"
  std::string weeklyExport;     // the calendar site's weekly export
  UrlOpener openUrl;            // how allowed links reach the browser
  long feedTimeLimitMs = FeedClient::kTimeLimitMs;
};

class HostServices {
 public:
  // Opens the store; the rest is made by start(), once a bridge exists.
  explicit HostServices(HostSettings settings);

  // While it lives, downloads and tasks may run. Its end stops the downloads,
  // waits for the task under way and joins their threads, so keep it after
  // the bridge and the shell (declare it later): then it ends before them and
  // no thread outlives what it uses.
  class Running {
   public:
    explicit Running(HostServices& services) : services_(&services) {}
    Running(Running&& other) noexcept : services_(std::exchange(other.services_, nullptr)) {}
    Running& operator=(Running&&) = delete;
    ~Running() {
      if (!services_) return;
      services_->alerts_.reset();
      services_->downloads_.reset();
      services_->tasks_.reset();
    }

   private:
    HostServices* services_;
  };

  // Makes the HTTP client and binds the native functions.
  [[nodiscard]] Running start(Bridge& bridge);

  // Downloads and tasks started and not yet completed in the page (UI thread).
  int workUnderWay() const {
    return (downloads_ ? downloads_->underWay() : 0) + (tasks_ ? tasks_->underWay() : 0);
  }

 private:
  HostSettings settings_;
  JournalStore store_;
  std::optional<FeedClient> feed_;
  std::optional<NativeContext> ctx_;
  std::optional<Alerts> alerts_;
  std::optional<Downloads> downloads_;
  std::optional<Tasks> tasks_;
};

}  // namespace tovra
