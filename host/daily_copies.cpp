#include "daily_copies.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "backup.hpp"
#include "platform/files.hpp"

namespace tovra::backup {
namespace {

// The folder a path names its file in ("." for a bare name).
std::string folderOf(const std::string& path) {
#ifdef _WIN32
  auto sep = path.find_last_of("/\\");
#else
  auto sep = path.find_last_of('/');
#endif
  if (sep == std::string::npos) return ".";
  return sep == 0 ? path.substr(0, 1) : path.substr(0, sep);
}

std::string systemDate() {
  std::string stamp = fs::localStamp();  // YYYYMMDD-HHMMSS
  return stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2);
}

// journal-YYYY-MM-DD.json, the name of a daily copy.
bool isDailyCopyName(std::string_view name) {
  constexpr std::string_view head = "journal-", tail = ".json";
  if (name.size() != head.size() + 10 + tail.size() || !name.starts_with(head) || !name.ends_with(tail)) return false;
  std::string_view date = name.substr(head.size(), 10);
  for (std::size_t i = 0; i < date.size(); ++i) {
    bool dash = i == 4 || i == 7;
    if (dash ? date[i] != '-' : (date[i] < '0' || date[i] > '9')) return false;
  }
  return true;
}

// The copy of the journal at `path` for `day`.
void copyDaily(const std::string& path, const std::string& day) {
  // Never over a copy made earlier that day: it holds the journal as the day began.
  std::string folder = fs::join(folderOf(path), kFolder);
  std::string copy = fs::join(folder, "journal-" + day + ".json");
  if (fs::pathState(copy) != fs::PathState::Missing) return;
  fs::ReadResult read = fs::readFile(path);
  // A journal without documents is not worth a day's place among the copies.
  auto blank = [](std::string_view text) {
    constexpr std::string_view space = " \n\r\t";
    auto first = text.find_first_not_of(space), last = text.find_last_not_of(space);
    return first == std::string_view::npos ||
           (last == first + 1 && text[first] == '{' && text[last] == '}');
  };
  if (read.status == fs::ReadResult::Status::Missing || (read.status == fs::ReadResult::Status::Ok && blank(read.data)))
    return;
  // A copy that fails never stops the save; the log says why.
  Result<> done = read.status == fs::ReadResult::Status::Ok ? Result<>() : Error{read.error};
  if (done) done = fs::makeDirs(folder);
  if (done) done = fs::replaceContent(copy, read.data, true);
  if (!done) {
    std::fprintf(stderr, "tovra journal: daily copy not made: %s\n", done.error().c_str());
    return;
  }
  // Keeps the newest kDailyCopies; their names sort by date.
  auto names = fs::listNames(folder);
  if (!names) return;
  std::vector<std::string> copies;
  for (auto& name : *names)
    if (isDailyCopyName(name)) copies.push_back(std::move(name));
  std::sort(copies.begin(), copies.end());
  for (std::size_t i = 0; i + kDailyCopies < copies.size(); ++i)
    (void)fs::removeFile(fs::join(folder, copies[i]));
}

}  // namespace

JournalStore::BeforeWrite dailyCopies(std::function<std::string()> localDate) {
  if (!localDate) localDate = systemDate;
  // Once a day at most: `done` is the day whose copy was last seen to or
  // tried. The store calls its hook under its lock, one call at a time.
  return [localDate = std::move(localDate), done = std::string()](const std::string& path) mutable {
    std::string day = localDate();
    if (day == done) return;
    done = day;
    copyDaily(path, day);
  };
}

}  // namespace tovra::backup
