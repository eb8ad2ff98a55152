// The Windows platform layer under Wine: command-line quoting, the URL
// handler's arguments, the single-instance mutex, the data folder and its
// legacy move, UTF-16 paths and the environment.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../host/error_of.hpp"
#include "../host/temp_dir.hpp"
#include "child_process.hpp"
#include "host_services.hpp"
#include "natives.hpp"
#include "platform/files.hpp"
#include "platform/windows_process.hpp"
#include "platform/windows_text.hpp"
#include "platform/windows_message_box.hpp"
#include "app_texts.hpp"
#include "platform/windows_url_opener.hpp"

namespace tovra {
namespace {

namespace stdfs = std::filesystem;
using win::narrow;
using win::widen;

const std::wstring kHelper = test::programFolder() + L"\\tovra-test-helper.exe";

// A path of the core's (UTF-8) as the file system names it.
stdfs::path onDisk(const std::string& path) { return stdfs::path(widen(path)); }

std::vector<std::wstring> splitCommandLine(const std::wstring& line) {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> out(args, args + count);
  LocalFree(args);
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  return out;
}

TEST(CommandLine, EveryArgumentReadsBackUnchanged) {
  const std::wstring arguments[] = {
      L"https://www.forexfactory.com/calendar?day=may1.2024&week=1",
      L"",
      L"a b",
      L"a\"b",
      L"\"",
      L"a\\",
      L"a\\\\",
      L"a\\\"b",
      L"a b\\",
      L"a b\\\\",
      L"\\\\server\\share\\",
      L"tab\there",
      L"line\nbreak",
      L"^&|<>%PATH%!x!",
      L"\x0633\x0644\x0627\x0645 \x062f\x0646\x06cc\x0627",
  };
  for (const auto& argument : arguments) {
    std::wstring line = win::commandLine(L"C:\\Program Files\\app.exe", {L"first", argument});
    auto split = splitCommandLine(line);
    ASSERT_EQ(split.size(), 3u) << narrow(line);
    EXPECT_EQ(split[0], L"C:\\Program Files\\app.exe");
    EXPECT_EQ(split[1], L"first");
    EXPECT_EQ(split[2], argument) << narrow(line);
  }
}

TEST(CommandLine, QuotesOnlyWhatNeedsIt) {
  struct Case {
    const wchar_t* argument;
    const wchar_t* quoted;
  } cases[] = {
      // Every link the host lets through is RFC 3986 text: no blank, no quotation mark.
      {L"https://t.me/a%20b?q=1&r=(x);y='z'#top", L"https://t.me/a%20b?q=1&r=(x);y='z'#top"},
      {L"a\\b", L"a\\b"},
      {L"", L"\"\""},
      {L"a b", L"\"a b\""},
      {L"a\"b", L"\"a\\\"b\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},
      {L"a b\\", L"\"a b\\\\\""},
  };
  for (const auto& c : cases) EXPECT_EQ(win::quoteArgument(c.argument), c.quoted) << narrow(c.argument);
}

// hjOpen as the app binds it, with the URL handler replaced by a stand-in
// that records how it was started.
TEST(UrlHandler, GetsExactlyTheAllowedAddressAsItsOwnArgument) {
  test::TempDir dir;
  const std::string record = dir / "record.txt";
  ASSERT_TRUE(SetEnvironmentVariableW(L"TOVRA_RECORD_FILE", widen(record).c_str()));
  JournalStore store(dir / "journal.json");
  FeedClient feed("http://127.0.0.1:1/");
  int started = 0;
  NativeContext ctx{store, dir / "news-cache.json", dir / "images", feed, [&](const std::string& url) {
                      ++started;
                      EXPECT_TRUE(win::startUrlHandler(kHelper, url));
                    }};
  struct Case {
    const char* address;
    const char* handed;  // nullptr: the handler is not started
  } cases[] = {
      {"https://www.forexfactory.com/calendar?day=may1.2024&week=1",
       "https://www.forexfactory.com/calendar?day=may1.2024&week=1"},
      {"HTTPS://t.me/tovrajournal", "https://t.me/tovrajournal"},
      {"https://www.instagram.com/tovra.journal/?a=(x);b='y'&c=%22%20", "https://www.instagram.com/tovra.journal/?a=(x);b='y'&c=%22%20"},
      {"https://user:pw@t.me/x#frag", "https://user:pw@t.me/x#frag"},
      {"http://t.me/x", nullptr},
      {"https://t.me/a b", nullptr},
      {"https://t.me/\"x\" & calc", nullptr},
      {"https://evil.com/t.me", nullptr},
  };
  for (const auto& c : cases) {
    stdfs::remove(onDisk(record));
    started = 0;
    hjOpen(ctx, c.address);
    if (!c.handed) {
      EXPECT_EQ(started, 0) << c.address;
      continue;
    }
    ASSERT_EQ(started, 1) << c.address;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!stdfs::exists(onDisk(record)) && std::chrono::steady_clock::now() < until) Sleep(20);
    auto got = lines(test::readAll(record));
    ASSERT_EQ(got.size(), 3u) << c.address;
    EXPECT_EQ(got[1], "url.dll,FileProtocolHandler");
    EXPECT_EQ(got[2], c.handed);
    // rundll32 passes the rest of its line after the entry's name on as it is.
    std::string tail = std::string(" url.dll,FileProtocolHandler ") + c.handed;
    ASSERT_GE(got[0].size(), tail.size());
    EXPECT_EQ(got[0].substr(got[0].size() - tail.size()), tail) << got[0];
  }
  SetEnvironmentVariableW(L"TOVRA_RECORD_FILE", nullptr);
}

TEST(UrlHandler, IsTheSystemsOwnRundll32) {
  std::wstring program = win::systemProgram(L"rundll32.exe");
  wchar_t system[MAX_PATH];
  UINT n = GetSystemDirectoryW(system, MAX_PATH);
  EXPECT_EQ(program, std::wstring(system, n) + L"\\rundll32.exe");
}

// Wine draws every box left to right whatever it is asked, so what the boxes
// ask of Windows is checked here: a Persian text right to left and aligned
// right, any other as it is.
TEST(Boxes, PersianTextsAreAskedRightToLeft) {
  struct Case {
    std::string text;
    platform::BoxIcon icon;
    UINT flags;
  } cases[] = {
      {"tovra journal \xd8\xa7\xd8\xb2 \xd9\x82\xd8\xa8\xd9\x84 \xd8\xa8\xd8\xa7\xd8\xb2 \xd8\xa7\xd8\xb3\xd8\xaa.", platform::BoxIcon::Information,
       MB_OK | MB_ICONINFORMATION | MB_RTLREADING | MB_RIGHT},
      {std::string(texts::kWebView2Missing), platform::BoxIcon::Error, MB_OK | MB_ICONERROR | MB_RTLREADING | MB_RIGHT},
      {"no display", platform::BoxIcon::Error, MB_OK | MB_ICONERROR},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::boxFlags(c.text, c.icon), c.flags) << c.text;
}

// Each copy is a process of its own, as the app is: the helper claims the
// lock exactly as start-up does, the session's mutex or the data folder's lock.
TEST(SingleInstance, OneCopyAtATimeAndTheLockEndsWithItsProcess) {
  test::TempDir dir;
  std::string folder = dir.path() + "\\\xd8\xaf\xd8\xa7\xd8\xaf\xd9\x87";
  ASSERT_TRUE(stdfs::create_directories(onDisk(folder)));
  for (std::wstring claim : {win::quoteArgument(kHelper) + L" claim",
                             win::quoteArgument(kHelper) + L" claim " + win::quoteArgument(widen(folder))}) {
    SCOPED_TRACE(narrow(claim));
    test::Child first(claim, {}, {}, true);
    ASSERT_TRUE(first.started());
    EXPECT_EQ(first.readLine(std::chrono::seconds(20)), "first");

    test::Child second(claim, {}, {}, true);
    EXPECT_EQ(second.readLine(std::chrono::seconds(20)), "already running");
    second.closeInput();
    EXPECT_TRUE(second.ended(20000));

    // Killed, not closed: the system releases the lock with the process.
    first.kill();
    test::Child third(claim, {}, {}, true);
    EXPECT_EQ(third.readLine(std::chrono::seconds(20)), "first");
  }
}

// The data folder under a fake %AppData% whose path is outside the ANSI code
// page (a Persian user name), so every step goes through UTF-16.
TEST(DataFolder, LegacyMoveAndCreationUnderAFakeAppData) {
  enum class Stands { Nothing, Folder, File };
  struct Case {
    const char* what;
    bool legacy;           // "HalvekJournal" with a journal in it
    Stands data;           // what stands at "TovraJournal" beforehand
    bool ok;               // the data folder is ready afterwards
    bool journalMoved;     // the legacy journal is now in the data folder
  } cases[] = {
      {"only the legacy folder", true, Stands::Nothing, true, true},
      {"both folders", true, Stands::Folder, true, false},
      {"a file in the way", true, Stands::File, false, false},
      {"neither", false, Stands::Nothing, true, false},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    std::string base = dir.path() + "\\\xda\xa9\xd8\xa7\xd8\xb1\xd8\xa8\xd8\xb1\\AppData\\Roaming";
    ASSERT_TRUE(stdfs::create_directories(onDisk(base)));
    std::string legacy = base + "\\HalvekJournal";
    std::string folder = dataFolder(base);
    ASSERT_EQ(folder, base + "\\TovraJournal");
    if (c.legacy) {
      stdfs::create_directories(onDisk(legacy + "\\images"));
      ASSERT_TRUE(fs::writeFile(legacy + "\\journal.json", "{\"a\":1}").ok());
    }
    if (c.data == Stands::Folder) stdfs::create_directory(onDisk(folder));
    if (c.data == Stands::File) {
      ASSERT_TRUE(fs::writeFile(folder, "not a folder").ok());
    }

    auto prepared = prepareDataFolder(base);
    EXPECT_EQ(prepared.ok(), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_NE(prepared.error().find(folder), std::string::npos) << prepared.error();
    }
    EXPECT_EQ(stdfs::is_directory(onDisk(folder)), c.ok) << c.what;
    EXPECT_EQ(stdfs::exists(onDisk(folder + "\\journal.json")), c.journalMoved) << c.what;
    EXPECT_EQ(stdfs::exists(onDisk(folder + "\\images")), c.journalMoved) << c.what;
    // What is not moved is left alone.
    EXPECT_EQ(stdfs::exists(onDisk(legacy + "\\journal.json")), c.legacy && !c.journalMoved) << c.what;
  }
}

TEST(DataFolder, MissingParentsAreMade) {
  test::TempDir dir;
  std::string base = dir.path() + "\\a\\b\\c";
  ASSERT_TRUE(prepareDataFolder(base).ok());
  EXPECT_TRUE(stdfs::is_directory(onDisk(base + "\\TovraJournal")));
}

TEST(Files, NamesOutsideTheAnsiCodePageRoundTrip) {
  test::TempDir dir;
  std::string folder = dir.path() + "\\\xd8\xaa\xd8\xb5\xd9\x88\xdb\x8c\xd8\xb1";  // "تصویر"
  ASSERT_TRUE(fs::makeDirs(folder).ok());
  std::string file = fs::join(folder, "\xd8\xb1\xd9\x88\xd8\xb2.jpg");
  ASSERT_TRUE(fs::writeFile(file, std::string("\xFF\xD8\xFF\x00", 4)).ok());
  // The name on disk is the UTF-16 form of the UTF-8 name, not its bytes read as ANSI.
  EXPECT_TRUE(stdfs::exists(stdfs::path(dir.path()) / L"\x062a\x0635\x0648\x06cc\x0631" / L"\x0631\x0648\x0632.jpg"));
  auto read = fs::readFile(file);
  ASSERT_EQ(read.status, fs::ReadResult::Status::Ok);
  EXPECT_EQ(read.data, std::string("\xFF\xD8\xFF\x00", 4));
}

TEST(Files, FailuresNameThePathAndTheSystemsReason) {
  test::TempDir dir;
  std::string missing = fs::join(dir.path(), "missing.jpg");
  auto read = fs::readFile(missing);
  EXPECT_EQ(read.status, fs::ReadResult::Status::Missing);
  EXPECT_EQ(read.error, "open " + missing + ": " + win::errorText(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(test::errorOf(fs::removeFile(missing)), "remove " + missing + ": " + win::errorText(ERROR_FILE_NOT_FOUND));

  bool exists = false;
  std::string once = fs::join(dir.path(), "once");
  ASSERT_TRUE(fs::writeNewFile(once, "1", exists).ok());
  EXPECT_FALSE(exists);
  EXPECT_FALSE(fs::writeNewFile(once, "2", exists).ok());
  EXPECT_TRUE(exists);
  EXPECT_EQ(test::readAll(once), "1");

  // A move replaces a file, durably or not, but never a folder.
  std::string target = fs::join(dir.path(), "target");
  for (bool durable : {false, true}) {
    ASSERT_TRUE(fs::writeFile(once, durable ? "durable" : "plain").ok());
    ASSERT_TRUE(fs::replace(once, target, durable).ok());
    EXPECT_EQ(test::readAll(target), durable ? "durable" : "plain");
  }
  std::string folder = fs::join(dir.path(), "folder");
  ASSERT_TRUE(fs::makeDirs(folder).ok());
  ASSERT_TRUE(fs::writeFile(once, "x").ok());
  EXPECT_FALSE(fs::replace(once, folder).ok());
  EXPECT_TRUE(fs::isDir(folder));

  EXPECT_EQ(fs::pathState(missing), fs::PathState::Missing);
  EXPECT_EQ(fs::pathState(fs::join(missing, "below")), fs::PathState::Missing);
  EXPECT_EQ(fs::pathState(folder), fs::PathState::Present);
}

TEST(Environment, VariablesAreReadAsUtf8) {
  const wchar_t* name = L"TOVRA_TEST_VARIABLE";
  ASSERT_TRUE(SetEnvironmentVariableW(name, L"C:\\Users\\\x0633\x0627\x0631\x0627\\AppData\\Roaming"));
  EXPECT_EQ(fs::environmentVariable("TOVRA_TEST_VARIABLE"),
            "C:\\Users\\\xd8\xb3\xd8\xa7\xd8\xb1\xd8\xa7\\AppData\\Roaming");
  ASSERT_TRUE(SetEnvironmentVariableW(name, L""));
  EXPECT_EQ(fs::environmentVariable("TOVRA_TEST_VARIABLE"), "");
  ASSERT_TRUE(SetEnvironmentVariableW(name, nullptr));
  EXPECT_EQ(fs::environmentVariable("TOVRA_TEST_VARIABLE"), std::nullopt);
}

}  // namespace
}  // namespace tovra
