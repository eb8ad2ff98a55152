// Finds and starts the installed WebView2 runtime without Microsoft's loader
// DLL, which the app does not ship.
//
// The loader's one job is done here the way public re-implementations of it do
// it: read where Windows recorded the Evergreen runtime (or take the fixed
// runtime folder the user named), check its version, load the runtime's own
// EmbeddedBrowserWebView.dll by its full path and call its entry
// CreateWebViewEnvironmentWithOptionsInternal. That entry is not documented:
// it has kept this name and signature since 2020 and public loaders rely on it.
// Only the stable channel's registration is read; beta, dev and canary
// channels and MSIX-packaged runtimes are not looked for.
//
// When Microsoft's WebView2Loader.dll does sit beside the executable, it is
// used instead, since it is the documented path.
#include "webview2_runtime.hpp"

#include <cwctype>
#include <optional>
#include <string>

#include "platform/files.hpp"
#include "platform/windows_text.hpp"
#include "runtime_version.hpp"

namespace tovra::webview2 {
namespace {

// Where the Evergreen runtime's updater records the stable channel's install.
constexpr const wchar_t* kClientStateKey =
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr const wchar_t* kFolderValue = L"EBWebView";
// A fixed-version runtime the user points the app to, as the official loader honours it.
constexpr const char* kFixedFolderVariable = "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
constexpr const wchar_t* kRuntimeDll = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
constexpr const char* kRuntimeEntry = "CreateWebViewEnvironmentWithOptionsInternal";

// A DLL is loaded by its full path, and what it needs in turn only from its
// own folder and the system's: never from the current folder or PATH.
constexpr DWORD kDllSearch = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;

// How the runtime's entry is told where it runs from.
enum RuntimeType : int { kInstalled = 0, kFixedFolder = 1 };

// The runtime DLL's entry. The first argument asks it to join a browser
// process already running for the same folder; it is passed as a 32-bit
// TRUE, which reads as true whether the callee takes a bool or a BOOL.
using RuntimeEntry = HRESULT(STDAPICALLTYPE*)(BOOL checkRunningInstance, int runtimeType, PCWSTR userDataFolder,
                                              ICoreWebView2EnvironmentOptions* options,
                                              ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

std::wstring executableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  std::size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

bool isFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A text with %NAME% parts replaced from the environment.
std::wstring expanded(const std::wstring& text) {
  DWORD n = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring out(n, L'\0');
  n = ExpandEnvironmentStringsW(text.c_str(), out.data(), n);
  if (n == 0 || n > out.size()) return {};
  out.resize(n - 1);
  return out;
}

// The folder recorded under `root`, read in the registry's 32-bit view, where
// the runtime's updater writes it on 64-bit Windows (a REG_SZ; a REG_EXPAND_SZ
// is expanded).
std::optional<std::wstring> registeredFolder(HKEY root) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, kClientStateKey, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
    return std::nullopt;
  std::optional<std::wstring> folder;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, kFolderValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && size >= sizeof(wchar_t)) {
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (RegQueryValueExW(key, kFolderValue, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) ==
            ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
      text.resize(size / sizeof(wchar_t));
      // The stored text may or may not end in its terminator.
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      if (type == REG_EXPAND_SZ) text = expanded(text);
      if (!text.empty()) folder = text;
    }
  }
  RegCloseKey(key);
  return folder;
}

// "C:\…" or "\\server\share\…": a path that does not depend on the current
// folder or drive. Anything else is never used to find a DLL.
bool isAbsolute(const std::wstring& path) {
  if (path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) return true;
  return path.size() >= 3 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/');
}

std::wstring withoutTrailingSeparators(std::wstring folder) {
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return folder;
}

std::wstring fullPath(const std::wstring& path) {
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return {};
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return {};
  full.resize(n);
  return full;
}

// A runtime folder that may be started: an absolute path, its version,
// where one is known, is new enough, and its DLL is there.
bool usable(const std::wstring& folder, bool versionRequired) {
  if (!isAbsolute(folder)) return false;
  auto version = versionOfFolder(win::narrow(folder));
  if (version ? *version < kOldestRuntime : versionRequired) return false;
  return isFile(folder + kRuntimeDll);
}

HRESULT startRuntime(const std::wstring& folder, RuntimeType type, const std::wstring& userDataFolder,
                     ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  HMODULE runtime = LoadLibraryExW((folder + kRuntimeDll).c_str(), nullptr, kDllSearch);
  if (!runtime) return HRESULT_FROM_WIN32(GetLastError());
  auto entry = reinterpret_cast<RuntimeEntry>(reinterpret_cast<void*>(GetProcAddress(runtime, kRuntimeEntry)));
  if (!entry) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  return entry(TRUE, type, userDataFolder.c_str(), nullptr, handler);
}

// Microsoft's loader beside the executable, when it is there and has its entry.
std::optional<HRESULT> startThroughLoader(const std::wstring& userDataFolder,
                                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  std::wstring folder = executableFolder();
  if (folder.empty()) return std::nullopt;
  std::wstring path = folder + L"\\" + kLoaderDll;
  if (!isFile(path)) return std::nullopt;
  HMODULE loader = LoadLibraryExW(path.c_str(), nullptr, kDllSearch);
  if (!loader) return std::nullopt;
  auto create =
      reinterpret_cast<CreateEnvironmentWithOptions>(reinterpret_cast<void*>(GetProcAddress(loader, kCreateEnvironmentEntry)));
  if (!create) return std::nullopt;
  // The loader reads the fixed runtime folder from the environment itself.
  return create(nullptr, userDataFolder.c_str(), nullptr, handler);
}

}  // namespace

HRESULT startEnvironment(const std::wstring& userDataFolder,
                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (auto started = startThroughLoader(userDataFolder, handler)) return *started;

  if (auto named = fs::environmentVariable(kFixedFolderVariable); named && !named->empty()) {
    std::wstring fixed = win::widen(*named);
    // A relative name would depend on the current folder: it is refused, and
    // an absolute one is only cleaned of "." and "..".
    if (!isAbsolute(fixed)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    std::wstring folder = withoutTrailingSeparators(fullPath(fixed));
    if (folder.empty() || !usable(folder, false)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return startRuntime(folder, kFixedFolder, userDataFolder, handler);
  }

  // Per machine first, then per user; the first registration that can be started.
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    auto folder = registeredFolder(root);
    if (!folder) continue;
    std::wstring clean = withoutTrailingSeparators(*folder);
    if (usable(clean, true)) return startRuntime(clean, kInstalled, userDataFolder, handler);
  }
  return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

}  // namespace tovra::webview2
