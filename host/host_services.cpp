#include "host_services.hpp"

#include "backup.hpp"
#include "daily_copies.hpp"

#include "build_config.hpp"
#include "platform/files.hpp"

namespace tovra {

std::string baseFolder(const char* appData) {
  if (appData == nullptr || *appData == '\0') return ".";
  return appData;
}

std::string dataFolder(const std::string& base) { return fs::clean(fs::join(base, "TovraJournal")); }

Result<> prepareDataFolder(const std::string& base) {
  std::string folder = dataFolder(base);
  std::string legacy = fs::clean(fs::join(base, "HalvekJournal"));
  // Only a data folder that is certainly absent is replaced; anything else
  // (a folder, a file, an unreadable entry) leaves the legacy folder alone.
  if (fs::pathState(folder) == fs::PathState::Missing && fs::isDir(legacy)) (void)fs::replace(legacy, folder);
  return fs::makeDirs(folder);
}

HostServices::HostServices(HostSettings settings)
    : settings_(std::move(settings)), store_(fs::join(settings_.dataFolder, "journal.json"), backup::dailyCopies()) {
  // A restore or backup that a kill or a power cut ended midway leaves
  // temporary files beside the live ones; the folder is ours alone by now
  // (its lock was taken first), so nothing of another copy is touched.
  backup::removeStrays(settings_.dataFolder);
}

HostServices::Running HostServices::start(Bridge& bridge) {
  feed_.emplace(settings_.feedBase, settings_.feedTimeLimitMs, std::string(), settings_.weeklyExport);
  ctx_.emplace(NativeContext{store_, fs::join(settings_.dataFolder, "news-cache.json"),
                             fs::join(settings_.dataFolder, "images"), *feed_, settings_.openUrl, fs::unixNanos});
  alerts_.emplace(bridge);
  bindAlerts(bridge, *alerts_);
  downloads_.emplace(bridge, *feed_);
  tasks_.emplace(bridge, TaskContext{store_, settings_.dataFolder, ctx_->imagesPath, kAppVersion});
  bindNatives(bridge, *ctx_, *downloads_, *tasks_);
  return Running(*this);
}

}  // namespace tovra
