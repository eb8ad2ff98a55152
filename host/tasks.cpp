/*
 * Takes a page request through up to three stages: begin claims the single slot, withPath asks for
 * a file where one is needed, and runOnWorker does the slow part on a thread. Failures and results
 * alike go to complete, which queues the closing script on the bridge. The slot, the count of open
 * tasks and the checked archive sit in a shared State, so queued completions can still reach them
 * after the Tasks object is destroyed. A restore takes two calls: checkRestore leaves its archive
 * in that State and applyRestore takes it out.
 */
#include "tasks.hpp"

#include <chrono>
#include <cstdio>
#include <exception>

#include "app_texts.hpp"
#include "page_scripts.hpp"

namespace tovra {
namespace {

using Json = nlohmann::json;

// YYYY-MM-DD from YYYYMMDD-HHMMSS.
std::string dateOf(std::string_view stamp) {
  // A stamp too short to hold a date gives an empty one; this also keeps the substr calls below
  // from throwing.
  if (stamp.size() < 8) return "";
  return std::string(stamp.substr(0, 4)) + "-" + std::string(stamp.substr(4, 2)) + "-" + std::string(stamp.substr(6, 2));
}

FileDialog saveDialog(const char* title, std::string_view stamp, const std::string& ext, const char* filterName) {
  FileDialog d;
  d.kind = FileDialog::Kind::Save;
  d.title = title;
  std::string date = dateOf(stamp);
  // Stamp 20261216-095007 with "zip" gives tovra-journal-2026-12-16.zip; without a date it is
  // tovra-journal.zip.
  d.suggestedName = "tovra-journal" + (date.empty() ? "" : "-" + date) + "." + ext;
  d.filterName = filterName;
  d.patterns = {"*." + ext};
  return d;
}

// A path need not be UTF-8 on Linux: its bytes that are not become U+FFFD
// rather than failing the result.
std::string textOf(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

FileDialog backupDialog(std::string_view localStamp) { return saveDialog(texts::kBackupTitle, localStamp, "zip", "ZIP"); }

FileDialog restoreDialog() {
  FileDialog d;
  d.kind = FileDialog::Kind::Open;
  d.title = texts::kRestoreTitle;
  d.filterName = "ZIP";
  d.patterns = {"*.zip"};
  return d;
}

FileDialog csvDialog(std::string_view localStamp) { return saveDialog(texts::kCsvTitle, localStamp, "csv", "CSV"); }

std::string utcIso(std::int64_t unixNanos) {
  using namespace std::chrono;
  // floor rounds towards the past, so times before 1970 come out right: -1 ns becomes second -1,
  // 1969-12-31T23:59:59Z, where truncation would give 1970-01-01T00:00:00Z.
  auto t = floor<seconds>(sys_time<nanoseconds>(nanoseconds(unixNanos)));
  auto day = floor<days>(t);
  year_month_day date(day);
  hh_mm_ss time(t - day);
  // 64 bits of nanoseconds only reach from 1677 to 2262, so the year has four digits and the text
  // is 20 characters long.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return buf;
}

Tasks::Tasks(Bridge& bridge, TaskContext context) : bridge_(bridge), ctx_(std::move(context)) {}

Tasks::~Tasks() {
  life_.reset();
  // Worker closures use ctx_ through `this`, so each thread must end before the members go.
  // joinFinished removes the workers it joins, so none is joined twice.
  for (auto& w : workers_) w.thread.join();
}

void Tasks::joinFinished() {
  std::erase_if(workers_, [](Worker& w) {
    // The flag is set once the worker has queued its completion, so the join waits only for the
    // thread to wind down.
    if (!*w.done) return false;
    w.thread.join();
    return true;
  });
}

void Tasks::complete(std::int64_t id, bool ok, const std::string& text, bool ends, OnSuccess onSuccess) {
  // The closure may run after this object is gone: it holds only the bridge
  // (whose queue it is in) and the shared state.
  try {
    bridge_.dispatch([&bridge = bridge_, state = state_, script = taskDoneScript(id, ok, text), ends,
                      onSuccess = std::move(onSuccess)] {
      // The result is stored and the slot freed before the script runs, so a page that answers it
      // by starting another task is not told "busy".
      if (onSuccess) onSuccess(*state);
      if (ends) state->busy = false;
      --state->underWay;
      bridge.evaluate(script);
    });
  } catch (...) {
    // Not even the completion could be queued: nothing is owed any more, and
    // the slot is free for the next task.
    if (ends) state_->busy = false;
    // This can run on a worker thread, which is one reason the counter and the flag are atomic.
    // onSuccess is not called here, as it may only touch State on the UI thread.
    --state_->underWay;
  }
}

bool Tasks::begin(std::int64_t id) {
  ++state_->underWay;
  if (state_->busy.exchange(true)) {
    // `ends` is false because the slot belongs to the other task; releasing it here would let a
    // third one in beside it. The count raised above is still taken back by complete.
    complete(id, false, "busy: another backup, restore or export is under way", false);
    return false;
  }
  return true;
}

void Tasks::withPath(std::int64_t id, const FileDialog& dialog, std::function<void(std::string path)> start) {
  std::weak_ptr<int> life = life_;
  auto answered = [this, life, id, start = std::move(start)](std::optional<std::string> path) {
    // Has to come before any use of `this`, which dangles once life_ has gone.
    if (life.expired()) return;
    if (!path) return complete(id, false, "cancelled", true);
    try {
      start(std::move(*path));
    } catch (const std::exception& e) {
      complete(id, false, std::string("internal: ") + e.what(), true);
    }
  };
  try {
    // The task is already counted and holds the slot, so an exception from here must still end it.
    bridge_.chooseFile(dialog, std::move(answered));
  } catch (const std::exception& e) {
    complete(id, false, std::string("internal: ") + e.what(), true);
  }
}

void Tasks::runOnWorker(std::int64_t id, Work work, OnSuccess onSuccess) {
  // Clears away the threads of earlier tasks, so workers_ does not grow with each one.
  joinFinished();
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto run = [this, id, work = std::move(work), onSuccess = std::move(onSuccess), done]() mutable {
    // Nothing may escape a thread (it would end the process), and the task
    // ends with exactly one completion.
    try {
      Result<Json> r = work();
      if (r) complete(id, true, textOf(*r), true, std::move(onSuccess));
      else complete(id, false, r.error(), true);
    } catch (const std::exception& e) {
      complete(id, false, std::string("internal: ") + e.what(), true);
    }
    *done = true;
  };
  try {
    // If the push threw with the thread already started, destroying that joinable thread would end
    // the process.
    workers_.reserve(workers_.size() + 1);  // so that the push below cannot throw
    workers_.push_back({std::thread(std::move(run)), done});
  } catch (const std::exception& e) {
    complete(id, false, std::string("internal: ") + e.what(), true);
  }
}

Result<> Tasks::outsideDataFolder(const std::string& path) const {
  if (backup::insideDataFolder(path, ctx_.dataFolder))
    return Error{"data-folder: " + path + " is in the app's data folder " + ctx_.dataFolder};
  return {};
}

void Tasks::backUp(std::int64_t id) {
  if (!begin(id)) return;
  // The suggested name takes the local date when the dialog opens, the archive the UTC time when
  // the worker writes it, so the two can show different days.
  withPath(id, backupDialog(ctx_.localStamp()), [this, id](std::string path) {
    runOnWorker(id, [this, path]() -> Result<Json> {
      if (auto refused = outsideDataFolder(path); !refused) return Error{refused.error()};
      auto made = backup::writeArchive(ctx_.store.fileText(), ctx_.imagesFolder, path, ctx_.version,
                                       utcIso(ctx_.clock()));
      if (!made) return Error{made.error()};
      return Json{{"file", path}, {"days", made->days}, {"images", made->images}, {"bytes", made->bytes}};
    });
  });
}

void Tasks::checkRestore(std::int64_t id) {
  if (!begin(id)) return;
  // Whatever this check finds, an apply must never take an archive the user
  // looked at before it.
  state_->kept.reset();
  withPath(id, restoreDialog(), [this, id](std::string path) {
    // Carries the archive from the worker to the completion on the UI thread. It is shared because
    // std::function needs closures that can be copied.
    auto checked = std::make_shared<std::optional<backup::Checked>>();
    runOnWorker(
        id,
        [path, checked]() -> Result<Json> {
          auto r = backup::checkArchive(path);
          if (!r) return Error{r.error()};
          const backup::Summary& s = r->summary;
          // `s` refers into `r`, so its values go into the JSON before `r` is moved from.
          Json summary{{"made", s.made},         {"version", s.version}, {"days", s.days},  {"images", s.images},
                       {"firstDay", s.firstDay}, {"lastDay", s.lastDay}, {"bytes", s.bytes}};
          *checked = std::move(r).value();
          return summary;
        },
        [checked](State& state) { state.kept = std::move(*checked); });
  });
}

void Tasks::applyRestore(std::int64_t id, backup::Mode mode) {
  if (!begin(id)) return;
  if (!state_->kept) return complete(id, false, "none: no checked archive to restore", true);
  auto checked = std::make_shared<backup::Checked>(std::move(*state_->kept));
  // A moved-from optional still counts as holding a value; only the reset makes the next apply
  // answer "none".
  state_->kept.reset();
  runOnWorker(id, [this, checked, mode]() -> Result<Json> {
    auto restored = backup::restoreArchive(ctx_.store, ctx_.dataFolder, *checked, mode, ctx_.version,
                                           utcIso(ctx_.clock()));
    if (!restored) return Error{restored.error()};
    return Json{{"days", restored->days}, {"images", restored->images}, {"safetyCopy", restored->safetyCopy}};
  });
}

void Tasks::saveCsv(std::int64_t id, std::string text) {
  if (!begin(id)) return;
  // Shared so that the nested closures pass on a pointer and not copies of a text that may be
  // large.
  auto shared = std::make_shared<const std::string>(std::move(text));
  withPath(id, csvDialog(ctx_.localStamp()), [this, id, shared](std::string path) {
    runOnWorker(id, [this, path, shared]() -> Result<Json> {
      if (auto refused = outsideDataFolder(path); !refused) return Error{refused.error()};
      if (auto written = fs::replaceContent(path, *shared, true); !written) return Error{"write: " + written.error()};
      return Json{{"file", path}};
    });
  });
}

}  // namespace tovra
