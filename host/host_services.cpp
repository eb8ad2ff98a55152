#include "host_services.hpp"

#include "platform/files.hpp"

namespace tovra {

std::string baseFolder(const char* appData) {
  if (appData == nullptr || *appData == '\0') return ".";
  return appData;
}

std::string dataFolder(const std::string& base) { return fs::join(base, "TovraJournal"); }

HostServices::HostServices(HostSettings settings)
    : settings_(std::move(settings)), store_(fs::join(settings_.dataFolder, "journal.json")) {}

void HostServices::start(Bridge& bridge) {
  feed_.emplace(settings_.feedBase, settings_.feedTimeLimitMs);
  ctx_.emplace(NativeContext{store_, fs::join(settings_.dataFolder, "news-cache.json"),
                             fs::join(settings_.dataFolder, "images"), *feed_, settings_.openUrl, fs::unixNanos});
  downloads_.emplace(bridge, *feed_);
  bindNatives(bridge, *ctx_, *downloads_);
}

}  // namespace tovra
