// A helper program for the Windows layer's tests, in two roles:
//   test-helper claim   claims the app's single-instance lock as the app does,
//                       prints "first" or "already running", and then holds
//                       it until its standard input ends;
//   test-helper claim FOLDER
//                       the same with the data folder's lock of FOLDER;
//   test-helper ...     any other arguments: stands in for the URL handler
//                       (rundll32) and records how it was started into the
//                       file that TOVRA_RECORD_FILE names: the raw command
//                       line, then each argument as the system splits it,
//                       one per line, in UTF-8.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "platform/single_instance.hpp"
#include "platform/windows_text.hpp"

namespace {

using namespace tovra;

int claim(const char* folder) {
  bool first = (folder ? platform::claimDataFolder(folder) : platform::claimSingleInstance()) == platform::Instance::First;
  std::printf("%s\n", first ? "first" : "already running");
  std::fflush(stdout);
  char buf[64];
  DWORD n = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &n, nullptr) && n > 0) {
  }
  return 0;
}

int record() {
  wchar_t file[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"TOVRA_RECORD_FILE", file, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 2;
  std::wstring line = GetCommandLineW();
  std::string text = win::narrow(line) + "\n";
  int count = 0;
  wchar_t** args = CommandLineToArgvW(line.c_str(), &count);
  for (int i = 1; i < count; ++i) text += win::narrow(args[i]) + "\n";
  LocalFree(args);
  // Written aside and moved into place, so the test never reads half a record.
  std::wstring partial = std::wstring(file) + L".partial";
  HANDLE h = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
  return MoveFileExW(partial.c_str(), file, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "claim") return claim(nullptr);
  // The folder as UTF-8, as the app holds it.
  if (argc == 3 && std::string(argv[1]) == "claim") {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    std::string folder = count == 3 ? win::narrow(args[2]) : std::string();
    LocalFree(args);
    return claim(folder.c_str());
  }
  return record();
}
