// The real tovra-journal.exe under Wine, up to the boxes it shows before any
// page exists: each scenario starts it with its own %AppData%, reads the
// message box it shows (text and icon, from the box's own controls), presses
// OK and checks how it ended and what it left in the data folder.
//
// Wine has no WebView2 runtime, so every start that gets past the data folder
// ends at the box naming the runtime; a stand-in runtime (fake_webview2_runtime),
// registered the way the runtime's installer registers itself, serves the
// scenarios that go further. The app is started alone, as it ships: no
// loader DLL beside it, except where a case puts one there.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "../host/temp_dir.hpp"
#include "app_texts.hpp"
#include "app_version.h"
#include "child_process.hpp"
#include "document.hpp"
#include "platform/message_box.hpp"
#include "platform/windows_process.hpp"
#include "platform/windows_text.hpp"

namespace tovra {
namespace {

namespace stdfs = std::filesystem;
using win::narrow;
using win::widen;

const std::wstring kApp = test::programFolder() + L"\\tovra-journal.exe";
const std::wstring kFakeRuntime = test::programFolder() + L"\\fake-runtime\\EmbeddedBrowserWebView.dll";
// Where the runtime's updater records the stable channel's folder.
const std::wstring kRuntimeKey = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// Wine's own reg.exe, as an installer would leave things; its output is kept from the test's.
bool reg(const std::wstring& arguments) {
  test::Child child(L"reg.exe " + arguments, {}, {}, true);
  child.closeInput();
  if (!child.started()) return false;
  while (!child.ended(50)) child.readLine(std::chrono::milliseconds(0));
  return child.exitCode() == 0u;
}

// The runtime's registrations, per machine and per user, in the registry's
// 32-bit view; none while an instance lives, before and after.
class RuntimeRegistry {
 public:
  RuntimeRegistry() { clear(); }
  ~RuntimeRegistry() { clear(); }
  RuntimeRegistry(const RuntimeRegistry&) = delete;
  RuntimeRegistry& operator=(const RuntimeRegistry&) = delete;

  // root: L"HKLM" or L"HKCU"; type: REG_SZ or REG_EXPAND_SZ.
  static bool add(const std::wstring& root, const std::wstring& folder, const wchar_t* type = L"REG_SZ") {
    return reg(L"add \"" + root + L"\\" + kRuntimeKey + L"\" /v EBWebView /t " + type + L" /d \"" + folder +
               L"\" /f /reg:32");
  }

 private:
  static void clear() {
    for (const wchar_t* root : {L"HKLM", L"HKCU"}) reg(L"delete \"" + std::wstring(root) + L"\\" + kRuntimeKey + L"\" /f /reg:32");
  }
};

// A runtime folder as the runtime's installer lays it out, with the stand-in
// as its DLL unless `withDll` is false.
std::filesystem::path makeRuntime(const std::filesystem::path& folder, bool withDll = true) {
  std::filesystem::path x64 = folder / L"EBWebView" / L"x64";
  std::filesystem::create_directories(x64);
  if (withDll) std::filesystem::copy_file(kFakeRuntime, x64 / L"EmbeddedBrowserWebView.dll");
  return folder;
}

enum class Icon { None, Information, Error, Other };

struct Box {
  std::string caption;
  std::string text;
  Icon icon = Icon::None;
  bool appWindowShown = false;  // a window of the app's own class was visible behind it
};

struct Outcome {
  std::vector<Box> boxes;
  std::optional<DWORD> exitCode;  // nothing: it did not end in time
};

struct Search {
  DWORD process;
  HWND box = nullptr;
  bool appWindow = false;
};

std::wstring windowText(HWND window) {
  wchar_t text[256];
  int n = GetWindowTextW(window, text, 256);
  return std::wstring(text, n > 0 ? n : 0);
}

BOOL CALLBACK findWindows(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->process || !IsWindowVisible(window)) return TRUE;
  wchar_t name[64];
  GetClassNameW(window, name, 64);
  if (std::wstring(name) == L"#32770") search->box = window;
  if (std::wstring(name) == L"webview") search->appWindow = true;
  return TRUE;
}

// The box's text control, and the icon its picture control shows.
BOOL CALLBACK readControl(HWND control, LPARAM data) {
  auto* box = reinterpret_cast<Box*>(data);
  wchar_t name[32];
  GetClassNameW(control, name, 32);
  if (_wcsicmp(name, L"Static") != 0) return TRUE;
  if (auto icon = reinterpret_cast<HICON>(SendMessageW(control, STM_GETICON, 0, 0))) {
    // The system's shared icons: the box shows the very handle LoadIcon gives
    // (within one process; another process's box may hold a copy of its own).
    if (icon == LoadIconW(nullptr, MAKEINTRESOURCEW(32513))) {  // IDI_ERROR
      box->icon = Icon::Error;
    } else if (icon == LoadIconW(nullptr, MAKEINTRESOURCEW(32516))) {  // IDI_INFORMATION
      box->icon = Icon::Information;
    } else {
      box->icon = Icon::Other;
    }
    return TRUE;
  }
  int length = GetWindowTextLengthW(control);
  if (length > 0) {
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), length + 1)));
    box->text = narrow(text);
  }
  return TRUE;
}

// Starts the app in `folder` with `environment`, answers each box it shows
// with OK, and waits for it to end.
Outcome runApp(const std::wstring& app, const std::wstring& environment, const std::wstring& folder) {
  Outcome outcome;
  test::Child child(win::quoteArgument(app), environment, folder);
  if (!child.started()) return outcome;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  HWND answered = nullptr;
  while (std::chrono::steady_clock::now() < until) {
    if (child.ended(0)) break;
    Search search{child.id()};
    EnumWindows(&findWindows, reinterpret_cast<LPARAM>(&search));
    if (search.box && search.box != answered) {
      Box box;
      box.caption = narrow(windowText(search.box));
      box.appWindowShown = search.appWindow;
      EnumChildWindows(search.box, &readControl, reinterpret_cast<LPARAM>(&box));
      if (!box.text.empty()) {
        outcome.boxes.push_back(box);
        answered = search.box;
        PostMessageW(search.box, WM_COMMAND, IDOK, 0);
      }
    }
    Sleep(20);
  }
  if (child.ended(0)) outcome.exitCode = child.exitCode();
  return outcome;
}

// Reading by the UTF-16 path: the C runtime would take a narrow one as ANSI.
std::string readFile(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::wstring> namesStartingWith(const stdfs::path& folder, const std::wstring& prefix) {
  std::vector<std::wstring> names;
  for (const auto& entry : stdfs::directory_iterator(folder)) {
    std::wstring name = entry.path().filename().native();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

// One start of the app and what it must show and leave behind.
struct Scenario {
  const char* name;
  // Makes the base folder's contents; returns nothing.
  std::function<void(const stdfs::path& base)> prepare;
  bool appDataSet;  // false: AppData is unset and the app starts in the base folder
  bool otherCopyRunning;
  // The box's text, given the data folder's path as the app spells it.
  std::function<std::string(const std::string& dataFolder)> text;
  std::function<void(const stdfs::path& base)> check;
  bool folderHeld = false;  // another process (this test) holds the data folder's lock
};

std::string webView2Box(const std::string&) { return texts::kWebView2Missing; }

TEST(Startup, BoxesBeforeThePageExist) {
  RuntimeRegistry none;
  const Scenario scenarios[] = {
      {"no WebView2 runtime: the store is opened (and backed up) before the box",
       [](const stdfs::path& base) {
         stdfs::create_directories(base / L"TovraJournal");
         std::ofstream(base / L"TovraJournal" / L"journal.json", std::ios::binary) << "{\"a\": 1}";
       },
       true, false, webView2Box,
       [](const stdfs::path& base) {
         EXPECT_EQ(readFile(base / L"TovraJournal" / L"journal.json.bak"), "{\"a\": 1}");
         EXPECT_FALSE(stdfs::exists(base / L"TovraJournal" / L"webview"));
       }},
      {"an unreadable journal is set aside before the box",
       [](const stdfs::path& base) {
         stdfs::create_directories(base / L"TovraJournal");
         std::ofstream(base / L"TovraJournal" / L"journal.json", std::ios::binary) << "not json";
       },
       true, false, webView2Box,
       [](const stdfs::path& base) {
         EXPECT_FALSE(stdfs::exists(base / L"TovraJournal" / L"journal.json"));
         auto aside = namesStartingWith(base / L"TovraJournal", L"journal.json.unreadable-");
         EXPECT_EQ(aside.size(), 1u);
       }},
      {"a second copy is refused and touches nothing",
       [](const stdfs::path&) {}, true, true,
       [](const std::string&) { return std::string(texts::kAlreadyRunning); },
       [](const stdfs::path& base) { EXPECT_FALSE(stdfs::exists(base / L"TovraJournal")); }},
      {"a file in the way of the data folder",
       [](const stdfs::path& base) { std::ofstream(base / L"TovraJournal") << "x"; }, true, false,
       [](const std::string& folder) { return texts::kDataFolderFailed + folder; },
       [](const stdfs::path& base) { EXPECT_TRUE(stdfs::is_regular_file(base / L"TovraJournal")); }},
      {"only the legacy folder: it becomes the data folder",
       [](const stdfs::path& base) {
         stdfs::create_directories(base / L"HalvekJournal" / L"images");
         std::ofstream(base / L"HalvekJournal" / L"journal.json", std::ios::binary) << "{}";
       },
       true, false, webView2Box,
       [](const stdfs::path& base) {
         EXPECT_FALSE(stdfs::exists(base / L"HalvekJournal"));
         EXPECT_TRUE(stdfs::is_directory(base / L"TovraJournal" / L"images"));
         EXPECT_EQ(readFile(base / L"TovraJournal" / L"journal.json.bak"), "{}");
       }},
      {"both folders: the legacy one stays untouched",
       [](const stdfs::path& base) {
         stdfs::create_directories(base / L"HalvekJournal");
         stdfs::create_directories(base / L"TovraJournal");
         std::ofstream(base / L"HalvekJournal" / L"journal.json", std::ios::binary) << "{\"old\": 1}";
       },
       true, false, webView2Box,
       [](const stdfs::path& base) {
         EXPECT_EQ(readFile(base / L"HalvekJournal" / L"journal.json"), "{\"old\": 1}");
         EXPECT_FALSE(stdfs::exists(base / L"TovraJournal" / L"journal.json"));
       }},
      {"AppData unset: the data folder is TovraJournal under the current folder",
       [](const stdfs::path&) {}, false, false, webView2Box,
       [](const stdfs::path& base) { EXPECT_TRUE(stdfs::is_directory(base / L"TovraJournal")); }},
      {"a folder in the way of the data folder's lock file: the folder is not used",
       [](const stdfs::path& base) {
         stdfs::create_directories(base / L"TovraJournal" / L"instance.lock");
         std::ofstream(base / L"TovraJournal" / L"journal.json", std::ios::binary) << "{\"a\": 1}";
       },
       true, false, [](const std::string& folder) { return texts::kDataFolderFailed + folder; },
       [](const stdfs::path& base) {
         EXPECT_EQ(readFile(base / L"TovraJournal" / L"journal.json"), "{\"a\": 1}");
         EXPECT_FALSE(stdfs::exists(base / L"TovraJournal" / L"journal.json.bak"));
       }},
      // As a copy that could not open the session's mutex (run as another user, say) would.
      {"the data folder held by another process: refused before anything is read",
       [](const stdfs::path& base) {
         stdfs::create_directories(base / L"TovraJournal");
         std::ofstream(base / L"TovraJournal" / L"journal.json", std::ios::binary) << "{\"a\": 1}";
       },
       true, false, [](const std::string&) { return std::string(texts::kAlreadyRunning); },
       [](const stdfs::path& base) {
         EXPECT_EQ(readFile(base / L"TovraJournal" / L"journal.json"), "{\"a\": 1}");
         EXPECT_FALSE(stdfs::exists(base / L"TovraJournal" / L"journal.json.bak"));
       },
       true},
  };

  for (const auto& s : scenarios) {
    SCOPED_TRACE(s.name);
    test::TempDir dir;
    // A user name outside the ANSI code page.
    stdfs::path base = stdfs::path(widen(dir.path())) / L"\x0633\x0627\x0631\x0627" / L"Roaming";
    stdfs::create_directories(base);
    s.prepare(base);
    std::wstring environment = test::environmentWith({{L"AppData", s.appDataSet ? std::optional(base.native()) : std::nullopt}});

    HANDLE held = nullptr;
    if (s.otherCopyRunning) held = CreateMutexW(nullptr, FALSE, L"Local\\TovraJournalSingleInstance");
    HANDLE lock = INVALID_HANDLE_VALUE;
    if (s.folderHeld) {
      lock = CreateFileW((base / L"TovraJournal" / L"instance.lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, 0, nullptr);
      OVERLAPPED whole{};
      ASSERT_TRUE(LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole));
    }
    Outcome outcome = runApp(kApp, environment, base.native());
    if (held) CloseHandle(held);
    if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);

    ASSERT_EQ(outcome.boxes.size(), 1u);
    const Box& box = outcome.boxes[0];
    EXPECT_EQ(box.caption, "tovra journal");
    EXPECT_EQ(box.text, s.text(narrow((base / L"TovraJournal").native())));
    // Which icon is checked in one process below: Wine hands another
    // process's box a copy of the system icon, whose handle cannot be compared.
    EXPECT_NE(box.icon, Icon::None);
    // The empty window goes before the box that explains it.
    EXPECT_FALSE(box.appWindowShown);
    EXPECT_EQ(outcome.exitCode, 0u);
    s.check(base);
  }
}

std::vector<std::string> recordLines(const stdfs::path& file) {
  std::vector<std::string> lines;
  std::string text = readFile(file);
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Where in the record a line is; the record's size when it is not there.
std::size_t lineIndex(const std::vector<std::string>& lines, const std::string& line) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == line) return i;
  return lines.size();
}

// A start of the app, alone in a folder of its own, with the stand-in runtime
// playing `mode`; what it showed and what the stand-in recorded.
struct Start {
  Outcome outcome;
  std::vector<std::string> lines;
};

struct Folders {
  stdfs::path root, app, base, record;
  explicit Folders(const test::TempDir& dir)
      : root(widen(dir.path())),
        app(root / L"app"),
        base(root / L"\x0633\x0627\x0631\x0627"),
        record(root / L"record.txt") {
    stdfs::create_directories(app);
    stdfs::create_directories(base);
    stdfs::copy_file(kApp, app / L"tovra-journal.exe");
  }
};

Start startApp(const Folders& f, const wchar_t* mode, std::map<std::wstring, std::optional<std::wstring>> more = {}) {
  more[L"AppData"] = f.base.native();
  more[L"TOVRA_FAKE_RUNTIME"] = mode;
  more[L"TOVRA_FAKE_RECORD"] = f.record.native();
  // Only a case that sets it names a fixed runtime folder.
  more.try_emplace(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", std::nullopt);
  Start start;
  start.outcome = runApp((f.app / L"tovra-journal.exe").native(), test::environmentWith(more), f.root.native());
  start.lines = recordLines(f.record);
  return start;
}

// Which runtime the app finds and how it starts it: the runtime's own DLL,
// found through the registry or a fixed folder, or Microsoft's loader when it
// lies beside the app. Whatever fails ends in the runtime box.
TEST(Startup, FindsTheInstalledRuntime) {
  struct Case {
    const char* name;
    // Lays out runtimes and registrations under `runtimes`; returns the
    // environment the app gets and, when one is started, the record's first line.
    std::function<void(const stdfs::path& runtimes, const Folders& f, std::map<std::wstring, std::optional<std::wstring>>& env,
                       std::string& entry)>
        prepare;
  };
  auto runtimeLine = [](const stdfs::path& folder, int type) {
    return "entry runtime " + narrow((folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll").native()) + " type " +
           std::to_string(type) + " check 1";
  };
  const Case cases[] = {
      {"registered per machine",
       [&](const stdfs::path& r, const Folders&, auto&, std::string& entry) {
         auto machine = makeRuntime(r / L"machine" / L"120.0.2210.91");
         ASSERT_TRUE(RuntimeRegistry::add(L"HKLM", machine.native()));
         entry = runtimeLine(machine, 0);
       }},
      {"registered per user only",
       [&](const stdfs::path& r, const Folders&, auto&, std::string& entry) {
         auto user = makeRuntime(r / L"user" / L"119.0.2151.97");
         ASSERT_TRUE(RuntimeRegistry::add(L"HKCU", user.native()));
         entry = runtimeLine(user, 0);
       }},
      {"registered both ways: the machine's wins",
       [&](const stdfs::path& r, const Folders&, auto&, std::string& entry) {
         auto machine = makeRuntime(r / L"machine" / L"120.0.2210.91");
         auto user = makeRuntime(r / L"user" / L"121.0.2277.83");
         ASSERT_TRUE(RuntimeRegistry::add(L"HKLM", machine.native()));
         ASSERT_TRUE(RuntimeRegistry::add(L"HKCU", user.native()));
         entry = runtimeLine(machine, 0);
       }},
      {"the machine's folder has lost its DLL: the user's runtime is started",
       [&](const stdfs::path& r, const Folders&, auto&, std::string& entry) {
         auto machine = makeRuntime(r / L"machine" / L"120.0.2210.91", false);
         auto user = makeRuntime(r / L"user" / L"120.0.2210.91");
         ASSERT_TRUE(RuntimeRegistry::add(L"HKLM", machine.native()));
         ASSERT_TRUE(RuntimeRegistry::add(L"HKCU", user.native()));
         entry = runtimeLine(user, 0);
       }},
      {"the machine's runtime is too old: the user's is started",
       [&](const stdfs::path& r, const Folders&, auto&, std::string& entry) {
         auto user = makeRuntime(r / L"user" / L"120.0.2210.91");
         ASSERT_TRUE(RuntimeRegistry::add(L"HKLM", makeRuntime(r / L"machine" / L"85.0.564.70").native()));
         ASSERT_TRUE(RuntimeRegistry::add(L"HKCU", user.native()));
         entry = runtimeLine(user, 0);
       }},
      {"a registration with %VARIABLES% (REG_EXPAND_SZ) is expanded",
       [&](const stdfs::path& r, const Folders&, auto& env, std::string& entry) {
         auto machine = makeRuntime(r / L"machine" / L"120.0.2210.91");
         env[L"TOVRA_RUNTIMES"] = (r / L"machine").native();
         ASSERT_TRUE(RuntimeRegistry::add(L"HKLM", L"%TOVRA_RUNTIMES%\\120.0.2210.91", L"REG_EXPAND_SZ"));
         entry = runtimeLine(machine, 0);
       }},
      {"a relative registered folder is never looked for from the current folder: the box",
       [&](const stdfs::path&, const Folders& f, auto&, std::string&) {
         makeRuntime(f.root / L"rt" / L"120.0.2210.91");  // the app starts in f.root
         ASSERT_TRUE(RuntimeRegistry::add(L"HKLM", L"rt\\120.0.2210.91"));
       }},
      {"a relative fixed folder: the box",
       [&](const stdfs::path&, const Folders& f, auto& env, std::string&) {
         makeRuntime(f.root / L"fixed" / L"120.0.2210.91");
         env[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = L"fixed\\120.0.2210.91";
       }},
      {"nothing registered: the box", [&](const stdfs::path&, const Folders&, auto&, std::string&) {}},
      {"too old a runtime (85): the box",
       [&](const stdfs::path& r, const Folders&, auto&, std::string&) {
         ASSERT_TRUE(RuntimeRegistry::add(L"HKLM", makeRuntime(r / L"machine" / L"85.0.564.70").native()));
       }},
      {"the registered folder has no DLL: the box",
       [&](const stdfs::path& r, const Folders&, auto&, std::string&) {
         ASSERT_TRUE(RuntimeRegistry::add(L"HKLM", makeRuntime(r / L"machine" / L"120.0.2210.91", false).native()));
       }},
      {"a fixed runtime folder named by the environment wins over the registry",
       [&](const stdfs::path& r, const Folders&, auto& env, std::string& entry) {
         ASSERT_TRUE(RuntimeRegistry::add(L"HKLM", makeRuntime(r / L"machine" / L"120.0.2210.91").native()));
         auto fixed = makeRuntime(r / L"Microsoft.WebView2.FixedVersionRuntime.119.0.2151.97.x64");
         env[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = fixed.native() + L"\\";
         entry = runtimeLine(fixed, 1);
       }},
      {"a fixed runtime folder that is too old: the box",
       [&](const stdfs::path& r, const Folders&, auto& env, std::string&) {
         env[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = makeRuntime(r / L"fixed" / L"80.0.361.111").native();
       }},
      {"Microsoft's loader beside the app is used first",
       [&](const stdfs::path& r, const Folders& f, auto&, std::string& entry) {
         ASSERT_TRUE(RuntimeRegistry::add(L"HKLM", makeRuntime(r / L"machine" / L"120.0.2210.91").native()));
         stdfs::copy_file(kFakeRuntime, f.app / L"WebView2Loader.dll");
         entry = "entry loader";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RuntimeRegistry registry;
    test::TempDir dir;
    Folders f(dir);
    std::map<std::wstring, std::optional<std::wstring>> env;
    std::string entry;
    c.prepare(f.root / L"\x0645\x06cc\x0632" / L"runtimes", f, env, entry);
    if (HasFatalFailure()) return;
    Start start = startApp(f, L"works", env);
    if (entry.empty()) {
      // The stand-in was never called, and the user is told what to install.
      EXPECT_TRUE(start.lines.empty()) << start.lines[0];
      ASSERT_EQ(start.outcome.boxes.size(), 1u);
      EXPECT_EQ(start.outcome.boxes[0].text, texts::kWebView2Missing);
      EXPECT_EQ(start.outcome.exitCode, 0u);
      continue;
    }
    EXPECT_TRUE(start.outcome.boxes.empty());
    EXPECT_EQ(start.outcome.exitCode, 0u);
    ASSERT_GE(start.lines.size(), 2u);
    EXPECT_EQ(start.lines[0], entry);
    EXPECT_EQ(start.lines[1], "environment " + narrow((f.base / L"TovraJournal" / L"webview").native()));
    // It went on to the page and closed as usual.
    EXPECT_NE(lineIndex(start.lines, "closed"), start.lines.size());
  }
}

// The app's window over the stand-in runtime, registered per machine.
TEST(Startup, TheWindowOverAStandInRuntime) {
  struct Case {
    const wchar_t* mode;
    bool box;        // the runtime box is shown
    DWORD exitCode;
  } cases[] = {
      {L"absent", true, 0},
      {L"fails", true, 0},
      {L"crashes", false, 1},
      {L"works", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.mode));
    RuntimeRegistry registry;
    test::TempDir dir;
    Folders f(dir);
    ASSERT_TRUE(RuntimeRegistry::add(L"HKLM", makeRuntime(f.root / L"runtime" / L"120.0.2210.91").native()));
    const stdfs::path& base = f.base;
    Start start = startApp(f, c.mode);
    const Outcome& outcome = start.outcome;
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    ASSERT_EQ(outcome.boxes.size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(outcome.boxes[0].text, texts::kWebView2Missing);
    }

    const auto& lines = start.lines;
    ASSERT_GE(lines.size(), 2u);
    // The runtime is started for the data folder's "webview" folder.
    EXPECT_EQ(lines[1], "environment " + narrow((base / L"TovraJournal" / L"webview").native()));
    if (std::wstring(c.mode) != L"works") continue;

    auto at = [&](const std::string& line) { return lineIndex(lines, line); };
    const std::size_t missing = lines.size();
    // Made in the shown window; the page gets no developer tools, context menus or popups.
    EXPECT_NE(at("controller in webview shown"), missing);
    EXPECT_NE(at("setting context-menus 0"), missing);
    EXPECT_NE(at("setting devtools 0"), missing);
    EXPECT_NE(at("new windows handled"), missing);
    // The whole document, loaded once, as one string.
    std::wstring document = widen(builtDocument());
    EXPECT_NE(at("document " + std::to_string(document.size()) + " " + narrow(document.substr(0, 15))), missing);
    EXPECT_NE(at("navigation about:blank allowed"), missing);
    // Each request answered once, in order, through the dispatch queue; the
    // download's completion comes from its own thread through the same queue.
    std::size_t load = at("script window._rpc[1].resolve(\"{}\"); window._rpc[1] = undefined");
    std::size_t save = at("script window._rpc[2].resolve(\"ok\"); window._rpc[2] = undefined");
    std::size_t fetch = at("script window._rpc[3].resolve(null); window._rpc[3] = undefined");
    std::size_t done = at("script window.__hjFetchDone(3,false,\"path not allowed\")");
    EXPECT_LT(load, save);
    EXPECT_LT(save, fetch);
    EXPECT_LT(fetch, missing);
    EXPECT_LT(done, missing);
    // Another page is never shown.
    std::size_t away = at("navigation https://elsewhere.example/ cancelled");
    EXPECT_LT(away, missing);
    // A close request first runs the page's close step; the window closes when it reports back.
    std::size_t closeStep = missing;
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind("script (async () => {", 0) == 0) closeStep = i;
    EXPECT_LT(away, closeStep);
    EXPECT_LT(closeStep, at("closed"));
    EXPECT_LT(at("closed"), missing);
    // The save reached the journal on disk.
    EXPECT_NE(readFile(base / L"TovraJournal" / L"journal.json").find("\"j-2024-05-01\""), std::string::npos);
  }
}

BOOL CALLBACK findAppWindow(HWND window, LPARAM data) {
  auto* found = reinterpret_cast<std::pair<DWORD, HWND>*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t name[64];
  GetClassNameW(window, name, 64);
  if (owner == found->first && std::wstring(name) == L"webview") found->second = window;
  return TRUE;
}

// The running window as a user moves it about: the control always fills the
// client area, rests while the window is minimised, takes the keyboard focus
// whenever the window is activated, and the window keeps its minimum size.
TEST(Window, TheControlFollowsTheWindow) {
  RuntimeRegistry registry;
  test::TempDir dir;
  Folders f(dir);
  ASSERT_TRUE(RuntimeRegistry::add(L"HKLM", makeRuntime(f.root / L"runtime" / L"120.0.2210.91").native()));
  test::Child app(win::quoteArgument((f.app / L"tovra-journal.exe").native()),
                  test::environmentWith({{L"AppData", f.base.native()},
                                         {L"TOVRA_FAKE_RUNTIME", L"stays"},
                                         {L"TOVRA_FAKE_RECORD", f.record.native()},
                                         {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", std::nullopt}}),
                  f.root.native());
  ASSERT_TRUE(app.started());

  auto count = [&](const std::string& line) {
    auto lines = recordLines(f.record);
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
  };
  auto lastBounds = [&] {
    auto lines = recordLines(f.record);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
      if (it->rfind("bounds ", 0) == 0) return it->substr(7);
    return std::string();
  };
  auto waitFor = [](const std::function<bool()>& done) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20); std::chrono::steady_clock::now() < until;
         Sleep(20))
      if (done()) return true;
    return done();
  };
  std::pair<DWORD, HWND> found{app.id(), nullptr};
  ASSERT_TRUE(waitFor([&] {
    EnumWindows(&findAppWindow, reinterpret_cast<LPARAM>(&found));
    return found.second && count("navigation about:blank allowed") == 1;
  }));
  HWND window = found.second;
  auto clientSize = [&] {
    RECT client{};
    GetClientRect(window, &client);
    return std::to_string(client.right - client.left) + "x" + std::to_string(client.bottom - client.top);
  };
  auto fillsClient = [&] { return lastBounds() == clientSize(); };

  // The app shows it maximised, but Wine without a window manager sometimes
  // takes that back while it maps the window (the smoke tests check the
  // maximised start on Linux): here only the control's fit is checked.
  EXPECT_TRUE(waitFor(fillsClient)) << lastBounds() << " in " << clientSize();
  ShowWindow(window, SW_MAXIMIZE);
  EXPECT_TRUE(waitFor([&] { return IsZoomed(window) != FALSE; }));
  EXPECT_TRUE(waitFor(fillsClient)) << lastBounds() << " in " << clientSize();

  // Restored: the 1180 x 860 size it was made with at the screen's scale, the
  // control following. (Wine without a window manager keeps the maximised
  // window's corner, so the centring is not checked here.)
  const int dpi = static_cast<int>(GetDpiForSystem());
  ShowWindow(window, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(window));
  RECT placed{};
  GetWindowRect(window, &placed);
  EXPECT_EQ(placed.right - placed.left, MulDiv(1180, dpi, 96));
  EXPECT_EQ(placed.bottom - placed.top, MulDiv(860, dpi, 96));
  EXPECT_TRUE(waitFor(fillsClient)) << lastBounds() << " in " << clientSize();

  // Resized by hand.
  SetWindowPos(window, nullptr, 100, 80, 913, 707, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(waitFor(fillsClient)) << lastBounds() << " in " << clientSize();

  // Minimised: hidden, and shown again at the right size when restored.
  ShowWindow(window, SW_MINIMIZE);
  EXPECT_TRUE(waitFor([&] { return count("visible 0") == 1; }));
  ShowWindow(window, SW_RESTORE);
  EXPECT_TRUE(waitFor([&] { return count("visible 1") == 1; }));
  EXPECT_TRUE(waitFor(fillsClient)) << lastBounds() << " in " << clientSize();

  // Maximised again.
  ShowWindow(window, SW_MAXIMIZE);
  EXPECT_TRUE(waitFor([&] { return IsZoomed(window) != FALSE; }));
  EXPECT_TRUE(waitFor(fillsClient)) << lastBounds() << " in " << clientSize();

  // The minimum the window answers with, at this monitor's scale (the
  // windows.startup-144dpi run checks a scale other than 100 %).
  MINMAXINFO info{};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  const int windowDpi = static_cast<int>(GetDpiForWindow(window));
  EXPECT_EQ(windowDpi, dpi);
  if (const char* want = std::getenv("TOVRA_EXPECT_DPI")) EXPECT_EQ(windowDpi, std::atoi(want));
  EXPECT_EQ(info.ptMinTrackSize.x, MulDiv(440, windowDpi, 96));
  EXPECT_EQ(info.ptMinTrackSize.y, MulDiv(600, windowDpi, 96));

  // Activated again after another window had the focus: the focus goes into the control.
  std::size_t focused = count("focus");
  HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                               nullptr, nullptr, nullptr);
  // Each step is asked again until it has taken: on a busy machine the
  // window server may not have made the other window the foreground one yet,
  // and bringing back a window that never lost the foreground moves nothing.
  EXPECT_TRUE(waitFor([&] {
    SetForegroundWindow(other);
    return GetForegroundWindow() == other;
  }));
  EXPECT_TRUE(waitFor([&] {
    if (GetForegroundWindow() != window) SetForegroundWindow(window);
    return count("focus") > focused;
  }));
  DestroyWindow(other);

  PostMessageW(window, WM_CLOSE, 0, 0);
  ASSERT_TRUE(app.ended(20000));
  EXPECT_EQ(app.exitCode(), 0u);
  EXPECT_EQ(count("closed"), 1u);
}

// The boxes as the platform layer shows them, read in this same process: the
// caption, the text, and which of the system's icons each kind shows.
TEST(Boxes, ShowTheCaptionTextAndTheKindsIcon) {
  struct Case {
    platform::BoxIcon kind;
    Icon icon;
  } cases[] = {{platform::BoxIcon::Information, Icon::Information}, {platform::BoxIcon::Error, Icon::Error}};
  for (const auto& c : cases) {
    const std::string text = "\xd9\xbe\xdb\x8c\xd8\xa7\xd9\x85\n<b>&</b> \"line\"";
    bool shown = false;
    std::thread showing([&] { shown = platform::messageBox(text, c.kind); });
    Box box;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (box.text.empty() && std::chrono::steady_clock::now() < until) {
      Search search{GetCurrentProcessId()};
      EnumWindows(&findWindows, reinterpret_cast<LPARAM>(&search));
      if (search.box) {
        box.caption = narrow(windowText(search.box));
        EnumChildWindows(search.box, &readControl, reinterpret_cast<LPARAM>(&box));
        if (!box.text.empty()) PostMessageW(search.box, WM_COMMAND, IDOK, 0);
      }
      Sleep(20);
    }
    showing.join();
    EXPECT_TRUE(shown);
    EXPECT_EQ(box.caption, "tovra journal");
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.icon, c.icon);
  }
}

// The executable as the system sees it: a GUI program (no console window)
// carrying the application manifest and the icon group the window uses.
TEST(Executable, IsAGuiProgramWithItsManifestAndIcons) {
  std::string image = readFile(kApp);
  ASSERT_GT(image.size(), 0x200u);
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(image.data() + dos->e_lfanew);
  EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

  HMODULE exe = LoadLibraryExW(kApp.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_TRUE(exe);
  auto resource = [exe](int id, int type) {
    HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
    if (!found) return std::string();
    return std::string(static_cast<const char*>(LockResource(LoadResource(exe, found))), SizeofResource(exe, found));
  };
  std::string manifest = resource(1, 24);  // RT_MANIFEST, the one the loader reads at start
  for (const char* part : {"version=\"1.0.0.0\"", "processorArchitecture=\"amd64\"", "name=\"TovraJournal\"",
                           "type=\"win32\"", "<description>tovra journal</description>", "level=\"asInvoker\"",
                           "uiAccess=\"false\"", ">true/pm</dpiAware>", ">PerMonitorV2, PerMonitor</dpiAwareness>",
                           "Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\""})
    EXPECT_NE(manifest.find(part), std::string::npos) << part;

  // Icon group 2: six 32-bit images with alpha, 16 to 256 pixels square (256 is written as 0).
  std::string group = resource(2, 14);  // RT_GROUP_ICON
  ASSERT_GE(group.size(), 6u);
  auto word = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(group[at]) | static_cast<unsigned char>(group[at + 1]) << 8); };
  ASSERT_EQ(word(4), 6u);
  ASSERT_EQ(group.size(), 6u + 6u * 14u);
  std::vector<unsigned> sizes;
  for (std::size_t i = 0; i < 6; ++i) {
    std::size_t entry = 6 + i * 14;
    unsigned width = static_cast<unsigned char>(group[entry]);
    unsigned height = static_cast<unsigned char>(group[entry + 1]);
    EXPECT_EQ(width, height);
    EXPECT_EQ(word(entry + 6), 32u);  // bits per pixel
    sizes.push_back(width == 0 ? 256 : width);
  }
  EXPECT_EQ(sizes, (std::vector<unsigned>{16, 24, 32, 48, 64, 256}));
  FreeLibrary(exe);

  // The version Windows shows in the file's properties, the build's one version number.
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(kApp.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(kApp.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
  EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(TOVRA_VERSION_MAJOR << 16 | TOVRA_VERSION_MINOR));
  EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(TOVRA_VERSION_PATCH << 16));
  for (const wchar_t* name : {L"\\StringFileInfo\\040904b0\\ProductVersion", L"\\StringFileInfo\\040904b0\\FileVersion"}) {
    wchar_t* text = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), name, reinterpret_cast<void**>(&text), &length));
    EXPECT_EQ(narrow(std::wstring(text)), TOVRA_VERSION_TEXT);
  }
  wchar_t* product = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904b0\\ProductName", reinterpret_cast<void**>(&product), &length));
  EXPECT_EQ(narrow(std::wstring(product)), "tovra journal");
}

// The box's wording as the runtime's users need it: what to install, and
// where from, on a line of its own.
TEST(Startup, TheRuntimeBoxNamesTheRuntimeAndItsAddress) {
  std::string text = texts::kWebView2Missing;
  EXPECT_EQ(text.rfind("\xd8\xa8\xd8\xb1\xd8\xa7\xdb\x8c \xd8\xa7\xd8\xac\xd8\xb1\xd8\xa7\xdb\x8c \xd8\xa8\xd8\xb1\xd9\x86\xd8\xa7\xd9\x85\xd9\x87 \xd8\xa8\xd8\xa7\xdb\x8c\xd8\xaf Microsoft Edge WebView2 Runtime", 0), 0u);
  EXPECT_NE(text.find("(Evergreen Bootstrapper)"), std::string::npos);
  EXPECT_EQ(text.substr(text.rfind('\n')), "\nhttps://developer.microsoft.com/microsoft-edge/webview2/");
}

}  // namespace
}  // namespace tovra
