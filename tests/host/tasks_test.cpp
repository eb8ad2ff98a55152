// The four task natives through the real bridge and a shell whose dialogs the
// test answers: each call is answered at once, each task ends with exactly
// one completion.
#include "tasks.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "fake_shell.hpp"
#include "natives.hpp"
#include "page_scripts.hpp"
#include "temp_dir.hpp"

namespace tovra {
namespace {

using nlohmann::json;

struct TasksTest : ::testing::Test {
  test::TempDir dir;
  std::string data = dir / "data";
  test::FakeShell shell;
  Bridge bridge{shell};
  JournalStore store{data + "/journal.json"};
  FeedClient feed{"http://127.0.0.1:1/"};
  NativeContext ctx{store, data + "/news-cache.json", data + "/images", feed, nullptr, fs::unixNanos};
  Downloads downloads{bridge, feed};
  // 2026-12-16T09:30:00Z, and a local clock on the same day.
  Tasks tasks{bridge, TaskContext{store, data, data + "/images", "1.2.3", [] { return 1'797'413'400'000'000'000; },
                                  [] { return std::string("20261216-130000"); }}};

  TasksTest() {
    (void)fs::makeDirs(data);
    bindNatives(bridge, ctx, downloads, tasks);
  }

  // Sends one call and serves the queue; returns the scripts it brought.
  std::vector<std::string> call(int id, const std::string& method, json params) {
    std::size_t before = shell.scripts.size();
    bridge.handleMessage(json{{"id", id}, {"method", method}, {"params", std::move(params)}}.dump());
    shell.serveWake();
    return {shell.scripts.begin() + static_cast<std::ptrdiff_t>(before), shell.scripts.end()};
  }

  // The completions so far, by task id, after serving the loop until `count`
  // have come (a worker's completion arrives through the queue) or 20 s passed.
  std::multimap<std::int64_t, std::string> completions(std::size_t count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      shell.serveWake();
      std::multimap<std::int64_t, std::string> found;
      for (const auto& s : shell.scripts) {
        constexpr std::string_view head = "window.__hjTaskDone&&window.__hjTaskDone(";
        if (s.rfind(head, 0) == 0) found.emplace(std::stoll(s.substr(head.size())), s);
      }
      if (found.size() >= count || std::chrono::steady_clock::now() > deadline) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  static std::string resolved(int id) {
    return "window._rpc[" + std::to_string(id) + "].resolve(null); window._rpc[" + std::to_string(id) + "] = undefined";
  }
};

TEST_F(TasksTest, EachDialogIsAskedAsTheUserShouldSeeItAndACancelEndsTheTask) {
  using Kind = FileDialog::Kind;
  struct Case {
    const char* method;
    json params;
    Kind kind;
    const char* title;
    const char* name;
    const char* pattern;
  } cases[] = {
      {"hjBackup", {1}, Kind::Save, "پشتیبان\u200cگیری از ژورنال", "tovra-journal-2026-12-16.zip", "*.zip"},
      {"hjRestoreCheck", {2}, Kind::Open, "بازیابی از پشتیبان", "", "*.zip"},
      {"hjSaveText", {3, "csv", "a,b\r\n"}, Kind::Save, "خروجی CSV", "tovra-journal-2026-12-16.csv", "*.csv"},
  };
  for (const auto& c : cases) {
    int id = c.params[0].get<int>();
    shell.scripts.clear();
    shell.dialogs.clear();
    // Answered at once, before the user has chosen anything.
    EXPECT_EQ(call(10 + id, c.method, c.params), std::vector<std::string>{resolved(10 + id)}) << c.method;
    ASSERT_EQ(shell.dialogs.size(), 1u) << c.method;
    const FileDialog& d = shell.dialogs[0].dialog;
    EXPECT_EQ(d.kind, c.kind) << c.method;
    EXPECT_EQ(d.title, c.title) << c.method;
    EXPECT_EQ(d.suggestedName, c.name) << c.method;
    EXPECT_EQ(d.patterns, std::vector<std::string>{c.pattern}) << c.method;
    shell.dialogs[0].done(std::nullopt);
    shell.serveWake();
    EXPECT_EQ(shell.scripts.back(), taskDoneScript(id, false, "cancelled")) << c.method;
  }
  EXPECT_EQ(tasks.underWay(), 0);
}

TEST_F(TasksTest, SavedTextIsWrittenExactlyOverTheChosenFile) {
  // The page's byte-order mark, CR LF, a NUL and Persian text all stay as sent.
  const std::string text = std::string("\xEF\xBB\xBF" "date,note\r\n2026-12-01,\"سود \"\"خوب\"\"\"\r\n") + '\0' + "\n";
  const std::string chosen = dir / "export.csv";
  test::writeAll(chosen, "an older export, longer than the new one ..........................................");
  call(1, "hjSaveText", {7, "csv", text});
  ASSERT_EQ(shell.dialogs.size(), 1u);
  shell.dialogs[0].done(chosen);
  auto done = completions(1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done.begin()->second, taskDoneScript(7, true, json{{"file", chosen}}.dump()));
  EXPECT_EQ(test::readAll(chosen), text);
  EXPECT_FALSE(test::exists(chosen + ".tmp"));

  // A folder that is not there: the write's own error, and nothing made.
  const std::string nowhere = dir / "gone/export.csv";
  call(2, "hjSaveText", {8, "csv", text});
  ASSERT_EQ(shell.dialogs.size(), 2u);
  shell.dialogs[1].done(nowhere);
  done = completions(2);
  ASSERT_EQ(done.count(8), 1u);
  const std::string failed = done.find(8)->second;
  EXPECT_EQ(failed.rfind("window.__hjTaskDone&&window.__hjTaskDone(8,false,\"write: ", 0), 0u) << failed;
  EXPECT_FALSE(test::exists(dir / "gone"));
  EXPECT_EQ(tasks.underWay(), 0);
}

TEST_F(TasksTest, OneTaskAtATimeAndTheSlotIsFreedByItsCompletion) {
  call(1, "hjSaveText", {1, "csv", "x"});
  ASSERT_EQ(shell.dialogs.size(), 1u);
  // While that dialog is open, every other task is refused at once, and asks nothing.
  call(2, "hjBackup", {2});
  call(3, "hjRestoreCheck", {3});
  call(4, "hjRestoreApply", {4, "merge"});
  call(5, "hjSaveText", {5, "csv", "y"});
  EXPECT_EQ(shell.dialogs.size(), 1u);
  auto done = completions(4);
  ASSERT_EQ(done.size(), 4u);
  for (int id : {2, 3, 4, 5}) {
    ASSERT_EQ(done.count(id), 1u) << id;
    EXPECT_EQ(done.find(id)->second.rfind("window.__hjTaskDone&&window.__hjTaskDone(" + std::to_string(id) + ",false,\"busy: ", 0), 0u)
        << done.find(id)->second;
  }
  EXPECT_EQ(tasks.underWay(), 1);

  shell.dialogs[0].done(std::nullopt);
  // Until its completion has run in the page, the task still holds the slot.
  call(6, "hjBackup", {6});
  // Then the slot is free again: the next task runs (and finds no checked archive).
  call(7, "hjRestoreApply", {7, "replace"});
  done = completions(7);
  ASSERT_EQ(done.size(), 7u);
  EXPECT_EQ(done.find(1)->second, taskDoneScript(1, false, "cancelled"));
  EXPECT_EQ(done.find(6)->second.rfind("window.__hjTaskDone&&window.__hjTaskDone(6,false,\"busy: ", 0), 0u);
  EXPECT_EQ(done.find(7)->second, taskDoneScript(7, false, "none: no checked archive to restore"));
  EXPECT_EQ(tasks.underWay(), 0);
}

// The archive natives end to end: backup, check and restore through the
// dialogs, with what each completion reports.
TEST_F(TasksTest, BackupThenCheckThenRestoreThroughTheDialogs) {
  const std::string image = "2024-05-01-1714557600123456700.jpg";
  ASSERT_TRUE(fs::makeDirs(data + "/images"));
  test::writeAll(data + "/images/" + image, "\xFF\xD8\xFF a screenshot");
  call(1, "hjSave", {"j-2024-05-01", json{{"r", "win"}, {"imgs", {image}}}.dump()});
  call(2, "hjSave", {"j-2024-06-02", R"({"r":"loss"})"});
  call(3, "hjSave", {"settings", R"({"start":1000})"});
  const std::string saved = store.all();
  const std::string archive = dir / "backup.zip";
  auto answerNext = [&](std::optional<std::string> path) {
    ASSERT_FALSE(shell.dialogs.empty());
    auto asked = std::move(shell.dialogs.back());
    shell.dialogs.clear();
    asked.done(std::move(path));
  };
  auto result = [&](std::int64_t id, std::size_t count) {
    auto done = completions(count);
    EXPECT_EQ(done.count(id), 1u) << id;
    std::string s = done.count(id) ? done.find(id)->second : "";
    std::string head = "window.__hjTaskDone&&window.__hjTaskDone(" + std::to_string(id) + ",";
    return s.substr(head.size(), s.size() - head.size() - 1);  // ok,"text"
  };
  auto okJson = [](const std::string& outcome) {
    EXPECT_EQ(outcome.rfind("true,", 0), 0u) << outcome;
    return json::parse(json::parse(outcome.substr(outcome.find(',') + 1)).get<std::string>());
  };

  call(4, "hjBackup", {11});
  answerNext(archive);
  json made = okJson(result(11, 1));
  EXPECT_EQ(made["file"], archive);
  EXPECT_EQ(made["days"], 2);
  EXPECT_EQ(made["images"], 1);
  EXPECT_GT(made["bytes"].get<std::uint64_t>(), 0u);
  EXPECT_TRUE(test::exists(archive));

  // The journal moves on after the backup.
  call(5, "hjSave", {"j-2024-06-02", R"({"r":"win"})"});
  call(6, "hjSave", {"j-2024-07-03", R"({"r":"win"})"});

  call(7, "hjRestoreCheck", {12});
  answerNext(archive);
  EXPECT_EQ(okJson(result(12, 2)), (json{{"made", "2026-12-16T09:30:00Z"},
                                         {"version", "1.2.3"},
                                         {"days", 2},
                                         {"images", 1},
                                         {"firstDay", "2024-05-01"},
                                         {"lastDay", "2024-06-02"},
                                         {"bytes", made["bytes"]}}));

  call(8, "hjRestoreApply", {13, "replace"});
  json restored = okJson(result(13, 3));
  EXPECT_EQ(restored["days"], 2);
  EXPECT_TRUE(test::exists(restored["safetyCopy"].get<std::string>())) << restored;
  EXPECT_EQ(store.all(), saved);
  // The archive applied is gone: a second apply has none.
  call(9, "hjRestoreApply", {14, "merge"});
  EXPECT_EQ(result(14, 4), R"(false,"none: no checked archive to restore")");

  // A check that fails drops the archive an earlier check kept.
  call(10, "hjRestoreCheck", {15});
  answerNext(archive);
  EXPECT_EQ(result(15, 5).rfind("true,", 0), 0u);
  test::writeAll(dir / "notes.zip", "not an archive at all");
  call(11, "hjRestoreCheck", {16});
  answerNext(dir / "notes.zip");
  EXPECT_EQ(result(16, 6).rfind(R"(false,"not-zip: )", 0), 0u);
  call(12, "hjRestoreApply", {17, "merge"});
  EXPECT_EQ(result(17, 7), R"(false,"none: no checked archive to restore")");
  EXPECT_EQ(store.all(), saved);
  EXPECT_EQ(tasks.underWay(), 0);
}

// The save dialog lets the user pick any file, journal.json included: a
// backup or CSV written there would replace the journal, and the next start
// would set the zip aside and open an empty journal.
TEST_F(TasksTest, AFileChosenInTheDataFolderIsNeverWritten) {
  const std::string image = "2024-05-01-1714557600123456700.jpg";
  ASSERT_TRUE(fs::makeDirs(data + "/images"));
  ASSERT_TRUE(fs::makeDirs(data + "/backups"));
  test::writeAll(data + "/images/" + image, "\xFF\xD8\xFF a screenshot");
  test::writeAll(data + "/backups/journal-2024-05-01.json", "{}");
  call(1, "hjSave", {"j-2024-05-01", json{{"r", "win"}, {"imgs", {image}}}.dump()});
  std::vector<std::string> chosen = {data + "/journal.json", data + "/images/" + image,
                                     data + "/backups/journal-2024-05-01.json", data + "/new.zip",
                                     dir / "data/images/../journal.json"};
  // The same folder under another name.
  std::error_code linked;
  std::filesystem::create_directory_symlink(data, dir / "link", linked);
  if (!linked) chosen.push_back(dir / "link/journal.json");
  auto filesOf = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(data))
      if (e.is_regular_file()) files[e.path().string()] = test::readAll(e.path().string());
    return files;
  };
  const auto before = filesOf();
  std::int64_t id = 100;
  for (const auto& path : chosen) {
    for (const char* method : {"hjBackup", "hjSaveText"}) {
      shell.dialogs.clear();
      json params = std::string(method) == "hjBackup" ? json{id} : json{id, "csv", "a,b\r\n"};
      call(static_cast<int>(id), method, params);
      ASSERT_EQ(shell.dialogs.size(), 1u) << method;
      shell.dialogs[0].done(path);
      auto done = completions(static_cast<std::size_t>(id - 99));
      ASSERT_EQ(done.count(id), 1u) << method << " " << path;
      const std::string& got = done.find(id)->second;
      EXPECT_EQ(got.rfind("window.__hjTaskDone&&window.__hjTaskDone(" + std::to_string(id) + ",false,\"data-folder: ", 0), 0u)
          << method << " " << path << ": " << got;
      EXPECT_EQ(filesOf(), before) << method << " " << path;
      ++id;
    }
  }
  EXPECT_EQ(tasks.underWay(), 0);
}

TEST_F(TasksTest, ArgumentsTheHostDoesNotKnowRejectTheCallAndStartNothing) {
  struct Case {
    const char* method;
    json params;
    const char* error;
  } cases[] = {
      {"hjRestoreApply", {1, "Replace"}, "invalid mode"},
      {"hjRestoreApply", {2, ""}, "invalid mode"},
      {"hjSaveText", {3, "json", "{}"}, "invalid kind"},
      {"hjSaveText", {4, "CSV", "a"}, "invalid kind"},
      {"hjBackup", {"5"}, nullptr},  // an id that is not a number: the bridge's own refusal
  };
  int callId = 1;
  for (const auto& c : cases) {
    auto scripts = call(callId, c.method, c.params);
    ASSERT_EQ(scripts.size(), 1u) << c.method;
    std::string prefix = "window._rpc[" + std::to_string(callId) + "].reject(";
    EXPECT_EQ(scripts[0].rfind(prefix + (c.error ? "\"" + std::string(c.error) + "\"" : ""), 0), 0u) << scripts[0];
    ++callId;
  }
  EXPECT_TRUE(shell.dialogs.empty());
  EXPECT_TRUE(completions(0).empty());
  EXPECT_EQ(tasks.underWay(), 0);
}

TEST(TaskTimes, UtcIsoToTheSecond) {
  struct Case {
    std::int64_t nanos;
    const char* iso;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1'797'413'400'999'999'999, "2026-12-16T09:30:00Z"},
      {951'782'400'000'000'000, "2000-02-29T00:00:00Z"},
      {4'102'444'799'000'000'000, "2099-12-31T23:59:59Z"},
      {-1, "1969-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(utcIso(c.nanos), c.iso) << c.nanos;
}

}  // namespace
}  // namespace tovra
