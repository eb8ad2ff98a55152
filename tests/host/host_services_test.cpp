#include "host_services.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fake_shell.hpp"
#include "http_test_server.hpp"
#include "temp_dir.hpp"

namespace tovra {
namespace {

TEST(DataFolder, IsTheBaseJoinedWithTheAppsNameAndCleaned) {
  struct Case {
    const char* appData;
    const char* folder;
  } cases[] = {
      {nullptr, "TovraJournal"},
      {"", "TovraJournal"},
      {".", "TovraJournal"},
#ifdef _WIN32
      {"C:\\Users\\u\\AppData\\Roaming", "C:\\Users\\u\\AppData\\Roaming\\TovraJournal"},
      {"C:/x/zz/../yy//", "C:\\x\\yy\\TovraJournal"},
      {"C:\\x\\", "C:\\x\\TovraJournal"},
      {"C:\\", "C:\\TovraJournal"},
      {"\\\\server\\share\\profile", "\\\\server\\share\\profile\\TovraJournal"},
      {"a/./b", "a\\b\\TovraJournal"},
      {"..\\up", "..\\up\\TovraJournal"},
      // A user name outside the ANSI code page (Persian) stays UTF-8 throughout.
      {"C:\\Users\\\xd8\xb3\xd8\xa7\xd8\xb1\xd8\xa7\\AppData\\Roaming",
       "C:\\Users\\\xd8\xb3\xd8\xa7\xd8\xb1\xd8\xa7\\AppData\\Roaming\\TovraJournal"},
#else
      {"/x/zz/../yy//", "/x/yy/TovraJournal"},
      {"/home/u/.config/", "/home/u/.config/TovraJournal"},
      {"a/./b", "a/b/TovraJournal"},
      {"../up", "../up/TovraJournal"},
      {"/", "/TovraJournal"},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(dataFolder(baseFolder(c.appData)), c.folder) << (c.appData ? c.appData : "unset");
}

// Downloads end before the bridge and the shell they report to: ending them
// stops a stalled transfer and joins its thread, whose completion is then
// already queued, not still on its way.
TEST(Downloads, EndingStopsTransfersAndJoinsTheirThreads) {
  test::HttpTestServer server;
  server.answer("/calendar.json", {200, "[1,2,3]", {}, 2});  // stalls after two bytes
  test::FakeShell shell;
  Bridge bridge(shell);
  FeedClient feed(server.base());  // a 25 s limit: waiting it out would fail the bound below
  auto started = std::chrono::steady_clock::now();
  {
    Downloads downloads(bridge, feed);
    downloads.start(7, "calendar.json");
    while (server.requests().empty() && std::chrono::steady_clock::now() - started < std::chrono::seconds(10))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(shell.wakes, 1);
  shell.serveWake();
  EXPECT_EQ(shell.scripts, std::vector<std::string>{R"(window.__hjFetchDone(7,false,"cancelled"))"});
}

// What a killed backup or restore left (temporary files under their own
// names) is gone once the app has started; everything else stays.
TEST(StartUp, RemovesWhatAKilledBackupOrRestoreLeft) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "images");
  std::filesystem::create_directories(dir / "backups");
  const std::vector<std::string> strays = {"images/2026-06-01-1700000000000000000.jpg.tmp", "backups/before-restore-x.zip.tmp",
                                           "backups/journal-2026-06-01.json.tmp"};
  const std::vector<std::string> kept = {"images/2026-06-01-1700000000000000001.jpg", "images/notes.tmp",
                                         "backups/journal-2026-06-01.json", "journal.json"};
  for (const auto& name : strays) test::writeAll(dir / name, "part");
  for (const auto& name : kept) test::writeAll(dir / name, name == "journal.json" ? "{}" : "whole");
  HostServices services({dir.path(), "http://127.0.0.1:9/news/", "http://127.0.0.1:9/x", {}});
  for (const auto& name : strays) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
}

}  // namespace
}  // namespace tovra
