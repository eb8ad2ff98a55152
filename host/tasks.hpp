// The page's longer jobs behind a file dialog: saving a backup archive,
// checking one and restoring it, and saving a text the page made (CSV).
//
// Each is a task: its call is answered at once, and the task ends with
// exactly one completion script, window.__hjTaskDone(id, ok, text), through
// the bridge's dispatch queue. `text` is the result as a JSON text when ok,
// else "code: detail" (the codes of backup.hpp, plus "busy" and "none"); a
// dialog the user closed ends the task with "cancelled".
//
// Threads: every method runs on the UI thread. Archive work and file writes
// run on a worker thread that this object owns and joins on destruction.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "backup.hpp"
#include "bridge.hpp"
#include "journal_store.hpp"
#include "platform/files.hpp"

namespace tovra {

// The most text hjSaveText writes.
inline constexpr std::size_t kSavedTextLimit = 64ull << 20;

// The dialogs of the tasks; `localStamp` is fs::localStamp()'s form
// (YYYYMMDD-HHMMSS), whose date goes into the suggested name.
FileDialog backupDialog(std::string_view localStamp);
FileDialog restoreDialog();
FileDialog csvDialog(std::string_view localStamp);

// Unix time in nanoseconds as a UTC ISO time to the second: 2026-12-16T09:50:07Z.
std::string utcIso(std::int64_t unixNanos);

struct TaskContext {
  JournalStore& store;
  std::string dataFolder;
  std::string imagesFolder;
  std::string version;  // the app's, written into archives
  // Replaceable in tests: the time archives are stamped with, and the local
  // date in suggested names.
  std::function<std::int64_t()> clock = fs::unixNanos;
  std::function<std::string()> localStamp = fs::localStamp;
};

class Tasks {
 public:
  Tasks(Bridge& bridge, TaskContext context);
  // Waits for the task under way, if any: archive work is never cut off.
  ~Tasks();
  Tasks(const Tasks&) = delete;
  Tasks& operator=(const Tasks&) = delete;

  // One task runs at a time, from its call to its completion: a call while
  // one runs ends at once with "busy: ...".

  // Save dialog, then the journal and its screenshots into an archive there:
  // {"file", "days", "images", "bytes"} (bytes: the files unpacked).
  void backUp(std::int64_t id);
  // Open dialog, then every check of the archive: its summary {"made",
  // "version", "days", "images", "firstDay", "lastDay", "bytes"}. An archive
  // that passes is kept for applyRestore; a check drops the one kept before.
  void checkRestore(std::int64_t id);
  // Restores the kept archive: {"days", "images", "safetyCopy"}; "none: ..."
  // when none is kept. The kept archive is dropped whatever the outcome.
  void applyRestore(std::int64_t id, backup::Mode mode);
  // Save dialog for a CSV file, then `text` exactly as given, durably: {"file"}.
  void saveCsv(std::int64_t id, std::string text);

  // Tasks called whose completion has not run in the page yet.
  int underWay() const { return state_->underWay.load(); }

 private:
  // What completions still touch after this object is gone.
  struct State {
    std::atomic<int> underWay{0};
    std::atomic<bool> busy{false};
    std::optional<backup::Checked> kept;  // the archive the last check passed (UI thread)
  };
  using Work = std::function<Result<nlohmann::json>()>;
  using OnSuccess = std::function<void(State&)>;  // UI thread, before the completion runs

  // Counts the task and claims the one slot; false (the task already
  // answered "busy") when another task holds it.
  bool begin(std::int64_t id);
  // Shows the dialog; a chosen path goes to `start`, a cancel ends the task.
  void withPath(std::int64_t id, const FileDialog& dialog, std::function<void(std::string path)> start);
  void runOnWorker(std::int64_t id, Work work, OnSuccess onSuccess = {});
  // Any thread: queues the task's completion; `ends` releases the slot.
  void complete(std::int64_t id, bool ok, const std::string& text, bool ends, OnSuccess onSuccess = {});
  void joinFinished();
  // A file the user chose to write, refused when it is in the data folder
  // (the save dialog lets the user pick journal.json itself).
  Result<> outsideDataFolder(const std::string& path) const;

  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  Bridge& bridge_;
  TaskContext ctx_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  // A dialog answered after this object is gone finds it expired.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  std::vector<Worker> workers_;
};

}  // namespace tovra
